// The line reader: line ends as a DOS text stream reads them, whole lines of
// any length, read errors, rewinding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "alloc.h"
#include "line_reader.h"
#include "support/testutil.h"

namespace {

using tabload::LineReader;
using Status = LineReader::Status;

// Checks a line reader against real files: each test writes bytes to a file in the temporary
// directory, or feeds a pipe, opens it as a stdio stream and pulls lines until a status other than
// Line comes back. The table-driven tests go through lines_of, which returns the lines together
// with that last status. The tests of rewinding, buffer size and failures drive a reader
// themselves, because they must act between two reads. The stream belongs to the test, which
// closes it only when it has finished with the reader.
class LineReaderTest : public ::testing::Test {
protected:
    // Every line of the text, and the status that ended the reading.
    std::vector<std::string> lines_of(const std::string &text, Status *end = nullptr) {
        const std::string path = dir.file("in.txt");
        testutil::write_file(path, text);
        std::FILE *f = std::fopen(path.c_str(), "r");
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in a void function.
        EXPECT_NE(f, nullptr);
        LineReader reader(f);
        // The lines are kept as strings of their own, because the view that next fills need not
        // outlive the following call or the reader.
        std::vector<std::string> lines;
        std::string_view line;
        Status s;
        while ((s = reader.next(line)) == Status::Line) lines.emplace_back(line);
        // Both End and Error stop the loop, so a caller that must tell a finished input from a
        // failed one has to ask for the status.
        if (end) *end = s;
        std::fclose(f);
        return lines;
    }

    testutil::TempDir dir;
};

TEST_F(LineReaderTest, ReadsLineEndsAsATextStreamDoes) {
    using Lines = std::vector<std::string>;
    const struct {
        const char *what;
        std::string text;
        Lines lines;
    } cases[] = {
        {"no input, no line", "", {}},
        {"one line feed, one empty line", "\n", {""}},
        {"last line without a line feed", "a\nb", {"a", "b"}},
        {"final line feed removed", "a\nb\n", {"a", "b"}},
        {"carriage return before line feed removed", "a\r\nb\r\n", {"a", "b"}},
        {"only the last carriage return goes", "a\r\r\n", {"a\r"}},
        {"lone carriage return stays", "a\rb\n", {"a\rb"}},
        {"carriage return at the very end stays", "a\r", {"a\r"}},
        {"empty lines are lines", "\n\n\r\n", {"", "", ""}},
        {"byte 26 ends the input", "a\nb\x1A" "c\nd\n", {"a", "b"}},
        {"byte 26 at a line's start", "a\n\x1A" "b\n", {"a"}},
        {"byte 26 first", "\x1A" "a\n", {}},
        {"carriage return before byte 26 stays", "a\r\x1A", {"a\r"}},
        {"NUL ends the line's text", std::string("ab\0cd\nef\n", 9), {"ab", "ef"}},
        {"NUL first gives an empty line", std::string("\0x,y\n", 5), {""}},
        {"a NUL on each of several lines", std::string("a\0b\nc\nd\0\0e\nf\0\n", 14), {"a", "c", "d", "f"}},
        {"NUL before byte 26 on its line", std::string("ab\0c\x1A" "d\n", 7), {"ab"}},
        {"byte 26 before a NUL", std::string("a\x1A\0\n", 4), {"a"}},
        {"bytes 128 to 255 are characters", "\xE9\xFF\x80\n", {"\xE9\xFF\x80"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Status end = Status::Line;
        EXPECT_EQ(lines_of(c.text, &end), c.lines);
        EXPECT_EQ(end, Status::End);
    }
}

// NULs, carriage returns and a byte 26 anywhere in an input of several
// blocks: the lines are those of the rules applied to the whole text at
// once (all before the first byte 26; line feeds end lines, one carriage
// return before a line feed goes; a NUL ends its line's text).
TEST_F(LineReaderTest, NulsAndTheEndMarkAreFoundInEveryBlock) {
    auto model = [](const std::string &input) {
        const std::string text = input.substr(0, input.find('\x1A'));
        std::vector<std::string> lines;
        size_t from = 0;
        while (from < text.size()) {
            const size_t lf = text.find('\n', from);
            std::string piece = text.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
            if (lf != std::string::npos && !piece.empty() && piece.back() == '\r') piece.pop_back();
            lines.push_back(piece.substr(0, piece.find('\0')));
            if (lf == std::string::npos) break;
            from = lf + 1;
        }
        return lines;
    };
    uint64_t state = 20270101;
    const char kBytes[] = {'a', 'b', ',', ' ', '\r', '\n', '\0'};
    for (const size_t mark : {size_t(0), size_t(1), LineReader::kBlock - 1, LineReader::kBlock,
                              2 * LineReader::kBlock + 7, std::string::npos}) {
        SCOPED_TRACE(mark);
        std::string text;
        while (text.size() < 3 * LineReader::kBlock) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const size_t pick = size_t(state >> 33) % 40;
            text += pick < sizeof kBytes ? kBytes[pick] : char('c' + pick % 20);
        }
        if (mark != std::string::npos) text[mark] = '\x1A';
        Status end = Status::Line;
        const std::vector<std::string> lines = lines_of(text, &end);
        EXPECT_EQ(end, Status::End);
        EXPECT_EQ(lines, model(text));
    }
}

// A UTF-8 byte-order mark is not data at the very start of the input, and
// only there.
TEST_F(LineReaderTest, SkipsAByteOrderMarkAtTheStartOnly) {
    using Lines = std::vector<std::string>;
    // Three bytes. The cases below cut it short after two, or put it after other data, to pin down
    // that only the whole mark at offset 0 is dropped.
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char *what;
        std::string text;
        Lines lines;
    } cases[] = {
        {"before a header line", bom + "name,qty\nab,1\n", {"name,qty", "ab,1"}},
        {"alone: no line", bom, {}},
        {"then an empty line", bom + "\n", {""}},
        {"then a carriage return and line feed", bom + "\r\nab\n", {"", "ab"}},
        {"before a quote", bom + "\"a,b\",c\n", {"\"a,b\",c"}},
        {"then byte 26", bom + "\x1A" "ab\n", {}},
        {"only the first is skipped", bom + bom + "ab\n", {bom + "ab"}},
        {"elsewhere on the first line it is data", "a" + bom + "b\n", {"a" + bom + "b"}},
        {"at the start of a later line it is data", "ab\n" + bom + "cd\n", {"ab", bom + "cd"}},
        {"a partial mark is data", "\xEF\xBB" "ab\n", {"\xEF\xBB" "ab"}},
        {"a partial mark alone is data", "\xEF\xBB", {"\xEF\xBB"}},
        {"another mark's bytes are data", "\xFE\xFF" "ab\n", {"\xFE\xFF" "ab"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Status end = Status::Line;
        EXPECT_EQ(lines_of(c.text, &end), c.lines);
        EXPECT_EQ(end, Status::End);
    }

    // Every pass skips it, the first after a rewind before any read too.
    const std::string path = dir.file("bom.txt");
    testutil::write_file(path, bom + "one\ntwo\n");
    std::FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // The first pass rewinds an unread stream; the later ones rewind with "two" still unread,
        // so what was buffered must be dropped for "one" to come again.
        ASSERT_TRUE(reader.rewind());
        std::string_view line;
        ASSERT_EQ(reader.next(line), Status::Line);
        EXPECT_EQ(line, "one");
    }
    std::fclose(f);
}

TEST_F(LineReaderTest, ReadsLinesWholeWhateverTheirLength) {
    // Lines longer than any buffer the reader starts with, and a carriage
    // return / line feed pair split across the first block boundary.
    const std::string longest(3 * LineReader::kBlock + 17, 'x');
    // The a's fill offsets 0 to kBlock - 2, the carriage return is at kBlock - 1 and the line feed
    // at kBlock. The return can therefore be judged only once the next block is in. The last line
    // has no line feed and ends with the input.
    std::string text = std::string(LineReader::kBlock - 1, 'a') + "\r\n" + longest + "\n" +
                       std::string(238, 'b') + "\n" + std::string(300, 'c');
    const auto lines = lines_of(text);
    // Fatal, because the indexing below needs all four lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(LineReader::kBlock - 1, 'a'));
    EXPECT_EQ(lines[1], longest);
    EXPECT_EQ(lines[2], std::string(238, 'b'));
    EXPECT_EQ(lines[3], std::string(300, 'c'));
}

TEST_F(LineReaderTest, MemoryFollowsTheLongestLineNotTheInput) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "1,22,333,abc\n";  // 2.6 MB of short lines
    const std::string path = dir.file("big.txt");
    testutil::write_file(path, text);
    std::FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    std::string_view line;
    size_t count = 0;
    while (reader.next(line) == Status::Line) ++count;
    EXPECT_EQ(count, 200000u);
    // Still one block after 2.6 MB: room taken by lines already returned has to be reused, and a
    // line of 13 bytes cut by a block's end must not make the buffer grow.
    EXPECT_EQ(reader.capacity(), LineReader::kBlock);
    std::fclose(f);
}

TEST_F(LineReaderTest, RewindReadsTheSameLinesAgain) {
    const std::string path = dir.file("in.txt");
    testutil::write_file(path, "one\ntwo\x1Athree\n");
    std::FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(reader.rewind());
        std::string_view line;
        std::vector<std::string> lines;
        while (reader.next(line) == Status::Line) lines.emplace_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
        // The end is lasting: asking again does not go on to "three", which lies behind byte 26.
        EXPECT_EQ(reader.next(line), Status::End);
    }
    std::fclose(f);
}

TEST_F(LineReaderTest, RewindBeforeAnyReadLeavesAPipeReadable) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Four bytes fit in the pipe's buffer, so this write does not block although nobody is reading
    // yet.
    ASSERT_EQ(write(fds[1], "a\nb\n", 4), 4);
    // With the write end open, the read after the last line would wait for more data instead of
    // finding the end.
    close(fds[1]);
    std::FILE *f = fdopen(fds[0], "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    // A pipe cannot seek, so this succeeds only if rewinding an unread input does not depend on a
    // seek.
    ASSERT_TRUE(reader.rewind());
    std::string_view line;
    ASSERT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(line, "a");
    ASSERT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(reader.next(line), Status::End);
    // Once read, a pipe cannot be read again: that is a failure, not an
    // empty second pass.
    EXPECT_FALSE(reader.rewind());
    std::fclose(f);
}

TEST_F(LineReaderTest, ReadErrorIsNeverTheEndOfInput) {
    // A directory opens for reading but every read of it fails.
    std::FILE *f = std::fopen(dir.path().c_str(), "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    std::string_view line;
    EXPECT_EQ(reader.next(line), Status::Error);
    EXPECT_EQ(reader.error(), EISDIR);
    // The error is lasting too: a second call must not turn it into End.
    EXPECT_EQ(reader.next(line), Status::Error);
    std::fclose(f);
}

TEST_F(LineReaderTest, ReadErrorInTheMiddleOfTheInputIsReported) {
    // Two blocks of lines; after the first lines the descriptor is swapped
    // for a directory's, so the next block's read fails.
    std::string text;
    while (text.size() < 2 * LineReader::kBlock) text += "line of text\n";
    const std::string path = dir.file("in.txt");
    testutil::write_file(path, text);
    std::FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    std::string_view line;
    // This read brings the first block into memory before the descriptor is swapped.
    ASSERT_EQ(reader.next(line), Status::Line);
    const int dirfd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirfd, 0);
    // dup2 puts the directory under the stream's own descriptor number without stdio noticing.
    // Lines already buffered still come out, and the next read from the system fails.
    ASSERT_GE(dup2(dirfd, fileno(f)), 0);
    close(dirfd);
    Status s;
    // Counts the line read before the swap.
    size_t lines = 1;
    while ((s = reader.next(line)) == Status::Line) ++lines;
    EXPECT_EQ(s, Status::Error);
    // Each line is 13 bytes with its line feed, so the quotient is the number of lines in the
    // file; fewer shows that reading stopped partway.
    EXPECT_LT(lines, text.size() / 13);
    std::fclose(f);
}

TEST_F(LineReaderTest, BufferThatCannotGrowIsAnErrorOfMemoryNotTheEnd) {
    // The first block, then a line longer than it.
    const std::string text = "short\n" + std::string(LineReader::kBlock + 1, 'x') + "\nlast\n";
    const struct {
        const char *what;
        int nth;
        size_t lines_before;
    } cases[] = {
        {"the first block", 1, 0},
        {"growing for the long line", 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("in.txt");
        testutil::write_file(path, text);
        std::FILE *f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        LineReader reader(f);
        // Set after the reader is constructed and the file written, so the count starts with what
        // next allocates: 1 is the first block, 2 the growth for the long line.
        tabload::app_alloc_fail_at(c.nth);
        std::string_view line;
        size_t lines = 0;
        Status s;
        while ((s = reader.next(line)) == Status::Line) ++lines;
        // Reset before the checks, so the setting does not carry over into them or the next case.
        tabload::app_alloc_fail_at(0);
        EXPECT_EQ(s, Status::Error);
        EXPECT_EQ(reader.error(), ENOMEM);
        // "short" lies whole in the first block and is delivered before growth fails; "last" is
        // never reached.
        EXPECT_EQ(lines, c.lines_before);
        std::fclose(f);
    }
}

}  // namespace

namespace {

// The bytes read so far in a pass: every byte of the lines, their line ends
// and the byte-order mark, counted again from the start after a rewind.
TEST_F(LineReaderTest, ConsumedCountsTheBytesOfEachPass) {
    const std::string path = dir.file("in.txt");
    const std::string text = "\xEF\xBB\xBFpre\n#a\ndata\n\n#b\r\nlast\n";
    testutil::write_file(path, text);
    std::FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    LineReader reader(f);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(reader.consumed(), 0u);
        std::string_view line;
        ASSERT_EQ(reader.next(line), Status::Line);
        EXPECT_EQ(line, "pre");
        EXPECT_EQ(reader.consumed(), 7u);  // the mark, the line and its line feed
        while (reader.next(line) == Status::Line) {
        }
        EXPECT_EQ(reader.consumed(), text.size());
        ASSERT_TRUE(reader.rewind());
    }
    std::fclose(f);
}

}  // namespace
