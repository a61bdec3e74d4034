// Helpers of the crash and concurrency tests: child processes and their
// input.  Their work directories are testutil::TempDir in memory, their
// tables read by testutil::read_table: the runs commit at every write-back; on memory
// that costs nothing, and a killed process loses exactly what it would lose
// on a disk.
#ifndef TABDB_TESTS_CRASH_UTIL_H
#define TABDB_TESTS_CRASH_UTIL_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crash {

// Runs body in a forked child; the child's exit status is body's result.
// Standard output of the child goes to /dev/null.
pid_t spawn(const std::function<int()> &body);

struct ChildEnd {
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // signal number when killed
};
ChildEnd wait_child(pid_t pid);

// A deterministic delimited input of `lines` lines: text with spaces, quoted
// values with commas, integers, decimals, dates as m/d/yy, logicals, empty
// cells.
std::string make_input(int lines);

}  // namespace crash

#endif
