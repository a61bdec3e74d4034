/*
 * Checks how cdi2s turns a year, month and day into text and how it refuses what it cannot write.
 * Two constant tables feed the main tests: one pairs dates with the expected text, the other pairs
 * bad input with an error code and the site number of its trace line. A refusal must show in the
 * return value, in dgeterr and in the trace. An error stays pending, so the refusal loop clears it
 * before the next row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "date/date.h"
#include "date_fixture.h"

namespace {

class Cdi2sTest : public DateTest {};

struct WriteCase {
    int16_t format;
    int16_t year, month, day;
    const char *text;
};

// Two-digit years keep the last two digits (2005 gives 05, 2000 gives 00), and four-digit years
// are padded with zeros (5 gives 0005).
constexpr WriteCase kWrites[] = {
    {1, 2005, 7, 4, "07/04/05"},
    {1, 2000, 12, 31, "12/31/00"},
    {2, 2005, 7, 4, "07/04/2005"},
    {2, 5, 1, 2, "01/02/0005"},
    {3, 1992, 3, 1, "1992/061"},  // 31 + 29 + 1
    {3, 1993, 3, 1, "1993/060"},  // 31 + 28 + 1
    {3, 1992, 12, 31, "1992/366"},
    {3, 1993, 1, 1, "1993/001"},
    {4, 1993, 1, 2, "19930102"},
    {4, 0, 1, 1, "00000101"},
    {5, 2005, 7, 4, "040705"},
    {6, 2005, 7, 4, "04.07.05"},
    {7, 2005, 7, 4, "04.07.2005"},
    {8, 2005, 7, 4, "04/07/05"},
    {9, 2005, 7, 4, "04/07/2005"},
    {10, 2005, 7, 4, "04/07/05"},
    {11, 2005, 7, 4, "04/07/2005"},
    {12, 2005, 7, 4, "04-07-05"},
    {13, 2005, 7, 4, "04-07-2005"},
    {14, 1999, 12, 31, "99.12.31"},
    {15, 9999, 12, 31, "9999.12.31"},
    {4, 2000, 2, 29, "20000229"},  // 2000 is a leap year
};

TEST_F(Cdi2sTest, WritesEveryFormatByItsPattern) {
    for (const WriteCase &c : kWrites) {
        SCOPED_TRACE(std::to_string(c.format) + " " + c.text);
        // The longest text has 10 characters and a NUL, which fill indexes 0 to 10. Index 11 must
        // therefore still hold the fill byte after the call.
        char text[16];
        std::memset(text, 'x', sizeof text);
        dseterr(DW_TRUNCATED);  // a warning left by an earlier call is reset
        EXPECT_EQ(cdi2s(text, c.format, c.year, c.month, c.day), 0);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(dgeterr(), 0);
        // Every text of a format has the width the field layer gives a blank date.
        EXPECT_EQ(std::strlen(text), size_t(tabdb::date_text_length(*tabdb::date_format(c.format))));
        EXPECT_EQ(text[11], 'x') << "wrote past the 11 bytes of a date text";
    }
    // One look after the loop is enough, since a line left by any row would still be in the trace.
    EXPECT_EQ(take_trace(), "");
}

struct RefusalCase {
    int16_t format;
    int16_t year, month, day;
    int16_t code;
    int site;
};

constexpr RefusalCase kRefusals[] = {
    {4, 1900, 2, 29, DE_BADDATE, 104},  // 1900 is a common year
    {4, 1993, 2, 29, DE_BADDATE, 104},
    {4, 1993, 4, 31, DE_BADDATE, 104},
    {4, 1993, 1, 32, DE_BADDATE, 104},
    {4, 1993, 1, 0, DE_BADDATE, 104},
    {4, 1993, 0, 1, DE_BADDATE, 104},
    {4, 1993, 13, 1, DE_BADDATE, 104},
    {4, -1, 1, 1, DE_BADDATE, 104},
    {4, 10000, 1, 1, DE_BADDATE, 104},
    {0, 1993, 1, 2, DE_BADFUNC, 137},
    {16, 1993, 1, 2, DE_BADFUNC, 137},
    {-1, 1993, 1, 2, DE_BADFUNC, 137},
    {16, 1993, 2, 30, DE_BADDATE, 104},  // the date is checked before the code
};

TEST_F(Cdi2sTest, RefusesBadDateOrFormatAtItsSite) {
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month) + "-" + std::to_string(c.day));
        char text[16] = "untouched";
        EXPECT_EQ(cdi2s(text, c.format, c.year, c.month, c.day), c.code);
        EXPECT_EQ(dgeterr(), c.code);
        EXPECT_STREQ(text, "untouched");
        EXPECT_EQ(take_trace(), line("cdi2s", c.site, c.code));
        // Without this the next row would get the old code back from the pending check and not
        // reach its own site.
        dseterr(0);
    }
}

TEST_F(Cdi2sTest, MissingBufferFailsWithNullArgument) {
    EXPECT_EQ(cdi2s(nullptr, 1, 1993, 1, 2), DE_NULLARG);
    EXPECT_EQ(dgeterr(), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("cdi2s", 98, DE_NULLARG));
}

TEST_F(Cdi2sTest, MissingBufferIsCheckedBeforeTheDate) {
    // All three inputs are bad here; site 98 shows that the buffer is checked before the date
    // (104) and the format (137).
    EXPECT_EQ(cdi2s(nullptr, 16, 1993, 2, 30), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("cdi2s", 98, DE_NULLARG));
}

}  // namespace
