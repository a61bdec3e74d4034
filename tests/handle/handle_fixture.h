// A fixture for the file handle tests: a fresh directory to work in, a trace
// file inside it, the platform's settings and faults at their defaults, and
// helpers for files of known contents.
#ifndef TABDB_TESTS_HANDLE_FIXTURE_H
#define TABDB_TESTS_HANDLE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/platform.h"
#include "support/testutil.h"
#include "tabdb.h"

class HandleTest : public ::testing::Test {
protected:
    static constexpr const char *kTraceName = "trace.log";

    void SetUp() override {
        // The trace path holds at most 29 characters: work inside the
        // directory and name the file relative to it.
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        tabdb::plat::fault_clear();
        tabdb::plat::reset_settings();
        dseterr(0);
        dtrace(1, kTraceName);
    }

    void TearDown() override {
        dtrace(0, "");
        dseterr(0);
        tabdb::plat::fault_clear();
        tabdb::plat::reset_settings();
        std::filesystem::current_path(home_);
    }

    // A file of `size` bytes 0, 1, 2, ... (mod 251), by name in the directory.
    std::string make_file(const std::string &name, size_t size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i % 251);
        testutil::write_file(name, bytes);
        return name;
    }

    // Opens a file for reading and writing, exclusively unless `mode` says
    // otherwise; fails the test if it cannot.
    int16_t open_file(const std::string &name, uint16_t mode = 0) {
        int16_t fh = -1;
        uint8_t flags = 0;
        EXPECT_EQ(hopen(&fh, name.c_str(), mode, &flags), 0) << name;
        return fh;
    }

    // Handles open in the process now, whoever opened them.
    static int open_handle_count() {
        int n = 0;
        for (int16_t h = 0; h < 256; ++h) n += tabdb::plat::handle_in_use(h);
        return n;
    }

    // The trace written since the last call, and a fresh start for the next.
    std::string take_trace() {
        if (!testutil::file_exists(kTraceName)) return "";
        std::string text = testutil::read_text(kTraceName);
        std::remove(kTraceName);
        return text;
    }

    testutil::TempDir dir_;

private:
    std::filesystem::path home_;
};

// Runs `child` in a forked copy of the test process and returns what it
// returned (its exit status), or -1 when it did not exit normally.  The
// child leaves with _exit, so it runs no test teardown of its own.
template <typename Child>
int in_child(Child child) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

#endif
