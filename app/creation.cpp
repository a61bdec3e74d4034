#include "creation.h"

#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tabload {

LimitPassed first_limit_passed(const FieldList &fields, const DialectLimits &limits) {
    using Kind = LimitPassed::Kind;
    if (fields.size() == 0) return {Kind::NoFields, 0, 0, 1};
    if (fields.size() > size_t(limits.max_fields)) return {Kind::FieldCount, 0, int64_t(fields.size()), limits.max_fields};
    int64_t record = 1;  // the deletion flag
    for (size_t f = 0; f < fields.size(); ++f) record += fields[f].width;
    int64_t so_far = 1;
    for (size_t f = 0; f < fields.size(); ++f) {
        const FieldSpec &field = fields[f];
        const int type = field.type & 0xFF;
        if (type == FIELD_CHARACTER && field.width > limits.max_c_width)
            return {Kind::Width, f, field.width, limits.max_c_width};
        if (is_numeric(field) && field.width > limits.max_n_width)
            return {Kind::Width, f, field.width, limits.max_n_width};
        if (is_numeric(field) && limits.max_decimals >= 0 && field.decimals > limits.max_decimals)
            return {Kind::Decimals, f, field.decimals, limits.max_decimals};
        so_far += field.width;
        if (so_far > limits.max_reclen) return {Kind::RecordLength, f, record, limits.max_reclen};
    }
    return {};
}

void tell_limit(Reason &why, const FieldList &fields, const LimitPassed &passed, uint8_t dialect,
                const int64_t *longest_lines) {
    using Kind = LimitPassed::Kind;
    switch (passed.kind) {
        case Kind::None: return;
        case Kind::NoFields: why.text("the input has no lines"); return;
        case Kind::FieldCount:
            why.number(passed.needed).text(" fields; a dialect-").number(dialect).text(" table holds at most ").number(passed.limit);
            return;
        case Kind::Width:
            why.field_name(fields[passed.field]).text(" needs width ").number(passed.needed);
            if (longest_lines && longest_lines[passed.field] > 0)
                why.text(" (").line(longest_lines[passed.field]).text(")");
            why.text(is_numeric(fields[passed.field]) ? "; a numeric field" : "; a character field");
            why.text(" holds at most ").number(passed.limit).text(" in dialect ").number(dialect);
            return;
        case Kind::Decimals:
            why.field_name(fields[passed.field]).text(" needs ").number(passed.needed).text(" decimals");
            why.text("; a numeric field holds at most ").number(passed.limit).text(" in dialect ").number(dialect);
            return;
        case Kind::RecordLength:
            why.text("a record of ").number(passed.needed).text(" bytes; at most ").number(passed.limit);
            return;
    }
}

int file_refusal(const char *path) {
    struct stat st {};
    if (::stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        return ::access(path, W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    // The directory a new file at the path would be made in, as the system
    // names it; dirname works on a copy.
    char copy[PATH_MAX];
    if (std::strlen(path) >= sizeof copy) return ENAMETOOLONG;
    std::strcpy(copy, path);
    const char *directory = ::dirname(copy);
    if (::stat(directory, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return ::access(directory, W_OK | X_OK) == 0 ? 0 : errno;
}

void explain_creation_refusal(const char *path, const FieldList &fields, uint8_t dialect, int16_t code,
                              const int64_t *longest_lines) {
    Reason why;
    why.text("cannot create ").text(path).text(": ");
    DialectLimits limits{};
    LimitPassed passed;
    if (dlimits(dialect, &limits) == 0) passed = first_limit_passed(fields, limits);
    if (passed.kind != LimitPassed::Kind::None) {
        tell_limit(why, fields, passed, dialect, longest_lines);
        why.text("; ");
        DialectLimits roomiest{};
        if (longest_lines && dialect != kRoomiestDialect && dlimits(kRoomiestDialect, &roomiest) == 0 &&
            first_limit_passed(fields, roomiest).kind == LimitPassed::Kind::None)
            why.text("try -D ").number(kRoomiestDialect).text("; ");
    } else if (const int error = file_refusal(path); error != 0) {
        why.os(error).text("; ");
    }
    why.code(code).say();
}

}  // namespace tabload
