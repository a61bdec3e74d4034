/*
 * Checks how cds2i reads date text into year, month and day. Tables list texts that are read,
 * texts that are refused and blank texts, and the loops compare the result, the pending code, the
 * trace and all three outputs. The refusal rows fix the order of the steps: text length, pattern,
 * year range, then month and day, each with its own site number. Outputs are written as the read
 * goes along, so a late refusal leaves values behind. The last test feeds the text of cdi2s back
 * through cds2i for every entry of kDateFormats.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "date/date.h"
#include "date_fixture.h"

namespace {

class Cds2iTest : public DateTest {};

// An output the read never reached.
constexpr int16_t kUntouched = 777;

// The text may hold fewer digits than the pattern's width, so several texts can stand for the same
// date.
struct ReadCase {
    int16_t format;
    const char *text;
    int16_t year, month, day;
};

// Format 3 counts days within the year: day 60 is February 29 in 1992 (31 + 29) but March 1 in
// 1993 (31 + 28 + 1). A number takes no more characters than its width, so "1/2/934" reads 93 as
// the year, giving 1993, and leaves the 4 unread.
constexpr ReadCase kReads[] = {
    {1, "12/25/93", 1993, 12, 25},
    {1, "1/2/93", 1993, 1, 2},
    {1, "12/25/05", 1905, 12, 25},  // two digits are always 1900 to 1999
    {1, "01/02/00", 1900, 1, 2},
    {1, "12\\25\\93", 1993, 12, 25},
    {1, " 1/ 2/93", 1993, 1, 2},     // blanks are removed before reading
    {1, "+1/+2/93", 1993, 1, 2},     // a sign and one digit fill a width of two
    {1, "1/2/934", 1993, 1, 2},      // characters after the last number are ignored
    {1, "1/\t2/93", 1993, 1, 2},     // white space before a number is skipped
    {2, "12/25/1993", 1993, 12, 25},
    {2, "12/25/0005", 5, 12, 25},    // four-digit years get no century
    {2, "02/29/2000", 2000, 2, 29},
    {2, "1\\2\\1993", 1993, 1, 2},
    {3, "1992/060", 1992, 2, 29},
    {3, "1993/060", 1993, 3, 1},
    {3, "1992/366", 1992, 12, 31},
    {3, "1993\\001", 1993, 1, 1},
    {4, "19930102", 1993, 1, 2},
    {5, "040793", 1993, 7, 4},
    {6, "4.7.93", 1993, 7, 4},
    {7, "04.07.1993", 1993, 7, 4},
    {7, "4.7.19934", 1993, 7, 4},
    {8, "25/12/93", 1993, 12, 25},
    {9, "25/12/1993", 1993, 12, 25},
    {10, "25/12/93", 1993, 12, 25},
    {11, "25/12/1993", 1993, 12, 25},
    {12, "25-12-93", 1993, 12, 25},
    {13, "25-12-1993", 1993, 12, 25},
    {14, "93.12.25", 1993, 12, 25},
    {15, "1993.12.25", 1993, 12, 25},
    {15, "0000.01.02", 0, 1, 2},
};

TEST_F(Cds2iTest, ReadsEveryFormatByItsPattern) {
    for (const ReadCase &c : kReads) {
        SCOPED_TRACE(std::to_string(c.format) + " \"" + c.text + "\"");
        // No row expects 777, so an output that the call fails to write shows up as a mismatch.
        int16_t year = kUntouched, month = kUntouched, day = kUntouched;
        dseterr(DW_TRUNCATED);  // a warning left by an earlier call is reset
        EXPECT_EQ(cds2i(&year, &month, &day, c.text, c.format), 0);
        EXPECT_EQ(dgeterr(), 0);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
    EXPECT_EQ(take_trace(), "");
}

// The site tells apart refusals that share a code: DE_BADDATE is returned for a bad length, an
// unreadable text, a year out of range and an impossible day.
struct RefusalCase {
    int16_t format;
    const char *text;
    int16_t code;
    int site;
    // What the outputs hold afterwards: a read keeps what it got.
    int16_t year, month, day;
};

// Marks an output that must still hold its starting value after the refusal.
constexpr int16_t U = kUntouched;

// The outputs show how far a read got. "1 2 93" in format 5 shrinks to "1293", which gives day 12
// and month 93 and leaves nothing for the year. "+12/1/93" reads "+1" as month 1 and then meets 2
// where a slash must be. "02/29/00" first becomes 1900, a common year, and so fails at the day
// check. Day 366 of 1993 is one past the end and comes out as month 13, day 1. Formats 8 and 10
// share their sites, as do 9 and 11.
constexpr RefusalCase kRefusals[] = {
    // Format codes.
    {0, "12/25/93", DE_BADFUNC, 381, U, U, U},
    {16, "12/25/93", DE_BADFUNC, 381, U, U, U},
    // Text lengths, blanks counted, one per length site.
    {1, "", DE_BADDATE, 102, U, U, U},
    {1, "//", DE_BADDATE, 102, U, U, U},
    {1, "12/25/1993", DE_BADDATE, 102, U, U, U},
    {2, "1/2/93", DE_BADDATE, 127, U, U, U},
    {2, "  //  ", DE_BADDATE, 127, U, U, U},
    {3, "1993/60", DE_BADDATE, 334, U, U, U},
    {4, "199301", DE_BADDATE, 315, U, U, U},
    {5, "0102934", DE_BADDATE, 361, U, U, U},
    {6, "1.2.3", DE_BADDATE, 149, U, U, U},
    {7, "1.2.93", DE_BADDATE, 171, U, U, U},
    {8, "", DE_BADDATE, 191, U, U, U},
    {9, "1/2/93", DE_BADDATE, 214, U, U, U},
    {10, "1/2/3", DE_BADDATE, 191, U, U, U},
    {11, "12/25/19930", DE_BADDATE, 214, U, U, U},
    {12, "1-2-3", DE_BADDATE, 233, U, U, U},
    {13, "1-2-93", DE_BADDATE, 255, U, U, U},
    {14, "1.2.3", DE_BADDATE, 274, U, U, U},
    {15, "93.1.2", DE_BADDATE, 296, U, U, U},
    // Texts the pattern does not read, one per read site.
    {1, "ab/cd/ef", DE_BADDATE, 119, U, U, U},
    {1, "12/ab/93", DE_BADDATE, 119, U, 12, U},
    {1, "+12/1/93", DE_BADDATE, 119, U, 1, U},   // the sign used up one of two characters
    {1, "1\t/2/93", DE_BADDATE, 119, U, 1, U},   // a separator must match itself
    {1, "12/25/+", DE_BADDATE, 119, U, 12, 25},  // a sign alone is no number
    {2, "12-25-1993", DE_BADDATE, 144, U, 12, U},
    {3, "1993-060", DE_BADDATE, 351, 1993, U, U},
    {4, "1993Jan2", DE_BADDATE, 329, 1993, U, U},
    {5, "1 2 93", DE_BADDATE, 375, U, 93, 12},  // "1293": no year left
    {6, "1/2/93", DE_BADDATE, 163, U, U, 1},
    {7, "1/2/1993", DE_BADDATE, 185, U, U, 1},
    {8, "25\\12\\93", DE_BADDATE, 205, U, U, 25},  // no backslash rule here
    {9, "25.12.1993", DE_BADDATE, 228, U, U, 25},
    {10, "25\\12\\93", DE_BADDATE, 205, U, U, 25},
    {11, "1.1.1993", DE_BADDATE, 228, U, U, 1},
    {12, "1.2.93", DE_BADDATE, 247, U, U, 1},
    {13, "1/2/1993", DE_BADDATE, 269, U, U, 1},
    {14, "93/1/2", DE_BADDATE, 288, 93, U, U},
    {15, "1993/1/2", DE_BADDATE, 310, 1993, U, U},
    // Years outside 0 to 9999: negative years get no century.
    {1, "1/2/-1", DE_BADDATE, 386, -1, 1, 2},
    {2, "1/2/-001", DE_BADDATE, 386, -1, 1, 2},
    // Months and days, February settled for the year read.
    {4, "19930229", DE_BADDATE, 391, 1993, 2, 29},
    {1, "02/29/00", DE_BADDATE, 391, 1900, 2, 29},
    {1, "13/01/93", DE_BADDATE, 391, 1993, 13, 1},
    {9, "00/01/1993", DE_BADDATE, 391, 1993, 1, 0},
    {13, "31-04-1993", DE_BADDATE, 391, 1993, 4, 31},
    {3, "1993/366", DE_BADDATE, 391, 1993, 13, 1},
    {3, "1993/000", DE_BADDATE, 391, 1993, 1, 0},
};

TEST_F(Cds2iTest, RefusesAtTheSiteOfItsStepAndFormat) {
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(std::to_string(c.format) + " \"" + c.text + "\"");
        // Set anew for each row, so that values left by the row before cannot pass for a partial
        // read.
        int16_t year = kUntouched, month = kUntouched, day = kUntouched;
        EXPECT_EQ(cds2i(&year, &month, &day, c.text, c.format), c.code);
        EXPECT_EQ(dgeterr(), c.code);
        EXPECT_EQ(take_trace(), line("cds2i", c.site, c.code));
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        // A pending error would stop the next row at the entry check, before its own step.
        dseterr(0);
    }
}

struct BlankCase {
    int16_t format;
    const char *text;
};

// A blank text must still pass the length check of its format. "   //   " has eight characters and
// counts as blank in format 1, although its slashes are out of place, while "//" is refused there
// for its length.
constexpr BlankCase kBlanks[] = {
    {1, "  /  /  "},   {1, "   //   "},   {1, "  \\  \\  "}, {2, "  /  /    "},
    {3, "    /   "},   {3, "    \\   "},  {4, "        "},   {5, "      "},
    {6, "  .  .  "},   {7, "  .  .    "}, {8, "  /  /  "},   {9, "  /  /    "},
    {10, "  /  /  "},  {11, "  /  /    "}, {12, "  -  -  "},  {13, "  -  -    "},
    {14, "  .  .  "},  {15, "    .  .  "},
};

// A blank date is a warning, not an error: the outputs are set to zero and no trace line is
// written. The loop needs no dseterr(0) because a pending warning does not stop the next call.
TEST_F(Cds2iTest, BlankTextGivesTheWarningAndZerosWithoutTrace) {
    for (const BlankCase &c : kBlanks) {
        SCOPED_TRACE(std::to_string(c.format) + " \"" + c.text + "\"");
        int16_t year = kUntouched, month = kUntouched, day = kUntouched;
        EXPECT_EQ(cds2i(&year, &month, &day, c.text, c.format), DW_BLANKDATE);
        EXPECT_EQ(dgeterr(), DW_BLANKDATE);
        EXPECT_EQ(year, 0);
        EXPECT_EQ(month, 0);
        EXPECT_EQ(day, 0);
    }
    EXPECT_EQ(take_trace(), "");
}

// Unlike an error, the warning needs no clearing by the caller: the next good read succeeds and
// resets the code to 0.
TEST_F(Cds2iTest, BlankWarningDoesNotBlockTheNextRead) {
    int16_t year, month, day;
    ASSERT_EQ(cds2i(&year, &month, &day, "        ", 4), DW_BLANKDATE);
    EXPECT_EQ(cds2i(&year, &month, &day, "19930102", 4), 0);
    EXPECT_EQ(dgeterr(), 0);
    EXPECT_EQ(year, 1993);
}

TEST_F(Cds2iTest, BackslashIsASeparatorOnlyInTheSlashFormatsOneToThree) {
    int16_t year, month, day;
    EXPECT_EQ(cds2i(&year, &month, &day, "12\\25\\93", 1), 0);
    EXPECT_EQ(cds2i(&year, &month, &day, "25\\12\\93", 8), DE_BADDATE);
    // The refusal above would otherwise block the next call, which must succeed to show that
    // format 8 itself works and that only the backslash was wrong.
    dseterr(0);
    EXPECT_EQ(cds2i(&year, &month, &day, "25/12/93", 8), 0);
    EXPECT_EQ(take_trace(), line("cds2i", 205, DE_BADDATE));
}

TEST_F(Cds2iTest, UnterminatedTextIsReadNoFurtherThanOnePastTheLongestDate) {
    // Exactly eleven characters and no NUL: reading a twelfth would run off
    // the end of the allocation.
    std::vector<char> text(tabdb::kDateTextMax + 1, '1');
    int16_t year = kUntouched, month = kUntouched, day = kUntouched;
    // Eleven characters are one more than format 2 allows, so the length check refuses the text
    // before any number is read and the outputs keep their values.
    EXPECT_EQ(cds2i(&year, &month, &day, text.data(), 2), DE_BADDATE);
    EXPECT_EQ(take_trace(), line("cds2i", 127, DE_BADDATE));
    EXPECT_EQ(year, kUntouched);
}

TEST_F(Cds2iTest, MissingArgumentFailsBeforeTheFormatCode) {
    int16_t year, month, day;
    const struct {
        int16_t *year, *month, *day;
        const char *text;
    } cases[] = {
        {nullptr, &month, &day, "12/25/93"},
        {&year, nullptr, &day, "12/25/93"},
        {&year, &month, nullptr, "12/25/93"},
        {&year, &month, &day, nullptr},
    };
    for (const auto &c : cases) {
        // Format 16 is invalid too and would give DE_BADFUNC by itself, so DE_NULLARG shows that
        // the pointers are checked first.
        EXPECT_EQ(cds2i(c.year, c.month, c.day, c.text, 16), DE_NULLARG);
        EXPECT_EQ(dgeterr(), DE_NULLARG);
        EXPECT_EQ(take_trace(), line("cds2i", 94, DE_NULLARG));
        dseterr(0);
    }
}

TEST_F(Cds2iTest, WrittenTextReadsBackAsTheSameDate) {
    struct Date {
        int16_t year, month, day;
    };
    // Years 1900 to 1999, so that the two-digit formats give them back too.
    constexpr Date kDates[] = {{1992, 2, 29}, {1900, 1, 1}, {1999, 12, 31}, {1993, 3, 1}};
    // Going through the library's own table means that an entry added to it is tested here as
    // well.
    for (const tabdb::DateFormat &f : tabdb::kDateFormats) {
        for (const Date &d : kDates) {
            SCOPED_TRACE(std::to_string(f.code) + " " + std::to_string(d.year) + "-" +
                         std::to_string(d.month) + "-" + std::to_string(d.day));
            // Ten characters for the longest text and one for the NUL.
            char text[11];
            // Stops the test at once on failure, since the error would stay pending and fail the
            // remaining dates as well. In format 3 the dates 1992-02-29 and 1993-03-01 both become
            // day 060, so reading them back depends on the leap year rule.
            ASSERT_EQ(cdi2s(text, f.code, d.year, d.month, d.day), 0);
            int16_t year, month, day;
            ASSERT_EQ(cds2i(&year, &month, &day, text, f.code), 0) << text;
            EXPECT_EQ(year, d.year);
            EXPECT_EQ(month, d.month);
            EXPECT_EQ(day, d.day);
        }
    }
}

}  // namespace
