// The loader's plan: how the values of each field go into the open table,
// settled once when the table is open and read for every line.  Value i of
// a line goes to field i, by number, in the form field i's type calls for;
// under -H, when appending, to the field its column names.
#ifndef TABLOAD_LOAD_H
#define TABLOAD_LOAD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "tabdb.h"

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
    // Where the field's own text lies in the loader's scratch (a number's
    // text as its field stores it, a date's stored digits), so that the
    // texts of one record's fields stand side by side until they are put.
    uint32_t scratch;
    // Where the field lies in the table's record buffer, for the values
    // the loader lays out there itself.
    uint32_t place;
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

// The puts of one record's values, gathered and made in one library call
// (dfputvals), which selects the table once.  Beside each value: what a
// refusal by the library says of it (why), the value's text for that
// refusal, and the loader's own warning, which a put that the library
// makes without one gives (a number the loader rounded from its text).
class RecordPuts {
public:
    // Room for a value of every one of count fields.
    bool allocate(size_t count) {
        return values_.allocate(count > 0 ? count : 1) && statuses_.allocate(values_.size()) &&
               notes_.allocate(values_.size());
    }
    size_t size() const { return size_; }
    bool any_warning() const { return any_warning_; }
    void clear() {
        size_ = 0;
        any_warning_ = false;
    }
    // A value in its typed form (FieldValue.form 0); a text of length
    // bytes, or another form, whose length is not read.
    void typed(int16_t fieldno, const void *value, size_t length, Why why, std::string_view shown) {
        add(fieldno, value, length, 0, why, shown, 0);
    }
    // A text put of length bytes.
    void text(int16_t fieldno, const char *text, size_t length, Why why, std::string_view shown,
              int16_t warning = 0) {
        add(fieldno, text, length, PUT_TEXT, why, shown, warning);
    }

    FieldValue *values() { return values_.data(); }
    int16_t *statuses() { return statuses_.data(); }
    struct Note {
        const char *shown;  // the value's text, for a refusal
        size_t shown_length;
        Why why;
        int16_t warning;
        std::string_view value() const { return {shown, shown_length}; }
    };
    const Note &note(size_t i) const { return notes_[i]; }

private:
    void add(int16_t fieldno, const void *value, size_t length, uint16_t form, Why why, std::string_view shown,
             int16_t warning) {
        // Longer texts than a field are read no further than the field's
        // width and one byte more; a length past 32 bits is as long.
        values_[size_] = FieldValue{value, length > UINT32_MAX ? UINT32_MAX : uint32_t(length), fieldno, form};
        notes_[size_] = Note{shown.data(), shown.size(), why, warning};
        any_warning_ |= warning != 0;
        ++size_;
    }

    AppArray<FieldValue> values_;
    AppArray<int16_t> statuses_;
    AppArray<Note> notes_;
    size_t size_ = 0;
    bool any_warning_ = false;
};

// An N or F field is at most this wide: its width is one byte.
inline constexpr size_t kNumberWidthMax = 255;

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
