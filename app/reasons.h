// The converter's lines on standard error that say why a run failed, or
// which values it changed: "tabload: ", what failed, and why.  Every
// failure keeps its message on standard output and adds one such line.
//
// A line is built piece by piece in a fixed buffer, so that a failure path
// allocates nothing; it is written whole when the buffer holds it, in parts
// otherwise.
#ifndef TABLOAD_REASONS_H
#define TABLOAD_REASONS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabdb.h"

namespace tabload {

// A value is shown with at most this many characters (bytes; a UTF-8
// character is not split), its length said when it is longer.
inline constexpr size_t kShownValueMax = 40;

class Reason {
public:
    Reason();  // "tabload: "
    Reason(const Reason &) = delete;
    Reason &operator=(const Reason &) = delete;

    Reason &text(std::string_view text);
    Reason &number(int64_t number);
    // "line n"
    Reason &line(int64_t line);
    // "field NAME"
    Reason &field_name(const FieldSpec &field);
    // "field NAME (type N, width 6, decimals 2)"; no decimals for other types.
    Reason &field(const FieldSpec &field);
    // "value "..."", control characters, quotes and backslashes escaped,
    // shortened to kShownValueMax with "... (n characters)" after it.
    Reason &value(std::string_view value);
    // "error -33: <the library's text>", or "warning 7: ..." for a
    // positive code.
    Reason &code(int16_t code);
    // The operating system's text for an errno value.
    Reason &os(int error);

    // Writes the line and its newline to standard error.
    void say();

private:
    void put(std::string_view text);
    void flush();

    char buf_[512];
    size_t length_ = 0;
};

}  // namespace tabload

#endif
