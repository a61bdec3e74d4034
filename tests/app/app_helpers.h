// Helpers of the converter's tests: running tabload (the built program, or
// tabload_main in a forked copy of the test), building the table file a run
// should write, and making tables with the library for append runs.
#ifndef TABLOAD_TESTS_APP_HELPERS_H
#define TABLOAD_TESTS_APP_HELPERS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tabdb.h"

namespace apptest {

// The banner every run prints unless silent.
inline constexpr const char *kBanner =
    "TABLOAD -- delimited text to dBASE table converter, Quillfen\n"
    "   Version 1.0 (2026), free software under the MIT License\n";

struct Run {
    std::string out;
    std::string err;
    int status = -1;
};

// The built tabload and the repository root, from the test's environment.
std::string tabload_bin();
std::string source_dir();

// Runs the program with these arguments (argument 0 is the program's path)
// in the directory dir; captures both streams and the exit status.
Run run_tabload(const std::vector<std::string> &args, const std::string &dir);

// As run_tabload, after child_setup in the child just before the exec
// (which may set its standard input, its environment, its limits), with
// feed run in this process while the program runs (which may write what
// the program reads).
Run run_tabload_with(const std::vector<std::string> &args, const std::string &dir,
                     const std::function<void()> &child_setup, const std::function<void()> &feed);

// Runs tabload_main in a forked copy of this process, in dir, after setup
// (which may arm faults); argument 0 is "tabload".
Run run_in_process(const std::vector<std::string> &args, const std::string &dir,
                   const std::function<void()> &setup = {});

// Whatever fn writes to standard output (standard error) while it runs.
std::string capture_stdout(const std::function<void()> &fn);
std::string capture_stderr(const std::function<void()> &fn);

FieldSpec field(const char *name, char type, int16_t width, int16_t decimals = 0);

// The bytes of a dialect-1 table with these fields (names as given,
// upper case) and records (each the deletion flag and the fields' texts),
// date bytes 0, ending in 0x1A.
std::vector<uint8_t> table_bytes(const std::vector<FieldSpec> &fields,
                                 const std::vector<std::string> &records, uint8_t version = 0x03);
// A table file's bytes with its date of last update (bytes 1 to 3) zeroed.
std::vector<uint8_t> without_date(std::vector<uint8_t> bytes);

// Creates an empty dialect-1 table with the library (started and stopped
// here); fails the test on a refusal.
void make_table(const std::string &path, std::vector<FieldSpec> fields);

// The printable form of a byte string, for failure messages.
std::string show(const std::vector<uint8_t> &bytes);

}  // namespace apptest

#endif
