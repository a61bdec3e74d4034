#include "db.h"

#include <string_view>

namespace tabload {

namespace {
constexpr int16_t kHandles = 20;
constexpr uint16_t kInitFlags = 0;  // default date format, handle table as it is
// Exclusive, read and write, cached: no mode bits beside the dialect.
constexpr uint16_t kExclusiveCached = 0;

struct CommitSetting {
    std::string_view name;
    uint16_t bits;
};
constexpr CommitSetting kCommitSettings[] = {
    {"each", 0},
    {"end", OPEN_NOCOMMIT},
};
}  // namespace

int16_t db_init() { return dinit(kHandles, kInitFlags); }

bool db_commit_bits(const char *setting, uint16_t &bits) {
    bits = 0;
    if (!setting) return true;
    for (const CommitSetting &known : kCommitSettings) {
        if (setting != known.name) continue;
        bits = known.bits;
        return true;
    }
    return false;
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

uint8_t db_language(int16_t table) {
    uint8_t code = 0;
    dgetlang(table, &code);
    return code;
}

int16_t db_set_language(int16_t table, uint8_t code) { return dsetlang(table, code); }

}  // namespace tabload
