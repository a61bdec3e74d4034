// The lines on standard error: pieces in order, values quoted with their
// control characters escaped and shortened, the library's texts for codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "app_helpers.h"
#include "reasons.h"

namespace {

using tabload::Reason;

// Each call builds a fresh Reason, so no piece carries over from one check to the next, and the
// text returned is all that say() wrote, with its prefix and newline.
std::string said(const std::function<void(Reason &)> &build) {
    return apptest::capture_stderr([&] {
        Reason reason;
        build(reason);
        reason.say();
    });
}

TEST(Reason, WritesOneLineOfItsPieces) {
    EXPECT_EQ(said([](Reason &r) { r.line(12).text(", ").field(apptest::field("QTY", 'N', 6, 2)); }),
              "tabload: line 12, field QTY (type N, width 6, decimals 2)\n");
    // Decimals are shown for the N field above but left out for C and D, and a width of 300 is
    // printed whole.
    EXPECT_EQ(said([](Reason &r) { r.field(apptest::field("NAME", 'C', 300)); }),
              "tabload: field NAME (type C, width 300)\n");
    EXPECT_EQ(said([](Reason &r) { r.field(apptest::field("ABCDEFGHIJ", 'D', 8)); }),
              "tabload: field ABCDEFGHIJ (type D, width 8)\n");
    // A negative code is called an error and a positive one a warning. The text comes from
    // dstrerror, so the library's wording is not fixed here.
    EXPECT_EQ(said([](Reason &r) { r.code(DE_VALUE); }), "tabload: error -33: " + std::string(dstrerror(DE_VALUE)) + "\n");
    EXPECT_EQ(said([](Reason &r) { r.code(DW_FILELEN); }),
              "tabload: warning 7: " + std::string(dstrerror(DW_FILELEN)) + "\n");
    EXPECT_EQ(said([](Reason &r) { r.os(ENOENT); }), "tabload: No such file or directory\n");
    // This is -(2^53 + 1), which a double cannot hold: a number passed through one would end in
    // 992.
    EXPECT_EQ(said([](Reason &r) { r.number(-9007199254740993); }), "tabload: -9007199254740993\n");
}

// The limit of 40 and the count shown are in bytes: 39 x's, a two-byte character and a z make 42.
// A cut at 40 would split that character, so the text stops at 39; after 38 x's the character ends
// exactly at 40 and stays.
TEST(Reason, ShowsValuesEscapedAndShortened) {
    const std::string forty(40, 'x');
    const struct {
        const char *what;
        // Held as a std::string with its length, so that a value can contain a NUL.
        std::string value;
        std::string shown;
    } cases[] = {
        {"plain", "abc", "value \"abc\""},
        {"empty", "", "value \"\""},
        {"quotes and backslashes", "a\"b\\c", "value \"a\\\"b\\\\c\""},
        {"control characters", std::string("a\rb\tc\x7F\x01", 7), "value \"a\\x0Db\\x09c\\x7F\\x01\""},
        {"a NUL", std::string("a\0b", 3), "value \"a\\x00b\""},
        {"exactly 40", forty, "value \"" + forty + "\""},
        {"41", forty + "y", "value \"" + forty + "\"... (41 characters)"},
        {"a UTF-8 character across the cut", std::string(39, 'x') + "\xC3\xA9" + "z",
         "value \"" + std::string(39, 'x') + "\"... (42 characters)"},
        {"a UTF-8 character before the cut", std::string(38, 'x') + "\xC3\xA9" + "zz",
         "value \"" + std::string(38, 'x') + "\xC3\xA9\"... (42 characters)"},
        {"bytes of another encoding", "caf\xE9", "value \"caf\xE9\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(said([&](Reason &r) { r.value(c.value); }), "tabload: " + c.shown + "\n");
    }
}

// A line longer than the buffer is written whole, in parts.
TEST(Reason, LongLinesAreWrittenWhole) {
    const std::string path(5000, 'p');
    EXPECT_EQ(said([&](Reason &r) { r.text("cannot open ").text(path).text(": ").code(DE_NOPATH); }),
              "tabload: cannot open " + path + ": error -39: " + dstrerror(DE_NOPATH) + "\n");
}

}  // namespace
