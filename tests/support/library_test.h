// The base of the library layers' test fixtures.  Each test works inside a
// fresh directory, starts from the platform's default settings with no fault
// armed and no pending code, and can switch the trace file on and read back
// what the library wrote to it.  A layer's fixture adds its own start (dinit,
// a fixed date) and the files its cases need.
#ifndef TABDB_TESTS_SUPPORT_LIBRARY_TEST_H
#define TABDB_TESTS_SUPPORT_LIBRARY_TEST_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/platform.h"
#include "support/testutil.h"
#include "tabdb.h"

namespace testutil {

// Little-endian numbers and text at an offset of a file's bytes.
inline uint16_t le16(const std::vector<uint8_t> &b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

inline uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

inline std::string text_of(const std::vector<uint8_t> &b, size_t at, size_t n) {
    return std::string(reinterpret_cast<const char *>(b.data() + at), n);
}

// The line a failure site leaves in the trace file.
inline std::string trace_line(const char *module, int site, int code) {
    return std::string(module) + "\t" + std::to_string(site) + "\t" + std::to_string(code) + "\n";
}

// One entry of a field list for dcreate.  Up to 12 bytes of the name are
// copied: a name that fills the array has no NUL, as a caller may pass it.
inline FieldSpec field_spec(const char *name, char type, int16_t width, int16_t decimals = 0) {
    FieldSpec f;
    std::memset(&f, 0, sizeof f);
    std::memcpy(f.name, name, strnlen(name, sizeof f.name));
    f.type = uint16_t(uint8_t(type));
    f.width = width;
    f.decimals = decimals;
    return f;
}

}  // namespace testutil

class LibraryTest : public ::testing::Test {
protected:
    static constexpr const char *kTraceName = "trace.log";

    void SetUp() override {
        // The trace path holds at most 29 characters: work inside the
        // directory and name the trace file relative to it.
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        tabdb::plat::fault_clear();
        tabdb::plat::reset_settings();
        dseterr(0);
    }

    void TearDown() override {
        tabdb::plat::fault_clear();
        dtrace(0, "");
        dseterr(0);
        stop_library();
        tabdb::plat::reset_settings();
        std::filesystem::current_path(home_);
    }

    // What a fixture that started the library undoes at the end, with no
    // fault armed, tracing off and no code pending.
    virtual void stop_library() {}

    // A file in the test's directory, by its full path, and its bytes.
    std::string path(const std::string &name) const { return dir_.file(name); }
    std::vector<uint8_t> file(const std::string &name) const {
        return testutil::read_file(path(name));
    }

    // Tracing from here on, into a fresh file.
    static void trace_on() {
        std::remove(kTraceName);
        dtrace(1, kTraceName);
    }

    // The trace written since the last call (empty when there is no file),
    // and a fresh start for the next.
    static std::string take_trace() {
        if (!testutil::file_exists(kTraceName)) return "";
        std::string text = testutil::read_text(kTraceName);
        std::remove(kTraceName);
        return text;
    }

    static std::string line(const char *module, int site, int code) {
        return testutil::trace_line(module, site, code);
    }

    // Runs `child` in a forked copy of the test process and gives what it
    // returned (its exit status), or -1 when it did not exit normally.
    // Output still buffered is written first, so that the child does not
    // write it again; the child leaves with _exit, so it runs no teardown.
    template <typename Child>
    static int in_child(Child child) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(child());
        if (pid < 0) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    testutil::TempDir dir_;
    std::filesystem::path home_;
};

#endif
