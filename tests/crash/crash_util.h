// Helpers of the crash and concurrency tests: a work directory in memory
// when the machine has one, child processes, and table files read without
// the library.
#ifndef TABDB_TESTS_CRASH_UTIL_H
#define TABDB_TESTS_CRASH_UTIL_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crash {

// A fresh directory on /dev/shm (or $TMPDIR, or /tmp), removed with what is
// in it.  The runs commit at every write-back; on memory that costs nothing,
// and a killed process loses exactly what it would lose on a disk.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir &) = delete;
    WorkDir &operator=(const WorkDir &) = delete;
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs body in a forked child; the child's exit status is body's result.
// Standard output of the child goes to /dev/null.
pid_t spawn(const std::function<int()> &body);

struct ChildEnd {
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // signal number when killed
};
ChildEnd wait_child(pid_t pid);

// A table file as bytes.
struct TableBytes {
    bool ok = false;
    uint32_t count = 0;
    uint16_t hdrlen = 0;
    uint16_t reclen = 0;
    std::vector<uint8_t> bytes;
    std::string record(uint32_t n) const;  // "" when record n is not in the file
};
TableBytes read_table(const std::string &path);

// A deterministic delimited input of `lines` lines: text with spaces, quoted
// values with commas, integers, decimals, dates as m/d/yy, logicals, empty
// cells.
std::string make_input(int lines);

}  // namespace crash

#endif
