// The date layer: the calendar rules and the one table of the fifteen date
// text formats.  cdi2s writes by it, cds2i reads by it, and the field layer
// takes from it the width of a date text in the caller's format.
#ifndef TABDB_DATE_H
#define TABDB_DATE_H

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace tabdb {

// ---- Calendar ---------------------------------------------------------------

constexpr int kYearMin = 0;
constexpr int kYearMax = 9999;
constexpr int kMonths = 12;

// Gregorian rule: 1900 is a common year, 2000 a leap year.
constexpr bool leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month lengths of a common year, January first.
inline constexpr std::array<uint8_t, kMonths> kMonthDays{31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};

// The most days any month has (a leap year's February stays below it).
inline constexpr int kLongestMonth = [] {
    int longest = 0;
    for (uint8_t days : kMonthDays) longest = days > longest ? days : longest;
    return longest;
}();

// The length of month 1 to 12 in the given year, February settled for it.
constexpr int month_length(int year, int month) {
    return month == 2 && leap_year(year) ? 29 : kMonthDays[month - 1];
}

constexpr bool valid_year(int year) { return year >= kYearMin && year <= kYearMax; }

// Month and day of a date whose year has been checked already.
constexpr bool valid_month_day(int year, int month, int day) {
    return month >= 1 && month <= kMonths && day >= 1 && day <= month_length(year, month);
}

// Day of the year (1 to 366) of a valid date.
constexpr int day_of_year(int year, int month, int day) {
    for (int m = 1; m < month; ++m) day += month_length(year, m);
    return day;
}

static_assert(day_of_year(1992, 3, 1) == 61 && day_of_year(1993, 3, 1) == 60);
static_assert(!leap_year(1900) && leap_year(2000) && leap_year(1992) && !leap_year(1993));

// ---- Date text formats --------------------------------------------------------

// Characters of the longest date text, the NUL not counted.
constexpr int kDateTextMax = 10;

// What one number of a date text holds.
enum class DateValue : uint8_t {
    Year,
    YearOfCentury,  // written only: the year modulo 100
    Month,
    Day,
    DayOfYear,  // read into the day output, then turned into month and day
};

// One number of a pattern.  Written: at least `width` digits, zero-padded
// ("%02d").  Read: at most `width` characters, a sign counting as one of
// them, after skipping white space ("%2d").
struct DateNumber {
    DateValue value;
    uint8_t width;
};

// Two or three numbers with one separator character between each two of
// them ('\0': the numbers follow each other directly).
struct DatePattern {
    uint8_t count;
    std::array<DateNumber, 3> numbers;
    char separator;
};

struct DateFormat {
    int16_t code;
    DatePattern written;      // cdi2s
    DatePattern read;         // cds2i
    uint8_t min_length;       // cds2i: the caller's text length, blanks counted
    uint8_t max_length;
    std::string_view blank;   // a blank date once its spaces are removed
    bool backslash_is_slash;  // cds2i takes '\' as '/'
    bool two_digit_century;   // cds2i reads a year 0 to 99 as 1900 to 1999
    int16_t length_site;      // cds2i site refusing the text length
    int16_t read_site;        // cds2i site refusing a text the pattern does not read
};

namespace datepart {
constexpr DateNumber Y4{DateValue::Year, 4};
constexpr DateNumber Y2{DateValue::Year, 2};
constexpr DateNumber YY{DateValue::YearOfCentury, 2};
constexpr DateNumber M2{DateValue::Month, 2};
constexpr DateNumber D2{DateValue::Day, 2};
constexpr DateNumber J3{DateValue::DayOfYear, 3};
}  // namespace datepart

// Indexed by code - 1.  Codes 10 and 11 are copies of 8 and 9.
inline constexpr std::array<DateFormat, kDateFormatCount> kDateFormats = [] {
    using namespace datepart;
    return std::array<DateFormat, kDateFormatCount>{{
        // Code; written and read pattern (how many numbers, the numbers, separator);
        // length range; blank text; backslash as '/'; century rule; length and read sites.
        {1,  {3, {M2, D2, YY}, '/'},  {3, {M2, D2, Y2}, '/'},  6, 8,  "//", true,  true,  102, 119},
        {2,  {3, {M2, D2, Y4}, '/'},  {3, {M2, D2, Y4}, '/'},  8, 10, "//", true,  false, 127, 144},
        {3,  {2, {Y4, J3}, '/'},      {2, {Y4, J3}, '/'},      8, 8,  "/",  true,  false, 334, 351},
        {4,  {3, {Y4, M2, D2}, '\0'}, {3, {Y4, M2, D2}, '\0'}, 8, 8,  "",   false, false, 315, 329},
        {5,  {3, {D2, M2, YY}, '\0'}, {3, {D2, M2, Y2}, '\0'}, 6, 6,  "",   false, true,  361, 375},
        {6,  {3, {D2, M2, YY}, '.'},  {3, {D2, M2, Y2}, '.'},  6, 8,  "..", false, true,  149, 163},
        {7,  {3, {D2, M2, Y4}, '.'},  {3, {D2, M2, Y4}, '.'},  8, 10, "..", false, false, 171, 185},
        {8,  {3, {D2, M2, YY}, '/'},  {3, {D2, M2, Y2}, '/'},  6, 8,  "//", false, true,  191, 205},
        {9,  {3, {D2, M2, Y4}, '/'},  {3, {D2, M2, Y4}, '/'},  8, 10, "//", false, false, 214, 228},
        {10, {3, {D2, M2, YY}, '/'},  {3, {D2, M2, Y2}, '/'},  6, 8,  "//", false, true,  191, 205},
        {11, {3, {D2, M2, Y4}, '/'},  {3, {D2, M2, Y4}, '/'},  8, 10, "//", false, false, 214, 228},
        {12, {3, {D2, M2, YY}, '-'},  {3, {D2, M2, Y2}, '-'},  6, 8,  "--", false, true,  233, 247},
        {13, {3, {D2, M2, Y4}, '-'},  {3, {D2, M2, Y4}, '-'},  8, 10, "--", false, false, 255, 269},
        {14, {3, {YY, M2, D2}, '.'},  {3, {Y2, M2, D2}, '.'},  6, 8,  "..", false, true,  274, 288},
        {15, {3, {Y4, M2, D2}, '.'},  {3, {Y4, M2, D2}, '.'},  8, 10, "..", false, false, 296, 310},
    }};
}();

constexpr int kDateFormatFirst = 1;
constexpr int kDateFormatLast = int(kDateFormats.size());

// The format of a code, or nullptr for a code outside 1 to 15.
constexpr const DateFormat *date_format(int code) {
    if (code < kDateFormatFirst || code > kDateFormatLast) return nullptr;
    return &kDateFormats[size_t(code - 1)];
}

// Characters of a text written by the pattern.  Every number of a valid
// date fits its width, so this is also the length of every text cdi2s
// writes in the format, and the width of a blank date text.
constexpr int pattern_length(const DatePattern &p) {
    int length = p.separator ? p.count - 1 : 0;
    for (int i = 0; i < p.count; ++i) length += p.numbers[size_t(i)].width;
    return length;
}

constexpr int date_text_length(const DateFormat &f) { return pattern_length(f.written); }

// The table's own consistency: rows in code order (a row missing from the
// fifteen would be all zero and out of order), written and read
// patterns of the same shape, blank and written texts inside the length
// range, and the read values naming only what cds2i has outputs for.
constexpr bool date_formats_consistent() {
    for (size_t i = 0; i < kDateFormats.size(); ++i) {
        const DateFormat &f = kDateFormats[i];
        if (f.code != int(i) + 1) return false;
        if (f.written.count != f.read.count || f.written.separator != f.read.separator) return false;
        if (f.written.count < 2 || f.written.count > 3) return false;
        for (int n = 0; n < f.read.count; ++n) {
            if (f.written.numbers[size_t(n)].width != f.read.numbers[size_t(n)].width) return false;
            if (f.read.numbers[size_t(n)].value == DateValue::YearOfCentury) return false;
        }
        int length = date_text_length(f);
        if (length < f.min_length || length > f.max_length || f.max_length > kDateTextMax) return false;
        if (f.blank.size() > f.min_length) return false;
    }
    return true;
}
static_assert(date_formats_consistent());

// The widths the field layer relies on for blank dates.
static_assert(date_text_length(*date_format(5)) == 6);
static_assert(date_text_length(*date_format(2)) == 10 && date_text_length(*date_format(7)) == 10 &&
              date_text_length(*date_format(9)) == 10 && date_text_length(*date_format(11)) == 10 &&
              date_text_length(*date_format(13)) == 10 && date_text_length(*date_format(15)) == 10);
static_assert(date_text_length(*date_format(1)) == 8 && date_text_length(*date_format(3)) == 8 &&
              date_text_length(*date_format(4)) == 8 && date_text_length(*date_format(14)) == 8);

}  // namespace tabdb

#endif
