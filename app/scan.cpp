#include "scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "alloc.h"
#include "chunked_scan.h"
#include "dates.h"
#include "decimal.h"
#include "modern.h"
#include "names.h"
#include "output.h"
#include "scan_rules.h"
#include "splitter.h"

namespace tabload {

namespace {

using namespace scan_rules;

constexpr int16_t kMemoWidth = 10;  // a memo field: its block number
// What a FieldSpec can say; larger widths are handed over as this, which
// creation refuses, never wrapped to a small one.
constexpr int64_t kClampMax = INT16_MAX;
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

// What a failed read means: out of memory when the reader could not grow
// its buffer to hold a record; under -m an input that ends inside a quoted
// field.
ScanStatus read_failure(const RecordReader &input, RecordReader::Status status) {
    if (status == RecordReader::Status::QuoteOpen) return ScanStatus::QuoteOpen;
    return input.error() == ENOMEM ? ScanStatus::NoMemory : ScanStatus::ReadError;
}

// One pass over every record: the largest number of fields of a record
// into count, and every value moves its field through take(column, value,
// line), the line the record starts on; the columns grow as a longer
// record comes, so a column no record reached yet is as fresh.  Under -H
// the first record only counts its fields.  When memory for the values
// runs out, the pass goes on counting fields only, with values_kept
// false: the count is printed before the failure, as it always was.
// Made once per reading and rules, each with its take inline.
template <bool kQuoted, class Col, class Take>
ScanStatus value_pass(RecordReader &input, const ScanChoices &choices, AppArray<Col> &columns, const Col &fresh,
                      size_t &count, bool &values_kept, Take take) {
    const char delimiter = input.delimiter();
    Transcoder *const transcoder = choices.transcoder;
    TextBuffer scratch;
    std::string converted;
    Progress *const progress = choices.progress;
    int64_t records = 0;
    bool header = choices.header;
    values_kept = true;
    Record record;
    RecordReader::Status status;
    while ((status = input.next<kQuoted>(record)) == RecordReader::Status::Record) {
        size_t f = 0;
        const bool counts_only = header || !values_kept;
        if (!counts_only) {
            FieldsOf<kQuoted> splitter = fields_of<kQuoted>(record, delimiter);
            Field field;
            for (; splitter.next(field); ++f) {
                std::string_view text = field.text;
                bool kept = f < columns.size() || columns.grow(f + 1, fresh);
                // Only -m's fields have a tail.
                if (kept && (field.pairs > 0 || (kQuoted && field.tail > 0))) {
                    kept = scratch.reserve(field.length() + 1);
                    if (kept) text = copy_changed_field_text(field, scratch.data());
                }
                // An empty value is empty in every encoding, as the loader has it.
                if (kept && transcoder && !text.empty()) text = transcoder->replaced(text, converted, kept);
                if (!kept) {
                    values_kept = false;
                    break;
                }
                take(columns[f], Value{text, field.quoted}, record.line);
            }
        }
        header = false;
        count = std::max(count, counts_only || !values_kept ? input.count_fields(record) : f);
        if (progress) progress->scanned(++records, input.consumed());
    }
    return status == RecordReader::Status::End ? ScanStatus::Done : read_failure(input, status);
}

// After the pass: the count printed, then the field list, named by
// position or, under -H, by the first record, read again; the widths
// before the clamp when asked for.
template <bool kQuoted>
ScanStatus start_fields(RecordReader &input, bool silent, const ScanChoices &choices, size_t count, bool values_kept,
                        FieldList &fields) {
    if (!silent) print_line("Maximum field count is ", int64_t(count));
    if (!values_kept || !fields.allocate(count)) return ScanStatus::NoMemory;
    for (size_t i = 0; i < count; ++i) position_name(fields[i], i);
    if (choices.widths && !choices.widths->allocate(count)) return ScanStatus::NoMemory;
    if (!choices.header) return ScanStatus::Done;
    if (!input.rewind()) return ScanStatus::ReadError;
    Record record;
    const RecordReader::Status status = input.next<kQuoted>(record);
    if (status == RecordReader::Status::End) return ScanStatus::Done;
    if (status != RecordReader::Status::Record) return read_failure(input, status);
    size_t cells = 0;
    return fold_header(RecordFields(record, input.delimiter()), fields, cells) ? ScanStatus::Done : ScanStatus::NoMemory;
}

// The default rules' scan: in chunks at once where that gives the same
// result, else in one pass.
template <bool kQuoted>
ScanStatus default_scan(RecordReader &input, bool silent, const ScanChoices &choices, FieldList &fields) {
    AppArray<Column> columns;
    size_t count = 0;
    bool values_kept = true;
    bool chunked = false;
    if constexpr (!kQuoted)
        chunked = !choices.transcoder && !choices.progress &&
                  scan_in_chunks(input, choices.header, choices.chunking, columns, count) == Chunked::Done;
    if (!chunked) {
        columns.shrink(0);
        count = 0;
        if (!input.rewind()) return ScanStatus::ReadError;
        const ScanStatus status = value_pass<kQuoted>(
            input, choices, columns, kFreshColumn, count, values_kept,
            [](Column &c, const Value &v, int64_t) __attribute__((always_inline)) { take_value(c, v); });
        if (status != ScanStatus::Done) return status;
    }
    if (const ScanStatus started = start_fields<kQuoted>(input, silent, choices, count, values_kept, fields);
        started != ScanStatus::Done)
        return started;
    for (size_t i = 0; i < count; ++i) {
        // A column that only a header reaches holds no value, as one of
        // empty values: N of width 1.
        const Column c = i < columns.size() ? columns[i] : kFreshColumn;
        fields[i].type = uint16_t(uint8_t(c.type));
        const int64_t width = std::max<int64_t>(c.type == kNumeric ? numeric_width(c) : c.width, 1);
        if (choices.widths) (*choices.widths)[i] = width;
        fields[i].width = clamp16(width);
        fields[i].decimals = clamp16(c.decimals);
    }
    return ScanStatus::Done;
}

// The -m rules' scan; the line of each field's longest value into
// longest_lines.
template <bool kQuoted>
ScanStatus modern_scan(RecordReader &input, bool silent, const ScanChoices &choices, FieldList &fields,
                       AppArray<int64_t> &longest_lines) {
    AppArray<ModernColumn> columns;
    size_t count = 0;
    bool values_kept = true;
    if (!input.rewind()) return ScanStatus::ReadError;
    const ScanStatus status = value_pass<kQuoted>(input, choices, columns, ModernColumn{}, count, values_kept,
                                                  [comma = choices.decimal_comma](ModernColumn &c, const Value &v,
                                                                                  int64_t line) {
                                                      take_modern(c, v, line, comma);
                                                  });
    if (status != ScanStatus::Done) return status;
    if (const ScanStatus started = start_fields<kQuoted>(input, silent, choices, count, values_kept, fields);
        started != ScanStatus::Done)
        return started;
    if (!longest_lines.allocate(count)) return ScanStatus::NoMemory;
    for (size_t i = 0; i < count; ++i) {
        const ModernColumn c = i < columns.size() ? columns[i] : ModernColumn{};
        const int64_t width = settle_modern(c, fields[i]);
        if (choices.widths) (*choices.widths)[i] = width;
        longest_lines[i] = c.longest_line;
    }
    return ScanStatus::Done;
}

// The pass, then the listing.
ScanStatus scan_passes(RecordReader &input, bool silent, const ScanChoices &choices, FieldList &fields,
                       AppArray<int64_t> &longest_lines) {
    const bool quoted = input.quoted_lines();
    // The rules, and the reading the pass is made for.
    const ScanStatus status = choices.modern ? (quoted ? modern_scan<true>(input, silent, choices, fields, longest_lines)
                                                       : modern_scan<false>(input, silent, choices, fields, longest_lines))
                                             : (quoted ? default_scan<true>(input, silent, choices, fields)
                                                       : default_scan<false>(input, silent, choices, fields));
    if (status != ScanStatus::Done) return status;
    const size_t count = fields.size();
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
