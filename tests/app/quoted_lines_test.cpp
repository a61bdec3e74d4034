// -m's reading of delimited text: quoted fields across line ends, the line
// ends it knows, the byte 26 and NUL, text after a closing quote, an input
// that ends inside a quoted field; the records reader on its own, then
// whole runs, in create and append mode; and the default mode's notice of
// quoted fields that do not close on their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "record_reader.h"
#include "support/testutil.h"

namespace {

using testutil::records_of;
using apptest::run_tabload;
using Records = std::vector<std::string>;
using Status = tabload::RecordReader::Status;

// A record as the tests write it: the line it starts on and its values.
struct Read {
    int64_t line;
    std::vector<std::string> values;
    bool operator==(const Read &o) const { return line == o.line && values == o.values; }
};

std::ostream &operator<<(std::ostream &os, const Read &r) {
    os << r.line << ":[";
    for (const std::string &v : r.values) os << apptest::show(std::vector<uint8_t>(v.begin(), v.end())) << "|";
    return os << "]";
}

class RecordReaderTest : public ::testing::Test {
protected:
    // Every record of the text under -m, and the status that ended them.
    std::vector<Read> read(const std::string &text, Status &end, char delimiter = ',') {
        testutil::write_file(dir.file("in.csv"), text);
        std::FILE *f = std::fopen(dir.file("in.csv").c_str(), "r");
        EXPECT_NE(f, nullptr);
        tabload::RecordReader reader(f, delimiter, true);
        std::vector<Read> first = pass(reader, end);
        // A second pass, as the scan and the load make, reads the same.
        EXPECT_TRUE(reader.rewind());
        Status again;
        EXPECT_EQ(pass(reader, again), first);
        EXPECT_EQ(again, end);
        if (end == Status::QuoteOpen) {
            open_line = reader.open_line();
            open_text = std::string(reader.open_text());
        }
        std::fclose(f);
        return first;
    }
    std::vector<Read> pass(tabload::RecordReader &reader, Status &end) {
        std::vector<Read> records;
        tabload::Record record;
        while ((end = reader.next(record)) == Status::Record) {
            Read r{record.line, {}};
            tabload::RecordFields fields(record, reader.delimiter());
            tabload::Field field;
            while (fields.next(field)) {
                std::string value(field.length() + 1, '?');
                value.resize(tabload::copy_field_text(field, value.data()).size());
                EXPECT_EQ(value.size(), field.length());
                r.values.push_back(value);
            }
            EXPECT_EQ(r.values.size(), reader.count_fields(record));
            records.push_back(r);
        }
        return records;
    }

    testutil::TempDir dir;
    int64_t open_line = 0;
    std::string open_text;
};

TEST_F(RecordReaderTest, ReadsRecordsAsSpreadsheetsWriteThem) {
    const struct {
        const char *what;
        std::string text;
        std::vector<Read> records;
        char delimiter = ',';
    } cases[] = {
        {"a quoted line feed is text of its field",
         "id,text,n\n1,\"line one\nline two\",5\n",
         {{1, {"id", "text", "n"}}, {2, {"1", "line one\nline two", "5"}}}},
        {"lone carriage returns end lines", "a,b\r1,2\r3,4", {{1, {"a", "b"}}, {2, {"1", "2"}}, {3, {"3", "4"}}}},
        {"CRLF ends a line", "a\r\nb\r\n", {{1, {"a"}}, {2, {"b"}}}},
        {"CRLF and CR inside quotes are kept and count as lines", "\"x\r\ny\",z\r\n\"p\rq\"\rw",
         {{1, {"x\r\ny", "z"}}, {3, {"p\rq"}}, {5, {"w"}}}},
        {"quoted delimiters and doubled quotes", "\"a,b\",\"c\"\"d\",\"\"", {{1, {"a,b", "c\"d", ""}}}},
        {"byte 26 is data", "a\x1a" "b\nc\x1a" "d", {{1, {"a\x1a" "b"}}, {2, {"c\x1a" "d"}}}},
        {"a single byte 26 at the very end is no data", "a\nb\x1a", {{1, {"a"}}, {2, {"b"}}}},
        {"a byte 26 alone after the last line end", "a\n\x1a", {{1, {"a"}}}},
        {"of two bytes 26 at the end, the first is data", "a\x1a\x1a", {{1, {"a\x1a"}}}},
        {"a quote inside an unquoted field is data", "a\"b,c\"", {{1, {"a\"b", "c\""}}}},
        {"text after a closing quote is kept after it", "\"ab\"cd,e", {{1, {"abcd", "e"}}}},
        {"quotes after a closing quote are text", "\"a\"b\"c\",d", {{1, {"ab\"c\"", "d"}}}},
        {"empty lines are records of one empty field", "a\n\n\r\nb", {{1, {"a"}}, {2, {""}}, {3, {""}}, {4, {"b"}}}},
        {"a delimiter before the line end", "a,\nb,", {{1, {"a", ""}}, {2, {"b", ""}}}},
        {"a quoted field ending the input", "x,\"y\nz\"", {{1, {"x", "y\nz"}}}},
        {"a NUL ends its value", std::string("ab\0cd,e\n\"f\0\"\"g\",h", 17), {{1, {"ab", "e"}}, {2, {"f", "h"}}}},
        {"a byte-order mark is no data", "\xEF\xBB\xBF\"a\",b", {{1, {"a", "b"}}}},
        {"no input, no record", "", {}},
        {"the quote as delimiter quotes nothing", "\"a\"b\n", {{1, {"", "a", "b"}}}, '"'},
        {"a tab delimiter", "\"a\tb\"\tc", {{1, {"a\tb", "c"}}}, '\t'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Status end;
        EXPECT_EQ(read(c.text, end, c.delimiter), c.records);
        EXPECT_EQ(end, Status::End);
    }
}

TEST_F(RecordReaderTest, ARecordLongerThanABlockIsReadWhole) {
    const std::string value(3 * tabload::LineReader::kBlock + 17, 'v');
    const std::string lines = "\"" + value + "\n" + value + "\",x\ny\n";
    Status end;
    const std::vector<Read> got = read(lines, end);
    EXPECT_EQ(end, Status::End);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Read{1, {value + "\n" + value, "x"}}));
    EXPECT_EQ(got[1], (Read{3, {"y"}}));
}

TEST_F(RecordReaderTest, AnInputEndingInsideAQuotedFieldSaysWhereItOpened) {
    Status end;
    const std::vector<Read> got = read("a,b\n1,\"x\ny\",\"open\nmore\n", end);
    EXPECT_EQ(end, Status::QuoteOpen);
    EXPECT_EQ(got, (std::vector<Read>{{1, {"a", "b"}}}));
    EXPECT_EQ(open_line, 3);
    EXPECT_EQ(open_text, "open\nmore\n");
}

// --skip and --comment in both readings: the first physical lines are left
// out, then a line that starts with the comment character where a record
// starts; under -m a line inside a quoted field is data.  Records keep the
// physical line they start on, and consumed() counts every byte read, the
// left-out lines' too, in each pass.
TEST_F(RecordReaderTest, LeavesOutSkippedAndCommentLinesInBothReadings) {
    using Lines = std::vector<std::pair<int64_t, std::string>>;
    const struct {
        const char *what;
        bool quoted;
        int64_t skip;
        std::string text;
        Lines records;
    } cases[] = {
        {"-m: a quote in a skipped line opens nothing; a quoted line that starts with # is data", true, 2,
         "pre \"open\n#x\nid,text\n1,\"a\n#not a comment\nb\"\n#c\n2,z\n",
         {{3, "id,text"}, {4, "1,\"a\n#not a comment\nb\""}, {8, "2,z"}}},
        {"by default every line that starts with # is a comment", false, 2,
         "pre \"open\n#x\nid,text\n1,\"a\n#not a comment\nb\"\n#c\n2,z\n",
         {{3, "id,text"}, {4, "1,\"a"}, {6, "b\""}, {8, "2,z"}}},
        {"-m: skipped and comment lines end at CR, CRLF or LF", true, 2, "one\rtwo\r\n#c\r#d\na,b\r#e",
         {{5, "a,b"}}},
        {"-m: an empty line is no comment", true, 0, "#a\n\n#b\nc", {{2, ""}, {4, "c"}}},
        {"-m: skipping more lines than the input has", true, 9, "a\nb\n", {}},
        {"by default too", false, 9, "a\nb\n", {}},
        {"-m: a byte-order mark before the skipped line", true, 1, "\xEF\xBB\xBF#a,b\n#c\nd\n", {{3, "d"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::write_file(dir.file("in.csv"), c.text);
        std::FILE *f = std::fopen(dir.file("in.csv").c_str(), "r");
        ASSERT_NE(f, nullptr);
        tabload::RecordReader reader(f, ',', c.quoted);
        reader.leave_out(c.skip, true, '#');
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            Lines got;
            tabload::Record record;
            Status end;
            while ((end = reader.next(record)) == Status::Record) got.emplace_back(record.line, record.text);
            EXPECT_EQ(end, Status::End);
            EXPECT_EQ(got, c.records);
            EXPECT_EQ(reader.consumed(), c.text.size());
            ASSERT_TRUE(reader.rewind());
        }
        std::fclose(f);
    }
}

// ---- whole runs ---------------------------------------------------------------

class QuotedLinesTest : public ::testing::Test {
protected:
    apptest::Run load(const std::string &input, std::vector<std::string> options) {
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.end(), {"-i", "in.csv", "-o", "t.dbf"});
        return run_tabload(options, dir.path());
    }
    Records records() { return records_of(testutil::read_file(dir.file("t.dbf"))); }
    // Type and width of each field, from the table's descriptors.
    std::vector<std::string> shapes() {
        const std::vector<uint8_t> t = testutil::read_file(dir.file("t.dbf"));
        std::vector<std::string> out;
        for (size_t at = 32; at + 32 <= t.size() && t[at] != 0x0D; at += 32)
            out.push_back(std::string(1, char(t[at + 11])) + std::to_string(t[at + 16]));
        return out;
    }
    testutil::TempDir dir;
};

TEST_F(QuotedLinesTest, EachCaseLoadsUnderHAndMAsTheCsvModuleReadsIt) {
    const struct {
        const char *what;
        std::string input;
        std::vector<std::string> shapes;
        Records records;
        std::string err;
    } cases[] = {
        {"a quoted line break", "id,text,n\n1,\"line one\nline two\",5\n", {"N1", "C17", "N1"},
         {" 1line one\nline two5"}, ""},
        {"lone CR line ends", "id,name\r1,Ann\r2,\"B\rC\"\r", {"N1", "C3"}, {" 1Ann", " 2B\rC"}, ""},
        {"byte 26 inside a value", "id,name\n1,a\x1a" "b\n2,c\n", {"N1", "C3"}, {" 1a\x1a" "b", " 2c  "}, ""},
        {"a trailing byte 26", "id,name\n1,ab\n2,c\x1a", {"N1", "C2"}, {" 1ab", " 2c "}, ""},
        // The width counts the bytes stored: a pair of quotes is one, a
        // CRLF inside quotes two, a tail its own.
        {"widths of the stored bytes", "v\n\"a\"\"b\r\nc\"\n\"q\"rs\n", {"C6"}, {" a\"b\r\nc", " qrs   "},
         "tabload: 1 value had text after its closing quote, kept after the quoted text (line 4, field V)\n"},
        {"text after closing quotes", "id,name\n1,\"Ann\" B\n2,\"x\"y\"z\"\n", {"N1", "C5"}, {" 1Ann B", " 2xy\"z\""},
         "tabload: 2 values had text after their closing quote, kept after the quoted text (first: line 2, field "
         "NAME)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        const apptest::Run run = load(c.input, {"-s", "-H", "-m"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(shapes(), c.shapes);
        EXPECT_EQ(records(), c.records);
    }
}

TEST_F(QuotedLinesTest, AppendingWithMReadsTheSameRecordsWithAndWithoutH) {
    const std::string input = "id,text\n1,\"a\nb\"\r\n2,\"c,\"\"d\"\"\re\"\n";
    ASSERT_EQ(load(input, {"-s", "-H", "-m"}).status, 0);
    const Records made = records();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1], " 2c,\"d\"\re");
    // By name under -H.
    apptest::Run run = load(input, {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // By position without it: the header is a record, whose id is refused
    // by the N field, after the records of the run before.
    run = load(input.substr(input.find('\n') + 1), {"-s", "-m"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Records all = records();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(Records(all.begin() + 2, all.begin() + 4), made);
    EXPECT_EQ(Records(all.begin() + 4, all.end()), made);
}

TEST_F(QuotedLinesTest, AMessageNamesTheLineTheRecordStartsOn) {
    ASSERT_EQ(load("n,t\n1,x\n", {"-s", "-H", "-m"}).status, 0);
    const apptest::Run run = load("n,t\n2,\"a\nb\nc\"\nzz,d\n", {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.err.rfind("tabload: line 5, field N (type N, width 1, decimals 0), value \"zz\": not a number", 0),
              0u)
        << run.err;
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(QuotedLinesTest, AnInputEndingInsideAQuotedFieldCreatesNoTable) {
    const std::string open = "\"" + std::string(50, 'w') + "\nrest";
    const apptest::Run run = load("id,text\n1,\"a\nb\"\n2," + open + "\n", {"-H", "-m"});
    EXPECT_EQ(run.status, 6);
    EXPECT_NE(run.out.find("Failed to create file t.dbf\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "tabload: cannot create t.dbf: line 4: a quoted field opens there and does not close before "
                       "the end of the input, value \"" +
                           std::string(40, 'w') + "\"... (56 characters)\n");
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
}

TEST_F(QuotedLinesTest, AppendingAnInputEndingInsideAQuotedFieldKeepsTheRecordsBefore) {
    ASSERT_EQ(load("id,text\n1,a\n", {"-s", "-H", "-m"}).status, 0);
    const apptest::Run run = load("id,text\n2,b\n3,\"c\n", {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.out, "Unclosed quoted field in in.csv\n");
    EXPECT_EQ(run.err,
              "tabload: line 3: a quoted field opens there and does not close before the end of the input, value "
              "\"c\\x0A\"\n");
    EXPECT_EQ(records(), (Records{" 1a", " 2b"}));
}

// By default every line stays a record, byte for byte; one notice at the
// end says how many lines hold a quoted field that -m would read on.
TEST_F(QuotedLinesTest, TheDefaultModeTellsOfQuotesThatDoNotCloseOnTheirLine) {
    const struct {
        const char *what;
        std::string input;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"one line", "id,text,n\n1,\"line one\nline two\",5\n", {},
         "tabload: 1 line holds a quoted field that does not close on its line (line 2); -m reads quoted line breaks\n"},
        // A quote pair does not close a field: """,z goes on.
        {"four lines", "a,b\n\"x\n\"y\n\"\"\",z\n\"ok\",\"ok\"\nq,\"\n", {},
         "tabload: 4 lines hold a quoted field that does not close on its line (first: line 2); -m reads quoted "
         "line breaks\n"},
        {"the header counts too", "\"a,b\nc,d\n", {"-H"},
         "tabload: 1 line holds a quoted field that does not close on its line (line 1); -m reads quoted line breaks\n"},
        {"a quote that closes before other text is no such field", "\"a\"b,c\nd\"e,\"f\"\n", {}, ""},
        {"no notice under -m", "a,\"b\nc\"\n", {"-m"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        std::vector<std::string> options = c.options;
        const apptest::Run run = load(c.input, options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, c.err);
        // Standard output is what it always was: the listing and a line
        // per record.
        EXPECT_NE(run.out.find("Maximum field count is"), std::string::npos);
    }
    // The records are the lines, byte for byte, their quotes kept.
    std::remove(dir.file("t.dbf").c_str());
    const apptest::Run run = load("1,\"x\n2\",y\n", {"-s"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(records(), (Records{" 1  \"x ", " 2\" y  "}));
}

}  // namespace
