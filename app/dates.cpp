#include "dates.h"

#include <cstring>

#include "tabdb.h"

namespace tabload {

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of text[from, from + count) as a number; -1 when one is not a
// digit.
int digits_value(std::string_view text, size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (!is_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Where the month and the day start in each form; the year is at 0.
struct IsoForm {
    size_t length;
    size_t month_at;
    size_t day_at;
    char separator;  // at the two positions before the month and the day; 0: none
};
constexpr IsoForm kIsoForms[] = {
    {10, 5, 8, '-'},  // YYYY-MM-DD
    {8, 4, 6, 0},     // YYYYMMDD
};

// The year, month and day name a date of the calendar's years.
bool date_exists(int year, int month, int day) {
    return year >= kFirstYear && year <= kLastYear && day >= 1 && day <= month_length(year, month);
}

// The value as count decimal digits, leading zeros included.
void put_digits(char *out, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// One or two digits from `at` up to the separator, which it passes; -1
// when the text holds no such piece there.
int short_piece(std::string_view text, size_t &at, char separator) {
    const size_t end = text.find(separator, at);
    if (end == std::string_view::npos || end == at || end - at > 2) return -1;
    const int value = digits_value(text, at, end - at);
    at = end + 1;
    return value;
}

constexpr size_t kYearDigits = 4;
// M/D/YYYY is 8 to 10 characters long, a slash before its year.
constexpr size_t kShortestMonthDayYear = 8;
constexpr size_t kLongestMonthDayYear = 10;

}  // namespace

int month_length(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(int16_t(year)) ? 29 : kMonthDays[month - 1];
}

bool iso_date(std::string_view text, StoredDate &stored) {
    for (const IsoForm &form : kIsoForms) {
        if (text.size() != form.length) continue;
        if (form.separator && (text[form.month_at - 1] != form.separator || text[form.day_at - 1] != form.separator))
            return false;
        const int year = digits_value(text, 0, 4);
        const int month = digits_value(text, form.month_at, 2);
        const int day = digits_value(text, form.day_at, 2);
        if (!date_exists(year, month, day)) return false;
        std::memcpy(stored, text.data(), 4);
        std::memcpy(stored + 4, text.data() + form.month_at, 2);
        std::memcpy(stored + 6, text.data() + form.day_at, 2);
        stored[8] = '\0';
        return true;
    }
    return false;
}

DateForm month_day_year_date(std::string_view text, StoredDate &stored) {
    // The library's own MM/DD/YY texts leave here, at the first test or the
    // second.
    if (text.size() < kShortestMonthDayYear || text.size() > kLongestMonthDayYear ||
        text[text.size() - kYearDigits - 1] != '/')
        return DateForm::Other;
    size_t at = 0;
    const int month = short_piece(text, at, '/');
    if (month < 0) return DateForm::Other;
    const int day = short_piece(text, at, '/');
    if (day < 0 || text.size() - at != kYearDigits) return DateForm::Other;
    const int year = digits_value(text, at, kYearDigits);
    if (year < 0) return DateForm::Other;
    if (!date_exists(year, month, day)) return DateForm::NoDate;
    put_digits(stored, year, 4);
    put_digits(stored + 4, month, 2);
    put_digits(stored + 6, day, 2);
    stored[8] = '\0';
    return DateForm::Date;
}

}  // namespace tabload
