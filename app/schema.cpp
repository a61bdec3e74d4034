// Reading a --schema file.  The file is read whole first (it is short: one
// line a field), then line by line; every refusal names its line.
#include "schema.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "names.h"
#include "reasons.h"

namespace tabload {

namespace {

// What a schema line may say of a field of each type: the fixed width of
// D, L and M (what creation gives them), and the widths and decimals a
// field description can hold.  The types of the dBASE family's other
// programs are read for a table that has them, whose own fields then say
// the widths and decimals; creation makes only the first six.
struct SchemaType {
    char letter;
    int16_t fixed_width;  // 0: the line gives it
    bool numeric;         // N and F: decimals up to the width less 2
    int32_t max_width;    // what a descriptor holds (a fixed width is checked after)
    bool family;          // only in a table of the family: any decimals a descriptor holds
};
constexpr SchemaType kSchemaTypes[] = {
    {FIELD_CHARACTER, 0, false, INT16_MAX, false},  // a descriptor's width of two bytes, as FieldSpec holds it
    {FIELD_DATE, 8, false, UINT8_MAX, false},
    {FIELD_FLOAT, 0, true, UINT8_MAX, false},  // one byte
    {FIELD_LOGICAL, 1, false, UINT8_MAX, false},
    {FIELD_MEMO, 10, false, UINT8_MAX, false},
    {FIELD_NUMERIC, 0, true, UINT8_MAX, false},
    {FIELD_INTEGER, 0, false, UINT8_MAX, true},
    {FIELD_DOUBLE, 0, false, UINT8_MAX, true},
    {FIELD_CURRENCY, 0, false, UINT8_MAX, true},
    {FIELD_DATETIME, 0, false, UINT8_MAX, true},
    {FIELD_VARCHAR, 0, false, UINT8_MAX, true},
    {FIELD_VARBINARY, 0, false, UINT8_MAX, true},
    {FIELD_GENERAL, 0, false, UINT8_MAX, true},
    {FIELD_PICTURE, 0, false, UINT8_MAX, true},
};
constexpr std::string_view kTypeLetters =
    "C, D, F, L, M or N (I, B, Y, T, V, Q, G or P in a table of the dBASE family)";
constexpr std::string_view kCreatedLetters = "C, D, F, L, M or N";
constexpr std::string_view kHeaderLine = "name,type,width,decimals";
constexpr size_t kCellsMax = 4;

const SchemaType *schema_type(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    for (const SchemaType &type : kSchemaTypes)
        if (type.letter == letter) return &type;
    return nullptr;
}

// The whole file into text (NUL-terminated); false with errno on a failure.
bool read_whole(const char *path, AppArray<char> &text, size_t &length, int &error) {
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        error = errno;
        return false;
    }
    size_t room = 4096;
    char *buf = static_cast<char *>(app_realloc(nullptr, room));
    length = 0;
    bool ok = buf != nullptr;
    while (ok) {
        if (length + 1 >= room) {
            char *grown = static_cast<char *>(app_realloc(buf, room * 2));
            if (!grown) {
                ok = false;
                break;
            }
            buf = grown;
            room *= 2;
        }
        const size_t got = std::fread(buf + length, 1, room - 1 - length, file);
        length += got;
        if (got == 0) break;
    }
    error = !buf || !ok ? ENOMEM : std::ferror(file) ? EIO : 0;
    std::fclose(file);
    if (error != 0 || !text.allocate(length + 1)) {
        if (error == 0) error = ENOMEM;
        app_free(buf);
        return false;
    }
    std::memcpy(text.data(), buf, length);
    text[length] = '\0';
    app_free(buf);
    return true;
}

// The cells of a line, split at commas; a cell that starts with a double
// quote runs to its closing quote, "" standing for one quote, and is kept
// with its quotes (see unquoted).  False when the line has more than
// kCellsMax cells, a quote does not close, or text follows a closing quote.
bool split_cells(std::string_view line, std::string_view (&cells)[kCellsMax], size_t &count) {
    count = 0;
    size_t at = 0;
    for (;;) {
        if (count == kCellsMax) return false;
        const size_t start = at;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at >= line.size()) return false;
                if (line[at] != '"') continue;
                if (at + 1 < line.size() && line[at + 1] == '"') {
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            if (at < line.size() && line[at] != ',') return false;
        } else {
            while (at < line.size() && line[at] != ',') ++at;
        }
        cells[count++] = line.substr(start, at - start);
        if (at >= line.size()) return true;
        ++at;  // the comma
    }
}

// A cell's text: a quoted cell without its quotes and with "" as one quote,
// into out (room for kFoldedNameMax characters); false when longer.
bool unquoted(std::string_view cell, char (&out)[kFoldedNameMax + 1], size_t &length) {
    length = 0;
    const bool quoted = !cell.empty() && cell[0] == '"';
    if (quoted) cell = cell.substr(1, cell.size() - 2);
    for (size_t i = 0; i < cell.size(); ++i) {
        if (length == kFoldedNameMax) return false;
        out[length++] = cell[i];
        if (quoted && cell[i] == '"') ++i;  // the second quote of a pair
    }
    out[length] = '\0';
    return true;
}

// A whole number of digits only, from low to high.
bool read_count(std::string_view text, int32_t low, int32_t high, int32_t &value) {
    if (text.empty() || text.size() > 6) return false;
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high) return false;
    value = n;
    return true;
}

// A refusal's reason, begun with the schema line it names.
class LineRefusal {
public:
    LineRefusal(const char *path, int64_t line) { schema_line(why_, path, line); }
    Reason &why() { return why_; }

private:
    Reason why_;
};

// One line into field, or the refusal said.
bool read_field(const char *path, int64_t line_no, std::string_view line, FieldSpec &field, bool &sized) {
    std::string_view cells[kCellsMax];
    size_t count = 0;
    if (!split_cells(line, cells, count) || (count != 2 && count != 4)) {
        LineRefusal refusal(path, line_no);
        refusal.why().text("NAME,TYPE or NAME,TYPE,WIDTH,DECIMALS expected, not ").value(line).say();
        return false;
    }
    char name_text[kFoldedNameMax + 1];
    size_t name_length = 0;
    if (!unquoted(cells[0], name_text, name_length) || name_length == 0) {
        LineRefusal refusal(path, line_no);
        refusal.why().text("a field name has 1 to ").number(kFoldedNameMax).text(" characters, not ").value(cells[0]).say();
        return false;
    }
    // A control character has no place in a name, and one that starts with
    // CR would read as the header's end.
    for (size_t i = 0; i < name_length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name_text[i]);
        if (c < 0x20 || c == 0x7F) {
            LineRefusal refusal(path, line_no);
            refusal.why().text("a field name holds no control character, not ").value(cells[0]).say();
            return false;
        }
    }
    const std::string_view name(name_text, name_length);
    const SchemaType *type = cells[1].size() == 1 ? schema_type(cells[1][0]) : nullptr;
    if (!type) {
        LineRefusal refusal(path, line_no);
        refusal.why().text("the type of field ").text(name).text(" is one of ").text(kTypeLetters);
        refusal.why().text(", not ").value(cells[1]).say();
        return false;
    }
    field = FieldSpec{};
    std::memcpy(field.name, name.data(), name.size());
    field.type = uint16_t(uint8_t(type->letter));
    field.width = type->fixed_width;
    sized = count == 4;
    if (!sized) return true;

    int32_t width = 0, decimals = 0;
    if (!read_count(cells[2], 1, type->max_width, width)) {
        LineRefusal refusal(path, line_no);
        refusal.why().text("the width of field ").text(name).text(" is a number from 1 to ").number(type->max_width);
        refusal.why().text(", not ").value(cells[2]).say();
        return false;
    }
    if (type->fixed_width != 0 && width != type->fixed_width) {
        LineRefusal refusal(path, line_no);
        refusal.why().text("a ").text(std::string_view(&type->letter, 1)).text(" field is ").number(type->fixed_width);
        refusal.why().text(" wide in a table tabload creates, not ").number(width).say();
        return false;
    }
    const int32_t most_decimals = type->family ? UINT8_MAX : type->numeric ? (width > 2 ? width - 2 : 0) : 0;
    if (!read_count(cells[3], 0, most_decimals, decimals)) {
        LineRefusal refusal(path, line_no);
        refusal.why().text("the decimals of field ").text(name);
        if (type->numeric) refusal.why().text(" are a number from 0 to ").number(most_decimals).text(" (the width less 2)");
        else if (type->family) refusal.why().text(" are a number from 0 to ").number(most_decimals);
        else refusal.why().text(" are 0 for a ").text(std::string_view(&type->letter, 1)).text(" field");
        refusal.why().text(", not ").value(cells[3]).say();
        return false;
    }
    field.width = int16_t(width);
    field.decimals = int16_t(decimals);
    return true;
}

// Each line of the text once: its start and length (without LF or CRLF),
// its number; gives false when f does.
template <class F>
bool each_line(const char *text, size_t length, F f) {
    int64_t number = 0;
    size_t at = 0;
    while (at < length) {
        ++number;
        const char *end = static_cast<const char *>(std::memchr(text + at, '\n', length - at));
        size_t line_end = end ? size_t(end - text) : length;
        const size_t next = end ? line_end + 1 : length;
        if (line_end > at && text[line_end - 1] == '\r') --line_end;
        if (!f(number, text + at, line_end - at)) return false;
        at = next;
    }
    return true;
}

}  // namespace

Reason &schema_line(Reason &why, const char *path, int64_t line) {
    return why.text(path).text(", ").line(line).text(": ");
}

SchemaRead read_schema(const char *path, Schema &schema, int &error) {
    AppArray<char> text;
    size_t length = 0;
    if (!read_whole(path, text, length, error)) return error == ENOMEM ? SchemaRead::NoMemory : SchemaRead::Unreadable;

    size_t count = 0;
    each_line(text.data(), length, [&](int64_t number, const char *line, size_t size) {
        const std::string_view l(line, size);
        if (!l.empty() && !(number == 1 && l == kHeaderLine)) ++count;
        return true;
    });
    if (count == 0) {
        Reason why;
        why.text(path).text(": the schema lists no field").say();
        return SchemaRead::Refused;
    }
    if (!schema.fields.allocate(count) || !schema.sized.allocate(count) || !schema.lines.allocate(count)) {
        error = ENOMEM;
        return SchemaRead::NoMemory;
    }
    size_t f = 0;
    const bool read = each_line(text.data(), length, [&](int64_t number, const char *line, size_t size) {
        const std::string_view l(line, size);
        if (l.empty() || (number == 1 && l == kHeaderLine)) return true;
        bool sized = false;
        if (!read_field(path, number, l, schema.fields[f], sized)) return false;
        schema.sized[f] = sized ? 1 : 0;
        schema.lines[f] = number;
        ++f;
        return true;
    });
    return read ? SchemaRead::Done : SchemaRead::Refused;
}

void size_from_scan(FieldSpec &field, const FieldSpec &scanned) {
    const SchemaType *type = schema_type(char(field.type & 0xFF));
    if (type && type->fixed_width != 0) return;
    int32_t width = scanned.width > 0 ? scanned.width : 1;
    int32_t decimals = 0;
    if (type && type->numeric) {
        if (is_numeric(scanned)) decimals = scanned.decimals;
        if (width > type->max_width) width = type->max_width;
        if (decimals > 0 && decimals > width - 2) decimals = width > 2 ? width - 2 : 0;
    }
    field.width = int16_t(width);
    field.decimals = int16_t(decimals);
}

size_t uncreated_field(const Schema &schema) {
    for (size_t f = 0; f < schema.fields.size(); ++f) {
        const SchemaType *type = schema_type(char(schema.fields[f].type & 0xFF));
        if (type && type->family) return f;
    }
    return schema.fields.size();
}

void tell_uncreated(Reason &why, const FieldSpec &field) {
    const char letter = char(field.type & 0xFF);
    why.text("field ").text(name_of(field)).text(" is of type ").text(std::string_view(&letter, 1));
    why.text(", which --schema appends to in a table of the dBASE family but ");
    why.text("does not create; a new table's fields are ").text(kCreatedLetters);
}

bool schema_matches(const Schema &schema, const FieldList &table, size_t &differs) {
    const size_t count = schema.fields.size();
    for (size_t f = 0; f < count && f < table.size(); ++f) {
        const FieldSpec &want = schema.fields[f];
        const FieldSpec &have = table[f];
        const SchemaType *type = schema_type(char(want.type & 0xFF));
        const bool numeric = is_numeric(want) || (type && type->family);
        bool same = (want.type & 0xFF) == (have.type & 0xFF) && strncasecmp(want.name, have.name, sizeof want.name) == 0;
        if (same && schema.sized[f])
            same = uint16_t(want.width) == uint16_t(have.width) && (!numeric || want.decimals == have.decimals);
        if (!same) {
            differs = f;
            return false;
        }
    }
    differs = std::min(count, table.size());
    return count == table.size();
}

}  // namespace tabload
