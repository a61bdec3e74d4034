// Cuts one line into its fields.  The one place that knows the quoting rule:
// the scan's two passes and the loader all split lines with it.
//
// A field whose first character is a double quote is read on from there:
// two quotes in a row stand for one quote, and a single quote followed by
// the delimiter or by the end of the line closes the field; its value is
// the text between, the pairs made single.  When the first single quote is
// followed by anything else, or no quote closes the field on its line, the
// field is unquoted after all and ends at the next delimiter, its quotes
// kept as characters.  A delimiter outside a quoted field always ends a
// field; a line with k such delimiters has k + 1 fields, an empty line one
// empty field.  When the delimiter is the quote character itself nothing is
// ever quoted.
#ifndef TABLOAD_SPLITTER_H
#define TABLOAD_SPLITTER_H

#include <cstddef>
#include <string_view>

namespace tabload {

inline constexpr char kQuote = '"';

// One field of a line, a view into the line.
struct Field {
    // Unquoted: the whole field.  Quoted: the text between the quotes, its
    // doubled quotes still doubled.
    std::string_view text;
    bool quoted = false;
    size_t pairs = 0;  // doubled quotes in text

    // Length of the value: what the pairs leave.
    size_t length() const { return text.size() - pairs; }
};

class Splitter {
public:
    // The delimiter is compared as a byte, so characters 128 to 255 work.
    Splitter(std::string_view line, char delimiter)
        : line_(line), delimiter_(delimiter), quoting_(delimiter != kQuote) {}

    // The next field; false once the line's last field was handed out.
    bool next(Field &field);

private:
    // A quoted field starting at the quote at `start`: true with the field
    // when a quote closes it before the delimiter or the end of the line.
    bool quoted_field(size_t start, Field &field);
    // Hands out the field [from, to) and moves behind the delimiter at `to`.
    void take(size_t from, size_t to, size_t resume, Field &field, bool quoted, size_t pairs);

    std::string_view line_;
    char delimiter_;
    bool quoting_;      // false when the delimiter is the quote itself
    size_t pos_ = 0;    // where the next field starts
    bool done_ = false; // the line's last field was handed out
};

// Number of fields on the line.
size_t count_fields(std::string_view line, char delimiter);

}  // namespace tabload

#endif
