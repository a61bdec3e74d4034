// What the loader stores for each value, or refuses: numbers only in number
// fields, numbers with all their digits, dates in the year-month-day forms
// as well as the library's, and the notice of values a put changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using Records = std::vector<std::string>;

// The text right-aligned in the width, as a number field stores it.
std::string right(const std::string &text, size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The tail of a refusal line: the library's code and text.
std::string code_text(int16_t code) { return "error " + std::to_string(code) + ": " + dstrerror(code); }

class ValueTest : public ::testing::Test {
protected:
    // Appends the input to a new, empty table of these fields, written as
    // other programs write them (GDAL's numeric fields are 24 wide), and
    // opened in the dialect.
    apptest::Run append(const std::vector<FieldSpec> &fields, const std::string &input, uint16_t dialect = 1,
                        std::vector<std::string> options = {"-s"}) {
        std::vector<uint8_t> empty = apptest::table_bytes(fields, {});
        empty[1] = 96;  // a date of last update that opening accepts
        empty[2] = empty[3] = 1;
        testutil::write_file(dir.file("t.dbf"), empty);
        testutil::write_file(dir.file("in.csv"), input);
        if (dialect != 1) options.push_back("-D" + std::to_string(dialect));
        options.insert(options.end(), {"-i", "in.csv", "-o", "t.dbf"});
        return apptest::run_tabload(options, dir.path());
    }
    // The records' field texts, without the deletion flag.
    Records values() {
        Records out;
        for (const std::string &r : testutil::records_of(testutil::read_file(dir.file("t.dbf")))) out.push_back(r.substr(1));
        return out;
    }

    testutil::TempDir dir;
};

TEST_F(ValueTest, ANumberFieldTakesEveryDecimalNumberAndBlanksAsZero) {
    const struct {
        const char *value;
        const char *stored;
    } cases[] = {
        {"12", "12.00"},    {"+7", "7.00"},      {"-7.25", "-7.25"},    {".5", "0.50"},     {"5.", "5.00"},
        {"1e3", "1000.00"}, {"1E3", "1000.00"},  {"1D2", "100.00"},     {"1d-2", "0.01"},   {"2.5e+1", "25.00"},
        {"  42  ", "42.00"}, {"\t42\t", "42.00"}, {"", "0.00"},         {"   ", "0.00"},    {"-0", "-0.00"},
        {"0012.50", "12.50"},
    };
    std::string input;
    Records expected;
    for (const auto &c : cases) {
        input += std::string(c.value) + "\n";
        expected.push_back(right(c.stored, 12));
    }
    const auto r = append({field("N", 'N', 12, 2)}, input);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(values(), expected);
}

// Anything else refuses its line like any refused value: status 6, the
// records before it kept, the reason on standard error.
TEST_F(ValueTest, ANumberFieldRefusesEveryOtherText) {
    const struct {
        const char *value;
        const char *shown;  // as the reason shows it
    } cases[] = {
        {"abc", "abc"},     {"N/A", "N/A"},   {"0x10", "0x10"}, {"inf", "inf"},     {"nan", "nan"},
        {"3.5abc", "3.5abc"}, {"1e", "1e"},   {"-", "-"},       {"*****", "*****"}, {"12.3.4", "12.3.4"},
        {"1e+", "1e+"},     {"+", "+"},       {".", "."},       {"1 2", "1 2"},     {"--5", "--5"},
        {"e5", "e5"},       {"12abc", "12abc"}, {"-inf", "-inf"}, {"1.5\"", "1.5\\\""}, {"\x01" "5", "\\x015"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto r = append({field("N", 'N', 12, 2)}, std::string("1\n") + c.value + "\n2\n");
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, "Failed insert char field -33\n");
        EXPECT_EQ(r.err, std::string("tabload: line 2, field N (type N, width 12, decimals 2), value \"") + c.shown +
                             "\": not a number; " + code_text(DE_VALUE) + "\n");
        EXPECT_EQ(values(), (Records{right("1.00", 12)}));
    }
}

// Numbers whose text would carry more than 15 significant digits are stored
// from their decimal text, rounded in decimal (a tie away from zero); every
// other number as before, through a double.
TEST_F(ValueTest, NumbersKeepTheirDigits) {
    const struct {
        const char *what;
        FieldSpec field;
        uint16_t dialect;
        const char *value;
        const char *stored;  // nullptr: refused, too large for the field
        bool rounded = false;
    } cases[] = {
        {"17 digits in an 18-wide integer field", field("N", 'N', 18), 1, "12345678901234567", "12345678901234567"},
        {"GDAL's real field", field("N", 'N', 24, 15), 1, "22.45", "22.450000000000000"},
        {"R's N 19.15", field("N", 'N', 19, 15), 1, "100.1", "100.100000000000000"},
        {"16 digits", field("N", 'N', 16), 1, "1234567890123456", "1234567890123456"},
        {"16 digits and a sign", field("N", 'N', 17), 1, "-1234567890123456", "-1234567890123456"},
        {"19 nines fill the widest field", field("N", 'N', 19), 1, "9999999999999999999", "9999999999999999999"},
        {"20 digits do not fit", field("N", 'N', 19), 1, "12345678901234567890", nullptr},
        {"19 digits do not fit 18", field("N", 'N', 18), 1, "1234567890123456789", nullptr},
        {"18 digits rounded to 2 decimals", field("N", 'N', 19, 2), 1, "12345678901234.5678", "12345678901234.57",
         true},
        {"16 decimals rounded to 15", field("N", 'N', 19, 15), 1, "0.1234567890123456", "0.123456789012346", true},
        {"a tie goes away from zero", field("N", 'N', 19, 15), 1, "1.0000000000000005", "1.000000000000001", true},
        {"a negative tie too", field("N", 'N', 19, 15), 1, "-1.0000000000000005", "-1.000000000000001", true},
        {"rounding carries into a new digit", field("N", 'N', 19, 15), 1, "9.9999999999999999",
         "10.000000000000000", true},
        {"the carry's digit does not fit", field("N", 'N', 17, 15), 1, "9.9999999999999999", nullptr},
        {"an exponent moves the point", field("N", 'N', 19, 2), 1, "1.2345678901234567e5", "123456.79", true},
        {"a negative number that rounds to zero keeps its sign", field("N", 'N', 19, 15), 1,
         "-0.00000000000000000012345678901234567", "-0.000000000000000", true},
        {"a power of ten", field("N", 'N', 19), 1, "1e18", "1000000000000000000"},
        {"a power of ten too large", field("N", 'N', 19), 1, "1e19", nullptr},
        {"a huge exponent", field("N", 'N', 19), 1, "1e999999", nullptr},
        {"F field of dialect 2", field("F", 'F', 20, 18), 2, "0.1", "0.100000000000000000"},
        {"F field of dialect 2, integer digits", field("F", 'F', 20, 17), 2, "22.45", "22.45000000000000000"},
        // Through a double, as before.
        {"zero with a large exponent", field("N", 'N', 5), 1, "0e20", "0"},
        {"a short number", field("N", 'N', 6, 2), 1, "22.45", "22.45"},
        {"a binary tie rounds to even", field("N", 'N', 5, 2), 1, "0.125", "0.12", true},
        {"a tiny number", field("N", 'N', 10), 1, "1e-999999", "0"},
        {"fifteen digits", field("N", 'N', 19, 4), 1, "12345678901.2345", "12345678901.2345"},
    };
    const std::string rounded_notice = "tabload: 1 value was rounded to its field's decimals (line 1, field ";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = append({c.field}, std::string(c.value) + "\n", c.dialect);
        const size_t width = size_t(c.field.width);
        if (!c.stored) {
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(r.out, "Failed insert char field -33\n");
            EXPECT_NE(r.err.find(std::string("value \"") + c.value + "\": too large for the field; " +
                                 code_text(DE_VALUE) + "\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(values(), Records{});
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(values(), (Records{right(c.stored, width)}));
        EXPECT_EQ(r.err, c.rounded ? rounded_notice + c.field.name + ")\n" : "");
    }
}

// And month/day/four-digit year, which the library's date format read as a
// two-digit year (1/2/1993 was stored as 1919-01-02).
TEST_F(ValueTest, ADateFieldAlsoTakesYearMonthDay) {
    const struct {
        const char *value;
        const char *stored;
    } cases[] = {
        {"2000-01-01", "20000101"}, {"20000101", "20000101"}, {"0001-01-01", "00010101"},
        {"9999-12-31", "99991231"}, {"2000-02-29", "20000229"}, {"2024-02-29", "20240229"},
        {"12/25/93", "19931225"},   {"1/2/93", "19930102"},   {"", "        "},
        {"   ", "        "},
        {"1/2/1993", "19930102"},   {"01/02/1993", "19930102"}, {"12/25/1993", "19931225"},
        {"2/29/2000", "20000229"},  {"2/29/2024", "20240229"},  {"12/31/9999", "99991231"},
        {"1/1/0001", "00010101"},   {"9/30/1919", "19190930"},  {"10/5/2026", "20261005"},
    };
    std::string input;
    Records expected;
    for (const auto &c : cases) {
        input += std::string(c.value) + "\n";
        expected.push_back(c.stored);
    }
    const auto r = append({field("D", 'D', 8)}, input);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(values(), expected);
}

// A month/day/four-digit year text that names no date is refused too, the
// year 0 among them (the library read 1/1/0000 as 1900-01-01).
TEST_F(ValueTest, ADateFieldRefusesDatesThatDoNotExistAndOtherForms) {
    for (const char *value : {"1900-02-29", "2023-02-29", "0000-01-01", "00000000", "2000-13-01", "2000-00-10",
                              "2000-04-31", "2000-1-01", "2000-01-1", " 2000-01-01", "2000-01-01 ", "2000/01/01",
                              "20000230", "2000-01-0x", "2000-01-01T00", "+2000-01-01", "2000_01_01",
                              "2/29/1900", "2/29/2023", "13/1/1993", "0/1/1993", "1/0/1993", "4/31/1993",
                              "1/1/0000", "001/2/1993", "1/002/1993", "1/2/19930", "1-2-1993", "/2/1993",
                              "1//1993", "a/2/1993", " 1/2/1993", "1/2/1993 "}) {
        SCOPED_TRACE(value);
        const auto r = append({field("D", 'D', 8)}, std::string("1/2/93\n") + value + "\n");
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, "Failed insert char field -15\n");
        EXPECT_EQ(r.err, std::string("tabload: line 2, field D (type D, width 8), value \"") + value +
                             "\": not a date (MM/DD/YY, M/D/YYYY, YYYY-MM-DD or YYYYMMDD); " + code_text(DE_BADDATE) + "\n");
        EXPECT_EQ(values(), (Records{"19930102"}));
    }
}

// At the end of a run, one line per kind of change says how many values a
// put cut or rounded and where the first was, with or without -s; the
// status stays 0.  Values of a refused line do not count.
TEST_F(ValueTest, ChangedValuesAreCountedAtTheEnd) {
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 3), field("QTY", 'N', 5, 1)};
    const std::string cut_two = "tabload: 2 values were cut to their field's width (first: line 1, field NAME)\n";
    const std::string rounded_two =
        "tabload: 2 values were rounded to their field's decimals (first: line 2, field QTY)\n";
    const struct {
        const char *what;
        std::string input;
        std::vector<std::string> options;
        int status;
        std::string err;
    } cases[] = {
        {"nothing changed", "abc,1.5\n", {"-s"}, 0, ""},
        {"cut and rounded", "abcd,1.5\nab,1.25\nxyzw,2.25\n", {"-s"}, 0, cut_two + rounded_two},
        {"without -s", "abcd,1.5\nab,1.25\nxyzw,2.25\n", {}, 0, cut_two + rounded_two},
        {"one value", "ab,1.5\nabcd,1.5\n", {"-s"}, 0,
         "tabload: 1 value was cut to its field's width (line 2, field NAME)\n"},
        {"a refused line's values", "abcd,1\nabcdef,x\n", {"-s"}, 6,
         "tabload: line 2, field QTY (type N, width 5, decimals 1), value \"x\": not a number; " +
             code_text(DE_VALUE) + "\ntabload: 1 value was cut to its field's width (line 1, field NAME)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = append(fields, c.input, 1, c.options);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    // The values as the puts left them.
    const auto r = append(fields, "abcd,1.5\nab,1.25\nxyzw,2.25\n");
    EXPECT_EQ(values(), (Records{"abc  1.5", "ab   1.2", "xyz  2.2"}));
}

// The loader lays out in the record buffer itself the values whose stored
// text it makes (plain numbers, dates, logical letters, texts with no NUL);
// a value converted from another encoding goes through the library's puts
// instead, and --from CP1252 to CP850 leaves ASCII as it is: over random
// lines both give the same records, the same notices and the same refusal.
// Some lines hold a NUL, which ends their text.
TEST_F(ValueTest, ValuesLaidOutByTheLoaderAreThoseThePutsStore) {
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 6),       field("WIDE", 'C', 30), field("QTY", 'N', 7, 2),
                                           field("COUNT", 'N', 4),      field("DAY", 'D', 8),   field("OK", 'L', 1),
                                           field("BIG", 'N', 20, 5),    field("ONE", 'C', 1)};
    uint32_t seed = 12345;
    const auto below = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const auto digits = [&below](uint32_t most) {
        std::string d;
        for (uint32_t i = 0, n = below(most) + 1; i < n; ++i) d += char('0' + below(10));
        return d;
    };
    const char *const words[] = {"", "a", "abcdef", "abcdefg", "x y z", "\"q\"\"uo\"\"te\"", "\"a,b\"", "ab\\0cdefgh"};
    const char *const letters[] = {"T", "f", "y", "N", "", "t", "F", "n"};
    for (int round = 0; round < 40; ++round) {
        std::string lines;
        for (int line = 0; line < 25; ++line) {
            std::string number;
            switch (below(6)) {
                case 0: number = digits(5); break;
                case 1: number = "-" + digits(4) + "." + digits(3); break;
                case 2: number = digits(2) + "." + digits(2); break;
                case 3: number = digits(3) + "e" + std::to_string(below(3)); break;
                case 4: number = "0" + digits(2); break;
                default: number = " " + digits(3) + " "; break;
            }
            const std::string date = below(4) == 0 ? std::string("1999-12-") + std::to_string(10 + below(20))
                                     : below(3) == 0 ? std::to_string(1 + below(12)) + "/" + std::to_string(1 + below(31)) + "/" + std::to_string(1900 + below(200))
                                                     : std::to_string(1 + below(12)) + "/" + std::to_string(1 + below(28)) + "/" + digits(2);
            // Now and then a value that is refused, so that the refusals meet too.
            const std::string ok = below(200) == 0 ? "X" : letters[below(8)];
            std::string row = std::string(words[below(8)]) + "," + words[below(8)] + words[below(8)] + "," + number +
                              "," + digits(below(2) ? 4 : 5) + "," + date + "," + ok + "," + digits(12) + "." +
                              digits(8) + "," + words[below(8)];
            if (below(10) == 0) row = row.substr(0, row.find(',', row.find(',') + 1));  // a short line
            // The texts' NULs, written \0 above.
            for (size_t at; (at = row.find("\\0")) != std::string::npos;) row.replace(at, 2, std::string(1, '\0'));
            lines += row + "\n";
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const auto laid = append(fields, lines);
        const Records laid_records = values();
        const auto put = append(fields, lines, 1, {"-s", "--from", "CP1252", "-e", "CP850"});
        EXPECT_EQ(put.status, laid.status);
        EXPECT_EQ(put.err, laid.err);
        EXPECT_EQ(values(), laid_records);
    }
}

}  // namespace
