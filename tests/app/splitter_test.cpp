// The splitter: fields of one line, the quoting rule, delimiters as bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "splitter.h"

namespace {

using tabload::Field;
using tabload::Splitter;

// A field as the tests write it: its value, and whether it was quoted.
struct Value {
    // For a quoted field this is the value without its outer quotes and with each doubled quote
    // made one; an unquoted field keeps its quotes as characters.
    std::string text;
    bool quoted;
    // Both members count, so a quoted empty value differs from an empty field.
    bool operator==(const Value &o) const { return text == o.text && quoted == o.quoted; }
};

// GoogleTest prints values through this when a comparison fails, so a quoted a,b shows as Q[a,b].
std::ostream &operator<<(std::ostream &os, const Value &v) {
    return os << (v.quoted ? "Q[" : "U[") << v.text << "]";
}

// Runs the splitter to its end and collects each field as a Value, checking on the way what
// copy_field_text returns and writes.
std::vector<Value> split(const std::string &line, char delimiter) {
    std::vector<Value> values;
    Splitter splitter(line, delimiter);
    Field field;
    while (splitter.next(field)) {
        // One byte more than the value, for the terminating NUL. The '?' filling makes the check
        // of buf[v.size()] below fail unless the copy wrote that NUL itself.
        std::string buf(field.length() + 1, '?');
        const std::string_view v = tabload::copy_field_text(field, buf.data());
        EXPECT_EQ(v.size(), field.length());
        EXPECT_EQ(buf[v.size()], '\0');
        // The view is copied into a string because buf ends with this pass of the loop.
        values.push_back({std::string(v), field.quoted});
    }
    return values;
}

struct Case {
    const char *what;
    std::string line;
    char delimiter;
    std::vector<Value> fields;
};

// Each row is both split and counted. Together they fix the rule: a quote opens a field only as
// its first character, and closes it only before a delimiter or the end of the line. Otherwise the
// field is cut at the next delimiter, its quotes kept.
const Case kCases[] = {
    {"plain fields", "a,b,c", ',', {{"a", false}, {"b", false}, {"c", false}}},
    {"empty line is one empty field", "", ',', {{"", false}}},
    {"empty fields on every side", ",,", ',', {{"", false}, {"", false}, {"", false}}},
    {"trailing delimiter adds an empty field", "a,", ',', {{"a", false}, {"", false}}},
    {"blanks are kept", " a , b ", ',', {{" a ", false}, {" b ", false}}},
    {"quoted field protects its delimiter", "\"a,b\",c", ',', {{"a,b", true}, {"c", false}}},
    {"doubled quotes stand for one", "\"a\"\",b\"", ',', {{"a\",b", true}}},
    {"quoted empty value", "\"\",x", ',', {{"", true}, {"x", false}}},
    {"quoted value that is one quote", "\"\"\"\"", ',', {{"\"", true}}},
    {"quoted field closing at end of line", "x,\"y z\"", ',', {{"x", false}, {"y z", true}}},
    {"a lone quote is unquoted", "\"", ',', {{"\"", false}}},
    {"unclosed quote ends at the next delimiter", "\"a,b", ',', {{"\"a", false}, {"b", false}}},
    {"three quotes do not close", "\"\"\",x", ',', {{"\"\"\"", false}, {"x", false}}},
    {"quote followed by text is unquoted", "\"ab\"c,d", ',', {{"\"ab\"c", false}, {"d", false}}},
    {"stray quote does not swallow the next field", "\"abc\"def,\"x\"", ',',
     {{"\"abc\"def", false}, {"x", true}}},
    {"quotes inside an unquoted field are characters", "a\"b\",c", ',', {{"a\"b\"", false}, {"c", false}}},
    {"quote after blanks is not an opening quote", " \"a,b\"", ',', {{" \"a", false}, {"b\"", false}}},
    {"other delimiter", "a;b,c", ';', {{"a", false}, {"b,c", false}}},
    {"tab delimiter", "a\tb", '\t', {{"a", false}, {"b", false}}},
    {"delimiter from 128 to 255", "a\xA7" "b\xFF" "c", '\xA7', {{"a", false}, {"b\xFF" "c", false}}},
    {"delimiter 255", "\xE9t\xE9\xFF\"x\xFFy\"", '\xFF', {{"\xE9t\xE9", false}, {"x\xFFy", true}}},
    {"NUL delimiter keeps the line whole", "a,b;c", '\0', {{"a,b;c", false}}},
    {"quote as delimiter: nothing is quoted", "\"a\"", '"', {{"", false}, {"a", false}, {"", false}}},
    {"lone carriage return is a character", "a\rb,c", ',', {{"a\rb", false}, {"c", false}}},
    {"point as delimiter", "12.75", '.', {{"12", false}, {"75", false}}},
};

// The delimiters of a text counted eight bytes at a time, as one by one:
// texts of every length up to 40, of every density up to all delimiters
// (eight in one word), delimiters 128 to 255 among them.
TEST(CountByte, CountsAsAByteByByteCountDoes) {
    // A fixed seed gives the same texts on every run; the state carries on through all the loops,
    // so the texts vary from one combination to the next.
    uint64_t state = 8675309;
    for (const char delimiter : {',', ';', '\t', char(0xA6), char(0xFF)}) {
        for (size_t length = 0; length <= 40; ++length) {
            for (int density = 0; density <= 4; ++density) {
                std::string text(length, 'x');
                for (char &c : text) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    // The top bits are used because the low bits of such a generator repeat after
                    // short periods. A pick is 0 to 3, so density 0 plants no delimiter and
                    // density 4 fills the text with them.
                    const int pick = int(state >> 60) % 4;
                    if (pick < density) c = delimiter;
                    else if (pick == 3) c = char(state >> 40);  // any byte, the delimiter's neighbours too
                }
                SCOPED_TRACE(text);
                // The expected count is taken from the finished text, since a random byte may
                // happen to be the delimiter too.
                EXPECT_EQ(tabload::count_byte(text, delimiter), size_t(std::count(text.begin(), text.end(), delimiter)));
            }
        }
    }
}

// The first delimiter at or after a position, sixteen, eight and one byte
// at a time, as a byte-by-byte search finds it: texts of every length up
// to 40 from every start, the first hit in either word of a step or past
// the words, delimiters 128 to 255 and their neighbours among them.
TEST(FindByte, FindsWhatAByteByByteSearchFinds) {
    uint64_t state = 31337;
    for (const char delimiter : {',', '\t', '\0', char(0xA6), char(0xFF)}) {
        for (size_t length = 0; length <= 40; ++length) {
            for (int density = 0; density <= 3; ++density) {
                std::string text(length, 'x');
                for (char &c : text) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    // With picks from 0 to 15, at most 3 bytes in 16 are planted delimiters, which
                    // leaves long runs without a hit for the wider steps to cross.
                    const int pick = int(state >> 58) % 16;
                    if (pick < density) c = delimiter;
                    else if (pick == 15) c = char(state >> 40);
                }
                // Starting at the length itself is included: nothing is left to search there, and
                // the length is expected back.
                for (size_t from = 0; from <= length; ++from) {
                    // No match is reported as the length of the text; min turns npos, the largest
                    // size_t, into that.
                    const size_t want = std::min(text.find(delimiter, from), length);
                    ASSERT_EQ(tabload::find_byte(text, delimiter, from), want) << length << " from " << from;
                }
            }
        }
    }
}

TEST(Splitter, CutsLinesByTheQuotingRule) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(split(c.line, c.delimiter), c.fields);
        // Counting must agree with splitting, including the one field of an empty line.
        EXPECT_EQ(tabload::count_fields(c.line, c.delimiter), c.fields.size());
    }
}

TEST(Splitter, FieldsAreViewsIntoTheLine) {
    // The bytes are ab,"c""d", so the quoted value starts at offset 4, after the opening quote.
    const std::string line = "ab,\"c\"\"d\"";
    Splitter splitter(line, ',');
    Field f;
    ASSERT_TRUE(splitter.next(f));
    EXPECT_EQ(f.text.data(), line.data());
    ASSERT_TRUE(splitter.next(f));
    EXPECT_EQ(f.text.data(), line.data() + 4);
    // The view still holds the doubled quote: four bytes with one pair, hence a length of 3.
    EXPECT_EQ(f.text, "c\"\"d");
    EXPECT_EQ(f.pairs, 1u);
    EXPECT_EQ(f.length(), 3u);
    EXPECT_FALSE(splitter.next(f));
    // Asked again after the end, the splitter must still say there is no more.
    EXPECT_FALSE(splitter.next(f));
}

// The quoting rule once more, written plainly a character at a time.
std::vector<Value> split_by_rule(const std::string &line, char delimiter) {
    std::vector<Value> values;
    size_t pos = 0;
    for (;;) {
        // With the quote as delimiter no field can be quoted, so this branch is skipped.
        if (delimiter != '"' && pos < line.size() && line[pos] == '"') {
            std::string value;
            bool closed = false;
            size_t i = pos + 1;
            while (i < line.size()) {
                if (line[i] != '"') {
                    value += line[i++];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    value += '"';
                    i += 2;
                } else {
                    // For "ab"c,d the quote at index 3 is followed by c, so closed stays false and
                    // the value gathered so far is dropped.
                    closed = i + 1 == line.size() || line[i + 1] == delimiter;
                    break;
                }
            }
            if (closed) {
                values.push_back({value, true});
                if (i + 1 == line.size()) return values;
                // Steps over the closing quote and the delimiter. In "a", this gives 4, the line's
                // length, and the next pass adds the empty last field.
                pos = i + 2;
                continue;
            }
        }
        // An unclosed field is searched again from its first character, so a delimiter after the
        // opening quote cuts it: "a,b gives "a and b.
        const size_t end = line.find(delimiter, pos);
        values.push_back({line.substr(pos, end == std::string::npos ? std::string::npos : end - pos), false});
        if (end == std::string::npos) return values;
        pos = end + 1;
    }
}

TEST(Splitter, RandomLinesOfQuotesAndDelimitersSplitAsTheRuleSays) {
    // So few characters make quotes and delimiters meet often; a comma or semicolon is plain text
    // whenever the other is the delimiter.
    const char alphabet[] = {'a', ',', '"', ' ', ';'};
    uint64_t state = 31337;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t bits = state;
        // Lengths run from 0 to 23, so empty lines occur too.
        const size_t length = size_t(bits % 24);
        std::string line;
        for (size_t c = 0; c < length; ++c) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            line += alphabet[(state >> 33) % sizeof alphabet];
        }
        for (char delimiter : {',', ';', '"'}) {
            const std::vector<Value> expected = split_by_rule(line, delimiter);
            ASSERT_EQ(split(line, delimiter), expected) << "[" << line << "] by " << delimiter;
            ASSERT_EQ(tabload::count_fields(line, delimiter), expected.size()) << "[" << line << "]";
        }
    }
}

}  // namespace
