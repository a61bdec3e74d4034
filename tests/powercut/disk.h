// The power-cut model: what a disk may hold after the power fails.
//
// A commit (fdatasync) makes a file's data and length durable; its name in
// the directory is durable only once the directory itself is committed.
// Every write made since a file's last commit sits in memory: when the power
// fails, each of them may have reached the disk whole, not at all, or torn
// (a prefix of its 512-byte sectors), and in any order.  A file created since
// its directory was last committed may vanish altogether.
//
// The model needs no device and no special file system: a Recorder takes the
// file events of the platform layer (every write with its offset and bytes,
// every commit), a Replay walks them one at a time and keeps, per file, the
// image at its last commit and the writes since, and image_after builds the
// file that one cut leaves.  Files are told apart by the path they were
// created or opened with; a file first met by an open is taken as durable
// as it stood then, and a created file as new.
#ifndef TABDB_TESTS_POWERCUT_DISK_H
#define TABDB_TESTS_POWERCUT_DISK_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/observer.h"

namespace powercut {

constexpr uint64_t kSector = 512;

struct Event {
    enum class Kind : uint8_t { Create, Open, Write, Commit, NameCommit, Mark };
    explicit Event(Kind k, int f = -1) : kind(k), file(f) {}
    Kind kind;
    int file = -1;               // index of the path; -1 for a mark
    uint64_t offset = 0;         // Write
    std::vector<uint8_t> bytes;  // Write: what was written; Open of a new path: the file as found
    int tag = 0;                 // Mark: the test's own number
};

// The file events of the platform layer, in order, from construction to
// destruction (or stop).  Only one Recorder may record at a time.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void stop();
    // A point of the test's own (an operation returned), kept in the order.
    void mark(int tag);
    const std::vector<Event> &events() const { return events_; }
    const std::vector<std::string> &paths() const { return paths_; }
    int file_of(const std::string &path) const;  // -1: never met

    // What the platform's file observer hands on.
    void take(const tabdb::plat::FileEvent &event);

private:
    int index_of(const std::string &path);
    std::vector<Event> events_;
    std::vector<std::string> paths_;
    std::map<int16_t, int> handles_;  // open handle -> file
    bool recording_ = true;
};

// One file as the disk may hold it at a point of a recording.
struct FileState {
    bool exists = false;
    bool name_durable = false;       // false: created, directory not committed since
    bool committed_once = false;     // a commit of it has returned (or it was there before)
    std::vector<uint8_t> committed;  // the image at the last commit
    std::vector<const Event *> pending;  // the writes since, in order
};

// Walks a recording one event at a time.
class Replay {
public:
    explicit Replay(const Recorder &recording);
    // Applies the next event; false when none is left.
    bool step();
    const Event &event() const { return *current_; }
    size_t position() const { return next_; }  // events applied so far
    const FileState &file(int index) const { return files_[size_t(index)]; }

private:
    const std::vector<Event> &events_;
    std::vector<FileState> files_;
    size_t next_ = 0;
    const Event *current_ = nullptr;
};

// How one cut treats the writes pending on a file: for each, how many of its
// sectors land (0: none; sectors_of: all; between: a torn prefix), and the
// order in which they are applied.  Kind::Vanished: the name was lost.
struct Cut {
    enum class Kind : uint8_t { None, All, Single, Torn, Random, Vanished };
    Kind kind = Kind::None;
    std::vector<uint64_t> landed;  // by pending write
    std::vector<size_t> order;     // indices into the pending writes
};
const char *kind_name(Cut::Kind kind);

// Every pending write whole, in order: what a commit makes durable.
Cut everything(const FileState &file);

// The sectors a write touches.
uint64_t sectors_of(const Event &write);

// The file that a cut leaves; nothing when it vanished.  The image at the
// last commit, then the landed part of each write, in the cut's order; a
// write beyond the end leaves zero bytes in the gap, as a hole reads.
std::optional<std::vector<uint8_t>> image_after(const FileState &file, const Cut &cut);

// The cuts to try on a file: none of the pending writes, all of them, each
// alone, each torn (half its sectors, the others whole), `randoms` random
// ones (each write absent, whole or torn at random, in a random order), and
// the name lost while it is not durable.
std::vector<Cut> sweep_cuts(const FileState &file, std::mt19937 &rng, int randoms);

}  // namespace powercut

#endif
