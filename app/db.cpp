#include "db.h"

#include <cstdlib>
#include <cstring>

namespace tabload {

namespace {
constexpr int16_t kHandles = 20;
constexpr uint16_t kInitFlags = 0;  // default date format, handle table as it is
// Exclusive, read and write, cached: no mode bits beside the dialect.
constexpr uint16_t kExclusiveCached = 0;
}  // namespace

int16_t db_init() { return dinit(kHandles, kInitFlags); }

bool db_commit_bits_from_env(uint16_t &bits) {
    const char *setting = std::getenv("TABLOAD_COMMIT");
    bits = 0;
    if (!setting || std::strcmp(setting, "each") == 0) return true;
    if (std::strcmp(setting, "end") != 0) return false;
    bits = OPEN_NOCOMMIT;
    return true;
}

int16_t db_create(const char *path, FieldList &fields, uint8_t dialect) {
    return dcreate(path, field_count(fields), fields.data(), dialect);
}

OpenStep db_open_fields(const char *path, uint8_t dialect, uint16_t commit_bits, int16_t &table,
                        FieldList &fields, int16_t &status) {
    status = dopen(&table, path, uint16_t(dialect | kExclusiveCached | commit_bits));
    if (status != 0) return OpenStep::Open;
    RecordInfo info{};
    if ((status = drinfo(table, &info)) != 0) return OpenStep::Fields;
    if (!fields.allocate(info.fieldcount > 0 ? size_t(info.fieldcount) : 0)) return OpenStep::Memory;
    int16_t maxwidth = 0;
    if ((status = dfinfo(table, &maxwidth, fields.data())) != 0) {
        fields.reset();
        return OpenStep::Fields;
    }
    return OpenStep::Done;
}

int16_t db_close(int16_t table, int16_t &exit_status) {
    const int16_t status = dclose(table);
    if (status == 0) exit_status = dexit();
    return status;
}

int16_t db_close_table(int16_t table) {
    dseterr(0);
    return dclose(table);
}

int16_t db_append(int16_t table) {
    int32_t recno = 0;
    return drput(table, &recno, DRPUT_APPEND);
}

int16_t db_put_field(int16_t table, int16_t number, const void *value) { return dfputno(table, number, value); }

int16_t db_put_text(int16_t table, int16_t number, const char *text) { return dfputsno(table, number, text); }

}  // namespace tabload
