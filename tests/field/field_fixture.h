// The field and record tests' fixture: a started library in a fresh
// directory with today's date fixed, tables made from a field list, the
// table file's bytes, the trace file, and a way to run a piece of a test in
// a forked copy of the process.
#ifndef TABDB_TESTS_FIELD_FIXTURE_H
#define TABDB_TESTS_FIELD_FIXTURE_H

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
#include "runtime/runtime.h"
#include "support/testutil.h"
#include "table/table.h"
#include "tabdb.h"

namespace fieldtest {

// Today, for every test: 29 February 1996, a Thursday.
constexpr int16_t kYear = 1996, kMonth = 2, kDay = 29, kWeekday = 4;
// What a table file created today holds at offsets 1 to 3.
const std::vector<uint8_t> kTodayBytes{uint8_t(kYear - 1900), uint8_t(kMonth), uint8_t(kDay)};

inline FieldSpec spec(const char *name, char type, int16_t width, int16_t decimals = 0) {
    FieldSpec f;
    std::memset(&f, 0, sizeof f);
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.type = uint16_t(uint8_t(type));
    f.width = width;
    f.decimals = decimals;
    return f;
}

inline uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

inline std::string text_of(const std::vector<uint8_t> &b, size_t at, size_t n) {
    return std::string(reinterpret_cast<const char *>(b.data() + at), n);
}

// Runs `child` in a forked copy of the test process and gives its exit
// status, or -1 when it did not exit normally.  The child leaves with
// _exit, so it runs no test teardown.
template <typename Child>
int in_child(Child child) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trace path is short: work inside the directory and name the
        // trace file relative to it.
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        tabdb::plat::fault_clear();
        tabdb::plat::reset_settings();
        tabdb::plat::set_today(kYear, kMonth, kDay, kWeekday);
        dseterr(0);
        ASSERT_EQ(dinit(20, 0), 0);
    }

    void TearDown() override {
        tabdb::plat::fault_clear();
        dtrace(0, "");
        dseterr(0);
        dexit();
        tabdb::plat::reset_settings();
        std::filesystem::current_path(home_);
    }

    // Restarts the library with another date format.
    void use_date_format(int16_t format) {
        dseterr(0);
        dexit();
        ASSERT_EQ(dinit(20, uint16_t(format)), 0);
    }

    std::string path(const std::string &name) const { return dir_.file(name); }
    std::vector<uint8_t> file(const std::string &name) const {
        return testutil::read_file(path(name));
    }

    void create(const std::string &name, std::vector<FieldSpec> fields, uint16_t dialect = 1) {
        ASSERT_EQ(dcreate(path(name).c_str(), int16_t(fields.size()), fields.data(), dialect), 0);
    }
    int16_t open(const std::string &name, uint16_t mode) {
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, path(name).c_str(), mode), 0);
        return table;
    }
    int16_t create_open(const std::string &name, std::vector<FieldSpec> fields, uint16_t mode,
                        uint16_t dialect = 1) {
        create(name, std::move(fields), dialect);
        return open(name, mode);
    }

    // The control block of an open table, read from the registry so that
    // the last-error code stays as it is.
    static tabdb::TableControl *control(int16_t table) {
        EXPECT_TRUE(table >= 0 && table < tabdb::slotcount);
        return static_cast<tabdb::TableControl *>(tabdb::slots[table].block);
    }

    static std::string recbuf(int16_t table) {
        const tabdb::TableControl *t = control(table);
        return std::string(reinterpret_cast<const char *>(t->recbuf), t->reclen());
    }
    // A field of the record buffer, found by its stored name without a
    // library call, so that a pending code stays as it is.
    static const tabdb::FieldDesc &field_desc(int16_t table, const char *name) {
        const tabdb::TableControl *t = control(table);
        for (int16_t i = 0; i < t->fieldcount; ++i)
            if (std::strcmp(t->fields[i].name, name) == 0) return t->fields[i];
        ADD_FAILURE() << "no field " << name;
        return t->fields[0];
    }
    static std::string field_text(int16_t table, const char *name) {
        const tabdb::FieldDesc &f = field_desc(table, name);
        return recbuf(table).substr(f.offset(), f.width());
    }
    // Fills the record buffer with a text of reclen bytes.
    static void set_recbuf(int16_t table, const std::string &record) {
        tabdb::TableControl *t = control(table);
        ASSERT_EQ(record.size(), t->reclen());
        std::memcpy(t->recbuf, record.data(), record.size());
    }

    // Tracing from here on, into a fresh file.
    void trace_on() {
        std::remove(kTraceName);
        dtrace(1, kTraceName);
    }
    std::string take_trace() {
        if (!testutil::file_exists(kTraceName)) return "";
        std::string text = testutil::read_text(kTraceName);
        std::remove(kTraceName);
        return text;
    }
    static std::string line(const char *module, int site, int code) {
        return std::string(module) + "\t" + std::to_string(site) + "\t" + std::to_string(code) + "\n";
    }

    static constexpr const char *kTraceName = "trace.log";

private:
    testutil::TempDir dir_;
    std::filesystem::path home_;
};

}  // namespace fieldtest

#endif
