// A fixture for the runtime tests: a fresh directory to work in with the
// trace file inside it, and the platform at its defaults.
#ifndef TABDB_TESTS_RUNTIME_FIXTURE_H
#define TABDB_TESTS_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fault.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "support/testutil.h"
#include "tabdb.h"

class RuntimeTest : public ::testing::Test {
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
    }

    void TearDown() override {
        tabdb::plat::fault_clear();
        dexit();
        dtrace(0, "");
        dseterr(0);
        tabdb::plat::reset_settings();
        std::filesystem::current_path(home_);
    }

    // dinit, then tracing into the directory's trace file.
    void start(int16_t maxhandles, uint16_t flags) {
        ASSERT_EQ(dinit(maxhandles, flags), 0);
        dtrace(1, kTraceName);
    }

    // The trace written since the last call, and a fresh start for the next.
    static std::string take_trace() {
        if (!testutil::file_exists(kTraceName)) return "";
        std::string text = testutil::read_text(kTraceName);
        std::remove(kTraceName);
        return text;
    }

    testutil::TempDir dir_;

private:
    std::filesystem::path home_;
};

#endif
