// runstat: runs a command and writes its wall time, CPU time, peak resident
// memory and exit status to a file.
//
//   runstat RESULT COMMAND [ARG...]
//
// RESULT gets one line: "wall_seconds cpu_seconds maxrss_kib exit_status".
// The command is forked from this small program rather than from the
// script that drives the benchmarks, because Linux counts the memory of the
// forked parent image in the child's peak resident memory (the high-water
// mark survives exec): forked from a Python interpreter, every command
// would seem to need at least the interpreter's 20 MiB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: runstat RESULT COMMAND [ARG...]\n");
        return 2;
    }
    FILE *result = std::fopen(argv[1], "w");
    if (!result) {
        std::fprintf(stderr, "runstat: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "runstat: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "runstat: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "runstat: wait4: %s\n", std::strerror(errno));
            return 2;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                       double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(result, "%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, code);
    return std::fclose(result) == 0 ? 0 : 2;
}
