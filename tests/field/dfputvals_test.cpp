// Many values put in one call: each value as the put of its form puts it,
// a text read within its length, the statuses of each put, the first
// failure ending the call, the refusals of a bad table, count or field
// number with their trace lines, and byte-for-byte equality with the puts
// one by one over random values.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "field/field_fixture.h"
#include "support/family_table.h"

namespace fieldtest {
namespace {

FieldValue typed(int16_t fieldno, const void *value, uint32_t length = 0) {
    return FieldValue{value, length, fieldno, 0};
}
FieldValue text(int16_t fieldno, const char *value, uint32_t length) {
    return FieldValue{value, length, fieldno, PUT_TEXT};
}

class PutValuesTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        table_ = create_open("vals.dbf",
                             {field_spec("TEXT", 'C', 5), field_spec("AMOUNT", 'N', 6, 2), field_spec("DAY", 'D', 8),
                              field_spec("FLAG", 'L', 1), field_spec("MEMO", 'M', 10), field_spec("WIDE", 'C', 40)},
                             0);
        ASSERT_GE(table_, 0);
    }
    // A marker in every field, so that a put that is not made shows.
    void mark_all() {
        const tabdb::TableControl *t = control(table_);
        for (int16_t i = 0; i < t->fieldcount; ++i)
            ASSERT_EQ(dfputsno(table_, i, std::string(t->fields[i].width(), '#').c_str()), 0);
    }
    std::string stored(const char *name) { return field_text(table_, name); }

    int16_t table_ = -1;
};

// One value per case, into a buffer of marks: the stored text, the status
// (the call's and the value's own), and nothing outside the field changed.
TEST_F(PutValuesTest, EachValueIsStoredAsThePutOfItsFormStoresIt) {
    const double amount = 3.14159, big = 1000, whole = 12;
    const char yes = 'y', bad = 'X';
    const uint32_t block = 42;
    // Texts that do not end where their length does: the length bounds them.
    const char padded[] = "ABCDEFGHIJ";
    const char with_nul[] = "AB\0CDEFG";
    const struct {
        const char *field;
        FieldValue value;
        const char *expected;  // nullptr: the field keeps its marks
        int16_t status;
    } cases[] = {
        // C, typed and as text: the length cuts the text, a NUL ends it first.
        {"TEXT", typed(0, padded, 3), "ABC  ", 0},
        {"TEXT", text(0, padded, 3), "ABC  ", 0},
        {"TEXT", typed(0, padded, 5), "ABCDE", 0},
        {"TEXT", typed(0, padded, 6), "ABCDE", DW_TRUNCATED},
        {"TEXT", text(0, padded, 10), "ABCDE", DW_TRUNCATED},
        {"TEXT", typed(0, with_nul, 8), "AB   ", 0},
        {"TEXT", typed(0, "", 0), "     ", 0},
        {"TEXT", typed(0, padded, 0), "     ", 0},
        {"WIDE", text(5, padded, 10), "ABCDEFGHIJ                              ", 0},
        {"WIDE", typed(5, "a text of thirty-nine characters, here.", 39),
         "a text of thirty-nine characters, here. ", 0},
        // N: a double, rounded; a text put stores the text.
        {"AMOUNT", typed(1, &amount), "  3.14", DW_ROUNDED},
        {"AMOUNT", typed(1, &whole, 99), " 12.00", 0},
        {"AMOUNT", typed(1, &big), nullptr, DE_VALUE},
        {"AMOUNT", text(1, "12.5xxx", 4), "12.5  ", 0},
        {"AMOUNT", text(1, "1234567", 7), "123456", DW_TRUNCATED},
        // D: the date text in the library's format within its length.
        {"DAY", typed(2, "12/31/94xxxx", 8), "19941231", 0},
        {"DAY", typed(2, "1/2/05", 6), "19050102", 0},
        {"DAY", typed(2, "  /  /  ", 8), "        ", 0},
        {"DAY", typed(2, "13/01/94", 8), nullptr, DE_BADDATE},
        {"DAY", typed(2, "12/31/1994xx", 12), nullptr, DE_BADDATE},
        {"DAY", typed(2, "", 0), nullptr, DE_BADDATE},
        {"DAY", text(2, "19941231", 8), "19941231", 0},
        {"DAY", text(2, "", 0), "        ", 0},
        // L: one character, whatever the length.
        {"FLAG", typed(3, &yes, 0), "T", 0},
        {"FLAG", typed(3, &bad, 1), nullptr, DE_VALUE},
        {"FLAG", text(3, "yes", 3), "y", DW_TRUNCATED},
        // M: the block number.
        {"MEMO", typed(4, &block, 4), "        42", 0},
        // Refused before the store: no value, no such field.
        {"TEXT", typed(0, nullptr, 3), nullptr, DE_NULLARG},
        {"TEXT", typed(6, "x", 1), nullptr, DE_FIELDNO},
        {"TEXT", text(-1, "x", 1), nullptr, DE_FIELDNO},
    };
    for (const auto &c : cases) {
        const std::string what = std::string(c.field) + " case " + std::to_string(&c - cases);
        mark_all();
        const std::string before = recbuf(table_);
        const std::string old = stored(c.field);
        int16_t status = 99;
        EXPECT_EQ(dfputvals(table_, 1, &c.value, &status), c.status) << what;
        EXPECT_EQ(dgeterr(), c.status) << what;
        EXPECT_EQ(status, c.status) << what;
        dseterr(0);
        EXPECT_EQ(stored(c.field), c.expected ? c.expected : old) << what;
        std::string rest = recbuf(table_);
        const tabdb::FieldDesc &f = field_desc(table_, c.field);
        rest.replace(f.offset(), f.width(), before.substr(f.offset(), f.width()));
        EXPECT_EQ(rest, before) << what;
    }
}

// The statuses of a record's values, one each; the call gives the last
// warning; a failure ends the call there, its value and those after it not
// put, and the statuses after it left alone.
TEST_F(PutValuesTest, StatusesComeOnePerValueAndAFailureEndsTheCall) {
    const double rounded = 1.234, big = 1000;
    mark_all();
    const FieldValue record[] = {text(0, "toolong", 7), typed(1, &rounded), typed(2, "1/2/05", 6),
                                 typed(3, "T", 1), text(5, "wide", 4)};
    int16_t statuses[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(dfputvals(table_, 5, record, statuses), DW_ROUNDED);
    EXPECT_EQ(dgeterr(), DW_ROUNDED);
    EXPECT_EQ(std::vector<int16_t>(statuses, statuses + 5), (std::vector<int16_t>{DW_TRUNCATED, DW_ROUNDED, 0, 0, 0}));
    EXPECT_EQ(stored("TEXT"), "toolo");
    EXPECT_EQ(stored("AMOUNT"), "  1.23");
    EXPECT_EQ(stored("DAY"), "19050102");
    EXPECT_EQ(stored("FLAG"), "T");
    EXPECT_EQ(stored("WIDE"), "wide" + std::string(36, ' '));

    // Warnings only before the last value: the call still gives one.
    const FieldValue cut_first[] = {text(0, "toolong", 7), text(5, "x", 1)};
    EXPECT_EQ(dfputvals(table_, 2, cut_first, nullptr), DW_TRUNCATED);
    const FieldValue clean[] = {text(0, "ok", 2), text(5, "x", 1)};
    EXPECT_EQ(dfputvals(table_, 2, clean, nullptr), 0);
    EXPECT_EQ(dgeterr(), 0);

    mark_all();
    const FieldValue failing[] = {text(0, "abc", 3), typed(1, &big), text(5, "never", 5)};
    int16_t three[3] = {9, 9, 9};
    trace_on();
    EXPECT_EQ(dfputvals(table_, 3, failing, three), DE_VALUE);
    EXPECT_EQ(take_trace(), line("dfput", 464, DE_VALUE));
    EXPECT_EQ(std::vector<int16_t>(three, three + 3), (std::vector<int16_t>{0, DE_VALUE, 9}));
    EXPECT_EQ(stored("TEXT"), "abc  ");
    EXPECT_EQ(stored("AMOUNT"), "######");
    EXPECT_EQ(stored("WIDE"), std::string(40, '#'));
    // The failure is pending, as any put's.
    EXPECT_EQ(dfputvals(table_, 1, clean, nullptr), DE_VALUE);
    dseterr(0);

    // A field may take several values: the last stays.
    const FieldValue twice[] = {text(0, "one", 3), text(0, "two", 3)};
    EXPECT_EQ(dfputvals(table_, 2, twice, nullptr), 0);
    EXPECT_EQ(stored("TEXT"), "two  ");
    // No values: nothing to do.
    EXPECT_EQ(dfputvals(table_, 0, nullptr, nullptr), 0);
}

TEST_F(PutValuesTest, RefusesABadTableCountOrFieldWithTheirTraceLines) {
    const FieldValue one[] = {text(0, "x", 1)};
    trace_on();
    EXPECT_EQ(dfputvals(17, 1, one, nullptr), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dfputvals(table_, -1, one, nullptr), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dfputvals(table_, 1, nullptr, nullptr), DE_NULLARG);
    dseterr(0);
    const FieldValue past[] = {text(0, "x", 1), text(6, "y", 1)};
    int16_t statuses[2] = {9, 9};
    EXPECT_EQ(dfputvals(table_, 2, past, statuses), DE_FIELDNO);
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(take_trace(), line("dfput", 520, DE_BADHANDLE) + line("dfput", 524, DE_FIELDNO) +
                                line("dfput", 528, DE_NULLARG) + line("dfver", 67, DE_FIELDNO) +
                                line("dfput", 540, DE_FIELDNO));
    // A pending code refuses the call at its entry.
    const double big = 1000;
    EXPECT_EQ(dfputno(table_, 1, &big), DE_VALUE);
    trace_on();
    EXPECT_EQ(dfputvals(table_, 1, one, nullptr), DE_VALUE);
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_VALUE) + line("dfput", 520, DE_VALUE));
    dseterr(0);
    EXPECT_EQ(dclose(table_), 0);
    EXPECT_EQ(dfputvals(table_, 1, one, nullptr), DE_BADHANDLE);
    dseterr(0);
}

// Random records put in one call and value by value (the NUL-terminated
// puts on a copy of each text) give the same buffer and the same statuses.
TEST_F(PutValuesTest, MatchesThePutsOneByOneOverRandomValues) {
    std::mt19937 random(20270101);
    const auto below = [&random](uint32_t n) { return uint32_t(random() % n); };
    const char alphabet[] = "ab Z9/.-\xe9";
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> texts;
        std::vector<double> numbers(6);
        std::vector<char> letters(6);
        std::vector<FieldValue> values;
        for (int16_t f = 0; f < 6; ++f) {
            const bool as_text = below(4) == 0;
            std::string t;
            const uint32_t n = below(45);
            for (uint32_t i = 0; i < n; ++i) t += alphabet[below(sizeof alphabet - 1)];
            if (f == 2 && below(2) == 0)
                t = std::to_string(1 + below(13)) + "/" + std::to_string(1 + below(31)) + "/" + std::to_string(below(100));
            texts.push_back(t);
            numbers[size_t(f)] = (double(below(2000000)) - 1000000.0) / double(1 + below(1000));
            letters[size_t(f)] = "TtFfYyNnXx?"[below(11)];
            const bool number_form = f == 1 && !as_text;
            const bool letter_form = f == 3 && !as_text;
            const bool block_form = f == 4 && !as_text;
            if (block_form) continue;  // a block number has its own case above
            values.push_back(number_form ? typed(f, &numbers[size_t(f)])
                             : letter_form ? typed(f, &letters[size_t(f)], 1)
                                           : FieldValue{nullptr, uint32_t(t.size()), f, uint16_t(as_text ? PUT_TEXT : 0)});
        }
        // The texts, each followed by bytes that the length leaves out.
        std::vector<std::string> laid(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].value) continue;
            laid[i] = texts[size_t(values[i].fieldno)] + "tail";
            values[i].value = laid[i].data();
        }
        mark_all();
        std::vector<int16_t> one_call(values.size(), 9);
        const int16_t status = dfputvals(table_, int16_t(values.size()), values.data(), one_call.data());
        dseterr(0);
        const std::string together = recbuf(table_);

        mark_all();
        std::vector<int16_t> each(values.size(), 9);
        int16_t expected = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            const FieldValue &v = values[i];
            const bool is_text = v.value == laid[i].data();
            const std::string copy = is_text ? laid[i].substr(0, v.length) : std::string();
            const void *given = is_text ? static_cast<const void *>(copy.c_str()) : v.value;
            each[i] = v.form == PUT_TEXT ? dfputsno(table_, v.fieldno, static_cast<const char *>(given))
                                         : dfputno(table_, v.fieldno, given);
            if (each[i] < 0) {
                expected = each[i];
                break;
            }
            if (each[i] > 0) expected = each[i];
        }
        dseterr(0);
        ASSERT_EQ(recbuf(table_), together) << "round " << round;
        ASSERT_EQ(one_call, each) << "round " << round;
        ASSERT_EQ(status, expected) << "round " << round;
    }
}

// In a table opened under OPEN_FAMILY the values take the family's forms,
// and the empty text stores NULL in a field that may be NULL, as the puts
// one by one do.
TEST_F(FieldTest, PutValuesInAFamilyTableMatchThePutsOneByOne) {
    familytest::Table t;
    t.version = 0x30;
    t.fields = {{"I", 'I', 4}, {"NC", 'C', 3, 0, 0x02}, {"V", 'V', 6, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    std::vector<std::vector<uint8_t>> values;
    for (const auto &f : t.fields) values.push_back(std::vector<uint8_t>(f.length, 0));
    t.records = {familytest::record(values)};
    testutil::write_file(path("f.dbf"), t.bytes());
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("f.dbf").c_str(), OPEN_FAMILY), 0);
    ASSERT_EQ(drget(table, 1), 0);
    const double seven = 7;
    const struct {
        FieldValue value;
        const char *nul_terminated;  // the same value for the single put
    } cases[] = {
        {text(0, "42xyz", 2), "42"},       {typed(0, &seven), nullptr}, {text(1, "", 0), ""},
        {typed(1, "abcdef", 2), "ab"},     {typed(1, "x", 0), ""},      {text(2, "hello!!", 5), "hello"},
        {typed(2, "", 0), ""},             {text(3, "x", 1), "x"},
    };
    for (const auto &c : cases) {
        const std::string what = "case " + std::to_string(&c - cases);
        const std::string start = recbuf(table);
        int16_t status = 9;
        const int16_t together = dfputvals(table, 1, &c.value, &status);
        dseterr(0);
        const std::string after_one_call = recbuf(table);
        set_recbuf(table, start);
        const void *given = c.nul_terminated ? c.nul_terminated : c.value.value;
        const int16_t alone = c.value.form == PUT_TEXT ? dfputsno(table, c.value.fieldno, static_cast<const char *>(given))
                                                       : dfputno(table, c.value.fieldno, given);
        dseterr(0);
        EXPECT_EQ(together, alone) << what;
        EXPECT_EQ(status, alone) << what;
        EXPECT_EQ(recbuf(table), after_one_call) << what;
    }
    EXPECT_EQ(dclose(table), 0);
}

}  // namespace
}  // namespace fieldtest
