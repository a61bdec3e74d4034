/*
 * Builds one line for standard error out of chained pieces. The constructor ends a progress line
 * still showing and puts the prefix; the pieces all pass through put(), which gathers bytes in
 * buf_ and flushes when more arrive than it holds; say() adds the newline and writes the rest.
 * Without that final say(), whatever is still in the buffer is lost.
 */
#include "reasons.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "field_list.h"
#include "progress.h"
#include "utf8.h"

namespace tabload {

namespace {

// Unsigned, so that the bytes of a UTF-8 character, 0x80 and up, do not turn negative and pass for
// control characters.
constexpr bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

Reason::Reason() {
    end_progress_line();
    put("tabload: ");
}

void Reason::flush() {
    std::fwrite(buf_, 1, length_, stderr);
    length_ = 0;
}

// With 500 bytes held, a text of 30 is split: 12 fill the buffer, it is flushed, and 18 start it
// anew.
void Reason::put(std::string_view text) {
    while (!text.empty()) {
        if (length_ == sizeof buf_) flush();
        const size_t n = std::min(text.size(), sizeof buf_ - length_);
        std::memcpy(buf_ + length_, text.data(), n);
        length_ += n;
        text.remove_prefix(n);
    }
}

Reason &Reason::text(std::string_view text) {
    put(text);
    return *this;
}

Reason &Reason::number(int64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    put(std::string_view(digits, size_t(end - digits)));
    return *this;
}

Reason &Reason::line(int64_t line) { return text("line ").number(line); }

// A name may fill its whole array with no NUL, so the array's size bounds the search for its end.
Reason &Reason::field_name(const FieldSpec &field) {
    return text("field ").text(std::string_view(field.name, strnlen(field.name, sizeof field.name)));
}

Reason &Reason::field(const FieldSpec &field) {
    field_name(field);
    const char type = char(field.type & 0xFF);
    text(" (type ").text(std::string_view(&type, 1)).text(", width ").number(uint16_t(field.width));
    // N and F fields have decimals, and so may the family's B and Y.
    if (is_numeric(field) || field.decimals != 0) text(", decimals ").number(field.decimals);
    return text(")");
}

Reason &Reason::value(std::string_view value) {
    const size_t shown = value.size() > kShownValueMax ? utf8_cut(value, kShownValueMax) : value.size();
    text("value \"");
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = uint8_t(value[i]);
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', char(c)};
            put(std::string_view(escaped, 2));
        } else if (is_control(c)) {
            // Room for the backslash, the x, two digits and the NUL: a tab becomes \x09.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            put(escaped);
        } else {
            put(std::string_view(&value[i], 1));
        }
    }
    text("\"");
    if (shown < value.size()) text("... (").number(int64_t(value.size())).text(" characters)");
    return *this;
}

Reason &Reason::code(int16_t code) {
    return text(code > 0 ? "warning " : "error ").number(code).text(": ").text(dstrerror(code));
}

Reason &Reason::os(int error) { return text(std::strerror(error)); }

// Leaves the buffer empty, without the prefix, so each line needs a Reason of its own.
void Reason::say() {
    put("\n");
    flush();
}

}  // namespace tabload
