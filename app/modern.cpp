/*
 * Recognises logical values and decimal numbers in text, and turns a decimal comma into a point.
 * The refusal texts are built at compile time from the same tables logical_word() searches, so the
 * message and the matching cannot drift apart. modern_number() checks and measures the digits
 * without converting them, and knows only the point, so a value with a comma has to pass through
 * DecimalPoint::of() first.
 */
#include "modern.h"

#include <array>
#include <iterator>

#include "number_field.h"
#include "prose.h"

namespace tabload {

namespace {

// The words -m takes beside the logical letters, upper case, and the letter
// each stores.
struct LogicalWord {
    std::string_view word;
    char letter;
};
constexpr char kTrue = LOGICAL_LETTERS[0];
constexpr char kFalse = LOGICAL_LETTERS[1];
constexpr LogicalWord kLogicalWords[] = {{"TRUE", kTrue}, {"FALSE", kFalse}, {"YES", kTrue}, {"NO", kFalse}};
constexpr std::string_view kLetters = LOGICAL_LETTERS;

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only text is folded to upper case: a word added to the table in lower case would never match.
bool same_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (upper(text[i]) != word[i]) return false;
    return true;
}

// What the refusal of a logical field says it wants: the letters in either
// case, and under -m the words too.
template <size_t Room>
constexpr FixedText<Room> logical_refusal(bool with_words) {
    std::array<std::string_view, kLetters.size() + std::size(kLogicalWords)> names{};
    size_t count = 0;
    for (size_t i = 0; i < kLetters.size(); ++i) names[count++] = kLetters.substr(i, 1);
    if (with_words)
        for (const LogicalWord &w : kLogicalWords) names[count++] = w.word;
    FixedText<Room> text;
    text.append("not a logical value (").alternatives(names.data(), count);
    text.append(with_words ? ", in any case)" : ", in either case)");
    return text;
}
constexpr auto kLogicalRefusal = logical_refusal<64>(false);
constexpr auto kModernLogicalRefusal = logical_refusal<96>(true);

}  // namespace

char logical_word(std::string_view text) {
    if (text.size() == 1) {
        const size_t at = kLetters.find(upper(text[0]));
        // The place decides the value: even places store kTrue, odd ones kFalse, so letters must
        // be added in such pairs. Either way the first letter of its kind is stored, not the one
        // typed.
        if (at != std::string_view::npos) return at % 2 == 0 ? kTrue : kFalse;
    }
    for (const LogicalWord &w : kLogicalWords)
        if (same_word(text, w.word)) return w.letter;
    // Zero means no match, an empty text included.
    return 0;
}

std::string_view logical_refusal(bool modern) { return modern ? kModernLogicalRefusal.view() : kLogicalRefusal.view(); }

bool modern_number(std::string_view text, NumberShape &shape) {
    size_t i = 0;
    // Reset first, but a refused text may still leave negative set: shape counts only when the
    // result is true.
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
    // Anything left over refuses the text, such as a space, an exponent or a second point. One
    // side of the point may be empty, as in "5." or ".5", but not both.
    if (i != text.size() || int_digits.size() + frac_digits.size() == 0) return false;
    if (int_digits.size() > 1 && int_digits[0] == '0') return false;  // a leading zero before another digit

    // Significant digits: from the first nonzero digit to the last integer
    // digit, or to the last nonzero decimal.
    const size_t frac_kept = frac_digits.find_last_not_of('0') + 1;  // npos + 1 is 0
    // "120.50" has 3 + 1 = 4, its last zero dropped; "0.0050" has 3 - 2 = 1; "100" keeps its zeros
    // and has 3. A zero value has none.
    size_t significant = 0;
    if (const size_t lead = int_digits.find_first_not_of('0'); lead != std::string_view::npos)
        significant = int_digits.size() - lead + frac_kept;
    else if (const size_t frac_lead = frac_digits.find_first_not_of('0'); frac_lead != std::string_view::npos)
        significant = frac_kept - frac_lead;
    if (significant > size_t(kDoubleDigits)) return false;
    // ".5" counts one integer digit, as if written "0.5". Decimals are counted as typed, so "1.50"
    // has two although its last zero is not significant.
    shape.integer_digits = int_digits.empty() ? 1 : int64_t(int_digits.size());
    shape.decimals = int64_t(frac_digits.size());
    return true;
}

// Takes exactly one comma and no point: "1,2,3" and "1,234.5" have none, while "1,234" is read as
// 1.234.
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
    // The result then points into buf_, so it lasts only until the next conversion by this object.
    // A text too long for buf_ was returned above with its comma, which modern_number() refuses.
    text.copy(buf_, text.size());
    buf_[comma] = '.';
    return std::string_view(buf_, text.size());
}

}  // namespace tabload
