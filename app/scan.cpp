#include "scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "alloc.h"
#include "dates.h"
#include "decimal.h"
#include "modern.h"
#include "names.h"
#include "output.h"
#include "splitter.h"

namespace tabload {

namespace {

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
NumericLimits scan_limits() {
    DialectLimits limits{};
    dlimits(kScanDialect, &limits);
    return {int64_t(limits.max_n_width) + 1, int64_t(limits.max_decimals) + 1};
}
const NumericLimits kNumericLimits = scan_limits();
// Every value met while the field is a date counts this wide.
constexpr int64_t kDateWidth = 8;
constexpr int16_t kMemoWidth = 10;  // a memo field: its block number
// What a FieldSpec can say; larger widths are handed over as this, which
// creation refuses, never wrapped to a small one.
constexpr int64_t kClampMax = INT16_MAX;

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

int64_t numeric_width(const Column &c) {
    return std::max(c.width, c.integer + (c.decimals > 0 ? 1 + c.decimals : 0));
}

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
        if (numeric_width(grown) >= kNumericLimits.width || grown.decimals >= kNumericLimits.decimals) type = kCharacter;
        else c = grown;
    }
    c.type = type;
    if (!v.empty()) c.seen = true;
}

// The -m rules: a column's type is the first of these whose test holds for
// every value of the column that is not empty (white space only counts as
// empty), tested without the white space around it; C when none holds.
// Quotes never decide a type.
enum class ModernTest : uint8_t { Date, LogicalWord, Number };
struct ModernRule {
    char type;
    ModernTest test;
};
constexpr ModernRule kModernRules[] = {
    {kDate, ModernTest::Date},
    {kLogical, ModernTest::LogicalWord},
    {kNumeric, ModernTest::Number},
};
static_assert(std::size(kModernRules) <= 8, "a bit of ModernColumn::ruled_out per rule");

// One field's schema under -m.
struct ModernColumn {
    uint8_t ruled_out;     // a bit per rule that a value broke
    bool seen;             // a value that is not empty was met
    int64_t longest;       // the longest such value, as a C field stores it
    int64_t longest_line;  // the line it was on
    int64_t integer;       // the widest sign and integer digits of a number
    int64_t decimals;      // the most decimals of a number
};

bool modern_holds(ModernTest test, std::string_view value, ModernColumn &c, bool decimal_comma) {
    switch (test) {
        case ModernTest::Date: {
            StoredDate stored;
            return read_date(value, kDateModernScan, stored) == DateRead::Date;
        }
        case ModernTest::LogicalWord: return logical_word(value) != 0;
        case ModernTest::Number: {
            NumberShape shape;
            DecimalPoint point;
            if (decimal_comma) value = point.of(value);
            if (!modern_number(value, shape)) return false;
            c.integer = std::max(c.integer, (shape.negative ? 1 : 0) + shape.integer_digits);
            c.decimals = std::max(c.decimals, shape.decimals);
            return true;
        }
    }
    return false;
}

void take_modern(ModernColumn &c, const Value &v, int64_t line, bool decimal_comma) {
    const std::string_view value = trim_white(v.text);
    if (value.empty()) return;
    c.seen = true;
    if (int64_t(v.text.size()) > c.longest) {
        c.longest = int64_t(v.text.size());
        c.longest_line = line;
    }
    for (size_t r = 0; r < std::size(kModernRules); ++r) {
        const uint8_t bit = uint8_t(1u << r);
        if ((c.ruled_out & bit) == 0 && !modern_holds(kModernRules[r].test, value, c, decimal_comma))
            c.ruled_out |= bit;
    }
}

// The type, width and decimals the rules give, as the table is created: a
// number as wide as its widest value as stored, C when that reaches the
// limits of a number field, a C field as wide as its longest value; a
// column of empty values only is C of width 1.
int64_t settle_modern(const ModernColumn &c, FieldSpec &field) {
    char type = kCharacter;
    if (c.seen)
        for (size_t r = 0; r < std::size(kModernRules); ++r)
            if ((c.ruled_out & (1u << r)) == 0) {
                type = kModernRules[r].type;
                break;
            }
    int64_t width = std::max<int64_t>(c.longest, 1), decimals = 0;
    if (type == kDate) width = kDateWidth;
    if (type == kLogical) width = 1;
    if (type == kNumeric) {
        const int64_t number_width = c.integer + (c.decimals > 0 ? 1 + c.decimals : 0);
        if (number_width >= kNumericLimits.width || c.decimals >= kNumericLimits.decimals) {
            type = kCharacter;
        } else {
            width = number_width;
            decimals = c.decimals;
        }
    }
    field.type = uint16_t(uint8_t(type));
    field.width = int16_t(std::min(width, kClampMax));
    field.decimals = int16_t(decimals);
    return width;
}

int16_t clamp16(int64_t n) { return int16_t(std::min(n, kClampMax)); }

// A character column too wide for the dialect's character fields: a memo
// field, its text in the memo file, its block number in the record.
void make_memo_if_wide(FieldSpec &field, int64_t memo_above) {
    if ((field.type & 0xFF) != kCharacter || field.width <= memo_above) return;
    field.type = uint16_t(uint8_t(FIELD_MEMO));
    field.width = kMemoWidth;
    field.decimals = 0;
}

void print_listing(const FieldList &fields) {
    char line[96];
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec &f = fields[i];
        std::snprintf(line, sizeof line, "Name %s type %c length %3d decimal %2d", f.name,
                      char(f.type & 0xFF), int(f.width), int(f.decimals));
        print_line(line);
    }
}

// The largest number of fields of a record.
template <bool kQuoted>
RecordReader::Status count_pass(RecordReader &input, Progress *progress, size_t &count) {
    const char delimiter = input.delimiter();
    Record record;
    RecordReader::Status status;
    int64_t records = 0;
    while ((status = input.next<kQuoted>(record)) == RecordReader::Status::Record) {
        count = std::max(count, kQuoted ? record.count : count_fields(record.text, delimiter));
        if (progress) progress->scanned(1, ++records, input.consumed());
    }
    return status;
}

// What a failed read means: out of memory when the reader could not grow
// its buffer to hold a record; under -m an input that ends inside a quoted
// field.
ScanStatus read_failure(const RecordReader &input, RecordReader::Status status) {
    if (status == RecordReader::Status::QuoteOpen) return ScanStatus::QuoteOpen;
    return input.error() == ENOMEM ? ScanStatus::NoMemory : ScanStatus::ReadError;
}

// Every value moves its field, through take(column, value, line), the line
// the record starts on; under -H the first record names the fields
// instead.
// Made once per reading and rules, each with its take inline.
template <bool kQuoted, class Column, class Take>
ScanStatus value_pass(RecordReader &input, const ScanChoices &choices, FieldList &fields, Column *columns, Take take) {
    const size_t count = fields.size();
    const char delimiter = input.delimiter();
    Transcoder *const transcoder = choices.transcoder;
    TextBuffer scratch;
    std::string converted;
    Progress *const progress = choices.progress;
    int64_t records = 0;
    Record record;
    RecordReader::Status status = input.next<kQuoted>(record);
    if (choices.header && status == RecordReader::Status::Record) {
        size_t cells = 0;
        if (!fold_header(RecordFields(record, delimiter), fields, cells)) return ScanStatus::NoMemory;
        status = input.next<kQuoted>(record);
    }
    for (; status == RecordReader::Status::Record; status = input.next<kQuoted>(record)) {
        FieldsOf<kQuoted> splitter = fields_of<kQuoted>(record, delimiter);
        Field field;
        for (size_t f = 0; f < count && splitter.next(field); ++f) {
            std::string_view text = field.text;
            // Only -m's fields have a tail.
            if (field.pairs > 0 || (kQuoted && field.tail > 0)) {
                if (!scratch.reserve(field.length() + 1)) return ScanStatus::NoMemory;
                text = copy_changed_field_text(field, scratch.data());
            }
            // An empty value is empty in every encoding, as the loader has it.
            if (transcoder && !text.empty()) {
                bool done = false;
                text = transcoder->replaced(text, converted, done);
                if (!done) return ScanStatus::NoMemory;
            }
            take(columns[f], Value{text, field.quoted}, record.line);
        }
        if (progress) progress->scanned(2, ++records, input.consumed());
    }
    return status == RecordReader::Status::End ? ScanStatus::Done : read_failure(input, status);
}

// The default rules' second pass.
template <bool kQuoted>
ScanStatus default_pass(RecordReader &input, const ScanChoices &choices, FieldList &fields) {
    const size_t count = fields.size();
    AppArray<Column> columns;
    if (!columns.allocate(count)) return ScanStatus::NoMemory;
    for (size_t i = 0; i < count; ++i) columns[i] = Column{kNumeric, false, 0, 0, 0};
    if (!input.rewind()) return ScanStatus::ReadError;
    const ScanStatus status =
        value_pass<kQuoted>(input, choices, fields, columns.data(),
                            [](Column &c, const Value &v, int64_t) __attribute__((always_inline)) { take_value(c, v); });
    if (status != ScanStatus::Done) return status;
    for (size_t i = 0; i < count; ++i) {
        const Column &c = columns[i];
        fields[i].type = uint16_t(uint8_t(c.type));
        // A column that only a header reaches holds no value, as one of
        // empty values: N of width 1.
        const int64_t width = std::max<int64_t>(c.type == kNumeric ? numeric_width(c) : c.width, 1);
        if (choices.widths) (*choices.widths)[i] = width;
        fields[i].width = clamp16(width);
        fields[i].decimals = clamp16(c.decimals);
    }
    return ScanStatus::Done;
}

// The -m rules' second pass; the line of each field's longest value into
// longest_lines.
template <bool kQuoted>
ScanStatus modern_pass(RecordReader &input, const ScanChoices &choices, FieldList &fields,
                       AppArray<int64_t> &longest_lines) {
    const size_t count = fields.size();
    AppArray<ModernColumn> columns;
    if (!columns.allocate(count) || !longest_lines.allocate(count)) return ScanStatus::NoMemory;
    if (!input.rewind()) return ScanStatus::ReadError;
    const ScanStatus status =
        value_pass<kQuoted>(input, choices, fields, columns.data(),
                            [comma = choices.decimal_comma](ModernColumn &c, const Value &v, int64_t line) {
                                take_modern(c, v, line, comma);
                            });
    if (status != ScanStatus::Done) return status;
    for (size_t i = 0; i < count; ++i) {
        const int64_t width = settle_modern(columns[i], fields[i]);
        if (choices.widths) (*choices.widths)[i] = width;
        longest_lines[i] = columns[i].longest_line;
    }
    return ScanStatus::Done;
}

// Both passes, then the listing.
ScanStatus scan_passes(RecordReader &input, bool silent, const ScanChoices &choices, FieldList &fields,
                       AppArray<int64_t> &longest_lines) {
    size_t count = 0;
    if (!input.rewind()) return ScanStatus::ReadError;
    const bool quoted = input.quoted_lines();
    if (const RecordReader::Status counted = quoted ? count_pass<true>(input, choices.progress, count)
                                                           : count_pass<false>(input, choices.progress, count);
        counted != RecordReader::Status::End)
        return read_failure(input, counted);
    if (!silent) print_line("Maximum field count is ", int64_t(count));

    if (!fields.allocate(count)) return ScanStatus::NoMemory;
    for (size_t i = 0; i < count; ++i) position_name(fields[i], i);
    if (choices.widths && !choices.widths->allocate(count)) return ScanStatus::NoMemory;
    // The rules, and the reading the passes are made for.
    const ScanStatus status = choices.modern
                                  ? (quoted ? modern_pass<true>(input, choices, fields, longest_lines)
                                            : modern_pass<false>(input, choices, fields, longest_lines))
                                  : (quoted ? default_pass<true>(input, choices, fields)
                                            : default_pass<false>(input, choices, fields));
    if (status != ScanStatus::Done) return status;
    if (choices.memo_above > 0)
        for (size_t i = 0; i < count; ++i) make_memo_if_wide(fields[i], choices.memo_above);
    if (choices.header && !make_names_unique(fields)) return ScanStatus::NoMemory;
    if (!silent) print_listing(fields);
    return ScanStatus::Done;
}

}  // namespace

void print_field_listing(const FieldList &fields) { print_listing(fields); }

ScanStatus scan_input(RecordReader &input, bool silent, const ScanChoices &choices, FieldList &fields,
                      AppArray<int64_t> &longest_lines) {
    fields.reset();
    longest_lines.reset();
    if (!silent) print_line("scanning input file");
    const ScanStatus status = scan_passes(input, silent, choices, fields, longest_lines);
    if (status == ScanStatus::Done) return status;
    fields.reset();
    longest_lines.reset();
    if (status == ScanStatus::NoMemory && !silent) print_line("Error allocating memory for scan");
    return status;
}

ScanStatus scan_input(RecordReader &input, bool silent, FieldList &fields) {
    AppArray<int64_t> no_lines;
    return scan_input(input, silent, ScanChoices{}, fields, no_lines);
}

}  // namespace tabload
