// A fixture for the date tests: starts from no pending error and keeps a
// trace file in a fresh directory, so each case can check the one trace
// line its site leaves (or that it leaves none).
#ifndef TABDB_TESTS_DATE_FIXTURE_H
#define TABDB_TESTS_DATE_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/testutil.h"
#include "tabdb.h"

class DateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trace path holds at most 29 characters: work inside the
        // directory and name the file relative to it.
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        dseterr(0);
        dtrace(1, kTraceName);
    }

    void TearDown() override {
        dtrace(0, "");
        dseterr(0);
        std::filesystem::current_path(home_);
    }

    // The trace written since the last call (empty when there is no file),
    // and a fresh start for the next case.
    std::string take_trace() {
        std::string path = dir_.file(kTraceName);
        if (!testutil::file_exists(path)) return "";
        std::string text = testutil::read_text(path);
        std::remove(path.c_str());
        return text;
    }

    static std::string line(const char *module, int site, int code) {
        return std::string(module) + "\t" + std::to_string(site) + "\t" + std::to_string(code) + "\n";
    }

private:
    static constexpr const char *kTraceName = "trace.log";
    testutil::TempDir dir_;
    std::filesystem::path home_;
};

#endif
