// The conversion's side of --schema: the table is created with the fields
// the schema lists instead of those a scan infers, and an existing table is
// loaded only when its fields are the schema's.  The values go into the
// fields in the -m forms (load.cpp), by position or under -H by name.
#include <cerrno>
#include <cstring>

#include "conversion.h"
#include "creation.h"
#include "db.h"
#include "names.h"
#include "reasons.h"
#include "scan.h"

namespace tabload {

namespace {

// The scanned column an unsized schema field takes its size from: the same
// position, or under -H the column whose header names it as a table made
// from the input would name it; none: the field count.
size_t scanned_column(const FieldList &scanned, const FieldSpec &field, size_t position, bool by_name) {
    if (!by_name) return position < scanned.size() ? position : scanned.size();
    FieldSpec folded{};
    fold_name(name_of(field), position, folded);
    for (size_t c = 0; c < scanned.size(); ++c)
        if (name_of(scanned[c]) == name_of(folded)) return c;
    return scanned.size();
}

}  // namespace

Exit Conversion::read_schema_file() {
    int error = 0;
    switch (read_schema(options_.schema, schema_, error)) {
        case SchemaRead::Done: return Exit::Done;
        case SchemaRead::Refused: break;
        case SchemaRead::Unreadable:
        case SchemaRead::NoMemory:
            Reason().text("cannot read the schema ").text(options_.schema).text(": ").os(error).say();
            break;
    }
    return report(Exit::SchemaRefused);
}

Exit Conversion::create_from_schema(const char *path, FieldList &created) {
    FieldList &fields = schema_.fields;
    if (const size_t f = uncreated_field(schema_); f < fields.size()) {
        Reason why;
        schema_line(why, options_.schema, schema_.lines[f]).text("cannot create ").text(options_.output).text(": ");
        tell_uncreated(why, fields[f]);
        why.say();
        return report(Exit::CreateRefused, options_.output);
    }
    bool unsized = false;
    for (size_t f = 0; f < fields.size(); ++f) unsized = unsized || !schema_.sized[f];
    if (unsized) {
        FieldList scanned;
        AppArray<int64_t> longest_lines, widths;
        // The -m scan, silent: the listing is of the table's fields.
        if (const Exit done = scan_fields(true, true, scanned, longest_lines, widths); done != Exit::Done)
            return done;
        const FieldSpec none{};
        for (size_t f = 0; f < fields.size(); ++f) {
            if (schema_.sized[f]) continue;
            const size_t c = scanned_column(scanned, fields[f], f, options_.header);
            size_from_scan(fields[f], c < scanned.size() ? scanned[c] : none);
        }
    }
    if (!options_.silent && !options_.dry_run) print_field_listing(fields);

    // Creation completes its list in place; the schema's stays as read.
    if (!created.allocate(fields.size())) {
        Reason().text("cannot create ").text(options_.output).text(": ").os(ENOMEM).say();
        return report(Exit::LoadNoMemory);
    }
    std::memcpy(created.data(), fields.data(), fields.size() * sizeof(FieldSpec));
    // Under -m a memo field of the schema gets its memo file, as -m loads it.
    const int16_t status = db_create(path, created, options_.dialect, options_.modern);
    if (status == 0) return Exit::Done;

    // The limit of the dialect a field passed, on the schema line of the field.
    DialectLimits limits{};
    LimitPassed passed;
    if (dlimits(options_.dialect, &limits) == 0) passed = limit_behind(fields, limits, status);
    using Kind = LimitPassed::Kind;
    if (passed.kind == Kind::Width || passed.kind == Kind::Decimals || passed.kind == Kind::RecordLength) {
        Reason why;
        schema_line(why, options_.schema, schema_.lines[passed.field]).text("cannot create ").text(options_.output);
        why.text(": ");
        tell_limit(why, fields, passed, options_.dialect);
        why.text("; ").code(status).say();
    } else {
        explain_creation_refusal(options_.output, fields, options_.dialect, status);
    }
    return report(Exit::CreateRefused, options_.output);
}

Exit Conversion::check_schema() {
    size_t differs = 0;
    if (schema_matches(schema_, fields_, differs)) return Exit::Done;
    Reason why;
    if (differs < schema_.fields.size() && differs < fields_.size()) {
        schema_line(why, options_.schema, schema_.lines[differs]).text(options_.output).text(" has ");
        why.field(fields_[differs]).text(" where the schema has ").field(schema_.fields[differs]);
    } else {
        const size_t line_of = differs < schema_.fields.size() ? differs : schema_.fields.size() - 1;
        schema_line(why, options_.schema, schema_.lines[line_of]).text(options_.output).text(" has ");
        why.number(int64_t(fields_.size())).text(" fields where the schema lists ").number(int64_t(schema_.fields.size()));
    }
    why.text("; --schema loads only a table with the schema's fields").say();
    return report(Exit::SchemaRefused);
}

}  // namespace tabload
