// dlimits: the limits it gives are the very ones dcreate holds a field list
// to, in every dialect; it is a query that no pending code stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

class DlimitsTest : public TableTest {
protected:
    int16_t create(std::vector<FieldSpec> fields, uint16_t dialect) {
        const int16_t status = dcreate(path("t.dbf").c_str(), int16_t(fields.size()), fields.data(), dialect);
        dseterr(0);
        return status;
    }
};

// Each limit is accepted and one past it refused with its code.
TEST_F(DlimitsTest, EveryDialectsLimitsAreThoseCreationKeeps) {
    for (uint16_t dialect = 1; dialect <= 9; ++dialect) {
        SCOPED_TRACE(dialect);
        DialectLimits l{};
        ASSERT_EQ(dlimits(int16_t(dialect), &l), 0);

        std::vector<FieldSpec> many(size_t(l.max_fields), field_spec("A", 'L', 1));
        EXPECT_EQ(create(many, dialect), 0);
        many.push_back(field_spec("A", 'L', 1));
        EXPECT_EQ(create(many, dialect), DE_FIELDNO);

        EXPECT_EQ(create({field_spec("C", 'C', int16_t(l.max_c_width))}, dialect), 0);
        EXPECT_EQ(create({field_spec("C", 'C', int16_t(l.max_c_width + 1))}, dialect), DE_WIDTH);

        EXPECT_EQ(create({field_spec("N", 'N', l.max_n_width)}, dialect), 0);
        EXPECT_EQ(create({field_spec("N", 'N', int16_t(l.max_n_width + 1))}, dialect), DE_WIDTH);
        if (l.max_decimals >= 0) {
            EXPECT_EQ(create({field_spec("N", 'N', l.max_n_width, l.max_decimals)}, dialect), 0);
            EXPECT_EQ(create({field_spec("N", 'N', l.max_n_width, int16_t(l.max_decimals + 1))}, dialect),
                      DE_DECIMALS);
        } else {
            EXPECT_EQ(create({field_spec("N", 'N', l.max_n_width, int16_t(l.max_n_width - 2))}, dialect), 0);
        }

        EXPECT_EQ(create({field_spec("F", 'F', 10, 2)}, dialect), l.allows_float ? 0 : DE_FIELDTYPE);

        // C fields of the widest width and one to fill the record to its
        // limit, then one byte more.
        std::vector<FieldSpec> wide;
        int total = 1;
        while (total + l.max_c_width <= l.max_reclen) {
            wide.push_back(field_spec("W", 'C', int16_t(l.max_c_width)));
            total += l.max_c_width;
        }
        if (total < l.max_reclen) wide.push_back(field_spec("R", 'C', int16_t(l.max_reclen - total)));
        EXPECT_EQ(create(wide, dialect), 0);
        wide.push_back(field_spec("X", 'L', 1));
        EXPECT_EQ(create(wide, dialect), DE_RECLEN);
    }
}

TEST_F(DlimitsTest, DialectOneIsDbaseThree) {
    DialectLimits l{};
    ASSERT_EQ(dlimits(1, &l), 0);
    EXPECT_EQ(l.max_fields, 128);
    EXPECT_EQ(l.max_c_width, 254);
    EXPECT_EQ(l.max_n_width, 19);
    EXPECT_EQ(l.max_decimals, 15);
    EXPECT_EQ(l.max_reclen, 4000);
    EXPECT_EQ(l.allows_float, 0);
}

TEST_F(DlimitsTest, RefusesNoDialectAndNoAddressAndLeavesThePendingCode) {
    DialectLimits l{};
    dseterr(DE_NOMEM);
    EXPECT_EQ(dlimits(6, &l), 0);
    EXPECT_EQ(l.max_c_width, 2048);
    EXPECT_EQ(dlimits(0, &l), DE_NOTTABLE);
    EXPECT_EQ(dlimits(10, &l), DE_NOTTABLE);
    EXPECT_EQ(dlimits(-1, &l), DE_NOTTABLE);
    EXPECT_EQ(dlimits(1, nullptr), DE_NULLARG);
    EXPECT_EQ(dgeterr(), DE_NOMEM);
    dseterr(0);
}

}  // namespace
}  // namespace tabletest
