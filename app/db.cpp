#include "db.h"

#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "state.h"

namespace tabload {

namespace {
constexpr int16_t kHandles = 20;
constexpr uint16_t kInitFlags = 0;  // default date format, handle table as it is
constexpr uint16_t kDialect = 1;
constexpr uint16_t kOpenMode = 0;  // dialect 1, exclusive, read and write, cached
uint16_t open_mode = kOpenMode;
}  // namespace

int16_t db_init() { return dinit(kHandles, kInitFlags); }

bool db_commit_setting_from_env() {
    const char *setting = std::getenv("TABLOAD_COMMIT");
    open_mode = kOpenMode;
    if (!setting || std::strcmp(setting, "each") == 0) return true;
    if (std::strcmp(setting, "end") != 0) return false;
    open_mode = kOpenMode | OPEN_NOCOMMIT;
    return true;
}

int16_t db_create(const char *path, int16_t count, FieldSpec *fields) {
    return dcreate(path, count, fields, kDialect);
}

FieldSpec *db_open_fields(const char *path) {
    if (dopen(&app_table, path, open_mode) != 0) return nullptr;
    RecordInfo info{};
    if (drinfo(app_table, &info) != 0) return nullptr;
    app_field_count = info.fieldcount;
    const size_t count = info.fieldcount > 0 ? size_t(info.fieldcount) : 0;
    auto *fields = static_cast<FieldSpec *>(app_alloc(count, sizeof(FieldSpec)));
    if (!fields) return nullptr;
    int16_t maxwidth = 0;
    if (dfinfo(app_table, &maxwidth, fields) != 0) {
        app_free(fields);
        return nullptr;
    }
    return fields;
}

int16_t db_close(int16_t &exit_status) {
    const int16_t status = dclose(app_table);
    if (status == 0) exit_status = dexit();
    return status;
}

int16_t db_close_table() {
    dseterr(0);
    return dclose(app_table);
}

int16_t db_append() {
    int32_t recno = 0;
    return drput(app_table, &recno, DRPUT_APPEND);
}

int16_t db_put_field(const char *name, const void *value) { return dfput(app_table, name, value); }

int16_t db_put_text(const char *name, const char *text) { return dfputs(app_table, name, text); }

int16_t db_field_number(const char *name) {
    int16_t number = -1;
    if (dfnam2no(app_table, &number, name) == 0) return number;
    dseterr(0);
    return -1;
}

int16_t db_put_field_no(int16_t number, const void *value) { return dfputno(app_table, number, value); }

int16_t db_put_text_no(int16_t number, const char *text) { return dfputsno(app_table, number, text); }

}  // namespace tabload
