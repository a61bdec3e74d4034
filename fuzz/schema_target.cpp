// Fuzz target: arbitrary bytes as a --schema file.  The file is read, and
// a fixed input is loaded with it into a new table (created from the list,
// its unsized fields sized by the scan).
//
// The first byte, when it is 0xFF, makes the second choose: -H when bit 0
// of it is set, the dialect 1 + (n >> 1) % 9.  The rest is the file.
//
// Properties checked beyond memory safety:
//   - a list read whole has one field per line that is not empty (but a
//     first line name,type,width,decimals), each with a name of 1 to 10
//     characters, a type letter (one of the six a table is made with, or a
//     letter of the family's own types), and a sized field's width and decimals
//     within what a field of its type holds;
//   - the run ends with status 0 (the table made, holding the input's
//     records), 5 (the load met a memo field), 6 (creation refused, no table
//     left; or a value refused) or 8 (the list refused, no table made).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"
#include "tabdb.h"
#include "target_support.h"
#include "tabload.h"

namespace {

std::string schema_path, input_path, table_path;
constexpr char kInput[] = "id,name,price,day,ok,note\n1,ab,1.5,2005-02-01,T,x\n2,,-3,,F,\n";
long runs = 0, read_whole = 0, created = 0;

[[noreturn]] void finding(const char *what, long detail) {
    std::fprintf(stderr, "schema target: %s (%ld)\n", what, detail);
    std::abort();
}

// The fields a list read whole must have: the lines that are fields.
long field_lines(std::string_view text) {
    long lines = 0, number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && !(number == 1 && line == "name,type,width,decimals")) ++lines;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

void check_list(const tabload::Schema &schema, std::string_view text) {
    if (long(schema.fields.size()) != field_lines(text)) finding("a field line was lost or made up", 0);
    for (size_t f = 0; f < schema.fields.size(); ++f) {
        const FieldSpec &field = schema.fields[f];
        const size_t length = strnlen(field.name, sizeof field.name);
        if (length == 0 || length > 10) finding("a name of no length or more than 10", long(f));
        const char type = char(field.type & 0xFF);
        // The letters of the family's own types are read too: such a line
        // lists a field of an existing table, which then decides.
        const bool family = type != 0 && std::strchr("IBYTVQGP", type);
        if (!family && (!std::strchr("CDFLMN", type) || type == 0)) finding("a type that is no type letter", long(f));
        if (!schema.sized[f]) continue;
        if (field.width < 1) finding("a sized field of no width", long(f));
        if (family) {
            if (field.width > 255 || field.decimals < 0 || field.decimals > 255)
                finding("a field of the family beyond its form", long(f));
            continue;
        }
        if ((type == 'N' || type == 'F') && (field.width > 255 || (field.decimals > 0 && field.decimals > field.width - 2)))
            finding("a numeric field beyond its form", long(f));
        if (type != 'N' && type != 'F' && field.decimals != 0) finding("decimals where the type has none", long(f));
    }
}

void print_stats() {
    if (std::getenv("TABDB_FUZZ_STATS"))
        std::fprintf(stderr, "schema target stats: runs %ld, lists read whole %ld, tables made %ld\n", runs,
                     read_whole, created);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!start_target("tabsc")) finding("mkdtemp failed", 0);
    schema_path = workdir + "/schema.txt";
    input_path = workdir + "/in.csv";
    table_path = workdir + "/out.dbf";
    FILE *f = std::fopen(input_path.c_str(), "wb");
    if (!f) finding("cannot write the input", 0);
    std::fwrite(kInput, 1, sizeof kInput - 1, f);
    std::fclose(f);
    std::atexit(print_stats);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ++runs;
    bool header = false;
    int dialect = 1;
    if (size >= 2 && data[0] == 0xFF) {
        header = (data[1] & 1) != 0;
        dialect = 1 + (data[1] >> 1) % 9;
        data += 2;
        size -= 2;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    FILE *f = std::fopen(schema_path.c_str(), "wb");
    if (!f) finding("cannot write the list", 0);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove(table_path.c_str());

    tabload::Schema schema;
    int error = 0;
    tabload::SchemaRead read;
    {
        Silenced silenced;
        read = tabload::read_schema(schema_path.c_str(), schema, error);
    }
    if (read == tabload::SchemaRead::Unreadable) finding("the list could not be read", error);
    if (read == tabload::SchemaRead::Done) {
        check_list(schema, text);
        ++read_whole;
    }

    std::vector<std::string> args = {"tabload", "-s", "-D" + std::to_string(dialect), "--schema", schema_path};
    if (header) args.push_back("-H");
    args.insert(args.end(), {"-i", input_path, "-o", table_path});
    const int status = run_converter(args);
    const bool exists = access(table_path.c_str(), F_OK) == 0;
    if (read != tabload::SchemaRead::Done) {
        if (status != 8 || exists) finding("a refused list did not end the run before the table", status);
        return 0;
    }
    if (status != 0 && status != 5 && status != 6) finding("a list read whole ended the run otherwise", status);
    if (status == 0) {
        if (!exists) finding("a completed run left no table", 0);
        ++created;
    }
    return 0;
}
