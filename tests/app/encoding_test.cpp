// -e: the names it takes, the .cpg file and the language driver (header
// byte 29) it writes, what an append does with a table's own declaration,
// and UTF-8 text cut at a character boundary.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "encodings.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using Records = std::vector<std::string>;

constexpr size_t kLanguageDriver = 29;

TEST(Encodings, NamesAndAliasesInAnyCaseFindTheirEncoding) {
    const struct {
        const char *given;
        const char *name;
        uint8_t driver;
    } cases[] = {
        {"UTF-8", "UTF-8", 0x00},       {"utf-8", "UTF-8", 0x00},      {"UTF8", "UTF-8", 0x00},
        {"65001", "UTF-8", 0x00},       {"CP437", "CP437", 0x01},      {"ibm437", "CP437", 0x01},
        {"850", "CP850", 0x02},         {"cp850", "CP850", 0x02},      {"CP852", "CP852", 0x64},
        {"865", "CP865", 0x08},         {"IBM866", "CP866", 0x26},     {"cp1250", "CP1250", 0xC8},
        {"windows-1251", "CP1251", 0xC9}, {"CP1252", "CP1252", 0x03}, {"1252", "CP1252", 0x03},
        {"Windows-1252", "CP1252", 0x03},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const tabload::Encoding *found = tabload::find_encoding(c.given);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, c.name);
        EXPECT_EQ(found->language_driver, c.driver);
        EXPECT_EQ(found->utf8, c.driver == 0);
        EXPECT_EQ(tabload::encoding_of_driver(c.driver), c.driver != 0 ? found : nullptr);
    }
    for (const char *unknown : {"", "UTF-16", "latin1", "ISO-8859-1", "CP12520", "CP-1252", "utf-8 ", " CP850",
                                "cp", "1253", "ASCII"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(tabload::find_encoding(unknown), nullptr);
    }
    for (int code : {0x00, 0x57, 0x04, 0xFF}) EXPECT_EQ(tabload::encoding_of_driver(uint8_t(code)), nullptr) << code;
}

TEST(Encodings, TheCpgFileReplacesTheTablesExtension) {
    const struct {
        const char *table;
        const char *cpg;
    } cases[] = {
        {"t.dbf", "t.cpg"},
        {"T.DBF", "T.cpg"},
        {"t", "t.cpg"},
        {"t.", "t.cpg"},
        {"/data/parts.dbf", "/data/parts.cpg"},
        {"dir.v2/t", "dir.v2/t.cpg"},           // a dot in a directory starts no extension
        {"a.b/t.tar.dbf", "a.b/t.tar.cpg"},    // only the last one is the extension
        {".hidden", ".hidden.cpg"},             // nor does a name's leading dot
        {"dir/.dbf", "dir/.dbf.cpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        tabload::PathText cpg;
        ASSERT_TRUE(tabload::cpg_path(c.table, cpg));
        EXPECT_STREQ(cpg, c.cpg);
    }
    tabload::PathText cpg;
    EXPECT_TRUE(tabload::cpg_path(std::string(PATH_MAX - 5, 'x').c_str(), cpg));
    EXPECT_FALSE(tabload::cpg_path(std::string(PATH_MAX - 4, 'x').c_str(), cpg));
    EXPECT_FALSE(tabload::cpg_path((std::string(PATH_MAX, 'x') + ".dbf").c_str(), cpg));
}

class EncodingTest : public ::testing::Test {
protected:
    apptest::Run convert(const std::string &input, std::vector<std::string> options, const std::string &out = "t.dbf") {
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.begin(), "-s");
        options.insert(options.end(), {"-i", "in.csv", "-o", out});
        return apptest::run_tabload(options, dir.path());
    }
    // A new, empty table of the fields with the language driver, and the
    // .cpg beside it when cpg is given.
    void make_table(const std::vector<FieldSpec> &fields, uint8_t driver, const std::optional<std::string> &cpg) {
        std::vector<uint8_t> empty = apptest::table_bytes(fields, {});
        empty[1] = 96;  // a date of last update that opening accepts
        empty[2] = empty[3] = 1;
        empty[kLanguageDriver] = driver;
        testutil::write_file(dir.file("t.dbf"), empty);
        std::remove(dir.file("t.cpg").c_str());
        if (cpg) testutil::write_file(dir.file("t.cpg"), *cpg);
    }
    std::vector<uint8_t> table() { return testutil::read_file(dir.file("t.dbf")); }
    std::optional<std::string> cpg() {
        if (!testutil::file_exists(dir.file("t.cpg"))) return std::nullopt;
        return testutil::read_text(dir.file("t.cpg"));
    }
    Records values() {
        Records out;
        for (const std::string &r : testutil::records_of(table())) out.push_back(r.substr(1));
        return out;
    }

    testutil::TempDir dir;
};

// A new table: the .cpg holds the encoding's name as the table spells it,
// byte 29 its language driver; every other byte is what a run without -e
// writes.
TEST_F(EncodingTest, ANewTableDeclaresItsEncoding) {
    const std::string input = "caf\xE9,1.5\nna\xEFve,22\n";
    ASSERT_EQ(convert(input, {}, "plain.dbf").status, 0);
    const auto plain = apptest::without_date(testutil::read_file(dir.file("plain.dbf")));
    EXPECT_FALSE(testutil::file_exists(dir.file("plain.cpg")));
    const struct {
        const char *given;
        const char *cpg;
        uint8_t driver;
    } cases[] = {
        {"UTF-8", "UTF-8", 0x00}, {"utf8", "UTF-8", 0x00},   {"cp437", "CP437", 0x01}, {"850", "CP850", 0x02},
        {"CP852", "CP852", 0x64}, {"865", "CP865", 0x08},    {"cp866", "CP866", 0x26}, {"1250", "CP1250", 0xC8},
        {"CP1251", "CP1251", 0xC9}, {"windows-1252", "CP1252", 0x03},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        std::remove(dir.file("t.dbf").c_str());
        const auto r = convert(input, {"-e", c.given});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(cpg(), c.cpg);
        auto bytes = apptest::without_date(table());
        ASSERT_GT(bytes.size(), kLanguageDriver);
        EXPECT_EQ(bytes[kLanguageDriver], c.driver);
        bytes[kLanguageDriver] = 0;
        EXPECT_EQ(bytes, plain);
    }
    // A .cpg left from an earlier table of the name is replaced.
    std::remove(dir.file("t.dbf").c_str());
    testutil::write_file(dir.file("t.cpg"), "CP850\n");
    ASSERT_EQ(convert(input, {"-e", "CP1252"}).status, 0);
    EXPECT_EQ(cpg(), "CP1252");
}

// An existing table keeps what it declares and gets what it lacks; one
// that declares another encoding tabload knows is refused before a record
// is appended.
TEST_F(EncodingTest, AnAppendAddsWhatTheTableLacksAndRefusesAnotherEncoding) {
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 8)};
    const std::string mixed = ": appending would mix two encodings in one table\n";
    const struct {
        const char *what;
        uint8_t driver;
        std::optional<std::string> cpg;
        const char *given;
        // After the run: status 0 with the declaration, or 6 and the table
        // and .cpg as they were.
        int status;
        uint8_t driver_after;
        std::optional<std::string> cpg_after;
        std::string err;
    } cases[] = {
        {"nothing declared", 0x00, std::nullopt, "CP1252", 0, 0x03, "CP1252", ""},
        {"nothing declared, UTF-8", 0x00, std::nullopt, "utf-8", 0, 0x00, "UTF-8", ""},
        {"the same byte, no .cpg", 0x03, std::nullopt, "CP1252", 0, 0x03, "CP1252", ""},
        {"the same .cpg, no byte", 0x00, "1252\r\n", "CP1252", 0, 0x03, "1252\r\n", ""},
        {"the same .cpg for UTF-8", 0x00, " utf8\n", "UTF-8", 0, 0x00, " utf8\n", ""},
        {"both the same", 0x02, "CP850", "850", 0, 0x02, "CP850", ""},
        {"a byte tabload does not know is kept", 0x57, std::nullopt, "CP1252", 0, 0x57, "CP1252", ""},
        {"a .cpg tabload does not know is kept", 0x00, "ANSI 1252", "CP1252", 0, 0x03, "ANSI 1252", ""},
        {"another byte", 0x02, std::nullopt, "CP1252", 6, 0x02, std::nullopt,
         "tabload: t.dbf declares CP850 (language driver 0x02), not CP1252" + mixed},
        {"another byte, UTF-8", 0xC9, std::nullopt, "UTF-8", 6, 0xC9, std::nullopt,
         "tabload: t.dbf declares CP1251 (language driver 0xC9), not UTF-8" + mixed},
        {"another .cpg", 0x00, "UTF-8\n", "CP1252", 6, 0x00, "UTF-8\n",
         "tabload: t.cpg declares UTF-8, not CP1252" + mixed},
        {"the byte agrees, the .cpg does not", 0x03, "CP850", "CP1252", 6, 0x03, "CP850",
         "tabload: t.cpg declares CP850, not CP1252" + mixed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        make_table(fields, c.driver, c.cpg);
        const auto before = table();
        const auto r = convert("caf\xE9\n", {"-e", c.given});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(cpg(), c.cpg_after);
        EXPECT_EQ(table()[kLanguageDriver], c.driver_after);
        if (c.status == 0) {
            EXPECT_EQ(values(), (Records{"caf\xE9    "}));
        } else {
            EXPECT_EQ(r.out, "Failed to declare the encoding of t.dbf\n");
            EXPECT_EQ(table(), before);
        }
    }
}

TEST_F(EncodingTest, ADeclarationThatCannotBeWrittenOrReadSaysWhy) {
    std::filesystem::create_directory(dir.file("t.cpg"));
    auto r = convert("ab\n", {"-e", "CP850"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed to declare the encoding of t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot write t.cpg: Is a directory\n");
    // The table was made and is left empty, its language driver not set.
    EXPECT_EQ(values(), Records{});
    EXPECT_EQ(table()[kLanguageDriver], 0);

    r = convert("ab\n", {"-e", "CP850"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed to declare the encoding of t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot read t.cpg: Is a directory\n");
    EXPECT_EQ(values(), Records{});
}

// The language driver reaches the file on the close that keeps the records
// before a refused line.
TEST_F(EncodingTest, TheLanguageDriverIsWrittenWhenALineIsRefused) {
    make_table({field("NAME", 'C', 4), field("QTY", 'N', 3)}, 0x00, std::nullopt);
    const auto r = convert("ab,1\ncd,x\n", {"-e", "CP850"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(values(), (Records{"ab    1"}));
    EXPECT_EQ(table()[kLanguageDriver], 0x02);
    EXPECT_EQ(cpg(), "CP850");
}

// With -e UTF-8 a text longer than its field is cut where a character
// starts; without it, or with a code page, at the width, as the library
// cuts.  Either way the notice counts the cut.
TEST_F(EncodingTest, UTF8TextIsCutAtACharacterBoundary) {
    const struct {
        const char *value;
        const char *utf8;       // stored with -e UTF-8, in a field 5 wide
        const char *at_width;   // stored without
    } cases[] = {
        {"abcde", "abcde", "abcde"},                               // fits
        {"abc\xC3\xA9", "abc\xC3\xA9", "abc\xC3\xA9"},             // fits: 'e' acute ends at the width
        {"abcd\xC3\xA9", "abcd ", "abcd\xC3"},                     // a 2-byte character across the width
        {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},    // the euro sign fits
        {"abc\xE2\x82\xAC", "abc  ", "abc\xE2\x82"},               // a 3-byte character across
        {"abcd\xE2\x82\xAC", "abcd ", "abcd\xE2"},
        {"a\xF0\x9F\x98\x80x", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},  // cut after a 4-byte character
        {"ab\xF0\x9F\x98\x80", "ab   ", "ab\xF0\x9F\x98"},         // a 4-byte character across
        {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9 ", "\xC3\xA9\xC3\xA9\xC3"},
        {"abcdef", "abcde", "abcde"},
    };
    std::string input;
    Records utf8, at_width;
    size_t cut = 0;
    for (const auto &c : cases) {
        input += std::string(c.value) + ",1\n";
        utf8.push_back(std::string(c.utf8) + "1");
        at_width.push_back(std::string(c.at_width) + "1");
        cut += std::string(c.value).size() > 5;
    }
    const std::string notice =
        "tabload: " + std::to_string(cut) + " values were cut to their field's width (first: line 3, field NAME)\n";
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 5), field("N", 'N', 1)};
    const struct {
        std::vector<std::string> options;
        const Records &stored;
    } runs[] = {{{"-e", "UTF-8"}, utf8}, {{}, at_width}, {{"-e", "CP1252"}, at_width}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.options.empty() ? "no -e" : run.options[1]);
        make_table(fields, 0x00, std::nullopt);
        const auto r = convert(input, run.options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, notice);
        EXPECT_EQ(values(), run.stored);
    }
}

}  // namespace
