// The conversion's course: open the input, start the library, create the
// table from the scan when the output is not a file that may be read and
// written (or as --create, --overwrite and --append say), open it, declare
// the encoding, load the records, close the table (under --overwrite, put
// it in the old one's place) and stop the library.  A dry run stops after
// the scan, or the open, and prints the fields.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "conversion.h"
#include "creation.h"
#include "db.h"
#include "file_io.h"
#include "input.h"
#include "output.h"
#include "reasons.h"
#include "scan.h"

namespace tabload {

namespace {

// What each step of the open sequence failed to do, for the reason line.
constexpr std::string_view kOpenSteps[] = {
    "",                          // Done
    "cannot open ",              // Open
    "cannot read the fields of ",  // Fields
    "cannot read the fields of ",  // Memory
};
static_assert(std::size(kOpenSteps) == size_t(OpenStep::Memory) + 1);

// The version bytes of dBASE IV and FoxPro tables with memo fields, and the
// dialects whose default open takes them.
struct MemoDialect {
    int version;
    uint16_t dialect;
};
constexpr MemoDialect kMemoDialects[] = {{0x8B, 2}, {0xF5, 4}};

// The refusals of the default open that a table of another program of the
// family meets: its version byte, its header's length, its field types,
// widths and record length.
constexpr int16_t kKindRefusals[] = {DE_NOTTABLE, DE_HDRLEN, DE_FIELDTYPE, DE_WIDTH, DE_RECLEN};
bool refuses_kind(int16_t status) {
    for (int16_t code : kKindRefusals)
        if (status == code) return true;
    return false;
}

}  // namespace

Exit Conversion::run() {
    // -c wins over the variable; the option loop refused any other text.
    const char *commit = options_.commit ? options_.commit : std::getenv("TABLOAD_COMMIT");
    if (!db_commit_bits(commit, commit_bits_)) return report(Exit::CommitSetting, commit);

    if (options_.schema)
        if (const Exit read = read_schema_file(); read != Exit::Done) return read;

    if (const Exit opened = open_input(); opened != Exit::Done) return opened;
    if (const Exit opened = open_transcoder(); opened != Exit::Done) return opened;

    if (const int16_t started = db_init(); started != 0) {
        Reason().text("the table library did not start: ").code(started).say();
        return report(Exit::LibraryStart);
    }

    if (options_.progress) {
        uint64_t size = 0;
        progress_.start(regular_file_size(file_.get(), size) ? size : 0);
    }
    bool create = false;
    if (const Exit chosen = choose_output(create); chosen != Exit::Done) return chosen;
    if (options_.dry_run) {
        const Exit dry = dry_run(create);
        end_progress_line();  // the scan's, before the shell's prompt
        return dry;
    }
    if (create) {
        FieldList schema_created;  // --schema: released once the table is created
        const Exit created = options_.schema ? create_from_schema(path_, schema_created) : create_table();
        if (created != Exit::Done) return created;
        created_ = true;
    }

    if (const Exit opened = open_table(); opened != Exit::Done) return opened;

    if (options_.schema && !created_)
        if (const Exit checked = check_schema(); checked != Exit::Done) return checked;

    if (const Exit declared = declare_encoding(); declared != Exit::Done) return declared;

    if (const Exit loaded = load(); loaded != Exit::Done) return loaded;

    if (const int16_t closed = db_close(table_, stop_status_); closed != 0) {
        Reason().text("cannot close ").text(options_.output).text(": ").code(closed).say();
        return report(Exit::CloseFailed, options_.output);
    }
    table_ = -1;
    if (path_ != options_.output)
        if (const int error = replacement_.commit(); error != 0) {
            Reason().text("cannot put the new table in place of ").text(options_.output).text(": ").os(error).say();
            return report(Exit::CloseFailed, options_.output);
        }
    tell_changes();
    if (options_.progress) progress_.finish(records_, input_->consumed(), options_.output);
    return Exit::Done;
}

Exit Conversion::choose_output(bool &create) {
    const char *output = options_.output;
    path_ = output;
    struct stat st {};
    const bool exists = ::stat(output, &st) == 0;
    const int missing = exists ? 0 : errno;
    switch (options_.mode) {
        case OutputMode::Either:
            // A file that may be read and written is a table to append to.
            create = ::access(output, R_OK | W_OK) != 0;
            return Exit::Done;
        case OutputMode::Create:
            if (exists || missing != ENOENT) {
                Reason why;
                why.text(output);
                if (exists) why.text(" exists; --overwrite replaces it, --append appends to it");
                else why.text(": ").os(missing);
                why.say();
                return report(Exit::OutputExists, output);
            }
            create = true;
            return Exit::Done;
        case OutputMode::Append:
            if (!exists) {
                Reason().text("cannot append to ").text(output).text(": ").os(missing).say();
                return report(Exit::OpenRefused, output);
            }
            create = false;
            return Exit::Done;
        case OutputMode::Overwrite:
            create = true;
            if (!exists) return Exit::Done;
            if (S_ISDIR(st.st_mode)) {
                Reason().text("cannot overwrite ").text(output).text(": ").os(EISDIR).say();
                return report(Exit::CreateRefused, output);
            }
            // A dry run writes nothing, not even the directory: it asks
            // whether the directory could be made.
            if (const int error = options_.dry_run ? Replacement::refusal(output) : replacement_.start(output);
                error != 0) {
                Reason().text("cannot make a directory for the new table beside ").text(output).text(": ").os(error).say();
                return report(Exit::CreateRefused, output);
            }
            if (!options_.dry_run) path_ = replacement_.path();
            return Exit::Done;
    }
    return Exit::Done;
}

Exit Conversion::open_transcoder() {
    if (!options_.from || options_.from == options_.encoding) return Exit::Done;
    if (!transcoder_.open(*options_.from, *options_.encoding)) {
        Reason()
            .text("cannot convert ")
            .text(options_.from->name)
            .text(" to ")
            .text(options_.encoding->name)
            .text(": ")
            .os(errno)
            .say();
        return report(Exit::OptionRefused);
    }
    return Exit::Done;
}

Exit Conversion::open_input() {
    input_name_ = input_name(options_.input);
    const OpenedInput opened = tabload::open_input(options_.input);
    if (opened.failure != OpenedInput::Failure::None) {
        Reason why;
        switch (opened.failure) {
            case OpenedInput::Failure::None:
            case OpenedInput::Failure::Open:
            case OpenedInput::Failure::Read: why.text("cannot read ").text(input_name_); break;
            case OpenedInput::Failure::Make:
            case OpenedInput::Failure::Copy:
                why.text("cannot copy ").text(input_name_).text(" to a temporary file in ").text(temporary_directory());
                break;
        }
        why.text(": ").os(opened.error).say();
        return report(Exit::InputUnreadable, options_.input);
    }
    file_.reset(opened.file);
    input_.emplace(file_.get(), options_.delimiter, modern_);
    input_->leave_out(options_.skip, options_.comments, options_.comment);
    return Exit::Done;
}

Exit Conversion::scan_fields(bool modern, bool silent, FieldList &scanned, AppArray<int64_t> &longest_lines,
                             AppArray<int64_t> &widths) {
    ScanChoices choices;
    choices.header = options_.header;
    choices.modern = modern;
    choices.decimal_comma = options_.decimal_comma;
    choices.transcoder = transcoder_.is_open() ? &transcoder_ : nullptr;
    choices.widths = &widths;
    choices.progress = options_.progress ? &progress_ : nullptr;
    // -m making a table's fields (not sizing --schema's): a column too wide
    // for the dialect's character fields becomes a memo field rather than
    // refusing the table, unless --cut asks for it to be cut.
    DialectLimits limits{};
    const bool limited = dlimits(options_.dialect, &limits) == 0;
    if (options_.modern && !options_.schema && !options_.cut && limited) choices.memo_above = limits.max_c_width;
    switch (scan_input(*input_, silent || options_.dry_run, choices, scanned, longest_lines)) {
        case ScanStatus::Done: break;
        case ScanStatus::NoMemory:
            Reason().text("cannot scan ").text(input_name_).text(": ").os(ENOMEM).say();
            return report(Exit::ScanNoMemory);
        case ScanStatus::ReadError:
            Reason().text("cannot read ").text(input_name_).text(": ").os(input_->error()).say();
            return report(Exit::InputUnreadable, options_.input);
        case ScanStatus::QuoteOpen: {
            // Nothing is created from an input whose last record is cut off.
            Reason why;
            why.text("cannot create ").text(options_.output).text(": ");
            tell_open_quote(why, *input_);
            why.say();
            return report(Exit::CreateRefused, options_.output);
        }
    }
    // --cut: a text field no wider than the dialect's, so that the load
    // cuts the longer values.
    if (options_.cut && limited)
        for (size_t f = 0; f < scanned.size(); ++f)
            if ((scanned[f].type & 0xFF) == FIELD_CHARACTER && scanned[f].width > limits.max_c_width)
                scanned[f].width = limits.max_c_width;
    return Exit::Done;
}

Exit Conversion::create_table() {
    FieldList scanned;                // released once the table is created
    AppArray<int64_t> longest_lines;  // -m: the line of each field's longest value
    AppArray<int64_t> widths;         // each field's width before the clamp
    if (const Exit scanned_input = scan_fields(options_.modern, options_.silent, scanned, longest_lines, widths);
        scanned_input != Exit::Done)
        return scanned_input;
    if (const int16_t created = db_create(path_, scanned, options_.dialect, options_.modern); created != 0) {
        explain_creation_refusal(options_.output, scanned, options_.dialect, created,
                                 options_.modern ? longest_lines.data() : nullptr, widths.data());
        return report(Exit::CreateRefused, options_.output);
    }
    return Exit::Done;
}

namespace {

// The name of the scratch table a dry run has the library judge.
constexpr std::string_view kScratchName = "dry-run.dbf";

// The fields in tabdump -S's form, which --schema reads, one a line:
// NAME,TYPE,WIDTH,DECIMALS, a name that holds a comma or a double quote in
// double quotes with its quotes doubled.
void print_schema(const FieldList &fields) {
    for (size_t f = 0; f < fields.size(); ++f) {
        const FieldSpec &field = fields[f];
        const char type[] = {',', char(field.type & 0xFF), ','};
        NumberText width, decimals;
        const std::string_view name(field.name, strnlen(field.name, sizeof field.name));
        if (name.find_first_of(",\"") == std::string_view::npos) {
            std::fwrite(name.data(), 1, name.size(), stdout);
        } else {
            std::putc('"', stdout);
            for (const char c : name) {
                if (c == '"') std::putc('"', stdout);
                std::putc(c, stdout);
            }
            std::putc('"', stdout);
        }
        std::fwrite(type, 1, sizeof type, stdout);
        const std::string_view w = number_text(uint16_t(field.width), width);
        std::fwrite(w.data(), 1, w.size(), stdout);
        print_line(",", number_text(field.decimals, decimals));
    }
}

}  // namespace

Exit Conversion::dry_run(bool create) {
    if (!create) {
        // The table's own fields, which an append keeps (under --schema,
        // once they are found to be the schema's).
        if (const Exit opened = open_table(); opened != Exit::Done) return opened;
        if (options_.schema)
            if (const Exit checked = check_schema(); checked != Exit::Done) return checked;
        print_schema(fields_);
        keep_appended();
        return Exit::Done;
    }
    // What creation would refuse, as it would say it: the library judges a
    // scratch table in the temporary directory, which goes with it.
    Replacement scratch;
    char scratch_table[PATH_MAX];
    const bool fits = size_t(std::snprintf(scratch_table, sizeof scratch_table, "%s/%s", temporary_directory(),
                                           kScratchName.data())) < sizeof scratch_table;
    if (const int error = fits ? scratch.start(scratch_table) : ENAMETOOLONG; error != 0) {
        Reason().text("cannot try the fields in ").text(temporary_directory()).text(": ").os(error).say();
        return report(Exit::CreateRefused, options_.output);
    }
    FieldList tried;
    if (options_.schema) {
        if (const Exit created = create_from_schema(scratch.path(), tried); created != Exit::Done) return created;
        if (const Exit placed = try_output(tried); placed != Exit::Done) return placed;
        print_schema(tried);
        return Exit::Done;
    }
    FieldList scanned;
    AppArray<int64_t> longest_lines, widths;
    if (const Exit scanned_input = scan_fields(options_.modern, options_.silent, scanned, longest_lines, widths);
        scanned_input != Exit::Done)
        return scanned_input;
    if (!tried.allocate(scanned.size())) {
        Reason().text("cannot scan ").text(input_name_).text(": ").os(ENOMEM).say();
        return report(Exit::ScanNoMemory);
    }
    if (scanned.size() > 0) std::memcpy(tried.data(), scanned.data(), scanned.size() * sizeof(FieldSpec));
    if (const int16_t created = db_create(scratch.path(), tried, options_.dialect, options_.modern); created != 0) {
        explain_creation_refusal(options_.output, scanned, options_.dialect, created,
                                 options_.modern ? longest_lines.data() : nullptr, widths.data());
        return report(Exit::CreateRefused, options_.output);
    }
    if (const Exit placed = try_output(tried); placed != Exit::Done) return placed;
    print_schema(tried);
    return Exit::Done;
}

Exit Conversion::try_output(const FieldList &fields) {
    // Under --overwrite the directory beside the output was asked already.
    if (options_.mode == OutputMode::Overwrite && ::access(options_.output, F_OK) == 0) return Exit::Done;
    const int16_t code = creation_refusal(options_.output);
    if (code == 0) return Exit::Done;
    explain_creation_refusal(options_.output, fields, options_.dialect, code);
    return report(Exit::CreateRefused, options_.output);
}

Exit Conversion::open_table() {
    // What would only come back as the library's code: a directory, or an
    // empty file, which holds no table.
    struct stat st {};
    if (::stat(path_, &st) == 0 && (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0))) {
        Reason why;
        why.text("cannot open ").text(options_.output).text(": ");
        if (S_ISDIR(st.st_mode)) why.os(EISDIR);
        else why.text("the file is empty, not a table; --overwrite replaces it");
        why.say();
        return report(Exit::OpenRefused, options_.output);
    }
    // --append to a file that may not be read and written.
    if (::access(path_, R_OK | W_OK) != 0) {
        Reason().text("cannot append to ").text(options_.output).text(": ").os(errno).say();
        return report(Exit::OpenRefused, options_.output);
    }
    int16_t status = 0;
    // -m loads memo fields: their memo file is opened with the table.
    const uint16_t memo = options_.modern ? OPEN_MEMO : 0;
    const OpenStep failed = db_open_fields(path_, options_.dialect, uint16_t(commit_bits_ | memo), modern_, table_,
                                           fields_, status);
    if (failed == OpenStep::Done) return Exit::Done;
    Reason why;
    // The table is there and only its memo file is missing or damaged: the
    // reason says it is the memo file.
    const bool memo_file = memo != 0 && failed == OpenStep::Open && (status == DE_NOFILE || status == DE_MEMOFILE) &&
                           access(path_, F_OK) == 0;
    why.text(memo_file ? "cannot open the memo file of " : kOpenSteps[size_t(failed)]);
    why.text(options_.output).text(" in dialect ").number(options_.dialect).text(": ");
    if (failed == OpenStep::Memory) why.os(ENOMEM);
    else why.code(status);
    why.say();
    if (failed == OpenStep::Open && !modern_ && refuses_kind(status)) hint_family_table();
    return report(Exit::OpenRefused, options_.output);
}

// A table that another program of the dBASE family wrote opens under -m;
// the two memo version bytes that a dialect of the default open takes name
// that dialect too.
void Conversion::hint_family_table() const {
    if (!db_opens(path_, OPEN_FAMILY)) return;
    const int version = db_version_byte(path_);
    Reason hint;
    hint.text("hint: ").text(options_.output).text(" is a table of the dBASE family that -m appends to");
    for (const MemoDialect &d : kMemoDialects)
        if (version == d.version && db_opens(path_, d.dialect))
            hint.text(", and so does -D ").number(d.dialect);
    hint.say();
}

int run_conversion(const Options &options) {
    Conversion conversion(options);
    const Exit exit = conversion.run();
    // A completed run ends with the status of the library's stop, which is
    // 0 with the converter's start.
    return exit == Exit::Done ? conversion.stop_status() : status_of(exit);
}

}  // namespace tabload
