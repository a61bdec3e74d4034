// The scan's value tests, date texts and numbers, and the loader's
// year-month-day dates.
#include <gtest/gtest.h>

#include <string>

#include "dates.h"
#include "scan.h"
#include "tabdb.h"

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
        // The same answer with the point's place among the digits.
        size_t point = 0;
        EXPECT_EQ(check_number_text(c.text, point), c.result);
        if (c.result == 0) {
            const std::string digits = c.text.substr(!c.text.empty() && c.text[0] == '-' ? 1 : 0);
            EXPECT_EQ(point, digits.find('.'));
        }
    }
}

}  // namespace

namespace {

// The forms a D field reads before the library's date format: a date, a
// text that settles as no date (M/D/YYYY, which that format would misread),
// or another text, which goes on to the library.
TEST(DateFieldForms, ReadYearMonthDayOfTheGregorianCalendar) {
    using tabload::DateRead;
    const struct {
        const char *text;
        DateRead read;
        const char *stored;
    } cases[] = {
        {"2000-01-01", DateRead::Date, "20000101"}, {"20000101", DateRead::Date, "20000101"},
        {"0001-01-01", DateRead::Date, "00010101"}, {"9999-12-31", DateRead::Date, "99991231"},
        {"2000-02-29", DateRead::Date, "20000229"}, {"19960229", DateRead::Date, "19960229"},
        {"1/2/1993", DateRead::Date, "19930102"},   {"12/25/1993", DateRead::Date, "19931225"},
        {"02/29/2000", DateRead::Date, "20000229"}, {"1/1/0001", DateRead::Date, "00010101"},
        // ISO texts that name no date go on to the library, as they always did.
        {"1900-02-29", DateRead::Other, nullptr},   {"21000229", DateRead::Other, nullptr},
        {"0000-01-01", DateRead::Other, nullptr},   {"00000000", DateRead::Other, nullptr},
        {"2000-13-01", DateRead::Other, nullptr},   {"2000-00-01", DateRead::Other, nullptr},
        {"2000-04-31", DateRead::Other, nullptr},   {"2000-01-00", DateRead::Other, nullptr},
        {"2/29/1900", DateRead::NoDate, nullptr},   {"13/1/1993", DateRead::NoDate, nullptr},
        {"0/1/1993", DateRead::NoDate, nullptr},    {"4/31/1993", DateRead::NoDate, nullptr},
        {"1/1/0000", DateRead::NoDate, nullptr},
        // Other shapes, the library's own MM/DD/YY among them.
        {"2000-1-01", DateRead::Other, nullptr},    {"2000/01/01", DateRead::Other, nullptr},
        {"2000-01-01 ", DateRead::Other, nullptr},  {"-200-01-01", DateRead::Other, nullptr},
        {"2000-01-0x", DateRead::Other, nullptr},   {"2000011", DateRead::Other, nullptr},
        {"200001011", DateRead::Other, nullptr},    {"12/25/93", DateRead::Other, nullptr},
        {"1/2/93", DateRead::Other, nullptr},       {"001/2/1993", DateRead::Other, nullptr},
        {"1/2/19930", DateRead::Other, nullptr},    {"a/2/1993", DateRead::Other, nullptr},
        {"1//1993", DateRead::Other, nullptr},      {" 1/2/1993", DateRead::Other, nullptr},
        {"", DateRead::Other, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tabload::StoredDate stored = "unset";
        EXPECT_EQ(tabload::read_date(c.text, tabload::kDateLoad, stored), c.read);
        if (c.stored) {
            EXPECT_STREQ(stored, c.stored);
        }
    }
}

// The library's own format read by the loader: every M/D/YY text of digits
// and slashes, months 0 to 13, days 0 to 32, each with one digit or two,
// reads as the library reads it (cds2i in the converter's format, 1, then
// the stored form): the same eight digits, and no date exactly where the
// library refuses one, to be refused there.
TEST(ReadDate, TheLibraryFormatReadsAsTheLibraryDoes) {
    constexpr int16_t kConverterFormat = 1;
    constexpr int16_t kStoredForm = 4;
    int dates = 0;
    for (int month = 0; month <= 13; ++month)
        for (int day = 0; day <= 32; ++day)
            for (int year = 0; year <= 99; ++year)
                for (const int form : {0, 1, 2, 3}) {
                    // Month and day of one digit where they have one, or of two.
                    auto part = [](int n, bool two) { return (two && n < 10 ? "0" : "") + std::to_string(n); };
                    const std::string written = part(month, form & 1) + "/" + part(day, form & 2) + "/" +
                                                part(year / 10, false) + part(year % 10, false);
                    const char *text = written.c_str();
                    SCOPED_TRACE(text);
                    tabload::StoredDate stored = "unset";
                    const tabload::DateRead read = tabload::read_date(text, tabload::kDateLibrary, stored);
                    dseterr(0);
                    int16_t y = 0, m = 0, d = 0;
                    const int16_t library = cds2i(&y, &m, &d, text, kConverterFormat);
                    dseterr(0);
                    if (library != 0) {
                        ASSERT_EQ(read, tabload::DateRead::Other);
                        continue;
                    }
                    ASSERT_EQ(read, tabload::DateRead::Date);
                    char want[16];
                    ASSERT_EQ(cdi2s(want, kStoredForm, y, m, d), 0);
                    ASSERT_STREQ(stored, want);
                    ++dates;
                }
    EXPECT_EQ(dates, 4 * 36524);  // the days of 1900 to 1999, in each of the four forms
}

// Texts of other shapes, and those the library reads loosely (white space,
// a sign, a longer text), are not read here: the library reads them.
TEST(ReadDate, TheLibraryFormatTakesOnlyDigitsAndSlashes) {
    for (const char *text : {" 1/2/93", "1/ 2/93", "+1/2/93", "1/2/+3", "1/2/93 ", "1/2/9", "1/2/993", "123/1/93",
                             "1\\2\\93", "1-2-93", "010293", "1/2/1993x", "", "//"}) {
        SCOPED_TRACE(text);
        tabload::StoredDate stored = "unset";
        EXPECT_EQ(tabload::read_date(text, tabload::kDateLibrary, stored), tabload::DateRead::Other);
        EXPECT_STREQ(stored, "unset");
    }
}

}  // namespace
