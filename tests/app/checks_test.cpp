// The scan's value tests, date texts and numbers, and the loader's
// year-month-day dates.
#include <gtest/gtest.h>

#include <string>

#include "dates.h"
#include "scan.h"

namespace {

using tabload::check_date_text;
using tabload::check_date_value;
using tabload::check_number_text;

TEST(CheckDateText, AcceptsExistingDatesOfTheFourShapes) {
    const struct {
        const char *text;
        int result;
    } cases[] = {
        {"12/25/93", 0}, {"1/2/93", 0},    {"12/5/93", 0},   {"1/25/93", 0},   {"02/29/92", 0},
        {"2/29/96", 0},  {"01/01/00", 0},  {"12/31/99", 0},  {"02/28/00", 0},  {"04/30/93", 0},
        // Dates that do not exist in 1900 to 1999.
        {"02/29/00", 1}, {"02/29/93", 1},  {"13/01/93", 1},  {"00/10/93", 1},  {"04/31/93", 1},
        {"04/00/93", 1}, {"2/30/96", 1},
        // Characters that are not digits.
        {"1a/05/93", 1}, {"02/29/ab", 1},  {" 1/2/93", 1},   {"1/ 2/93", 1},   {"+1/2/93", 1},
        {"1/2/-3", 1},   {"1//2/93", 1},
        // Shapes that are not dates.
        {"12/25/1993", 1}, {"12/25/9", 1}, {"1/2/934", 1},   {"12-25-93", 1},  {"122593", 1},
        {"", 1},           {"/", 1},       {"1/2", 1},       {"12/25/", 1},    {"123/4/56", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(check_date_text(c.text), c.result);
    }
}

TEST(CheckDateValue, SettlesFebruaryByTheGregorianYear) {
    EXPECT_EQ(check_date_value("022992"), 0);
    EXPECT_EQ(check_date_value("022900"), 1);  // 1900 is no leap year
    EXPECT_EQ(check_date_value("022800"), 0);
    EXPECT_EQ(check_date_value("123199"), 0);
    EXPECT_EQ(check_date_value("1a0593"), 1);
    EXPECT_EQ(check_date_value("12319"), 1);
}

TEST(CheckNumberText, KeepsOnlyRealNumbersOfFifteenDigits) {
    const struct {
        std::string text;
        int result;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"-5", 0},
        {"12.75", 0},
        {"-0.5", 0},
        {".5", 0},
        {"5.", 0},
        {"-.5", 0},
        {"000123", 0},
        {"123456789012345", 0},                 // 15 significant digits
        {"-123456789012.345", 0},               // 15, the point not counted
        {"0.000000000000001", 0},               // leading zeros do not count
        {"1000000000000000000", 1},             // trailing zeros count
        {"1234567890123456", 1},                // 16 digits
        {"0.1234567890123456", 1},
        {"1.2.3", 1},
        {"10.0.0.1", 1},
        {"5-", 1},
        {"--5", 1},
        {"-", 1},
        {".", 1},
        {"-.", 1},
        {"+5", 1},
        {" 12", 1},
        {"1e5", 1},
        {"1,5", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(check_number_text(c.text), c.result);
    }
}

}  // namespace

namespace {

TEST(IsoDate, ReadsYearMonthDayOfTheGregorianCalendar) {
    const struct {
        const char *text;
        const char *stored;  // nullptr: no such date
    } cases[] = {
        {"2000-01-01", "20000101"}, {"20000101", "20000101"}, {"0001-01-01", "00010101"},
        {"9999-12-31", "99991231"}, {"2000-02-29", "20000229"}, {"19960229", "19960229"},
        {"1900-02-29", nullptr},    {"21000229", nullptr},      {"0000-01-01", nullptr},
        {"00000000", nullptr},      {"2000-13-01", nullptr},    {"2000-00-01", nullptr},
        {"2000-04-31", nullptr},    {"2000-01-00", nullptr},    {"2000-1-01", nullptr},
        {"2000/01/01", nullptr},    {"2000-01-01 ", nullptr},   {"-200-01-01", nullptr},
        {"2000-01-0x", nullptr},    {"2000011", nullptr},       {"200001011", nullptr},
        {"12/25/93", nullptr},      {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tabload::StoredDate stored = "unset";
        const bool found = tabload::iso_date(c.text, stored);
        EXPECT_EQ(found, c.stored != nullptr);
        if (c.stored) {
            EXPECT_STREQ(stored, c.stored);
        }
    }
}

}  // namespace
