/*
 * Runs the converter in a forked child whose output goes to scratch files, and builds in memory
 * the table bytes to compare its results with. Both ways of running it share run_captured: one
 * execs the built binary, the other calls tabload_main inside the fork, so what that call changes
 * in memory stays out of the test process. The parent feeds the child, waits for it, and only then
 * reads the files.
 */
#include "app_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/testutil.h"
#include "tabload.h"

extern char **environ;

namespace apptest {

namespace {

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

std::string read_fd(int fd) {
    std::string text;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading has to start by going back from the end of the text.
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
}

// A temporary file for a captured stream, already unlinked.
int scratch_fd() {
    char name[] = "/tmp/tabload-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) unlink(name);
    return fd;
}

int decode(int wstatus) {
    // A death by signal becomes 128 plus its number, as shells report it: SIGKILL (9) gives 137.
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

}  // namespace

std::string tabload_bin() { return env("TABLOAD_BIN"); }
std::string source_dir() {
    std::string dir = env("TABLOAD_SOURCE_DIR");
    if (!dir.empty()) return dir;
    // This file is <root>/tests/app/app_helpers.cpp.
    dir = __FILE__;
    // Each pass cuts one path component: /r/tests/app/app_helpers.cpp becomes /r/tests/app, then
    // /r/tests, then /r. A path with too few slashes gives the current directory.
    for (int i = 0; i < 3; ++i) {
        const size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos) return ".";
        dir.erase(slash);
    }
    return dir;
}

namespace {

// Runs `child` in a forked copy of this process, in dir, with its standard
// output and error captured, and `feed` here meanwhile; its result is the
// exit status.
Run run_captured(const std::string &dir, const std::function<int()> &child,
                 const std::function<void()> &feed = {}) {
    Run run;
    // Files rather than pipes: a child with much output never blocks on a full pipe while the
    // parent is still feeding or waiting.
    const int out = scratch_fd(), err = scratch_fd();
    // Text still buffered here would be copied by the fork and flushed a second time, into the
    // captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(dir.c_str()) != 0) _exit(120);
        const int status = child();
        // _exit does not flush stdio, so it is done by hand; _exit is used so that the copy does
        // not run the test process's exit handlers.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status & 0xFF);
    }
    if (feed) {
        // A program that ends before it read everything must not end
        // this process with SIGPIPE.
        const auto old = signal(SIGPIPE, SIG_IGN);
        feed();
        signal(SIGPIPE, old);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = decode(wstatus);
    run.out = read_fd(out);
    run.err = read_fd(err);
    close(out);
    close(err);
    return run;
}

}  // namespace

Run run_tabload(const std::vector<std::string> &args, const std::string &dir) {
    return run_tabload_with(args, dir, {}, {});
}

Run run_tabload_with(const std::vector<std::string> &args, const std::string &dir,
                     const std::function<void()> &child_setup, const std::function<void()> &feed) {
    const std::string bin = tabload_bin();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(bin.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return run_captured(
        dir,
        [&] {
            // The setup runs before environ is read, so variables it sets reach the program. A
            // return from execve means it failed, reported as status 121; 120 is a failed chdir.
            if (child_setup) child_setup();
            execve(bin.c_str(), argv.data(), environ);
            return 121;
        },
        feed);
}

Run run_in_process(const std::vector<std::string> &args, const std::string &dir,
                   const std::function<void()> &setup) {
    return run_captured(dir, [&] {
        std::vector<std::string> copy{"tabload"};
        // All strings are in place before their addresses are taken, since growing the vector
        // could move them.
        copy.insert(copy.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (setup) setup();
        return tabload_main(int(argv.size() - 1), argv.data());
    });
}

namespace {

std::string capture(int stream, std::FILE *file, const std::function<void()> &fn) {
    std::fflush(file);
    const int saved = dup(stream);
    const int fd = scratch_fd();
    dup2(fd, stream);
    fn();
    // Flushed while the stream is still redirected, or buffered text would end up in the restored
    // one.
    std::fflush(file);
    dup2(saved, stream);
    close(saved);
    std::string text = read_fd(fd);
    close(fd);
    return text;
}

}  // namespace

std::string capture_stdout(const std::function<void()> &fn) { return capture(1, stdout, fn); }
std::string capture_stderr(const std::function<void()> &fn) { return capture(2, stderr, fn); }

FieldSpec field(const char *name, char type, int16_t width, int16_t decimals) {
    FieldSpec f{};
    // The copy stops one byte short of the zeroed array, so a long name is cut but keeps its NUL.
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.type = uint16_t(uint8_t(type));
    f.width = width;
    f.decimals = decimals;
    return f;
}

std::vector<uint8_t> table_bytes(const std::vector<FieldSpec> &fields,
                                 const std::vector<std::string> &records, uint8_t version) {
    std::vector<uint8_t> b(32, 0);
    // 32 bytes of header, 32 per field and the 0x0D terminator: two fields give 97. The record
    // length below starts at 1 for the deletion flag.
    const uint16_t hdrlen = uint16_t(32 * fields.size() + 33);
    uint16_t reclen = 1;
    for (const auto &f : fields) reclen = uint16_t(reclen + f.width);
    const uint32_t count = uint32_t(records.size());
    b[0] = version;
    for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = uint8_t(count >> (8 * i));
    b[8] = uint8_t(hdrlen);
    b[9] = uint8_t(hdrlen >> 8);
    b[10] = uint8_t(reclen);
    b[11] = uint8_t(reclen >> 8);
    for (const auto &f : fields) {
        std::vector<uint8_t> d(32, 0);
        std::memcpy(d.data(), f.name, std::strlen(f.name));
        d[11] = uint8_t(f.type);
        d[16] = uint8_t(f.width);
        // A C field keeps the high byte of its width where other types keep decimals: width 300 is
        // stored as 44 and 1.
        d[17] = uint8_t(f.type == 'C' ? f.width >> 8 : f.decimals);
        b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    for (const auto &r : records) {
        // A wrong length fails the test but does not stop the building.
        EXPECT_EQ(r.size(), reclen) << "record of the wrong length: [" << r << "]";
        b.insert(b.end(), r.begin(), r.end());
    }
    b.push_back(0x1A);
    return b;
}

std::vector<uint8_t> without_date(std::vector<uint8_t> bytes) {
    for (size_t i = 1; i <= 3 && i < bytes.size(); ++i) bytes[i] = 0;
    return bytes;
}

void make_table(const std::string &path, std::vector<FieldSpec> fields) {
    // ASSERT_EQ returns from this function only, so the caller carries on after a failure.
    ASSERT_EQ(dinit(20, 0), 0);
    ASSERT_EQ(dcreate(path.c_str(), int16_t(fields.size()), fields.data(), 1), 0);
    ASSERT_EQ(dexit(), 0);
}

std::string show(const std::vector<uint8_t> &bytes) {
    std::string s;
    char hex[8];
    for (uint8_t c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

}  // namespace apptest
