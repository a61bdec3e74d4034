// How a run of the converter ends: one row per end, with its exit status and
// its message.  Every end of the program names its row here, so a status and
// its text are written once.  A message is the row's text, the value the end
// names (a path, a status, a setting) and the row's tail, as one line.
#ifndef TABLOAD_EXITS_H
#define TABLOAD_EXITS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabload {

enum class Exit : uint8_t {
    Done,             // the conversion is done
    Version,          // -v, --version
    Help,             // -h, --help: the option loop writes the help text
    NoInputName,      // no -i
    NoOutputName,     // no -o
    CommitSetting,    // TABLOAD_COMMIT holds a value it does not know; the value
    CommitOption,     // -c names no commit setting; its argument
    DialectSetting,   // -D names no dialect; its argument
    EncodingSetting,  // -e names no encoding; the option loop writes the line with the known names
    OptionRefused,    // an option's argument or its company is refused; the option loop writes the line
    InputUnreadable,  // the input cannot be opened or read; its path
    LibraryStart,     // the library does not start
    ScanNoMemory,     // the scan ran out of memory
    CreateRefused,    // the table cannot be created; its path
    OpenRefused,      // the table cannot be opened or its field list read; its path
    EncodingRefused,  // -e's encoding cannot be declared for the table; its path
    MemoField,        // a value met a memo field
    RecordRefused,    // an append failed; the append's status
    HeaderNamesNoField,  // -H, appending: no column of the header names a field; the table's path
    LoadNoMemory,     // the load ran out of memory
    CloseFailed,      // the final close failed; the table's path
    OutputExists,     // --create: the output exists; its path
    SchemaOption,     // --schema names no file
    SchemaRefused,    // the --schema file cannot be read, is no field list, or is not the existing table's; the reason line says which
    QuoteOpen,        // -m, appending: the input ends inside a quoted field; its path
};

enum class Stream : uint8_t { Out, Err };

struct ExitRow {
    Exit exit;
    uint8_t status;
    Stream stream;
    std::string_view text;  // empty: no message
    std::string_view tail;  // after the value
};

inline constexpr std::array kExits = {
    ExitRow{Exit::Done, 0, Stream::Out, "", ""},
    ExitRow{Exit::Version, 0, Stream::Out, "Version 1.0 Quillfen", ""},
    ExitRow{Exit::Help, 0, Stream::Out, "", ""},
    ExitRow{Exit::NoInputName, 1, Stream::Out, "missing -i<infile>", ""},
    ExitRow{Exit::NoOutputName, 2, Stream::Out, "missing -o<outfile>", ""},
    ExitRow{Exit::CommitSetting, 8, Stream::Err, "tabload: TABLOAD_COMMIT must be \"each\" or \"end\", not \"", "\""},
    ExitRow{Exit::CommitOption, 8, Stream::Err, "tabload: -c must be \"each\" or \"end\", not \"", "\""},
    ExitRow{Exit::DialectSetting, 8, Stream::Err, "tabload: -D must name a dialect from 1 to 9, not \"", "\""},
    ExitRow{Exit::EncodingSetting, 8, Stream::Err, "", ""},
    ExitRow{Exit::OptionRefused, 8, Stream::Err, "", ""},
    ExitRow{Exit::InputUnreadable, 3, Stream::Out, "can't read input file: ", ""},
    ExitRow{Exit::LibraryStart, 4, Stream::Out, "Failed to initialize the database manager", ""},
    ExitRow{Exit::ScanNoMemory, 5, Stream::Out, "Failed while scanning input file", ""},
    ExitRow{Exit::CreateRefused, 6, Stream::Out, "Failed to create file ", ""},
    ExitRow{Exit::OpenRefused, 7, Stream::Out, "Failed to open file ", ""},
    ExitRow{Exit::EncodingRefused, 6, Stream::Out, "Failed to declare the encoding of ", ""},
    ExitRow{Exit::MemoField, 5, Stream::Out, "Memo field discovered; fatal error!", ""},
    ExitRow{Exit::RecordRefused, 6, Stream::Out, "Failed insert char field ", ""},
    ExitRow{Exit::HeaderNamesNoField, 6, Stream::Out, "No column of the header names a field of ", ""},
    ExitRow{Exit::LoadNoMemory, 5, Stream::Out, "Error allocating memory for load", ""},
    ExitRow{Exit::CloseFailed, 6, Stream::Out, "Failed to close file ", ""},
    ExitRow{Exit::OutputExists, 9, Stream::Out, "Output file exists: ", ""},
    ExitRow{Exit::SchemaOption, 8, Stream::Err, "tabload: --schema must name a file", ""},
    ExitRow{Exit::SchemaRefused, 8, Stream::Err, "", ""},
    ExitRow{Exit::QuoteOpen, 6, Stream::Out, "Unclosed quoted field in ", ""},
};

// The rows stand in the order of the enumeration, so a row is found by its
// index.
constexpr bool rows_in_order() {
    for (size_t i = 0; i < kExits.size(); ++i)
        if (size_t(kExits[i].exit) != i) return false;
    return true;
}
static_assert(rows_in_order(), "kExits must list every Exit once, in order");
static_assert(size_t(Exit::QuoteOpen) + 1 == kExits.size(), "kExits must list every Exit");

constexpr const ExitRow &exit_row(Exit exit) { return kExits[size_t(exit)]; }
constexpr int status_of(Exit exit) { return exit_row(exit).status; }

// Writes the row's message with the value it names (nothing for a row
// without one) and gives the exit back, so an end reads
// `return report(Exit::OpenRefused, path);`.
Exit report(Exit exit, std::string_view value = {});
Exit report(Exit exit, int64_t value);

}  // namespace tabload

#endif
