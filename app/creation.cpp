#include "creation.h"

#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace tabload {

namespace {
constexpr std::string_view kNoLines = "the input has no lines to make fields of";
}  // namespace

LimitPassed limit_behind(const FieldList &fields, const DialectLimits &limits, int16_t code) {
    using Kind = LimitPassed::Kind;
    switch (code) {
        case DE_FIELDNO:
            if (fields.size() == 0) return {Kind::NoFields, 0, 0, 1};
            if (fields.size() > size_t(limits.max_fields))
                return {Kind::FieldCount, 0, int64_t(fields.size()), limits.max_fields};
            return {};
        case DE_WIDTH:
            for (size_t f = 0; f < fields.size(); ++f) {
                const FieldSpec &field = fields[f];
                if ((field.type & 0xFF) == FIELD_CHARACTER && field.width > limits.max_c_width)
                    return {Kind::Width, f, field.width, limits.max_c_width};
                if (is_numeric(field) && field.width > limits.max_n_width)
                    return {Kind::Width, f, field.width, limits.max_n_width};
            }
            return {};
        case DE_DECIMALS:
            for (size_t f = 0; f < fields.size(); ++f) {
                const FieldSpec &field = fields[f];
                if (is_numeric(field) && limits.max_decimals >= 0 && field.decimals > limits.max_decimals)
                    return {Kind::Decimals, f, field.decimals, limits.max_decimals};
            }
            return {};
        case DE_RECLEN: {
            int64_t record = 1;  // the deletion flag
            for (size_t f = 0; f < fields.size(); ++f) record += fields[f].width;
            if (record > limits.max_reclen) return {Kind::RecordLength, 0, record, limits.max_reclen};
            return {};
        }
        default: return {};
    }
}

bool passes_a_limit(const FieldList &fields, const DialectLimits &limits) {
    constexpr int16_t kLimitCodes[] = {DE_FIELDNO, DE_WIDTH, DE_DECIMALS, DE_RECLEN};
    for (const int16_t code : kLimitCodes)
        if (limit_behind(fields, limits, code).kind != LimitPassed::Kind::None) return true;
    return false;
}

void tell_limit(Reason &why, const FieldList &fields, const LimitPassed &passed, uint8_t dialect,
                const int64_t *longest_lines, const int64_t *widths) {
    using Kind = LimitPassed::Kind;
    switch (passed.kind) {
        case Kind::None: return;
        case Kind::NoFields: why.text(kNoLines); return;
        case Kind::FieldCount:
            why.number(passed.needed).text(" fields; a dialect-").number(dialect).text(" table holds at most ").number(passed.limit);
            return;
        case Kind::Width:
            // A width beyond what a field description holds was clamped:
            // the scan's own width is the value's real length.
            why.field_name(fields[passed.field]).text(" needs width ");
            why.number(widths && widths[passed.field] > passed.needed ? widths[passed.field] : passed.needed);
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

int16_t creation_refusal(const char *path) {
    if (file_refusal(path) == 0) return 0;
    int16_t fh = -1;
    struct stat st {};
    if (::stat(path, &st) == 0) {
        // An open of the file for writing meets what the creation's would,
        // and changes nothing.
        uint8_t flags = 0;
        const int16_t code = hopen(&fh, path, OPEN_SHARED, &flags);
        if (fh >= 0) hclose(fh);
        return fh >= 0 ? 0 : code;
    }
    // No file there: the directory refuses the new one, so the creation
    // of a file writes nothing; one the system made against what it said
    // before is removed.
    const int16_t code = hcreate(&fh, path);
    if (fh < 0) return code;
    hclose(fh);
    ::unlink(path);
    return 0;
}

void explain_creation_refusal(const char *path, const FieldList &fields, uint8_t dialect, int16_t code,
                              const int64_t *longest_lines, const int64_t *widths) {
    Reason why;
    why.text("cannot create ").text(path).text(": ");
    DialectLimits limits{};
    LimitPassed passed;
    if (dlimits(dialect, &limits) == 0) passed = limit_behind(fields, limits, code);
    if (passed.kind == LimitPassed::Kind::NoFields) {
        // The code's text (a field count out of range) would say less.
        why.text(kNoLines).say();
        return;
    }
    if (passed.kind != LimitPassed::Kind::None) {
        tell_limit(why, fields, passed, dialect, longest_lines, widths);
        why.text("; ");
        DialectLimits roomiest{};
        if (longest_lines && dialect != kRoomiestDialect && dlimits(kRoomiestDialect, &roomiest) == 0 &&
            !passes_a_limit(fields, roomiest))
            why.text("try -D ").number(kRoomiestDialect).text("; ");
    } else if (const int error = file_refusal(path); error != 0) {
        // A file that is there but may not be read and written was not
        // appended to: say so, as the user most likely meant to append.
        struct stat st {};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode))
            why.text("the file exists but cannot be read and written, so it is not appended to: ");
        why.os(error).text("; ");
    }
    why.code(code).say();
}

}  // namespace tabload
