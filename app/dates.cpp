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
        if (year < kFirstYear || year > kLastYear || day < 1 || day > month_length(year, month)) return false;
        std::memcpy(stored, text.data(), 4);
        std::memcpy(stored + 4, text.data() + form.month_at, 2);
        std::memcpy(stored + 6, text.data() + form.day_at, 2);
        stored[8] = '\0';
        return true;
    }
    return false;
}

}  // namespace tabload
