// TABLOAD_COMMIT and -c: when the converter's table is committed.  Unset or
// "each" commits at every write-back of the record cache, "end" once at the
// close; the table written is the same either way, and any other value is
// refused before a file is touched.  -c wins over the variable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "platform/fault.h"
#include "platform/platform.h"
#include "support/testutil.h"

namespace {

using tabdb::plat::Call;

// "error <code>: <the library's text>" for a code written as text.
std::string code_text(const char *code) {
    return std::string("error ") + code + ": " + dstrerror(int16_t(std::stoi(code)));
}

class CommitSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text;
        for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "," + std::to_string(i) + "\n";
        testutil::write_file(dir.file("in.csv"), text);
    }
    // A run with TABLOAD_COMMIT set to `setting` (nullptr: unset), after
    // `setup` (which may arm faults) in the child that runs it.
    apptest::Run run(const char *setting, const std::function<void()> &setup = {},
                     std::vector<std::string> options = {}) {
        options.insert(options.end(), {"-s", "-i", "in.csv", "-o", "t.dbf"});
        return apptest::run_in_process(options, dir.path(), [setting, setup] {
            if (setting)
                setenv("TABLOAD_COMMIT", setting, 1);
            else
                unsetenv("TABLOAD_COMMIT");
            if (setup) setup();
        });
    }
    std::vector<uint8_t> table() { return apptest::without_date(testutil::read_file(dir.file("t.dbf"))); }
    void remove_table() { std::remove(dir.file("t.dbf").c_str()); }

    testutil::TempDir dir;
};

TEST_F(CommitSettingTest, EveryAcceptedSettingWritesTheSameTable) {
    ASSERT_EQ(run(nullptr).status, 0);
    const auto reference = table();
    for (const char *setting : {"each", "end"}) {
        SCOPED_TRACE(setting);
        remove_table();
        const auto r = run(setting);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(table(), reference);
    }
}

// A commit that fails shows where each setting commits: at the first
// write-back (the append of that line is refused), or only at the close.
// The first commit of the new table also commits its directory; a failure
// there fails the load at the same place.
TEST_F(CommitSettingTest, EachCommitsAtWriteBacksAndEndOnlyAtTheClose) {
    const struct {
        Call call;
        uint16_t dos;
        const char *code;
    } faults[] = {{Call::Commit, tabdb::plat::kErrInvalidHandle, "-13"}, {Call::CommitDirectory, 31, "-16353"}};
    for (const auto &f : faults) {
        SCOPED_TRACE(f.code);
        const auto fail_commits = [&f] { tabdb::plat::fault_arm(f.call, 1, f.dos, -1, true); };
        for (const char *setting : {static_cast<const char *>(nullptr), "each"}) {
            SCOPED_TRACE(setting ? setting : "unset");
            remove_table();
            const auto r = run(setting, fail_commits);
            EXPECT_EQ(r.out, std::string("Failed insert char field ") + f.code + "\n");
            // The append that wrote the cache back is of the line after the
            // cache's last record.
            EXPECT_EQ(r.err.rfind("tabload: line ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(": the record was not appended: " + code_text(f.code) + "\n"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.status, 6);
        }
        remove_table();
        const auto r = run("end", fail_commits);
        EXPECT_EQ(r.out, "Failed to close file t.dbf\n");
        EXPECT_EQ(r.err, "tabload: cannot close t.dbf: " + code_text(f.code) + "\n");
        EXPECT_EQ(r.status, 6);
    }
}

TEST_F(CommitSettingTest, AnUnknownSettingIsRefusedBeforeAnythingIsWritten) {
    for (const char *setting : {"", "End", "never", "each "}) {
        SCOPED_TRACE(setting);
        const auto r = run(setting);
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("tabload: TABLOAD_COMMIT must be \"each\" or \"end\", not \"") + setting + "\"\n");
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    }
}

TEST_F(CommitSettingTest, TheOptionWinsOverTheVariable) {
    ASSERT_EQ(run(nullptr).status, 0);
    const auto reference = table();
    const auto fail_commits = [] { tabdb::plat::fault_arm(Call::Commit, 1, tabdb::plat::kErrInvalidHandle, -1, true); };
    const struct {
        const char *variable;
        const char *option;
        bool fails_at_write_back;  // else only at the close
    } cases[] = {
        {"end", "each", true},
        {nullptr, "end", false},
        {"each", "end", false},
        {"never", "end", false},  // the variable is not read
        {"never", "each", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + " -c " + c.option);
        remove_table();
        auto r = run(c.variable, {}, {"-c", c.option});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(table(), reference);

        remove_table();
        r = run(c.variable, fail_commits, {"-c", c.option});
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, c.fails_at_write_back ? "Failed insert char field -13\n" : "Failed to close file t.dbf\n");
    }
}

}  // namespace
