#include "load.h"

#include <array>
#include <cstdio>

#include "db.h"
#include "decimal.h"
#include "output.h"
#include "scan.h"
#include "splitter.h"

namespace tabload {

namespace {

// How a value goes into a field, by the field's type letter.
enum class Put : uint8_t { Text, Date, Number, Logical, Memo };

constexpr std::array<Put, 256> kPutByType = [] {
    std::array<Put, 256> puts{};  // Text for any letter an open table never has
    puts['C'] = Put::Text;
    puts['D'] = Put::Date;
    puts['N'] = Put::Number;
    puts['F'] = Put::Number;
    puts['L'] = Put::Logical;
    puts['M'] = Put::Memo;
    return puts;
}();

constexpr const char *kMemoMessage = "Memo field discovered; fatal error!\n";

// Puts one value; the status is not looked at: a refusal stays pending and
// makes the append fail.  False for a memo field.
bool put_value(const FieldSpec &field, const char *value, size_t length) {
    switch (kPutByType[field.type & 0xFF]) {
        case Put::Text:
            db_put_field(field.name, value);
            return true;
        case Put::Date:
            // An empty value is a blank date.
            if (length == 0) db_put_text(field.name, "");
            else db_put_field(field.name, value);
            return true;
        case Put::Number: {
            const double number = decimal_value(std::string_view(value, length));
            db_put_field(field.name, &number);
            return true;
        }
        case Put::Logical: {
            const char letter = value[0];  // NUL for an empty value
            db_put_field(field.name, &letter);
            return true;
        }
        case Put::Memo:
            return false;
    }
    return true;
}

}  // namespace

int load_records(LineReader &input, char delimiter, bool silent, int16_t field_count,
                 const FieldSpec *fields) {
    const size_t count = field_count > 0 ? size_t(field_count) : 0;
    if (!input.rewind()) return kLoadReadError;
    TextBuffer value;
    int64_t record = 0;
    std::string_view line;
    LineReader::Status status;
    while ((status = input.next(line)) == LineReader::Status::Line) {
        ++record;
        if (!silent) print_record(record);
        if (!value.reserve(line.size() + 1)) return kLoadReadError;

        Splitter splitter(line, delimiter);
        Field field;
        size_t f = 0;
        // Values past the table's last field are ignored.
        for (; f < count && splitter.next(field); ++f) {
            const std::string_view text = copy_field_text(field, value.data());
            if (!put_value(fields[f], text.data(), text.size())) {
                // The fatal ends keep what was appended before the line.
                db_close_table();
                std::fputs(kMemoMessage, stdout);
                return kLoadMemo;
            }
        }
        // Fields the line does not reach are blank, not the last record's.
        for (; f < count; ++f) db_put_text(fields[f].name, "");

        if (const int16_t appended = db_append(); appended != 0) {
            db_close_table();
            print_line("Failed insert char field ", appended);
            return kLoadRefused;
        }
    }
    if (status == LineReader::Status::Error) return kLoadReadError;
    input.close();
    return kLoadDone;
}

}  // namespace tabload
