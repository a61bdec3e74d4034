// Reading a table through the library's gets and writing it as delimited
// text.  The table is opened shared and read only, in the dialect that
// choose_dialect picks, so another program may be appending to it
// meanwhile: every record read re-reads the record count, and the dump ends
// at the first number past it.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tabdb.h"
#include "tabdump.h"
#include "transcode.h"

namespace tabdump {

namespace {

constexpr int16_t kHandleTable = 20;  // handle table entries; the registry gets 15 slots
constexpr unsigned char kNoLogical = 2;  // a logical get that leaves this has met a foreign byte

// A form dates are written in: the library's date format that gives year,
// month and day in the form's order and widths, and the separator the form
// writes between them in place of the format's own.
struct DateForm {
    uint16_t library_format;  // dinit's flags: the low byte is the date format
    char separator;
};
constexpr DateForm kIsoDate{15, '-'};       // YYYY.MM.DD written as 2005-06-07 (ISO 8601)
constexpr DateForm kTwoDigitYear{1, '/'};   // MM/DD/YY, as 06/07/05: -y

const DateForm &date_form(const Options &options) {
    return options.two_digit_years ? kTwoDigitYear : kIsoDate;
}

constexpr char kSchemaHeader[][9] = {"name", "type", "width", "decimals"};

// One line: the table, what failed with a note in parentheses when there is
// one, and the library's code and text.
void report(std::FILE *err, const std::string &path, const std::string &what,
            const std::string &note, int16_t code) {
    const std::string where = note.empty() ? what : what + " (" + note + ")";
    std::fprintf(err, "tabdump: %s: %s: error %d: %s\n", path.c_str(), where.c_str(), code,
                 dstrerror(code));
}

// The encoding the table declares: its language driver, or else the name
// its .cpg file holds; null when it declares none tabload knows.
const tabload::Encoding *declared_encoding(int16_t table, const std::string &path) {
    uint8_t code = 0;
    if (dgetlang(table, &code) == 0)
        if (const tabload::Encoding *encoding = tabload::encoding_of_driver(code)) return encoding;
    tabload::PathText cpg;
    if (!tabload::cpg_path(path.c_str(), cpg)) return nullptr;
    std::ifstream file(cpg, std::ios::binary);
    if (!file) return nullptr;
    std::string name;
    file >> name;  // the name, without the blanks and line end around it
    return tabload::find_encoding(name);
}

class Dumper {
public:
    Dumper(int16_t table, std::vector<Field> fields, const Options &options,
           const DialectChoice &choice, bool memo_open, std::FILE *out, std::FILE *err)
        : table_(table), fields_(std::move(fields)), options_(options), choice_(choice),
          date_form_(date_form(options)), memo_open_(memo_open), out_(out), err_(err) {
        std::size_t widest = 16;  // a date text in any format, with its NUL
        for (const Field &f : fields_) widest = std::max(widest, text_room(f.width));
        text_.resize(widest);
    }

    // -e: values are converted from the table's declared encoding.
    bool convert_from(const tabload::Encoding &declared) {
        return transcoder_.open(declared, *options_.encoding);
    }

    int schema() {
        if (options_.header && !write_row(std::begin(kSchemaHeader), std::end(kSchemaHeader)))
            return kStatusOutput;
        for (const Field &f : fields_) {
            const std::string cells[] = {f.name, std::string(1, f.type),
                                         std::to_string(f.width), std::to_string(f.decimals)};
            if (!write_row(std::begin(cells), std::end(cells))) return kStatusOutput;
        }
        return finish();
    }

    int records() {
        if (options_.header) {
            std::vector<std::string_view> names;
            for (const Field &f : fields_) names.emplace_back(f.name);
            if (!write_row(names.begin(), names.end())) return kStatusOutput;
        }
        std::vector<std::string> values(fields_.size());
        for (int64_t recno = 1; recno <= INT32_MAX; ++recno) {
            const int16_t status = drget(table_, int32_t(recno));
            if (status == DE_POSITION) {  // past the last record
                dseterr(0);
                break;
            }
            if (status < 0) return refuse(recno, nullptr, status);
            if (status == DW_DELETED && !options_.deleted) continue;
            recno_ = recno;
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                const int16_t got = value(fields_[i], values[i]);
                if (got < 0) return refuse(recno, &fields_[i], got);
            }
            if (!write_row(values.begin(), values.end())) return kStatusOutput;
        }
        return finish();
    }

private:
    // The stored characters of a field of the record just read.
    int16_t stored(const Field &f, std::string_view &text) {
        const int16_t status = dfgetsno(table_, f.number, text_.data());
        text = std::string_view(text_.data(), f.width);
        return status;
    }

    // A field's value as the dump writes it (see ValueForm).
    int16_t value(const Field &f, std::string &out) {
        if (f.type == FIELD_MEMO && memo_open_) return memo_value(f, out);
        if (shows_text_get(f.type)) return text_get_value(table_, f.number, f.type, text_, out);
        std::string_view text;
        const int16_t status = stored(f, text);
        if (status < 0) return status;
        if (status == DW_NULL) {  // a NULL of a Visual FoxPro table has no stored text
            out.clear();
            return 0;
        }
        if (options_.raw) {
            out = unpadded(f.type, text);
            return 0;
        }
        if (is_null(f.type, text)) {
            out.clear();
            return 0;
        }
        out = unpadded(f.type, text);
        switch (value_form(f.type)) {
        case ValueForm::Date: return date_value(f, out);
        case ValueForm::Logical: return logical_value(f, out);
        case ValueForm::Text:
        case ValueForm::Number: return 0;
        }
        return 0;
    }

    // The memo's text from the memo file.  A memo the library cannot read
    // is said on stderr and written as its block number; the dump goes on.
    int16_t memo_value(const Field &f, std::string &out) {
        uint32_t length = 0;
        int16_t status = dmlen(table_, f.number, &length);
        if (status >= 0) {
            out.resize(length);
            uint32_t got = 0;
            status = dmget(table_, f.number, 0, out.data(), length, &got);
            if (status >= 0 && got == length) return 0;
        }
        dseterr(0);
        if (const int16_t number = text_get_value(table_, f.number, f.type, text_, out); number < 0) return number;
        const std::string what = "record " + std::to_string(recno_) + ", field " +
                                 std::string(f.name) + ": memo written as its block number " + out;
        report(err_, options_.path, what, forced_note(choice_), status);
        return 0;
    }

    // A date in the chosen form.  A stored text that is no date stays as
    // it is.
    int16_t date_value(const Field &f, std::string &out) {
        char date[16] = {};
        if (dfgetno(table_, f.number, date) < 0) {
            dseterr(0);
            return 0;
        }
        out = date;
        std::replace_if(out.begin(), out.end(), [](char c) { return c < '0' || c > '9'; },
                        date_form_.separator);
        return 0;
    }

    // T or F; a byte the library does not know as a logical value stays as
    // it is.
    int16_t logical_value(const Field &f, std::string &out) {
        unsigned char truth = kNoLogical;
        if (const int16_t status = dfgetno(table_, f.number, &truth); status < 0) return status;
        if (truth == 1)
            out = "T";
        else if (truth == 0)
            out = "F";
        return 0;
    }

    template <typename It>
    bool write_row(It first, It last) {
        line_.clear();
        for (It it = first; it != last; ++it) {
            if (it != first) line_.push_back(options_.delimiter);
            std::string_view value(*it);
            std::size_t at = 0;
            if (transcoder_.is_open() && !value.empty() &&
                transcoder_.convert(value, converted_, value, true, at, replaced_) != tabload::Transcoder::Result::Done) {
                std::fprintf(err_, "tabdump: cannot convert the output: %s\n", std::strerror(ENOMEM));
                return false;
            }
            append_value(line_, value, options_.delimiter);
        }
        line_.push_back('\n');
        if (std::fwrite(line_.data(), 1, line_.size(), out_) == line_.size()) return true;
        std::fprintf(err_, "tabdump: cannot write the output: %s\n", std::strerror(errno));
        return false;
    }

    int finish() {
        if (replaced_ > 0)
            std::fprintf(err_, "tabdump: %s: %lld characters that %s lacks were written as ?\n",
                         options_.path.c_str(), static_cast<long long>(replaced_),
                         std::string(options_.encoding->name).c_str());
        if (std::fflush(out_) == 0 && !std::ferror(out_)) return kStatusOk;
        std::fprintf(err_, "tabdump: cannot write the output: %s\n", std::strerror(errno));
        return kStatusOutput;
    }

    // A record, or one field of it, that could not be read; the records
    // written so far stay written.
    int refuse(int64_t recno, const Field *field, int16_t code) {
        std::string what = "record " + std::to_string(recno);
        if (field) what.append(", field ").append(field->name);
        report(err_, options_.path, what, forced_note(choice_), code);
        std::fflush(out_);
        return kStatusTable;
    }

    int16_t table_;
    std::vector<Field> fields_;
    const Options &options_;
    const DialectChoice &choice_;
    const DateForm &date_form_;
    bool memo_open_;
    int64_t recno_ = 0;
    std::FILE *out_;
    std::FILE *err_;
    std::vector<char> text_;
    std::string line_;
    tabload::Transcoder transcoder_;
    std::string converted_;
    int64_t replaced_ = 0;
};

// Opens the table, reads its field list and dumps it; the caller stops the
// library.
int dump_table(const Options &options, std::FILE *out, std::FILE *err) {
    const DialectChoice choice = choose_dialect(options);
    const uint16_t mode = uint16_t(choice.dialect) | OPEN_SHARED | OPEN_READONLY | OPEN_FAMILY;
    int16_t table = -1;
    // Memo text comes from the memo file, unless -r asks for the stored
    // block numbers.  A memo file that cannot be opened leaves the block
    // numbers, with a line that says why.
    uint16_t memo = options.raw ? 0 : OPEN_MEMO;
    int16_t status = dopen(&table, options.path.c_str(), uint16_t(mode | memo));
    if (status < 0 && memo != 0) {
        const int16_t memo_status = status;
        dseterr(0);
        status = dopen(&table, options.path.c_str(), mode);
        if (status >= 0) {
            memo = 0;
            report(err, options.path, "memo fields are written as their block numbers: "
                                      "cannot open the memo file", open_note(choice), memo_status);
        }
    }
    if (status == DW_FILELEN) {
        // The file is not as long as its header says: a copy cut short, or
        // records past the count.  Read it record by record, so that a
        // record cut off fails alone and every whole record before it is
        // dumped (through the record cache a short block fails as a whole).
        dclose(table);
        status = dopen(&table, options.path.c_str(), uint16_t(mode | memo | OPEN_DIRECT));
    }
    if (status < 0) {
        report(err, options.path, "cannot open the table", open_note(choice), status);
        return kStatusTable;
    }
    if (status > 0)
        std::fprintf(err, "tabdump: %s: warning %d: %s\n", options.path.c_str(), status,
                     dstrerror(status));

    RecordInfo info{};
    status = drinfo(table, &info);
    std::vector<FieldSpec> list(std::size_t(info.fieldcount > 0 ? info.fieldcount : 1));
    int16_t widest = 0;
    if (status >= 0) status = dfinfo(table, &widest, list.data());
    if (status < 0) {
        report(err, options.path, "cannot read the field list", forced_note(choice), status);
        return kStatusTable;
    }

    std::vector<Field> fields;
    for (int16_t i = 0; i < info.fieldcount; ++i) {
        // _NullFlags is shown through the NULLs it marks; -S -a lists it.
        if (is_system_field(table, i) && !(options.schema && options.deleted)) continue;
        const FieldSpec &s = list[std::size_t(i)];
        const char type = char(s.type & 0xFF);
        // A character field's descriptor keeps the high byte of its width
        // in the decimals byte; the field itself has no decimals.
        const int decimals = type == FIELD_CHARACTER ? 0 : s.decimals;
        // The name as the file stores it, which other readers show; the
        // library's own is upper-cased.
        char name[sizeof s.name] = {};
        if (dfno2stored(table, name, i) < 0) {
            dseterr(0);
            std::memcpy(name, s.name, sizeof name - 1);
        }
        fields.push_back({i, name, type, std::size_t(uint16_t(s.width)), decimals});
    }
    Dumper dumper(table, std::move(fields), options, choice, memo != 0, out, err);
    // A table that declares no encoding is written as stored.
    if (options.encoding)
        if (const tabload::Encoding *declared = declared_encoding(table, options.path);
            declared && declared != options.encoding && !dumper.convert_from(*declared)) {
            std::fprintf(err, "tabdump: cannot convert %s to %s: %s\n", std::string(declared->name).c_str(),
                         std::string(options.encoding->name).c_str(), std::strerror(errno));
            dclose(table);
            return kStatusUsage;
        }
    const int result = options.schema ? dumper.schema() : dumper.records();
    dseterr(0);
    dclose(table);
    return result;
}

}  // namespace

int run(const Options &options, std::FILE *out, std::FILE *err) {
    const int16_t status = dinit(kHandleTable, date_form(options).library_format);
    if (status != 0) {
        report(err, options.path, "cannot start the table library", "", status);
        return kStatusTable;
    }
    const int result = dump_table(options, out, err);
    dseterr(0);
    dexit();
    return result;
}

}  // namespace tabdump
