// Memo files: creation of the empty memo file, memo text written with dmput
// and read back with dmlen and dmget in all three formats, the bytes each
// format stores, the memo file found beside the table in either case, and
// memo files damaged on purpose, which give a code and are never read
// outside.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

// The cast to uint32_t comes before the shift because a byte promotes to int, where a first byte
// of 0x80 or more shifted by 24 would not fit. There is no bounds check, so at + 3 must lie inside
// b.
uint32_t be32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t be16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

// One memo format as a dialect creates it.
struct FormatCase {
    const char *name;
    uint16_t dialect;
    const char *memo;       // the memo file dcreate makes beside "t.dbf"
    uint8_t version;        // the table's version byte
    uint32_t block;         // block size
    // In each format first_free times block is 512, the size of the empty file: 1 * 512 for the
    // dBASE kinds and 8 * 64 for FoxPro. The first memo therefore always starts at byte 512.
    uint32_t first_free;    // the next free block of an empty file
    // Selects the byte order in which next_free decodes the counter at the start of the memo file.
    bool big_endian;
};

// The order matters, because tests outside the parameterised suite pick their format by index: 0
// for dBASE III and 2 for FoxPro.
const FormatCase kFormats[] = {
    {"Dbase3", 1, "t.dbt", 0x83, 512, 1, false},
    {"Dbase4", 2, "t.dbt", 0x8B, 512, 1, false},
    {"FoxPro", 4, "t.fpt", 0xF5, 64, 8, true},
};

class MemoTest : public TableTest {
protected:
    // NAME is field 0 and the memo is field 1, the index the helpers use. A record is 1 + 8 + 10 =
    // 19 bytes, with the memo's block number at byte 9.
    std::vector<FieldSpec> fields() const {
        return {testutil::field_spec("NAME", 'C', 8), testutil::field_spec("NOTES", 'M', 10)};
    }
    // The mode argument replaces the default instead of adding to it, so a caller that wants
    // another bit has to pass OPEN_MEMO again. If the open fails, the test is marked failed but
    // goes on with the handle dopen left.
    int16_t create_memo_table(const FormatCase &f, uint16_t mode = OPEN_MEMO) {
        auto list = fields();
        EXPECT_EQ(dcreate(path("t.dbf").c_str(), int16_t(list.size()), list.data(),
                          uint16_t(f.dialect | CREATE_MEMO)),
                  0);
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(f.dialect | mode)), 0);
        return table;
    }
    // Appends one record whose memo is text.
    static int32_t append(int16_t table, const std::string &name, const std::string &text) {
        EXPECT_EQ(dfputsno(table, 0, name.c_str()), 0);
        EXPECT_EQ(dmput(table, 1, text.data(), uint32_t(text.size())), 0);
        int32_t recno = 0;
        EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
        return recno;
    }
    // The memo text of the record buffer, read whole.
    static std::string memo(int16_t table, int16_t field = 1) {
        uint32_t length = 0;
        EXPECT_EQ(dmlen(table, field, &length), 0);
        std::string text(length, '\0');
        uint32_t got = 0;
        EXPECT_EQ(dmget(table, field, 0, text.data(), length, &got), 0);
        EXPECT_EQ(got, length);
        return text;
    }
    // Reads the counter from the file on disk, not from an open table's state.
    uint32_t next_free(const FormatCase &f) const {
        const auto b = file(f.memo);
        return f.big_endian ? be32(b, 0) : testutil::le32(b, 0);
    }
};

class MemoFormats : public MemoTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MemoFormats, CreateMemoMakesTheEmptyMemoFileOfTheDialectsKind) {
    const FormatCase &f = GetParam();
    auto list = fields();
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 2, list.data(), uint16_t(f.dialect | CREATE_MEMO)), 0);
    EXPECT_EQ(file("t.dbf")[0], f.version);
    const auto memo = file(f.memo);
    ASSERT_EQ(memo.size(), 512u);
    EXPECT_EQ(next_free(f), f.first_free);
    // Dialect 2 also records its block size in the header, little-endian at offset 20.
    if (f.dialect == 2) {
        EXPECT_EQ(testutil::le16(memo, 20), 512);
    }
    // FoxPro keeps its block size big-endian at offset 6, unlike the little-endian fields of the
    // dBASE formats.
    if (f.big_endian) {
        EXPECT_EQ(be16(memo, 6), 64);
    }
}

TEST_P(MemoFormats, TextsPutAreReadBackWholeAndInPieces) {
    const FormatCase &f = GetParam();
    int16_t table = create_memo_table(f);
    const std::string short_text = "first memo";
    std::string long_text;
    // The loop builds 2890 bytes: 300 times 7 fixed characters plus 790 digits. That spans several
    // blocks in every format, 6 of 512 bytes or 46 of 64 bytes with the 8-byte head, so reads have
    // to cross block borders.
    for (int i = 0; i < 300; ++i) long_text += "line " + std::to_string(i) + "\r\n";
    append(table, "ONE", short_text);
    append(table, "TWO", long_text);
    append(table, "THREE", "");
    ASSERT_EQ(dclose(table), 0);

    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(f.dialect | OPEN_MEMO)), 0);
    ASSERT_EQ(drget(table, 1), 0);
    EXPECT_EQ(memo(table), short_text);
    ASSERT_EQ(drget(table, 2), 0);
    EXPECT_EQ(memo(table), long_text);
    // In pieces of 7 bytes, each from where the last one ended.
    std::string pieces;
    // The loop relies on dmget accepting an offset equal to the length and returning 0 bytes
    // there. For 2890 bytes it gets 412 full pieces, then one of 6, then the 0 that ends it. Since
    // got starts at 99, that 0 must have been written by the call.
    for (uint32_t offset = 0;;) {
        char piece[7];
        uint32_t got = 99;
        ASSERT_EQ(dmget(table, 1, offset, piece, sizeof piece, &got), 0);
        if (got == 0) break;
        pieces.append(piece, got);
        offset += got;
    }
    EXPECT_EQ(pieces, long_text);
    // The empty text must read back as length 0, and its field must hold ten blanks instead of a
    // block number.
    ASSERT_EQ(drget(table, 3), 0);
    uint32_t length = 99;
    EXPECT_EQ(dmlen(table, 1, &length), 0);
    EXPECT_EQ(length, 0u);
    char none[11];
    EXPECT_EQ(dfgetsno(table, 1, none), 0);
    EXPECT_STREQ(none, "          ");
    ASSERT_EQ(dclose(table), 0);
}

TEST_P(MemoFormats, EachMemoIsStoredInTheFormatsOwnBytesInWholeBlocks) {
    const FormatCase &f = GetParam();
    int16_t table = create_memo_table(f);
    const std::string text = "abc";
    append(table, "ONE", text);
    // A text as long as a block needs two, because the format's own bytes come on top: 512 + 2
    // terminators for dBASE III, or an 8-byte head, as in 64 + 8 = 72 for FoxPro.
    append(table, "TWO", std::string(f.block, 'x'));  // one block more than it fills
    ASSERT_EQ(dclose(table), 0);

    const auto m = file(f.memo);
    const size_t at = size_t(f.first_free) * f.block;
    switch (f.dialect) {
    case 1:
        // dBASE III stores no length; two 0x1A bytes end the text.
        EXPECT_EQ(testutil::text_of(m, at, 5), "abc\x1A\x1A");
        break;
    case 2:
        // The explicit length of 4 keeps the final NUL, which would otherwise end the string after
        // three bytes.
        EXPECT_EQ(testutil::text_of(m, at, 4), std::string("\xFF\xFF\x08\x00", 4));
        // The dBASE IV length counts its own 8-byte head, so 3 characters are stored as 11. The
        // FoxPro length below counts the text alone and stays 3.
        EXPECT_EQ(testutil::le32(m, at + 4), 8u + 3u);
        EXPECT_EQ(testutil::text_of(m, at + 8, 3), text);
        break;
    default:
        EXPECT_EQ(be32(m, at), 1u);  // a text memo
        EXPECT_EQ(be32(m, at + 4), 3u);
        EXPECT_EQ(testutil::text_of(m, at + 8, 3), text);
    }
    // The first memo took one block, the second two; the file ends at the
    // next free block.
    EXPECT_EQ(next_free(f), f.first_free + 3);
    // The last block is padded to its full size: 4 * 512 = 2048 bytes for the dBASE formats and 11
    // * 64 = 704 for FoxPro.
    EXPECT_EQ(m.size(), size_t(f.first_free + 3) * f.block);
    // The record names the block in ASCII digits, right-aligned.
    const auto t = file("t.dbf");
    // The 16-bit value at offset 8 of the table is its header length, where record 1 starts.
    // Skipping the deletion flag and the 8 bytes of NAME leads to the memo field, which holds nine
    // blanks and "1", or nine blanks and "8" for FoxPro.
    const size_t rec1 = testutil::le16(t, 8);
    EXPECT_EQ(testutil::text_of(t, rec1 + 1 + 8, 10),
              std::string(10 - std::to_string(f.first_free).size(), ' ') + std::to_string(f.first_free));
}

TEST_P(MemoFormats, ATextPutOverAMemoTakesNewBlocksAndLeavesTheOldOne) {
    const FormatCase &f = GetParam();
    int16_t table = create_memo_table(f);
    append(table, "ONE", "old text");
    ASSERT_EQ(drget(table, 1), 0);
    ASSERT_EQ(dmput(table, 1, "new", 3), 0);
    // An update takes the record number as input, whereas an append returns it through the same
    // argument.
    int32_t recno = 1;
    ASSERT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
    ASSERT_EQ(dclose(table), 0);
    // Both texts are short enough for one block each, so the counter moves by two although only
    // one record exists.
    EXPECT_EQ(next_free(f), f.first_free + 2);
    const auto m = file(f.memo);
    const std::string all(m.begin(), m.end());
    EXPECT_NE(all.find("old text"), std::string::npos);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(f.dialect | OPEN_MEMO)), 0);
    ASSERT_EQ(drget(table, 1), 0);
    EXPECT_EQ(memo(table), "new");
    int32_t block = 0;
    // Read as a number, a memo field gives its block, which must now be the second one handed out.
    ASSERT_EQ(dfgetno(table, 1, &block), 0);
    EXPECT_EQ(uint32_t(block), f.first_free + 1);
    ASSERT_EQ(dclose(table), 0);
}

TEST_P(MemoFormats, AnEmptyTextBlanksTheFieldAndLeavesTheMemoFileAlone) {
    const FormatCase &f = GetParam();
    int16_t table = create_memo_table(f);
    append(table, "ONE", "kept");
    const auto before = file(f.memo);
    ASSERT_EQ(drget(table, 1), 0);
    // A null text is allowed only with length 0; with length 1 the same call gives DE_NULLARG. No
    // drput follows, so the blanks are checked in the record buffer only.
    ASSERT_EQ(dmput(table, 1, nullptr, 0), 0);
    char stored[11];
    ASSERT_EQ(dfgetsno(table, 1, stored), 0);
    EXPECT_STREQ(stored, "          ");
    EXPECT_EQ(file(f.memo), before);
    ASSERT_EQ(dclose(table), 0);
}

TEST_P(MemoFormats, WithoutTheBitTheMemoFileIsNeitherOpenedNorNeeded) {
    const FormatCase &f = GetParam();
    int16_t table = create_memo_table(f);
    append(table, "ONE", "text");
    ASSERT_EQ(dclose(table), 0);
    // Removing the memo file first proves that the plain open never looks for it. The same open
    // with OPEN_MEMO must fail further down.
    std::remove(path(f.memo).c_str());
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), f.dialect), 0);
    ASSERT_EQ(drget(table, 1), 0);
    int32_t block = 0;
    // The block number lives in the record itself, so it stays readable without the memo file;
    // only the operations on the text are refused.
    ASSERT_EQ(dfgetno(table, 1, &block), 0);
    EXPECT_EQ(uint32_t(block), f.first_free);
    uint32_t length = 0;
    EXPECT_EQ(dmlen(table, 1, &length), DE_BADFUNC);
    dseterr(0);
    EXPECT_EQ(dmput(table, 1, "x", 1), DE_BADFUNC);
    dseterr(0);
    ASSERT_EQ(dclose(table), 0);

    trace_on();
    // The 7 is a marker: a failed open has to overwrite it with -1, which an initial -1 could not
    // show.
    table = 7;
    EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(f.dialect | OPEN_MEMO)), DE_NOFILE);
    EXPECT_EQ(table, -1);
    // The trace lists the place that found the error first and its caller after it, so both site
    // numbers must follow when those places change.
    EXPECT_EQ(take_trace(), line("dmemo", 115, DE_NOFILE) + line("dopen", 345, DE_NOFILE));
}

// The format's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, MemoFormats, ::testing::ValuesIn(kFormats),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

TEST_F(MemoTest, TheMemoFileIsFoundInEitherCase) {
    const FormatCase &f = kFormats[0];
    int16_t table = create_memo_table(f);
    append(table, "ONE", "found");
    ASSERT_EQ(dclose(table), 0);
    // On a file system that tells case apart, t.dbt no longer exists after this, so the open has
    // to try the other spelling of the extension.
    ASSERT_EQ(std::rename(path("t.dbt").c_str(), path("t.DBT").c_str()), 0);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(1 | OPEN_MEMO)), 0);
    ASSERT_EQ(drget(table, 1), 0);
    EXPECT_EQ(memo(table), "found");
    ASSERT_EQ(dclose(table), 0);
}

TEST_F(MemoTest, ACapitalTableExtensionGivesACapitalMemoExtension) {
    auto list = fields();
    // The base name is a capital T in both checks, so they differ in the extension alone.
    ASSERT_EQ(dcreate(path("T.DBF").c_str(), 2, list.data(), uint16_t(4 | CREATE_MEMO)), 0);
    EXPECT_TRUE(testutil::file_exists(path("T.FPT")));
    EXPECT_FALSE(testutil::file_exists(path("T.fpt")));
}

TEST_F(MemoTest, WithoutCreateMemoNoMemoFileIsMade) {
    auto list = fields();
    ASSERT_EQ(dcreate(path("t.dbf").c_str(), 2, list.data(), 1), 0);
    EXPECT_FALSE(testutil::file_exists(path("t.dbt")));
}

TEST_F(MemoTest, ADbase3TextHoldingItsTerminatorIsRefusedAndTheFieldKept) {
    int16_t table = create_memo_table(kFormats[0]);
    const auto before = file("t.dbt");
    // The literal is split because a hex escape takes every hex digit after it, and "\x1Ab" would
    // be read as one oversized character. dBASE III finds the end of a text by 0x1A, so a stored
    // "a\x1Ab" would read back as "a".
    EXPECT_EQ(dmput(table, 1, "a\x1A" "b", 3), DE_VALUE);
    dseterr(0);
    char stored[11];
    ASSERT_EQ(dfgetsno(table, 1, stored), 0);
    EXPECT_STREQ(stored, "          ");
    EXPECT_EQ(file("t.dbt"), before);
    ASSERT_EQ(dclose(table), 0);
}

TEST_F(MemoTest, TheMemoOperationsRefuseWhatIsNoMemoFieldOrNoWrite) {
    int16_t table = create_memo_table(kFormats[0]);
    uint32_t length = 0, got = 0;
    // Field 0 is a character field, so its type is refused; field 2 is one past the last of the
    // two fields, so its number is.
    EXPECT_EQ(dmlen(table, 0, &length), DE_FIELDTYPE);
    dseterr(0);
    EXPECT_EQ(dmlen(table, 2, &length), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dmlen(table, 1, nullptr), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(dmget(table, 1, 0, nullptr, 1, &got), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(dmget(table, 1, 1, &got, 1, &got), DE_POSITION);  // past an empty text
    dseterr(0);
    EXPECT_EQ(dmput(table, 1, nullptr, 1), DE_NULLARG);
    dseterr(0);
    ASSERT_EQ(dclose(table), 0);
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(1 | OPEN_MEMO | OPEN_READONLY)), 0);
    EXPECT_EQ(dmput(table, 1, "x", 1), DE_READONLY);
    dseterr(0);
    ASSERT_EQ(dclose(table), 0);
}

TEST_F(MemoTest, ASharedTablePutsMemosOnlyUnderTheAppendLock) {
    int16_t table = create_memo_table(kFormats[0], OPEN_MEMO | OPEN_SHARED);
    // A shared open without automatic locking leaves locking to the caller. Neither no lock nor a
    // record lock is enough here; only the count lock lets dmput take new blocks.
    EXPECT_EQ(dmput(table, 1, "x", 1), DE_NOTLOCKED);
    dseterr(0);
    ASSERT_EQ(dlockrec(table, 1), 0);
    EXPECT_EQ(dmput(table, 1, "x", 1), DE_NOTLOCKED);
    dseterr(0);
    ASSERT_EQ(dlockcount(table), 0);
    EXPECT_EQ(dmput(table, 1, "x", 1), 0);
    ASSERT_EQ(dunlock(table), 0);
    ASSERT_EQ(dclose(table), 0);

    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(1 | OPEN_MEMO | OPEN_AUTOLOCK)), 0);
    // The table is still empty, so record 5 does not exist; locking past the record count is
    // allowed. The lock is there to see whether dmput, which needs the count lock for a moment,
    // restores it.
    ASSERT_EQ(dlockrec(table, 5), 0);
    EXPECT_EQ(dmput(table, 1, "auto", 4), 0);
    // The put gave its lock back and locked the caller's record again.
    EXPECT_EQ(control(table)->lockstate, tabdb::kLockRecord);
    EXPECT_EQ(control(table)->lockedrec, 5);
    EXPECT_EQ(memo(table), "auto");
    ASSERT_EQ(dclose(table), 0);
}

TEST_F(MemoTest, AMemoPutInDirectModeIsCommittedBeforeTheRecordIsWritten) {
    int16_t table = create_memo_table(kFormats[2], OPEN_MEMO | OPEN_DIRECT);
    // The first commit is made to fail. Since no drput is called, a failing dmput shows that the
    // commit happens inside dmput itself. The fault is cleared before dclose so that it cannot
    // strike there.
    tabdb::plat::fault_arm(tabdb::plat::Call::Commit, 1, tabdb::plat::kErrGeneralFailure);
    EXPECT_LT(dmput(table, 1, "x", 1), 0);
    tabdb::plat::fault_clear();
    dseterr(0);
    ASSERT_EQ(dclose(table), 0);
}

// Two processes append memos to one shared table at once, each write under
// the lock dmput and drput take for themselves: no memo takes another's
// blocks, and every record reads back its own text.
TEST_F(MemoTest, TwoProcessesAppendingMemosToASharedTableKeepEachOthersText) {
    int16_t table = create_memo_table(kFormats[0]);
    // The table is closed before the fork, so each process opens its own handle and shares no open
    // file or lock state with the parent.
    ASSERT_EQ(dclose(table), 0);
    const std::string table_path = path("t.dbf");
    constexpr int kEach = 40;
    // The text follows from writer and line alone, so the parent can rebuild it for comparison.
    // The filler runs from 0 to 899 characters (i = 29 gives 899, i = 30 wraps to 30), so memos
    // take one or two blocks, and its letter, b or c, shows whose text was read.
    const auto text_of = [](int writer, int i) {
        return "writer " + std::to_string(writer) + " line " + std::to_string(i) + " " +
               std::string(size_t(i * 31 % 900), char('a' + writer));
    };
    const auto writer = [&](int who) {
        // who is captured by value because it is a parameter of the outer lambda, which has
        // returned by the time the inner one runs. The inner result is the exit code: 1 for a
        // failed open, 2 for the name field, 3 for a memo or append, 4 for the close and 0 for
        // success.
        return [&, who] {
            dseterr(0);
            int16_t t = -1;
            // The other writer's appends may be under way: warning 7 is fair,
            // and a lock it holds is waited for.
            for (int16_t rc; (rc = dopen(&t, table_path.c_str(), uint16_t(1 | OPEN_MEMO | OPEN_AUTOLOCK))) < 0;) {
                if (rc != DE_LOCKED) return 1;
                dseterr(0);
                usleep(200);
            }
            for (int i = 0; i < kEach; ++i) {
                const std::string text = text_of(who, i);
                const std::string name = std::to_string(who) + ":" + std::to_string(i);
                // A lock the other process holds is tried again.
                for (int16_t rc;;) {
                    if ((rc = dfputsno(t, 0, name.c_str())) != 0) return 2;
                    // If drput is the call that finds the lock taken, the next round puts the text
                    // again into new blocks. The blocks of the earlier put stay unused, and the
                    // record names those of the last one.
                    rc = dmput(t, 1, text.data(), uint32_t(text.size()));
                    if (rc == 0) {
                        int32_t recno = 0;
                        rc = drput(t, &recno, DRPUT_APPEND);
                    }
                    if (rc == 0) break;
                    if (rc != DE_LOCKED) return 3;
                    dseterr(0);
                    usleep(200);
                }
            }
            // The last write-back takes the count lock too.
            for (int16_t rc; (rc = dclose(t)) != 0;) {
                if (rc != DE_LOCKED) return 4;
                dseterr(0);
                usleep(200);
            }
            return 0;
        };
    };
    // Empties the stdio buffers before the fork, so that the child does not start with a copy of
    // the parent's pending output.
    std::fflush(nullptr);
    const pid_t first = ::fork();
    // _exit ends the child at once, without returning into the test framework or running the
    // parent's exit handlers. This child is already running when the second writer starts, which
    // is what makes the two compete.
    if (first == 0) ::_exit(writer(1)());
    const int second = in_child(writer(2));
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    // An exit status means something only if the child ended normally, so this is asserted before
    // the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(second, 0);

    ASSERT_EQ(dopen(&table, table_path.c_str(), uint16_t(1 | OPEN_MEMO)), 0);
    std::map<std::string, std::string> seen;
    // The loop ends at the first negative code, which is expected one past the last record; a
    // positive code is a warning and still counts as a record read.
    for (int32_t n = 1; drget(table, n) >= 0; ++n) {
        char name[9];
        ASSERT_EQ(dfgetsno(table, 0, name), 0);
        // The key is the name up to its first padding blank, so "1:7     " becomes "1:7". A
        // duplicate name would overwrite its entry, and the count of 80 below would then fall
        // short.
        seen[std::string(name, strnlen(name, 8)).substr(0, std::string(name).find(' '))] = memo(table);
    }
    dseterr(0);
    ASSERT_EQ(seen.size(), size_t(2 * kEach));
    for (int who = 1; who <= 2; ++who)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(seen[std::to_string(who) + ":" + std::to_string(i)], text_of(who, i));
    ASSERT_EQ(dclose(table), 0);
}

// ---- Damaged memo files ----------------------------------------------------

// A memo file made byte by byte beside a one-record table whose memo field
// names `block`.
struct Damage {
    const char *name;
    uint16_t dialect;
    uint8_t version;
    const char *memo;
    uint32_t block;
    std::vector<uint8_t> bytes;
    // When this is not 0 the test stops after the open, and read_code is not used.
    int16_t open_code;  // what dopen gives
    int16_t read_code;  // what dmlen gives after that
};

// Makes a zero-filled block of bytes with values copied in at the given offset. It does not grow,
// so at + values.size() must not exceed size.
std::vector<uint8_t> header(size_t size, size_t at, std::vector<uint8_t> values) {
    std::vector<uint8_t> b(size, 0);
    for (size_t i = 0; i < values.size(); ++i) b[at + i] = values[i];
    return b;
}

// Unlike header, this extends the bytes with zeros when the values reach past the end: two bytes
// put at 512 into a 512-byte header give a file of 514.
std::vector<uint8_t> with(std::vector<uint8_t> b, size_t at, std::vector<uint8_t> values) {
    if (b.size() < at + values.size()) b.resize(at + values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) b[at + i] = values[i];
    return b;
}

// Memo files in 512-byte blocks (dBASE) and 64-byte blocks (FoxPro).
const std::vector<uint8_t> kDb3 = header(512, 0, {2, 0, 0, 0});
const std::vector<uint8_t> kDb4 = header(512, 0, {2, 0, 0, 0});
// The next free block is 9, big-endian, and the block size at offset 6 is 64. kDamages copies
// these constants while it is initialised, so they must stay defined above it.
const std::vector<uint8_t> kFox = with(header(512, 0, {0, 0, 0, 9}), 6, {0, 64});

// Damage to the header as a whole is found by dopen; damage to a single memo only when it is read.
// FoxPro block 3 starts at 3 * 64 = 192, inside the 512-byte header. The length 0xFFFFFFF0, added
// to 512 + 8 in 32 bits, would wrap to 504 and seem to fit. Block 0x7FFFFFFF times 64 does not fit
// in 32 bits either, so positions and ends have to be checked in wider arithmetic.
const Damage kDamages[] = {
    {"ShortHeader", 1, 0x83, "d.dbt", 1, header(100, 0, {1}), DE_MEMOFILE, 0},
    {"EmptyFile", 4, 0xF5, "d.fpt", 8, {}, DE_MEMOFILE, 0},
    {"FoxProBlockSizeZero", 4, 0xF5, "d.fpt", 8, header(512, 0, {0, 0, 0, 9}), DE_MEMOFILE, 0},
    {"BlockInsideTheHeader", 4, 0xF5, "d.fpt", 3, with(kFox, 512, {0, 0, 0, 1, 0, 0, 0, 1, 'x'}), 0,
     DE_MEMOFILE},
    {"BlockPastTheEnd", 1, 0x83, "d.dbt", 9, with(kDb3, 512, {'a', 0x1A}), 0, DE_MEMOFILE},
    {"Dbase3WithoutTerminator", 1, 0x83, "d.dbt", 1, with(kDb3, 512, {'a', 'b', 'c'}), 0,
     DE_MEMOFILE},
    {"Dbase3BlockAtTheEnd", 1, 0x83, "d.dbt", 2, with(kDb3, 512, {'a', 0x1A}), 0, DE_MEMOFILE},
    {"Dbase4LengthPastTheEnd", 2, 0x8B, "d.dbt", 1,
     with(kDb4, 512, {0xFF, 0xFF, 0x08, 0x00, 0x00, 0x10, 0, 0, 'a'}), 0, DE_MEMOFILE},
    {"Dbase4LengthBelowItsHead", 2, 0x8B, "d.dbt", 1,
     with(kDb4, 512, {0xFF, 0xFF, 0x08, 0x00, 4, 0, 0, 0, 'a'}), 0, DE_MEMOFILE},
    {"Dbase4WithoutItsMark", 2, 0x8B, "d.dbt", 1, with(kDb4, 512, {'a', 'b', 'c', 0x1A, 0x1A}), 0,
     DE_MEMOFILE},
    {"Dbase4HeadCutShort", 2, 0x8B, "d.dbt", 1, with(kDb4, 512, {0xFF, 0xFF}), 0, DE_MEMOFILE},
    {"Dbase4HugeBlockSize", 2, 0x8B, "d.dbt", 1, with(with(kDb4, 20, {0xFF, 0xFF}), 512, {1}), 0,
     DE_MEMOFILE},
    {"FoxProLengthPastTheEnd", 4, 0xF5, "d.fpt", 8,
     with(kFox, 512, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xF0, 'a'}), 0, DE_MEMOFILE},
    {"FoxProBlockPastFourGigabytes", 4, 0xF5, "d.fpt", 0x7FFFFFFF, kFox, 0, DE_MEMOFILE},
};

class DamagedMemo : public MemoTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedMemo, GivesACodeAndReadsNothingOutsideTheFile) {
    const Damage &d = GetParam();
    Crafted c;
    c.version = d.version;
    c.fields = {{"NOTES", 'M', 10}};
    c.reccount = 1;
    const std::string digits = std::to_string(d.block);
    // The record is built by hand: a blank deletion flag, the block number right-aligned in 10
    // bytes, then the 0x1A that ends the table. Block 8 gets nine blanks before it, while
    // 2147483647 fills the field exactly.
    c.after = {' '};
    for (size_t i = digits.size(); i < 10; ++i) c.after.push_back(' ');
    c.after.insert(c.after.end(), digits.begin(), digits.end());
    c.after.push_back(0x1A);
    write("d.dbf", c);
    testutil::write_file(path(d.memo), d.bytes);

    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("d.dbf").c_str(), uint16_t(d.dialect | OPEN_MEMO)), d.open_code);
    if (d.open_code != 0) {
        EXPECT_EQ(table, -1);
        return;
    }
    // The record itself still reads without error; a damaged memo affects only the calls that
    // follow it into the memo file.
    ASSERT_EQ(drget(table, 1), 0);
    uint32_t length = 0;
    EXPECT_EQ(dmlen(table, 0, &length), d.read_code);
    dseterr(0);
    char buf[16];
    // The 77 must survive, since a failed dmget leaves the caller's count untouched.
    uint32_t got = 77;
    EXPECT_EQ(dmget(table, 0, 0, buf, sizeof buf, &got), d.read_code);
    EXPECT_EQ(got, 77u);
    dseterr(0);
    ASSERT_EQ(dclose(table), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMemo, ::testing::ValuesIn(kDamages),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

TEST_F(MemoTest, AFieldThatHoldsNoNumberIsRefused) {
    uint32_t block = 1;
    const uint8_t bad[10] = {' ', ' ', '1', 'x', ' ', ' ', ' ', ' ', ' ', ' '};
    // A digit followed by a letter is no number, and the caller's block keeps its old value. The
    // ten nines below are all digits but exceed 4294967295, the largest block number 32 bits can
    // hold.
    EXPECT_EQ(tabdb::memo_block_of(bad, 10, &block), DE_VALUE);
    EXPECT_EQ(block, 1u);
    dseterr(0);
    const uint8_t big[10] = {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    EXPECT_EQ(tabdb::memo_block_of(big, 10, &block), DE_VALUE);
    dseterr(0);
}

// Blank, NUL and zero fields name no memo; a 4-byte field is binary.
TEST_F(MemoTest, BlockNumbersAreReadAndStoredByTheFieldsWidth) {
    struct Case {
        std::vector<uint8_t> stored;
        uint32_t block;
    };
    // Digits may stand at either end of the field, with blanks or leading zeros around them, and
    // the largest 32-bit number is still accepted. Width alone selects the binary form: 0x34,
    // 0x12, 0, 0 is read little-endian as 0x1234.
    const Case cases[] = {
        {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '0'}, 0},
        {{'0', '0', '0', '0', '0', '0', '0', '0', '1', '2'}, 12},
        {{'1', '2', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 12},
        {{'4', '2', '9', '4', '9', '6', '7', '2', '9', '5'}, 4294967295u},
        {{0x34, 0x12, 0, 0}, 0x1234},
        {{0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        // Starting from 99 shows that a field naming no memo sets the block to 0 instead of
        // leaving it alone.
        uint32_t block = 99;
        EXPECT_EQ(tabdb::memo_block_of(c.stored.data(), uint16_t(c.stored.size()), &block), 0);
        EXPECT_EQ(block, c.block);
    }
    uint8_t ascii[10];
    ASSERT_EQ(tabdb::memo_store_block(ascii, 10, 1234), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ascii), 10), "      1234");
    uint8_t binary[4];
    ASSERT_EQ(tabdb::memo_store_block(binary, 4, 0x01020304), 0);
    EXPECT_EQ(testutil::le32(std::vector<uint8_t>(binary, binary + 4), 0), 0x01020304u);
    uint8_t narrow[3];
    // Four digits do not fit in three bytes, so the store is refused instead of cutting the number
    // to a different block.
    EXPECT_EQ(tabdb::memo_store_block(narrow, 3, 1234), DE_VALUE);
    dseterr(0);
}

}  // namespace
}  // namespace tabletest
