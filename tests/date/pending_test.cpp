// While an error is pending, the date operations convert nothing and hand
// the code back with the trace line of their entry site.
#include <gtest/gtest.h>

#include <cstring>

#include "date_fixture.h"
#include "platform/fault.h"

namespace {

// Each case plants an error code with dseterr, calls the date functions, and then compares the
// results, the code dgeterr still holds and the text take_trace returns. The conversions must stop
// at the planted code, while the leap-year and month-length helpers must answer as usual. Tracing
// is already on from the fixture, so an empty trace means that no line was written.
class DatePendingTest : public DateTest {};

TEST_F(DatePendingTest, PendingErrorStopsEveryConversionUntilCleared) {
    tabdb::plat::set_today(2019, 12, 31, 2);
    dseterr(DE_SHORTREAD);

    char text[16] = "untouched";
    EXPECT_EQ(cdi2s(text, 4, 1993, 1, 2), DE_SHORTREAD);
    EXPECT_STREQ(text, "untouched");
    // The pending check comes before the argument checks.
    EXPECT_EQ(cdi2s(nullptr, 4, 1993, 1, 2), DE_SHORTREAD);

    // The ones differ from the year and day in 19930102 and from the date set above, so a stray
    // write by cds2i or cdiget shows.
    int16_t year = 1, month = 1, day = 1, weekday = 1;
    EXPECT_EQ(cds2i(&year, &month, &day, "19930102", 4), DE_SHORTREAD);
    EXPECT_EQ(cds2i(&year, &month, &day, "        ", 4), DE_SHORTREAD);  // not even the blank warning
    EXPECT_EQ(cds2i(nullptr, &month, &day, "19930102", 4), DE_SHORTREAD);
    EXPECT_EQ(cdiget(&year, &month, &day, &weekday), DE_SHORTREAD);
    EXPECT_EQ(cdiget(nullptr, nullptr, nullptr, nullptr), DE_SHORTREAD);
    EXPECT_EQ(year, 1);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(weekday, 1);
    EXPECT_EQ(dgeterr(), DE_SHORTREAD);

    // One line per refused call, in call order: two, three and two.
    EXPECT_EQ(take_trace(), line("cdi2s", 91, DE_SHORTREAD) + line("cdi2s", 91, DE_SHORTREAD) +
                                line("cds2i", 88, DE_SHORTREAD) + line("cds2i", 88, DE_SHORTREAD) +
                                line("cds2i", 88, DE_SHORTREAD) + line("cdiget", 80, DE_SHORTREAD) +
                                line("cdiget", 80, DE_SHORTREAD));

    dseterr(0);
    EXPECT_EQ(cdi2s(text, 4, 1993, 1, 2), 0);
    EXPECT_STREQ(text, "19930102");
    EXPECT_EQ(cds2i(&year, &month, &day, text, 4), 0);
    EXPECT_EQ(cdiget(&year, &month, &day, &weekday), 0);
    EXPECT_EQ(year, 2019);
    EXPECT_EQ(take_trace(), "");
    tabdb::plat::reset_settings();
}

TEST_F(DatePendingTest, LeapYearRuleNeitherChecksNorChangesTheErrorCode) {
    dseterr(DE_NOMEM);
    // 1900 and 2100 divide by 100 but not by 400, so they give 0; 2000, 2400 and year 0 divide by
    // 400 and give 1.
    const struct {
        int16_t year, leap;
    } cases[] = {{1900, 0}, {2000, 1}, {1992, 1}, {1993, 0}, {2100, 0}, {2400, 1}, {0, 1}, {9999, 0}};
    for (const auto &c : cases) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
    EXPECT_EQ(dgeterr(), DE_NOMEM);
    EXPECT_EQ(take_trace(), "");
}

TEST_F(DatePendingTest, MonthLengthsNeitherCheckNorChangeTheErrorCode) {
    dseterr(DE_NOMEM);
    // Months outside 1 to 12 give 0 days, not an error code.
    const struct {
        int16_t year, month, days;
    } cases[] = {{1993, 1, 31},  {1993, 2, 28}, {1992, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {1993, 4, 30},
                 {1993, 12, 31}, {1993, 0, 0},  {1993, 13, 0}, {1993, -1, 0}, {0, 2, 29},    {9999, 11, 30}};
    for (const auto &c : cases) EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(dgeterr(), DE_NOMEM);
    EXPECT_EQ(take_trace(), "");
}

}  // namespace
