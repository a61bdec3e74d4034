// A fixture for the file handle tests: the library tests' directory and
// trace file, tracing on from the start, and helpers for files of known
// contents.
#ifndef TABDB_TESTS_HANDLE_FIXTURE_H
#define TABDB_TESTS_HANDLE_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/library_test.h"

class HandleTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        trace_on();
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
};

#endif
