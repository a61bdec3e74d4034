/*
 * Runs test bodies in forked children, reaps them, and makes the text they load. A child works on
 * a copy of the parent's memory, so results return only through its exit status, signal, files or
 * pipes. Each pid from spawn goes to wait_child once, which reaps it.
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
        // Skips the exit handlers and static destructors inherited from the parent; only the low 8
        // bits of rc reach it.
        _exit(rc);
    }
    return pid;
}

ChildEnd wait_child(pid_t pid) {
    int status = 0;
    ChildEnd end;
    // A failed wait returns the defaults, which pass for neither an exit nor a kill.
    if (::waitpid(pid, &status, 0) != pid) return end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

std::string make_input(int lines) {
    static const char *kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    std::string out;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, so higher ones are taken.
        return (seed >> 16) & 0x7FFF;
    };
    char buf[256];
    for (int i = 1; i <= lines; ++i) {
        const char *w1 = kWords[next() % 8];
        const char *w2 = kWords[next() % 8];
        // Days stop at 28, so every month has them.
        int month = 1 + int(next() % 12), day = 1 + int(next() % 28), year = int(next() % 100);
        const char *logical = (next() % 2) ? "Y" : "N";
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
