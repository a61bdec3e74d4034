// Standard quoting of one value.
#include <gtest/gtest.h>

#include <string>

#include "tabdump.h"

namespace {

// A value, the delimiter in force and the exact text expected for it.
struct QuoteCase {
    std::string value;
    char delimiter;
    std::string written;
};

// Quoting depends on the delimiter: "a,b" is quoted under a comma and bare under a semicolon. The
// NUL case gives its length, 8, because a plain literal would end at the NUL.
const QuoteCase kCases[] = {
    {"plain", ',', "plain"},
    {"", ',', ""},
    {"  padded  ", ',', "  padded  "},
    {"a,b", ',', "\"a,b\""},
    {"a,b", ';', "a,b"},
    {"a;b", ';', "\"a;b\""},
    {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
    {"\"", ',', "\"\"\"\""},
    {"line\nbreak", ',', "\"line\nbreak\""},
    {"carriage\rreturn", ',', "\"carriage\rreturn\""},
    {"tab\there", ',', "tab\there"},
    {"tab\there", '\t', "\"tab\there\""},
    {"\xA7" "x", '\xA7', "\"\xA7x\""},
    {std::string("nul\0byte", 8), ',', std::string("nul\0byte", 8)},
};

TEST(TabdumpQuoting, QuotesExactlyTheValuesThatNeedIt) {
    for (const QuoteCase &c : kCases) {
        SCOPED_TRACE(c.value);
        // Text already in the line must survive, as the value is appended to it.
        std::string line = "x,";
        tabdump::append_value(line, c.value, c.delimiter);
        EXPECT_EQ(line, "x," + c.written);
    }
}

}  // namespace
