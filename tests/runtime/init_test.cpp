// Library start and stop: date formats, registry sizes, the enlarged handle
// table with its marks and limits, close hooks, and failed starts.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime_fixture.h"

using tabdb::plat::Call;

namespace {

// Adds control of the process's descriptor limit and ways to fill the handle table, both with
// library handles and with descriptors the library knows nothing of.
class Init : public RuntimeTest {
protected:
    static rlim_t soft_limit() {
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        return lim.rlim_cur;
    }
    // Reads the current limits first so that the hard limit is passed back unchanged. A failed
    // assertion here returns from this helper, not from the test that called it.
    static void set_soft_limit(rlim_t n) {
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = n;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    }
    // Opens files with hopen until the platform refuses; the handles, and the
    // refusal (cleared from the last-error code).
    std::vector<int16_t> open_until_refused(int16_t *refusal) {
        std::vector<int16_t> handles;
        // The bound is above the largest table used here, so a refusal should end the loop; if
        // none came, the last status would be left in refusal for the caller to reject.
        for (int i = 0; i < 300; ++i) {
            const std::string name = "f" + std::to_string(i);
            testutil::write_file(name, std::string("x"));
            int16_t fh = -1;
            uint8_t flags = 0;
            *refusal = hopen(&fh, name.c_str(), 0, &flags);
            // Negative codes are refusals; a warning is positive and its handle is still kept.
            if (*refusal < 0) break;
            handles.push_back(fh);
        }
        dseterr(0);
        return handles;
    }
    // A descriptor the library did not open, at exactly number n.
    static int foreign_at(int n) {
        // open gives the lowest free number. When that is not n, dup2 makes the copy at n and the
        // first descriptor is closed. dup2 silently replaces whatever is open at n, so a library
        // handle there must be closed beforehand. The caller compares the result with n and closes
        // the descriptor itself.
        const int fd = ::open(".", O_RDONLY);
        if (fd == n || fd < 0) return fd;
        const int at = ::dup2(fd, n);
        ::close(fd);
        return at;
    }
};

TEST_F(Init, FewerThanFiveHandlesIsBadHandleWithTracingOff) {
    // Tracing is on before the failing call, so the missing trace file below shows that the error
    // was not logged.
    dtrace(1, kTraceName);
    EXPECT_EQ(dinit(4, 0x0F), DE_BADHANDLE);
    EXPECT_EQ(dgeterr(), DE_BADHANDLE);
    EXPECT_EQ(tabdb::datefmt, 15) << "the date format is set before the check";
    EXPECT_EQ(tabdb::slotcount, 0);
    EXPECT_FALSE(testutil::file_exists(kTraceName)) << "tracing went off first";
}

struct FormatCase {
    uint16_t flags;
    int16_t datefmt;
};

// The rows show that 2, 3, 14 and 15 are kept while 0, 16, 0x80 and 0xFF fall back to 1. In 0x0103
// the high byte is ignored, leaving 3.
const FormatCase kFormats[] = {
    {0, 1}, {2, 2}, {16, 1}, {0x80, 1}, {0x0F, 15}, {0x0E, 14}, {0x0103, 3}, {0xFF, 1},
};

TEST_F(Init, TheLowByteOfTheFlagsIsTheDateFormat) {
    for (const FormatCase &c : kFormats) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(dinit(20, c.flags), 0);
        EXPECT_EQ(tabdb::datefmt, c.datefmt);
        EXPECT_EQ(dexit(), 0);
    }
}

// One start: the arguments, the system's limit and version it runs under, and the sizes expected
// from them.
struct SizeCase {
    int16_t maxhandles;
    uint16_t flags;
    int system_total;
    uint16_t version;
    int16_t slots;
    int table;  // the handle table while started
};

// The registry has five slots fewer than the handle count in force: 21 gives 16, and 40 cut to 30
// gives 25. In the row {10, 1} the count is the requested 10, giving 5 slots although the table
// stays at 20.
const SizeCase kSizes[] = {
    {20, 0, 255, 0x070A, 15, 20},
    {10, 0, 255, 0x070A, 15, 20},   // without the flag the table decides
    {10, 1, 255, 0x070A, 5, 20},    // not above 20: nothing is installed
    {20, 1, 255, 0x070A, 15, 20},
    {21, 1, 255, 0x070A, 16, 21},
    {40, 1, 30, 0x070A, 25, 30},    // clamped to the system's total
    {40, 1, 255, 0x070A, 35, 40},
    {40, 1, 255, 0x0210, 15, 20},   // no enlarging below version 3
    {5, 0, 255, 0x070A, 15, 20},
};

TEST_F(Init, RegistrySizeFollowsTheHandleTable) {
    for (const SizeCase &c : kSizes) {
        SCOPED_TRACE(::testing::Message() << "dinit(" << c.maxhandles << ", " << c.flags
                                          << ") total " << c.system_total);
        // Total and version have to be set before dinit, which sizes the table by them.
        tabdb::plat::set_system_file_total(c.system_total);
        tabdb::plat::set_version(c.version);
        ASSERT_EQ(dinit(c.maxhandles, c.flags), 0);
        EXPECT_EQ(tabdb::slotcount, c.slots);
        EXPECT_EQ(tabdb::opencount, 0);
        EXPECT_EQ(tabdb::plat::handle_table_size(), c.table);
        EXPECT_EQ(dexit(), 0);
        EXPECT_EQ(tabdb::plat::handle_table_size(), 20) << "dexit put the table back";
        EXPECT_EQ(tabdb::slotcount, 0);
    }
}

TEST_F(Init, DefaultTableRefusesTheTwentiethHandle) {
    ASSERT_EQ(dinit(20, 0), 0);
    int16_t refusal = 0;
    std::vector<int16_t> handles = open_until_refused(&refusal);
    EXPECT_EQ(refusal, DE_NOHANDLE);
    ASSERT_FALSE(handles.empty());
    // Twenty entries are numbered 0 to 19, so 19 is the last handle that can be given out.
    EXPECT_EQ(handles.back(), 19);
    for (int16_t fh : handles) EXPECT_EQ(hclose(fh), 0);
}

TEST_F(Init, EnlargedTableHoldsFilesUpToItsLastHandleAndDexitClosesThem) {
    set_soft_limit(24);  // below the table: dinit must raise it
    // The request for 40 is cut to 30, hence 25 slots, a last handle of 29 and a descriptor limit
    // of at least 30.
    tabdb::plat::set_system_file_total(30);
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    EXPECT_EQ(tabdb::slotcount, 25);
    EXPECT_GE(soft_limit(), 30u);

    int16_t refusal = 0;
    std::vector<int16_t> handles = open_until_refused(&refusal);
    EXPECT_EQ(refusal, DE_NOHANDLE);
    ASSERT_FALSE(handles.empty());
    EXPECT_EQ(handles.back(), 29);
    for (int16_t h = 20; h <= 29; ++h) EXPECT_TRUE(tabdb::plat::handle_in_use(h)) << h;
    // Leaves an error pending so that the check after dexit proves it was cleared.
    dseterr(DE_POSITION);

    EXPECT_EQ(dexit(), 0);
    EXPECT_EQ(dgeterr(), 0);
    for (int16_t fh : handles) EXPECT_FALSE(tabdb::plat::handle_in_use(fh)) << fh;
    EXPECT_EQ(tabdb::plat::handle_table_size(), 20);
    EXPECT_EQ(soft_limit(), 24u) << "the process's limit is back";
}

TEST_F(Init, ForeignHandleFromTwentyUpStopsDexitUntilItIsClosed) {
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    dtrace(1, kTraceName);
    int16_t refusal = 0;
    std::vector<int16_t> mine = open_until_refused(&refusal);  // up to 39
    ASSERT_EQ(mine.back(), 39);
    // Handle 25 goes back through the library first, so the descriptor placed there next is not
    // counted as one of the library's own.
    ASSERT_EQ(hclose(25), 0);
    ASSERT_EQ(foreign_at(25), 25);
    // Drops the lines gathered so far, leaving the next take_trace with what dexit writes.
    take_trace();

    // A refused dexit has already closed the library's own files, but the table and registry stay,
    // so it can be called again once the foreign handle is gone.
    EXPECT_EQ(dexit(), DE_FOREIGN);
    EXPECT_EQ(take_trace(), "init\t504\t-45\n");
    EXPECT_EQ(tabdb::plat::handle_table_size(), 40) << "the enlarged table stays";
    EXPECT_EQ(tabdb::slotcount, 35) << "the registry stays";
    for (int16_t fh : mine)
        if (fh != 25) {
            EXPECT_FALSE(tabdb::plat::handle_in_use(fh)) << "library handle " << fh;
        }
    EXPECT_TRUE(tabdb::plat::handle_in_use(25));

    ::close(25);
    EXPECT_EQ(dexit(), 0);
    EXPECT_EQ(tabdb::plat::handle_table_size(), 20);
    EXPECT_EQ(tabdb::slotcount, 0);
}

TEST_F(Init, ForeignHandlesBelowTwentyDoNotStopDexit) {
    // Number 12 also fits in the default table of 20, so the table can shrink with it still open.
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    ASSERT_EQ(foreign_at(12), 12);
    EXPECT_EQ(dexit(), 0);
    EXPECT_TRUE(tabdb::plat::handle_in_use(12)) << "not the library's to close";
    ::close(12);
}

TEST_F(Init, CreatedFilesAreNotTheLibrarysToClose) {
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    int16_t fh = -1;
    // Unlike the files from hopen in the tests above, one made by hcreate survives dexit and must
    // be closed by its creator.
    ASSERT_EQ(hcreate(&fh, "made"), 0);
    EXPECT_EQ(dexit(), 0);
    EXPECT_TRUE(tabdb::plat::handle_in_use(fh));
    EXPECT_EQ(hclose(fh), 0);
}

struct AllocCase {
    int16_t maxhandles;
    uint16_t flags;
    int nth;  // the allocation that fails
};

// An enlarged start makes three allocations in this order, so each row stops it one step later and
// has more to undo.
const AllocCase kAllocCases[] = {
    {20, 0, 1},                // the registry
    {40, DINIT_BIGTABLE, 1},   // the handle table
    {40, DINIT_BIGTABLE, 2},   // the marks
    {40, DINIT_BIGTABLE, 3},   // the registry after installing the table
};

TEST_F(Init, FailedAllocationLeavesNothingInstalled) {
    for (const AllocCase &c : kAllocCases) {
        SCOPED_TRACE(::testing::Message() << "dinit(" << c.maxhandles << ", " << c.flags
                                          << ") allocation " << c.nth);
        // Each case needs its allocation count to start from zero, since the count is compared
        // with nth below.
        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(Call::Alloc, c.nth, 8);
        EXPECT_EQ(dinit(c.maxhandles, c.flags), DE_NOMEM);
        EXPECT_EQ(dgeterr(), DE_NOMEM);
        // A count equal to nth shows that nothing more was allocated after the failure.
        EXPECT_EQ(tabdb::plat::call_count(Call::Alloc), c.nth) << "stopped at the failure";
        EXPECT_EQ(tabdb::plat::handle_table_size(), 20);
        EXPECT_EQ(tabdb::slotcount, 0);
        dseterr(0);
        tabdb::plat::fault_clear();
        ASSERT_EQ(dinit(c.maxhandles, c.flags), 0) << "a later start works";
        ASSERT_EQ(dexit(), 0);
    }
}

// A close hook that records what it saw and frees the slot as dclose does.
std::vector<int16_t> hooked;
// Runs parallel to hooked: entry i is the error pending when hooked[i] was closed.
std::vector<int16_t> errors_seen;
// Reads the error before dunregister, so freeing the slot cannot affect the value recorded.
int16_t recording_hook(int16_t handle) {
    hooked.push_back(handle);
    errors_seen.push_back(dgeterr());
    tabdb::dunregister(handle);
    return 0;
}

// Registers tables without opening real ones and watches their closing through the hook; the
// records are globals, so they are emptied for each test.
class Hooks : public Init {
protected:
    void SetUp() override {
        Init::SetUp();
        hooked.clear();
        errors_seen.clear();
    }
    // Needs a started library, and on a fresh registry fills slots 0 to count - 1. The hook must
    // be set after dinit, which empties the hooks; a count of 0 sets the hook alone.
    void register_tables(int count) {
        for (int i = 0; i < count; ++i) {
            int16_t handle = -1;
            void *block = nullptr;
            ASSERT_EQ(tabdb::dregister(&handle, tabdb::kKindTable, kBlockSize, &block), 0);
        }
        tabdb::closehooks[tabdb::kKindTable] = recording_hook;
    }
};

TEST_F(Hooks, DexitClosesEveryRegisteredTableWithTheErrorCleared) {
    ASSERT_EQ(dinit(20, 0), 0);
    register_tables(3);
    // Slots 0, 1 and 2 were taken; freeing 1 means the hook should see 0 and 2 and skip the gap.
    tabdb::dunregister(1);
    dseterr(DE_POSITION);
    EXPECT_EQ(dexit(), 0);
    EXPECT_EQ(hooked, (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(errors_seen, (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(tabdb::opencount, 0);
    EXPECT_EQ(dgeterr(), 0);
}

TEST_F(Hooks, DinitEmptiesTheHooks) {
    ASSERT_EQ(dinit(20, 0), 0);
    register_tables(0);
    ASSERT_EQ(dexit(), 0);
    ASSERT_EQ(dinit(20, 0), 0);
    EXPECT_EQ(tabdb::closehooks[tabdb::kKindTable], nullptr);
}

TEST_F(Hooks, SecondDinitClosesWhatTheFirstLeftOpen) {
    ASSERT_EQ(dinit(20, 0), 0);
    register_tables(2);
    // The old tables have to be closed before the hooks are emptied, or the hook would not record
    // them. The new registry has 10 - 5 = 5 slots.
    ASSERT_EQ(dinit(10, 1), 0);
    EXPECT_EQ(hooked, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(tabdb::slotcount, 5);
    EXPECT_EQ(tabdb::opencount, 0);
    EXPECT_EQ(tabdb::closehooks[tabdb::kKindTable], nullptr);
}

TEST_F(Hooks, SecondDinitClosesTheLibrarysHandlesAndRestartsTheTable) {
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    int16_t refusal = 0;
    std::vector<int16_t> mine = open_until_refused(&refusal);
    ASSERT_EQ(mine.back(), 39);
    ASSERT_EQ(dinit(30, DINIT_BIGTABLE), 0);
    for (int16_t fh : mine) EXPECT_FALSE(tabdb::plat::handle_in_use(fh)) << fh;
    EXPECT_EQ(tabdb::plat::handle_table_size(), 30);
    EXPECT_EQ(tabdb::slotcount, 25);
    EXPECT_EQ(dexit(), 0);
    // The saved size must stay 20 across both starts; saving it anew at the second would bring
    // back 40.
    EXPECT_EQ(tabdb::plat::handle_table_size(), 20) << "the first start's table is what returns";
}

TEST_F(Hooks, SecondDinitKeepsTheEnlargedTableWhileAForeignHandleNeedsIt) {
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    ASSERT_EQ(foreign_at(33), 33);
    // Handle 33 would not fit in a table of 20. Where dexit reports DE_FOREIGN, dinit succeeds and
    // keeps the 40 entries, so the registry gets 40 - 5 = 35 slots.
    ASSERT_EQ(dinit(20, 0), 0);
    EXPECT_EQ(tabdb::plat::handle_table_size(), 40);
    EXPECT_EQ(tabdb::slotcount, 35) << "the table in force decides";
    ::close(33);
    EXPECT_EQ(dexit(), 0);
    EXPECT_EQ(tabdb::plat::handle_table_size(), 20);
}

TEST_F(Hooks, FailedSecondDinitLeavesTheFirstRegistryAlone) {
    ASSERT_EQ(dinit(20, 0), 0);
    register_tables(1);
    // The handle count is refused before anything is closed, so the hook does not run and the open
    // table stays registered.
    EXPECT_EQ(dinit(3, 0), DE_BADHANDLE);
    EXPECT_TRUE(hooked.empty());
    EXPECT_EQ(tabdb::slotcount, 15);
    EXPECT_EQ(tabdb::opencount, 1);
}

// Starts each test with a default registry of 15 slots.
class Registry : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        start(20, 0);
    }
    // Returns the slot, or the status when registering fails. Slots are never negative and errors
    // are, so one comparison in the caller tells them apart.
    static int16_t register_one(int16_t kind = tabdb::kKindTable) {
        int16_t handle = 99;
        void *block = nullptr;
        const int16_t rc = tabdb::dregister(&handle, kind, kBlockSize, &block);
        if (rc == 0) {
            EXPECT_NE(block, nullptr);
        }
        return rc == 0 ? handle : rc;
    }
};

TEST_F(Registry, HandsOutTheLowestFreeSlotAndReusesFreedOnes) {
    for (int16_t i = 0; i < 15; ++i) EXPECT_EQ(register_one(), i);
    EXPECT_EQ(tabdb::opencount, 15);
    tabdb::dunregister(3);
    tabdb::dunregister(9);
    EXPECT_EQ(tabdb::opencount, 13);
    EXPECT_EQ(register_one(), 3);
    EXPECT_EQ(register_one(), 9);
    EXPECT_EQ(take_trace(), "");

    int16_t handle = 99;
    // Starts as a non-null pointer, as handle starts at 99, so the checks below prove that a
    // failed call overwrites both outputs.
    void *block = &handle;
    EXPECT_EQ(tabdb::dregister(&handle, tabdb::kKindTable, kBlockSize, &block), DE_NOHANDLE);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(take_trace(), "init\t709\t-8\n");
}

TEST_F(Registry, SuccessClearsAWarning) {
    dseterr(DW_ROUNDED);
    EXPECT_EQ(register_one(), 0);
    EXPECT_EQ(dgeterr(), 0);
}

struct KindCase {
    int16_t kind;
    int16_t rc;
    int16_t handle;
};

TEST_F(Registry, KindsOutsideOneToSevenAreRefused) {
    // The order matters: nothing is freed between cases, so kind 7 takes slot 0 and kind 2 takes
    // slot 1. The refused kinds before them use up no slot.
    const KindCase cases[] = {
        {0, DE_BADKIND, -1}, {8, DE_BADKIND, -1}, {-1, DE_BADKIND, -1}, {7, 0, 0}, {2, 0, 1},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.kind);
        int16_t handle = 99;
        void *block = nullptr;
        EXPECT_EQ(tabdb::dregister(&handle, c.kind, kBlockSize, &block), c.rc);
        EXPECT_EQ(handle, c.handle);
        EXPECT_EQ(take_trace(), c.rc < 0 ? "init\t735\t-56\n" : "");
        dseterr(0);
    }
}

TEST_F(Registry, MissingOutputsAreNullArg) {
    int16_t handle = 0;
    void *block = nullptr;
    EXPECT_EQ(tabdb::dregister(nullptr, 1, kBlockSize, &block), DE_NULLARG);
    // Clears the first error so that the second call is judged by its own missing argument; each
    // call then leaves its own trace line.
    dseterr(0);
    EXPECT_EQ(tabdb::dregister(&handle, 1, kBlockSize, nullptr), DE_NULLARG);
    EXPECT_EQ(take_trace(), "init\t693\t-21\ninit\t693\t-21\n");
}

TEST_F(Registry, FailedBlockAllocationLeavesTheSlotFree) {
    // Counted from here, the first allocation is the table's block. Its failure is traced twice,
    // by the allocator and then by the registry.
    tabdb::plat::fault_arm(Call::Alloc, 1, 8);
    int16_t handle = 99;
    void *block = nullptr;
    EXPECT_EQ(tabdb::dregister(&handle, tabdb::kKindTable, kBlockSize, &block), DE_NOMEM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(take_trace(), "malloc\t78\t-3\ninit\t740\t-3\n");
    EXPECT_EQ(tabdb::opencount, 0);
    dseterr(0);
    // Getting slot 0 shows that the failed attempt did not keep it.
    EXPECT_EQ(register_one(), 0);
}

TEST_F(Registry, SelectingAnythingButAnOpenTableIsBadHandleWithoutATraceLine) {
    register_one(tabdb::kKindTable);  // slot 0
    register_one(2);                  // slot 1: another kind
    // In turn: below the range, just past its end, open but of another kind, and in range but
    // free. The casts give the list one element type.
    for (int16_t bad : {int16_t(-1), tabdb::slotcount, int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dslock(bad), DE_BADHANDLE);
        EXPECT_EQ(dgeterr(), DE_BADHANDLE);
        EXPECT_EQ(take_trace(), "");
        // Slot 0 is a valid table, yet the pending error makes this call fail too, and this time a
        // line is traced. The error must be cleared before the next case.
        EXPECT_EQ(dslock(0), DE_BADHANDLE) << "the next operation refuses";
        EXPECT_EQ(take_trace(), "dslock\t65\t-13\n");
        dseterr(0);
    }
    // A pending warning, unlike an error, does not block the call, and success clears it.
    dseterr(DW_TRUNCATED);
    EXPECT_EQ(dslock(0), 0);
    EXPECT_EQ(dgeterr(), 0);
    EXPECT_EQ(tabdb::curtable, tabdb::slots[0].block);
}

// Uses no fixture, so it depends on no start being in force when it runs; the error is cleared
// because it outlives the test.
TEST(NoRegistry, BeforeDinitEveryTableHandleIsBad) {
    EXPECT_EQ(dslock(0), DE_BADHANDLE);
    dseterr(0);
}

}  // namespace
