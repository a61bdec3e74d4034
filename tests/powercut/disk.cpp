/*
 * Turns platform file events into the files a power failure could leave behind. Events enter
 * through observe into take, which copies them into an ordered list under a path index; step folds
 * that list event by event into a FileState per path; sweep_cuts chooses cuts for one such state
 * and image_after builds the bytes a cut leaves. A replay and its file states point into the
 * recorder's list, so the recorder must outlive them and gain no events while they are in use.
 */
#include "powercut/disk.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace powercut {

using tabdb::plat::FileEvent;
using tabdb::plat::FileOp;

namespace {

void observe(const FileEvent &event, void *context) { static_cast<Recorder *>(context)->take(event); }

// The bytes of a write that land when its first `sectors` sectors do.
uint64_t landed_bytes(const Event &write, uint64_t sectors) {
    // Counts from the start of the sector holding the write's offset, not from the offset itself.
    // 1000 bytes at offset 300 with one sector landed end at min(1300, 512) = 512, so 212 bytes
    // land.
    const uint64_t first = write.offset / kSector;
    const uint64_t end = std::min<uint64_t>(write.offset + write.bytes.size(), (first + sectors) * kSector);
    // With no sector landed, end is at or before the offset, and the unsigned difference would
    // wrap.
    return end > write.offset ? end - write.offset : 0;
}

std::vector<uint8_t> read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Recorder::Recorder() { tabdb::plat::set_file_observer(observe, this); }

Recorder::~Recorder() { stop(); }

void Recorder::stop() {
    // The flag makes a second call do nothing, so a destructor that runs after an explicit stop
    // does not unhook an observer set since.
    if (recording_) tabdb::plat::set_file_observer(nullptr, nullptr);
    recording_ = false;
}

void Recorder::mark(int tag) {
    Event e(Event::Kind::Mark);
    e.tag = tag;
    events_.push_back(std::move(e));
}

int Recorder::file_of(const std::string &path) const {
    auto it = std::find(paths_.begin(), paths_.end(), path);
    return it == paths_.end() ? -1 : int(it - paths_.begin());
}

int Recorder::index_of(const std::string &path) {
    const int known = file_of(path);
    if (known >= 0) return known;
    paths_.push_back(path);
    return int(paths_.size() - 1);
}

void Recorder::take(const FileEvent &event) {
    auto handle = handles_.find(event.fh);
    switch (event.op) {
    case FileOp::Created:
    case FileOp::Opened: {
        const std::string path = event.path ? event.path : "";
        // Asked before index_of below, which adds the path and would make it look known.
        const bool first_met = file_of(path) < 0;
        Event e(event.op == FileOp::Created ? Event::Kind::Create : Event::Kind::Open, index_of(path));
        if (e.kind == Event::Kind::Open && first_met) e.bytes = read_whole(path);
        handles_[event.fh] = e.file;
        events_.push_back(std::move(e));
        return;
    }
    case FileOp::Duplicated:
        // Both handles then lead to the same file, so a commit through one covers writes made
        // through the other.
        if (auto from = handles_.find(event.from); from != handles_.end()) handles_[event.fh] = from->second;
        return;
    case FileOp::Closed:
        if (handle != handles_.end()) handles_.erase(handle);
        return;
    case FileOp::Wrote: {
        if (handle == handles_.end()) return;  // not a file this recording knows
        Event e(Event::Kind::Write, handle->second);
        e.offset = event.offset;
        const auto *p = static_cast<const uint8_t *>(event.bytes);
        e.bytes.assign(p, p + event.count);
        events_.push_back(std::move(e));
        return;
    }
    case FileOp::Committed:
    case FileOp::NameCommitted: {
        if (handle == handles_.end()) return;
        Event e(event.op == FileOp::Committed ? Event::Kind::Commit : Event::Kind::NameCommit, handle->second);
        events_.push_back(std::move(e));
        return;
    }
    }
}

Replay::Replay(const Recorder &recording)
    : events_(recording.events()), files_(recording.paths().size()) {}

bool Replay::step() {
    if (next_ >= events_.size()) return false;
    current_ = &events_[next_++];
    const Event &e = *current_;
    if (e.kind == Event::Kind::Mark) return true;
    FileState &f = files_[size_t(e.file)];
    switch (e.kind) {
    case Event::Kind::Create:
        // Creating over a known path drops its old image, pending writes and durable name.
        f = FileState{};
        f.exists = true;
        break;
    case Event::Kind::Open:
        if (!f.exists) {  // met first here: durable as found
            f.exists = true;
            f.name_durable = true;
            f.committed_once = true;
            f.committed = e.bytes;
        }
        break;
    case Event::Kind::Write:
        f.pending.push_back(&e);
        break;
    case Event::Kind::Commit:
        // The event's file was created or opened earlier, so it exists and the optional holds an
        // image. The pending writes are folded in before they are cleared.
        f.committed = *image_after(f, everything(f));
        f.pending.clear();
        f.committed_once = true;
        break;
    case Event::Kind::NameCommit:
        f.name_durable = true;
        break;
    case Event::Kind::Mark:
        break;
    }
    return true;
}

const char *kind_name(Cut::Kind kind) {
    switch (kind) {
    case Cut::Kind::None: return "none";
    case Cut::Kind::All: return "all";
    case Cut::Kind::Single: return "single";
    case Cut::Kind::Torn: return "torn";
    case Cut::Kind::Random: return "random";
    case Cut::Kind::Vanished: return "vanished";
    }
    return "?";
}

Cut everything(const FileState &file) {
    Cut all{Cut::Kind::All, {}, {}};
    for (size_t i = 0; i < file.pending.size(); ++i) {
        all.landed.push_back(sectors_of(*file.pending[i]));
        all.order.push_back(i);
    }
    return all;
}

uint64_t sectors_of(const Event &write) {
    if (write.bytes.empty()) return 0;
    // By first and last byte: 100 bytes at offset 500 run to byte 599, sectors 0 and 1, hence 2.
    return (write.offset + write.bytes.size() - 1) / kSector - write.offset / kSector + 1;
}

std::optional<std::vector<uint8_t>> image_after(const FileState &file, const Cut &cut) {
    if (!file.exists || cut.kind == Cut::Kind::Vanished) return std::nullopt;
    // landed needs an entry per pending write, while order may be shorter: a write left out of it
    // does not land.
    if (cut.landed.size() != file.pending.size() || cut.order.size() > file.pending.size())
        throw std::invalid_argument("a cut for other writes");
    std::vector<uint8_t> image = file.committed;
    for (size_t i : cut.order) {
        const Event &w = *file.pending.at(i);
        const uint64_t n = landed_bytes(w, cut.landed[i]);
        // A write that did not land must not lengthen the file, as the resize below would for one
        // past the end.
        if (n == 0) continue;
        if (image.size() < w.offset + n) image.resize(size_t(w.offset + n), 0);
        std::copy(w.bytes.begin(), w.bytes.begin() + long(n), image.begin() + long(w.offset));
    }
    return image;
}

std::vector<Cut> sweep_cuts(const FileState &file, std::mt19937 &rng, int randoms) {
    const size_t n = file.pending.size();
    const Cut all = everything(file);
    const std::vector<uint64_t> &sectors = all.landed;
    Cut base = all;
    base.landed.assign(n, 0);
    auto with = [&](Cut::Kind kind) {
        Cut c = base;
        c.kind = kind;
        return c;
    };
    std::vector<Cut> cuts{with(Cut::Kind::None)};
    if (n > 0) cuts.push_back(all);
    // With a single pending write this cut would equal the one with all landed.
    for (size_t i = 0; n > 1 && i < n; ++i) {
        Cut single = with(Cut::Kind::Single);
        single.landed[i] = sectors[i];
        cuts.push_back(single);
    }
    for (size_t i = 0; i < n; ++i) {
        if (sectors[i] < 2) continue;
        Cut torn = with(Cut::Kind::Torn);
        torn.landed = sectors;
        // Rounded down, and from two sectors up at least one and fewer than all: 3 gives 1, 4
        // gives 2.
        torn.landed[i] = sectors[i] / 2;
        cuts.push_back(torn);
    }
    for (int r = 0; n > 0 && r < randoms; ++r) {
        Cut random = with(Cut::Kind::Random);
        for (size_t i = 0; i < n; ++i) {
            switch (rng() % 3) {
            case 0: random.landed[i] = 0; break;
            case 1: random.landed[i] = sectors[i]; break;
            // A proper prefix: for 4 sectors, 1 + 0..2 gives 1 to 3. A one-sector write cannot
            // tear and lands whole.
            default: random.landed[i] = sectors[i] < 2 ? sectors[i] : 1 + rng() % (sectors[i] - 1); break;
            }
        }
        std::shuffle(random.order.begin(), random.order.end(), rng);
        cuts.push_back(random);
    }
    if (file.exists && !file.name_durable) cuts.push_back(with(Cut::Kind::Vanished));
    return cuts;
}

}  // namespace powercut
