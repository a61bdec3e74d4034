#include "db.h"

#include <cstdlib>
#include <cstring>

namespace tabload {

namespace {
constexpr int16_t kHandles = 20;
constexpr uint16_t kInitFlags = 0;  // default date format, handle table as it is
constexpr uint16_t kDialect = 1;
constexpr uint16_t kOpenMode = 0;  // dialect 1, exclusive, read and write, cached
}  // namespace

int16_t db_init() { return dinit(kHandles, kInitFlags); }

bool db_open_mode_from_env(uint16_t &mode) {
    const char *setting = std::getenv("TABLOAD_COMMIT");
    mode = kOpenMode;
    if (!setting || std::strcmp(setting, "each") == 0) return true;
    if (std::strcmp(setting, "end") != 0) return false;
    mode = kOpenMode | OPEN_NOCOMMIT;
    return true;
}

int16_t db_create(const char *path, FieldList &fields) {
    return dcreate(path, field_count(fields), fields.data(), kDialect);
}

bool db_open_fields(const char *path, uint16_t mode, int16_t &table, FieldList &fields) {
    if (dopen(&table, path, mode) != 0) return false;
    RecordInfo info{};
    if (drinfo(table, &info) != 0) return false;
    if (!fields.allocate(info.fieldcount > 0 ? size_t(info.fieldcount) : 0)) return false;
    int16_t maxwidth = 0;
    if (dfinfo(table, &maxwidth, fields.data()) != 0) {
        fields.reset();
        return false;
    }
    return true;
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

int16_t db_put_field(int16_t table, const char *name, const void *value) { return dfput(table, name, value); }

int16_t db_put_text(int16_t table, const char *name, const char *text) { return dfputs(table, name, text); }

int16_t db_field_number(int16_t table, const char *name) {
    int16_t number = -1;
    if (dfnam2no(table, &number, name) == 0) return number;
    dseterr(0);
    return -1;
}

int16_t db_put_field_no(int16_t table, int16_t number, const void *value) { return dfputno(table, number, value); }

int16_t db_put_text_no(int16_t table, int16_t number, const char *text) { return dfputsno(table, number, text); }

}  // namespace tabload
