// The file position of a handle, which the platform layer keeps itself for
// the files it opened: reads and writes continue where the last transfer or
// seek left it, a seek beyond the end and a write there leave a gap of
// zeros, a length leaves the position alone, a duplicate shares its
// handle's position also after it is closed, and every seek, read and write
// still passes the fault seam and reports its DOS error as before.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "handle/handle_fixture.h"

namespace {

using tabdb::plat::Call;

class Position : public HandleTest {
protected:
    // Goes through htell, which passes the fault seam as one Seek call, so tests that count Seek
    // calls must add one for each use.
    uint32_t where(int16_t fh) {
        uint32_t pos = 0;
        EXPECT_EQ(htell(fh, &pos), 0);
        return pos;
    }
    // Goes through hlen, which tells the position, measures, and seeks back: two Seek calls and
    // one Length call at the seam when nothing fails.
    uint32_t length(int16_t fh) {
        uint32_t len = 0;
        EXPECT_EQ(hlen(fh, &len), 0);
        return len;
    }
    // Expects all n bytes to arrive: a short read returns DE_SHORTREAD and fails the test here.
    // The position moves on by n, so the order of these calls matters in the tests below.
    std::vector<uint8_t> read_bytes(int16_t fh, uint16_t n) {
        std::vector<uint8_t> bytes(n);
        EXPECT_EQ(hread(fh, bytes.data(), n), 0);
        return bytes;
    }
    // The bytes make_file puts at offsets from to from + n - 1, so a read can be checked against
    // the place it should have come from: counting(100, 5) is 100 to 104. The modulus must stay
    // the same as in make_file.
    static std::vector<uint8_t> counting(size_t from, size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((from + i) % 251);
        return bytes;
    }
};

// The file ends at 10 and the write starts at 100, so bytes 10 to 99 are the gap of 90 zeros and
// the new end is 100 + 2 = 102.
TEST_F(Position, AWriteAfterASeekBeyondTheEndLeavesAGapOfZeros) {
    int16_t fh = open_file(make_file("f", 10));
    ASSERT_EQ(hseek(fh, 100), 0);
    ASSERT_EQ(hwrite(fh, "xy", 2), 0);
    EXPECT_EQ(where(fh), 102u);
    EXPECT_EQ(length(fh), 102u);
    EXPECT_EQ(where(fh), 102u) << "the length leaves the position";
    uint8_t past[4];
    EXPECT_EQ(hread(fh, past, sizeof past), DE_SHORTREAD) << "nothing lies behind the write";
    // The short read leaves its code pending, and hclose returns a code it finds pending, so it is
    // cleared before the close is expected to give 0.
    dseterr(0);
    EXPECT_EQ(hclose(fh), 0);

    const std::vector<uint8_t> bytes = testutil::read_file("f");
    ASSERT_EQ(bytes.size(), 102u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), counting(0, 10));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 100),
              std::vector<uint8_t>(90, 0));
    EXPECT_EQ(bytes[100], 'x');
    EXPECT_EQ(bytes[101], 'y');
}

// Reads and writes move one position: 3 bytes read lead to 3, the write covers 3 and 4, and the
// next read takes 5, 6 and 7 and ends at 8.
TEST_F(Position, ReadsAndWritesContinueWhereTheLastTransferEnded) {
    int16_t fh = open_file(make_file("f", 20));
    EXPECT_EQ(read_bytes(fh, 3), counting(0, 3));
    ASSERT_EQ(hwrite(fh, "AB", 2), 0);
    EXPECT_EQ(read_bytes(fh, 3), counting(5, 3));
    EXPECT_EQ(where(fh), 8u);
    ASSERT_EQ(hseek(fh, 2), 0);
    // Bytes 2 and 5 are still the file's own; the two letters replaced 3 and 4 in place.
    EXPECT_EQ(read_bytes(fh, 4), (std::vector<uint8_t>{2, 'A', 'B', 5}));
    EXPECT_EQ(hclose(fh), 0);
}

// Only 4 of the 8 bytes asked for exist from offset 6 on, so the position must end at 10 and not
// at 14.
TEST_F(Position, AShortReadMovesThePositionByTheBytesThatArrived) {
    int16_t fh = open_file(make_file("f", 10));
    ASSERT_EQ(hseek(fh, 6), 0);
    uint8_t buf[8];
    EXPECT_EQ(hread(fh, buf, sizeof buf), DE_SHORTREAD);
    dseterr(0);
    EXPECT_EQ(where(fh), 10u);
    EXPECT_EQ(hclose(fh), 0);
}

// The first read ends at 105. If the length left the position at the end of the file, the second
// read would come up short instead of giving 105 to 109.
TEST_F(Position, ReadsAfterALengthContinueAtThePositionBefore) {
    int16_t fh = open_file(make_file("f", 1234));
    ASSERT_EQ(hseek(fh, 100), 0);
    EXPECT_EQ(read_bytes(fh, 5), counting(100, 5));
    EXPECT_EQ(length(fh), 1234u);
    EXPECT_EQ(read_bytes(fh, 5), counting(105, 5));
    EXPECT_EQ(hclose(fh), 0);
}

// Both opens are shared, since the default mode would keep the second one out. The write at 40
// makes the file 41 bytes long although a has done nothing yet, so a's length and its seek from
// the end must ask for the size anew.
TEST_F(Position, LengthAndSeekFromTheEndSeeWhatAnotherHandleWrote) {
    make_file("f", 10);
    int16_t a = open_file("f", OPEN_SHARED);
    int16_t b = open_file("f", OPEN_SHARED);
    ASSERT_EQ(hseek(b, 40), 0);
    ASSERT_EQ(hwrite(b, "z", 1), 0);
    EXPECT_EQ(length(a), 41u);
    uint32_t pos = 0;
    EXPECT_EQ(tabdb::plat::seek(a, -1, tabdb::plat::kSeekEnd, &pos), 0);
    EXPECT_EQ(pos, 40u);
    EXPECT_EQ(read_bytes(a, 1), std::vector<uint8_t>{'z'});
    EXPECT_EQ(hclose(a), 0);
    EXPECT_EQ(hclose(b), 0);
}

// From position 2 a step of -5 would lead to -3, and from the end of 10 bytes a step of -11 would
// lead to -1. Both give DOS error 1 and leave 2 in place, which the following step of 3 to 5
// confirms. These calls go straight to the platform layer, so no library error is left pending for
// the close.
TEST_F(Position, ASeekBeforeTheStartIsRefusedAndKeepsThePosition) {
    int16_t fh = open_file(make_file("f", 10));
    ASSERT_EQ(hseek(fh, 2), 0);
    uint32_t pos = 0;
    EXPECT_EQ(tabdb::plat::seek(fh, -5, tabdb::plat::kSeekCur, &pos), 1);
    EXPECT_EQ(tabdb::plat::seek(fh, -11, tabdb::plat::kSeekEnd, &pos), 1);
    EXPECT_EQ(where(fh), 2u);
    EXPECT_EQ(tabdb::plat::seek(fh, 3, tabdb::plat::kSeekCur, &pos), 0);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(tabdb::plat::seek(fh, 0, 3, &pos), 1) << "no such origin";
    EXPECT_EQ(hclose(fh), 0);
}

// The shared position runs 4, 6, 8, then 15 by the seek, 17 after the read that follows the
// duplicate's close, and 18 after the write. The letter therefore lands at offset 17.
TEST_F(Position, ADuplicateSharesThePositionAlsoAfterItIsClosed) {
    int16_t fh = open_file(make_file("f", 20));
    ASSERT_EQ(hseek(fh, 4), 0);
    int16_t dup = -1;
    ASSERT_EQ(tabdb::plat::duplicate(fh, &dup), 0);
    EXPECT_EQ(where(dup), 4u) << "the duplicate starts where its handle stood";
    EXPECT_EQ(read_bytes(dup, 2), counting(4, 2));
    EXPECT_EQ(read_bytes(fh, 2), counting(6, 2)) << "one position moves for both";
    ASSERT_EQ(hseek(fh, 15), 0);
    EXPECT_EQ(where(dup), 15u);
    EXPECT_EQ(tabdb::plat::close(dup), 0);
    EXPECT_EQ(read_bytes(fh, 2), counting(15, 2));
    ASSERT_EQ(hwrite(fh, "q", 1), 0);
    EXPECT_EQ(where(fh), 18u);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(testutil::read_file("f")[17], 'q');
}

// A position kept under the handle number must not outlive the close, or the second file would be
// read from 30 on.
TEST_F(Position, AHandleNumberOpenedAgainStartsAtTheBeginning) {
    make_file("a", 50);
    make_file("b", 50);
    int16_t first = open_file("a");
    ASSERT_EQ(hseek(first, 30), 0);
    ASSERT_EQ(hclose(first), 0);
    int16_t second = open_file("b");
    // The test depends on getting the same number again; with another one, a position left over
    // from the first open would not show.
    ASSERT_EQ(second, first) << "the system gives the lowest free number";
    EXPECT_EQ(where(second), 0u);
    EXPECT_EQ(read_bytes(second, 3), counting(0, 3));
    EXPECT_EQ(hclose(second), 0);
}

TEST_F(Position, APositionAboveTwoGigabytesIsWrittenAndReadThere) {
    int16_t fh = open_file(make_file("f", 1));
    // Above 0x7FFFFFFF, so it would turn negative if it were handled as a signed 32-bit offset
    // anywhere on the way.
    constexpr uint32_t kFar = 0x80000010u;
    ASSERT_EQ(hseek(fh, kFar), 0);
    ASSERT_EQ(hwrite(fh, "far", 3), 0);
    EXPECT_EQ(where(fh), kFar + 3);
    EXPECT_EQ(length(fh), kFar + 3);
    ASSERT_EQ(hseek(fh, kFar + 1), 0);
    EXPECT_EQ(read_bytes(fh, 2), (std::vector<uint8_t>{'a', 'r'}));
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(std::filesystem::file_size("f"), uint64_t(kFar) + 3);
}

// The counts start from zero after the open. The calls up to the first fault lead the position
// from 3 over 4 (one byte read) to 5 (one byte written), which is where the failed calls must
// leave it.
TEST_F(Position, EverySeekReadAndWriteStillPassesTheFaultSeam) {
    int16_t fh = open_file(make_file("f", 10));
    tabdb::plat::fault_clear();
    ASSERT_EQ(hseek(fh, 3), 0);
    where(fh);
    length(fh);
    read_bytes(fh, 1);
    ASSERT_EQ(hwrite(fh, "w", 1), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Seek), 4) << "hseek, htell, and hlen's tell and seek back";
    EXPECT_EQ(tabdb::plat::call_count(Call::Length), 1);
    EXPECT_EQ(tabdb::plat::call_count(Call::Read), 1);
    EXPECT_EQ(tabdb::plat::call_count(Call::Write), 1);

    // A failed seek reports its code and leaves the position where it was.
    tabdb::plat::fault_arm(Call::Seek, 1, tabdb::plat::kErrInvalidHandle);
    EXPECT_EQ(hseek(fh, 8), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(where(fh), 5u);
    // DOS error 0 with 0 bytes done: the call itself succeeds but writes nothing, which hwrite
    // turns into a short write. That adds no trace line, so the trace at the end holds only the
    // failed seek.
    tabdb::plat::fault_arm(Call::Write, 1, 0, 0);
    EXPECT_EQ(hwrite(fh, "w", 1), DE_SHORTWRITE);
    dseterr(0);
    EXPECT_EQ(where(fh), 5u) << "nothing was written";
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(take_trace(), "hseek\t110\t-13\n");
}

// The handle number is used again after its close on purpose: the read and the seek must be
// refused with a bad handle, not answered from a position still remembered for it.
TEST_F(Position, FailedTransfersReportTheirDosErrorsAsTheSystemGivesThem) {
    int16_t fh = open_file(make_file("f", 10), OPEN_READONLY);
    EXPECT_EQ(hwrite(fh, "x", 1), DE_BADHANDLE) << "written through a read-only open";
    dseterr(0);
    EXPECT_EQ(where(fh), 0u);
    EXPECT_EQ(hclose(fh), 0);
    uint8_t c = 0;
    EXPECT_EQ(hread(fh, &c, 1), DE_BADHANDLE) << "read through a closed handle";
    dseterr(0);
    EXPECT_EQ(hseek(fh, 1), DE_BADHANDLE) << "seek on a closed handle";
    EXPECT_EQ(take_trace(), "hwrite\t127\t-13\nhread\t134\t-13\nhseek\t110\t-13\n");
}

// Descriptors made with pipe and open never passed through the platform layer's own open, so it
// has no position for them and must use the system's. The pipe shows that transfers work where no
// position exists, the file that the system's own offset is used and moved.
TEST_F(Position, HandlesOpenedElsewhereUseTheSystemsPosition) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    uint16_t done = 0;
    EXPECT_EQ(tabdb::plat::write(int16_t(fds[1]), "pipe", 4, &done), 0);
    EXPECT_EQ(done, 4);
    char got[4] = {};
    EXPECT_EQ(tabdb::plat::read(int16_t(fds[0]), got, 4, &done), 0);
    EXPECT_EQ(std::memcmp(got, "pipe", 4), 0);
    uint32_t pos = 0;
    EXPECT_EQ(tabdb::plat::seek(int16_t(fds[0]), 0, tabdb::plat::kSeekSet, &pos), 1)
        << "a pipe has no position";
    ::close(fds[0]);
    ::close(fds[1]);

    make_file("f", 10);
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    // Moves the offset behind the platform layer's back. Reading 2 bytes from 7 must then leave
    // the system's offset at 9.
    ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
    EXPECT_EQ(tabdb::plat::read(int16_t(fd), got, 2, &done), 0);
    EXPECT_EQ(uint8_t(got[0]), 7) << "read at the system's position";
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 9) << "and moved it";
    ::close(fd);
}

}  // namespace
