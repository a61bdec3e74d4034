// The value tests of the scan.
#include "dates.h"
#include "number_field.h"
#include "scan.h"
#include "tabdb.h"

namespace tabload {

namespace {

constexpr int kCenturyBase = 1900;      // two-digit years are 1900 to 1999

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly two characters without testing them, so the caller must have checked length and
// digits first.
int two_digits(std::string_view text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

}  // namespace

// Returns 0 for a valid date and 1 otherwise; length and digits are settled before any arithmetic
// on the characters.
int check_date_value(std::string_view mmddyy) {
    if (mmddyy.size() != 6) return 1;
    for (char c : mmddyy)
        if (!is_digit(c)) return 1;
    const int month = two_digits(mmddyy.substr(0, 2));
    const int day = two_digits(mmddyy.substr(2, 2));
    const int year = kCenturyBase + two_digits(mmddyy.substr(4, 2));
    return day >= 1 && day <= days_in_month(int16_t(year), int16_t(month)) ? 0 : 1;
}

int check_date_text(std::string_view value) {
    // The scan's date is the library format's, as the loader reads it.
    StoredDate stored;
    return read_library_date(value, stored) == DateRead::Date ? 0 : 1;
}

int check_number_text(std::string_view value) {
    size_t point;
    return check_number_text(value, point);
}

// Returns 0 when the value passes. point is meaningful only then: a refusal inside the loop can
// leave it counted with the sign.
int check_number_text(std::string_view value, size_t &point) {
    point = std::string_view::npos;
    // An empty value passes with no point, and value[0] below needs at least one character.
    if (value.empty()) return 0;
    const size_t n = value.size();
    size_t i = value[0] == '-' ? 1 : 0;
    // Leading zeros are digits but not significant ones.
    const size_t digits_from = i;
    while (i < n && value[i] == '0') ++i;
    size_t significant_from = n;  // where the first nonzero digit is
    for (; i < n; ++i) {
        const char c = value[i];
        if (is_digit(c)) {
            if (significant_from == n) significant_from = i;
        } else if (c == '.' && point == std::string_view::npos) {
            point = i;
        } else {
            return 1;
        }
    }
    // Counts leading zeros too, so "000" passes while "-", "." and "-." have no digit and are
    // refused.
    const size_t digits = n - digits_from - (point == std::string_view::npos ? 0 : 1);
    size_t significant = 0;
    // A point among the significant digits is not one of them: "-12.5" gives 5 - 1 - 1 = 3.
    if (significant_from < n)
        significant = n - significant_from - (point != std::string_view::npos && point > significant_from ? 1 : 0);
    // Without the sign, point equals the number of digits before it: 3 becomes 2 for "-12.5".
    if (point != std::string_view::npos) point -= digits_from;
    return digits > 0 && significant <= size_t(kDoubleDigits) ? 0 : 1;
}

}  // namespace tabload
