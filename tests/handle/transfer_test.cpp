// Reads, writes, positions and lengths against real files.
#include <array>
#include <cstring>

#include "handle_fixture.h"

using tabdb::plat::Call;

namespace {

class Transfer : public HandleTest {};

// The buffer is filled with 0xEE, a value that does not occur in the file's bytes 0 to 9, so an
// untouched byte can be told from one that was read.
TEST_F(Transfer, ShortReadKeepsTheBytesThatArrived) {
    int16_t fh = open_file(make_file("ten", 10));
    std::array<uint8_t, 32> buf;
    buf.fill(0xEE);
    EXPECT_EQ(hread(fh, buf.data(), 32), DE_SHORTREAD);
    EXPECT_EQ(dgeterr(), DE_SHORTREAD);
    EXPECT_EQ(take_trace(), "hread\t139\t-2\n");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], i) << "byte " << i;
    EXPECT_EQ(buf[10], 0xEE) << "nothing written past the data";
    dseterr(0);
    uint32_t pos = 0;
    EXPECT_EQ(htell(fh, &pos), 0);
    EXPECT_EQ(pos, 10u) << "the position is behind the bytes read";
    EXPECT_EQ(hclose(fh), 0);
}

// With nothing to transfer, the result is whatever status the library already holds: 0 at first,
// then the warning set by hand.
TEST_F(Transfer, ReadOfZeroBytesReturnsTheWarningAlreadyHeld) {
    int16_t fh = open_file(make_file("f", 5));
    char c = 'x';
    EXPECT_EQ(hread(fh, &c, 0), 0);
    dseterr(DW_TRUNCATED);
    EXPECT_EQ(hread(fh, &c, 0), DW_TRUNCATED);
    EXPECT_EQ(c, 'x');
    dseterr(0);
    EXPECT_EQ(hclose(fh), 0);
}

TEST_F(Transfer, WrittenBytesReadBackAfterASeek) {
    int16_t fh = -1;
    ASSERT_EQ(hcreate(&fh, "new"), 0);
    const char text[] = "hello, table";
    // sizeof counts the terminating zero, so 13 bytes are written. Offset 7 is the t of table; the
    // read fills 5 of the 6 zeroed bytes and leaves a terminator for the string comparison.
    EXPECT_EQ(hwrite(fh, text, sizeof text), 0);
    EXPECT_EQ(hseek(fh, 7), 0);
    char back[6] = {};
    EXPECT_EQ(hread(fh, back, 5), 0);
    EXPECT_STREQ(back, "table");
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(testutil::read_text("new"), std::string(text, sizeof text));
}

TEST_F(Transfer, ShortWriteIsMinusOneWithoutATraceLineAndKeepsTheWrittenBytes) {
    int16_t fh = -1;
    ASSERT_EQ(hcreate(&fh, "full"), 0);
    // The next write reports no DOS error but stores only 3 of its bytes. hwrite has to notice the
    // shortfall from the count, and the 3 bytes stay in the file.
    tabdb::plat::fault_arm(Call::Write, 1, 0, 3);
    EXPECT_EQ(hwrite(fh, "abcdef", 6), DE_SHORTWRITE);
    EXPECT_EQ(dgeterr(), DE_SHORTWRITE);
    EXPECT_EQ(take_trace(), "");
    dseterr(0);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(testutil::read_text("full"), "abc");
}

TEST_F(Transfer, SeekBeyondTheEndIsAllowed) {
    int16_t fh = open_file(make_file("hundred", 100));
    EXPECT_EQ(hseek(fh, 1000000), 0);
    uint32_t pos = 0;
    EXPECT_EQ(htell(fh, &pos), 0);
    EXPECT_EQ(pos, 1000000u);
    uint32_t len = 0;
    EXPECT_EQ(hlen(fh, &len), 0);
    EXPECT_EQ(len, 100u) << "a seek alone does not grow the file";
    EXPECT_EQ(hclose(fh), 0);
}

// 0x80000010 is negative as a signed 32-bit number; it must go through the seek and come back from
// the tell unchanged.
TEST_F(Transfer, SeekPositionsAboveTwoGigabytesAreUnsigned) {
    int16_t fh = open_file(make_file("f", 1));
    EXPECT_EQ(hseek(fh, 0x80000010u), 0);
    uint32_t pos = 0;
    EXPECT_EQ(htell(fh, &pos), 0);
    EXPECT_EQ(pos, 0x80000010u);
    EXPECT_EQ(hclose(fh), 0);
}

TEST_F(Transfer, LengthKeepsThePosition) {
    int16_t fh = open_file(make_file("f", 1234));
    ASSERT_EQ(hseek(fh, 100), 0);
    uint32_t len = 0;
    EXPECT_EQ(hlen(fh, &len), 0);
    EXPECT_EQ(len, 1234u);
    uint32_t pos = 0;
    EXPECT_EQ(htell(fh, &pos), 0);
    EXPECT_EQ(pos, 100u);
    EXPECT_EQ(hclose(fh), 0);
}

// The measure fails with DOS error 6, a bad handle. The pending error then stops the seek back
// before it reaches the platform: it leaves its own trace line, but the Seek count stays at 2. The
// position is still 100 because the measure did not move it.
TEST_F(Transfer, FailedLengthStillSeeksBackAndTracesTheSeekEntry) {
    int16_t fh = open_file(make_file("f", 1234));
    ASSERT_EQ(hseek(fh, 100), 0);
    tabdb::plat::fault_arm(Call::Length, 1, 6);
    uint32_t len = 77;
    EXPECT_EQ(hlen(fh, &len), DE_BADHANDLE);
    EXPECT_EQ(len, 77u) << "no length on failure";
    EXPECT_EQ(take_trace(), "hlen\t121\t-13\nhseek\t94\t-13\n");
    EXPECT_EQ(tabdb::plat::call_count(Call::Seek), 2) << "the test's seek and the tell; no seek back";
    dseterr(0);
    uint32_t pos = 0;
    EXPECT_EQ(htell(fh, &pos), 0);
    EXPECT_EQ(pos, 100u);
    EXPECT_EQ(hclose(fh), 0);
}

// The tell is the first step of hlen. Its failure is traced by htell first and then by hlen, and
// ends the call before anything is measured.
TEST_F(Transfer, FailedTellInsideLengthLeavesBothLines) {
    int16_t fh = open_file(make_file("f", 10));
    tabdb::plat::fault_arm(Call::Seek, 1, 1);
    uint32_t len = 0;
    EXPECT_EQ(hlen(fh, &len), DE_BADFUNC);
    EXPECT_EQ(take_trace(), "htell\t111\t-12\nhlen\t106\t-12\n");
    EXPECT_EQ(tabdb::plat::call_count(Call::Length), 0) << "no measure after the failed tell";
    dseterr(0);
    EXPECT_EQ(hclose(fh), 0);
}

TEST_F(Transfer, CreateCutsAnExistingFileToNothing) {
    make_file("old", 500);
    int16_t fh = -1;
    EXPECT_EQ(hcreate(&fh, "old"), 0);
    EXPECT_GE(fh, 0);
    uint32_t len = 99;
    EXPECT_EQ(hlen(fh, &len), 0);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_TRUE(testutil::read_file("old").empty());
}

// The name is checked first, so no platform call is made and the output keeps the 42 it held.
TEST_F(Transfer, CreateOfAnEmptyNameFailsBeforeAnyFileCall) {
    int16_t fh = 42;
    EXPECT_EQ(hcreate(&fh, ""), DE_NONAME);
    EXPECT_EQ(fh, 42);
    EXPECT_EQ(take_trace(), "hcreate\t111\t-14\n");
    EXPECT_EQ(tabdb::plat::call_count(Call::Create), 0);
}

TEST_F(Transfer, OpenOfAnEmptyNameFailsBeforeAnyFileCall) {
    int16_t fh = 42;
    uint8_t flags = 0;
    EXPECT_EQ(hopen(&fh, "", 0, &flags), DE_NONAME);
    EXPECT_EQ(take_trace(), "init\t1073\t-14\n");
    EXPECT_EQ(tabdb::plat::call_count(Call::Open), 0);
}

// Once the platform open has been tried, a failure stores -1 in the output, unlike a failed
// hcreate, which leaves it as it was.
TEST_F(Transfer, OpenOfAMissingFileIsNoFileWithHandleMinusOne) {
    int16_t fh = 42;
    uint8_t flags = 0;
    EXPECT_EQ(hopen(&fh, "missing.dbf", 0, &flags), DE_NOFILE);
    EXPECT_EQ(fh, -1);
    EXPECT_EQ(take_trace(), "init\t1137\t-5\n");
}

// A missing directory gets its own code, -39, where a missing file in an existing directory gives
// -5.
TEST_F(Transfer, MissingDirectoryIsNoPath) {
    int16_t fh = 42;
    uint8_t flags = 0;
    EXPECT_EQ(hopen(&fh, "nodir/t.dbf", 0, &flags), DE_NOPATH);
    EXPECT_EQ(fh, -1);
    EXPECT_EQ(take_trace(), "init\t1139\t-39\n");
    dseterr(0);
    fh = 42;
    EXPECT_EQ(hcreate(&fh, "nodir/t.dbf"), DE_NOPATH);
    EXPECT_EQ(fh, 42) << "hcreate leaves its output alone on failure";
    EXPECT_EQ(take_trace(), "hcreate\t130\t-39\n");
}

// hclose does its work even with a code pending, so it meets the bad handle itself, and -13 takes
// the place of the -2 set before.
TEST_F(Transfer, CloseOfAClosedHandleIsBadHandleEvenWithAnErrorPending) {
    int16_t fh = open_file(make_file("f", 1));
    ASSERT_EQ(hclose(fh), 0);
    dseterr(DE_SHORTREAD);
    EXPECT_EQ(hclose(fh), DE_BADHANDLE);
    EXPECT_EQ(dgeterr(), DE_BADHANDLE) << "the refusal replaces the pending code";
    EXPECT_EQ(take_trace(), "init\t806\t-13\n");
}

TEST_F(Transfer, CloseWorksWhileAnErrorIsPending) {
    int16_t fh = open_file(make_file("f", 1));
    dseterr(DE_SHORTREAD);
    EXPECT_EQ(hclose(fh), DE_SHORTREAD) << "returns the code it found";
    // The returned code is the old one and does not tell whether the close took place, so the
    // handle itself is asked.
    EXPECT_FALSE(tabdb::plat::handle_in_use(fh));
}

}  // namespace
