// The record tests' fixture: a three-field table (NAME C 4, QTY N 3, DAY
// D 8) whose records are easy to write out by hand.
#ifndef TABDB_TESTS_FIELD_RECORD_FIXTURE_H
#define TABDB_TESTS_FIELD_RECORD_FIXTURE_H

#include "field/field_fixture.h"

namespace fieldtest {

inline constexpr uint16_t kBuffered = 0;
inline constexpr uint16_t kDirect = OPEN_DIRECT;

// NAME C 4, QTY N 3, DAY D 8: 16-byte records behind a 129-byte header.
inline constexpr uint16_t kHdrlen = 32 * 3 + 33;
inline constexpr uint16_t kReclen = 16;

class RecordTest : public FieldTest {
protected:
    std::vector<FieldSpec> fields() const {
        return {field_spec("NAME", 'C', 4), field_spec("QTY", 'N', 3), field_spec("DAY", 'D', 8)};
    }
    int16_t make(uint16_t mode, uint16_t dialect = 1) {
        return create_open("r.dbf", fields(), mode, dialect);
    }
    // Fills the record buffer for record n: name "Rn", quantity n, a date.
    static void fill(int16_t table, int n) {
        const std::string name = "R" + std::to_string(n);
        const double qty = n;
        ASSERT_EQ(dfput(table, "NAME", name.c_str()), 0);
        ASSERT_EQ(dfput(table, "QTY", &qty), 0);
        ASSERT_EQ(dfput(table, "DAY", "01/02/94"), 0);
    }
    static std::string record(int n, char flag = ' ') {
        std::string name = "R" + std::to_string(n);
        std::string qty = std::to_string(n);
        return std::string(1, flag) + name + std::string(4 - name.size(), ' ') +
               std::string(3 - qty.size(), ' ') + qty + "19940102";
    }
    static int32_t append(int16_t table, int n) {
        fill(table, n);
        int32_t recno = -1;
        EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), 0) << n;
        return recno;
    }
    // The bytes of the file from the first record on.
    std::string records_in_file() const {
        const std::vector<uint8_t> b = file("r.dbf");
        return text_of(b, kHdrlen, b.size() - kHdrlen);
    }
    uint32_t count_in_file() const { return le32(file("r.dbf"), 4); }
    // Makes the header claim another record count, as a damaged file or
    // another program might.
    void set_count_in_file(uint32_t count) const {
        std::vector<uint8_t> b = file("r.dbf");
        for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(count >> (8 * i));
        testutil::write_file(path("r.dbf"), b);
    }
    std::vector<uint8_t> date_in_file() const {
        const std::vector<uint8_t> b = file("r.dbf");
        return {b[1], b[2], b[3]};
    }
};

}  // namespace fieldtest

#endif
