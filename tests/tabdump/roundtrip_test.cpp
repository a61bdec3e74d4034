// The round trip: tabload makes a table from an input within its rules, and
// tabdump's output of that table gives back the input's values; appended to
// an empty table of the same fields, it gives back the table's records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "support/testutil.h"

namespace {

using tabdump_test::parse_delimited;
using tabdump_test::run_program;
using Rows = std::vector<std::vector<std::string>>;

class RoundTrip : public ::testing::Test {
protected:
    // Loads the input into a new table and dumps it; returns tabdump's output.
    std::string load_and_dump(const std::string &input, const std::vector<std::string> &load_options,
                              const std::vector<std::string> &dump_options) {
        std::remove(dir.file("t.dbf").c_str());  // a new table, not an append
        testutil::write_file(dir.file("in.csv"), input);
        std::vector<std::string> args = load_options;
        args.insert(args.end(), {"-s", "-i", "in.csv", "-o", "t.dbf"});
        const auto loaded = run_program(tabdump_test::kTabload, args, dir.path());
        EXPECT_EQ(loaded.status, 0) << loaded.out << loaded.err;
        args = dump_options;
        args.push_back("t.dbf");
        const auto dumped = run_program(tabdump_test::kTabdump, args, dir.path());
        EXPECT_EQ(dumped.status, 0) << dumped.err;
        EXPECT_EQ(dumped.err, "");
        return dumped.out;
    }
    std::string schema() {
        return run_program(tabdump_test::kTabdump, {"-S", "t.dbf"}, dir.path()).out;
    }

    testutil::TempDir dir;
};

// Values in the forms tabdump writes come back byte for byte: texts (quoted
// where they hold the delimiter or a quote), integers, numbers with their
// column's decimals, dates as mm/dd/yy (the form tabload reads, which
// tabdump writes under -y), T and F, and empty values where the type keeps
// them empty (C and D).  No single-character values: one of them makes a
// numeric column C.
TEST_F(RoundTrip, CanonicalInputComesBackByteForByte) {
    const struct {
        char delimiter;
        std::string input;
    } cases[] = {
        {',',
         "bolt 6 mm,120,0.15,07/05/94,T\n"
         "\"hinge, brass\",18,4.50,12/31/95,F\n"
         "\"say \"\"hi\"\"\",-2500,-0.02,01/02/93,T\n"
         ",10,10.00,,F\n"
         "tab\there,99999,123456.78,02/29/96,T\n"},
        {';',
         "a,b;11;1.5;12/25/99\n"
         "\"semi;colon\";22;-3.0;01/01/00\n"
         "plain;333;0.5;\n"},
        {'\t',
         "one two\t12\tT\n"
         "\"x\ty\"\t-1\tF\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.delimiter));
        const std::string d(1, c.delimiter);
        EXPECT_EQ(load_and_dump(c.input, {"-d" + d}, {"-y", "-d" + d}), c.input);
    }
    EXPECT_EQ(schema(), "FLD_0,C,8,0\nFLD_1,N,3,0\nFLD_2,L,1,0\n");
}

// Values in other forms that tabload reads come back with the same meaning;
// dates in tabdump's own form, year-month-day.
TEST_F(RoundTrip, OtherFormsComeBackWithTheSameValues) {
    const std::string input =
        "1/2/93,y,2.5,-7,\"\"\"quoted\"\" start\",lone\rcarriage\r\n"
        "12/25/93,N,10,3.25,x\"y\"z,\n"
        ",t,,,\n"
        "06/30/94\n";
    const Rows expected = {
        {"1993-01-02", "T", "2.5", "-7.00", "\"quoted\" start", "lone\rcarriage"},
        {"1993-12-25", "F", "10.0", "3.25", "x\"y\"z", ""},
        {"", "T", "0.0", "0.00", "", ""},
        {"1994-06-30", "", "", "", "", ""},  // fields a line does not reach are blank
    };
    const std::string output = load_and_dump(input, {}, {});
    EXPECT_EQ(parse_delimited(output, ','), expected) << output;
    EXPECT_EQ(schema(), "FLD_0,D,8,0\nFLD_1,L,1,0\nFLD_2,N,4,1\nFLD_3,N,5,2\nFLD_4,C,15,0\n"
                        "FLD_5,C,14,0\n");
}

// The dump is itself an input: appending it to the table it came from adds
// the same records again, here with -y's dates in the library's date format
// (the tests below reload tabdump's default year-month-day dates).
TEST_F(RoundTrip, AppendingTheDumpRepeatsTheRecords) {
    const std::string input = "\"a,b\",1.5,12/25/93,T\nc,2.0,,F\n";
    const std::string once = load_and_dump(input, {}, {"-y"});
    testutil::write_file(dir.file("again.csv"), once);
    const auto appended =
        run_program(tabdump_test::kTabload, {"-s", "-i", "again.csv", "-o", "t.dbf"}, dir.path());
    ASSERT_EQ(appended.status, 0) << appended.out;
    const auto twice = run_program(tabdump_test::kTabdump, {"-y", "t.dbf"}, dir.path());
    EXPECT_EQ(twice.out, once + once);
}

}  // namespace

// ---- The round trip of every table tabload writes ---------------------------

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
size_t le16(const Bytes &b, size_t at) { return size_t(b[at]) | size_t(b[at + 1]) << 8; }

// One field as the table's descriptor says it.
struct Described {
    char type;
    size_t offset;  // in the record, after the deletion flag
    size_t width;
    int decimals;
};

std::vector<Described> described(const Bytes &table) {
    std::vector<Described> fields;
    const size_t hdrlen = le16(table, 8);
    size_t offset = 1;
    for (size_t at = 32; at + 32 <= hdrlen && table[at] != 0x0D; at += 32) {
        const char type = char(table[at + 11]);
        const size_t width = type == 'C' ? le16(table, at + 16) : table[at + 16];
        fields.push_back({type, offset, width, type == 'C' ? 0 : table[at + 17]});
        offset += width;
    }
    return fields;
}

std::vector<std::string> records(const Bytes &table) {
    std::vector<std::string> out;
    const size_t hdrlen = le16(table, 8), reclen = le16(table, 10);
    for (uint32_t i = 0; i < le32(table, 4); ++i) {
        const size_t at = hdrlen + i * reclen;
        if (at + reclen > table.size()) break;
        out.emplace_back(table.begin() + long(at), table.begin() + long(at + reclen));
    }
    return out;
}

// The records the round trip gives back: t's, except where the delimited
// text cannot carry a stored value.  A blank number field comes back as 0
// with the field's decimals and a blank logical field as F, since an empty
// value stores them so; tabload writes such blanks for fields a short line
// does not reach.
std::vector<std::string> carried(const Bytes &table) {
    const auto fields = described(table);
    std::vector<std::string> out = records(table);
    for (std::string &record : out) {
        for (const Described &f : fields) {
            std::string text = record.substr(f.offset, f.width);
            if (text.find_first_not_of(' ') != std::string::npos) continue;
            if (f.type == 'N' || f.type == 'F') {
                std::string zero = f.decimals > 0 ? "0." + std::string(size_t(f.decimals), '0') : "0";
                text = std::string(f.width - zero.size(), ' ') + zero;
            } else if (f.type == 'L') {
                text = "F";
            }
            record.replace(f.offset, f.width, text);
        }
    }
    return out;
}

// A version-0x03 table of these fields and records (each with its deletion
// flag), byte by byte as another program writes one, whatever dialect 1
// would create.
void write_foreign_table(const std::vector<FieldSpec> &fields, const std::string &path,
                         const std::vector<std::string> &records = {}) {
    Bytes table(32, 0);
    table[0] = 0x03;
    table[1] = 124;  // last updated 2024-06-30
    table[2] = 6;
    table[3] = 30;
    size_t reclen = 1;
    for (const FieldSpec &f : fields) {
        Bytes d(32, 0);
        std::memcpy(d.data(), f.name, std::strlen(f.name));
        d[11] = uint8_t(f.type);
        d[16] = uint8_t(f.width);
        d[17] = uint8_t(f.type == 'C' ? f.width >> 8 : f.decimals);
        table.insert(table.end(), d.begin(), d.end());
        reclen += size_t(f.width);
    }
    const size_t hdrlen = 32 * fields.size() + 33;
    table[8] = uint8_t(hdrlen);
    table[9] = uint8_t(hdrlen >> 8);
    table[10] = uint8_t(reclen);
    table[11] = uint8_t(reclen >> 8);
    table[4] = uint8_t(records.size());
    table.push_back(0x0D);
    for (const std::string &r : records) table.insert(table.end(), r.begin(), r.end());
    table.push_back(0x1A);
    testutil::write_file(path, table);
}

// t's header with no records: an empty table of the same fields, the same
// dialect's layout.
void write_empty_copy(const Bytes &table, const std::string &path) {
    Bytes empty(table.begin(), table.begin() + long(le16(table, 8)));
    for (size_t i = 4; i < 8; ++i) empty[i] = 0;
    empty.push_back(0x1A);
    testutil::write_file(path, empty);
}

struct Random {
    uint64_t state;
    uint64_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    }
    size_t below(size_t n) { return size_t(next() % n); }
    bool one_in(size_t n) { return below(n) == 0; }
    template <size_t N>
    const char *pick(const char *const (&items)[N]) { return items[below(N)]; }
};

std::string digits(Random &random, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += char('0' + random.below(10));
    return text;
}

// A value in the form a CSV writer would write it: quoted when it holds the
// delimiter or a quote, sometimes when it need not be.
std::string csv(const std::string &value, char delimiter, Random &random) {
    if (value.find(delimiter) == std::string::npos && value.find('"') == std::string::npos && !random.one_in(8))
        return value;
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Text of every kind tabload stores: blanks inside and around, commas,
// quotes, tabs, carriage returns, bytes above 127.
std::string text_value(Random &random, size_t longest) {
    static const char *const kPieces[] = {"bolt", " ", "6 mm", ",", "\"", "\t", "\r", "caf\xC3\xA9", "\xE9",
                                          "Smith, J", "N/A", "12", "-", ".", "x", "  ", "'", ";", "1/2/93"};
    std::string text;
    const size_t pieces = random.below(6);
    for (size_t i = 0; i < pieces && text.size() < longest; ++i) text += random.pick(kPieces);
    return text;
}

// A number that fits the field, so the put takes it: the field writes a
// sign, at least one integer digit, and the point and the decimals.  A
// number with more decimals than the field has is rounded by the put, and
// keeps a digit of room for the carry.
std::string number_value(Random &random, size_t width, int decimals) {
    if (random.one_in(12)) return "";
    const size_t fixed = decimals > 0 ? size_t(decimals) + 1 : 0;
    const bool negative = width >= fixed + 2 && random.one_in(4);
    const size_t room = width - fixed - (negative ? 1 : 0);  // integer digits, at least 1
    const bool extra = random.one_in(3);
    const size_t integer = random.below(extra ? room : room + 1);
    std::string text = (negative ? "-" : "") + digits(random, integer);
    const size_t fraction = random.below(size_t(decimals) + (extra ? 4 : 1));
    if (fraction > 0 || integer == 0) text += "." + digits(random, fraction ? fraction : 1);
    return text;
}

std::string date_value(Random &random) {
    static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int month = int(1 + random.below(12));
    int day = int(1 + random.below(size_t(kMonthDays[month - 1])));
    char text[16];
    switch (random.below(5)) {
        case 0: return "";
        case 1: {
            const int year = int(1 + random.below(9999));
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            if (month == 2 && day == 29 && !leap) day = 28;
            std::snprintf(text, sizeof text, random.one_in(2) ? "%04d-%02d-%02d" : "%04d%02d%02d", year, month, day);
            return text;
        }
        default: {
            const int year = int(random.below(100));
            if (month == 2 && day == 29 && year % 4 != 0) day = 28;
            std::snprintf(text, sizeof text, random.one_in(2) ? "%02d/%02d/%02d" : "%d/%d/%02d", month, day, year);
            return text;
        }
    }
}

std::string logical_value(Random &random) {
    static const char *const kLogicals[] = {"T", "F", "Y", "N", "t", "f", "y", "n", "yes", "no", ""};
    return random.pick(kLogicals);
}

// Lines for the fields: mostly whole, some short (their last fields blank),
// some with values past the last field.
std::string lines_for(const std::vector<FieldSpec> &fields, size_t count, char delimiter, Random &random) {
    std::string input;
    for (size_t line = 0; line < count; ++line) {
        size_t values = fields.size();
        if (random.one_in(8)) values = random.below(fields.size()) + 1;
        if (random.one_in(16)) values += 1 + random.below(2);
        for (size_t i = 0; i < values; ++i) {
            if (i) input += delimiter;
            if (i >= fields.size()) {
                input += "extra";
                continue;
            }
            const FieldSpec &f = fields[i];
            std::string value;
            switch (char(f.type)) {
                case 'C': value = text_value(random, size_t(f.width) + 3); break;
                case 'N': case 'F': value = number_value(random, size_t(f.width), f.decimals); break;
                case 'D': value = date_value(random); break;
                case 'L': value = logical_value(random); break;
            }
            input += csv(value, delimiter, random);
        }
        input += "\n";
    }
    return input;
}

// Mixed columns as real files have them, for tabload to infer a schema
// from: integers, decimals, dates, logical letters, codes and words.
std::string file_to_scan(Random &random, char delimiter) {
    const size_t columns = 1 + random.below(7);
    const size_t lines = 1 + random.below(30);
    std::vector<size_t> kinds;
    for (size_t c = 0; c < columns; ++c) kinds.push_back(random.below(6));
    std::string input;
    for (size_t line = 0; line < lines; ++line) {
        const size_t values = random.one_in(10) ? 1 + random.below(columns) : columns;
        for (size_t c = 0; c < values; ++c) {
            if (c) input += delimiter;
            std::string value;
            switch (kinds[c]) {
                case 0: value = random.one_in(10) ? "" : std::to_string(int(random.below(200000)) - 100000); break;
                case 1: value = number_value(random, 12, int(random.below(6))); break;
                case 2: value = random.one_in(3) ? date_value(random) : std::to_string(1 + random.below(12)) + "/" +
                                                                           std::to_string(1 + random.below(28)) + "/" +
                                                                           std::to_string(10 + random.below(90)); break;
                case 3: value = logical_value(random); break;
                case 4: value = text_value(random, 30); break;
                default: value = random.one_in(2) ? digits(random, 1 + random.below(19)) : text_value(random, 8); break;
            }
            input += csv(value, delimiter, random);
        }
        input += "\n";
    }
    return input;
}

class Reload : public ::testing::Test {
protected:
    // Dumps t.dbf with tabdump's defaults (year-month-day dates), appends the
    // dump to an empty table of t's fields and checks that it holds t's
    // records; says what it compared.
    void check_round_trip(uint16_t dialect, const std::string &what) {
        SCOPED_TRACE(what);
        const Bytes t = testutil::read_file(dir.file("t.dbf"));
        ASSERT_GT(t.size(), 32u);
        const std::string d = "-D" + std::to_string(dialect);
        const auto dumped = run_program(tabdump_test::kTabdump, {d, "t.dbf"}, dir.path());
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        testutil::write_file(dir.file("dump.csv"), dumped.out);
        write_empty_copy(t, dir.file("u.dbf"));
        const auto loaded =
            run_program(tabdump_test::kTabload, {"-s", d, "-i", "dump.csv", "-o", "u.dbf"}, dir.path());
        ASSERT_EQ(loaded.status, 0) << loaded.out << loaded.err << "\n" << dumped.out;
        EXPECT_EQ(loaded.err, "") << dumped.out;  // nothing is cut or rounded on the way back
        EXPECT_EQ(records(testutil::read_file(dir.file("u.dbf"))), carried(t)) << dumped.out;
        ++compared_;
    }
    // tabload appends the input to a new table of these fields; its status.
    void append_to_new(const std::vector<FieldSpec> &fields, uint16_t dialect, const std::string &input) {
        std::remove(dir.file("t.dbf").c_str());
        tabdump_test::make_table(dir.file("t.dbf"), fields, {}, dialect);
        load("-D" + std::to_string(dialect), input);
    }
    void load(const std::string &dialect, const std::string &input) {
        testutil::write_file(dir.file("in.csv"), input);
        const auto r = run_program(tabdump_test::kTabload, {"-s", dialect, "-i", "in.csv", "-o", "t.dbf"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err << "\n" << input;
    }

    testutil::TempDir dir;
    int compared_ = 0;
};

// Every type tabload writes, in every dialect it writes in, from values of
// every form it reads, appended and created from a scan.
TEST_F(Reload, EveryTableTabloadWritesComesBackRecordForRecord) {
    using tabdump_test::field;
    const struct {
        const char *what;
        uint16_t dialect;
        std::vector<FieldSpec> fields;
    } schemas[] = {
        {"dialect 1, every type",
         1,
         {field("NAME", 'C', 12), field("CODE", 'C', 1), field("QTY", 'N', 5), field("PRICE", 'N', 8, 2),
          field("DAY", 'D', 8), field("OK", 'L', 1)}},
        {"dialect 1, wide numbers", 1, {field("BIG", 'N', 19), field("ID", 'N', 18), field("R", 'N', 19, 15)}},
        {"dialect 2, floats", 2, {field("F", 'F', 20, 18), field("G", 'F', 10, 3), field("N", 'N', 20), field("T", 'C', 254)}},
        {"dialect 6, a wide text", 6, {field("WIDE", 'C', 600), field("N", 'N', 4, 1)}},
        {"dialect 9, the header's block", 9, {field("A", 'C', 5), field("N", 'N', 6, 3), field("D", 'D', 8)}},
    };
    Random random{20261224};
    for (const auto &schema : schemas) {
        for (int round = 0; round < 4; ++round) {
            append_to_new(schema.fields, schema.dialect, lines_for(schema.fields, 1 + random.below(40), ',', random));
            check_round_trip(schema.dialect, std::string(schema.what) + ", round " + std::to_string(round));
        }
    }
    for (int round = 0; round < 24; ++round) {
        std::remove(dir.file("t.dbf").c_str());
        const char delimiter = round % 3 == 0 ? ';' : ',';
        testutil::write_file(dir.file("in.csv"), file_to_scan(random, delimiter));
        const auto r = run_program(tabdump_test::kTabload,
                                   {"-s", std::string("-d") + delimiter, "-i", "in.csv", "-o", "t.dbf"}, dir.path());
        if (r.status != 0) continue;  // a schema creation refuses (a value too wide) has no table to carry
        check_round_trip(1, "scanned, round " + std::to_string(round));
    }
    EXPECT_GT(compared_, 35);
}

// Small tables like those met in the field: a parts list, a shapefile's
// attribute table from GDAL (24-wide reals, flags as numbers), the N 19.15
// column R's writer makes of mixed decimals.
TEST_F(Reload, RealWorldTablesComeBackRecordForRecord) {
    load("-D1", testutil::read_text(tabdump_test::kSourceDir + "/examples/parts.csv"));
    check_round_trip(1, "the example parts list");

    std::remove(dir.file("t.dbf").c_str());
    load("-D1", "100.1,x\n0.000000000000001,y\n22.45,z\n");
    check_round_trip(1, "R's mixed decimals");

    // GDAL writes a version-0x03 table with fields dialect 1 would not
    // create: the library opens it as it is.
    using tabdump_test::field;
    std::remove(dir.file("t.dbf").c_str());
    write_foreign_table({field("NAME", 'C', 80), field("QTY", 'N', 9), field("PRICE", 'N', 24, 15),
                         field("DAY", 'D', 8), field("FLAG", 'N', 1)},
                        dir.file("t.dbf"));
    load("-D1",
         "\"Smith, J\",12,22.45,2024-02-29,1\n"
         "Ann,5,1.25,1994-07-05,0\n"
         "Cy,0,100,19000101,1\n"
         "\"Dee \"\"D\"\" Kerr\",-3,0.000000000000001,12/31/99,0\n"
         "short\n");
    check_round_trip(1, "a GDAL attribute table");
}

// The reload of a one-record table: the copy holds the record reloaded (its
// deletion flag before it), or, when that is empty, the run was refused
// (status 6) and the copy holds none.
void expect_reloaded(const tabdump_test::Captured &loaded, const std::string &reloaded, const std::string &copy) {
    if (reloaded.empty()) {
        EXPECT_EQ(loaded.status, 6);
        EXPECT_EQ(records(testutil::read_file(copy)), std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(loaded.status, 0) << loaded.out << loaded.err;
    EXPECT_EQ(records(testutil::read_file(copy)), std::vector<std::string>{" " + reloaded});
}

// What the delimited text cannot carry, in tables other programs write (none
// of it arises in tables tabload writes, but for the blank fields that
// carried() expects): each stored value, and what the reload makes of it.
TEST_F(Reload, WhatTheTextCannotCarry) {
    using tabdump_test::field;
    const struct {
        const char *what;
        FieldSpec field;
        std::string stored;
        std::string reloaded;  // the record the reload stores; empty: the reload refuses the value
        int16_t code = 0;
    } cases[] = {
        {"a NULL logical, dumped as an empty value", field("OK", 'L', 1), "?", "F"},
        {"a logical the library does not know", field("OK", 'L', 1), "x", "", DE_VALUE},
        {"a lower-case logical", field("OK", 'L', 1), "t", "T"},
        {"a blank number", field("N", 'N', 5, 1), "     ", "  0.0"},
        {"a blank logical", field("OK", 'L', 1), " ", "F"},
        {"text padded with NUL bytes", field("T", 'C', 5), std::string("ab\0\0\0", 5), "ab   "},
        {"a NUL inside a text", field("T", 'C', 5), std::string("a\0b  ", 5), "a    "},
        {"a number stored left-aligned", field("N", 'N', 6, 1), "12.5  ", "  12.5"},
        {"a NULL date of zeros, dumped as an empty value", field("D", 'D', 8), "00000000", "        "},
        {"a NULL number of stars, dumped as an empty value", field("N", 'N', 5, 1), "*****", "  0.0"},
        {"a date in the year 0", field("D", 'D', 8), "00000101", "", DE_BADDATE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        write_foreign_table({c.field}, dir.file("t.dbf"), {" " + c.stored});
        const auto dumped = run_program(tabdump_test::kTabdump, {"t.dbf"}, dir.path());
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        testutil::write_file(dir.file("dump.csv"), dumped.out);
        write_empty_copy(testutil::read_file(dir.file("t.dbf")), dir.file("u.dbf"));
        const auto loaded = run_program(tabdump_test::kTabload, {"-s", "-i", "dump.csv", "-o", "u.dbf"}, dir.path());
        expect_reloaded(loaded, c.reloaded, dir.file("u.dbf"));
        if (c.reloaded.empty()) {
            EXPECT_EQ(loaded.out, "Failed insert char field " + std::to_string(c.code) + "\n");
        }
    }
}

}  // namespace

// ---- tabdump -H's output loaded back under -H -m ----------------------------

namespace {

// A headered file as real ones come: names with blanks, punctuation, UTF-8,
// leading digits, repeats and none at all; columns of integers, decimals,
// dates in every -m form, logical words, codes with leading zeros, state
// codes and free text.
std::string headered_file(Random &random, char delimiter) {
    static const char *const kNames[] = {"id",    "Name",        "Elev (m)", "2019",  "",      "na\xC3\xAFve",
                                         "qty",   "qty",         "e-mail",   "ZIP",   "State", "a very long name",
                                         "fld_3", "\"quoted,\""};
    static const char *const kWords[] = {"T", "F", "TRUE", "false", "Yes", "no", "y", "N", ""};
    static const char *const kStates[] = {"N", "TX", "FL", "NY", "CA", ""};
    const size_t columns = 1 + random.below(7);
    std::vector<size_t> kinds;
    std::string input;
    for (size_t c = 0; c < columns; ++c) {
        kinds.push_back(random.below(8));
        input += (c ? std::string(1, delimiter) : std::string()) + csv(random.pick(kNames), delimiter, random);
    }
    input += "\n";
    const size_t lines = random.below(25);
    for (size_t line = 0; line < lines; ++line) {
        for (size_t c = 0; c < columns; ++c) {
            std::string value;
            char date[16];
            switch (kinds[c]) {
                case 0: value = random.one_in(10) ? "" : std::to_string(int(random.below(2000)) - 1000); break;
                case 1: value = number_value(random, 12, int(random.below(6))); break;
                case 2:
                    if (random.one_in(2)) {
                        value = date_value(random);
                    } else {
                        std::snprintf(date, sizeof date, random.one_in(2) ? "%d/%d/%d" : "%d/%02d/%02d",
                                      random.one_in(2) ? int(1 + random.below(12)) : int(1900 + random.below(200)),
                                      int(1 + random.below(12)), int(1 + random.below(28)));
                        value = date;  // month/day/year, or year/month/day (some of neither form)
                    }
                    break;
                case 3: value = random.pick(kWords); break;
                case 4: value = text_value(random, 20); break;
                case 5: value = (random.one_in(3) ? "0" : "") + digits(random, 4); break;
                case 6: value = random.pick(kStates); break;
                default:  // a single digit, blanks around it at times
                    value = std::to_string(random.below(10));
                    if (random.one_in(4)) value = " " + value + " ";
                    break;
            }
            input += (c ? std::string(1, delimiter) : std::string()) + csv(value, delimiter, random);
        }
        input += "\n";
    }
    return input;
}

// tabdump -S's lines: name, type, width, decimals.
std::vector<std::vector<std::string>> schema_of(const std::string &table, const std::string &dir) {
    const auto listed = run_program(tabdump_test::kTabdump, {"-S", table}, dir);
    EXPECT_EQ(listed.status, 0) << listed.err;
    return parse_delimited(listed.out, ',');
}

class HeaderedReload : public ::testing::Test {
protected:
    // Makes t.dbf from the input with the options; false when creation
    // refuses it (a value too wide for dialect 1).
    bool make(const std::string &input, std::vector<std::string> options) {
        std::remove(dir.file("t.dbf").c_str());
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.end(), {"-s", "-i", "in.csv", "-o", "t.dbf"});
        const auto made = run_program(tabdump_test::kTabload, options, dir.path());
        if (made.status == 6 && !testutil::file_exists(dir.file("t.dbf"))) return false;
        EXPECT_EQ(made.status, 0) << made.out << made.err << "\n" << input;
        return made.status == 0;
    }
    // tabdump -H t.dbf | tabload -H -m -i - -o u.dbf, through a pipe.
    // Checks that u has t's names and types (a C field as wide or narrower,
    // N, D and L fields as wide) and, unless only_schema, t's values.
    void check(const std::string &what, bool only_schema = false) {
        SCOPED_TRACE(what);
        const auto dumped = run_program(tabdump_test::kTabdump, {"-H", "t.dbf"}, dir.path());
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        std::remove(dir.file("u.dbf").c_str());
        const auto piped = tabdump_test::run_pipeline(tabdump_test::kTabdump, {"-H", "t.dbf"}, tabdump_test::kTabload,
                                                      {"-s", "-H", "-m", "-i", "-", "-o", "u.dbf"}, dir.path());
        ASSERT_EQ(piped.first_status, 0) << piped.first_err;
        const auto &loaded = piped.second;
        ASSERT_EQ(loaded.status, 0) << loaded.out << loaded.err << "\n" << dumped.out;
        EXPECT_EQ(loaded.err, "") << dumped.out;
        const auto t = schema_of("t.dbf", dir.path()), u = schema_of("u.dbf", dir.path());
        ASSERT_EQ(u.size(), t.size()) << dumped.out;
        for (size_t i = 0; i < t.size(); ++i) {
            SCOPED_TRACE(t[i][0]);
            EXPECT_EQ(u[i][0], t[i][0]);  // the name
            if (only_schema && t[i][1] == "C") continue;
            EXPECT_EQ(u[i][1], t[i][1]);  // the type
            if (only_schema) continue;
            if (t[i][1] == "C") {
                EXPECT_LE(std::stoi(u[i][2]), std::stoi(t[i][2]));
            } else {
                EXPECT_EQ(u[i][2] + "." + u[i][3], t[i][2] + "." + t[i][3]);
            }
        }
        if (!only_schema) {
            EXPECT_EQ(run_program(tabdump_test::kTabdump, {"-H", "u.dbf"}, dir.path()).out, dumped.out);
        }
        ++compared_;
    }

    testutil::TempDir dir;
    int compared_ = 0;
};

// Every table tabload -H -m writes comes back with its names, types and
// values; tables made without -m come back with their names, and their N,
// D and L fields with their types (a C field may come back of another type
// when -m reads all its values as numbers, dates or logical words).
TEST_F(HeaderedReload, TablesComeBackWithTheirNamesTypesAndValues) {
    const std::string fixtures = tabdump_test::kSourceDir + "/tests/app/fixtures/";
    ASSERT_TRUE(make(testutil::read_text(fixtures + "stations.csv"), {"-H", "-m"}));
    check("the stations fixture");
    ASSERT_TRUE(make(testutil::read_text(fixtures + "prices.csv"), {"-H", "-m", "-d;"}));
    check("the prices fixture");
    ASSERT_TRUE(make(testutil::read_text(fixtures + "stations.csv"), {"-H"}));
    check("the stations fixture without -m", true);
    // 15 digits with a decimal: the dump's 123456789012345.0 is still a
    // number of 15 significant digits.
    ASSERT_TRUE(make("big\n123456789012345\n0.5\n", {"-H", "-m"}));
    check("15 integer digits and a decimal");

    Random random{20260114};
    for (int round = 0; round < 40; ++round) {
        const char delimiter = round % 4 == 0 ? ';' : ',';
        const std::string input = headered_file(random, delimiter);
        const std::vector<std::string> options = {"-H", "-m", std::string("-d") + delimiter};
        if (make(input, options)) check("round " + std::to_string(round) + "\n" + input);
        if (round % 4 == 1 && make(input, {"-H", std::string("-d") + delimiter}))
            check("without -m, round " + std::to_string(round) + "\n" + input, true);
    }
    EXPECT_GT(compared_, 40);
}

}  // namespace

// ---- The exact round trip through a field list --------------------------------

namespace {

// A random table of every type a dialect creates, with names in any case
// (patched into the file as other writers store them), values of every
// kind, and the NULLs of other writers; the round trip
//   tabload -H --schema <(tabdump -S t.dbf) -i <(tabdump -H t.dbf)
// gives back its records byte for byte, but for those NULLs, which come
// back as blank fields.
class SchemaReload : public ::testing::Test {
protected:
    struct Made {
        std::vector<std::string> records;  // what the round trip gives back
        uint16_t dialect;
    };

    // A C value: anything a field holds but a NUL or white space alone,
    // line feeds, carriage returns and the byte 26 among it, which tabdump
    // writes in quotes and tabload --schema reads back inside the value.
    static std::string text(Random &random, size_t width) {
        static const char *const kPieces[] = {"bolt", " ", "6 mm", ",", "\"", "\t", "\r", "caf\xC3\xA9", "\xE9",
                                              "*", "?", "0", "N/A", ";", "'", "T", "-1.5", "  x", "\n", "\r\n",
                                              "\x1A", "line\nbreak", "\"\n\""};
        std::string value;
        while (value.size() < width && !random.one_in(4)) value += random.pick(kPieces);
        value = value.substr(0, width);
        if (value.find_first_not_of(" \t\r\n") == std::string::npos) value.clear();
        return value;
    }

    Made make(Random &random) {
        const uint16_t dialect = uint16_t(1 + random.below(9));
        DialectLimits limits{};
        EXPECT_EQ(dlimits(int16_t(dialect), &limits), 0);
        std::vector<FieldSpec> fields;
        std::vector<std::string> names;
        const size_t count = 1 + random.below(8);
        static const char *const kNames[] = {"id", "Name", "BoroCode", "iso_a2", "QTY", "price", "x", "Day_1"};
        const char types[] = {'C', 'N', 'D', 'L', 'F'};
        for (size_t i = 0; i < count; ++i) {
            char type = types[random.below(limits.allows_float ? 5 : 4)];
            int16_t width = 0, decimals = 0;
            if (type == 'C') width = int16_t(1 + random.below(std::min<size_t>(limits.max_c_width, 300)));
            if (type == 'N' || type == 'F') {
                width = int16_t(1 + random.below(size_t(limits.max_n_width)));
                const int most = width > 2 ? std::min<int>(width - 2, limits.max_decimals < 0 ? 99 : limits.max_decimals) : 0;
                decimals = int16_t(random.below(size_t(most) + 1));
            }
            std::string name = std::string(kNames[random.below(8)]).substr(0, 8) + std::to_string(i);
            names.push_back(name);
            fields.push_back(tabdump_test::field(name.c_str(), type, width, decimals));
        }
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<size_t>> nulls;  // per row, the fields stored as another writer's NULL
        const size_t lines = random.below(12);
        for (size_t r = 0; r < lines; ++r) {
            std::vector<std::string> row;
            std::vector<size_t> null_fields;
            for (size_t i = 0; i < count; ++i) {
                const FieldSpec &f = fields[i];
                std::string v;
                const bool null_form = random.one_in(6);
                switch (char(f.type)) {
                    case 'C': v = text(random, size_t(f.width)); break;
                    case 'N':
                    case 'F':
                        v = null_form ? "=" + std::string(size_t(f.width), '*') : number_value(random, size_t(f.width), f.decimals);
                        break;
                    case 'D':
                        if (null_form) v = random.one_in(2) ? "=00000000" : "=       0";
                        else v = random.one_in(5) ? "" : "=" + date_text(random);
                        break;
                    case 'L':
                        v = null_form ? "=?" : std::string(random.pick(kLogicals));
                        break;
                }
                if (null_form && f.type != 'C') null_fields.push_back(i);
                row.push_back(v);
            }
            rows.push_back(row);
            nulls.push_back(null_fields);
        }
        std::remove(dir.file("t.dbf").c_str());
        tabdump_test::make_table(dir.file("t.dbf"), fields, rows, dialect);
        // The names as another writer may store them: in their own case.
        Bytes bytes = testutil::read_file(dir.file("t.dbf"));
        for (size_t i = 0; i < count; ++i) std::copy(names[i].begin(), names[i].end(), bytes.begin() + long(32 + 32 * i));
        testutil::write_file(dir.file("t.dbf"), bytes);

        Made made{records(bytes), dialect};
        const auto layout = described(bytes);
        for (size_t r = 0; r < made.records.size(); ++r)
            for (size_t i : nulls[r]) made.records[r].replace(layout[i].offset, layout[i].width, layout[i].width, ' ');
        return made;
    }

    static std::string date_text(Random &random) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", int(1 + random.below(9999)), int(1 + random.below(12)),
                      int(1 + random.below(28)));
        return date;
    }
    static constexpr const char *kLogicals[] = {"T", "F", "y", "n", ""};

    testutil::TempDir dir;
};

TEST_F(SchemaReload, RandomTablesComeBackByteForByte) {
    Random random{20270101};
    bool line_feeds = false, returns = false, byte_26 = false;
    for (int round = 0; round < 60; ++round) {
        const Made made = make(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", dialect " + std::to_string(made.dialect));
        const auto listed = run_program(tabdump_test::kTabdump, {"-S", "t.dbf"}, dir.path());
        const auto dumped = run_program(tabdump_test::kTabdump, {"-H", "t.dbf"}, dir.path());
        ASSERT_EQ(listed.status, 0) << listed.err;
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        testutil::write_file(dir.file("s.txt"), listed.out);
        testutil::write_file(dir.file("d.csv"), dumped.out);
        std::remove(dir.file("u.dbf").c_str());
        const auto loaded = run_program(
            tabdump_test::kTabload,
            {"-s", "-H", "-D", std::to_string(made.dialect), "--schema", "s.txt", "-i", "d.csv", "-o", "u.dbf"},
            dir.path());
        ASSERT_EQ(loaded.status, 0) << loaded.out << loaded.err << "\n" << listed.out << dumped.out;
        EXPECT_EQ(loaded.err, "") << dumped.out;
        EXPECT_EQ(records(testutil::read_file(dir.file("u.dbf"))), made.records) << listed.out << dumped.out;
        for (const std::string &record : made.records) {
            line_feeds = line_feeds || record.find('\n') != std::string::npos;
            returns = returns || record.find('\r') != std::string::npos;
            byte_26 = byte_26 || record.find('\x1A') != std::string::npos;
        }
    }
    // The tables held what a line reading would split.
    EXPECT_TRUE(line_feeds && returns && byte_26);
}

// The round trip as a shell runs it, both files read through pipes.
TEST_F(SchemaReload, RunsThroughProcessSubstitution) {
    Random random{7};
    Made made = make(random);
    while (made.records.empty()) made = make(random);
    const std::string command = "'" + tabdump_test::kTabload + "' -s -H -D " + std::to_string(made.dialect) +
                                " --schema <('" + tabdump_test::kTabdump + "' -S t.dbf) -i <('" +
                                tabdump_test::kTabdump + "' -H t.dbf) -o u.dbf";
    const auto r = run_program("/bin/bash", {"-c", command}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(records(testutil::read_file(dir.file("u.dbf"))), made.records);
}

}  // namespace

namespace {

// What the exact round trip cannot carry, in tables other programs write:
// each stored value, and the record tabload --schema stores from tabdump's
// dump of it (empty: the run is refused at the value's line).
TEST(SchemaReloadExceptions, WhatTheTextCannotCarryExactly) {
    using tabdump_test::field;
    const struct {
        const char *what;
        FieldSpec field;
        std::string stored;
        std::string reloaded;
    } cases[] = {
        {"stars, another writer's NULL number", field("N", 'N', 5, 1), "*****", "     "},
        {"zeros, another writer's NULL date", field("D", 'D', 8), "00000000", "        "},
        {"a 0 after blanks, another writer's NULL date", field("D", 'D', 8), "       0", "        "},
        {"'?', another writer's NULL logical", field("OK", 'L', 1), "?", " "},
        {"a lower-case logical", field("OK", 'L', 1), "t", "T"},
        {"a logical Y", field("OK", 'L', 1), "Y", "T"},
        {"text padded with NUL bytes", field("T", 'C', 5), std::string("ab\0\0\0", 5), "ab   "},
        {"a text of white space but blanks", field("T", 'C', 3), "\t  ", "   "},
        {"a number stored left-aligned", field("N", 'N', 6, 1), "12.5  ", "  12.5"},
        {"a number with fewer decimals than its field", field("N", 'N', 6, 2), "   1.5", "  1.50"},
        {"a stored date that is no date", field("D", 'D', 8), "NODATE  ", ""},
        // As stored: no exception.
        {"a text with blanks around it", field("T", 'C', 6), " a b  ", " a b  "},
        {"a date of the year 1", field("D", 'D', 8), "00010101", "00010101"},
    };
    testutil::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        std::remove(dir.file("u.dbf").c_str());
        write_foreign_table({c.field}, dir.file("t.dbf"), {" " + c.stored});
        const auto listed = run_program(tabdump_test::kTabdump, {"-S", "t.dbf"}, dir.path());
        const auto dumped = run_program(tabdump_test::kTabdump, {"-H", "t.dbf"}, dir.path());
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        testutil::write_file(dir.file("s.txt"), listed.out);
        testutil::write_file(dir.file("d.csv"), dumped.out);
        const auto loaded =
            run_program(tabdump_test::kTabload, {"-s", "-H", "--schema", "s.txt", "-i", "d.csv", "-o", "u.dbf"}, dir.path());
        expect_reloaded(loaded, c.reloaded, dir.file("u.dbf"));
        if (c.reloaded.empty()) {
            EXPECT_NE(loaded.err.find("line 2, field D"), std::string::npos) << loaded.err;
        }
    }
}

}  // namespace

namespace {

// Other writers' NULLs come back as NULLs by value: tabdump writes them as
// empty values, and tabload -H -m stores an empty value as a blank field,
// in columns whose types the other values decide.
TEST(NullsByValue, OtherWritersNullsComeBackAsNullsUnderHM) {
    using tabdump_test::field;
    testutil::TempDir dir;
    write_foreign_table({field("name", 'C', 6), field("ELEV", 'N', 8, 2), field("Built", 'D', 8), field("ok", 'L', 1)},
                        dir.file("t.dbf"),
                        {" Ann      12.5019940705T", " Bob   ********00000000?", " Cy       -3.00       0F",
                         " Dee   ********        ?"});
    const auto dumped = run_program(tabdump_test::kTabdump, {"-H", "t.dbf"}, dir.path());
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, "name,ELEV,Built,ok\nAnn,12.50,1994-07-05,T\nBob,,,\nCy,-3.00,,F\nDee,,,\n");
    const auto piped = tabdump_test::run_pipeline(tabdump_test::kTabdump, {"-H", "t.dbf"}, tabdump_test::kTabload,
                                                  {"-s", "-H", "-m", "-i", "-", "-o", "u.dbf"}, dir.path());
    ASSERT_EQ(piped.first_status, 0) << piped.first_err;
    ASSERT_EQ(piped.second.status, 0) << piped.second.out << piped.second.err;
    EXPECT_EQ(run_program(tabdump_test::kTabdump, {"-S", "u.dbf"}, dir.path()).out,
              "NAME,C,3,0\nELEV,N,5,2\nBUILT,D,8,0\nOK,L,1,0\n");
    // The NULLs are blank fields now, which every reader takes as NULL.
    EXPECT_EQ(records(testutil::read_file(dir.file("u.dbf"))),
              (std::vector<std::string>{" Ann12.5019940705T", " Bob" + std::string(14, ' '), " Cy -3.00        F",
                                        " Dee" + std::string(14, ' ')}));
    EXPECT_EQ(run_program(tabdump_test::kTabdump, {"-H", "u.dbf"}, dir.path()).out,
              "NAME,ELEV,BUILT,OK\nAnn,12.50,1994-07-05,T\nBob,,,\nCy,-3.00,,F\nDee,,,\n");
}

}  // namespace
