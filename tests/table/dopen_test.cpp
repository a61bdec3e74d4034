/*
 * Writes hand-built table files and checks what dopen answers for them: its status, the pending
 * code, the handle, the trace lines and the state of the control block. One list holds headers
 * that must be refused and another holds headers that must open; their entries begin as the same
 * small valid table, and a loop writes and opens them in turn. The other tests cover arguments, a
 * full registry, injected failures, mode bits and extreme sizes. Rounds of a loop share the
 * library's slots and its pending code, so an error or an open table left over from one round
 * changes the result of the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

using tabdb::plat::Call;

class DopenTest : public TableTest {};

// Two fields, header length 97, record length 20.
Crafted base() {
    Crafted c;
    c.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 9, 2}};
    return c;
}

// Keeps the header's count, the record bytes and the end marker in step, so that the file length
// check has nothing to report. With base() and n = 2 the file is 97 + 2 * 20 + 1 = 138 bytes long.
// The table is taken by value, so the caller's copy stays as it was.
Crafted with_records(Crafted c, int n) {
    c.reccount = uint32_t(n);
    c.after = records(n, c.record_length());
    c.after.push_back(0x1A);
    return c;
}

// ---- Refusals ---------------------------------------------------------------

struct Refusal {
    const char *what;
    Crafted table;
    // The low part of the mode is the dialect number. The cases here pass a bare dialect, with no
    // OPEN_ bits added.
    uint16_t mode;
    int16_t code;
    std::string trace;  // every line the opening leaves
};

// The site matters as much as the code, because several checks share one code: DE_HDRLEN comes
// from sites 403, 417 and 648, and only the trace tells which of them refused the header.
std::string dl(int site, int code) { return trace_line("dopen", site, code); }

// Builds the headers that dopen must refuse. A rule that fails in dopen's own checks leaves one
// trace line; a rule about a single field leaves two, the inner site first and then 451, where the
// failure is passed on.
std::vector<Refusal> refusals() {
    std::vector<Refusal> r;
    // Each case gets a fresh copy of base(), so no change carries over into the next one. The
    // parameter is auto because every lambda has a type of its own.
    auto add = [&](const char *what, auto change, uint16_t mode, int16_t code, std::string trace) {
        Crafted c = base();
        change(c);
        r.push_back({what, c, mode, code, trace});
    };
    // For the cases where the file is valid and the mode alone is the reason for the refusal.
    auto none = [](Crafted &) {};
    add("dialect 10", none, 10, DE_BADFUNC, "");
    add("dialect 255", none, 255, DE_BADFUNC, "");
    // Which version bytes are accepted depends on the dialect: 0x8B is refused here but opens
    // under dialect 2, and 0xF5 opens under dialects 4 and 8. These refusals leave no trace line,
    // hence the empty string.
    add("version 0x8B under dialect 1", [](Crafted &c) { c.version = 0x8B; }, 1, DE_NOTTABLE, "");
    add("version 0xF5 under dialect 1", [](Crafted &c) { c.version = 0xF5; }, 0, DE_NOTTABLE, "");
    add("version 0x83 under dialect 4", [](Crafted &c) { c.version = 0x83; }, 4, DE_NOTTABLE, "");
    add("version 0x00 under dialect 1", [](Crafted &c) { c.version = 0x00; }, 1, DE_NOTTABLE, "");
    add("version 0x00 under dialect 4", [](Crafted &c) { c.version = 0x00; }, 4, DE_NOTTABLE, "");
    // Site 403 looks at the header length modulo 32. Remainders 0, 1 and 2 get past it, while 99
    // leaves 3 and both 127 and 31 leave 31. The list of accepted headers holds the other side of
    // the edge, 98, which leaves 2.
    add("header length 32n + 35", [](Crafted &c) { c.hdrlen = 99; }, 0, DE_HDRLEN, dl(403, DE_HDRLEN));
    add("header length 32n + 63", [](Crafted &c) { c.hdrlen = 127; }, 0, DE_HDRLEN, dl(403, DE_HDRLEN));
    add("header length 31", [](Crafted &c) { c.hdrlen = 31; }, 0, DE_HDRLEN, dl(403, DE_HDRLEN));
    // Both the header length and the month are bad here. The expected code shows that the length
    // is checked first.
    add("header length before the date", [](Crafted &c) { c.hdrlen = 99, c.month = 0; }, 0, DE_HDRLEN,
        dl(403, DE_HDRLEN));
    add("month 0", [](Crafted &c) { c.month = 0; }, 0, DE_HDRDATE, dl(407, DE_HDRDATE));
    add("month 13", [](Crafted &c) { c.month = 13; }, 0, DE_HDRDATE, dl(407, DE_HDRDATE));
    add("day 0", [](Crafted &c) { c.day = 0; }, 0, DE_HDRDATE, dl(407, DE_HDRDATE));
    add("day 32", [](Crafted &c) { c.day = 32; }, 0, DE_HDRDATE, dl(407, DE_HDRDATE));
    // The limit on the flag byte belongs to the dialect: 2 is refused in dialect 2, yet the same
    // value opens in dialect 1, and 7 opens in dialect 4.
    add("flags 2 in dialect 2", [](Crafted &c) { c.flags = 2; }, 2, DE_HDRFLAG, dl(412, DE_HDRFLAG));
    add("flags 255 in dialect 8", [](Crafted &c) { c.flags = 255; }, 8, DE_HDRFLAG, dl(412, DE_HDRFLAG));
    add("a name of 11 characters", [](Crafted &c) { c.fields[1].name = "ABCDEFGHIJK"; }, 0,
        DE_FIELDNAME, dl(654, DE_FIELDNAME) + dl(451, DE_FIELDNAME));
    add("type X", [](Crafted &c) { c.fields[1].type = 'X'; }, 0, DE_FIELDTYPE,
        dl(714, DE_FIELDTYPE) + dl(451, DE_FIELDTYPE));
    // The same code comes from two sites, depending on the dialect: 693 here, and 689 under
    // dialect 8 in the next case.
    add("a memo field under version 0x03", [](Crafted &c) { c.fields.push_back({"NOTE", 'M', 10}); },
        0, DE_NOTTABLE, dl(693, DE_NOTTABLE) + dl(451, DE_NOTTABLE));
    add("a memo field under version 0x03, dialect 8",
        [](Crafted &c) { c.fields.push_back({"NOTE", 'M', 10}); }, 8, DE_NOTTABLE,
        dl(689, DE_NOTTABLE) + dl(451, DE_NOTTABLE));
    // The version byte is refused before the fields are looked at, so there is no trace line from
    // the memo field.
    add("a memo field under 0x83, dialect 4",
        [](Crafted &c) { c.version = 0x83, c.fields.push_back({"NOTE", 'M', 10}); }, 4, DE_NOTTABLE, "");
    // The widths 10 and 9 plus one byte for the live flag make 20, and a header must state exactly
    // that. 21 and 19 are the nearest wrong values on either side.
    add("record length one more than the widths", [](Crafted &c) { c.reclen = 21; }, 0, DE_RECLEN,
        dl(455, DE_RECLEN));
    add("record length one less than the widths", [](Crafted &c) { c.reclen = 19; }, 0, DE_RECLEN,
        dl(455, DE_RECLEN));
    // Mended: the header alone never sizes a buffer.
    add("record length 0", [](Crafted &c) { c.reclen = 0; }, 0, DE_RECLEN, dl(455, DE_RECLEN));
    add("record length 1", [](Crafted &c) { c.reclen = 1; }, 0, DE_RECLEN, dl(455, DE_RECLEN));
    // 32, 33, 34 and 0 leave a remainder of 0, 1 or 2 and so pass site 403; site 417 then refuses
    // them because there is no room for even one descriptor.
    add("header length 32: no descriptor", [](Crafted &c) { c.fields.clear(), c.hdrlen = 32; }, 0,
        DE_HDRLEN, dl(417, DE_HDRLEN));
    add("header length 33: no descriptor", [](Crafted &c) { c.fields.clear(); }, 0, DE_HDRLEN,
        dl(417, DE_HDRLEN));
    add("header length 34: no descriptor", [](Crafted &c) { c.fields.clear(), c.hdrlen = 34; }, 0,
        DE_HDRLEN, dl(417, DE_HDRLEN));
    add("header length 0", [](Crafted &c) { c.hdrlen = 0; }, 0, DE_HDRLEN, dl(417, DE_HDRLEN));
    // The header length is 64 here, which passes both length checks. The only block after the
    // first 32 bytes is the terminator, so the missing field is noticed later, at site 648.
    add("only the terminator block", [](Crafted &c) { c.fields.clear(), c.block = true; }, 0,
        DE_HDRLEN, dl(648, DE_HDRLEN) + dl(451, DE_HDRLEN));
    add("a C field of width 0", [](Crafted &c) { c.fields.push_back({"Z", 'C', 0}); }, 0, DE_WIDTH,
        dl(718, DE_WIDTH) + dl(451, DE_WIDTH));
    // This field goes in front of the others and the C field above goes behind them, so a zero
    // width is refused in the first place as well as in the last.
    add("an N field of width 0", [](Crafted &c) { c.fields.insert(c.fields.begin(), {"Z", 'N', 0, 2}); },
        0, DE_WIDTH, dl(718, DE_WIDTH) + dl(451, DE_WIDTH));
    // The header claims 32 * 5 + 33 = 193 bytes but the file ends after 97, so the read of the
    // descriptors comes up short. Its own line precedes the one from dopen.
    add("descriptors cut short by the end of the file",
        [](Crafted &c) { c.hdrlen = 32 * 5 + 33, c.size = 32 * 3 + 1; }, 0, DE_SHORTREAD,
        trace_line("hread", 139, DE_SHORTREAD) + dl(433, DE_SHORTREAD));
    return r;
}

// A refusal must give the right code from the right site, and also undo the opening: handle -1, no
// slot in use, the file closed once and its bytes unchanged.
TEST_F(DopenTest, EachOpeningRuleRefusesItsHeaderWithItsCodeAndSite) {
    for (const Refusal &c : refusals()) {
        SCOPED_TRACE(c.what);
        write("t.dbf", c.table);
        const std::vector<uint8_t> before = file("t.dbf");
        // Call counts start again from zero here, so the count of closes below covers this opening
        // only.
        tabdb::plat::fault_clear();
        trace_on();
        // Any value other than -1 will do; it proves that the refusal itself stored the -1.
        int16_t table = 7;
        EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), c.mode), c.code);
        EXPECT_EQ(dgeterr(), c.code);
        EXPECT_EQ(table, -1);
        EXPECT_EQ(take_trace(), c.trace);
        EXPECT_EQ(tabdb::opencount, 0) << "the slot was given back";
        // This holds for dialects 10 and 255 too, so the dialect is refused only after the file
        // has been opened.
        EXPECT_EQ(tabdb::plat::call_count(Call::Close), 1) << "the file was closed";
        EXPECT_EQ(file("t.dbf"), before);
        // Without this the next dopen would stop at once and return this round's code instead of
        // its own.
        dseterr(0);
    }
}

TEST_F(DopenTest, HeaderShorterThan32BytesFailsWithTheReadsCode) {
    testutil::write_file(path("t.dbf"), std::vector<uint8_t>(10, 3));
    trace_on();
    int16_t table = 0;
    EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), 0), DE_SHORTREAD);
    EXPECT_EQ(take_trace(), line("hread", 139, DE_SHORTREAD) + dl(354, DE_SHORTREAD));
    EXPECT_EQ(table, -1);
}

TEST_F(DopenTest, MissingFileGivesTheOpenCodeAndHandleMinusOne) {
    trace_on();
    int16_t table = 0;
    EXPECT_EQ(dopen(&table, path("none.dbf").c_str(), 0), DE_NOFILE);
    EXPECT_EQ(table, -1);
    EXPECT_TRUE(take_trace().ends_with(dl(337, DE_NOFILE)));
    EXPECT_EQ(tabdb::opencount, 0);
}

// Nothing is stored through the handle pointer until the pending code and the arguments have been
// checked; from then on a failed opening stores -1, as the refusals above show.
TEST_F(DopenTest, ArgumentsAndPendingErrorComeFirst) {
    write("t.dbf", base());
    trace_on();
    int16_t table = 5;
    EXPECT_EQ(dopen(nullptr, path("t.dbf").c_str(), 0), DE_NULLARG);
    // The code from the first call is still pending, so this call ends at site 301, ahead of the
    // argument check at 309. The DE_NULLARG it returns is the earlier one.
    EXPECT_EQ(dopen(&table, nullptr, 0), DE_NULLARG);
    EXPECT_EQ(table, 5) << "no handle is stored before the argument check passed";
    EXPECT_EQ(take_trace(), line("dopen", 309, DE_NULLARG) + line("dopen", 301, DE_NULLARG));
    dseterr(DE_NOFILE);
    EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), 0), DE_NOFILE);
    EXPECT_EQ(take_trace(), dl(301, DE_NOFILE));
    EXPECT_EQ(table, 5);
    dseterr(0);
    EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    EXPECT_EQ(table, 0);
}

// Handles count up from 0 to 14. The sixteenth file exists and is valid, so the full registry is
// the only reason left for the refusal.
TEST_F(DopenTest, RegistryFullRefusesTheSixteenthTable) {
    int16_t table = 0;
    for (int i = 0; i < 16; ++i) write("t" + std::to_string(i) + ".dbf", base());
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(dopen(&table, path("t" + std::to_string(i) + ".dbf").c_str(), 0), 0);
        EXPECT_EQ(table, i);
    }
    trace_on();
    EXPECT_EQ(dopen(&table, path("t15.dbf").c_str(), 0), DE_NOHANDLE);
    EXPECT_EQ(table, -1);
    EXPECT_TRUE(take_trace().ends_with(dl(315, DE_NOHANDLE)));
}

// Every allocation, read and seek of an opening failed in turn: each failure
// gives its code and handle -1 and gives back what was taken (the sanitizer
// build checks for leaks), until the opening succeeds.
TEST_F(DopenTest, FailedOpeningReleasesExactlyWhatItAllocated) {
    write("t.dbf", with_records(base(), 2));
    struct Sweep {
        Call call;
        // The code a failed call of this kind must turn into. A failed allocation has a code of
        // its own; the others pass on the injected number 30 on top of DE_PLATFORM.
        int16_t code;
    } sweeps[] = {{Call::Alloc, DE_NOMEM}, {Call::Read, int16_t(DE_PLATFORM + 30)},
                  {Call::Seek, int16_t(DE_PLATFORM + 30)}, {Call::Open, int16_t(DE_PLATFORM + 30)}};
    for (const Sweep &s : sweeps) {
        int failures = 0;
        // Each round fails one call later than the round before. Once nth is larger than the
        // number of such calls an opening makes, nothing fails and the loop ends; 50 is only a
        // stop in case that never happens.
        for (int nth = 1; nth < 50; ++nth) {
            SCOPED_TRACE("call " + std::to_string(int(s.call)) + " #" + std::to_string(nth));
            tabdb::plat::fault_clear();
            tabdb::plat::fault_arm(s.call, nth, 30);
            int16_t table = 3;
            int16_t rc = dopen(&table, path("t.dbf").c_str(), 0);
            if (rc >= 0) {
                EXPECT_EQ(table, 0);
                tabdb::plat::fault_clear();
                EXPECT_EQ(dclose(table), 0);
                break;
            }
            ++failures;
            EXPECT_EQ(rc, s.code);
            dseterr(0);
            // A negative code does not prove that there is no table, so the handle decides. An
            // open table has to be closed here, or the next round would not get handle 0.
            if (table >= 0) {
                // Only measuring the file failed: the table is open and usable.
                EXPECT_EQ(tabdb::opencount, 1);
                tabdb::plat::fault_clear();
                EXPECT_EQ(dclose(table), 0);
                continue;
            }
            EXPECT_EQ(table, -1);
            EXPECT_EQ(tabdb::opencount, 0);
        }
        // Guards against an empty sweep: if the opening made no call of this kind, the first round
        // would succeed and nothing would have been tested.
        EXPECT_GT(failures, 0);
    }
}

// ---- Openings that succeed --------------------------------------------------

struct Acceptance {
    const char *what;
    Crafted table;
    uint16_t mode;
    int16_t status;
};

// Builds the headers that dopen must accept, many of them the near side of an edge whose far side
// is among the refusals. Status 0 means a clean opening; DW_FILELEN is a warning, and the table is
// open all the same.
std::vector<Acceptance> acceptances() {
    std::vector<Acceptance> a;
    auto add = [&](const char *what, auto change, uint16_t mode, int16_t status) {
        Crafted c = base();
        change(c);
        a.push_back({what, c, mode, status});
    };
    // Mended: every year byte opens.
    add("year byte 0", [](Crafted &c) { c.year = 0; }, 0, 0);
    add("year byte 119", [](Crafted &c) { c.year = 119; }, 0, 0);
    add("year byte 120", [](Crafted &c) { c.year = 120; }, 0, 0);
    add("year byte 255", [](Crafted &c) { c.year = 255; }, 0, 0);
    add("month 12 day 31", [](Crafted &c) { c.month = 12, c.day = 31; }, 0, 0);
    add("month 1 day 1", [](Crafted &c) { c.month = 1, c.day = 1; }, 0, 0);
    add("header length 32n + 34", [](Crafted &c) { c.hdrlen = 98; }, 0, 0);
    add("flags 2 in dialect 1", [](Crafted &c) { c.flags = 2; }, 1, 0);
    add("flags 1 in dialect 2", [](Crafted &c) { c.flags = 1; }, 2, 0);
    add("flags 7 in dialect 4", [](Crafted &c) { c.flags = 7; }, 4, 0);
    add("version 0x8B under dialect 2", [](Crafted &c) { c.version = 0x8B; }, 2, 0);
    add("memo under 0x83, dialect 2",
        [](Crafted &c) { c.version = 0x83, c.fields.push_back({"NOTE", 'M', 10}); }, 2, 0);
    add("memo under 0x8B, dialect 2",
        [](Crafted &c) { c.version = 0x8B, c.fields.push_back({"NOTE", 'M', 10}); }, 2, 0);
    add("memo under 0xF5, dialect 4",
        [](Crafted &c) { c.version = 0xF5, c.fields.push_back({"NOTE", 'M', 10}); }, 4, 0);
    add("memo under 0xF5, dialect 8",
        [](Crafted &c) { c.version = 0xF5, c.fields.push_back({"NOTE", 'M', 10}); }, 8, 0);
    // Opening is more lenient than creation here: dcreate refuses an F field in dialect 1 with
    // DE_FIELDTYPE.
    add("type F under dialect 1", [](Crafted &c) { c.fields.push_back({"F", 'F', 8, 2}); }, 1, 0);
    add("three records and the marker", [](Crafted &c) { c = with_records(c, 3); }, 0, 0);
    add("three records, no marker",
        [](Crafted &c) { c = with_records(c, 3), c.after.pop_back(); }, 0, 0);
    // Three file lengths agree with the count: the records alone, the records and one marker byte,
    // or the records and one more record's worth of 0x1A. Here 61 + 19 = 80 bytes follow the
    // header, which is 60 + 20.
    add("three records and a dialect-7 area",
        [](Crafted &c) { c = with_records(c, 3), c.after.resize(c.after.size() + 19, 0x1A); }, 0, 0);
    // Dropping two bytes removes the marker and the last byte of record 3, leaving 59 where the
    // records need 60. Dropping only one would give the valid case without a marker.
    add("three records, one byte short",
        [](Crafted &c) { c = with_records(c, 3), c.after.resize(c.after.size() - 2); }, 0, DW_FILELEN);
    // 62 bytes follow the header, which is none of 60, 61 and 80.
    add("three records and two bytes more",
        [](Crafted &c) { c = with_records(c, 3), c.after.push_back(0x1A); }, 0, DW_FILELEN);
    add("a count of 2^31 - 1", [](Crafted &c) { c.reccount = 0x7FFFFFFF; }, 0, DW_FILELEN);
    add("a count of 2^32 - 1", [](Crafted &c) { c.reccount = 0xFFFFFFFF; }, 0, DW_FILELEN);
    return a;
}

// A warning stays pending after dopen, yet it stops neither the close nor the next opening, so
// this loop needs no dseterr(0) between its rounds.
TEST_F(DopenTest, AcceptedHeadersOpenWithTheirStatus) {
    for (const Acceptance &c : acceptances()) {
        SCOPED_TRACE(c.what);
        write("t.dbf", c.table);
        trace_on();
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), c.mode), c.status);
        EXPECT_EQ(dgeterr(), c.status);
        EXPECT_EQ(table, 0);
        EXPECT_EQ(take_trace(), "") << "warnings leave no trace line";
        if (table >= 0) {
            EXPECT_EQ(dclose(table), 0);
        }
    }
}

TEST_F(DopenTest, TableCreatedTodayOpensWithStatusZeroInEveryDialect) {
    for (uint16_t d = 1; d <= 9; ++d) {
        SCOPED_TRACE(d);
        std::vector<FieldSpec> f{field_spec("A", 'C', 5), field_spec("B", 'N', 6, 2)};
        ASSERT_EQ(dcreate(path("t.dbf").c_str(), 2, f.data(), d), 0);
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), d), 0);
        tabdb::TableControl *t = control(table);
        EXPECT_EQ(t->fieldcount, 2);
        EXPECT_EQ(t->dialect, d);
        EXPECT_EQ(t->reccount(), 0);
        EXPECT_EQ(dclose(table), 0);
    }
}

// After the first 32 bytes the header length of 128 leaves room for three blocks, and the last one
// is not counted as a field. The dialect becomes 9 whatever the mode asked for.
TEST_F(DopenTest, TerminatorBlockMakesTheTableDialect9WithOneFieldLess) {
    Crafted c = base();
    c.block = true;  // header length 32 * 2 + 64: three blocks, the last the terminator
    write("t.dbf", c);
    for (uint16_t mode : {0, 1, 5}) {
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), mode), 0);
        tabdb::TableControl *t = control(table);
        EXPECT_EQ(t->dialect, 9);
        EXPECT_EQ(t->fieldcount, 2);
        EXPECT_EQ(t->hdrlen(), 32 * 2 + 64);
        EXPECT_EQ(dclose(table), 0);
    }
}

TEST_F(DopenTest, LowerCaseNamesAndTypesAreUpperCasedInMemoryOnly) {
    Crafted c;
    c.fields = {{"name", 'c', 10}, {"qty", 'n', 9, 2}, {"when", 'd', 8}};
    write("t.dbf", c);
    const std::vector<uint8_t> before = file("t.dbf");
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    FieldSpec f[3];
    int16_t maxwidth = 0;
    ASSERT_EQ(dfinfo(table, &maxwidth, f), 0);
    EXPECT_STREQ(f[0].name, "NAME");
    EXPECT_EQ(f[0].type, 'C');
    EXPECT_STREQ(f[1].name, "QTY");
    EXPECT_EQ(f[1].type, 'N');
    EXPECT_EQ(f[2].type, 'D');
    // Width 9 with 2 decimals leaves six digits before the point, so the lower-case 'n' was
    // treated as a numeric type when the largest value was computed.
    EXPECT_DOUBLE_EQ(control(table)->fields[1].maxval(), 999999.99);
    ASSERT_EQ(dclose(table), 0);
    // The close writes nothing back because the table was never written to, so the lower-case
    // names stay in the file.
    EXPECT_EQ(file("t.dbf"), before);
}

TEST_F(DopenTest, FieldTableHoldsOffsetsWidthsAndLargestValues) {
    Crafted c;
    // A C field uses its decimals byte as the high byte of the width: 44 + 256 * 1 = 300. Offsets
    // begin at 1, after the live flag, and each adds the width before it, so B starts at 301 and
    // the record ends at 317. E asks for 5 decimals in a width of 3; they are cut to 2, giving
    // .99. F has room for the point alone, so its largest value is 0.
    c.fields = {{"A", 'C', 44, 1}, {"B", 'N', 6, 2}, {"C", 'N', 5}, {"D", 'L', 1}, {"E", 'F', 3, 5},
                {"F", 'N', 1, 1}};
    write("t.dbf", c);
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 6), 0);
    const tabdb::TableControl *t = control(table);
    struct Want {
        uint16_t offset, width;
        double maxval;
    } want[] = {{1, 300, 0}, {301, 6, 999.99}, {307, 5, 99999}, {312, 1, 0}, {313, 3, 0.99}, {316, 1, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->fields[i].offset(), want[i].offset);
        EXPECT_EQ(t->fields[i].width(), want[i].width);
        // Only the N and F fields have a largest value to compare; A is a C field and D an L
        // field.
        if (i == 1 || i == 2 || i == 4 || i == 5) {
            EXPECT_DOUBLE_EQ(t->fields[i].maxval(), want[i].maxval);
        }
    }
    EXPECT_EQ(t->maxwidth, 300);
    EXPECT_EQ(t->reclen(), 317);
}

// Mended: a numeric field wider than 20 from a file written elsewhere gets a
// largest value computed for its whole width.
TEST_F(DopenTest, WideNumericFieldsGetTheirLargestValue) {
    struct Case {
        uint8_t width, decimals;
    } cases[] = {{21, 0}, {30, 2}, {100, 10}, {255, 0}, {255, 254}, {255, 255}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "." + std::to_string(k.decimals));
        Crafted c;
        c.fields = {{"N", 'N', k.width, k.decimals}};
        write("t.dbf", c);
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
        std::string text(k.width, '9');
        // Puts the point where a field of this width would have it, with the decimals cut to the
        // width less one. For 30.2 it lands at index 27, after 27 nines; for 255.254 and 255.255
        // it lands at index 0. The longest number, 255 nines, still fits in a double.
        if (k.decimals > 0) text[size_t(k.width - 1 - std::min<int>(k.decimals, k.width - 1))] = '.';
        EXPECT_DOUBLE_EQ(control(table)->fields[0].maxval(), std::strtod(text.c_str(), nullptr));
        EXPECT_EQ(dclose(table), 0);
    }
}

// Mended: C widths are unsigned 16-bit; a record beyond the cache limit gets
// a cache of one record.
TEST_F(DopenTest, CharacterWidthUpTo65534IsReadUnsigned) {
    Crafted c;
    // 0xFE + 256 * 0xFF = 65534. With the live flag the record is 65535 bytes, the largest length
    // that 16 bits can hold.
    c.fields = {{"HUGE", 'C', 0xFE, 0xFF}};
    write("t.dbf", c);
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 6), 0);
    const tabdb::TableControl *t = control(table);
    EXPECT_EQ(t->fields[0].width(), 65534);
    EXPECT_EQ(t->reclen(), 65535);
    EXPECT_EQ(t->cache.cap, 1);
    EXPECT_EQ(t->cache.cap * t->reclen(), 65535);
    EXPECT_EQ(dclose(table), 0);
}

// The low four flags are read-only 1, direct 2, shared 4 and automatic locking 8. OPEN_AUTOLOCK
// brings direct and shared with it, giving 0x0E; without sharing support only direct is left, and
// together with read-only the 8 is dropped, giving 0x07. A table has a cache exactly when the
// direct flag is clear.
TEST_F(DopenTest, OpenModeBitsSetTheOpenFlags) {
    write("t.dbf", base());
    struct Case {
        uint16_t mode;
        bool sharing;
        uint8_t flags;
        bool cache;
    } cases[] = {
        {0, true, 0x00, true},
        {OPEN_READONLY, true, 0x01, true},
        {OPEN_DIRECT, true, 0x02, false},
        {OPEN_SHARED, true, 0x04, true},
        {OPEN_SHARED, false, 0x00, true},  // no sharing support, a local file: exclusive
        {OPEN_AUTOLOCK, true, 0x0E, false},
        {OPEN_AUTOLOCK, false, 0x02, false},
        {OPEN_AUTOLOCK | OPEN_READONLY, true, 0x07, false},
        {0x1000 | 0x2000, true, 0x00, true},  // bits above 0x0800 do nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        tabdb::plat::set_sharing_installed(c.sharing);
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), c.mode), 0);
        const tabdb::TableControl *t = control(table);
        EXPECT_EQ(t->openflags & 0x0F, c.flags);
        EXPECT_EQ(t->cache.records != nullptr, c.cache);
        EXPECT_EQ(t->lockstate, 0);
        EXPECT_EQ(t->recno, 0);
        EXPECT_EQ(t->cache.count, 0);
        EXPECT_EQ(t->lastwrite, 0);
        EXPECT_EQ(dclose(table), 0);
    }
}

// The file holds two records, but opening reads neither of them into the buffer. It stays blank,
// 20 bytes with the live flag included, until a record is fetched or fields are put.
TEST_F(DopenTest, RecordBufferStartsAsSpaces) {
    write("t.dbf", with_records(base(), 2));
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    RecordInfo info;
    ASSERT_EQ(drinfo(table, &info), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(info.recbuf), 20), std::string(20, ' '));
}

// Mended: a path longer than the control block's copy is opened whole.
TEST_F(DopenTest, LongPathIsOpenedWholeAndKeptCut) {
    std::string dir = path(std::string(60, 'd'));
    std::filesystem::create_directory(dir);
    std::string p = dir + "/" + std::string(40, 't') + ".dbf";
    // Makes sure the path really is longer than the 79 characters the control block keeps,
    // wherever the test directory lies.
    ASSERT_GT(p.size(), 79u);
    testutil::write_file(p, base().bytes());
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, p.c_str(), 0), 0);
    EXPECT_EQ(std::string(control(table)->path), p.substr(0, 79));
    EXPECT_EQ(dclose(table), 0);
}

// Mended: header lengths are unsigned, so the 1023 fields that dialects 5 and
// 6 allow (header length 32769) open with every field in place.
TEST_F(DopenTest, ThousandTwentyThreeFieldsOpenDownToTheLast) {
    for (uint16_t d : {5, 6}) {
        SCOPED_TRACE(d);
        std::vector<FieldSpec> f(1023);
        for (int i = 0; i < 1023; ++i) f[size_t(i)] = field_spec(("F" + std::to_string(i)).c_str(), 'C', 2);
        ASSERT_EQ(dcreate(path("t.dbf").c_str(), 1023, f.data(), d), 0);
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), d), 0);
        const tabdb::TableControl *t = control(table);
        // 32 * 1023 + 33 = 32769, just above 32767, where a signed 16-bit length would turn
        // negative.
        EXPECT_EQ(t->hdrlen(), 32769);
        EXPECT_EQ(t->fieldcount, 1023);
        EXPECT_STREQ(t->fields[1022].name, "F1022");
        EXPECT_EQ(t->fields[1022].offset(), 1 + 2 * 1022);
        EXPECT_EQ(t->reclen(), 1 + 2 * 1023);
        EXPECT_EQ(dclose(table), 0);
    }
}

// The length check comes after the table is set up, so its failure returns a negative code
// together with a valid handle. A caller that looks only at the code would leave the table open.
TEST_F(DopenTest, LengthCheckFailureLeavesTheTableOpen) {
    write("t.dbf", base());
    tabdb::plat::fault_arm(Call::Length, 1, 31);
    trace_on();
    int16_t table = -1;
    EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), 0), int16_t(DE_PLATFORM + 31));
    EXPECT_EQ(table, 0);
    EXPECT_TRUE(take_trace().ends_with(dl(463, DE_PLATFORM + 31)));
    EXPECT_EQ(tabdb::opencount, 1);
    dseterr(0);
    EXPECT_EQ(dclose(table), 0);
}

TEST_F(DopenTest, TerminationClosesTablesLeftOpen) {
    write("t.dbf", base());
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    // Restarts the call counts, so that the one close counted below is the one dexit makes for the
    // table left open.
    tabdb::plat::fault_clear();
    dseterr(DE_NOFILE);  // termination clears a pending error before each close
    EXPECT_EQ(dexit(), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Close), 1);
    EXPECT_EQ(dinit(20, 0), 0);
}

}  // namespace
}  // namespace tabletest
