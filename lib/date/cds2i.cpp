// cds2i: reads a date text in one of the fifteen formats into year, month
// and day.
#include <cstring>
#include <string_view>

#include "date/date.h"
#include "runtime/runtime.h"

namespace tabdb {

namespace {

constexpr Module kModule{"cds2i"};

constexpr bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where each value of a read pattern goes.  The day of the year goes into
// the day output until it is turned into month and day.
struct DateOutputs {
    int16_t *year;
    int16_t *month;
    int16_t *day;

    int16_t *of(DateValue value) const {
        switch (value) {
            case DateValue::Year: return year;
            case DateValue::Month: return month;
            case DateValue::Day:
            case DateValue::DayOfYear: return day;
            case DateValue::YearOfCentury: break;  // never read
        }
        return nullptr;
    }
};

// Reads one decimal number of at most `width` characters, a leading sign
// counting as one of them, after skipping white space.  False when no digit
// came; `pos` is then wherever the attempt stopped.
bool read_number(std::string_view text, size_t &pos, int width, int &number) {
    while (pos < text.size() && is_white(text[pos])) ++pos;
    int used = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
        ++used;
    }
    int value = 0;
    int digits = 0;
    while (used < width && pos < text.size() && is_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++used;
        ++digits;
    }
    if (digits == 0) return false;
    number = negative ? -value : value;
    return true;
}

// Reads the text with the pattern the way formatted input reads "%2d/%2d/%2d":
// each number as read_number does, each separator matching itself only,
// stopping at the first character that does not fit and ignoring whatever
// follows the last number.  Each number is stored as soon as it is read;
// the result is how many were.
int read_pattern(std::string_view text, const DatePattern &p, const DateOutputs &out) {
    size_t pos = 0;
    for (int i = 0; i < p.count; ++i) {
        if (i > 0 && p.separator) {
            if (pos >= text.size() || text[pos] != p.separator) return i;
            ++pos;
        }
        const DateNumber &n = p.numbers[size_t(i)];
        int number = 0;
        if (!read_number(text, pos, n.width, number)) return i;
        // At most four characters: the number fits 16 bits.
        *out.of(n.value) = int16_t(number);
    }
    return p.count;
}

bool reads_day_of_year(const DatePattern &p) {
    for (int i = 0; i < p.count; ++i)
        if (p.numbers[size_t(i)].value == DateValue::DayOfYear) return true;
    return false;
}

// Month and day from a day of the year; a day beyond the year's end leaves
// month 13, which the validation refuses.
void split_day_of_year(int year, int16_t *month, int16_t *day) {
    int m = 1;
    int d = *day;
    while (m <= kMonths && d > month_length(year, m)) {
        d -= month_length(year, m);
        ++m;
    }
    *month = int16_t(m);
    *day = int16_t(d);
}

}  // namespace

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t cds2i(int16_t *year, int16_t *month, int16_t *day, const char *text,
                         int16_t format) {
    if (pending()) return relay(kModule, 88);
    if (!text || !year || !month || !day) return fail(kModule, 94, DE_NULLARG);
    const DateFormat *f = date_format(format);
    if (!f) return fail(kModule, 381, DE_BADFUNC);

    // Looking one character past the longest length is enough to refuse a
    // longer text, so an unterminated text is never read far.
    size_t length = strnlen(text, kDateTextMax + 1);
    if (length < f->min_length || length > f->max_length)
        return fail(kModule, f->length_site, DE_BADDATE);

    char copy[kDateTextMax];
    size_t kept = 0;
    for (size_t i = 0; i < length && i < kDateTextMax; ++i) {
        char c = text[i];
        if (c == ' ') continue;
        if (c == '\\' && f->backslash_is_slash) c = '/';
        copy[kept++] = c;
    }
    std::string_view date(copy, kept);

    if (date == f->blank) {
        *year = *month = *day = 0;
        return warn(DW_BLANKDATE);
    }

    const DateOutputs out{year, month, day};
    if (read_pattern(date, f->read, out) != f->read.count)
        return fail(kModule, f->read_site, DE_BADDATE);
    if (f->two_digit_century && *year >= 0 && *year <= 99) *year = int16_t(*year + 1900);
    if (reads_day_of_year(f->read)) split_day_of_year(*year, month, day);

    if (!valid_year(*year)) return fail(kModule, 386, DE_BADDATE);
    if (!valid_month_day(*year, *month, *day)) return fail(kModule, 391, DE_BADDATE);
    return succeed();
}
TABDB_EXPORT(cds2i);
