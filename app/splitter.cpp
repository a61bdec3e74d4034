#include "splitter.h"

#include <algorithm>
#include <cstring>

namespace tabload {

bool Splitter::quoted_field(size_t start, Field &field) {
    const size_t n = line_.size();
    size_t pairs = 0;
    for (size_t at = start + 1;;) {
        at = find_byte(line_, kQuote, at);
        if (at == n) {  // no quote closes the field on its line
            unclosed_ = true;
            return false;
        }
        if (at + 1 < n && line_[at + 1] == kQuote) {
            ++pairs;
            at += 2;
            continue;
        }
        if (at + 1 < n && line_[at + 1] != delimiter_) return false;  // a single quote inside
        // Closed at the end of the line or before a delimiter.
        take(start + 1, at, at + 2, field, true, pairs);
        return true;
    }
}

bool Splitter::rest_unclosed() {
    Field field;
    while (!unclosed_ && next(field)) {
    }
    return unclosed_;
}

size_t count_fields(std::string_view line, char delimiter) {
    // Before the first quote no field is quoted, so every delimiter there
    // ends a field; the field that holds the quote starts behind the last of
    // them, and from there the splitter walks the rest of the line.
    const size_t quote = delimiter == kQuote ? line.size() : find_byte(line, kQuote, 0);
    const std::string_view plain = line.substr(0, quote);
    const size_t ended = count_byte(plain, delimiter);
    if (quote == line.size()) return ended + 1;
    const size_t last = plain.rfind(delimiter);
    Splitter splitter(line.substr(last == std::string_view::npos ? 0 : last + 1), delimiter);
    Field field;
    size_t count = ended;
    while (splitter.next(field)) ++count;
    return count;
}

std::string_view copy_changed_field_text(const Field &field, char *out) {
    size_t n = 0;
    const std::string_view text = field.text;
    for (size_t i = 0; i < text.size(); ++i) {
        out[n++] = text[i];
        if (text[i] == kQuote) ++i;  // the second quote of a pair
    }
    if (field.tail != 0) {
        std::memcpy(out + n, field.tail_text().data(), field.tail);
        n += field.tail;
    }
    out[n] = '\0';
    return std::string_view(out, n);
}

}  // namespace tabload
