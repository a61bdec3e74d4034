/*
 * Checks dcreate through its return value, the bytes of the file it leaves and the trace lines it
 * writes. Expected files are built separately with Crafted, so the comparison does not lean on
 * dcreate. A trace line carries function, site and code, and the site tells apart checks that
 * share a code. A failure leaves its code pending and the next dcreate would return it, so tests
 * that go on after a refusal clear it with dseterr(0). The last test arms faults in the platform
 * layer to stop creation at a chosen write.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

class DcreateTest : public TableTest {};

// The record is 18 bytes long without the memo field (1 + 5 + 4 + 8) and 28 with it. dcreate
// writes into the list it is given, so the loops that use this build a new one on each pass.
std::vector<FieldSpec> sample_fields(bool memo) {
    std::vector<FieldSpec> f{field_spec("NAME", 'C', 5), field_spec("QTY", 'N', 4, 1), field_spec("WHEN", 'D', 8)};
    if (memo) f.push_back(field_spec("NOTE", 'M', 10));
    return f;
}

// The descriptors a file holds for sample_fields.
std::vector<Field> sample_descriptors(bool memo) {
    std::vector<Field> f{{"NAME", 'C', 5}, {"QTY", 'N', 4, 1}, {"WHEN", 'D', 8}};
    if (memo) f.push_back({"NOTE", 'M', 10});
    return f;
}

// One dialect, with or without a memo field, and the first byte its new file has to carry.
struct BytesCase {
    uint16_t dialect;
    bool memo;
    uint8_t version;
};

// Without a memo field the byte is 0x03 in all nine dialects. With one it depends on the dialect:
// 0x8B for 2, 0xF5 for 4 and 8, and 0x83 for the other six.
constexpr BytesCase kBytes[] = {
    {1, false, 0x03}, {1, true, 0x83}, {2, false, 0x03}, {2, true, 0x8B}, {3, false, 0x03},
    {3, true, 0x83},  {4, false, 0x03}, {4, true, 0xF5}, {5, false, 0x03}, {5, true, 0x83},
    {6, false, 0x03}, {6, true, 0x83},  {7, false, 0x03}, {7, true, 0x83}, {8, false, 0x03},
    {8, true, 0xF5},  {9, false, 0x03}, {9, true, 0x83},
};

TEST_F(DcreateTest, WritesTheExactBytesOfEachDialect) {
    for (const BytesCase &c : kBytes) {
        SCOPED_TRACE("dialect " + std::to_string(c.dialect) + (c.memo ? " with memo" : ""));
        std::vector<FieldSpec> fields = sample_fields(c.memo);
        // Each pass writes over the t.dbf of the pass before. A 162-byte file with a memo field is
        // followed by a 130-byte one without, so leftovers of the longer file would show in the
        // comparison.
        ASSERT_EQ(dcreate(path("t.dbf").c_str(), int16_t(fields.size()), fields.data(), c.dialect), 0);

        // What is not set here stays at Crafted's default and is compared as well, because the
        // whole byte vectors must be equal. With three fields the dialect 9 file has 161 bytes
        // against 130 in the others.
        Crafted want;
        want.version = c.version;
        want.fields = sample_descriptors(c.memo);
        want.block = c.dialect == 9;
        std::vector<uint8_t> got = file("t.dbf");
        EXPECT_EQ(got, want.bytes());
        // 32n + 34 bytes, 32n + 65 in dialect 9; a new table has no records.
        size_t n = fields.size();
        EXPECT_EQ(got.size(), c.dialect == 9 ? 32 * n + 65 : 32 * n + 34);
        EXPECT_EQ(le32(got, 4), 0u);
        EXPECT_EQ(got.back(), 0x1A);
    }
}

TEST_F(DcreateTest, ThreeFieldExampleHasHeader129AndRecord18) {
    std::vector<FieldSpec> f{field_spec("A", 'C', 5), field_spec("B", 'N', 4, 1), field_spec("C", 'D', 0)};
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 3, f.data(), 1), 0);
    std::vector<uint8_t> got = file("t.dbf");
    ASSERT_EQ(got.size(), 130u);
    // The 32 bytes in front, 3 * 32 bytes of descriptors and the 0x0D at offset 128 make 129. The
    // 0x1A at offset 129 is not counted in the header length.
    EXPECT_EQ(le16(got, 8), 129);
    // One byte besides the fields, then 5 + 4 + 8.
    EXPECT_EQ(le16(got, 10), 18);
    EXPECT_EQ(got[1], kYearByte);
    EXPECT_EQ(got[2], kMonth);
    EXPECT_EQ(got[3], kDay);
    // The D field was passed with width 0, and the record length of 18 already rests on the 8
    // filled in here.
    EXPECT_EQ(f[2].width, 8);
    EXPECT_EQ(f[2].decimals, 0);
    EXPECT_EQ(got[128], 0x0D);
    EXPECT_EQ(got[129], 0x1A);
}

TEST_F(DcreateTest, TableFlagBitWritesOneIntoTheFlagsByte) {
    std::vector<FieldSpec> f = sample_fields(false);
    // The low byte 1 is the dialect and 0x0200 is the table flag. The neighbouring bit 0x0100 is
    // refused, as a row of check_cases shows.
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 3, f.data(), 0x0201), 0);
    Crafted want;
    want.fields = sample_descriptors(false);
    // The version is left at Crafted's default, which has to be 0x03 to match dialect 1 without a
    // memo field.
    want.flags = 1;
    EXPECT_EQ(file("t.dbf"), want.bytes());
}

// The descriptors start at 32, 64 and 96, with the width at byte 16 and the decimals at byte 17 of
// each. Together they read as one 16-bit width, low byte first, so a width up to 255 leaves the
// decimals at 0.
TEST_F(DcreateTest, WideCharacterFieldsOfDialect6StoreTheHighByteInDecimals) {
    std::vector<FieldSpec> f{field_spec("WIDE", 'C', 300), field_spec("WIDEST", 'C', 2048), field_spec("N", 'C', 255)};
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 3, f.data(), 6), 0);
    std::vector<uint8_t> got = file("t.dbf");
    EXPECT_EQ(got[32 + 16], 44);  // 300 = 44 + 256
    EXPECT_EQ(got[32 + 17], 1);
    EXPECT_EQ(got[64 + 16], 0);  // 2048 = 0 + 8 * 256
    EXPECT_EQ(got[64 + 17], 8);
    EXPECT_EQ(got[96 + 16], 255);
    EXPECT_EQ(got[96 + 17], 0);
    EXPECT_EQ(le16(got, 10), 1 + 300 + 2048 + 255);
}

// Names and types come back in upper case, the widths of D, L and M are replaced by 8, 1 and 10,
// and the decimals are cleared except on the N field. A caller therefore has to pass a list that
// may be written to.
TEST_F(DcreateTest, CompletesTheCallersListInPlace) {
    std::vector<FieldSpec> f{field_spec("name", 'c', 5, 3), field_spec("when", 'd', 0, 5), field_spec("ok", 'l', 9, 2),
                             field_spec("memo", 'm', 0, 1), field_spec("amount", 'n', 8, 2)};
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 5, f.data(), 1), 0);
    struct Want {
        const char *name;
        char type;
        int16_t width, decimals;
    } want[] = {{"NAME", 'C', 5, 0}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"MEMO", 'M', 10, 0},
                {"AMOUNT", 'N', 8, 2}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(f[i].name, want[i].name);
        EXPECT_EQ(f[i].type, uint16_t(want[i].type));
        EXPECT_EQ(f[i].width, want[i].width);
        EXPECT_EQ(f[i].decimals, want[i].decimals);
    }
    std::vector<uint8_t> got = file("t.dbf");
    // The lower-case 'm' has to count as a memo field, or dialect 1 would give 0x03 here.
    EXPECT_EQ(got[0], 0x83);
    // Reading the name as a C string needs a NUL after it. The type sits at byte 11, which leaves
    // room for ten characters and the NUL, the same limit that check_cases tests.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&got[32])), "NAME");
    EXPECT_EQ(got[32 + 11], 'C');
}

TEST_F(DcreateTest, ReplacesAnExistingFile) {
    testutil::write_file(path("t.dbf"), std::vector<uint8_t>(1000, 'x'));
    std::vector<FieldSpec> f = sample_fields(false);
    // The old file has 1000 bytes and the new one 130, so a file that was opened but not cut would
    // keep the longer size.
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 3, f.data(), 1), 0);
    EXPECT_EQ(file("t.dbf").size(), 32u * 3 + 34);
}

// ---- The checks, in their order, with the boundary on either side ---------

std::vector<FieldSpec> many(int n, FieldSpec f) {
    // All members but the name stay those of f; the copies are renamed F0, F1 and so on. The
    // longest name used here, F1023, takes six bytes with its NUL.
    std::vector<FieldSpec> out(size_t(n), f);
    for (int i = 0; i < n; ++i) std::snprintf(out[size_t(i)].name, sizeof f.name, "F%d", i);
    return out;
}

// The head is taken by value, so adding to it leaves the caller's vector alone. It puts one
// special field behind a run of good ones, mostly to land on an exact record length.
std::vector<FieldSpec> with(std::vector<FieldSpec> head, FieldSpec last) {
    head.push_back(last);
    return head;
}

// The site separates refusals with the same code: DE_FIELDNO is expected at 143, 152, 157 or 162,
// depending on the dialect. In an accepted row the site is 0 and is not looked at.
struct CheckCase {
    const char *what;
    uint16_t dialect;
    std::vector<FieldSpec> fields;
    int16_t code;  // 0: accepted
    int site;
};

// Record lengths include one byte besides the fields: 15 * 254 + 189 + 1 = 4000 is accepted, and a
// last width of 190 gives 4001. In dialect 6, 3 * 2048 + 2047 + 1 = 8192 fits and 4 * 2048 + 1
// does not. Decimals above 0 may reach the width less 2, so width 5 takes 3 and refuses 4.
// Dialects 1 and 7 also stop at 15: width 19 with 16 decimals is within 17, but fails at the
// second site, 245.
std::vector<CheckCase> check_cases() {
    const FieldSpec c1 = field_spec("X", 'C', 1);
    // The widest C field that dialect 1 takes. Fifteen of them fill 3810 bytes, so the rows near
    // the record limit need only one more field.
    const FieldSpec c254 = field_spec("X", 'C', 254);
    return {
        {"dialect 0", 0, {c1}, DE_NOTTABLE, 172},
        {"dialect 10", 10, {c1}, DE_NOTTABLE, 172},
        {"a bit other than the table flag", 0x0101, {c1}, DE_NOTTABLE, 172},
        {"dialect 9", 9, {c1}, 0, 0},
        {"128 fields in dialect 1", 1, many(128, c1), 0, 0},
        {"129 fields in dialect 1", 1, many(129, c1), DE_FIELDNO, 152},
        {"129 fields in dialect 3", 3, many(129, c1), DE_FIELDNO, 152},
        {"129 fields in dialect 4", 4, many(129, c1), DE_FIELDNO, 152},
        {"129 fields in dialect 8", 8, many(129, c1), DE_FIELDNO, 152},
        {"129 fields in dialect 9", 9, many(129, c1), DE_FIELDNO, 152},
        {"255 fields in dialect 2", 2, many(255, c1), 0, 0},
        {"256 fields in dialect 2", 2, many(256, c1), DE_FIELDNO, 162},
        {"1023 fields in dialect 5", 5, many(1023, c1), 0, 0},
        {"1024 fields in dialect 5", 5, many(1024, c1), DE_FIELDNO, 143},
        {"1024 fields in dialect 6", 6, many(1024, c1), DE_FIELDNO, 143},
        {"512 fields in dialect 7", 7, many(512, c1), 0, 0},
        {"513 fields in dialect 7", 7, many(513, c1), DE_FIELDNO, 157},
        {"the count before the fields", 1, many(129, field_spec("X", 'Q', 1)), DE_FIELDNO, 152},
        {"a name of 10 characters", 1, {field_spec("ABCDEFGHIJ", 'C', 1)}, 0, 0},
        {"a name of 11 characters", 1, {field_spec("ABCDEFGHIJK", 'C', 1)}, DE_FIELDNAME, 177},
        {"a name of 12 characters, no NUL", 1, {field_spec("ABCDEFGHIJKL", 'C', 1)}, DE_FIELDNAME, 177},
        {"an empty name", 1, {field_spec("", 'C', 1)}, DE_FIELDNAME, 177},
        {"the name before the type", 1, {field_spec("", 'Q', 1)}, DE_FIELDNAME, 177},
        {"C width 0", 1, {field_spec("X", 'C', 0)}, DE_WIDTH, 195},
        {"C width 254", 1, {c254}, 0, 0},
        {"C width 255", 1, {field_spec("X", 'C', 255)}, DE_WIDTH, 195},
        {"C width 255 in dialect 2", 2, {field_spec("X", 'C', 255)}, DE_WIDTH, 195},
        {"C width 0 in dialect 6", 6, {field_spec("X", 'C', 0)}, DE_WIDTH, 190},
        {"C width 2048 in dialect 6", 6, {field_spec("X", 'C', 2048)}, 0, 0},
        {"C width 2049 in dialect 6", 6, {field_spec("X", 'C', 2049)}, DE_WIDTH, 190},
        {"F in dialect 1", 1, {field_spec("X", 'F', 5)}, DE_FIELDTYPE, 213},
        {"F in dialect 9", 9, {field_spec("X", 'F', 5)}, DE_FIELDTYPE, 213},
        {"F in dialect 2", 2, {field_spec("X", 'F', 5)}, 0, 0},
        {"F in dialect 4", 4, {field_spec("X", 'f', 20, 18)}, 0, 0},
        {"F in dialect 8", 8, {field_spec("X", 'F', 5)}, 0, 0},
        {"F width 21 in dialect 8", 8, {field_spec("X", 'F', 21)}, DE_WIDTH, 224},
        {"N width 0", 1, {field_spec("X", 'N', 0)}, DE_WIDTH, 218},
        {"N width 1", 1, {field_spec("X", 'N', 1)}, 0, 0},
        {"N width 19 in dialect 1", 1, {field_spec("X", 'N', 19)}, 0, 0},
        {"N width 20 in dialect 1", 1, {field_spec("X", 'N', 20)}, DE_WIDTH, 228},
        {"N width 20 in dialect 6", 6, {field_spec("X", 'N', 20)}, DE_WIDTH, 228},
        {"N width 20 in dialect 2", 2, {field_spec("X", 'N', 20)}, 0, 0},
        {"N width 21 in dialect 2", 2, {field_spec("X", 'N', 21)}, DE_WIDTH, 224},
        {"N width 21 in dialect 4", 4, {field_spec("X", 'N', 21)}, DE_WIDTH, 224},
        {"N decimals -1", 1, {field_spec("X", 'N', 5, -1)}, DE_DECIMALS, 233},
        {"N width 5 decimals 3", 1, {field_spec("X", 'N', 5, 3)}, 0, 0},
        {"N width 5 decimals 4", 1, {field_spec("X", 'N', 5, 4)}, DE_DECIMALS, 236},
        {"N width 2 decimals 1", 1, {field_spec("X", 'N', 2, 1)}, DE_DECIMALS, 236},
        {"N width 1 decimals 1", 1, {field_spec("X", 'N', 1, 1)}, DE_DECIMALS, 236},
        {"N width 19 decimals 15", 1, {field_spec("X", 'N', 19, 15)}, 0, 0},
        {"N width 19 decimals 16", 1, {field_spec("X", 'N', 19, 16)}, DE_DECIMALS, 245},
        {"N width 19 decimals 16 in dialect 7", 7, {field_spec("X", 'N', 19, 16)}, DE_DECIMALS, 245},
        {"N width 20 decimals 16 in dialect 2", 2, {field_spec("X", 'N', 20, 16)}, 0, 0},
        {"N width 20 decimals 18 in dialect 8", 8, {field_spec("X", 'N', 20, 18)}, 0, 0},
        {"N width 20 decimals 19 in dialect 8", 8, {field_spec("X", 'N', 20, 19)}, DE_DECIMALS, 236},
        {"type n in lower case", 1, {field_spec("X", 'n', 5)}, 0, 0},
        {"type X", 1, {field_spec("X", 'X', 5)}, DE_FIELDTYPE, 337},
        {"type with a high byte", 1, {[] {
             FieldSpec f = field_spec("X", 'N', 5);
             // This makes 0x014E, with 'N' in the low byte. A check that looked at the low byte
             // alone would take it for a numeric field; the expected refusal is the one for an
             // unknown type.
             f.type = 0x0100 | 'N';
             return f;
         }()},
         DE_FIELDTYPE, 337},
        {"record length 4000 in dialect 1", 1, with(many(15, c254), field_spec("L", 'C', 189)), 0, 0},
        {"record length 4001 in dialect 1", 1, with(many(15, c254), field_spec("L", 'C', 190)), DE_RECLEN, 354},
        {"sixteen fields of 254 in dialect 1", 1, many(16, c254), DE_RECLEN, 354},
        {"record length 4001 in dialect 9", 9, with(many(15, c254), field_spec("L", 'C', 190)), DE_RECLEN, 354},
        {"record length 8192 in dialect 6", 6,
         with(many(3, field_spec("X", 'C', 2048)), field_spec("L", 'C', 2047)), 0, 0},
        {"record length 8193 in dialect 6", 6, many(4, field_spec("X", 'C', 2048)), DE_RECLEN, 348},
        {"a width check before the sum", 1, with(many(15, c254), field_spec("L", 'N', 20)), DE_WIDTH, 228},
    };
}

TEST_F(DcreateTest, EachCheckRefusesWithItsCodeAndSiteBeforeTheDiskIsTouched) {
    // The reference is not const because dcreate needs a writable list. The vector that
    // check_cases returns lives until the loop ends.
    for (CheckCase &c : check_cases()) {
        SCOPED_TRACE(c.what);
        trace_on();
        std::string p = path("t.dbf");
        // An accepted row leaves its file behind. Without the removal, the next refused row would
        // find that file and fail its check that nothing was created.
        std::remove(p.c_str());
        int16_t rc = dcreate(p.c_str(), int16_t(c.fields.size()), c.fields.data(), c.dialect);
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(dgeterr(), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(testutil::file_exists(p));
            EXPECT_EQ(take_trace(), "");
        } else {
            EXPECT_FALSE(testutil::file_exists(p));
            // The trace must be this one line. A failure further down would put a line of its own
            // before it, as hcreate does when the directory is missing.
            EXPECT_EQ(take_trace(), line("dcreate", c.site, c.code));
        }
        dseterr(0);
    }
}

TEST_F(DcreateTest, MissingArgumentsAndFieldCountComeFirst) {
    std::vector<FieldSpec> f = sample_fields(false);
    trace_on();
    EXPECT_EQ(dcreate(nullptr, 3, f.data(), 1), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("dcreate", 123, DE_NULLARG));
    dseterr(0);
    EXPECT_EQ(dcreate(path("t.dbf").c_str(), 3, nullptr, 1), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("dcreate", 123, DE_NULLARG));
    dseterr(0);
    // Dialect 99 is out of range too, so getting DE_FIELDNO and not DE_NOTTABLE shows that the
    // count is checked before the dialect.
    EXPECT_EQ(dcreate(path("t.dbf").c_str(), 0, f.data(), 99), DE_FIELDNO);
    EXPECT_EQ(take_trace(), line("dcreate", 132, DE_FIELDNO));
    dseterr(0);
    EXPECT_EQ(dcreate(path("t.dbf").c_str(), -1, f.data(), 1), DE_FIELDNO);
    EXPECT_EQ(take_trace(), line("dcreate", 132, DE_FIELDNO));
    EXPECT_FALSE(testutil::file_exists(path("t.dbf")));
}

TEST_F(DcreateTest, PendingErrorIsReturnedAndNothingIsCreated) {
    std::vector<FieldSpec> f = sample_fields(false);
    trace_on();
    dseterr(DE_NOFILE);
    // The arguments are good, so the code returned can only be the pending one. It is passed on
    // unchanged and traced at a site of its own, 117.
    EXPECT_EQ(dcreate(path("t.dbf").c_str(), 3, f.data(), 1), DE_NOFILE);
    EXPECT_EQ(take_trace(), line("dcreate", 117, DE_NOFILE));
    EXPECT_FALSE(testutil::file_exists(path("t.dbf")));
    EXPECT_STREQ(f[0].name, "NAME");
}

TEST_F(DcreateTest, FileThatCannotBeCreatedReportsTheHandleLayersCode) {
    std::vector<FieldSpec> f = sample_fields(false);
    trace_on();
    EXPECT_EQ(dcreate(path("no/such/dir/t.dbf").c_str(), 3, f.data(), 1), DE_NOPATH);
    std::string trace = take_trace();
    // Two layers report the same code. The line of hcreate may stand anywhere in the trace, but
    // that of dcreate has to come last, since the caller's line follows the callee's.
    EXPECT_NE(trace.find(line("hcreate", 130, DE_NOPATH)), std::string::npos) << trace;
    EXPECT_TRUE(trace.ends_with(line("dcreate", 383, DE_NOPATH))) << trace;
}

// The site says at which step dcreate gave up when the chosen write failed.
struct WriteFailure {
    uint16_t dialect;
    int nth;  // which write fails
    int site;
};

// The list has three fields, which fits one write per field at site 407, from the second write to
// the fourth. The first write comes before them at 387. After them dialect 1 has one more at 416,
// and dialect 9 has two, at 423 and 426.
constexpr WriteFailure kWriteFailures[] = {
    {1, 1, 387}, {1, 2, 407}, {1, 4, 407}, {1, 5, 416},
    {9, 1, 387}, {9, 3, 407}, {9, 5, 423}, {9, 6, 426},
};

TEST_F(DcreateTest, FailedWriteClosesTheFileAndKeepsItsCode) {
    // An error number from the platform comes back added to DE_PLATFORM; 39 is the number armed
    // below.
    constexpr int16_t kDiskFull = int16_t(DE_PLATFORM + 39);
    for (const WriteFailure &w : kWriteFailures) {
        for (bool shortwrite : {false, true}) {
            SCOPED_TRACE("dialect " + std::to_string(w.dialect) + ", write " + std::to_string(w.nth) +
                         (shortwrite ? ", short" : ""));
            std::vector<FieldSpec> f = sample_fields(false);
            // Clearing sets the call counters back as well, so the count of closes further down
            // covers this pass alone.
            tabdb::plat::fault_clear();
            if (shortwrite)
                tabdb::plat::fault_arm(tabdb::plat::Call::Write, w.nth, 0, 0);
            else
                tabdb::plat::fault_arm(tabdb::plat::Call::Write, w.nth, 39);
            trace_on();
            // A write that reports no error but moves too few bytes has a code of its own. It is
            // armed with error 0 and 0 bytes written.
            int16_t want = shortwrite ? int16_t(DE_SHORTWRITE) : kDiskFull;
            EXPECT_EQ(dcreate(path("t.dbf").c_str(), 3, f.data(), w.dialect), want);
            EXPECT_EQ(dgeterr(), want);
            EXPECT_TRUE(take_trace().ends_with(line("dcreate", w.site, want)));
            // One close means the handle is not left open after the failure. The code checked
            // above must also survive that close.
            EXPECT_EQ(tabdb::plat::call_count(tabdb::plat::Call::Close), 1);
            // The partly written file stays on disk; dcreate does not remove it.
            EXPECT_TRUE(testutil::file_exists(path("t.dbf")));
            dseterr(0);
        }
    }
}

}  // namespace
}  // namespace tabletest
