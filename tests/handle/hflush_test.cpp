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
