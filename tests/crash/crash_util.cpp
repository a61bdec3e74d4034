/*
 * Gives crash tests a scratch directory that lives as long as its object, child processes that run
 * a function and report how they ended, a raw view of a table file's bytes, and generated CSV
 * input. A pid from spawn goes to wait_child, which tells an exit status from a signal. read_table
 * decodes the header itself, so a test can check the file without the library.
 */
#include "crash/crash_util.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace crash {

WorkDir::WorkDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    std::string templ = base + "/tabcrash-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

WorkDir::~WorkDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

pid_t spawn(const std::function<int()> &body) {
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
        int rc = body();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, and
        // stdio's flush too, hence the flush above.
        _exit(rc);
    }
    return pid;
}

ChildEnd wait_child(pid_t pid) {
    int status = 0;
    ChildEnd end;
    if (::waitpid(pid, &status, 0) != pid) return end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

std::string TableBytes::record(uint32_t n) const {
    // Records count from 1: with a header of 161 bytes and records of 50, record 2 starts at 211.
    // For n = 0 the subtraction wraps, but the next line returns before the position is used.
    uint64_t pos = uint64_t(hdrlen) + uint64_t(n - 1) * reclen;
    if (n == 0 || pos + reclen > bytes.size()) return "";
    return std::string(bytes.begin() + long(pos), bytes.begin() + long(pos + reclen));
}

TableBytes read_table(const std::string &path) {
    TableBytes t;
    std::ifstream in(path, std::ios::binary);
    if (!in) return t;
    t.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (t.bytes.size() < 32) return t;
    const uint8_t *p = t.bytes.data();
    // The numbers are stored low byte first: 40 1F 00 00 in hex is 8000.
    t.count = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    t.hdrlen = uint16_t(p[8] | p[9] << 8);
    t.reclen = uint16_t(p[10] | p[11] << 8);
    t.ok = true;
    return t;
}

std::string make_input(int lines) {
    static const char *kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    std::string out;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    char buf[256];
    for (int i = 1; i <= lines; ++i) {
        const char *w1 = kWords[next() % 8];
        const char *w2 = kWords[next() % 8];
        int month = 1 + int(next() % 12), day = 1 + int(next() % 28), year = int(next() % 100);
        const char *logical = (next() % 2) ? "Y" : "N";
        // Blanked after the draw, so the empty field does not shift the numbers that follow.
        if (i % 17 == 0) logical = "";
        // id, name, quoted text with a comma and a doubled quote, amount,
        // count, date, logical, note (sometimes empty)
        std::snprintf(buf, sizeof buf, "%d,%s %s,\"%s, \"\"%d\"\"\",%d.%02u,%u,%d/%d/%02d,%s,%s\n", 1000 + i, w1,
                      w2, w2, i, int(next() % 20000) - 10000, next() % 100, 10 + next() % 90, month, day, year,
                      logical, (i % 5 == 0) ? "" : w1);
        out += buf;
    }
    return out;
}

}  // namespace crash
