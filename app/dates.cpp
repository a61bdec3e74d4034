#include "dates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "prose.h"
#include "tabdb.h"

namespace tabload {

namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
// The POSIX rule for a two-digit year (strptime's %y): 69 to 99 are 1969 to
// 1999, 00 to 68 are 2000 to 2068.
constexpr int kPosixPivot = 69;
// The library's date format (the converter starts it with its default,
// MM/DD/YY) reads a two-digit year as one of 1900 to 1999.
constexpr int kLibraryCentury = 1900;  // the stored digits' "19"
constexpr size_t kLibraryYearDigits = 2;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The library's month lengths for the years of its format, read once at
// start-up: a test of a date text then calls no library function, so the
// scan's threads test dates while the library stays with one thread.
constexpr int kCenturyYears = 100;
constexpr int kMonths = 12;
struct CenturyMonths {
    std::array<std::array<uint8_t, kMonths>, kCenturyYears> days{};
    CenturyMonths() {
        for (int y = 0; y < kCenturyYears; ++y)
            for (int m = 0; m < kMonths; ++m)
                days[size_t(y)][size_t(m)] = uint8_t(days_in_month(int16_t(kLibraryCentury + y), int16_t(m + 1)));
    }
    // As days_in_month: 0 for a month that is none.
    unsigned of(unsigned year_in_century, unsigned month) const {
        return month >= 1 && month <= unsigned(kMonths) ? days[year_in_century][month - 1] : 0;
    }
};
const CenturyMonths kCenturyMonths;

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

enum class Order : uint8_t { YearMonthDay, MonthDayYear };

constexpr size_t kMostDigits = 2;  // of a month or a day

// One written form of a date: its parts in order, between two separators
// (or at fixed places when there is none), the year of four digits or of
// two under the POSIX rule, the month and the day of one or two digits.
struct DateForm {
    uint8_t uses;     // DateUse bits: the reads that take the form
    // DateUse bits: the reads for which a text of the form's shape that
    // names no date is refused.  A D field hands an ISO text that names no
    // date on to the library's format, as it always did; a M/D/YYYY one
    // that format would misread.
    uint8_t settles;
    Order order;
    char separator;       // 0: none, the parts at fixed places
    uint8_t year_digits;  // 4, or 2 under the POSIX rule
    uint8_t least_digits; // of the month and the day; at most 2
    // The lengths of the form's texts, from the above.
    uint8_t shortest;
    uint8_t longest;
};

constexpr DateForm date_form(uint8_t uses, uint8_t settles, Order order, char separator, uint8_t year_digits,
                             uint8_t least_digits) {
    const size_t separators = separator == 0 ? 0 : 2;
    const size_t least = separator == 0 ? kMostDigits : least_digits;  // fixed places: two digits each
    return {uses,
            settles,
            order,
            separator,
            year_digits,
            least_digits,
            uint8_t(year_digits + separators + 2 * least),
            uint8_t(year_digits + separators + 2 * kMostDigits)};
}

constexpr uint8_t kEveryUse = kDateLoad | kDateModernScan | kDateModernLoad;
constexpr uint8_t kModernUses = kDateModernScan | kDateModernLoad;
constexpr DateForm kDateForms[] = {
    date_form(kEveryUse, 0, Order::YearMonthDay, '-', 4, 2),                  // YYYY-MM-DD
    date_form(kDateLoad | kDateModernLoad, 0, Order::YearMonthDay, 0, 4, 2),  // YYYYMMDD
    date_form(kModernUses, 0, Order::YearMonthDay, '/', 4, 2),                // YYYY/MM/DD
    date_form(kEveryUse, kDateLoad, Order::MonthDayYear, '/', 4, 1),          // M/D/YYYY
    date_form(kModernUses, 0, Order::MonthDayYear, '/', 2, 1),                // M/D/YY
};

// The library's own date format, which takes what a D field's forms leave:
// named in a D field's refusal, never read here.
constexpr DateForm kLibraryForm = date_form(0, 0, Order::MonthDayYear, '/', 2, 2);  // MM/DD/YY

// A form's name: Y for each year digit, M and D once or twice as the form
// asks, in the form's order and with its separator ("M/D/YYYY").
constexpr FixedText<10> form_name(const DateForm &form) {
    FixedText<10> name;
    const std::string_view two[] = {"", "M", "MM", "", "D", "DD"};
    const std::string_view month = two[form.least_digits], day = two[3 + form.least_digits];
    const std::string_view year = std::string_view("YYYY").substr(0, form.year_digits);
    const std::string_view separator(&form.separator, form.separator == 0 ? 0 : 1);
    const std::string_view first = form.order == Order::YearMonthDay ? year : month;
    const std::string_view middle = form.order == Order::YearMonthDay ? month : day;
    const std::string_view last = form.order == Order::YearMonthDay ? day : year;
    name.append(first).append(separator).append(middle).append(separator).append(last);
    return name;
}

// The forms a refusal names, in the order it names them: for a D field the
// library's format first.  Each list holds every form its use takes, once.
constexpr const DateForm *kLoadNamed[] = {&kLibraryForm, &kDateForms[3], &kDateForms[0], &kDateForms[1]};
constexpr const DateForm *kModernNamed[] = {&kDateForms[0], &kDateForms[2], &kDateForms[3], &kDateForms[4],
                                            &kDateForms[1]};

template <size_t N>
constexpr bool names_every_form(const DateForm *const (&named)[N], uint8_t use, bool with_library) {
    size_t taken = 0;
    for (const DateForm &form : kDateForms) {
        if ((form.uses & use) == 0) continue;
        ++taken;
        size_t times = 0;
        for (const DateForm *n : named) times += n == &form ? 1 : 0;
        if (times != 1) return false;
    }
    return taken + (with_library ? 1 : 0) == N;
}
static_assert(names_every_form(kLoadNamed, kDateLoad, true) && kLoadNamed[0] == &kLibraryForm);
static_assert(names_every_form(kModernNamed, kDateModernLoad, false));

template <size_t N>
constexpr FixedText<80> date_refusal_of(const DateForm *const (&named)[N]) {
    std::array<FixedText<10>, N> names{};
    std::array<std::string_view, N> views{};
    for (size_t i = 0; i < N; ++i) {
        names[i] = form_name(*named[i]);
        views[i] = names[i].view();
    }
    FixedText<80> text;
    text.append("not a date (").alternatives(views.data(), N).append(")");
    return text;
}
constexpr auto kLoadRefusal = date_refusal_of(kLoadNamed);
constexpr auto kModernRefusal = date_refusal_of(kModernNamed);

// A first look that most texts of other shapes fail at once: the length
// the form allows, then its separator next to the year, or digits only.
// The library's own MM/DD/YY texts leave every form a D field takes here,
// as cheaply as they left the two ISO forms before M/D/YYYY joined them.
bool may_be_of_form(std::string_view text, const DateForm &form) {
    if (text.size() < form.shortest || text.size() > form.longest) return false;
    if (form.separator == 0) return std::all_of(text.begin(), text.end(), is_digit);
    const size_t next_to_year =
        form.order == Order::YearMonthDay ? form.year_digits : text.size() - form.year_digits - 1;
    return text[next_to_year] == form.separator;
}

// The three parts of the text in the form: where each starts and how long it
// is, in the form's order; false when the text is not of the form's shape.
bool split_parts(std::string_view text, const DateForm &form, size_t (&at)[3], size_t (&length)[3]) {
    const size_t first = form.order == Order::YearMonthDay ? form.year_digits : kMostDigits;
    if (form.separator == 0) {
        at[0] = 0, length[0] = first;
        at[1] = first, length[1] = kMostDigits;
        at[2] = first + kMostDigits, length[2] = text.size() - first - kMostDigits;
        return true;
    }
    const size_t one = text.find(form.separator);
    if (one == std::string_view::npos) return false;
    const size_t two = text.find(form.separator, one + 1);
    if (two == std::string_view::npos || text.find(form.separator, two + 1) != std::string_view::npos) return false;
    at[0] = 0, length[0] = one;
    at[1] = one + 1, length[1] = two - one - 1;
    at[2] = two + 1, length[2] = text.size() - two - 1;
    return true;
}

bool month_or_day_length(size_t length, const DateForm &form) {
    return length >= form.least_digits && length <= kMostDigits;
}

// The date's eight digit characters and the NUL into stored.  The digits
// are written in one store of a word built in registers, so that a read of
// all eight right after them takes them as they were stored.
inline DateRead stored_chars(char c0, char c1, char c2, char c3, char c4, char c5, char c6, char c7,
                             StoredDate &stored) {
    const auto at = [](char c, unsigned i) {
        const unsigned shift = 8 * (std::endian::native == std::endian::little ? i : kStoredDateDigits - 1 - i);
        return uint64_t(uint8_t(c)) << shift;
    };
    const uint64_t word = at(c0, 0) | at(c1, 1) | at(c2, 2) | at(c3, 3) | at(c4, 4) | at(c5, 5) | at(c6, 6) | at(c7, 7);
    std::memcpy(stored, &word, sizeof word);
    stored[kStoredDateDigits] = '\0';
    return DateRead::Date;
}

constexpr char digit_char(unsigned d) { return char('0' + d); }

// The date's eight digits into stored.
DateRead stored_date(int year, int month, int day, StoredDate &stored) {
    const unsigned y = unsigned(year), m = unsigned(month), d = unsigned(day);
    return stored_chars(digit_char(y / 1000), digit_char(y / 100 % 10), digit_char(y / 10 % 10), digit_char(y % 10),
                        digit_char(m / 10), digit_char(m % 10), digit_char(d / 10), digit_char(d % 10), stored);
}

DateRead read_form(std::string_view text, const DateForm &form, StoredDate &stored) {
    size_t at[3], length[3];
    if (!may_be_of_form(text, form) || !split_parts(text, form, at, length)) return DateRead::Other;
    const size_t y = form.order == Order::YearMonthDay ? 0 : 2;
    const size_t m = form.order == Order::YearMonthDay ? 1 : 0;
    const size_t d = m + 1;
    if (length[y] != form.year_digits || !month_or_day_length(length[m], form) ||
        !month_or_day_length(length[d], form))
        return DateRead::Other;
    int year = digits_value(text, at[y], length[y]);
    if (year < 0) return DateRead::Other;
    const int month = digits_value(text, at[m], length[m]);
    if (month < 0) return DateRead::Other;
    const int day = digits_value(text, at[d], length[d]);
    if (day < 0) return DateRead::Other;
    if (form.year_digits == 2) year += year >= kPosixPivot ? 1900 : 2000;
    if (year < kFirstYear || year > kLastYear || day < 1 || day > days_in_month(int16_t(year), int16_t(month)))
        return DateRead::NoDate;
    return stored_date(year, month, day, stored);
}

}  // namespace

std::string_view date_refusal(uint8_t use) {
    return use == kDateModernLoad ? kModernRefusal.view() : kLoadRefusal.view();
}

DateRead read_library_date(std::string_view text, StoredDate &stored) {
    const size_t n = text.size();
    constexpr size_t kShortest = 1 + 1 + 1 + 1 + kLibraryYearDigits, kLongest = kShortest + 2;
    if (n < kShortest || n > kLongest || text[n - kLibraryYearDigits - 1] != '/') return DateRead::Other;
    const size_t month_digits = text[1] == '/' ? 1 : text[2] == '/' ? 2 : 0;
    const size_t day_at = month_digits + 1;
    const size_t day_digits = n - kLibraryYearDigits - 1 - day_at;
    if (month_digits == 0 || day_digits < 1 || day_digits > kMostDigits) return DateRead::Other;
    // Each digit's value, above 9 for any other byte.
    auto digit = [&](size_t i) { return unsigned(uint8_t(text[i])) - unsigned('0'); };
    const unsigned m0 = digit(0), m1 = month_digits == 2 ? digit(1) : 0;
    const unsigned d0 = digit(day_at), d1 = day_digits == 2 ? digit(day_at + 1) : 0;
    const unsigned y0 = digit(n - 2), y1 = digit(n - 1);
    if (m0 > 9 || m1 > 9 || d0 > 9 || d1 > 9 || y0 > 9 || y1 > 9) return DateRead::Other;
    const unsigned month = month_digits == 2 ? m0 * 10 + m1 : m0;
    const unsigned day = day_digits == 2 ? d0 * 10 + d1 : d0;
    if (day < 1 || day > kCenturyMonths.of(y0 * 10 + y1, month)) return DateRead::Other;
    // The text's own digits, a zero before a single one.
    constexpr unsigned kCentury = kLibraryCentury / 100;
    return stored_chars(digit_char(kCentury / 10), digit_char(kCentury % 10), text[n - 2], text[n - 1],
                        month_digits == 2 ? text[0] : '0', text[month_digits - 1], day_digits == 2 ? text[day_at] : '0',
                        text[day_at + day_digits - 1], stored);
}

DateRead read_date(std::string_view text, uint8_t use, StoredDate &stored) {
    // No other form has the library form's shape, so it may go first.
    if ((use & kDateLibrary) != 0 && read_library_date(text, stored) == DateRead::Date) return DateRead::Date;
    for (const DateForm &form : kDateForms) {
        if ((form.uses & use) == 0) continue;
        const DateRead read = read_form(text, form, stored);
        if (read == DateRead::Date || (read == DateRead::NoDate && (form.settles & use) != 0)) return read;
    }
    return DateRead::Other;
}

}  // namespace tabload
