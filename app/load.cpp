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
#include "load_pipeline.h"
#include "modern.h"
#include "names.h"
#include "number_field.h"
#include "output.h"
#include "reasons.h"
#include "splitter.h"
#include "bytes.h"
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

// A field's own scratch: room for its number text (its width and a NUL)
// or its stored date.
size_t scratch_size(const FieldSpec &field, Put put) {
    switch (put) {
        case Put::Number:
        case Put::ModernNumber:
        case Put::ModernCommaNumber: return uint16_t(field.width) <= kNumberWidthMax ? uint16_t(field.width) + 1u : 0;
        case Put::Date: return sizeof(StoredDate);
        default: return 0;
    }
}

// The letter an L field stores for the first byte of a value, as the
// library's logical put stores it: a logical letter in either case, the
// first of each pair true, the second false; the bytes 1 and 0.  0 for
// every other byte, which the put refuses.
constexpr std::array<char, 256> kStoredLogical = [] {
    constexpr std::string_view letters = LOGICAL_LETTERS;
    constexpr char kTrue = letters[0], kFalse = letters[1];
    std::array<char, 256> stored{};
    for (size_t i = 0; i < letters.size(); ++i) {
        const char letter = i % 2 == 0 ? kTrue : kFalse;
        stored[uint8_t(letters[i])] = letter;
        stored[uint8_t(letters[i] - 'A' + 'a')] = letter;
    }
    stored[1] = kTrue;
    stored[0] = kFalse;
    return stored;
}();

const double kZero = 0.0;
const char kNoLetter = '\0';

// The value for an N or F field, added to the record's puts: a whole
// decimal number, through a double (into number) or from its decimal text
// (into scratch); a blank value is 0, or under -m a blank field.  The
// loader's own refusal, or status 0 with the put added.  Inline in the
// load, as add_value is.
template <bool kBlankIsNoValue>
[[gnu::always_inline]] inline Outcome add_number(RecordPuts &puts, int16_t number, const FieldSpec &field,
                                                 std::string_view value, char *scratch, double &converted,
                                                 char *place = nullptr) {
    const size_t width = uint16_t(field.width);
    if (place && width <= kNumberWidthMax && lay_out_plain(value, width, field.decimals, place))
        return {0, Why::Code};
    DecimalText text;
    switch (read_number(value, text)) {
        case NumberKind::Blank: {
            if constexpr (kBlankIsNoValue) puts.text(number, "", 0, Why::Code, value);
            else puts.typed(number, &kZero, sizeof kZero, Why::Code, value);
            return {0, Why::Code};
        }
        case NumberKind::NotANumber: return {DE_VALUE, Why::NotANumber};
        case NumberKind::Number: break;
    }
    if (!needs_decimal_text(text, field.decimals)) {
        // Most numbers are stored as written: their text is laid out in
        // the field directly.  Any other goes through its double.
        if (width <= kNumberWidthMax) {
            // In the record buffer, when the loader lays out there, as the
            // text put of the same text would.
            if (place) {
                if (lay_out_written(text, width, field.decimals, place)) return {0, Why::Code};
            } else if (written_field_text(text, width, field.decimals, scratch)) {
                puts.text(number, scratch, width, Why::Code, value);
                return {0, Why::Code};
            }
        }
        converted = decimal_value(text);
        puts.typed(number, &converted, sizeof converted, Why::Field, value);
        return {0, Why::Code};
    }
    if (width > kNumberWidthMax) return {DE_VALUE, Why::Field};
    const FieldText made = field_text(text, width, field.decimals, scratch);
    if (made == FieldText::TooLarge) return {DE_VALUE, Why::Field};
    puts.text(number, scratch, width, Why::Code, value, made == FieldText::Rounded ? int16_t(DW_ROUNDED) : 0);
    return {0, Why::Code};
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
// one of the -m forms, a logical word, a number as by default (added to
// the record's puts, which the caller makes at once); text as it is.  The
// value is the loader's NUL-terminated copy.  Out of line, so that the
// default puts stay as small as they are.
[[gnu::noinline]] Outcome put_other(RecordPuts &puts, int16_t table, int16_t number, Put put, const FieldSpec &field,
                                    std::string_view value, char *scratch, double &converted) {
    if (put == Put::Utf8Text) return put_utf8_text(table, number, field, value);
    if (put == Put::ModernNumber) return add_number<true>(puts, number, field, value, scratch, converted);
    if (put == Put::ModernCommaNumber) {
        // The value is the loader's own copy: its comma becomes the point.
        if (const size_t comma = decimal_comma_at(value); comma != std::string_view::npos)
            const_cast<char *>(value.data())[comma] = '.';
        return add_number<true>(puts, number, field, value, scratch, converted);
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

// The puts of the default path, which the record's puts gather: text,
// dates, numbers and logical values, each read where it lies (in the line,
// or in the loader's copy when doubled quotes were made single), within its
// length.
inline bool gathered(Put put) { return put <= Put::Logical; }
static_assert(Put::Text < Put::Logical && Put::Date < Put::Logical && Put::Number < Put::Logical);

// A text laid out in its field of the record buffer as the text put lays
// it out: left-aligned, blank-padded, cut to the width (DW_TRUNCATED).  The
// text holds no NUL.
inline Outcome lay_out_text(std::string_view text, size_t width, char *place) {
    const size_t kept = text.size() < width ? text.size() : width;
    copy_short(place, text.data(), kept);
    fill_short(place + kept, ' ', width - kept);
    return {kept < text.size() ? int16_t(DW_TRUNCATED) : int16_t(0), Why::Code};
}

// One value of the default path into the record's puts, the way its plan
// says; scratch is the field's own.  With place (the field in the record
// buffer) the values whose stored text the loader makes are laid out there
// instead: numbers and dates it reads as such, which hold no NUL, logical
// letters, of which only the first byte counts, texts with no NUL.  The loader's own refusal, status 0
// with the put added or the value laid out, or the warning of a value laid
// out.  On the path of every value: inline in the load, also where the
// load is made twice (by position and by name).
[[gnu::always_inline]] inline Outcome add_value(RecordPuts &puts, int16_t number, Put put, const FieldSpec &field,
                                                std::string_view value, char *scratch, double &converted,
                                                char *place) {
    switch (put) {
        case Put::Text:
            // A NUL ends a text put's text early: such a text is put.
            if (place && find_byte(value, '\0', 0) == value.size())
                return lay_out_text(value, uint16_t(field.width), place);
            puts.typed(number, value.data(), value.size(), Why::Code, value);
            break;
        case Put::Date: {
            // An empty value is a blank date.
            if (value.empty()) {
                puts.text(number, "", 0, Why::Field, value);
                break;
            }
            StoredDate &stored = *reinterpret_cast<StoredDate *>(scratch);
            switch (read_date(value, kDateLoad | kDateLibrary, stored)) {
                case DateRead::Date:
                    if (place && uint16_t(field.width) == kStoredDateDigits) {
                        std::memcpy(place, stored, kStoredDateDigits);
                        break;
                    }
                    puts.text(number, stored, kStoredDateDigits, Why::Field, value);
                    break;
                // M/D/YYYY, which the library's format would read as a
                // two-digit year.
                case DateRead::NoDate: return {DE_BADDATE, Why::Field};
                case DateRead::Other: puts.typed(number, value.data(), value.size(), Why::Field, value); break;
            }
            break;
        }
        case Put::Number: return add_number<false>(puts, number, field, value, scratch, converted, place);
        default: {  // Put::Logical
            const char *const letter = value.empty() ? &kNoLetter : value.data();
            // Only the field's first byte is written.
            if (const char stored = kStoredLogical[uint8_t(*letter)]; place && stored != 0) {
                *place = stored;
                break;
            }
            puts.typed(number, letter, 1, Why::Field, value);
            break;
        }
    }
    return {0, Why::Code};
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
        puts_[f] = FieldPuts{put, load.stops && !(options_.modern && put == Put::ModernMemo), 0, 0};
        if (options_.decimal_comma && puts_[f].put == Put::ModernNumber) puts_[f].put = Put::ModernCommaNumber;
    }
    // Each field's scratch, side by side; and its place in the record
    // buffer, which holds the deletion flag and then the fields in order.
    size_t scratch = 0, place = 1;
    for (size_t f = 0; f < count; ++f) {
        puts_[f].scratch = uint32_t(scratch);
        scratch += scratch_size(fields_[f], puts_[f].put);
        puts_[f].place = uint32_t(place);
        place += uint16_t(fields_[f].width);
    }
    // By default the table is a plain dBASE table, whose record buffer a
    // text put fills with the text's bytes: the loader lays out there what
    // it made itself, when the fields' widths make up the record.
    unsigned char *recbuf = nullptr;
    size_t reclen = 0;
    record_ = nullptr;
    if (!modern_ && db_record_buffer(table_, recbuf, reclen) == 0 && recbuf && reclen == place) record_ = recbuf;
    return scratch_.allocate(scratch) && numbers_.allocate(count) && record_puts_.allocate(count);
}

Exit Conversion::make_puts() {
    RecordPuts &puts = record_puts_;
    const size_t count = puts.size();
    if (count == 0) return Exit::Done;
    const bool own_warnings = puts.any_warning();
    puts.clear();
    const int16_t status = db_put_values(table_, count, puts.values(), puts.statuses());
    if (status == 0 && !own_warnings) return Exit::Done;
    const int16_t *statuses = puts.statuses();
    for (size_t i = 0; i < count; ++i) {
        const RecordPuts::Note &note = puts.note(i);
        const size_t f = size_t(puts.values()[i].fieldno);
        const int16_t put = statuses[i] == 0 ? note.warning : statuses[i];
        if (put < 0) return refuse_value(f, note.value(), Outcome{put, note.why});
        if (put == DW_TRUNCATED) changes_[Cut].note(f);
        else if (put == DW_ROUNDED) changes_[Rounded].note(f);
    }
    return Exit::Done;
}

Exit Conversion::refuse_value(size_t f, std::string_view value, const Outcome &outcome) {
    stop_worker();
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
Exit Conversion::load_record(const Record &record) {
    const int16_t table = table_;
    const size_t count = kByName ? column_fields_.size() : fields_.size();
    const int32_t *to_field = column_fields_.data();
    const FieldPuts *puts = puts_.data();
    RecordPuts &record_puts = record_puts_;
    char *const scratch = scratch_.data();
    double *const numbers = numbers_.data();
    const bool converting = transcoder_.is_open();
    line_ = record.line;
    if (!options_.silent) print_record(records_ + 1);
    // Every copied value of the record keeps its place, with its NUL,
    // until the record's puts are made.
    if (!value_.reserve(record.text.size() + count + 1)) {
        stop_worker();
        Reason().text("cannot load ").line(line_).text(": ").os(ENOMEM).say();
        return report(Exit::LoadNoMemory);
    }
    char *copies = value_.data();
    // The values are laid out in the record buffer where the loader
    // makes their text; a converted value lies in the transcoder's
    // buffer and goes through the puts.
    unsigned char *const record_buffer = converting ? nullptr : record_;

    FieldsOf<kQuoted> splitter = fields_of<kQuoted>(record, options_.delimiter);
    Field field;
    size_t c = 0;
    // Values past the table's last field (the plan's last column) are
    // ignored.  The puts of the default path wait in record_puts until
    // the record's end, or until a refusal of the loader's own or a put
    // off that path, which the puts before it go ahead of, so that the
    // first value refused is the one named.
    for (; c < count && splitter.next(field); ++c) {
        size_t f = c;
        if constexpr (kByName) {
            if (to_field[c] == kNoField) continue;
            f = size_t(to_field[c]);
        }
        const FieldPuts &to = puts[f];
        if (to.stops) {
            if (const Exit made = make_puts(); made != Exit::Done) return made;
            Reason().line(line_).text(", ").field(fields_[f]).text(": memo fields are loaded only under -m").say();
            keep_appended();
            tell_changes();
            return report(Exit::MemoField);
        }
        const bool default_path = gathered(to.put);
        // Taken as its two halves, not copied whole: the split wrote
        // them one by one, and one wide load of both would wait for
        // the two stores.
        std::string_view text(field.text.data(), field.text.size());
        if (field.changed() || !default_path) {
            text = copy_field_text(field, copies);
            copies += text.size() + 1;
        }
        if (converting && !text.empty()) {
            if (const Exit made = make_puts(); made != Exit::Done) return made;
            const Converted converted = convert_value(f, text);
            if (converted.exit != Exit::Done) return converted.exit;
            text = converted.text;
        }
        char *const own = scratch + to.scratch;
        if (default_path) {
            char *const place = record_buffer ? reinterpret_cast<char *>(record_buffer + to.place) : nullptr;
            const Outcome added = add_value(record_puts, int16_t(f), to.put, fields_[f], text, own, numbers[f], place);
            if (added.status < 0) {
                if (const Exit made = make_puts(); made != Exit::Done) return made;
                return refuse_value(f, text, added);
            }
            if (added.status == DW_TRUNCATED) {
                // After the waiting puts' own cuts, which come first.
                if (const Exit made = make_puts(); made != Exit::Done) return made;
                changes_[Cut].note(f);
            }
            // A converted value lies in the transcoder's buffer, which
            // the next value takes.
            if (converting) {
                if (const Exit made = make_puts(); made != Exit::Done) return made;
            }
        } else {
            if (const Exit made = make_puts(); made != Exit::Done) return made;
            const Outcome put = put_other(record_puts, table, int16_t(f), to.put, fields_[f], text, own, numbers[f]);
            if (put.status != 0) {
                if (put.status < 0) return refuse_value(f, text, put);
                if (put.status == DW_TRUNCATED) changes_[Cut].note(f);
                else if (put.status == DW_ROUNDED) changes_[Rounded].note(f);
            }
            if (const Exit made = make_puts(); made != Exit::Done) return made;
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
        record_puts.text(int16_t(f), "", 0, Why::Code, {});
    }
    if (record_puts.size() != 0) {
        if (const Exit made = make_puts(); made != Exit::Done) return made;
    }
    return append_record();
}

Exit Conversion::append_record() {
    if (const int16_t appended = db_append(table_); appended != 0) {
        stop_worker();
        Reason().line(line_).text(": the record was not appended: ").code(appended).say();
        keep_appended();
        tell_changes();
        return report(Exit::RecordRefused, appended);
    }
    for (Changes &changes : changes_) changes.appended(line_);
    ++records_;
    if (options_.progress) progress_.record(records_, input_->consumed());
    return Exit::Done;
}

template <bool kByName, bool kQuoted>
Exit Conversion::load_lines() {
    RecordReader &input = *input_;
    if constexpr (!kByName && !kQuoted) {
        bool ended = false;
        const Exit piped = load_piped(ended);
        if (ended) return piped;
    }
    Record record;
    RecordReader::Status status;
    while ((status = input.next<kQuoted>(record)) == RecordReader::Status::Record) {
        if (const Exit loaded = load_record<kByName, kQuoted>(record); loaded != Exit::Done) return loaded;
    }
    if (status == RecordReader::Status::End) return Exit::Done;
    return read_failure(status);
}

namespace {

// What the worker of the pipeline lays out a record with: the loader's
// plan, read only, and buffers of its own, so that it shares nothing that
// the main thread writes, not even a cache line.  It allocates nothing
// while it runs.
struct alignas(64) PipedLayout {
    const FieldPuts *puts = nullptr;
    const FieldSpec *fields = nullptr;
    size_t count = 0;
    char delimiter = ',';
    TextBuffer copies;
    // The record of every field's blank, where the field's blank[] is
    // set: the bytes the library's put of a blank number or date stores.
    AppArray<unsigned char> blanks;
    AppArray<uint8_t> blank;
    AppArray<char> scratch;
    AppArray<double> numbers;
    RecordPuts record_puts;
};

// Longer lines are left to the main thread, so that the worker's copies
// have a fixed size.
constexpr size_t kLongestPipedLine = 64u << 10;

// A record laid out into image as load_record() lays it out in the record
// buffer, when that is all its load does: every field reached by a value,
// each laid out by the loader itself with no status and nothing left for
// the library to put, and no quote left open on the line.  False for any
// other record, image then of no use.
bool lay_out_piped(void *context, const Record &record, unsigned char *image) {
    PipedLayout &layout = *static_cast<PipedLayout *>(context);
    if (record.text.size() > kLongestPipedLine) return false;
    char *copies = layout.copies.data();
    char *const scratch = layout.scratch.data();
    Splitter splitter(record.text, layout.delimiter);
    Field field;
    size_t f = 0;
    for (; f < layout.count && splitter.next(field); ++f) {
        const FieldPuts &to = layout.puts[f];
        std::string_view text(field.text.data(), field.text.size());
        if (field.changed()) {
            text = copy_field_text(field, copies);
            copies += text.size() + 1;
        }
        const Outcome added = add_value(layout.record_puts, int16_t(f), to.put, layout.fields[f], text,
                                        scratch + to.scratch, layout.numbers[f],
                                        reinterpret_cast<char *>(image + to.place));
        if (added.status != 0) {
            layout.record_puts.clear();
            return false;
        }
        if (layout.record_puts.size() != 0) {
            // A blank number or date, which the library puts: its blank
            // as the library stored it, when it stored it with no status.
            const FieldValue &put = layout.record_puts.values()[0];
            const bool blank = layout.blank[f] && (to.put == Put::Number ? put.value == &kZero
                                                                         : put.form == PUT_TEXT && put.length == 0);
            layout.record_puts.clear();
            if (!blank) return false;
            std::memcpy(image + to.place, layout.blanks.data() + to.place, uint16_t(layout.fields[f].width));
        }
    }
    return f == layout.count && !splitter.any_unclosed();
}

}  // namespace

bool Conversion::pipeline_fits() const {
    // The default reading by position, each value laid out in the record
    // buffer by the loader, nothing converted or shown on the way.
    if (modern_ || !record_ || transcoder_.is_open() || options_.progress || fields_.size() == 0) return false;
    for (size_t f = 0; f < fields_.size(); ++f) {
        const FieldPuts &to = puts_[f];
        if (to.stops || !gathered(to.put)) return false;
        // A logical put writes the field's first byte alone: the image
        // would not hold the rest.
        if (to.put == Put::Logical && uint16_t(fields_[f].width) != 1) return false;
    }
    return true;
}

bool Conversion::make_blanks(size_t length, unsigned char *blanks, uint8_t *made) {
    // The puts of a blank value that add_value() adds, made once, the
    // record buffer (length bytes) as it was before them.
    const size_t count = fields_.size();
    AppArray<unsigned char> kept;
    if (!kept.allocate(length)) return false;
    std::memcpy(kept.data(), record_, length);
    for (size_t f = 0; f < count; ++f) {
        const FieldPuts &to = puts_[f];
        FieldValue value;
        if (to.put == Put::Number) value = FieldValue{&kZero, sizeof kZero, int16_t(f), 0};
        else if (to.put == Put::Date) value = FieldValue{"", 0, int16_t(f), PUT_TEXT};
        else continue;
        int16_t status = 0;
        if (db_put_values(table_, 1, &value, &status) != 0 || status != 0) continue;
        std::memcpy(blanks + to.place, record_ + to.place, uint16_t(fields_[f].width));
        made[f] = 1;
    }
    std::memcpy(record_, kept.data(), length);
    return true;
}

Exit Conversion::load_piped(bool &ended) {
    ended = false;
    const PipelineSettings &settings = pipeline_settings();
    if (!pipeline_fits() || !pipeline_input(input_->file(), settings)) return Exit::Done;
    const size_t count = fields_.size();
    PipedLayout layout;
    layout.puts = puts_.data();
    layout.fields = fields_.data();
    layout.count = count;
    layout.delimiter = options_.delimiter;
    if (!layout.copies.reserve(kLongestPipedLine + count + 1) || !layout.scratch.allocate(scratch_.size()) ||
        !layout.numbers.allocate(count) || !layout.record_puts.allocate(count))
        return Exit::Done;
    const size_t length = puts_[count - 1].place + uint16_t(fields_[count - 1].width);
    if (!layout.blanks.allocate(length) || !layout.blank.allocate(count) || !make_blanks(length, layout.blanks.data(), layout.blank.data()))
        return Exit::Done;
    LoadPipeline pipeline;
    if (!pipeline.start(*input_, length, settings.batch_bytes, lay_out_piped, &layout)) return Exit::Done;
    // Any end of the run stops the worker before its message.
    struct Running {
        LoadPipeline *&at;
        ~Running() { at = nullptr; }
    } running{pipeline_};
    pipeline_ = &pipeline;

    struct CountPiped {
        int64_t *to;
        int64_t count = 0;
        ~CountPiped() {
            if (to) *to += count;
        }
    } piped{settings.piped};

    // The deletion flag stays as the library keeps it; the fields are the
    // image's.
    ended = true;
    for (;;) {
        const LoadPipeline::Batch &batch = pipeline.next();
        const unsigned char *image = batch.images;
        const LoadPipeline::Entry *const entries = batch.entries;
        const size_t records = batch.count;
        for (size_t i = 0; i < records; ++i, image += length) {
            if (entries[i].raw) {
                if (const Exit loaded = load_record<false, false>(batch.raw_record(i)); loaded != Exit::Done)
                    return loaded;
                continue;
            }
            line_ = entries[i].line;
            if (!options_.silent) print_record(records_ + 1);
            std::memcpy(record_ + 1, image + 1, length - 1);
            if (const Exit appended = append_record(); appended != Exit::Done) return appended;
            ++piped.count;
        }
        const bool last = batch.last;
        const RecordReader::Status status = batch.status;
        const Record record = batch.record;
        pipeline.done();
        if (!last) continue;
        // The worker has ended: the reader is this thread's again.
        pipeline.stop();
        switch (status) {
            case RecordReader::Status::End: return Exit::Done;
            case RecordReader::Status::Record: break;
            default: return read_failure(status);
        }
        // The record the worker ended at (too long for its batches, or one
        // of too many it did not lay out), and those after it, one by one.
        if (const Exit loaded = load_record<false, false>(record); loaded != Exit::Done) return loaded;
        ended = false;
        return Exit::Done;
    }
}

void Conversion::stop_worker() {
    if (pipeline_) pipeline_->stop();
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
