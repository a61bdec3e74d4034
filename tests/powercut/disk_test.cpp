// The power-cut model itself: what a cut leaves of committed and pending
// writes, and that the recorder sees every write the platform makes.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/tabdb.h"
#include "platform/fault.h"
#include "powercut/disk.h"
#include "support/testutil.h"

namespace {

using powercut::Cut;
using powercut::Event;
using powercut::FileState;
using powercut::Recorder;
using powercut::Replay;
using tabdb::plat::FileEvent;
using tabdb::plat::FileOp;

// One number for all hand-fed events, so writes and commits go to the file created last under it.
constexpr int16_t kHandle = 7;

// Events handed to the recorder as the platform would hand them.
void created(Recorder &r, const char *path) { r.take({FileOp::Created, kHandle, -1, path}); }
void wrote(Recorder &r, uint64_t offset, const std::string &bytes) {
    r.take({FileOp::Wrote, kHandle, -1, nullptr, offset, bytes.data(), bytes.size()});
}
void committed(Recorder &r) { r.take({FileOp::Committed, kHandle}); }
void name_committed(Recorder &r) { r.take({FileOp::NameCommitted, kHandle}); }

// The state is a copy, but its pending writes still point into r's events. r must outlive it, and
// a state taken before further events are added must not be used after them; the tests take a new
// one instead.
FileState at_end(const Recorder &r, const char *path) {
    Replay replay(r);
    while (replay.step()) {
    }
    return replay.file(r.file_of(path));
}

// landed counts sectors per pending write. An empty order keeps the order of recording, which
// everything fills in as 0, 1, 2 and so on.
Cut landing(const FileState &f, std::vector<uint64_t> landed, std::vector<size_t> order = {}) {
    Cut c = powercut::everything(f);
    c.kind = Cut::Kind::Random;
    c.landed = std::move(landed);
    if (!order.empty()) c.order = std::move(order);
    return c;
}

std::string text(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

TEST(PowerCutModel, ACutKeepsTheLastCommitAndAnySubsetOfTheWritesSince) {
    Recorder r;
    // Unhooks the recorder from the platform; take does not look at that and still accepts the
    // events fed by hand.
    r.stop();
    created(r, "f");
    wrote(r, 0, std::string(600, 'A'));
    committed(r);
    wrote(r, 100, std::string(10, 'B'));
    wrote(r, 1000, std::string(20, 'C'));
    const FileState f = at_end(r, "f");
    ASSERT_EQ(f.pending.size(), 2u);
    const std::string a = std::string(600, 'A');
    const std::string with_b = a.substr(0, 100) + std::string(10, 'B') + a.substr(110);
    // The write at 1000 starts 400 bytes past the committed end at 600, hence 400 zeros before the
    // C's.
    const std::string hole = std::string(400, '\0') + std::string(20, 'C');
    const struct {
        std::vector<uint64_t> landed;
        std::string image;
    } cases[] = {
        {{0, 0}, a},
        {{1, 0}, with_b},
        {{0, 1}, a + hole},  // a write past the end leaves a hole of zeros
        {{1, 1}, with_b + hole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.landed[0] * 10 + c.landed[1]);
        EXPECT_EQ(text(*powercut::image_after(f, landing(f, c.landed))), c.image);
    }
}

TEST(PowerCutModel, ATornWriteKeepsAPrefixOfItsSectors) {
    Recorder r;
    r.stop();
    created(r, "f");
    wrote(r, 300, std::string(1000, 'x'));  // sectors 0, 1 and 2
    const FileState f = at_end(r, "f");
    ASSERT_EQ(powercut::sectors_of(*f.pending[0]), 3u);
    for (uint64_t landed : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(landed);
        const std::vector<uint8_t> image = *powercut::image_after(f, landing(f, {landed}));
        // The landed count is in whole sectors from byte 0, so the file ends at 512, 1024 and then
        // at min(1300, 1536) = 1300, the write's own end.
        const size_t end = landed == 0 ? 0 : std::min<size_t>(1300, landed * 512);
        ASSERT_EQ(image.size(), end);
        // Nothing was committed, so the image starts empty and the 300 bytes before the write are
        // filled with zeros.
        for (size_t i = 0; i < end; ++i) ASSERT_EQ(image[i], i < 300 ? 0 : 'x') << i;
    }
}

TEST(PowerCutModel, OverlappingWritesLandInTheCutsOrder) {
    Recorder r;
    r.stop();
    created(r, "f");
    wrote(r, 0, "aaaaaaaaaa");
    wrote(r, 5, "bbbbbbbbbb");
    const FileState f = at_end(r, "f");
    // Both writes lie in sector 0, so landed 1 means whole. They share bytes 5 to 9, and the one
    // applied last decides those: first b, then with the order reversed a.
    EXPECT_EQ(text(*powercut::image_after(f, landing(f, {1, 1}, {0, 1}))), "aaaaabbbbbbbbbb");
    EXPECT_EQ(text(*powercut::image_after(f, landing(f, {1, 1}, {1, 0}))), "aaaaaaaaaabbbbb");
}

// A created file may vanish until its directory is committed, whatever its
// own commits; a file first met by an open was there before and stays.
TEST(PowerCutModel, OnlyACreatedFileWhoseNameIsNotCommittedMayVanish) {
    Recorder r;
    r.stop();
    created(r, "f");
    wrote(r, 0, "header");
    auto vanishes = [&](const FileState &f) {
        // Seeded anew on each call; the answer rests on exists and name_durable alone, not on the
        // random cuts.
        std::mt19937 rng(1);
        const std::vector<Cut> cuts = powercut::sweep_cuts(f, rng, 2);
        return std::any_of(cuts.begin(), cuts.end(), [](const Cut &c) { return c.kind == Cut::Kind::Vanished; });
    };
    EXPECT_TRUE(vanishes(at_end(r, "f")));
    committed(r);
    EXPECT_TRUE(vanishes(at_end(r, "f"))) << "a commit of the data alone leaves the name in memory";
    EXPECT_TRUE(at_end(r, "f").committed_once);
    name_committed(r);
    EXPECT_FALSE(vanishes(at_end(r, "f")));
}

TEST(PowerCutModel, SweepCutsTryNoneAllEachAloneEachTornAndRandomOnes) {
    Recorder r;
    r.stop();
    created(r, "f");
    wrote(r, 0, std::string(100, 'a'));    // one sector
    wrote(r, 500, std::string(100, 'b'));  // two
    wrote(r, 1000, std::string(1100, 'c'));  // four
    const FileState f = at_end(r, "f");
    std::mt19937 rng(7);
    const std::vector<Cut> cuts = powercut::sweep_cuts(f, rng, 4);
    std::map<std::string, int> kinds;
    for (const Cut &c : cuts) kinds[powercut::kind_name(c.kind)]++;
    // Three pending writes give three singles, but only the two that span more than one sector are
    // torn. The vanished one is there because the name was never committed.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"none", 1}, {"all", 1}, {"single", 3}, {"torn", 2}, {"random", 4}, {"vanished", 1}}));
    // Half the sectors of the torn write, the others whole.
    const std::vector<std::vector<uint64_t>> torn = {{1, 1, 4}, {1, 2, 2}};
    std::vector<std::vector<uint64_t>> got;
    for (const Cut &c : cuts)
        if (c.kind == Cut::Kind::Torn) got.push_back(c.landed);
    // The first entry tears the second write, 2 / 2 = 1, the next tears the third, 4 / 2 = 2; the
    // one-sector write is skipped.
    EXPECT_EQ(got, torn);
    // The same seed must give the same cuts, or a failing sweep could not be repeated.
    std::mt19937 again(7);
    const std::vector<Cut> same = powercut::sweep_cuts(f, again, 4);
    for (size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_EQ(same[i].landed, cuts[i].landed);
        EXPECT_EQ(same[i].order, cuts[i].order);
    }
}

// Through the handle layer: every write reaches the recording with its
// place, so with every write landed the model holds the file as it is.
class PowerCutRecording : public ::testing::Test {
protected:
    void SetUp() override {
        tabdb::plat::reset_settings();
        ASSERT_EQ(dinit(20, 0), 0);
    }
    void TearDown() override {
        dseterr(0);
        dexit();
    }
    testutil::TempDir dir{true};
};

TEST_F(PowerCutRecording, TheModelHoldsEveryWriteAtItsPlace) {
    const std::string made = dir.file("made"), found = dir.file("found");
    // Written before the recorder exists, so the recording meets it first through hopen.
    testutil::write_file(found, std::string(700, 'o'));
    Recorder r;
    int16_t fh = -1, other = -1;
    uint8_t flags = 0;
    ASSERT_EQ(hcreate(&fh, made.c_str()), 0);
    ASSERT_EQ(hopen(&other, found.c_str(), 0, &flags), 0);
    ASSERT_EQ(hwrite(fh, "0123456789", 10), 0);
    ASSERT_EQ(hseek(fh, 2000), 0);
    ASSERT_EQ(hwrite(fh, "far", 3), 0);
    ASSERT_EQ(hflush(fh), 0);
    ASSERT_EQ(hseek(fh, 4), 0);
    // Written after the flush, so this is the one write of the file left pending.
    ASSERT_EQ(hwrite(fh, "xy", 2), 0);
    ASSERT_EQ(hseek(other, 650), 0);
    ASSERT_EQ(hwrite(other, std::string(100, 'n').c_str(), 100), 0);
    ASSERT_EQ(hclose(fh), 0);
    ASSERT_EQ(hclose(other), 0);
    // Stopped before the replays are built, so that no further event can move the list they point
    // into.
    r.stop();

    const FileState m = at_end(r, made.c_str()), o = at_end(r, found.c_str());
    EXPECT_EQ(*powercut::image_after(m, powercut::everything(m)), testutil::read_file(made));
    EXPECT_EQ(*powercut::image_after(o, powercut::everything(o)), testutil::read_file(found));
    EXPECT_EQ(m.pending.size(), 1u) << "the commit took the first two writes";
    EXPECT_EQ(m.committed.size(), 2003u);
    // A commit on the way, even one from hclose, would have folded the n's into this image.
    EXPECT_EQ(text(o.committed), std::string(700, 'o')) << "a file first met by an open is durable as found";
    EXPECT_TRUE(o.name_durable);
    EXPECT_TRUE(m.committed_once);
    EXPECT_TRUE(m.name_durable) << "the first commit of a created file commits its directory";
}

}  // namespace
