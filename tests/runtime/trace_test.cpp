// The last-error code across modules, the trace file and the version text.
#include <cctype>
#include <cstring>
#include <string>

#include "runtime_fixture.h"

using tabdb::plat::Call;

namespace {

class Trace : public RuntimeTest {};

// An unread error blocks later calls: the short read leaves DE_SHORTREAD pending, and from then on
// each call in the block hands that code back without doing its work, whichever module it belongs
// to.
TEST_F(Trace, APendingErrorStopsEveryModuleUntilCleared) {
    start(20, 0);
    int16_t fh = -1;
    ASSERT_EQ(hcreate(&fh, "f"), 0);
    char c;
    ASSERT_EQ(hread(fh, &c, 1), DE_SHORTREAD);
    // Throws away the lines of the read itself, so that the comparison below sees only the refused
    // calls.
    take_trace();

    // Starts at 7 because a successful dregister gives 0 here; a 7 that survives shows the output
    // was not written.
    int16_t handle = 7;
    void *block = nullptr;
    int16_t y, m, d, w;
    EXPECT_EQ(hwrite(fh, "x", 1), DE_SHORTREAD);
    EXPECT_EQ(tabdb::dregister(&handle, tabdb::kKindTable, kBlockSize, &block), DE_SHORTREAD);
    EXPECT_EQ(dslock(0), DE_SHORTREAD);
    EXPECT_EQ(cdiget(&y, &m, &d, &w), DE_SHORTREAD);
    EXPECT_EQ(dgeterr(), DE_SHORTREAD);
    EXPECT_EQ(handle, 7) << "dregister did nothing";
    // One line per refused call, in call order, with -2 for DE_SHORTREAD. dgeterr only reports the
    // code and adds no line.
    EXPECT_EQ(take_trace(), "hwrite\t99\t-2\ninit\t687\t-2\ndslock\t65\t-2\ncdiget\t80\t-2\n");
    EXPECT_EQ(testutil::read_file("f").size(), 0u) << "nothing was written";

    // The same calls with the same arguments now succeed, so the refusals came from the pending
    // code alone.
    dseterr(0);
    EXPECT_EQ(hwrite(fh, "x", 1), 0);
    EXPECT_EQ(tabdb::dregister(&handle, tabdb::kKindTable, kBlockSize, &block), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(dslock(0), 0);
    EXPECT_EQ(take_trace(), "");
    EXPECT_EQ(hclose(fh), 0);
}

TEST_F(Trace, AFailureLeavesOneLinePerLevelInnermostFirst) {
    start(20, 0);
    // Armed after start, so that the fault is left for dregister and not met by dinit.
    tabdb::plat::fault_arm(Call::Alloc, 1, 8);
    int16_t handle = 0;
    void *block = nullptr;
    EXPECT_EQ(tabdb::dregister(&handle, tabdb::kKindTable, kBlockSize, &block), DE_NOMEM);
    // The malloc line comes before that of its caller, and both carry -3, the code dregister
    // returns.
    EXPECT_EQ(take_trace(), "malloc\t78\t-3\ninit\t740\t-3\n");
}

TEST_F(Trace, AFailedTraceWriteLeavesTheOperationItsOwnCode) {
    start(20, 0);
    tabdb::plat::fault_arm(Call::Append, 1, 39);
    char c;
    EXPECT_EQ(hread(-1, &c, 1), DE_BADHANDLE);
    EXPECT_EQ(dgeterr(), DE_BADHANDLE);
    EXPECT_FALSE(testutil::file_exists(kTraceName)) << "the line was dropped";
    EXPECT_EQ(hread(-1, &c, 1), DE_BADHANDLE) << "the pending code, as always";
    // Site 106 is where hread turns back on a pending code; a bad handle met with no code pending
    // is reported from site 134. The line lost above was the first read's.
    EXPECT_EQ(take_trace(), "hread\t106\t-13\n") << "the next line is written";

    // With every trace write failing, a failure deep in an open still comes
    // back with its code, and the open gives back what it took.
    dseterr(0);
    tabdb::plat::fault_arm(Call::Append, 1, 5, -1, true);
    int16_t table = 0;
    EXPECT_EQ(dopen(&table, "missing.dbf", 0), DE_NOFILE);
    // The variable held 0, which is a valid handle, so a failed open must overwrite it with -1.
    EXPECT_EQ(table, -1);
    EXPECT_EQ(dgeterr(), DE_NOFILE);
    EXPECT_EQ(tabdb::opencount, 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Append), 4) << "the two reads' lines, then the open's two, each tried once";
    EXPECT_FALSE(testutil::file_exists(kTraceName));
}

TEST_F(Trace, WithTracingOffAFailureWritesNoFile) {
    // Calls dinit directly, since start would also switch tracing on.
    ASSERT_EQ(dinit(20, 0), 0);
    dtrace(0, kTraceName);
    char c;
    EXPECT_EQ(hread(-1, &c, 1), DE_BADHANDLE);
    EXPECT_FALSE(testutil::file_exists(kTraceName));
}

TEST_F(Trace, DinitSwitchesTracingOff) {
    // The reverse of the order in start: a dtrace made before dinit has no effect afterwards, so
    // tracing has to be switched on after it.
    dtrace(1, kTraceName);
    ASSERT_EQ(dinit(20, 0), 0);
    char c;
    EXPECT_EQ(hread(-1, &c, 1), DE_BADHANDLE);
    EXPECT_FALSE(testutil::file_exists(kTraceName));
}

TEST_F(Trace, TraceSwitchStoresThePathEvenWhenOffAndLaterPathsReplaceIt) {
    ASSERT_EQ(dinit(20, 0), 0);
    EXPECT_EQ(dtrace(0, "first.log"), 0);
    char c;
    hread(-1, &c, 1);
    EXPECT_FALSE(testutil::file_exists("first.log"));
    // Clears the -13 of the first read. Left pending, it would be returned by dtrace in place of
    // 0, and the next read would log site 106 instead of 134.
    dseterr(0);
    EXPECT_EQ(dtrace(1, "second.log"), 0);
    hread(-1, &c, 1);
    EXPECT_FALSE(testutil::file_exists("first.log"));
    EXPECT_EQ(testutil::read_text("second.log"), "hread\t134\t-13\n");
}

// dtrace passes a pending code through: it neither clears it nor logs a line for it, even when it
// is switching tracing on.
TEST_F(Trace, TraceSwitchReturnsThePendingCodeUnchanged) {
    dseterr(DE_POSITION);
    EXPECT_EQ(dtrace(1, kTraceName), DE_POSITION);
    EXPECT_EQ(dgeterr(), DE_POSITION);
    EXPECT_EQ(take_trace(), "");
}

TEST_F(Trace, LinesAreAppendedToAnExistingFile) {
    testutil::write_file(kTraceName, std::string("earlier run\n"));
    start(20, 0);
    char c;
    hread(-1, &c, 1);
    hread(-1, &c, 1);
    // The old text stays in front. The first read fails on its handle (134), the second on the
    // code the first left pending (106).
    EXPECT_EQ(take_trace(), "earlier run\nhread\t134\t-13\nhread\t106\t-13\n");
}

TEST_F(Trace, APathOfThirtyCharactersOrMoreIsCutTo29) {
    const std::string path = "abcdefghijklmnopqrstuvwxyz0123456789.log";  // 40 characters
    start(20, 0);
    dtrace(1, path.c_str());
    char c;
    hread(-1, &c, 1);
    EXPECT_FALSE(testutil::file_exists(path));
    // The 26 letters and the digits 012 make up the 29 characters that are kept.
    EXPECT_EQ(testutil::read_text(path.substr(0, 29)), "hread\t134\t-13\n");
}

TEST_F(Trace, VersionFillsSixteenBytes) {
    // Four bytes longer than the text needs, so that a write past the NUL lands in the filler and
    // shows as a lost '#'.
    char buf[20];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(dversion(buf), 0);
    EXPECT_EQ(std::strlen(buf), 15u);
    EXPECT_EQ(buf[16], '#') << "nothing past the NUL";
    // digit, point, two digits, blank, (eight digits)
    const std::string text(buf);
    // A 9 stands for any digit and every other character for itself: 4 + 1 + 10 makes the 15
    // characters checked above.
    const std::string shape = "9.99 (99999999)";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '9')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
        else
            EXPECT_EQ(text[i], shape[i]) << text;
    }
}

}  // namespace
