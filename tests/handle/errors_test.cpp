// The error mapping of every file call, the argument checks and the pending
// error at each entry site, all through faults injected into the platform.
#include <functional>
#include <string>

#include "handle_fixture.h"

using tabdb::plat::Call;

namespace {

// Holds one open 64-byte file for the whole test, so many table rows can run against the same
// handle. The cases depend on injected faults and pending errors not carrying over from one to the
// next, which the tests ensure by clearing both.
class Errors : public HandleTest {
protected:
    void SetUp() override {
        HandleTest::SetUp();
        make_file("f", 64);
        fh_ = open_file("f");
        // The trace of the setup's own calls is thrown away here, since the tests compare the
        // trace from its first byte.
        take_trace();
        tabdb::plat::fault_clear();
    }
    void TearDown() override {
        // An armed fault could otherwise strike this close and leave the file open.
        tabdb::plat::fault_clear();
        hclose(fh_);
        HandleTest::TearDown();
    }
    int16_t fh_ = -1;

    // No platform call but the trace line's own append.
    static void expect_no_file_call() {
        // The counts are compared with zero, not with an earlier reading, so a test has to call
        // fault_clear just before the operation it checks. Otherwise the setup's own calls would
        // count against it.
        for (int k = 0; k < int(Call::Count_); ++k) {
            if (Call(k) == Call::Append) continue;
            EXPECT_EQ(tabdb::plat::call_count(Call(k)), 0) << "call kind " << k;
        }
    }
};

// One operation of the layer, run on the fixture's open handle.
using Operation = std::function<int16_t(int16_t fh)>;

// Pairs an operation with the name shown when a case fails. `run` hands back the layer's own
// status, so a pending warning comes through as well as an error.
struct Op {
    const char *name;
    Operation run;
};

// Ignores the fixture's handle and closes the one it made, so a run that succeeds leaves nothing
// open. The status returned is that of hcreate, not of the close.
const Op kCreate{"hcreate", [](int16_t) {
                     int16_t h = -1;
                     int16_t rc = hcreate(&h, "made");
                     if (rc == 0) hclose(h);
                     return rc;
                 }};
// Opens "g", which the fixture does not make. A test that lets this reach the platform has to
// create the file first; the pending-error test need not, as it is refused earlier.
const Op kOpen{"hopen", [](int16_t) {
                   int16_t h = 0;
                   uint8_t flags = 0;
                   int16_t rc = hopen(&h, "g", OPEN_SHARED, &flags);
                   if (rc == 0) hclose(h);
                   return rc;
               }};
// Works on the fixture's own handle, so it is run only with a fault armed. A close that succeeded
// would take the handle away from the rows after it and from TearDown.
const Op kClose{"hclose", [](int16_t fh) { return hclose(fh); }};
const Op kRead{"hread", [](int16_t fh) {
                   char buf[4];
                   return hread(fh, buf, 4);
               }};
const Op kWrite{"hwrite", [](int16_t fh) { return hwrite(fh, "abcd", 4); }};
const Op kSeek{"hseek", [](int16_t fh) { return hseek(fh, 8); }};
const Op kTell{"htell", [](int16_t fh) {
                   uint32_t pos;
                   return htell(fh, &pos);
               }};
const Op kLength{"hlen", [](int16_t fh) {
                     uint32_t len;
                     return hlen(fh, &len);
                 }};
const Op kFlush{"hflush", [](int16_t fh) { return hflush(fh); }};
// There is no matching unlock: each test that runs this expects it to fail, so no lock is left to
// release.
const Op kLock{"hlock", [](int16_t fh) { return hlock(fh, HLOCK_LOCK, 0, 1); }};

// One injected platform error and what must come of it: `code` is both the value returned and the
// error left pending afterwards.
struct MapCase {
    const Op *op;
    Call call;
    uint16_t version;  // the system version the case runs under
    uint16_t dos;
    int16_t code;
    const char *line;  // the first trace line
};

constexpr uint16_t k330 = 0x031E;
constexpr uint16_t k320 = 0x0314;

// The mapping belongs to each call: error 4 is DE_NOHANDLE for create and open, but has no name of
// its own for read. An error without a name becomes the error number minus 16384, so 4 gives
// -16380 and 32 gives -16352. Each call has at least one such row, to pin its last branch.
const MapCase kMapCases[] = {
    {&kCreate, Call::Create, k330, 3, DE_NOPATH, "hcreate\t130\t-39\n"},
    {&kCreate, Call::Create, k330, 4, DE_NOHANDLE, "hcreate\t132\t-8\n"},
    {&kCreate, Call::Create, k330, 5, DE_ACCESS, "hcreate\t134\t-40\n"},
    {&kCreate, Call::Create, k330, 2, -16382, "hcreate\t136\t-16382\n"},
    {&kOpen, Call::Open, k330, 2, DE_NOFILE, "init\t1137\t-5\n"},
    {&kOpen, Call::Open, k330, 3, DE_NOPATH, "init\t1139\t-39\n"},
    {&kOpen, Call::Open, k330, 4, DE_NOHANDLE, "init\t1141\t-8\n"},
    {&kOpen, Call::Open, k330, 5, DE_ACCESS, "init\t1143\t-40\n"},
    {&kOpen, Call::Open, k330, 12, DE_ACCESSMODE, "init\t1145\t-41\n"},
    {&kOpen, Call::Open, k330, 32, -16352, "init\t1147\t-16352\n"},
    {&kClose, Call::Close, k330, 6, DE_BADHANDLE, "init\t806\t-13\n"},
    {&kClose, Call::Close, k330, 5, -16379, "init\t808\t-16379\n"},
    {&kRead, Call::Read, k330, 5, DE_ACCESS, "hread\t132\t-40\n"},
    {&kRead, Call::Read, k330, 6, DE_BADHANDLE, "hread\t134\t-13\n"},
    {&kRead, Call::Read, k330, 4, -16380, "hread\t136\t-16380\n"},
    {&kWrite, Call::Write, k330, 5, DE_ACCESS, "hwrite\t125\t-40\n"},
    {&kWrite, Call::Write, k330, 6, DE_BADHANDLE, "hwrite\t127\t-13\n"},
    {&kWrite, Call::Write, k330, 39, -16345, "hwrite\t129\t-16345\n"},
    {&kSeek, Call::Seek, k330, 1, DE_BADFUNC, "hseek\t108\t-12\n"},
    {&kSeek, Call::Seek, k330, 6, DE_BADHANDLE, "hseek\t110\t-13\n"},
    {&kSeek, Call::Seek, k330, 31, -16353, "hseek\t112\t-16353\n"},
    {&kTell, Call::Seek, k330, 1, DE_BADFUNC, "htell\t111\t-12\n"},
    {&kTell, Call::Seek, k330, 6, DE_BADHANDLE, "htell\t113\t-13\n"},
    {&kTell, Call::Seek, k330, 31, -16353, "htell\t115\t-16353\n"},
    {&kLength, Call::Length, k330, 1, DE_BADFUNC, "hlen\t119\t-12\n"},
    {&kLength, Call::Length, k330, 6, DE_BADHANDLE, "hlen\t121\t-13\n"},
    {&kLength, Call::Length, k330, 31, -16353, "hlen\t123\t-16353\n"},
    {&kFlush, Call::Duplicate, k320, 4, DE_NOHANDLE, "hflush\t102\t-8\n"},
    {&kFlush, Call::Duplicate, k320, 6, DE_BADHANDLE, "hflush\t104\t-13\n"},
    {&kFlush, Call::Duplicate, k320, 8, -16376, "hflush\t106\t-16376\n"},
    {&kFlush, Call::Close, k320, 6, DE_BADHANDLE, "hflush\t118\t-13\n"},
    {&kFlush, Call::Close, k320, 31, -16353, "hflush\t120\t-16353\n"},
    {&kFlush, Call::Commit, k330, 6, DE_BADHANDLE, "hflush\t134\t-13\n"},
    {&kFlush, Call::Commit, k330, 31, -16353, "hflush\t136\t-16353\n"},
    {&kLock, Call::Lock, k330, 1, DE_BADFUNC, "hlock\t142\t-12\n"},
    {&kLock, Call::Lock, k330, 6, DE_BADHANDLE, "hlock\t144\t-13\n"},
    {&kLock, Call::Lock, k330, 33, DE_LOCKED, "hlock\t146\t-37\n"},
    {&kLock, Call::Lock, k330, 36, DE_SHAREBUF, "hlock\t148\t-38\n"},
    {&kLock, Call::Lock, k330, 32, -16352, "hlock\t150\t-16352\n"},
};

TEST_F(Errors, EveryPlatformErrorMapsToItsCodeAndSite) {
    make_file("g", 8);
    for (const MapCase &c : kMapCases) {
        SCOPED_TRACE(std::string(c.op->name) + " error " + std::to_string(c.dos));
        tabdb::plat::set_version(c.version);
        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(c.call, 1, c.dos);
        EXPECT_EQ(c.op->run(fh_), c.code);
        EXPECT_EQ(dgeterr(), c.code);
        const std::string trace = take_trace();
        // Only the start of the trace is compared, so further lines may follow the first one.
        EXPECT_EQ(trace.substr(0, std::string(c.line).size()), c.line) << trace;
        // Without this the next row would stop at its entry check and never meet its fault.
        dseterr(0);
    }
    tabdb::plat::fault_clear();
    // The hclose rows come early in the table and the later rows reuse the same handle, so a
    // faulted close must not really release it.
    EXPECT_TRUE(tabdb::plat::handle_in_use(fh_)) << "faulted closes left the handle open";
}

struct NullCase {
    const char *name;
    std::function<int16_t(int16_t fh)> run;
    const char *line;
};

// Each row leaves out one pointer and keeps the other arguments usable, so the refusal can only
// come from that pointer. All pointers of one function share a site, as the three hopen rows show.
const NullCase kNullCases[] = {
    {"hcreate handle", [](int16_t) { return hcreate(nullptr, "x"); }, "hcreate\t107\t-21\n"},
    {"hcreate path", [](int16_t) {
         int16_t h;
         return hcreate(&h, nullptr);
     }, "hcreate\t107\t-21\n"},
    {"hopen handle", [](int16_t) {
         uint8_t fl = 0;
         return hopen(nullptr, "f", 0, &fl);
     }, "init\t1069\t-21\n"},
    {"hopen path", [](int16_t) {
         int16_t h;
         uint8_t fl = 0;
         return hopen(&h, nullptr, 0, &fl);
     }, "init\t1069\t-21\n"},
    {"hopen flags", [](int16_t) {
         int16_t h;
         return hopen(&h, "f", 0, nullptr);
     }, "init\t1069\t-21\n"},
    {"hread", [](int16_t fh) { return hread(fh, nullptr, 1); }, "hread\t112\t-21\n"},
    {"hwrite", [](int16_t fh) { return hwrite(fh, nullptr, 1); }, "hwrite\t104\t-21\n"},
    {"htell", [](int16_t fh) { return htell(fh, nullptr); }, "htell\t97\t-21\n"},
    {"hlen", [](int16_t fh) { return hlen(fh, nullptr); }, "hlen\t101\t-21\n"},
};

TEST_F(Errors, MissingPointerArgumentsAreNullArgBeforeAnyFileCall) {
    for (const NullCase &c : kNullCases) {
        SCOPED_TRACE(c.name);
        tabdb::plat::fault_clear();
        EXPECT_EQ(c.run(fh_), DE_NULLARG);
        EXPECT_EQ(take_trace(), c.line);
        expect_no_file_call();
        dseterr(0);
    }
}

// Here `line` is the entire trace expected, not just its beginning as in MapCase.
struct EntryCase {
    const Op *op;
    const char *line;
};

// hclose has no row because a pending error does not stop it. The last field is the pending code
// itself, -4 for DE_POSITION, and the site comes before the one for null pointers: 106 against 112
// in hread.
const EntryCase kEntryCases[] = {
    {&kCreate, "hcreate\t101\t-4\n"}, {&kOpen, "init\t1063\t-4\n"},
    {&kRead, "hread\t106\t-4\n"},     {&kWrite, "hwrite\t99\t-4\n"},
    {&kSeek, "hseek\t94\t-4\n"},      {&kTell, "htell\t91\t-4\n"},
    {&kLength, "hlen\t95\t-4\n"},     {&kFlush, "hflush\t90\t-4\n"},
    {&kLock, "hlock\t118\t-4\n"},
};

TEST_F(Errors, APendingErrorStopsEveryOperationButCloseAtItsEntrySite) {
    for (const EntryCase &c : kEntryCases) {
        SCOPED_TRACE(c.op->name);
        tabdb::plat::fault_clear();
        // Set afresh for each row, so the loop needs no clearing between rows, only once after the
        // last.
        dseterr(DE_POSITION);
        EXPECT_EQ(c.op->run(fh_), DE_POSITION);
        EXPECT_EQ(dgeterr(), DE_POSITION);
        EXPECT_EQ(take_trace(), c.line);
        expect_no_file_call();
    }
    dseterr(0);
}

TEST_F(Errors, PointerChecksComeAfterThePendingError) {
    dseterr(DE_POSITION);
    // Both faults are present at once; site 106 rather than 112 shows which check ran first.
    EXPECT_EQ(hread(fh_, nullptr, 1), DE_POSITION);
    EXPECT_EQ(take_trace(), "hread\t106\t-4\n");
    dseterr(0);
}

// A pending warning, unlike an error, lets the operation run, and is then returned in place of 0.
// Callers therefore cannot take each nonzero status as a failure.
TEST_F(Errors, SuccessLeavesAWarningInPlace) {
    dseterr(DW_ROUNDED);
    EXPECT_EQ(kSeek.run(fh_), DW_ROUNDED);
    EXPECT_EQ(kWrite.run(fh_), DW_ROUNDED);
    EXPECT_EQ(kTell.run(fh_), DW_ROUNDED);
    EXPECT_EQ(kFlush.run(fh_), DW_ROUNDED);
    EXPECT_EQ(dgeterr(), DW_ROUNDED);
    dseterr(0);
}

TEST_F(Errors, AHandleTheSystemDoesNotKnowIsBadHandle) {
    // A real refusal, not an injected one: the errno takes the same road.
    char c;
    // Reaches the same site, 134, as the row that injects error 6 into a read; the lock below
    // likewise ends at 144.
    EXPECT_EQ(hread(999, &c, 1), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), "hread\t134\t-13\n");
    dseterr(0);
    EXPECT_EQ(hlock(999, HLOCK_LOCK, 0, 1), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), "hlock\t144\t-13\n");
    dseterr(0);
}

}  // namespace
