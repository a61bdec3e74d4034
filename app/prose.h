// Texts made at compile time from the tables they speak of, so that a
// message names what the table holds and nothing else: "T, F, Y or N".
#ifndef TABLOAD_PROSE_H
#define TABLOAD_PROSE_H

#include <array>
#include <cstddef>
#include <string_view>

namespace tabload {

// A text of at most Room characters in a fixed array.  Made in constant
// expressions only: a text that outgrows Room does not compile.
template <size_t Room>
struct FixedText {
    std::array<char, Room> chars{};
    size_t size = 0;

    constexpr FixedText &append(std::string_view text) {
        for (const char c : text) chars[size++] = c;
        return *this;
    }
    // The items as alternatives: "A", "A or B", "A, B or C".
    constexpr FixedText &alternatives(const std::string_view *items, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) append(i + 1 == count ? " or " : ", ");
            append(items[i]);
        }
        return *this;
    }
    constexpr std::string_view view() const { return {chars.data(), size}; }
};

}  // namespace tabload

#endif
