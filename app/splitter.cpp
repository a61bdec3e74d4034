#include "splitter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tabload {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// Position of the first c at or after `from`, or the line's length.  Eight
// bytes at a time: a byte equal to c is a zero byte of word ^ pattern, and
// the high bits of the zero bytes are exactly those left clear by
// ((t & 0x7F..) + 0x7F..) | t.  Fields are short, so this beats a call.
size_t find(std::string_view line, char c, size_t from) {
    const size_t n = line.size();
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = kOnes * uint8_t(c);
        for (; from + sizeof(uint64_t) <= n; from += sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, line.data() + from, sizeof word);
            const uint64_t t = word ^ pattern;
            const uint64_t hits = ~(((t & kLow7) + kLow7) | t) & ~kLow7;
            if (hits != 0) return from + size_t(std::countr_zero(hits)) / 8;
        }
    }
    while (from < n && line[from] != c) ++from;
    return from;
}

}  // namespace

void Splitter::take(size_t from, size_t to, size_t resume, Field &field, bool quoted,
                    size_t pairs) {
    field = Field{std::string_view(line_.data() + from, to - from), quoted, pairs};
    if (resume >= line_.size() + 1) done_ = true;
    else pos_ = resume;
}

bool Splitter::quoted_field(size_t start, Field &field) {
    const size_t n = line_.size();
    size_t pairs = 0;
    for (size_t at = start + 1;;) {
        at = find(line_, kQuote, at);
        if (at == n) return false;  // no quote closes the field on its line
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

bool Splitter::next(Field &field) {
    if (done_) return false;
    const size_t start = pos_;
    if (quoting_ && start < line_.size() && line_[start] == kQuote && quoted_field(start, field))
        return true;
    // Unquoted, or quoted after all not: up to the next delimiter.
    const size_t end = find(line_, delimiter_, start);
    take(start, end, end + 1, field, false, 0);
    return true;
}

size_t count_fields(std::string_view line, char delimiter) {
    // Before the first quote no field is quoted, so every delimiter there
    // ends a field; the field that holds the quote starts behind the last of
    // them, and from there the splitter walks the rest of the line.
    const size_t quote = delimiter == kQuote ? std::string_view::npos : line.find(kQuote);
    const std::string_view plain = line.substr(0, quote);
    const size_t ended = size_t(std::count(plain.begin(), plain.end(), delimiter));
    if (quote == std::string_view::npos) return ended + 1;
    const size_t last = plain.rfind(delimiter);
    Splitter splitter(line.substr(last == std::string_view::npos ? 0 : last + 1), delimiter);
    Field field;
    size_t count = ended;
    while (splitter.next(field)) ++count;
    return count;
}

}  // namespace tabload
