// What the converter's fuzz targets share: the folder of their files, and
// the quiet while the converter runs.
#ifndef TABDB_FUZZ_TARGET_SUPPORT_H
#define TABDB_FUZZ_TARGET_SUPPORT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tabdb.h"
#include "tabload.h"

// Where the sanitizers write their reports, when they are linked in: the
// converter's standard error is silenced while it runs, their reports must
// not be.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

// A new folder named prefix-XXXXXX in $TMPDIR, else /dev/shm, else /tmp;
// empty when none can be made.
inline std::string make_workdir(const char *prefix) {
    const char *base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string templ = dir + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// The target's folder, for its input and tables.
inline std::string workdir;

inline void remove_workdir() {
    std::error_code ec;
    std::filesystem::remove_all(workdir, ec);
}

// The start-up both targets share: makes workdir (false when it cannot be
// made), has it removed at exit, and points the sanitizers' reports at a
// copy of standard error kept open.
inline bool start_target(const char *prefix) {
    workdir = make_workdir(prefix);
    if (workdir.empty()) return false;
    std::atexit(remove_workdir);
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(::dup(2))));
    return true;
}

// While one lives, the converter's messages on standard output and
// standard error go nowhere; libFuzzer and the target report on standard
// error, the sanitizers on a copy of it kept open.

class Silenced {
public:
    Silenced() {
        std::fflush(stdout);
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY);
        for (int fd : {1, 2}) {
            saved_[fd - 1] = ::dup(fd);
            ::dup2(null, fd);
        }
        ::close(null);
    }
    ~Silenced() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : {1, 2}) {
            ::dup2(saved_[fd - 1], fd);
            ::close(saved_[fd - 1]);
        }
    }
    Silenced(const Silenced &) = delete;
    Silenced &operator=(const Silenced &) = delete;

private:
    int saved_[2];
};

// Runs the converter in this process with args (argument 0 first),
// silenced; gives its exit status.  The converter releases its input and
// its memory on every end, but a fatal end leaves the library started (and,
// after a failed field-list read, a read error or out of memory, its table
// open), as the process would end there; this process goes on, so the
// library is stopped here, which closes what is still open.
inline int run_converter(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status;
    {
        Silenced silenced;
        status = tabload_main(int(args.size()), argv.data());
    }
    dseterr(0);
    dexit();
    dseterr(0);
    return status;
}

#endif  // TABDB_FUZZ_TARGET_SUPPORT_H
