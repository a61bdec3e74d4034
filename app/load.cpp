#include "load.h"

#include <array>
#include <cstdio>
#include <memory>
#include <new>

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

// Where the puts of one field go.  A put by name finds its field again for
// every value; the number that name finds is looked up once instead and
// the puts go by it, reaching the very field the name would: the first of
// that name, should the table repeat one.  The value then takes the form of
// the field it reaches, so that a repeated name whose fields differ in type
// never hands a field a value of another form (a character read as a
// double, a double read as a text).  A name that finds no field keeps its
// puts by name, which fail as they always did.
struct Target {
    const FieldSpec &field;  // the field the puts reach
    int16_t number;          // its number; -1: by name

    int16_t put(const void *value) const {
        return number >= 0 ? db_put_field_no(number, value) : db_put_field(field.name, value);
    }
    int16_t put_text(const char *text) const {
        return number >= 0 ? db_put_text_no(number, text) : db_put_text(field.name, text);
    }
};

// The field numbers of the list, or null (when there is no memory for them
// the puts go by name).
std::unique_ptr<int16_t[]> field_numbers(const FieldSpec *fields, size_t count) {
    std::unique_ptr<int16_t[]> numbers(new (std::nothrow) int16_t[count > 0 ? count : 1]);
    if (numbers)
        for (size_t f = 0; f < count; ++f) {
            const int16_t n = db_field_number(fields[f].name);
            numbers[f] = n >= 0 && size_t(n) < count ? n : -1;
        }
    return numbers;
}

bool is_memo(const FieldSpec &field) { return kPutByType[field.type & 0xFF] == Put::Memo; }

// Puts one value; the status is not looked at: a refusal stays pending and
// makes the append fail.  False for a memo field.
bool put_value(const Target &target, const char *value, size_t length) {
    switch (kPutByType[target.field.type & 0xFF]) {
        case Put::Text:
            target.put(value);
            return true;
        case Put::Date:
            // An empty value is a blank date.
            if (length == 0) target.put_text("");
            else target.put(value);
            return true;
        case Put::Number: {
            const double number = decimal_value(std::string_view(value, length));
            target.put(&number);
            return true;
        }
        case Put::Logical: {
            const char letter = value[0];  // NUL for an empty value
            target.put(&letter);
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
    const std::unique_ptr<int16_t[]> numbers = field_numbers(fields, count);
    auto target = [&](size_t f) {
        const int16_t number = numbers ? numbers[f] : int16_t(-1);
        return Target{number >= 0 ? fields[number] : fields[f], number};
    };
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
            if (is_memo(fields[f]) || !put_value(target(f), text.data(), text.size())) {
                // The fatal ends keep what was appended before the line.
                db_close_table();
                std::fputs(kMemoMessage, stdout);
                return kLoadMemo;
            }
        }
        // Fields the line does not reach are blank, not the last record's.
        for (; f < count; ++f) target(f).put_text("");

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
