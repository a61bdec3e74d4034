// The field and record tests' fixture: the started library's base on
// 29 February 1996, and the record buffer read and filled without a library
// call.
#ifndef TABDB_TESTS_FIELD_FIXTURE_H
#define TABDB_TESTS_FIELD_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/started_test.h"

namespace fieldtest {

using testutil::le32;
using testutil::field_spec;
using testutil::text_of;

// Today, for every test: 29 February 1996, a Thursday.
constexpr int16_t kYear = 1996, kMonth = 2, kDay = 29, kWeekday = 4;
// What a table file created today holds at offsets 1 to 3.
const std::vector<uint8_t> kTodayBytes{uint8_t(kYear - 1900), uint8_t(kMonth), uint8_t(kDay)};

class FieldTest : public StartedLibraryTest {
protected:
    FieldTest() : StartedLibraryTest({kYear, kMonth, kDay, kWeekday}) {}

    // Restarts the library with another date format.
    void use_date_format(int16_t format) {
        dseterr(0);
        dexit();
        ASSERT_EQ(dinit(20, uint16_t(format)), 0);
    }

    int16_t create_open(const std::string &name, std::vector<FieldSpec> fields, uint16_t mode,
                        uint16_t dialect = 1) {
        create(name, std::move(fields), dialect);
        return open(name, mode);
    }

    static std::string recbuf(int16_t table) {
        const tabdb::TableControl *t = control(table);
        return std::string(reinterpret_cast<const char *>(t->recbuf), t->reclen());
    }
    // A field of the record buffer, found by its stored name without a
    // library call, so that a pending code stays as it is.
    static const tabdb::FieldDesc &field_desc(int16_t table, const char *name) {
        const tabdb::TableControl *t = control(table);
        for (int16_t i = 0; i < t->fieldcount; ++i)
            if (std::strcmp(t->fields[i].name, name) == 0) return t->fields[i];
        ADD_FAILURE() << "no field " << name;
        return t->fields[0];
    }
    static std::string field_text(int16_t table, const char *name) {
        const tabdb::FieldDesc &f = field_desc(table, name);
        return recbuf(table).substr(f.offset(), f.width());
    }
    // Fills the record buffer with a text of reclen bytes.
    static void set_recbuf(int16_t table, const std::string &record) {
        tabdb::TableControl *t = control(table);
        ASSERT_EQ(record.size(), t->reclen());
        std::memcpy(t->recbuf, record.data(), record.size());
    }
};

}  // namespace fieldtest

#endif
