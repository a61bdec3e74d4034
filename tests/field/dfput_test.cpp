// Field puts: every type's encoding, the warnings, the refusals (which leave
// the field as it was), text puts, the pending-error rule and the trace
// lines of each failure site.
#include <cfloat>
#include <cmath>
#include <limits>

#include "field/field_fixture.h"

namespace fieldtest {
namespace {

// A typed value of one of the forms a put takes.
struct Value {
    // Says which one of the members below holds the value; address() looks at it and the other
    // members keep their defaults.
    enum Kind { Text, Number, Letter, Block } kind;
    const char *text = nullptr;
    double number = 0;
    char letter = 0;
    uint32_t block = 0;
};
// The four makers fill Value by position, in the order kind, text, number, letter, block, so a
// member added or moved in Value must be followed in each of them.
Value text(const char *t) { return {Value::Text, t}; }
Value number(double d) { return {Value::Number, nullptr, d}; }
Value letter(char c) { return {Value::Letter, nullptr, 0, c}; }
Value block(uint32_t b) { return {Value::Block, nullptr, 0, 0, b}; }

// A text is passed as the pointer it already is, the other kinds as a pointer into v itself. That
// is why v comes by reference: the result is good only as long as the caller's Value lives.
const void *address(const Value &v) {
    switch (v.kind) {
        case Value::Text: return v.text;
        case Value::Number: return &v.number;
        case Value::Letter: return &v.letter;
        case Value::Block: return &v.block;
    }
    return nullptr;
}

class PutTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        // Tests that put by number rely on this order, counted from 0: TEXT 0, AMOUNT 1, WHOLE 2,
        // DAY 3, FLAG 4, MEMO 5, BIG 6. Number 7 is the first past the end, so a field added here
        // changes what those tests refuse.
        table_ = create_open("put.dbf",
                             {field_spec("TEXT", 'C', 5), field_spec("AMOUNT", 'N', 6, 2), field_spec("WHOLE", 'N', 4),
                              field_spec("DAY", 'D', 8), field_spec("FLAG", 'L', 1), field_spec("MEMO", 'M', 10),
                              field_spec("BIG", 'N', 19, 4)},
                             0);
    }

    // The text comes back with its padding, so expected values are written out to the full field
    // width.
    std::string stored(const char *name) { return field_text(table_, name); }

    // Puts a marker text into every field, so that a refused put can be seen
    // to leave its field, and a put every other field, as they were.
    void mark_all() {
        // The marks go in as text puts because those take '#' in a field of any type, and at
        // exactly the field's width they raise no warning. An error still pending would refuse
        // them, so callers clear it with dseterr(0) first.
        const tabdb::TableControl *t = control(table_);
        for (int16_t i = 0; i < t->fieldcount; ++i)
            ASSERT_EQ(dfputsno(table_, i, std::string(t->fields[i].width(), '#').c_str()), 0);
    }

    // Until SetUp has opened the table this is -1, a handle the puts refuse with DE_BADHANDLE.
    int16_t table_ = -1;
};

struct PutCase {
    const char *field;
    Value value;
    const char *expected;  // the stored text; nullptr: the field keeps its old text
    // Both the return value and what dgeterr() gives afterwards: 0, a positive DW_ warning with
    // the value stored, or a negative DE_ refusal with nothing stored.
    int16_t status;
};

TEST_F(PutTest, TypedPutsStoreEachTypesText) {
    // A NaN compares false with any limit, so a check that only asks whether the number is too
    // large would let it through; it needs its own case beside the infinities.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PutCase cases[] = {
        // C: left-aligned, blank-padded, cut to the width with warning 5.
        {"TEXT", text("ABCDEFG"), "ABCDE", DW_TRUNCATED},
        {"TEXT", text("AB"), "AB   ", 0},
        {"TEXT", text("ABCDE"), "ABCDE", 0},
        {"TEXT", text(""), "     ", 0},
        // N and F: rounded to the decimals, right-aligned, checked against the
        // field's largest value after rounding.
        {"AMOUNT", number(5), "  5.00", 0},
        {"AMOUNT", number(3.14159), "  3.14", DW_ROUNDED},
        {"AMOUNT", number(999.99), "999.99", 0},
        {"AMOUNT", number(999.994), "999.99", DW_ROUNDED},
        {"AMOUNT", number(999.996), nullptr, DE_VALUE},
        {"AMOUNT", number(1000), nullptr, DE_VALUE},
        {"AMOUNT", number(-99.99), "-99.99", 0},
        {"AMOUNT", number(-0.001), " -0.00", DW_ROUNDED},
        // A negative number whose text is wider than the field is refused:
        // its leading characters would be another number.
        {"AMOUNT", number(-999.99), nullptr, DE_VALUE},
        {"AMOUNT", number(-100), nullptr, DE_VALUE},
        {"AMOUNT", number(-1e300), nullptr, DE_VALUE},
        {"AMOUNT", number(-DBL_MAX), nullptr, DE_VALUE},
        {"AMOUNT", number(DBL_MAX), nullptr, DE_VALUE},
        {"AMOUNT", number(nan), nullptr, DE_VALUE},
        {"AMOUNT", number(inf), nullptr, DE_VALUE},
        {"AMOUNT", number(-inf), nullptr, DE_VALUE},
        {"WHOLE", number(-inf), nullptr, DE_VALUE},
        {"WHOLE", number(9999), "9999", 0},
        {"WHOLE", number(9999.7), nullptr, DE_VALUE},
        {"WHOLE", number(9999.4), "9999", DW_ROUNDED},
        {"WHOLE", number(-999), "-999", 0},
        {"WHOLE", number(-1000), nullptr, DE_VALUE},
        {"WHOLE", number(0), "   0", 0},
        {"BIG", number(1234.56789), "          1234.5679", DW_ROUNDED},
        {"BIG", number(1e300), nullptr, DE_VALUE},
        {"BIG", number(-1e300), nullptr, DE_VALUE},
        // D: a date text in the library's format (1: mm/dd/yy) becomes eight
        // digits; blank dates become eight blanks.
        {"DAY", text("12/31/94"), "19941231", 0},
        {"DAY", text("1/2/05"), "19050102", 0},
        {"DAY", text("12\\31\\94"), "19941231", 0},
        {"DAY", text("  /  /  "), "        ", 0},
        {"DAY", text(" //"), nullptr, DE_BADDATE},
        {"DAY", text("  / /  "), "        ", 0},
        {"DAY", text("        "), "        ", 0},
        {"DAY", text(" "), "        ", 0},
        {"DAY", text(""), nullptr, DE_BADDATE},
        {"DAY", text("13/01/94"), nullptr, DE_BADDATE},
        {"DAY", text("02/29/95"), nullptr, DE_BADDATE},
        {"DAY", text("12/31/1994xx"), nullptr, DE_BADDATE},
        // L: the first byte decides.
        {"FLAG", letter('T'), "T", 0},   {"FLAG", letter('t'), "T", 0},
        {"FLAG", letter('Y'), "T", 0},   {"FLAG", letter('y'), "T", 0},
        {"FLAG", letter(1), "T", 0},     {"FLAG", letter('F'), "F", 0},
        {"FLAG", letter('f'), "F", 0},   {"FLAG", letter('N'), "F", 0},
        {"FLAG", letter('n'), "F", 0},   {"FLAG", letter(0), "F", 0},
        {"FLAG", text("yes"), "T", 0},   {"FLAG", text("no"), "F", 0},
        {"FLAG", text(""), "F", 0},      {"FLAG", letter('X'), nullptr, DE_VALUE},
        {"FLAG", letter('?'), nullptr, DE_VALUE}, {"FLAG", letter(' '), nullptr, DE_VALUE},
        {"FLAG", letter(2), nullptr, DE_VALUE},
        // M: the block number right-aligned in ten characters.
        {"MEMO", block(42), "        42", 0},
        {"MEMO", block(0), "         0", 0},
        {"MEMO", block(4294967295u), "4294967295", 0},
    };
    // The loop variable has to be a reference: the case number in the messages is its distance
    // from the start of the array, and address() points into it.
    for (const PutCase &c : cases) {
        const std::string what = std::string(c.field) + " case " + std::to_string(&c - cases);
        mark_all();
        // Taken after the marks and before the put, so it holds '#' in each field and differs from
        // the later buffer only by what the put did.
        const std::string before = recbuf(table_);
        const std::string old = stored(c.field);
        EXPECT_EQ(dfput(table_, c.field, address(c.value)), c.status) << what;
        EXPECT_EQ(dgeterr(), c.status) << what;
        // Without this a refused case would stay pending, and the marks of the next case would be
        // refused too.
        dseterr(0);
        const std::string now = stored(c.field);
        // For a refused case the old text is the marks, so AMOUNT must still read "######".
        EXPECT_EQ(now, c.expected ? c.expected : old) << what;
        // Nothing outside the field changed.
        std::string rest = recbuf(table_);
        const tabdb::FieldDesc &f = field_desc(table_, c.field);
        // The field's own bytes are set back to their old content, after which the whole buffer
        // must equal the earlier copy. For TEXT these are bytes 1 to 5, behind the deletion mark
        // in byte 0; a put that ran on into byte 6 would show as a difference.
        rest.replace(f.offset(), f.width(), before.substr(f.offset(), f.width()));
        EXPECT_EQ(rest, before) << what;
    }
}

// The field's type plays no part here: "abc" goes into a date field and "X" into a logical one,
// both of which dfput refuses, and "yes" is cut to "y" where dfput stores "T". Numbers stay
// left-aligned as typed.
TEST_F(PutTest, TextPutsStoreTheTextAsACharacterFieldDoes) {
    const PutCase cases[] = {
        {"AMOUNT", text("12.5"), "12.5  ", 0},
        {"AMOUNT", text("1234567"), "123456", DW_TRUNCATED},
        {"DAY", text("abc"), "abc     ", 0},
        {"DAY", text(""), "        ", 0},
        {"FLAG", text("yes"), "y", DW_TRUNCATED},
        {"FLAG", text("X"), "X", 0},
        {"MEMO", text("42"), "42        ", 0},
        {"TEXT", text("AB"), "AB   ", 0},
    };
    for (const PutCase &c : cases) {
        mark_all();
        EXPECT_EQ(dfputs(table_, c.field, c.value.text), c.status) << c.field << " " << c.value.text;
        EXPECT_EQ(stored(c.field), c.expected) << c.field << " " << c.value.text;
        dseterr(0);
        // Starts as a number the puts refuse, so a lookup that did not set it could not go
        // unnoticed.
        int16_t no = -1;
        ASSERT_EQ(dfnam2no(table_, &no, c.field), 0);
        // Marked again so that the put by number has to store the text itself; otherwise the
        // result of the put by name would still be there to match.
        mark_all();
        EXPECT_EQ(dfputsno(table_, no, c.value.text), c.status) << c.field;
        EXPECT_EQ(stored(c.field), c.expected) << c.field;
        dseterr(0);
    }
}

TEST_F(PutTest, PutsByNumberMatchPutsByName) {
    const double amount = 3.14159;
    EXPECT_EQ(dfputno(table_, 1, &amount), DW_ROUNDED);
    EXPECT_EQ(stored("AMOUNT"), "  3.14");
    // The put takes an untyped pointer and the field's type decides how it is read, so the
    // variable must have exactly the type that field expects: uint32_t for M, double for N.
    const uint32_t memo = 7;
    EXPECT_EQ(dfputno(table_, 5, &memo), 0);
    EXPECT_EQ(stored("MEMO"), "         7");
}

// A failure is traced from the inside out: the function that found it writes first, then the put
// that called it. The two bad dates fail at different places in cds2i but pass through the same
// site in dfput.
TEST_F(PutTest, EachRefusalLeavesItsTraceLine) {
    const double big = 1000, negative = -1000;
    const char bad = 'X';
    struct Case {
        const char *field;
        const void *value;
        std::string trace;
    } cases[] = {
        {"AMOUNT", &big, line("dfput", 464, DE_VALUE)},
        {"AMOUNT", &negative, line("dfput", 464, DE_VALUE)},
        {"FLAG", &bad, line("dfput", 422, DE_VALUE)},
        {"DAY", "13/01/94", line("cds2i", 391, DE_BADDATE) + line("dfput", 395, DE_BADDATE)},
        {"DAY", "", line("cds2i", 102, DE_BADDATE) + line("dfput", 395, DE_BADDATE)},
        {"TEXT", nullptr, line("dfput", 352, DE_NULLARG)},
        {"NOSUCH", "x", line("dfnam2no", 90, DE_FIELDNAME) + line("dfput", 236, DE_FIELDNAME)},
        {nullptr, "x", line("dfnam2no", 78, DE_NULLARG) + line("dfput", 236, DE_NULLARG)},
    };
    for (const Case &c : cases) {
        // Tracing is switched on for each case, and the error is cleared at the end of each; a
        // pending one would put its own lines ahead of the expected ones.
        trace_on();
        EXPECT_LT(dfput(table_, c.field, c.value), 0);
        // The last case has a null field name, which must not be streamed as a C string.
        EXPECT_EQ(take_trace(), c.trace) << (c.field ? c.field : "(null)");
        dseterr(0);
    }
}

TEST_F(PutTest, ByNumberAndTextPutsTraceTheirOwnSites) {
    trace_on();
    EXPECT_EQ(dfputno(table_, 7, "x"), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dfputsno(table_, -1, "x"), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dfputs(table_, "NOSUCH", "x"), DE_FIELDNAME);
    dseterr(0);
    EXPECT_EQ(dfputsno(table_, 0, nullptr), DE_NULLARG);
    // The four refusals are read as one trace, in call order. A bad field number shows dfver first
    // and then the put's own site, 116 for dfputno and 170 for dfputsno; a null text passes the
    // field check and leaves a single line.
    EXPECT_EQ(take_trace(), line("dfver", 67, DE_FIELDNO) + line("dfput", 116, DE_FIELDNO) +
                                line("dfver", 67, DE_FIELDNO) + line("dfput", 170, DE_FIELDNO) +
                                line("dfnam2no", 90, DE_FIELDNAME) + line("dfput", 296, DE_FIELDNAME) +
                                line("dfput", 352, DE_NULLARG));
}

// The puts by number make dfver's checks themselves where they pass; where
// one fails, the refusal and its trace are dfver's: a pending error, a
// handle that names no table, a closed table.  Where they pass, the put
// selects its table and clears an earlier warning, as dfver does.
TEST_F(PutTest, ByNumberPutsRefuseAsDfverDoes) {
    mark_all();
    const double fine = 1, big = 1000;
    // Made before tracing starts, so the trace below holds only the refusals that this pending
    // error causes.
    EXPECT_EQ(dfputno(table_, 1, &big), DE_VALUE);
    trace_on();
    // The value 1 would fit the field, so the pending error alone can be the reason for the
    // refusal.
    EXPECT_EQ(dfputno(table_, 1, &fine), DE_VALUE);
    EXPECT_EQ(dfputsno(table_, 0, "x"), DE_VALUE);
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_VALUE) + line("dfver", 63, DE_VALUE) + line("dfput", 116, DE_VALUE) +
                                line("dslock", 65, DE_VALUE) + line("dfver", 63, DE_VALUE) +
                                line("dfput", 170, DE_VALUE));
    EXPECT_EQ(stored("TEXT"), "#####");
    dseterr(0);
    EXPECT_EQ(dfputsno(17, 0, "x"), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dfputno(-1, 0, "x"), DE_BADHANDLE);
    // Holds only the two bad handles, since the earlier take_trace() emptied the trace. With no
    // error pending, the dslock line seen above is absent.
    EXPECT_EQ(take_trace(), line("dfver", 63, DE_BADHANDLE) + line("dfput", 170, DE_BADHANDLE) +
                                line("dfver", 63, DE_BADHANDLE) + line("dfput", 116, DE_BADHANDLE));
    dseterr(0);
    // The warning is left standing on purpose: the next put must succeed in spite of it and bring
    // dgeterr() back to 0.
    EXPECT_EQ(dfputsno(table_, 0, "ABCDEFG"), DW_TRUNCATED);
    EXPECT_EQ(dfputno(table_, 0, "AB"), 0);
    EXPECT_EQ(dgeterr(), 0);
    EXPECT_EQ(stored("TEXT"), "AB   ");
}

// Puts by number into two open tables in turn each go to their own table.
TEST_F(PutTest, ByNumberPutsSelectTheirTable) {
    const int16_t other = create_open("other.dbf", {field_spec("NAME", 'C', 4), field_spec("COUNT", 'N', 3)}, 0);
    ASSERT_GE(other, 0);
    const double three = 3;
    // The puts go to this table, twice to the other, then back, so the selection has to change in
    // both directions. The fields are read only after the last put, which would expose one that
    // landed in the wrong table.
    EXPECT_EQ(dfputsno(table_, 0, "mine"), 0);
    EXPECT_EQ(dfputsno(other, 0, "its"), 0);
    EXPECT_EQ(dfputno(other, 1, &three), 0);
    EXPECT_EQ(dfputno(table_, 2, &three), 0);
    EXPECT_EQ(stored("TEXT"), "mine ");
    EXPECT_EQ(stored("WHOLE"), "   3");
    EXPECT_EQ(field_text(other, "NAME"), "its ");
    EXPECT_EQ(field_text(other, "COUNT"), "  3");
    // A number past the other table's fields, though not past this one's.
    EXPECT_EQ(dfputsno(other, 2, "x"), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dclose(other), 0);
    // A handle that was good until the close is refused with the same code as one that was never
    // opened.
    EXPECT_EQ(dfputsno(other, 0, "x"), DE_BADHANDLE);
    dseterr(0);
}

TEST_F(PutTest, FailedPutStaysPendingUntilCleared) {
    const double big = 1000, fine = 1;
    EXPECT_EQ(dfput(table_, "AMOUNT", &big), DE_VALUE);
    trace_on();
    EXPECT_EQ(dfput(table_, "AMOUNT", &fine), DE_VALUE);
    EXPECT_EQ(dfputs(table_, "TEXT", "x"), DE_VALUE);
    // Puts by name meet the pending error in dfnam2no, while looking up the field, where puts by
    // number meet it in dfver.
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_VALUE) + line("dfnam2no", 83, DE_VALUE) +
                                line("dfput", 236, DE_VALUE) + line("dslock", 65, DE_VALUE) +
                                line("dfnam2no", 83, DE_VALUE) + line("dfput", 296, DE_VALUE));
    EXPECT_NE(stored("TEXT"), "x    ");
    dseterr(0);
    // The same call that was refused above now succeeds, which shows that only the pending code
    // stood in its way.
    EXPECT_EQ(dfput(table_, "AMOUNT", &fine), 0);
    EXPECT_EQ(stored("AMOUNT"), "  1.00");
}

// Unlike an error, a warning needs no dseterr(0) before the next put.
TEST_F(PutTest, APutClearsTheWarningOfAnEarlierCall) {
    EXPECT_EQ(dfput(table_, "TEXT", "ABCDEFG"), DW_TRUNCATED);
    EXPECT_EQ(dfput(table_, "TEXT", "AB"), 0);
    EXPECT_EQ(dgeterr(), 0);
}

// Each case sets its format and then creates a one-field table under its own file name. In format
// 3 the day is counted within the year: "1992/060" is 31 days of January plus 29, so 29 February
// of a leap year. Backslashes, accepted as separators in format 1, are refused in format 8.
TEST_F(FieldTest, DatePutsReadTheLibrarysDateFormat) {
    struct Case {
        int16_t format;
        const char *value;
        const char *expected;
        int16_t status;
    } cases[] = {
        {2, "12/31/1994", "19941231", 0}, {2, "  /  /    ", "        ", 0},
        {4, "19940705", "19940705", 0},   {4, "        ", "        ", 0},
        {5, "311294", "19941231", 0},     {7, "31.12.1994", "19941231", 0},
        {7, "  .  .    ", "        ", 0}, {8, "31/12/94", "19941231", 0},
        {8, "31\\12\\94", nullptr, DE_BADDATE}, {3, "1992/060", "19920229", 0},
        {15, "1994.12.31", "19941231", 0}, {13, "31-12-1994", "19941231", 0},
    };
    for (const Case &c : cases) {
        use_date_format(c.format);
        const int16_t table = create_open("d" + std::to_string(&c - cases) + ".dbf",
                                          {field_spec("DAY", 'D', 8)}, 0);
        // Marks the field through a text put, so that a refused date can be seen to leave it
        // alone.
        ASSERT_EQ(dfputs(table, "DAY", "########"), 0);
        EXPECT_EQ(dfput(table, "DAY", c.value), c.status) << c.format << " " << c.value;
        // Skipping the deletion mark in byte 0 leaves just the DAY field, the only one in the
        // record.
        EXPECT_EQ(recbuf(table).substr(1), c.expected ? c.expected : "########")
            << c.format << " " << c.value;
    }
}

}  // namespace
}  // namespace fieldtest
