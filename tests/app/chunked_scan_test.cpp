// The scan in chunks: cut into tiny chunks at line ends, scanned by one or
// a few threads and put together, it gives exactly what the one pass gives
// (the listing, the field list, the widths), whatever the chunks' bounds
// cut through.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "chunked_scan.h"
#include "record_reader.h"
#include "scan.h"
#include "support/testutil.h"

namespace {

using tabload::ScanChunking;
using tabload::ScanStatus;

// How the input is read.
struct Reading {
    char delimiter = ',';
    bool header = false;
    int64_t skip = 0;
    bool comments = false;
    char comment = '#';
};

// All a scan gives.
struct Outcome {
    ScanStatus status = ScanStatus::Done;
    std::string out;
    std::string fields;  // name, type, width and decimals of each
    std::vector<int64_t> widths;

    bool operator==(const Outcome &o) const {
        return status == o.status && out == o.out && fields == o.fields && widths == o.widths;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    os << "status " << int(o.status) << "\n" << o.out << o.fields << "widths";
    for (int64_t w : o.widths) os << ' ' << w;
    return os;
}

ScanChunking one_pass() {
    ScanChunking chunking;
    chunking.enabled = false;
    return chunking;
}

ScanChunking tiny(uint64_t chunk_bytes, unsigned threads) {
    ScanChunking chunking;
    chunking.smallest_input = 0;
    chunking.chunk_bytes = chunk_bytes;
    chunking.threads = threads;
    return chunking;
}

class ChunkedScanTest : public ::testing::Test {
protected:
    std::FILE *open_input(const std::string &text) {
        testutil::write_file(dir.file("in.csv"), text);
        std::FILE *f = std::fopen(dir.file("in.csv").c_str(), "r");
        EXPECT_NE(f, nullptr);
        return f;
    }

    Outcome scan(const std::string &text, const Reading &reading, const ScanChunking &chunking) {
        std::FILE *f = open_input(text);
        tabload::RecordReader reader(f, reading.delimiter, false);
        reader.leave_out(reading.skip, reading.comments, reading.comment);
        tabload::AppArray<int64_t> widths, lines;
        tabload::FieldList fields;
        tabload::ScanChoices choices;
        choices.header = reading.header;
        choices.widths = &widths;
        choices.chunking = chunking;
        Outcome o;
        o.out = apptest::capture_stdout([&] { o.status = tabload::scan_input(reader, false, choices, fields, lines); });
        std::fclose(f);
        for (size_t i = 0; i < fields.size(); ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "%s %c %d %d\n", fields[i].name, char(fields[i].type & 0xFF),
                          int(fields[i].width), int(fields[i].decimals));
            o.fields += line;
        }
        for (size_t i = 0; i < widths.size(); ++i) o.widths.push_back(widths[i]);
        return o;
    }

    // Whether the chunked scan takes the input rather than leaving it to
    // the one pass.
    bool chunks_it(const std::string &text, const Reading &reading, const ScanChunking &chunking) {
        std::FILE *f = open_input(text);
        tabload::RecordReader reader(f, reading.delimiter, false);
        reader.leave_out(reading.skip, reading.comments, reading.comment);
        tabload::AppArray<tabload::scan_rules::Column> columns;
        size_t count = 0;
        const bool done = tabload::scan_in_chunks(reader, reading.header, chunking, columns, count) ==
                          tabload::Chunked::Done;
        std::fclose(f);
        return done;
    }

    // The input scanned in chunks of every small size, by one thread and
    // by three, gives what the one pass gives.
    void expect_same(const std::string &text, const Reading &reading, bool chunked = true) {
        const Outcome expected = scan(text, reading, one_pass());
        for (uint64_t bytes : {1, 2, 3, 4, 5, 7, 11, 16}) {
            for (unsigned threads : {1u, 3u}) {
                SCOPED_TRACE("chunks of " + std::to_string(bytes) + " bytes, " + std::to_string(threads) + " threads");
                EXPECT_EQ(scan(text, reading, tiny(bytes, threads)), expected);
                EXPECT_EQ(chunks_it(text, reading, tiny(bytes, threads)), chunked);
            }
        }
    }

    testutil::TempDir dir;
};

TEST_F(ChunkedScanTest, ChunksGiveWhatOnePassGives) {
    Reading header;
    header.header = true;
    Reading skipped;
    skipped.skip = 2;
    Reading commented;
    commented.comments = true;
    Reading tabs;
    tabs.delimiter = '\t';
    Reading quotes;
    quotes.delimiter = '"';
    const struct {
        const char *what;
        std::string input;
        Reading reading;
        bool chunked;
    } cases[] = {
        {"numbers and their decimals", "1\n12\n123.45\n-1.5\n0.125\n7\n", {}, true},
        {"a number, then a date: text", "12\n01/02/93\n3\n", {}, true},
        {"dates, then text", "01/02/93\n12/31/99\n\nab\n", {}, true},
        {"a date after empty values only", ",\n,\n,01/02/93\n,12/31/99\n", {}, true},
        {"a logical after empty values only", "\n\nT\nf\n", {}, true},
        {"logical letters, then a quoted one, then text", "T\n\"F\"\ny\n\"xy\"\n", {}, true},
        {"a quoted date moves L to C, D stays", "T\n\"01/02/93\"\n01/02/93\n\"02/03/94\"\n", {}, true},
        {"a quoted value moves D to C", "01/02/93\n\"ab\"\n01/02/93\n", {}, true},
        {"a quoted empty value", "\"\"\n12\n\"\"\n", {}, true},
        {"one character: text", "12\n5\n123\n", {}, true},
        {"widths near the numeric limits", "123456789\n0.1234567\n1234567890\n.123456789\n", {}, true},
        {"a number past the limits", "1\n00000000000000000001\n2\n", {}, true},
        {"decimals past the limits", "1.5\n0.0000000000000001\n", {}, true},
        {"lines of varying field counts", "a\n1,2,3\n,,\n1,2,3,4,5\n\n12,01/02/93\n", {}, true},
        {"empty lines", "\n\n1\n\n\n22\n\n", {}, true},
        {"carriage returns", "1,2\r\n3,4\r\n\r\n5\r6,7\r\n", {}, true},
        {"the byte 26 ends the input", "1,2\n3\x1a,4\n5,6,7,8\nabc\n", {}, true},
        {"the byte 26 starts a line", "1,2\n33,4\n\x1a" "5,6,7,8\n", {}, true},
        {"NUL bytes end their line", std::string("1\0abc,2\n12,3\n", 13) + std::string("x\0,y,z\n", 7), {}, true},
        {"a byte-order mark at the start", "\xEF\xBB\xBF" "1,2\n3\n4,5,6\n", {}, true},
        {"a byte-order mark starts a later line", "1\n2\n\xEF\xBB\xBF" "3\n4\n\xEF\xBB\xBF\n5\n", {}, true},
        {"quoted fields hold delimiters and pairs", "\"a,b\",c\n\"x\"\"y\",1\n\"q\",\"r\"\"\"\n", {}, true},
        {"unclosed quotes", "\"ab,c\n\"x\"y,2\n", {}, true},
        {"no line end at the end", "1,2\n3,4,5", {}, true},
        {"a header", "name,qty,when\n1,2\nab,3.5,01/02/93\n", header, true},
        {"a header wider than the records", "a,b,c,d\n1\n2,3\n", header, true},
        {"a header alone", "a,b\n", header, true},
        {"lines skipped", "x,y,z,w\nq\n1,2\n3,4\n", skipped, true},
        {"comment lines", "#a,b,c,d\n1,2\n#x\n#\n3,4\n#,,,,,\n", commented, true},
        {"tabs", "1\t2\nab\t01/02/93\n\t\n", tabs, true},
        {"the quote as the delimiter", "1\"2\n\"\"\nab\"\"01/02/93\n", quotes, true},
        {"the byte 26 in the first line", "1,2\x1a,3\n4,5,6,7\n", {}, true},
        {"more lines skipped than there are", "1,2\n3\n", {',', false, 5, false, '#'}, false},
        {"an empty input", "", {}, false},
        {"the first line is the last", "1,2,3", {}, true},
        {"a byte-order mark right after the first record", "1\n\xEF\xBB\xBF" "2\n", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expect_same(c.input, c.reading, c.chunked);
    }
}

// Many random small inputs, of values that move a type each way, cut into
// tiny chunks.
TEST_F(ChunkedScanTest, RandomInputsGiveWhatOnePassGives) {
    const std::vector<std::string> values = {
        "",         "1",          "12",       "-3.25",     "0.5",        ".125",      "1234567890", "0000000000000000001",
        "12.345678901234567", "01/02/93", "2/29/96",  "13/01/93",  "T",          "f",         "x",          "\"\"",
        "\"T\"",    "\"ab\"",     "\"01/02/93\"", "\"a,b\"", "\"x\"\"y\"",  "ab",        "7",          "\r",
        "\x1a",     std::string(1, '\0'), "#",   "1e5",       "--1",        "-",         "\"",         "\xEF\xBB\xBF",
        "123456789012", ".1234567", "0.12345678", "1234567890", "000000000000000", ".123456789012",
    };
    std::mt19937 random(20270101);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int lines = int(random() % 12);
        for (int l = 0; l < lines; ++l) {
            const int fields = int(random() % 5);
            for (int f = 0; f < fields; ++f) {
                if (f > 0) text += ',';
                text += values[random() % values.size()];
            }
            text += random() % 6 == 0 ? "\r\n" : "\n";
        }
        Reading reading;
        reading.header = random() % 4 == 0;
        reading.comments = random() % 4 == 0;
        reading.skip = random() % 5 == 0 ? int64_t(random() % 3) : 0;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + text);
        const Outcome expected = scan(text, reading, one_pass());
        for (uint64_t bytes : {1, 3, 6}) {
            SCOPED_TRACE("chunks of " + std::to_string(bytes) + " bytes");
            EXPECT_EQ(scan(text, reading, tiny(bytes, 1 + unsigned(random() % 3))), expected);
        }
    }
}

// A chunk whose values the real state before it takes another way than
// its summary can tell is scanned again: a column with numbers whose
// chunk starts with a date, widths that pass the numeric limits only with
// the chunks before.
TEST_F(ChunkedScanTest, ChunksTheSummaryCannotTellAreScannedAgain) {
    const struct {
        const char *what;
        std::string input;
    } cases[] = {
        {"numbers, then a date last", "12\n34\n56\n01/02/93\n"},
        {"numbers, then a logical last", "12\n,34\n56\nT\n"},
        {"an integer part and decimals that pass the limits together", "123456789012\n.1234567\n1\n"},
        {"the same in the other order", "0.12345678\n\n1234567890\n12\n"},
        {"a width and decimals that pass them together", "00000000000000000\n.12\n"},
        {"the limits passed, then more decimals", "123456789012\n.1234567\n.123456789012\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expect_same(c.input, {});
    }
}

// A line of more fields than a chunk keeps columns for leaves the input to
// the one pass, with the same result.
TEST_F(ChunkedScanTest, LinesTooWideForChunksAreLeftToOnePass) {
    const std::string text = "1,2\n3,4\n" + std::string(300, ',') + "\n5\n";
    EXPECT_FALSE(chunks_it(text, {}, tiny(4, 2)));
    EXPECT_EQ(scan(text, {}, tiny(4, 2)), scan(text, {}, one_pass()));
    EXPECT_NE(scan(text, {}, tiny(4, 2)).out.find("Maximum field count is 301\n"), std::string::npos);
}

// Inputs the one pass reads: too small for chunks, or chunks not wanted.
TEST_F(ChunkedScanTest, SmallInputsAndChunksNotWantedAreLeftToOnePass) {
    const std::string text = "1,2\n3,4\n";
    ScanChunking big = tiny(1, 2);
    big.smallest_input = text.size() + 1;
    EXPECT_FALSE(chunks_it(text, {}, big));
    EXPECT_FALSE(chunks_it(text, {}, one_pass()));
    EXPECT_TRUE(chunks_it(text, {}, tiny(1, 2)));
    EXPECT_EQ(scan(text, {}, big), scan(text, {}, one_pass()));
}

// Memory that runs out anywhere on the chunked scan's way (the first
// record, the plan of the chunks, a chunk's reader, values or summaries,
// the columns put together) leaves the input to the one pass, which then
// gives what it gives without the failure.
TEST_F(ChunkedScanTest, MemoryThatRunsOutInChunksLeavesTheInputToOnePass) {
    const std::string text = "1,\"a\"\"b\"\n12,01/02/93,T\n\n123.5,x\n7,,F,9\n";
    for (const Reading &reading : {Reading{}, Reading{',', true}}) {
        SCOPED_TRACE(reading.header ? "a header" : "no header");
        const Outcome expected = scan(text, reading, one_pass());
        ASSERT_EQ(expected.status, ScanStatus::Done);
        int declined = 0;
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            tabload::app_alloc_fail_at(nth);
            const bool chunked = chunks_it(text, reading, tiny(3, 1));
            tabload::app_alloc_fail_at(0);
            if (chunked) break;  // the chunked scan makes fewer allocations
            ++declined;
            tabload::app_alloc_fail_at(nth);
            EXPECT_EQ(scan(text, reading, tiny(3, 1)), expected);
            tabload::app_alloc_fail_at(0);
        }
        EXPECT_GE(declined, 4);
    }
}

}  // namespace
