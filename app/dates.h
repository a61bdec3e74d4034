// The date forms the loader and the -m scan read besides the library's date
// format, in one table: a D field takes the ISO forms and M/D/YYYY, which
// the library's format would read as a two-digit year (1/2/1993 as 1919);
// -m reads more.  The month lengths are the library's (days_in_month).
#ifndef TABLOAD_DATES_H
#define TABLOAD_DATES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabload {

// A stored date: eight digits, year, month and day, and a NUL.
inline constexpr size_t kStoredDateDigits = 8;
using StoredDate = char[kStoredDateDigits + 1];

// Which reads take a date form, as bits.
enum DateUse : uint8_t {
    kDateLoad = 1,         // a D field, before the library's date format
    kDateModernScan = 2,   // -m: a value that makes a column D
    kDateModernLoad = 4,   // -m: a D field, in place of the library's date format
    // A D field: the library's own format, M/D/YY (1900 to 1999), read as
    // the library reads it, for a text that is only its digits and
    // slashes.  A text of that shape that names no date is Other: the
    // library refuses it.
    kDateLibrary = 8,
};

// What a text is to the date forms of a use.  NoDate: the text has the
// shape of a form that settles it for the use, and names no date (2/30/1993
// for a D field), so it is refused, not read by another rule.
enum class DateRead : uint8_t { Other, Date, NoDate };

// Date when the text is exactly one of the date forms the use takes and
// names a date of the Gregorian calendar in the years 1 to 9999, with its
// eight digits in stored.
DateRead read_date(std::string_view text, uint8_t use, StoredDate &stored);

// The library's own format alone (kDateLibrary): Date for a text of one-
// or two-digit month and day and a two-digit year, digits and slashes only,
// that names a date of 1900 to 1999; Other for any other text.
DateRead read_library_date(std::string_view text, StoredDate &stored);

// What a refusal of a D field says it wants under the use (kDateLoad, or
// kDateModernLoad under -m): "not a date (" and the forms the field takes,
// by name (kDateLoad: the library's MM/DD/YY first), and ")".
std::string_view date_refusal(uint8_t use);

}  // namespace tabload

#endif
