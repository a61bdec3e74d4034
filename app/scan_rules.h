// The default rules of the input scan, shared by the sequential scan and
// the chunked one: each value moves its field's type (N, C, D or L), width
// and decimals, in the order the values come.  Header-only and inline: the
// walk over every value of both scans calls take_value in place.
#ifndef TABLOAD_SCAN_RULES_H
#define TABLOAD_SCAN_RULES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "alloc.h"
#include "field_list.h"
#include "modern.h"
#include "scan.h"

namespace tabload {

namespace scan_rules {

constexpr char kNumeric = FIELD_NUMERIC;
constexpr char kCharacter = FIELD_CHARACTER;
constexpr char kDate = FIELD_DATE;
constexpr char kLogical = FIELD_LOGICAL;
constexpr char kKeep = 0;  // a rule that leaves the type as it is

// The numeric limits of dialect 1 bound the scan whatever the table's
// dialect: a field that would pass them holds its values as text instead.
struct NumericLimits {
    int64_t width;     // the first width past the limit
    int64_t decimals;  // the first count of decimals past the limit
};
constexpr int16_t kScanDialect = 1;
inline NumericLimits scan_limits() {
    DialectLimits limits{};
    dlimits(kScanDialect, &limits);
    return {int64_t(limits.max_n_width) + 1, int64_t(limits.max_decimals) + 1};
}
inline const NumericLimits kNumericLimits = scan_limits();
// Every value met while the field is a date counts this wide.
constexpr int64_t kDateWidth = 8;

// What the type rules ask of one value.  The date and number tests are
// made once each, when a rule first asks: several rules and the checks
// after them ask again.
struct Value {
    std::string_view text;
    bool quoted;
    mutable int8_t is_date = -1;    // unknown until asked
    mutable int8_t is_number = -1;
    mutable size_t point = 0;       // of a number, as check_number_text gives it

    bool empty() const { return text.empty(); }
    bool one_character() const { return text.size() == 1; }
    bool date() const {
        if (is_date < 0) is_date = check_date_text(text) == 0 ? 1 : 0;
        return is_date != 0;
    }
    bool number() const {
        if (is_number < 0) is_number = check_number_text(text, point) == 0 ? 1 : 0;
        return is_number != 0;
    }
    // The first character is a logical letter in either case.
    bool logical_first() const { return !text.empty() && is_logical_letter(text[0]); }
};

// The type rules: tried in order, the first that holds decides.
enum class Test : uint8_t {
    Always,
    TypeNotNumeric,
    TypeCharacter,
    TypeDate,
    Date,
    DateTypeNotLogical,
    OneLogicalLetter,
    OneCharacter,
    NotOneCharacter,
    NotNumber,
};

struct Rule {
    Test test;
    char type;  // the new type, or kKeep
};

constexpr Rule kUnquotedRules[] = {
    {Test::TypeNotNumeric, kKeep},
    {Test::Date, kDate},
    {Test::OneLogicalLetter, kLogical},
    {Test::OneCharacter, kCharacter},
    {Test::NotNumber, kCharacter},
    {Test::Always, kNumeric},
};

// The last rule settles a one-character value other than a logical letter
// met while the field is N or L: text, which loses nothing.
constexpr Rule kQuotedRules[] = {
    {Test::TypeCharacter, kCharacter},
    {Test::DateTypeNotLogical, kDate},
    {Test::NotOneCharacter, kCharacter},
    {Test::TypeDate, kCharacter},
    {Test::OneLogicalLetter, kLogical},
    {Test::Always, kCharacter},
};

[[gnu::always_inline]] inline bool holds(Test test, const Value &v, char type) {
    switch (test) {
        case Test::Always: return true;
        case Test::TypeNotNumeric: return type != kNumeric;
        case Test::TypeCharacter: return type == kCharacter;
        case Test::TypeDate: return type == kDate;
        case Test::Date: return v.date();
        case Test::DateTypeNotLogical: return type != kLogical && v.date();
        case Test::OneLogicalLetter: return v.one_character() && v.logical_first();
        case Test::OneCharacter: return v.one_character();
        case Test::NotOneCharacter: return !v.one_character();
        case Test::NotNumber: return !v.number();
    }
    return false;
}

// The rules of a table in order, the first that holds deciding.  The walk
// is unrolled at compile time, each rule's test made in place: no table
// lookup and no jump through a switch per rule and value.
template <const auto &kRules, size_t... I>
[[gnu::always_inline]] inline char apply_rules(const Value &v, char type, std::index_sequence<I...>) {
    char decided = type;
    static_cast<void>(((holds(kRules[I].test, v, type) &&
                        (decided = kRules[I].type == kKeep ? type : kRules[I].type, true)) ||
                       ...));
    return decided;
}

template <const auto &kRules>
[[gnu::always_inline]] inline char apply(const Value &v, char type) {
    return apply_rules<kRules>(v, type, std::make_index_sequence<std::size(kRules)>{});
}

// One field's schema as the values settle it.
struct Column {
    char type;
    bool seen;         // a non-empty value was met
    int64_t width;     // the largest value length + 1 (8 for a value met as D)
    int64_t decimals;  // the most digits after the point among N values
    int64_t integer;   // the longest integer part of an N value as printed
};

inline int64_t numeric_width(const Column &c) {
    return std::max(c.width, c.integer + (c.decimals > 0 ? 1 + c.decimals : 0));
}

// An N column that holds these values would pass the numeric limits.  The
// test only grows with each of width, integer and decimals.
inline bool beyond_numeric_limits(const Column &c) {
    return numeric_width(c) >= kNumericLimits.width || c.decimals >= kNumericLimits.decimals;
}

// The state of a column no value has reached.
constexpr Column kFreshColumn{kNumeric, false, 0, 0, 0};

// The first unquoted rule keeps every type but N, which is most of the
// values of most columns: those skip the walk through the rules.
static_assert(kUnquotedRules[0].test == Test::TypeNotNumeric && kUnquotedRules[0].type == kKeep);

// Inline in the default rules' pass of each reading.
[[gnu::always_inline]] inline void take_value(Column &c, const Value &v) {
    char type = v.quoted ? apply<kQuotedRules>(v, c.type) : c.type != kNumeric ? c.type : apply<kUnquotedRules>(v, c.type);

    // A type holds only values it can store: the values met before the
    // field became D or L count too, and so does every later value.
    if ((type == kDate || type == kLogical) && c.type == kNumeric && c.seen) type = kCharacter;
    if (type == kDate && !v.empty() && !v.date()) type = kCharacter;
    if (type == kLogical && !v.empty() && !v.logical_first()) type = kCharacter;

    c.width = std::max(c.width, type == kDate ? kDateWidth : int64_t(v.text.size()) + 1);
    if (type == kDate) c.decimals = 0;
    if (type == kNumeric && !v.empty()) {
        // A number as the field will print it: a sign, at least one integer
        // digit, then the point and the decimals.  They count only while
        // the field stays N: a value that makes it C adds no decimals.
        // The rules made the field N only for a number, so number() has
        // found the point already.
        const bool negative = v.text[0] == '-';
        const std::string_view digits = v.text.substr(negative ? 1 : 0);
        const size_t point = v.number() ? v.point : digits.find('.');
        const int64_t integer_digits = int64_t(point == std::string_view::npos ? digits.size() : point);
        const int64_t decimals = point == std::string_view::npos ? 0 : int64_t(digits.size() - point - 1);
        Column grown = c;
        grown.integer = std::max(c.integer, (negative ? 1 : 0) + std::max<int64_t>(integer_digits, 1));
        grown.decimals = std::max(c.decimals, decimals);
        if (beyond_numeric_limits(grown)) type = kCharacter;
        else c = grown;
    }
    c.type = type;
    if (!v.empty()) c.seen = true;
}


}  // namespace scan_rules
}  // namespace tabload

#endif
