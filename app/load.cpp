// The loader: every input line becomes one record appended to the open
// table, value i of the line going to field i in the form that field's type
// calls for.  A value the field cannot take refuses the line: the records
// appended before it are kept, and one line on standard error says which
// value, which field and why.
#include <array>
#include <cerrno>
#include <string_view>

#include "conversion.h"
#include "dates.h"
#include "db.h"
#include "decimal.h"
#include "encodings.h"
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
    Put put;
    bool stops;  // a memo field: the load ends before a value is put
    std::string_view refused;
};

constexpr std::array<TypeLoad, 256> kLoadByType = [] {
    std::array<TypeLoad, 256> loads{};  // text for any letter an open table never has
    loads[FIELD_CHARACTER] = {Put::Text, false, {}};
    loads[FIELD_DATE] = {Put::Date, false, "not a date (MM/DD/YY, YYYY-MM-DD or YYYYMMDD)"};
    loads[FIELD_NUMERIC] = {Put::Number, false, "too large for the field"};
    loads[FIELD_FLOAT] = {Put::Number, false, "too large for the field"};
    loads[FIELD_LOGICAL] = {Put::Logical, false, "not a logical value (T, F, Y or N, in either case)"};
    loads[FIELD_MEMO] = {Put::Text, true, {}};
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
};

// The value for an N or F field: a whole decimal number, through a double
// or from its decimal text (into scratch); a blank value is 0.
Outcome put_number(int16_t table, int16_t number, const FieldSpec &field, std::string_view value,
                   NumberFieldText &scratch) {
    DecimalText text;
    double converted = 0.0;
    switch (read_number(value, text, converted)) {
        case NumberKind::Blank: {
            const double zero = 0.0;
            return {db_put_field(table, number, &zero), Why::Code};
        }
        case NumberKind::NotANumber: return {DE_VALUE, Why::NotANumber};
        case NumberKind::Number: break;
    }
    if (!needs_decimal_text(text, field.decimals)) return {db_put_field(table, number, &converted), Why::Field};
    const size_t width = uint16_t(field.width);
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

// One value into field number, the way its plan says; the value is a
// NUL-terminated text.  On the path of every value: inline in the load.
inline Outcome put_value(int16_t table, int16_t number, const FieldPuts &to, const FieldSpec &field,
                         std::string_view value, NumberFieldText &scratch) {
    switch (to.put) {
        case Put::Text: return {db_put_field(table, number, value.data()), Why::Code};
        case Put::Date: {
            // An empty value is a blank date.
            if (value.empty()) return {db_put_text(table, number, ""), Why::Field};
            StoredDate stored;
            if (iso_date(value, stored)) return {db_put_text(table, number, stored), Why::Field};
            // The library's format would read a four-digit year as two digits.
            switch (month_day_year_date(value, stored)) {
                case DateForm::Date: return {db_put_text(table, number, stored), Why::Field};
                case DateForm::NoDate: return {DE_BADDATE, Why::Field};
                case DateForm::Other: break;
            }
            return {db_put_field(table, number, value.data()), Why::Field};
        }
        case Put::Number: return put_number(table, number, field, value, scratch);
        case Put::Logical: {
            const char letter = value.data()[0];  // NUL for an empty value
            return {db_put_field(table, number, &letter), Why::Field};
        }
        case Put::Utf8Text: return put_utf8_text(table, number, field, value);
    }
    return {DE_VALUE, Why::Code};
}

}  // namespace

bool Conversion::plan_puts() {
    const size_t count = fields_.size();
    if (!puts_.allocate(count)) return false;
    const bool cut_at_characters = options_.encoding && options_.encoding->utf8;
    for (size_t f = 0; f < count; ++f) {
        const TypeLoad &load = load_of(fields_[f]);
        const bool utf8 = cut_at_characters && load.put == Put::Text && !load.stops;
        puts_[f] = FieldPuts{utf8 ? Put::Utf8Text : load.put, load.stops};
    }
    return true;
}

Exit Conversion::refuse_value(size_t f, std::string_view value, const Outcome &outcome) {
    const std::string_view wants = outcome.why == Why::NotANumber ? kNotANumber
                                   : outcome.why == Why::Field    ? load_of(fields_[f]).refused
                                                                  : std::string_view();
    Reason why;
    why.line(line_).text(", ").field(fields_[f]).text(", ").value(value).text(": ");
    if (!wants.empty()) why.text(wants).text("; ");
    why.code(outcome.status).say();
    keep_appended();
    tell_changes();
    return report(Exit::RecordRefused, outcome.status);
}

void Conversion::keep_appended() {
    db_close_table(table_);
    table_ = -1;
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
}

Exit Conversion::read_failure() {
    const int error = input_->error();
    Reason().text("cannot read line ").number(line_ + 1).text(" of ").text(input_name_).text(": ").os(error).say();
    return error == ENOMEM ? report(Exit::LoadNoMemory) : report(Exit::InputUnreadable, options_.input);
}

Exit Conversion::load() {
    LineReader &input = *input_;
    if (!input.rewind()) {
        Reason().text("cannot read ").text(input_name_).text(": ").os(input.error()).say();
        return report(Exit::InputUnreadable, options_.input);
    }
    if (!plan_puts()) {
        Reason().text("cannot load ").text(input_name_).text(": ").os(ENOMEM).say();
        return report(Exit::LoadNoMemory);
    }

    const int16_t table = table_;
    const size_t count = fields_.size();
    const FieldPuts *puts = puts_.data();
    std::string_view line;
    LineReader::Status status;
    while ((status = input.next(line)) == LineReader::Status::Line) {
        ++line_;
        if (!options_.silent) print_record(line_);
        if (!value_.reserve(line.size() + 1)) {
            Reason().text("cannot load ").line(line_).text(": ").os(ENOMEM).say();
            return report(Exit::LoadNoMemory);
        }
        char *value = value_.data();

        Splitter splitter(line, options_.delimiter);
        Field field;
        size_t f = 0;
        // Values past the table's last field are ignored.
        for (; f < count && splitter.next(field); ++f) {
            field_ = f;
            if (puts[f].stops) {
                Reason().line(line_).text(", ").field(fields_[f]).text(": memo fields are not loaded").say();
                keep_appended();
                tell_changes();
                return report(Exit::MemoField);
            }
            const std::string_view text = copy_field_text(field, value);
            const Outcome put = put_value(table, int16_t(f), puts[f], fields_[f], text, field_text_);
            if (put.status != 0) {
                if (put.status < 0) return refuse_value(f, text, put);
                if (put.status == DW_TRUNCATED) changes_[Cut].note(f);
                else if (put.status == DW_ROUNDED) changes_[Rounded].note(f);
            }
        }
        // Fields the line does not reach are blank, not the last record's.
        for (; f < count; ++f) {
            field_ = f;
            if (const int16_t blanked = db_put_text(table, int16_t(f), ""); blanked < 0)
                return refuse_value(f, {}, Outcome{blanked, Why::Code});
        }

        field_ = count;
        if (const int16_t appended = db_append(table); appended != 0) {
            Reason().line(line_).text(": the record was not appended: ").code(appended).say();
            keep_appended();
            tell_changes();
            return report(Exit::RecordRefused, appended);
        }
        for (Changes &changes : changes_) changes.appended(line_);
    }
    if (status == LineReader::Status::End) return Exit::Done;
    return read_failure();
}

}  // namespace tabload
