// The language-driver byte (header byte 29): what dsetlang changes in the
// file and when, what dgetlang gives, and that every other write of the
// library leaves the byte, and the reserved bytes around it, as a table
// written elsewhere has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

using tabdb::plat::Call;

constexpr size_t kLangByte = 29;
constexpr uint8_t kWindows1252 = 0x03;
constexpr uint8_t kForeignLang = 0x57;  // a byte another program wrote

class DsetlangTest : public TableTest {
protected:
    // Appends n records to an open table, each its number in field 0.
    static void append(int16_t table, int n) {
        for (int i = 1; i <= n; ++i) {
            ASSERT_GE(dfputsno(table, 0, ("R" + std::to_string(i)).c_str()), 0);
            int32_t recno = 0;
            ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
        }
    }

    // A two-record table written elsewhere: an old date, a language byte,
    // and the reserved header bytes 12 to 27, 30 and 31 all non-zero.
    std::vector<uint8_t> write_foreign(const std::string &name) const {
        Crafted c;
        c.year = 95;
        c.month = 6;
        c.day = 30;
        c.fields = {{"NAME", 'C', 9}};
        c.reccount = 2;
        c.after = records(2, 10);
        c.after.push_back(0x1A);
        std::vector<uint8_t> b = c.bytes();
        for (size_t i = 12; i < 28; ++i) b[i] = uint8_t(0xA0 + i);
        b[kLangByte] = kForeignLang;
        b[30] = 0x5A;
        b[31] = 0xA5;
        testutil::write_file(path(name), b);
        return b;
    }

    uint8_t lang_on_disk(const std::string &name) const { return file(name)[kLangByte]; }
};

// ---- What the close writes ---------------------------------------------------------

struct PairCase {
    const char *what;
    uint16_t dialect;
    uint16_t mode;   // OPEN_ bits
    int before;      // appends before the dsetlang
    int after;       // appends after it
    bool lock_file;  // a shared table without automatic locking appends under dlockfile
};

const PairCase kPairs[] = {
    {"buffered, no records", 1, 0, 0, 0, false},
    {"buffered, appends", 1, 0, 0, 3, false},
    {"buffered, set between write-backs", 1, 0, 30, 30, false},
    {"direct", 1, OPEN_DIRECT, 0, 3, false},
    {"no commit", 1, OPEN_NOCOMMIT, 2, 2, false},
    {"shared", 3, OPEN_SHARED, 0, 3, true},
    {"automatic locking", 1, OPEN_AUTOLOCK, 1, 2, false},
    {"dialect 7, a record of end-of-file bytes", 7, 0, 0, 3, false},
    {"dialect 9, a terminator block", 9, 0, 0, 2, false},
};

// Two tables made and written alike, one of them with dsetlang: after the
// close they differ in byte 29 alone, which holds the code.
TEST_F(DsetlangTest, SetThenCloseChangesByte29AndNothingElse) {
    for (const PairCase &c : kPairs) {
        SCOPED_TRACE(c.what);
        int16_t tables[2];
        for (int i = 0; i < 2; ++i) {
            const std::string name = i == 0 ? "plain.dbf" : "lang.dbf";
            tables[i] = create_open(name, {field_spec("NAME", 'C', 12), field_spec("QTY", 'N', 5)}, c.dialect,
                                    uint16_t(c.dialect | c.mode));
            if (c.lock_file) {
                ASSERT_EQ(dlockfile(tables[i]), 0);
            }
            append(tables[i], c.before);
            if (i == 1) {
                ASSERT_EQ(dsetlang(tables[i], kWindows1252), 0);
            }
            append(tables[i], c.after);
            ASSERT_EQ(dclose(tables[i]), 0);
        }
        std::vector<uint8_t> plain = file("plain.dbf"), lang = file("lang.dbf");
        EXPECT_EQ(plain[kLangByte], 0) << "a created table carries no language driver";
        EXPECT_EQ(lang[kLangByte], kWindows1252);
        lang[kLangByte] = 0;
        EXPECT_EQ(lang, plain);
    }
}

// A table that was only opened and given its language driver keeps every
// other byte, the old date of last update included, and the byte is
// committed.
TEST_F(DsetlangTest, SetOnlyWritesTheOneByteAndCommitsIt) {
    for (uint16_t mode : {uint16_t(0), uint16_t(OPEN_DIRECT), uint16_t(OPEN_NOCOMMIT), uint16_t(OPEN_SHARED),
                          uint16_t(OPEN_AUTOLOCK)}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> before = write_foreign("t.dbf");
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), mode), 0);
        ASSERT_EQ(dsetlang(table, kWindows1252), 0);
        tabdb::plat::fault_clear();
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(tabdb::plat::call_count(Call::Write), 1);
        EXPECT_EQ(tabdb::plat::call_count(Call::Commit), 1);
        std::vector<uint8_t> after = file("t.dbf");
        EXPECT_EQ(after[kLangByte], kWindows1252);
        after[kLangByte] = before[kLangByte];
        EXPECT_EQ(after, before);
    }
}

// ---- What opening finds, and what later writes keep ----------------------------------------

TEST_F(DsetlangTest, ForeignLanguageByteIsReadAndKeptThroughAppends) {
    for (uint16_t mode : {uint16_t(0), uint16_t(OPEN_DIRECT), uint16_t(OPEN_AUTOLOCK)}) {
        SCOPED_TRACE(mode);
        const std::vector<uint8_t> before = write_foreign("t.dbf");
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), mode), 0);
        uint8_t code = 0;
        ASSERT_EQ(dgetlang(table, &code), 0);
        EXPECT_EQ(code, kForeignLang);
        append(table, 3);
        ASSERT_EQ(dclose(table), 0);

        const std::vector<uint8_t> after = file("t.dbf");
        EXPECT_EQ(le32(after, 4), 5u);
        EXPECT_EQ(after[1], kYearByte) << "the appends did write the header";
        for (size_t i = 12; i < 32; ++i) EXPECT_EQ(after[i], before[i]) << "header byte " << i;

        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), OPEN_READONLY), 0);
        code = 0;
        ASSERT_EQ(dgetlang(table, &code), 0);
        EXPECT_EQ(code, kForeignLang);
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(DsetlangTest, GetGivesTheLastSetBeforeAnyWrite) {
    write_foreign("t.dbf");
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    tabdb::plat::fault_clear();
    uint8_t code = 0;
    for (uint8_t set : {uint8_t(0xC9), uint8_t(0), uint8_t(0x26)}) {
        ASSERT_EQ(dsetlang(table, set), 0);
        ASSERT_EQ(dgetlang(table, &code), 0);
        EXPECT_EQ(code, set);
    }
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 0) << "the byte waits for a header write";
    EXPECT_EQ(lang_on_disk("t.dbf"), kForeignLang);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(lang_on_disk("t.dbf"), 0x26);
}

// Setting the byte a table already has leaves nothing to write.
TEST_F(DsetlangTest, SettingTheSameByteWritesNothing) {
    const std::vector<uint8_t> before = write_foreign("t.dbf");
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    ASSERT_EQ(dsetlang(table, kForeignLang), 0);
    tabdb::plat::fault_clear();
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 0);
    EXPECT_EQ(file("t.dbf"), before);
}

// ---- dflush ---------------------------------------------------------------------------------

TEST_F(DsetlangTest, FlushWritesThePendingByteOnce) {
    int16_t table = create_open("t.dbf", {field_spec("NAME", 'C', 9)}, 1, 0);
    ASSERT_EQ(dsetlang(table, kWindows1252), 0);
    tabdb::plat::fault_clear();
    ASSERT_EQ(dflush(table), 0);
    EXPECT_EQ(lang_on_disk("t.dbf"), kWindows1252);
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 1);
    EXPECT_EQ(tabdb::plat::call_count(Call::Commit), 1);
    ASSERT_EQ(dflush(table), 0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 1) << "neither the second flush nor the close wrote";
}

TEST_F(DsetlangTest, FlushInDirectModeLeavesTheByteToTheClose) {
    int16_t table = create_open("t.dbf", {field_spec("NAME", 'C', 9)}, 1, OPEN_DIRECT);
    ASSERT_EQ(dsetlang(table, kWindows1252), 0);
    EXPECT_EQ(dflush(table), DW_NOFLUSH);
    EXPECT_EQ(lang_on_disk("t.dbf"), 0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(lang_on_disk("t.dbf"), kWindows1252);
}

// The flush writes the byte as it writes the record count: under the lock
// the caller holds, taking none.
TEST_F(DsetlangTest, FlushOfASharedTableTakesNoLock) {
    int16_t table = create_open("t.dbf", {field_spec("NAME", 'C', 9)}, 1, OPEN_SHARED);
    ASSERT_EQ(dsetlang(table, kWindows1252), 0);
    tabdb::plat::fault_clear();
    ASSERT_EQ(dflush(table), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Lock), 0);
    EXPECT_EQ(lang_on_disk("t.dbf"), kWindows1252);
}

// ---- Refusals --------------------------------------------------------------------------------

struct RefusalCase {
    const char *what;
    uint16_t mode;    // of the opening
    int16_t pending;  // a code left pending before the call (0: none)
    bool bad_handle;  // the call names a handle that is not open
    bool get;         // dgetlang, else dsetlang
    bool null_out;    // dgetlang without an address
    int16_t want;
    std::string trace;
};

const RefusalCase kRefusals[] = {
    {"set on a read-only table", OPEN_READONLY, 0, false, false, false, DE_READONLY,
     trace_line("dsetlang", 65, DE_READONLY)},
    {"set with a bad handle", 0, 0, true, false, false, DE_BADHANDLE, trace_line("dsetlang", 61, DE_BADHANDLE)},
    {"get with a bad handle", 0, 0, true, true, false, DE_BADHANDLE, trace_line("dsetlang", 108, DE_BADHANDLE)},
    {"set while an error is pending", 0, DE_NOFILE, false, false, false, DE_NOFILE,
     trace_line("dslock", 65, DE_NOFILE) + trace_line("dsetlang", 61, DE_NOFILE)},
    {"get while an error is pending", 0, DE_NOFILE, false, true, false, DE_NOFILE,
     trace_line("dslock", 65, DE_NOFILE) + trace_line("dsetlang", 108, DE_NOFILE)},
    {"get without an address", 0, 0, false, true, true, DE_NULLARG, trace_line("dsetlang", 104, DE_NULLARG)},
    {"get without an address, checked first", 0, DE_NOFILE, false, true, true, DE_NULLARG,
     trace_line("dsetlang", 104, DE_NULLARG)},
};

// A refused call leaves the kept byte, the caller's variable and the file
// as they were.
TEST_F(DsetlangTest, RefusalsGiveTheirCodeAndChangeNothing) {
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = write_foreign("t.dbf");
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), c.mode), 0);
        const int16_t target = c.bad_handle ? int16_t(table + 1) : table;
        uint8_t out = 0xEE;
        trace_on();
        if (c.pending) dseterr(c.pending);
        const int16_t rc = c.get ? dgetlang(target, c.null_out ? nullptr : &out) : dsetlang(target, 0x64);
        EXPECT_EQ(rc, c.want);
        EXPECT_EQ(dgeterr(), c.want);
        EXPECT_EQ(take_trace(), c.trace);
        dtrace(0, "");
        EXPECT_EQ(out, 0xEE);
        dseterr(0);
        uint8_t kept = 0;
        ASSERT_EQ(dgetlang(table, &kept), 0);
        EXPECT_EQ(kept, kForeignLang);
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(file("t.dbf"), before);
    }
}

// ---- The shared close, and failed writes ------------------------------------------------------

// As for the date, the close of a shared table takes the record-count lock
// before it writes the byte; while another process holds it, the close
// fails and the table stays open with the byte still pending.
TEST_F(DsetlangTest, SharedCloseNeedsTheCountLockForTheByte) {
    int16_t table = create_open("t.dbf", {field_spec("NAME", 'C', 9)}, 1, OPEN_SHARED);
    ASSERT_EQ(dsetlang(table, kWindows1252), 0);

    RangeHolder other(path("t.dbf"), 4, 4);
    ASSERT_TRUE(other.holding());
    trace_on();
    EXPECT_EQ(dclose(table), DE_LOCKED);
    EXPECT_TRUE(take_trace().ends_with(line("dlock", 403, DE_LOCKED) + line("dopen", 146, DE_LOCKED)));
    EXPECT_EQ(tabdb::slots[table].kind, tabdb::kKindTable);
    EXPECT_EQ(lang_on_disk("t.dbf"), 0);
    other.release();
    dseterr(0);
    EXPECT_EQ(dclose(table), 0);
    EXPECT_EQ(lang_on_disk("t.dbf"), kWindows1252);
}

struct Site {
    const char *module;
    int site;
};

struct WriteFailure {
    const char *what;
    bool flush;       // the failing operation: dflush, else dclose
    Call call;
    int short_count;  // -1: the call fails; else a write that stores this many bytes
    Site inner, outer;  // the trace's last two lines
};

// Under every failure of the byte's own seek or write the operation reports
// the code; the byte stays pending (dgetlang still gives it) and the next
// try writes it.
TEST_F(DsetlangTest, FailedByteWriteKeepsItPendingForTheNextTry) {
    const WriteFailure cases[] = {
        {"close, the seek", false, Call::Seek, -1, {"dsetlang", 140}, {"dopen", 158}},
        {"close, the write", false, Call::Write, -1, {"dsetlang", 144}, {"dopen", 158}},
        {"close, a write of nothing", false, Call::Write, 0, {"dsetlang", 144}, {"dopen", 158}},
        {"flush, the seek", true, Call::Seek, -1, {"dsetlang", 140}, {"dflush", 83}},
        {"flush, the write", true, Call::Write, -1, {"dsetlang", 144}, {"dflush", 83}},
    };
    for (const WriteFailure &c : cases) {
        SCOPED_TRACE(c.what);
        int16_t table = create_open("t.dbf", {field_spec("NAME", 'C', 9)}, 1, 0);
        ASSERT_EQ(dsetlang(table, kWindows1252), 0);
        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(c.call, 1, 31, c.short_count);
        trace_on();
        const int16_t rc = c.flush ? dflush(table) : dclose(table);
        EXPECT_LT(rc, 0);
        EXPECT_TRUE(take_trace().ends_with(line(c.inner.module, c.inner.site, rc) +
                                           line(c.outer.module, c.outer.site, rc)));
        dtrace(0, "");
        tabdb::plat::fault_clear();
        dseterr(0);
        EXPECT_EQ(tabdb::slots[table].kind, tabdb::kKindTable);
        uint8_t code = 0;
        ASSERT_EQ(dgetlang(table, &code), 0);
        EXPECT_EQ(code, kWindows1252);
        if (c.flush) {
            ASSERT_EQ(dflush(table), 0);
            EXPECT_EQ(lang_on_disk("t.dbf"), kWindows1252);
        }
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(lang_on_disk("t.dbf"), kWindows1252);
    }
}

}  // namespace
}  // namespace tabletest
