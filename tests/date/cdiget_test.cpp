/*
 * Checks that cdiget hands out the system's date and weekday through four output pointers. One
 * test fixes the date with set_today and expects exactly those values, one reads the real clock
 * and can only check ranges, and one leaves out each pointer in turn.
 */
#include <gtest/gtest.h>

#include "date_fixture.h"
#include "platform/fault.h"

namespace {

class CdigetTest : public DateTest {
protected:
    void TearDown() override {
        // Drops a date fixed by set_today, so that it does not reach a later test such as the one
        // on the real clock.
        tabdb::plat::reset_settings();
        DateTest::TearDown();
    }
};

TEST_F(CdigetTest, GivesTodaysDateAndWeekdayFromTheSystem) {
    const struct {
        int16_t year, month, day, weekday;
    } cases[] = {{2019, 12, 31, 2}, {1992, 2, 29, 6}, {2024, 1, 7, 0}};
    for (const auto &c : cases) {
        tabdb::plat::set_today(c.year, c.month, c.day, c.weekday);
        // The weekday starts at -1 because 0 is a real answer: 2024-01-07 is a Sunday and gives 0.
        int16_t year = 0, month = 0, day = 0, weekday = -1;
        dseterr(DW_TRUNCATED);  // a warning left by an earlier call is reset
        EXPECT_EQ(cdiget(&year, &month, &day, &weekday), 0);
        EXPECT_EQ(dgeterr(), 0);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(weekday, c.weekday);
    }
    EXPECT_EQ(take_trace(), "");
}

TEST_F(CdigetTest, RealClockGivesAPlausibleDate) {
    int16_t year, month, day, weekday;
    ASSERT_EQ(cdiget(&year, &month, &day, &weekday), 0);
    EXPECT_GE(year, 2000);
    EXPECT_LE(year, 9999);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    EXPECT_GE(weekday, 0);
    EXPECT_LE(weekday, 6);
}

TEST_F(CdigetTest, EachMissingOutputFailsWithNullArgument) {
    int16_t a, b, c, d;
    const struct {
        int16_t *year, *month, *day, *weekday;
    } cases[] = {
        {nullptr, &b, &c, &d}, {&a, nullptr, &c, &d}, {&a, &b, nullptr, &d}, {&a, &b, &c, nullptr}};
    // The four missing pointers share one site, 86; clearing the error lets the next row reach it.
    for (const auto &k : cases) {
        EXPECT_EQ(cdiget(k.year, k.month, k.day, k.weekday), DE_NULLARG);
        EXPECT_EQ(dgeterr(), DE_NULLARG);
        EXPECT_EQ(take_trace(), line("cdiget", 86, DE_NULLARG));
        dseterr(0);
    }
}

}  // namespace
