// hflush: a commit from version 3.30 on, a duplicate closed again below.
#include "handle_fixture.h"

using tabdb::plat::Call;

namespace {

class Flush : public HandleTest {};

struct FlushCase {
    uint16_t version;
    long commits;     // per hflush
    long duplicates;  // per hflush
};

const FlushCase kFlushCases[] = {
    {0x031E, 1, 0},  // 3.30
    {0x070A, 1, 0},  // 7.10
    {0x0314, 0, 1},  // 3.20
    {0x0210, 0, 1},  // 2.10
};

TEST_F(Flush, CommitsFromVersion330AndClosesADuplicateBelow) {
    for (const FlushCase &c : kFlushCases) {
        SCOPED_TRACE(::testing::Message() << "version " << std::hex << c.version);
        tabdb::plat::set_version(c.version);
        const int before = open_handle_count();
        int16_t fh = -1;
        ASSERT_EQ(hcreate(&fh, "f"), 0);
        tabdb::plat::fault_clear();
        for (int round = 1; round <= 3; ++round) {
            ASSERT_EQ(hwrite(fh, "abc", 3), 0);
            EXPECT_EQ(hflush(fh), 0);
            EXPECT_EQ(tabdb::plat::call_count(Call::Commit), c.commits * round);
            EXPECT_EQ(tabdb::plat::call_count(Call::Duplicate), c.duplicates * round);
            EXPECT_EQ(tabdb::plat::call_count(Call::Close), c.duplicates * round);
        }
        EXPECT_EQ(hwrite(fh, "!", 1), 0) << "the handle stays open";
        EXPECT_EQ(hclose(fh), 0);
        EXPECT_EQ(testutil::read_text("f"), "abcabcabc!");
        EXPECT_EQ(open_handle_count(), before) << "no duplicate left open";
    }
}

TEST_F(Flush, BelowVersion330TheDuplicateIsNotTheLibrarys) {
    tabdb::plat::set_version(0x0314);
    ASSERT_EQ(dinit(40, DINIT_BIGTABLE), 0);
    int16_t fh = open_file(make_file("f", 4));
    EXPECT_EQ(hflush(fh), 0);
    EXPECT_EQ(dexit(), 0) << "nothing foreign left open by the flush";
    EXPECT_FALSE(tabdb::plat::handle_in_use(fh)) << "dexit closed the library's handle";
}

}  // namespace

// ---- The directory of a created file ----------------------------------------------

namespace {

class NewFileFlush : public HandleTest {
protected:
    static long directory_commits() { return tabdb::plat::call_count(Call::CommitDirectory); }
};

// A commit of a file's data does not make a new name durable: the first
// commit of a file that hcreate made commits its directory, once, through
// whichever handle commits it; a file that was only opened never does.
TEST_F(NewFileFlush, TheFirstCommitOfACreatedFileCommitsItsDirectoryOnce) {
    make_file("old", 8);
    int16_t fh = -1, old = open_file("old");
    ASSERT_EQ(hcreate(&fh, "new"), 0);
    ASSERT_EQ(hclose(fh), 0);  // as dcreate does: the table's own open commits it
    fh = open_file("new");
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(hwrite(fh, "abc", 3), 0);
        ASSERT_EQ(hwrite(old, "abc", 3), 0);
        EXPECT_EQ(hflush(fh), 0);
        EXPECT_EQ(hflush(old), 0);
        EXPECT_EQ(directory_commits(), 1) << "round " << round;
    }
    EXPECT_EQ(hclose(fh), 0);
    // Created again, the file is new again.
    ASSERT_EQ(hcreate(&fh, "new"), 0);
    EXPECT_EQ(hflush(fh), 0);
    EXPECT_EQ(directory_commits(), 2);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(hclose(old), 0);
    EXPECT_EQ(take_trace(), "");
}

// A directory commit that fails is the commit's failure, mapped as a failed
// commit is (site 134 for a bad handle, 136 with -16384 - n for any other
// DOS error n); the file stays new, so the next commit tries again.
TEST_F(NewFileFlush, AFailedDirectoryCommitFailsTheCommitAndIsTriedAgain) {
    const struct {
        uint16_t dos;
        int16_t code;
        const char *line;
    } cases[] = {
        {tabdb::plat::kErrInvalidHandle, DE_BADHANDLE, "hflush\t134\t-13\n"},
        {tabdb::plat::kErrAccessDenied, -16379, "hflush\t136\t-16379\n"},
        {31, -16353, "hflush\t136\t-16353\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dos);
        int16_t fh = -1;
        ASSERT_EQ(hcreate(&fh, "new"), 0);
        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(Call::CommitDirectory, 1, c.dos);
        EXPECT_EQ(hflush(fh), c.code);
        EXPECT_EQ(take_trace(), c.line);
        dseterr(0);
        EXPECT_EQ(hflush(fh), 0);
        EXPECT_EQ(hflush(fh), 0);
        EXPECT_EQ(directory_commits(), 2) << "tried again once, then done";
        EXPECT_EQ(hclose(fh), 0);
    }
}

// A file that is no longer where it was created when it is first committed
// (its directory moved away) is no new name of this process any more: the
// commit commits no directory, and one of a later file there is not upset
// by it.
TEST_F(NewFileFlush, AFileMovedBeforeItsFirstCommitCommitsNoDirectory) {
    std::filesystem::create_directory("d");
    int16_t fh = -1, other = -1;
    ASSERT_EQ(hcreate(&fh, "d/new"), 0);
    std::filesystem::rename("d", "e");
    EXPECT_EQ(hflush(fh), 0);
    EXPECT_EQ(directory_commits(), 0);
    std::filesystem::create_directory("d");
    ASSERT_EQ(hcreate(&other, "d/new"), 0);
    EXPECT_EQ(hflush(other), 0);
    EXPECT_EQ(hflush(fh), 0);
    EXPECT_EQ(directory_commits(), 1);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(hclose(other), 0);
    EXPECT_EQ(take_trace(), "");
}

// Several created files wait for their first commit at once, and some are
// forgotten on the way (one removed, then created again): each that is
// still where it was made commits its directory once, at its own first
// commit, whichever of the others were committed or forgotten before it.
TEST_F(NewFileFlush, EachOfSeveralNewFilesCommitsItsDirectoryOnce) {
    int16_t a = -1, b = -1, c = -1;
    ASSERT_EQ(hcreate(&a, "a"), 0);
    ASSERT_EQ(hcreate(&b, "b"), 0);
    ASSERT_EQ(hcreate(&c, "c"), 0);
    ASSERT_EQ(hclose(b), 0);
    std::filesystem::remove("b");
    EXPECT_EQ(hflush(a), 0);
    EXPECT_EQ(directory_commits(), 1);
    ASSERT_EQ(hcreate(&b, "b"), 0);  // a new file of that name
    EXPECT_EQ(hflush(c), 0);
    EXPECT_EQ(directory_commits(), 2);
    EXPECT_EQ(hflush(b), 0);
    EXPECT_EQ(directory_commits(), 3);
    for (int16_t fh : {a, b, c}) {
        EXPECT_EQ(hflush(fh), 0);
        EXPECT_EQ(directory_commits(), 3) << "handle " << fh;
        EXPECT_EQ(hclose(fh), 0);
    }
    EXPECT_EQ(take_trace(), "");
}

}  // namespace
