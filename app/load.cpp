// The loader: every input line becomes one record appended to the open
// table, its values going by position into the table's fields in the form
// each field's type calls for.
#include <array>
#include <cerrno>
#include <string_view>

#include "conversion.h"
#include "db.h"
#include "decimal.h"
#include "output.h"
#include "splitter.h"

namespace tabload {

namespace {

// What the loader does with a value of a field, by the field's type letter.
struct TypeLoad {
    Put put;
    bool stops;  // a memo field: the load ends before a value is put
};

constexpr std::array<TypeLoad, 256> kLoadByType = [] {
    std::array<TypeLoad, 256> loads{};  // text for any letter an open table never has
    loads['C'] = {Put::Text, false};
    loads['D'] = {Put::Date, false};
    loads['N'] = {Put::Number, false};
    loads['F'] = {Put::Number, false};
    loads['L'] = {Put::Logical, false};
    loads['M'] = {Put::Text, true};
    return loads;
}();

const TypeLoad &load_of(const FieldSpec &field) { return kLoadByType[field.type & 0xFF]; }

int16_t put(int16_t table, const FieldPuts &to, const void *value) {
    return to.number >= 0 ? db_put_field_no(table, to.number, value) : db_put_field(table, to.name, value);
}

int16_t put_text(int16_t table, const FieldPuts &to, const char *text) {
    return to.number >= 0 ? db_put_text_no(table, to.number, text) : db_put_text(table, to.name, text);
}

// Puts one value, a NUL-terminated text; the status is not looked at: a
// refusal stays pending and makes the append fail.
void put_value(int16_t table, const FieldPuts &to, std::string_view value) {
    switch (to.put) {
        case Put::Text:
            put(table, to, value.data());
            return;
        case Put::Date:
            // An empty value is a blank date.
            if (value.empty()) put_text(table, to, "");
            else put(table, to, value.data());
            return;
        case Put::Number: {
            const double number = decimal_value(value);
            put(table, to, &number);
            return;
        }
        case Put::Logical: {
            const char letter = value.data()[0];  // NUL for an empty value
            put(table, to, &letter);
            return;
        }
    }
}

}  // namespace

bool Conversion::plan_puts() {
    const size_t count = fields_.size();
    if (!puts_.allocate(count)) return false;
    for (size_t f = 0; f < count; ++f) {
        const int16_t found = db_field_number(table_, fields_[f].name);
        const int16_t number = found >= 0 && size_t(found) < count ? found : -1;
        const FieldSpec &reached = number >= 0 ? fields_[size_t(number)] : fields_[f];
        puts_[f] = FieldPuts{fields_[f].name, number, load_of(reached).put, load_of(fields_[f]).stops};
    }
    return true;
}

void Conversion::keep_appended() {
    db_close_table(table_);
    table_ = -1;
}

Exit Conversion::load() {
    LineReader &input = *input_;
    if (!input.rewind()) return report(Exit::InputUnreadable, options_.input);
    if (!plan_puts()) return report(Exit::LoadNoMemory);

    const int16_t table = table_;
    const size_t count = fields_.size();
    const FieldPuts *puts = puts_.data();
    std::string_view line;
    LineReader::Status status;
    while ((status = input.next(line)) == LineReader::Status::Line) {
        ++line_;
        if (!options_.silent) print_record(line_);
        if (!value_.reserve(line.size() + 1)) return report(Exit::LoadNoMemory);
        char *value = value_.data();

        Splitter splitter(line, options_.delimiter);
        Field field;
        size_t f = 0;
        // Values past the table's last field are ignored.
        for (; f < count && splitter.next(field); ++f) {
            field_ = f;
            if (puts[f].stops) {
                keep_appended();
                return report(Exit::MemoField);
            }
            put_value(table, puts[f], copy_field_text(field, value));
        }
        // Fields the line does not reach are blank, not the last record's.
        for (; f < count; ++f) {
            field_ = f;
            put_text(table, puts[f], "");
        }

        field_ = count;
        if (const int16_t appended = db_append(table); appended != 0) {
            keep_appended();
            return report(Exit::RecordRefused, appended);
        }
    }
    if (status == LineReader::Status::End) return Exit::Done;
    return input.error() == ENOMEM ? report(Exit::LoadNoMemory) : report(Exit::InputUnreadable, options_.input);
}

}  // namespace tabload
