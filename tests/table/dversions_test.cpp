// dversions: the version bytes it gives are the very ones opening takes and
// creation writes, in every dialect; it is a query that no pending code
// stops and that leaves no trace line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

class DversionsTest : public TableTest {
protected:
    void set_first_byte(int byte) {
        std::FILE *file = std::fopen(path("t.dbf").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fputc(byte, file);
        std::fclose(file);
    }
};

// The bytes listed are the ones opening takes in the dialect, every other
// byte is refused, and the memo version is the one creation writes with a
// memo field.
TEST_F(DversionsTest, VersionBytesAreThoseOpeningTakesAndCreationWrites) {
    for (uint16_t dialect = 1; dialect <= 9; ++dialect) {
        SCOPED_TRACE(dialect);
        DialectVersions v{};
        ASSERT_EQ(dversions(int16_t(dialect), &v), 0);
        EXPECT_EQ(v.accepted[3], 0);
        EXPECT_NE(v.accepted[0], 0);
        EXPECT_EQ(v.reserved[0] | v.reserved[1] | v.reserved[2], 0);

        ASSERT_NO_FATAL_FAILURE(create("t.dbf", {field_spec("M", 'M', 10)}, dialect));
        EXPECT_EQ(file("t.dbf").at(0), v.memo_version);

        ASSERT_NO_FATAL_FAILURE(create("t.dbf", {field_spec("C", 'C', 3)}, dialect));
        for (int byte = 0; byte < 256; ++byte) {
            set_first_byte(byte);
            bool listed = false;
            for (uint8_t a : v.accepted) listed = listed || (a != 0 && a == byte);
            int16_t table = -1;
            const int16_t opened = dopen(&table, path("t.dbf").c_str(), dialect);
            EXPECT_EQ(opened >= 0, listed) << byte;
            if (opened >= 0) dclose(table);
            dseterr(0);
        }
    }
}

// The memo bytes of dBASE III (dialect 1), dBASE IV (2) and FoxPro (4), and
// the bytes the first two open.
TEST_F(DversionsTest, DialectTwoOpensAndWritesTheDbaseFourMemoByte) {
    DialectVersions v{};
    ASSERT_EQ(dversions(2, &v), 0);
    EXPECT_EQ(std::vector<uint8_t>(v.accepted, v.accepted + 4), (std::vector<uint8_t>{0x03, 0x83, 0x8B, 0}));
    EXPECT_EQ(v.memo_version, 0x8B);
    ASSERT_EQ(dversions(1, &v), 0);
    EXPECT_EQ(std::vector<uint8_t>(v.accepted, v.accepted + 4), (std::vector<uint8_t>{0x03, 0x83, 0, 0}));
    EXPECT_EQ(v.memo_version, 0x83);
    ASSERT_EQ(dversions(4, &v), 0);
    EXPECT_EQ(v.memo_version, 0xF5);
}

// Every byte of the struct is written, whatever it held, and none past it.
TEST_F(DversionsTest, FillsTheWholeStructAndNothingBeyond) {
    unsigned char block[sizeof(DialectVersions) + 8];
    std::memset(block, 0xA5, sizeof block);
    auto *v = reinterpret_cast<DialectVersions *>(block);
    ASSERT_EQ(dversions(3, v), 0);
    EXPECT_EQ(v->accepted[2], 0);
    EXPECT_EQ(v->accepted[3], 0);
    EXPECT_EQ(v->reserved[0] | v->reserved[1] | v->reserved[2], 0);
    for (size_t i = sizeof(DialectVersions); i < sizeof block; ++i) EXPECT_EQ(block[i], 0xA5) << i;
}

TEST_F(DversionsTest, RefusesNoDialectAndNoAddressAndLeavesThePendingCodeAndNoTrace) {
    trace_on();
    DialectVersions v{};
    dseterr(DE_NOMEM);
    EXPECT_EQ(dversions(4, &v), 0);
    EXPECT_EQ(v.memo_version, 0xF5);
    std::memset(&v, 0x5A, sizeof v);
    for (int16_t dialect : {0, 10, -1}) {
        SCOPED_TRACE(dialect);
        EXPECT_EQ(dversions(dialect, &v), DE_NOTTABLE);
        EXPECT_EQ(v.accepted[0], 0x5A) << "left as it was";
        EXPECT_EQ(v.memo_version, 0x5A);
    }
    EXPECT_EQ(dversions(1, nullptr), DE_NULLARG);
    EXPECT_EQ(dgeterr(), DE_NOMEM);
    dseterr(0);
    EXPECT_EQ(take_trace(), "");
    dtrace(0, "");
}

}  // namespace
}  // namespace tabletest
