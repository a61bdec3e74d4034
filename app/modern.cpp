#include "modern.h"

#include "number_field.h"

namespace tabload {

namespace {

struct LogicalWord {
    std::string_view word;  // upper case
    char letter;
};
constexpr LogicalWord kLogicalWords[] = {
    {"T", 'T'}, {"F", 'F'}, {"Y", 'T'}, {"N", 'F'}, {"TRUE", 'T'}, {"FALSE", 'F'}, {"YES", 'T'}, {"NO", 'F'},
};

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool same_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (upper(text[i]) != word[i]) return false;
    return true;
}

}  // namespace

char logical_word(std::string_view text) {
    for (const LogicalWord &w : kLogicalWords)
        if (same_word(text, w.word)) return w.letter;
    return 0;
}

bool modern_number(std::string_view text, NumberShape &shape) {
    size_t i = 0;
    shape = NumberShape{false, 0, 0};
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) shape.negative = text[i++] == '-';
    const size_t int_from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::string_view int_digits = text.substr(int_from, i - int_from);
    std::string_view frac_digits;
    if (i < text.size() && text[i] == '.') {
        const size_t frac_from = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        frac_digits = text.substr(frac_from, i - frac_from);
    }
    if (i != text.size() || int_digits.size() + frac_digits.size() == 0) return false;
    if (int_digits.size() > 1 && int_digits[0] == '0') return false;  // a leading zero before another digit

    // Significant digits: from the first nonzero digit to the last integer
    // digit, or to the last nonzero decimal.
    const size_t frac_kept = frac_digits.find_last_not_of('0') + 1;  // npos + 1 is 0
    size_t significant = 0;
    if (const size_t lead = int_digits.find_first_not_of('0'); lead != std::string_view::npos)
        significant = int_digits.size() - lead + frac_kept;
    else if (const size_t frac_lead = frac_digits.find_first_not_of('0'); frac_lead != std::string_view::npos)
        significant = frac_kept - frac_lead;
    if (significant > size_t(kDoubleDigits)) return false;
    shape.integer_digits = int_digits.empty() ? 1 : int64_t(int_digits.size());
    shape.decimals = int64_t(frac_digits.size());
    return true;
}

size_t decimal_comma_at(std::string_view text) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos)
        return std::string_view::npos;
    return comma;
}

std::string_view DecimalPoint::of(std::string_view text) {
    const size_t comma = decimal_comma_at(text);
    if (comma == std::string_view::npos || text.size() > sizeof buf_) return text;
    text.copy(buf_, text.size());
    buf_[comma] = '.';
    return std::string_view(buf_, text.size());
}

}  // namespace tabload
