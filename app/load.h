// The loader's plan: how the values of each field go into the open table,
// settled once when the table is open and read for every line.  Value i of
// a line goes to field i, by number, in the form field i's type calls for;
// under -H, when appending, to the field its column names.
#ifndef TABLOAD_LOAD_H
#define TABLOAD_LOAD_H

#include <cstddef>
#include <cstdint>

namespace tabload {

// The form a value is put in, by the type letter of its field: the
// default forms, or under -m the modern ones, where a value of white space
// only stores a blank field of any type.  The Utf8 forms: text of a table
// declared UTF-8, cut to the field's width at a character boundary.
enum class Put : uint8_t {
    Text,
    Date,
    Number,
    Logical,
    Utf8Text,
    ModernText,
    ModernUtf8Text,
    ModernDate,     // the -m date forms
    ModernNumber,   // a number as by default
    ModernLogical,  // a logical word
    ModernCommaNumber,  // --decimal-comma: a number as by default, 1,50 read as 1.50
    ModernMemo,     // a text into the memo file
    FamilyText,     // -m into a type of the dBASE family: the library reads the text
};

struct FieldPuts {
    Put put;
    bool stops;  // a memo field without -m: a line that reaches it ends the load
};

// What a put did: the library's status, or the loader's own refusal
// (DE_VALUE), and what a refusal says of the value: what its field wants,
// that it is no number, or nothing beyond the code.  Small, so that it
// comes back in a register from every put.
enum class Why : uint8_t { Code, Field, NotANumber };
struct Outcome {
    int16_t status;
    Why why;
};

// An N or F field is at most this wide: its width is one byte.
inline constexpr size_t kNumberWidthMax = 255;
// Room for a number's text as its field stores it, and the NUL.
using NumberFieldText = char[kNumberWidthMax + 1];

// Values that a put changed, cut to their field's width or rounded to its
// decimals: how many, and where the first was.  A line's changes count
// once its record is appended.
struct Changes {
    int64_t count = 0;
    int64_t first_line = 0;
    size_t first_field = 0;
    int64_t in_line = 0;  // in the line being loaded
    size_t first_in_line = 0;

    void note(size_t field) {
        if (in_line++ == 0) first_in_line = field;
    }
    void appended(int64_t line) {
        if (in_line == 0) return;
        if (count == 0) {
            first_line = line;
            first_field = first_in_line;
        }
        count += in_line;
        in_line = 0;
    }
};

}  // namespace tabload

#endif
