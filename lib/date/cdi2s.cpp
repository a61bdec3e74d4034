// cdi2s: writes a date as text in one of the fifteen formats.
#include "date/date.h"
#include "runtime/runtime.h"

namespace tabdb {

namespace {

constexpr Module kModule{"cdi2s"};

int value_of(DateValue value, int year, int month, int day) {
    switch (value) {
        case DateValue::Year: return year;
        case DateValue::YearOfCentury: return year % 100;
        case DateValue::Month: return month;
        case DateValue::Day: return day;
        case DateValue::DayOfYear: return day_of_year(year, month, day);
    }
    return 0;
}

// Writes a non-negative number as exactly `width` digits; the callers pass
// only numbers of a valid date, which always fit their width.
char *put_digits(char *out, int number, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + number % 10);
        number /= 10;
    }
    return out + width;
}

// Fills text with the pattern and a NUL: pattern_length + 1 bytes.
void write_pattern(char *text, const DatePattern &p, int year, int month, int day) {
    char *out = text;
    for (int i = 0; i < p.count; ++i) {
        if (i > 0 && p.separator) *out++ = p.separator;
        const DateNumber &n = p.numbers[size_t(i)];
        out = put_digits(out, value_of(n.value, year, month, day), n.width);
    }
    *out = '\0';
}

}  // namespace

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t cdi2s(char *text, int16_t format, int16_t year, int16_t month, int16_t day) {
    if (pending()) return relay(kModule, 91);
    if (!text) return fail(kModule, 98, DE_NULLARG);
    // A bad date is reported before a bad format code.
    if (!valid_year(year) || !valid_month_day(year, month, day)) return fail(kModule, 104, DE_BADDATE);
    const DateFormat *f = date_format(format);
    if (!f) return fail(kModule, 137, DE_BADFUNC);
    write_pattern(text, f->written, year, month, day);
    return succeed();
}
TABDB_EXPORT(cdi2s);
