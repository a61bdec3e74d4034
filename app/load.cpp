// The loader: every record of the input (a line, or under -m a record of
// quoted text, which may span lines) becomes one record appended to the
// open table, value i of the record going to field i in the form that
// field's type calls for.  A value the field cannot take refuses the
// record: the records appended before it are kept, and one line on
// standard error says which value, which field and why, naming the line
// the record starts on.
//
// Under -H the first record is no record of the table: it named the fields of a table the
// scan just made from it, or, when appending, it says which field each
// column goes to, by name.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "conversion.h"
#include "dates.h"
#include "db.h"
#include "decimal.h"
#include "encodings.h"
#include "modern.h"
#include "names.h"
#include "number_field.h"
#include "output.h"
#include "reasons.h"
#include "splitter.h"
#include "utf8.h"

namespace tabload {

namespace {

// What the loader does with a value of a field, by the field's type letter,
// and what the field wants when the library refuses a value.
struct TypeLoad {
    // The put by -m (first index) and by a table declared UTF-8 (second).
    std::array<std::array<Put, 2>, 2> puts;
    bool stops;  // a memo field: without -m the load ends before a value is put
    std::string_view refused;
    std::string_view modern_refused;
};

// The puts of a type whose values no encoding cuts.
constexpr std::array<std::array<Put, 2>, 2> uncut(Put put, Put modern_put) {
    return {{{put, put}, {modern_put, modern_put}}};
}

constexpr std::string_view kTooLarge = "too large for the field";

// Made when the program starts: the refusals of D and L fields are made
// from the tables of date forms and logical letters.
const std::array<TypeLoad, 256> kLoadByType = [] {
    std::array<TypeLoad, 256> loads{};  // text for any letter an open table never has
    loads[FIELD_CHARACTER] = {{{{Put::Text, Put::Utf8Text}, {Put::ModernText, Put::ModernUtf8Text}}}, false, {}, {}};
    loads[FIELD_DATE] = {uncut(Put::Date, Put::ModernDate), false, date_refusal(kDateLoad),
                         date_refusal(kDateModernLoad)};
    loads[FIELD_NUMERIC] = {uncut(Put::Number, Put::ModernNumber), false, kTooLarge, kTooLarge};
    loads[FIELD_FLOAT] = {uncut(Put::Number, Put::ModernNumber), false, kTooLarge, kTooLarge};
    loads[FIELD_LOGICAL] = {uncut(Put::Logical, Put::ModernLogical), false, logical_refusal(false),
                            logical_refusal(true)};
    loads[FIELD_MEMO] = {uncut(Put::Text, Put::ModernMemo), true, {},
                         "a dBASE III memo cannot hold the byte 0x1A, which ends it"};
    // The family's types: only -m and --schema open their tables, and the library's
    // text put reads each value.  G and P hold memo blocks, as M does.
    const auto family = [&loads](char letter, std::string_view wants) {
        loads[uint8_t(letter)] = {uncut(Put::FamilyText, Put::FamilyText), false, wants, wants};
    };
    family(FIELD_INTEGER, "not a whole number from -2147483648 to 2147483647");
    family(FIELD_DOUBLE, "not a number");
    family(FIELD_CURRENCY, "not an amount from -922337203685477.5808 to 922337203685477.5807");
    family(FIELD_DATETIME, "not a date-time (YYYY-MM-DDTHH:MM:SS, YYYY-MM-DD HH:MM:SS or YYYY-MM-DD)");
    family(FIELD_VARCHAR, {});
    family(FIELD_VARBINARY, {});
    family(FIELD_NULLFLAGS, "a system field, which takes no value");
    loads[FIELD_GENERAL] = {uncut(Put::Text, Put::ModernText), true, {}, {}};
    loads[FIELD_PICTURE] = {uncut(Put::Text, Put::ModernText), true, {}, {}};
    return loads;
}();

constexpr std::string_view kNotANumber = "not a number";

const TypeLoad &load_of(const FieldSpec &field) { return kLoadByType[field.type & 0xFF]; }

// The notices of changed values, by kind: the sentence for one value and
// for several.
struct ChangeNotice {
    std::string_view one;
    std::string_view many;
};
constexpr ChangeNotice kChangeNotices[] = {
    {"1 value was cut to its field's width", " values were cut to their field's width"},
    {"1 value was rounded to its field's decimals", " values were rounded to their field's decimals"},
    {"1 character that the table's encoding lacks was stored as ?",
     " characters that the table's encoding lacks were stored as ?"},
    {"1 value had text after its closing quote, kept after the quoted text",
     " values had text after their closing quote, kept after the quoted text"},
};

// The value for an N or F field: a whole decimal number, through a double
// or from its decimal text (into scratch); a blank value is 0, or under -m
// a blank field.  Inline in the load, as put_value is.
template <bool kBlankIsNoValue>
[[gnu::always_inline]] inline Outcome put_number(int16_t table, int16_t number, const FieldSpec &field,
                                                 std::string_view value, NumberFieldText &scratch) {
    DecimalText text;
    switch (read_number(value, text)) {
        case NumberKind::Blank: {
            if constexpr (kBlankIsNoValue) return {db_put_text(table, number, ""), Why::Code};
            const double zero = 0.0;
            return {db_put_field(table, number, &zero), Why::Code};
        }
        case NumberKind::NotANumber: return {DE_VALUE, Why::NotANumber};
        case NumberKind::Number: break;
    }
    const size_t width = uint16_t(field.width);
    if (!needs_decimal_text(text, field.decimals)) {
        // Most numbers are stored as written: their text is laid out in
        // the field directly.  Any other goes through its double.
        if (width <= kNumberWidthMax && written_field_text(text, width, field.decimals, scratch))
            return {db_put_text(table, number, scratch), Why::Code};
        const double converted = decimal_value(text);
        return {db_put_field(table, number, &converted), Why::Field};
    }
    if (width > kNumberWidthMax) return {DE_VALUE, Why::Field};
    const FieldText made = field_text(text, width, field.decimals, scratch);
    if (made == FieldText::TooLarge) return {DE_VALUE, Why::Field};
    const int16_t status = db_put_text(table, number, scratch);
    return {status == 0 && made == FieldText::Rounded ? int16_t(DW_ROUNDED) : status, Why::Code};
}

// A text longer than its field, cut where a UTF-8 character starts: the
// value is the loader's own NUL-terminated copy, so it can end early.  A
// cut value counts as one the library cut.
Outcome put_utf8_text(int16_t table, int16_t number, const FieldSpec &field, std::string_view value) {
    const size_t width = uint16_t(field.width);
    if (value.size() <= width) return {db_put_field(table, number, value.data()), Why::Code};
    const_cast<char *>(value.data())[utf8_cut(value, width)] = '\0';
    const int16_t status = db_put_field(table, number, value.data());
    return {status == 0 ? int16_t(DW_TRUNCATED) : status, Why::Code};
}

// The puts off the default path: a text cut at a UTF-8 character boundary,
// and the -m forms, where white space only stores a blank field; a date in
// one of the -m forms, a logical word, a number as by default; text as it
// is.  Out of line, so that the default puts stay as small as they are.
[[gnu::noinline]] Outcome put_other(int16_t table, int16_t number, Put put, const FieldSpec &field,
                                    std::string_view value, NumberFieldText &scratch) {
    if (put == Put::Utf8Text) return put_utf8_text(table, number, field, value);
    if (put == Put::ModernNumber) return put_number<true>(table, number, field, value, scratch);
    if (put == Put::ModernCommaNumber) {
        // The value is the loader's own copy: its comma becomes the point.
        if (const size_t comma = decimal_comma_at(value); comma != std::string_view::npos)
            const_cast<char *>(value.data())[comma] = '.';
        return put_number<true>(table, number, field, value, scratch);
    }
    const std::string_view trimmed = trim_white(value);
    if (trimmed.empty()) return {db_put_text(table, number, ""), Why::Code};
    switch (put) {
        case Put::ModernMemo: {
            const int16_t status = db_put_memo(table, number, value.data(), value.size());
            return {status, status == DE_VALUE ? Why::Field : Why::Code};
        }
        case Put::ModernDate: {
            StoredDate stored;
            if (read_date(trimmed, kDateModernLoad, stored) != DateRead::Date) return {DE_BADDATE, Why::Field};
            return {db_put_text(table, number, stored), Why::Field};
        }
        case Put::ModernLogical: {
            const char letter = logical_word(trimmed);
            if (letter == 0) return {DE_VALUE, Why::Field};
            return {db_put_field(table, number, &letter), Why::Field};
        }
        case Put::ModernUtf8Text: return put_utf8_text(table, number, field, value);
        case Put::FamilyText: return {db_put_text(table, number, value.data()), Why::Field};
        default: return {db_put_field(table, number, value.data()), Why::Code};
    }
}

// Whether the put reads the value where it lies in the line: a number or a
// logical value, which the loader reads itself, when the value is the
// field's text as it stands (no doubled quotes to make single).  Every other put hands the library a NUL-terminated
// copy.
inline bool put_in_place(const FieldPuts &to, const Field &cell) {
    return !cell.changed() && (to.put == Put::Number || to.put == Put::Logical);
}

// One value into field number, the way its plan says; the value is a
// NUL-terminated text, or for a put in place the text in the line.  On the
// path of every value: inline in the load, also where the load is made
// twice (by position and by name).
[[gnu::always_inline]] inline Outcome put_value(int16_t table, int16_t number, const FieldPuts &to,
                                                const FieldSpec &field, std::string_view value,
                                                NumberFieldText &scratch) {
    switch (to.put) {
        case Put::Text: return {db_put_field(table, number, value.data()), Why::Code};
        case Put::Date: {
            // An empty value is a blank date.
            if (value.empty()) return {db_put_text(table, number, ""), Why::Field};
            StoredDate stored;
            switch (read_date(value, kDateLoad | kDateLibrary, stored)) {
                case DateRead::Date: return {db_put_text(table, number, stored), Why::Field};
                // M/D/YYYY, which the library's format would read as a
                // two-digit year.
                case DateRead::NoDate: return {DE_BADDATE, Why::Field};
                case DateRead::Other: break;
            }
            return {db_put_field(table, number, value.data()), Why::Field};
        }
        case Put::Number: return put_number<false>(table, number, field, value, scratch);
        case Put::Logical: {
            const char letter = value.empty() ? '\0' : value[0];
            return {db_put_field(table, number, &letter), Why::Field};
        }
        default: return put_other(table, number, to.put, field, value, scratch);
    }
}

// The first field of the name that no column took yet, or kNone.
size_t untaken_field(const NameIndex &index, std::string_view name, const AppArray<uint8_t> &taken) {
    for (size_t f = index.find(name); f != NameIndex::kNone; f = index.next(f))
        if (!taken[f]) return f;
    return NameIndex::kNone;
}

}  // namespace

bool Conversion::plan_puts() {
    const size_t count = fields_.size();
    if (!puts_.allocate(count)) return false;
    const bool cut_at_characters = options_.encoding && options_.encoding->utf8;
    for (size_t f = 0; f < count; ++f) {
        const TypeLoad &load = load_of(fields_[f]);
        // A memo field loads its text under -m alone; otherwise, and the
        // binary memo fields (G, P) always, stop the load.
        const Put put = load.puts[modern_][cut_at_characters];
        puts_[f] = FieldPuts{put, load.stops && !(options_.modern && put == Put::ModernMemo)};
        if (options_.decimal_comma && puts_[f].put == Put::ModernNumber) puts_[f].put = Put::ModernCommaNumber;
    }
    return true;
}

Exit Conversion::refuse_value(size_t f, std::string_view value, const Outcome &outcome) {
    const TypeLoad &load = load_of(fields_[f]);
    const std::string_view field_wants = modern_ ? load.modern_refused : load.refused;
    const std::string_view wants = outcome.why == Why::NotANumber ? kNotANumber
                                   : outcome.why == Why::Field    ? field_wants
                                                                  : std::string_view();
    Reason why;
    why.line(line_).text(", ").field(fields_[f]).text(", ").value(value).text(": ");
    if (!wants.empty()) why.text(wants).text("; ");
    why.code(outcome.status).say();
    keep_appended();
    tell_changes();
    return report(Exit::RecordRefused, outcome.status);
}

Conversion::Converted Conversion::convert_value(size_t f, std::string_view value) {
    std::string_view converted;
    size_t at = 0;
    int64_t replaced = 0;
    switch (transcoder_.convert(value, converted_, converted, options_.replace, at, replaced)) {
        case Transcoder::Result::Done: break;
        case Transcoder::Result::Fault: return {{}, refuse_character(f, value, at)};
        case Transcoder::Result::NoMemory:
            Reason().text("cannot load ").line(line_).text(": ").os(ENOMEM).say();
            return {{}, report(Exit::LoadNoMemory)};
    }
    for (; replaced > 0; --replaced) changes_[Replaced].note(f);
    return {converted, Exit::Done};
}

Exit Conversion::refuse_character(size_t f, std::string_view value, size_t at) {
    const Transcoder::Fault fault = transcoder_.fault(value, at);
    char code[16];
    Reason why;
    why.line(line_).text(", ").field(fields_[f]).text(", ").value(value).text(": ");
    if (fault.character) {
        std::snprintf(code, sizeof code, "U+%04X", unsigned(fault.code_point));
        why.text(options_.encoding->name).text(" has no character ").text(code);
    } else {
        std::snprintf(code, sizeof code, "0x%02X", fault.byte);
        why.text("byte ").text(code).text(" is no ").text(options_.from->name).text(" character");
    }
    why.text(" (byte ").number(int64_t(at) + 1).text(" of the value); --replace stores ? for it").say();
    keep_appended();
    tell_changes();
    return report(Exit::RecordRefused, DE_VALUE);
}

void Conversion::keep_appended() {
    db_close_table(table_);
    table_ = -1;
}

void tell_open_quote(Reason &why, const RecordReader &input) {
    why.line(input.open_line()).text(": a quoted field opens there and does not close before the end of the input, ");
    why.value(input.open_text());
}

void Conversion::tell_changes() const {
    for (size_t kind = 0; kind < kChangeKinds; ++kind) {
        const Changes &changes = changes_[kind];
        if (changes.count == 0) continue;
        Reason notice;
        if (changes.count == 1) notice.text(kChangeNotices[kind].one).text(" (");
        else notice.number(changes.count).text(kChangeNotices[kind].many).text(" (first: ");
        notice.line(changes.first_line).text(", ").field_name(fields_[changes.first_field]).text(")").say();
    }
    if (unclosed_lines_ > 0) {
        Reason notice;
        if (unclosed_lines_ == 1) notice.text("1 line holds a quoted field that does not close on its line (");
        else notice.number(unclosed_lines_).text(" lines hold a quoted field that does not close on its line (first: ");
        notice.line(first_unclosed_).text("); -m reads quoted line breaks").say();
    }
}

Exit Conversion::read_failure(RecordReader::Status status) {
    if (status == RecordReader::Status::QuoteOpen) {
        Reason why;
        tell_open_quote(why, *input_);
        why.say();
        keep_appended();
        tell_changes();
        return report(Exit::QuoteOpen, options_.input);
    }
    const int error = input_->error();
    Reason().text("cannot read line ").number(input_->next_line()).text(" of ").text(input_name_).text(": ").os(error).say();
    return error == ENOMEM ? report(Exit::LoadNoMemory) : report(Exit::InputUnreadable, options_.input);
}

Exit Conversion::plan_columns(const Record &header) {
    const size_t count = fields_.size();
    const size_t columns = std::max(input_->count_fields(header), count);
    // The columns named as a table made from this input names its fields
    // (names), and as each value alone names it (plain); columns past the
    // header are named FLD_n, as such a table names them.
    // The table's names are folded the same way, so that a name another
    // program wrote with other characters is found too.
    FieldList plain, names, field_names;
    NameIndex index;
    AppArray<uint8_t> taken;
    size_t cells = 0;
    if (!plain.allocate(columns) || !names.allocate(columns) || !column_fields_.allocate(columns) ||
        !field_names.allocate(count) || !taken.allocate(count) || !index.start(field_names) ||
        !fold_header(RecordFields(header, options_.delimiter), plain, cells) || !value_.reserve(header.text.size() + 1)) {
        Reason().text("cannot load ").text(input_name_).text(": ").os(ENOMEM).say();
        return report(Exit::LoadNoMemory);
    }
    std::memcpy(names.data(), plain.data(), columns * sizeof(FieldSpec));
    if (!make_names_unique(names)) {
        Reason().text("cannot load ").text(input_name_).text(": ").os(ENOMEM).say();
        return report(Exit::LoadNoMemory);
    }
    for (size_t f = 0; f < count; ++f) {
        fold_name(name_of(fields_[f]), f, field_names[f]);
        index.add(f);
    }

    // A column goes to the untaken field of its name; a column whose name
    // was made unique with _2, _3, ... and names no field so goes to the
    // next untaken field of the name before it, so that the columns of a
    // name go in order to the fields of a table that repeats it.
    size_t named = 0;  // columns of the header that name a field
    for (size_t c = 0; c < columns; ++c) {
        size_t f = untaken_field(index, name_of(names[c]), taken);
        if (f == NameIndex::kNone && name_of(plain[c]) != name_of(names[c]))
            f = untaken_field(index, name_of(plain[c]), taken);
        column_fields_[c] = f == NameIndex::kNone ? kNoField : int32_t(f);
        if (f == NameIndex::kNone) continue;
        taken[f] = 1;
        if (c < cells) ++named;
    }
    if (named == 0) {
        Reason why;
        why.line(line_).text(": no column of the header names a field of ").text(options_.output);
        why.text(", whose fields are ");
        for (size_t f = 0; f < count; ++f) why.text(f == 0 ? "" : ", ").text(name_of(fields_[f]));
        why.say();
        keep_appended();
        return report(Exit::HeaderNamesNoField, options_.output);
    }
    RecordFields splitter(header, options_.delimiter);
    Field cell;
    for (size_t c = 0; c < cells && splitter.next(cell); ++c) {
        if (column_fields_[c] != kNoField) continue;
        Reason why;
        why.line(line_).text(", column ").number(int64_t(c + 1)).text(", ").value(copy_field_text(cell, value_.data()));
        why.text(": no field of ").text(options_.output).text(" is named ").text(name_of(names[c]));
        why.text("; the column is ignored").say();
    }
    return Exit::Done;
}

template <bool kByName, bool kQuoted>
Exit Conversion::load_lines() {
    RecordReader &input = *input_;
    const int16_t table = table_;
    const size_t count = kByName ? column_fields_.size() : fields_.size();
    const int32_t *to_field = column_fields_.data();
    const FieldPuts *puts = puts_.data();
    const bool converting = transcoder_.is_open();
    const bool progress = options_.progress;
    Record record;
    RecordReader::Status status;
    while ((status = input.next<kQuoted>(record)) == RecordReader::Status::Record) {
        line_ = record.line;
        if (!options_.silent) print_record(records_ + 1);
        if (!value_.reserve(record.text.size() + 1)) {
            Reason().text("cannot load ").line(line_).text(": ").os(ENOMEM).say();
            return report(Exit::LoadNoMemory);
        }
        char *value = value_.data();

        FieldsOf<kQuoted> splitter = fields_of<kQuoted>(record, options_.delimiter);
        Field field;
        size_t c = 0;
        // Values past the table's last field (the plan's last column) are
        // ignored.
        for (; c < count && splitter.next(field); ++c) {
            size_t f = c;
            if constexpr (kByName) {
                if (to_field[c] == kNoField) continue;
                f = size_t(to_field[c]);
            }
            if (puts[f].stops) {
                Reason().line(line_).text(", ").field(fields_[f]).text(": memo fields are loaded only under -m").say();
                keep_appended();
                tell_changes();
                return report(Exit::MemoField);
            }
            std::string_view text = put_in_place(puts[f], field) ? field.text : copy_field_text(field, value);
            if (converting && !text.empty()) {
                const Converted converted = convert_value(f, text);
                if (converted.exit != Exit::Done) return converted.exit;
                text = converted.text;
            }
            const Outcome put = put_value(table, int16_t(f), puts[f], fields_[f], text, field_text_);
            if (put.status != 0) {
                if (put.status < 0) return refuse_value(f, text, put);
                if (put.status == DW_TRUNCATED) changes_[Cut].note(f);
                else if (put.status == DW_ROUNDED) changes_[Rounded].note(f);
            }
            if constexpr (kQuoted) {
                if (field.tail != 0) changes_[Tail].note(f);
            }
        }
        // By default: a field that opens a quote and does not close it on
        // the line, which -m would read on past the line end.
        if constexpr (!kQuoted) {
            if (splitter.any_unclosed() && unclosed_lines_++ == 0) first_unclosed_ = line_;
        }
        // Fields the line does not reach are blank, not the last record's.
        // (Fields no column names stay blank as the table opened.)
        for (; c < count; ++c) {
            size_t f = c;
            if constexpr (kByName) {
                if (to_field[c] == kNoField) continue;
                f = size_t(to_field[c]);
            }
            if (const int16_t blanked = db_put_text(table, int16_t(f), ""); blanked < 0)
                return refuse_value(f, {}, Outcome{blanked, Why::Code});
        }

        if (const int16_t appended = db_append(table); appended != 0) {
            Reason().line(line_).text(": the record was not appended: ").code(appended).say();
            keep_appended();
            tell_changes();
            return report(Exit::RecordRefused, appended);
        }
        for (Changes &changes : changes_) changes.appended(line_);
        ++records_;
        if (progress) progress_.record(records_, input.consumed());
    }
    if (status == RecordReader::Status::End) return Exit::Done;
    return read_failure(status);
}

Exit Conversion::load() {
    RecordReader &input = *input_;
    if (!input.rewind()) {
        Reason().text("cannot read ").text(input_name_).text(": ").os(input.error()).say();
        return report(Exit::InputUnreadable, options_.input);
    }
    if (!plan_puts()) {
        Reason().text("cannot load ").text(input_name_).text(": ").os(ENOMEM).say();
        return report(Exit::LoadNoMemory);
    }
    if (!options_.header) return load_records<false>();

    Record header;
    switch (const RecordReader::Status status = input.next(header)) {
        case RecordReader::Status::Record: break;
        case RecordReader::Status::End: return Exit::Done;
        default: return read_failure(status);
    }
    line_ = header.line;
    if (!modern_ && RecordFields(header, options_.delimiter).any_unclosed() && unclosed_lines_++ == 0)
        first_unclosed_ = line_;
    // A table made from this input has its fields in the header's order;
    // one made from a schema is filled by name.
    if (created_ && !options_.schema) return load_records<false>();
    if (const Exit planned = plan_columns(header); planned != Exit::Done) return planned;
    return load_records<true>();
}

}  // namespace tabload
