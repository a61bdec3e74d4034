// The record cache as the file sees it: when appended records reach the
// disk, which count is written with them, what the close and dflush write,
// and what a failed write-back leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

using tabdb::plat::Call;

// The text that record n carries in its first field.
std::string text_of(int n, size_t width) {
    std::string t = "R" + std::to_string(n);
    t.resize(width, char('a' + n % 26));
    return t;
}

class CacheTest : public TableTest {
protected:
    // Appends records first..last, record n carrying text_of(n) in field 0.
    void append(int16_t table, int first, int last) {
        size_t width = control(table)->fields[0].width();
        for (int n = first; n <= last; ++n) {
            ASSERT_GE(dfputsno(table, 0, text_of(n, width).c_str()), 0);
            int32_t recno = 0;
            ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
            ASSERT_EQ(recno, n);
        }
    }

    // The bytes record n should have on disk: live flag, then the text.
    static std::vector<uint8_t> record_bytes(int n, uint16_t reclen) {
        std::vector<uint8_t> r{' '};
        std::string t = text_of(n, reclen - 1u);
        r.insert(r.end(), t.begin(), t.end());
        return r;
    }

    // Records first..last as they stand in the file.
    void expect_records(const std::string &name, int first, int last) {
        std::vector<uint8_t> b = file(name);
        uint16_t hdrlen = le16(b, 8), reclen = le16(b, 10);
        for (int n = first; n <= last; ++n) {
            SCOPED_TRACE("record " + std::to_string(n));
            size_t at = hdrlen + size_t(n - 1) * reclen;
            ASSERT_LE(at + reclen, b.size());
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + reclen)),
                      record_bytes(n, reclen));
        }
    }

    // A one-field table of the given record length.
    int16_t one_field(uint16_t reclen, uint16_t mode = 0) {
        uint16_t dialect = reclen - 1 > 254 ? 6 : 1;
        return create_open("t.dbf", {field_spec("TEXT", 'C', int16_t(reclen - 1))}, dialect,
                           uint16_t(dialect | mode));
    }
};

// ---- Cache sizes, shown by when records reach the file ---------------------------

struct CacheSize {
    uint16_t reclen;
    int records;  // the cache's capacity
};

constexpr CacheSize kSizes[] = {{18, 28}, {64, 8}, {100, 8}, {2048, 8}};

TEST_F(CacheTest, CacheCapacityDecidesWhenAppendsReachTheFile) {
    for (const CacheSize &c : kSizes) {
        SCOPED_TRACE("record length " + std::to_string(c.reclen));
        int16_t table = one_field(c.reclen);
        const std::vector<uint8_t> created = file("t.dbf");
        const size_t hdrlen = created.size() - 1;

        append(table, 1, c.records);
        EXPECT_EQ(file("t.dbf"), created) << "a full cache is not written yet";

        append(table, c.records + 1, c.records + 1);
        std::vector<uint8_t> b = file("t.dbf");
        EXPECT_EQ(b.size(), hdrlen + size_t(c.records) * c.reclen);
        // The count of the records now in the file, not of those appended.
        EXPECT_EQ(le32(b, 4), uint32_t(c.records));
        expect_records("t.dbf", 1, c.records);

        ASSERT_EQ(dclose(table), 0);
        b = file("t.dbf");
        EXPECT_EQ(b.size(), hdrlen + size_t(c.records + 1) * c.reclen + 1);
        EXPECT_EQ(le32(b, 4), uint32_t(c.records + 1));
        expect_records("t.dbf", 1, c.records + 1);
        EXPECT_EQ(b.back(), 0x1A);
    }
}

TEST_F(CacheTest, RecordLength4000GetsFourRecords) {
    std::vector<FieldSpec> f;
    for (int i = 0; i < 15; ++i) f.push_back(field_spec(("F" + std::to_string(i)).c_str(), 'C', 254));
    f.push_back(field_spec("LAST", 'C', 189));
    int16_t table = create_open("t.dbf", f, 1, 0);
    EXPECT_EQ(control(table)->reclen(), 4000);
    const std::vector<uint8_t> created = file("t.dbf");
    append(table, 1, 4);
    EXPECT_EQ(file("t.dbf"), created);
    append(table, 5, 5);
    EXPECT_EQ(file("t.dbf").size(), created.size() - 1 + 4 * 4000);
    EXPECT_EQ(le32(file("t.dbf"), 4), 4u);
}

// The ninth append into a cache of eight writes records 1 to 8 and the
// count 8; the close writes record 9 and the count 9.
TEST_F(CacheTest, NinthAppendWritesEightRecordsAndTheCountEight) {
    tabdb::plat::set_today(2001, 1, 2, 2);
    int16_t table = one_field(64);
    tabdb::plat::set_today(kYear, kMonth, kDay, kWeekday);
    append(table, 1, 9);
    std::vector<uint8_t> b = file("t.dbf");
    EXPECT_EQ(le32(b, 4), 8u);
    EXPECT_EQ(b.size(), 32u + 32 + 1 + 8 * 64);
    EXPECT_EQ(control(table)->reccount(), 9);
    EXPECT_EQ(control(table)->filecount, 8);
    EXPECT_EQ(b[1], 101) << "the date is written by the close only";

    ASSERT_EQ(dclose(table), 0);
    b = file("t.dbf");
    EXPECT_EQ(le32(b, 4), 9u);
    EXPECT_EQ(b.size(), 32u + 32 + 1 + 9 * 64 + 1);
    expect_records("t.dbf", 1, 9);
    EXPECT_EQ(b[1], kYearByte);
    EXPECT_EQ(b[2], kMonth);
    EXPECT_EQ(b[3], kDay);
}

// A crafted header (creation stops at 8192): a record of 20000 bytes is
// worked through a cache of one record.
TEST_F(CacheTest, RecordLongerThanTheCacheLimitWorksThroughACacheOfOne) {
    Crafted c;
    c.fields = {{"TEXT", 'C', uint8_t(19999 % 256), uint8_t(19999 / 256)}};
    write("t.dbf", c);
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 6), 0);
    EXPECT_EQ(control(table)->reclen(), 20000);
    EXPECT_EQ(control(table)->cache.cap, 1);

    append(table, 1, 1);
    EXPECT_EQ(file("t.dbf").size(), c.bytes().size()) << "one record waits in the cache";
    append(table, 2, 3);
    EXPECT_EQ(le32(file("t.dbf"), 4), 2u);
    expect_records("t.dbf", 1, 2);
    ASSERT_EQ(dclose(table), 0);
    expect_records("t.dbf", 1, 3);
    EXPECT_EQ(le32(file("t.dbf"), 4), 3u);

    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 6), 0);
    for (int n : {2, 1, 3}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(drget(table, n), 0);
        std::vector<char> text(20001);
        ASSERT_EQ(dfgetsno(table, 0, text.data()), 0);
        EXPECT_EQ(std::string(text.data()), text_of(n, 19999));
    }
}

// ---- What the close writes ---------------------------------------------------------

TEST_F(CacheTest, CloseWritesTheRecordsTheCountTheMarkerAndTheDate) {
    tabdb::plat::set_today(1994, 7, 5, 2);
    int16_t table = one_field(10);
    tabdb::plat::set_today(kYear, kMonth, kDay, kWeekday);
    append(table, 1, 3);
    ASSERT_EQ(dclose(table), 0);

    Crafted want;
    want.fields = {{"TEXT", 'C', 9}};
    want.reccount = 3;
    want.after.clear();
    for (int n = 1; n <= 3; ++n) {
        std::vector<uint8_t> r = record_bytes(n, 10);
        want.after.insert(want.after.end(), r.begin(), r.end());
    }
    want.after.push_back(0x1A);
    EXPECT_EQ(file("t.dbf"), want.bytes());
}

TEST_F(CacheTest, CloseOfATableNeverWrittenChangesNothing) {
    tabdb::plat::set_today(1994, 7, 5, 2);
    int16_t table = one_field(10);
    append(table, 1, 2);
    ASSERT_EQ(dclose(table), 0);
    const std::vector<uint8_t> before = file("t.dbf");
    tabdb::plat::set_today(kYear, kMonth, kDay, kWeekday);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    ASSERT_EQ(drget(table, 2), 0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(file("t.dbf"), before);
}

TEST_F(CacheTest, CloseAfterAnUpdateWritesTheDateButNoMarker) {
    int16_t table = one_field(10);
    append(table, 1, 2);
    ASSERT_EQ(dclose(table), 0);
    // Without its marker and with an old date: the close must write the date
    // and no marker.
    std::vector<uint8_t> b = file("t.dbf");
    b.pop_back();
    b[1] = 90;
    testutil::write_file(path("t.dbf"), b);

    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    ASSERT_EQ(dfputsno(table, 0, "CHANGED"), 0);
    int32_t recno = 1;
    ASSERT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
    ASSERT_EQ(dclose(table), 0);
    std::vector<uint8_t> after = file("t.dbf");
    EXPECT_EQ(after.size(), b.size());
    EXPECT_EQ(after[1], kYearByte);
    EXPECT_EQ(std::string(after.begin() + 65 + 1, after.begin() + 65 + 8), "CHANGED");
}

TEST_F(CacheTest, DialectSevenEndsInARecordOf1AUnlessItHasAMemoField) {
    for (bool memo : {false, true}) {
        SCOPED_TRACE(memo);
        std::vector<FieldSpec> f{field_spec("TEXT", 'C', 9)};
        if (memo) f.push_back(field_spec("NOTE", 'M', 10));
        int16_t table = create_open("t.dbf", f, 7, 7);
        uint16_t reclen = control(table)->reclen();
        EXPECT_EQ(control(table)->dialect, memo ? 0x87 : 7);
        append(table, 1, 2);
        ASSERT_EQ(dclose(table), 0);
        std::vector<uint8_t> b = file("t.dbf");
        size_t end = size_t(le16(b, 8)) + 2u * reclen;
        ASSERT_EQ(b.size(), end + (memo ? 1 : reclen));
        for (size_t i = end; i < b.size(); ++i) EXPECT_EQ(b[i], 0x1A);
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 7), 0) << "the file length is one of the three";
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(CacheTest, FailedCloseLeavesTheTableOpen) {
    int16_t table = one_field(10);
    append(table, 1, 3);
    // Fail the date write: the cache write-back and the marker went out.
    tabdb::plat::fault_clear();
    tabdb::plat::fault_arm(Call::Write, 4, 39);
    trace_on();
    EXPECT_EQ(dclose(table), int16_t(DE_PLATFORM + 39));
    EXPECT_TRUE(take_trace().ends_with(line("dopen", 157, DE_PLATFORM + 39)));
    EXPECT_EQ(tabdb::slots[table].kind, tabdb::kKindTable);
    tabdb::plat::fault_clear();
    dseterr(0);
    EXPECT_EQ(dclose(table), 0);
    EXPECT_EQ(tabdb::opencount, 0);
    EXPECT_EQ(le32(file("t.dbf"), 4), 3u);
    expect_records("t.dbf", 1, 3);
    EXPECT_EQ(dclose(table), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), line("dopen", 108, DE_BADHANDLE));
}

struct CloseFailure {
    Call call;
    int nth;
    int site;
};

TEST_F(CacheTest, EachWriteOfTheCloseFailsAtItsSite) {
    const CloseFailure cases[] = {
        {Call::Write, 1, 113},  // the cache write-back (dflush 142 first)
        {Call::Seek, 3, 123},   // to the end-of-file area
        {Call::Write, 3, 132},  // the marker
        {Call::Seek, 4, 153},   // to the date
        {Call::Write, 4, 157},  // the date
        {Call::Close, 1, 167},
    };
    for (const CloseFailure &c : cases) {
        SCOPED_TRACE(c.site);
        int16_t table = one_field(10);
        append(table, 1, 3);
        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(c.call, c.nth, 31);
        trace_on();
        int16_t rc = dclose(table);
        EXPECT_LT(rc, 0);
        EXPECT_TRUE(take_trace().ends_with(line("dopen", c.site, rc)));
        EXPECT_EQ(tabdb::slots[table].kind, tabdb::kKindTable);
        tabdb::plat::fault_clear();
        dseterr(0);
        if (c.call != Call::Close) {
            EXPECT_EQ(dclose(table), 0);
            expect_records("t.dbf", 1, 3);
        }
        dexit();
        ASSERT_EQ(dinit(20, 0), 0);
    }
}

// ---- dflush ----------------------------------------------------------------------------

// The order the calls of a flush make, as letters: W a write, C a commit.
std::string flush_calls;

void note_flush_call(Call call, long) {
    if (call == Call::Write) flush_calls += 'W';
    if (call == Call::Commit) flush_calls += 'C';
}

// The records are committed before the count is written, so that the count
// on disk never covers a record that is not there; dflush then commits the
// count too.
TEST_F(CacheTest, DflushCommitsTheRecordsThenWritesAndCommitsTheCount) {
    int16_t table = one_field(64);
    append(table, 1, 5);
    tabdb::plat::fault_clear();
    flush_calls.clear();
    tabdb::plat::set_call_hook(note_flush_call);
    EXPECT_EQ(dflush(table), 0);
    tabdb::plat::set_call_hook(nullptr);
    std::vector<uint8_t> b = file("t.dbf");
    EXPECT_EQ(le32(b, 4), 5u);
    expect_records("t.dbf", 1, 5);
    EXPECT_EQ(flush_calls, "WCWC");  // the records, commit, the count, commit
    EXPECT_EQ(control(table)->cache.count, 0);

    tabdb::plat::fault_clear();
    EXPECT_EQ(dflush(table), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Commit), 0);
}

TEST_F(CacheTest, DflushOfATableOnlyReadWritesNothing) {
    int16_t table = one_field(10);
    append(table, 1, 3);
    ASSERT_EQ(dclose(table), 0);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    ASSERT_EQ(drget(table, 2), 0);
    tabdb::plat::fault_clear();
    EXPECT_EQ(dflush(table), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Commit), 0);
    EXPECT_GT(control(table)->cache.count, 0) << "a table that is not shared keeps its cache";
}

TEST_F(CacheTest, DflushOfASharedTableEmptiesTheCache) {
    int16_t table = one_field(10);
    append(table, 1, 3);
    ASSERT_EQ(dclose(table), 0);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), OPEN_SHARED), 0);
    ASSERT_EQ(drget(table, 1), 0);
    EXPECT_EQ(control(table)->cache.count, 3);
    EXPECT_EQ(dflush(table), 0);
    EXPECT_EQ(control(table)->cache.count, 0);
    EXPECT_EQ(control(table)->cache.first, 0);
}

TEST_F(CacheTest, DflushCodes) {
    int16_t table = one_field(10);
    ASSERT_EQ(dclose(table), 0);
    struct Case {
        uint16_t mode;
        int16_t code;
        std::string trace;
    } cases[] = {
        {OPEN_DIRECT, DW_NOFLUSH, ""},
        {OPEN_AUTOLOCK, DW_NOFLUSH, ""},
        {OPEN_READONLY, DE_READONLY, trace_line("dflush", 73, DE_READONLY)},
        {OPEN_READONLY | OPEN_DIRECT, DE_READONLY, trace_line("dflush", 73, DE_READONLY)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), c.mode), 0);
        tabdb::plat::fault_clear();
        trace_on();
        EXPECT_EQ(dflush(table), c.code);
        EXPECT_EQ(dgeterr(), c.code);
        EXPECT_EQ(take_trace(), c.trace);
        EXPECT_EQ(tabdb::plat::call_count(Call::Write), 0);
        dseterr(0);
        ASSERT_EQ(dclose(table), 0);
    }
    trace_on();
    EXPECT_EQ(dflush(table), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), line("dflush", 69, DE_BADHANDLE));
}

// A failed seek, write or commit of the write-back leaves the cache as it
// was, dirty flags included; the next flush writes everything.  The count's
// seek and write come after the records' commit.
TEST_F(CacheTest, FailedWriteBackLeavesTheCacheAsItWas) {
    const struct {
        Call call;
        int nth;
        const char *module;
        int site;
        long commits;  // commit calls, a failing one included
    } cases[] = {{Call::Seek, 1, "dflush", 134, 0}, {Call::Write, 1, "dflush", 142, 0},
                 {Call::Commit, 1, "hflush", 136, 1}, {Call::Seek, 2, "dflush", 147, 1},
                 {Call::Write, 2, "dflush", 160, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.site));
        int16_t table = one_field(64);
        append(table, 1, 5);
        const tabdb::TableControl *t = control(table);
        const tabdb::TableControl before = *t;
        const std::vector<uint8_t> cache(t->cache.records, t->cache.records + size_t(t->cache.cap) * t->reclen());

        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(c.call, c.nth, 39);
        trace_on();
        EXPECT_EQ(dflush(table), int16_t(DE_PLATFORM + 39));
        EXPECT_TRUE(take_trace().ends_with(line(c.module, c.site, DE_PLATFORM + 39) +
                                           line("dflush", 81, DE_PLATFORM + 39)));
        EXPECT_EQ(t->cache.count, before.cache.count);
        EXPECT_EQ(t->cache.first, before.cache.first);
        EXPECT_EQ(t->cache.dirty, before.cache.dirty);
        EXPECT_EQ(t->cache.appended, before.cache.appended);
        EXPECT_EQ(std::vector<uint8_t>(t->cache.records, t->cache.records + size_t(t->cache.cap) * t->reclen()), cache);
        EXPECT_EQ(tabdb::plat::call_count(Call::Commit), c.commits);
        EXPECT_EQ(le32(file("t.dbf"), 4), 0u) << "no count before the records are committed";

        tabdb::plat::fault_clear();
        dseterr(0);
        EXPECT_EQ(dflush(table), 0);
        expect_records("t.dbf", 1, 5);
        EXPECT_EQ(le32(file("t.dbf"), 4), 5u);
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(CacheTest, FailedCommitIsReportedAfterTheWriteBack) {
    int16_t table = one_field(64);
    append(table, 1, 2);
    tabdb::plat::fault_clear();
    tabdb::plat::fault_arm(Call::Commit, 1, 31);
    trace_on();
    int16_t rc = dflush(table);
    EXPECT_LT(rc, 0);
    EXPECT_TRUE(take_trace().ends_with(line("dflush", 81, rc)));
    expect_records("t.dbf", 1, 2);
}

// ---- The shared close --------------------------------------------------------------------

// The close takes the record-count lock before it writes the date; when
// another process holds it the close fails and the table stays open.
TEST_F(CacheTest, SharedCloseNeedsTheCountLockForTheDate) {
    int16_t table = one_field(10);
    ASSERT_EQ(dclose(table), 0);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 1 | OPEN_SHARED), 0);
    ASSERT_EQ(dlockfile(table), 0);
    append(table, 1, 1);
    ASSERT_EQ(dunlock(table), 0);

    RangeHolder other(path("t.dbf"), 4, 4);
    ASSERT_TRUE(other.holding());
    trace_on();
    EXPECT_EQ(dclose(table), DE_LOCKED);
    EXPECT_TRUE(take_trace().ends_with(line("dopen", 144, DE_LOCKED)));
    EXPECT_EQ(tabdb::slots[table].kind, tabdb::kKindTable);
    other.release();
    dseterr(0);
    EXPECT_EQ(dclose(table), 0);
    EXPECT_EQ(le32(file("t.dbf"), 4), 1u);
}

// ---- Tables at the edges of the format ---------------------------------------------------

// Mended: 1023 fields (header length 32769) work down to the last field.
TEST_F(CacheTest, LastOfThousandTwentyThreeFieldsRoundTrips) {
    std::vector<FieldSpec> f;
    for (int i = 0; i < 1023; ++i) f.push_back(field_spec(("F" + std::to_string(i)).c_str(), 'C', 3));
    for (uint16_t mode : {uint16_t(5), uint16_t(5 | OPEN_DIRECT)}) {
        SCOPED_TRACE(mode);
        int16_t table = create_open("t.dbf", f, 5, mode);
        ASSERT_EQ(dfputs(table, "F1022", "END"), 0);
        ASSERT_EQ(dfputsno(table, 0, "BEG"), 0);
        int32_t recno = 0;
        ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
        ASSERT_EQ(dclose(table), 0);
        std::vector<uint8_t> b = file("t.dbf");
        ASSERT_EQ(b.size(), 32769u + 1 + 3 * 1023 + 1);
        EXPECT_EQ(std::string(b.begin() + 32769 + 1 + 3 * 1022, b.begin() + 32769 + 1 + 3 * 1023), "END");

        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 5), 0);
        ASSERT_EQ(drget(table, 1), 0);
        char text[4];
        ASSERT_EQ(dfgets(table, "F1022", text), 0);
        EXPECT_STREQ(text, "END");
        ASSERT_EQ(dfgetsno(table, 0, text), 0);
        EXPECT_STREQ(text, "BEG");
        ASSERT_EQ(dclose(table), 0);
    }
}

// Mended: a huge record count gives warning 7, and reading beyond the file
// fails with a code.
TEST_F(CacheTest, HugeRecordCountReadsFailWithACode) {
    Crafted c;
    c.fields = {{"A", 'C', 9}};
    c.reccount = 0x7FFFFFFF;
    c.after = records(2, 10);
    write("t.dbf", c);
    for (uint16_t mode : {uint16_t(0), uint16_t(OPEN_DIRECT)}) {
        SCOPED_TRACE(mode);
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), mode), DW_FILELEN);
        if (mode == OPEN_DIRECT) {
            EXPECT_EQ(drget(table, 2), 0);
        }
        dseterr(0);
        EXPECT_LT(drget(table, 0x7FFFFFFF), 0);
        dseterr(0);
        EXPECT_LT(drget(table, 1000), 0);
        dseterr(0);
        ASSERT_EQ(dclose(table), 0);
    }
}

}  // namespace
}  // namespace tabletest
