// The conversion's course: open the input, start the library, create the
// table from the scan when the output is not a file that may be read and
// written, open it, declare the encoding, load the records, close the table
// and stop the library.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "conversion.h"
#include "creation.h"
#include "db.h"
#include "input.h"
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

    if (const int16_t started = db_init(); started != 0) {
        Reason().text("the table library did not start: ").code(started).say();
        return report(Exit::LibraryStart);
    }

    if (access(options_.output, R_OK | W_OK) != 0) {
        const Exit created = options_.schema ? create_from_schema() : create_table();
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
    tell_changes();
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
    return Exit::Done;
}

Exit Conversion::create_table() {
    FieldList scanned;  // released once the table is created
    AppArray<int64_t> longest_lines;  // -m: the line of each field's longest value
    ScanChoices choices{options_.header, options_.modern};
    // -m: a column too wide for the dialect's character fields becomes a
    // memo field rather than refusing the table.
    DialectLimits limits{};
    if (options_.modern && dlimits(options_.dialect, &limits) == 0) choices.memo_above = limits.max_c_width;
    if (const Exit done = scan_fields(choices, options_.silent, scanned, longest_lines); done != Exit::Done)
        return done;
    if (const int16_t created = db_create(options_.output, scanned, options_.dialect, options_.modern);
        created != 0) {
        explain_creation_refusal(options_.output, scanned, options_.dialect, created,
                                 options_.modern ? longest_lines.data() : nullptr);
        return report(Exit::CreateRefused, options_.output);
    }
    return Exit::Done;
}

Exit Conversion::scan_fields(const ScanChoices &choices, bool silent, FieldList &scanned,
                             AppArray<int64_t> &longest_lines) {
    switch (scan_input(*input_, silent, choices, scanned, longest_lines)) {
        case ScanStatus::Done: return Exit::Done;
        case ScanStatus::NoMemory:
            Reason().text("cannot scan ").text(input_name_).text(": ").os(ENOMEM).say();
            return report(Exit::ScanNoMemory);
        case ScanStatus::ReadError: break;
        case ScanStatus::QuoteOpen: {
            // Nothing is created from an input whose last record is cut off.
            Reason why;
            why.text("cannot create ").text(options_.output).text(": ");
            tell_open_quote(why, *input_);
            why.say();
            return report(Exit::CreateRefused, options_.output);
        }
    }
    Reason().text("cannot read ").text(input_name_).text(": ").os(input_->error()).say();
    return report(Exit::InputUnreadable, options_.input);
}

Exit Conversion::open_table() {
    int16_t status = 0;
    // -m loads memo fields: their memo file is opened with the table.
    const uint16_t memo = options_.modern ? OPEN_MEMO : 0;
    const OpenStep failed = db_open_fields(options_.output, options_.dialect, uint16_t(commit_bits_ | memo),
                                           modern_, table_, fields_, status);
    if (failed == OpenStep::Done) return Exit::Done;
    Reason why;
    // The table is there and only its memo file is missing or damaged: the
    // reason says it is the memo file.
    const bool memo_file = memo != 0 && failed == OpenStep::Open && (status == DE_NOFILE || status == DE_MEMOFILE) &&
                           access(options_.output, F_OK) == 0;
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
    if (!db_opens(options_.output, OPEN_FAMILY)) return;
    const int version = db_version_byte(options_.output);
    Reason hint;
    hint.text("hint: ").text(options_.output).text(" is a table of the dBASE family that -m appends to");
    for (const MemoDialect &d : kMemoDialects)
        if (version == d.version && db_opens(options_.output, d.dialect))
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
