// Helpers of tabdump's tests: tables made through the library, tabdump run
// in-process with its output captured, and programs run as child processes.
#ifndef TABDUMP_TEST_HELPERS_H
#define TABDUMP_TEST_HELPERS_H

#include <string>
#include <vector>

#include "tabdb.h"

namespace tabdump_test {

struct Captured {
    int status;
    std::string out;
    std::string err;
};

FieldSpec field(const char *name, char type, int16_t width, int16_t decimals = 0);

// Creates a table in a dialect (1 to 9, optionally | CREATE_TABLEFLAG) and
// appends one record per row: each value is put by its field's type (a text
// for C and D, a number for N, the first character for L); an empty value
// blanks the field, and a value that starts with '=' stores the rest as the
// field's raw text.  With CREATE_MEMO in the dialect the memo file is made
// too and an M field's value is its memo text.  Starts and stops the
// library; throws on any library failure.
void make_table(const std::string &path, std::vector<FieldSpec> fields,
                const std::vector<std::vector<std::string>> &rows, uint16_t dialect = 1);

// tabdump's command line and run, in this process.
Captured dump(const std::vector<std::string> &args);

// A program run as a child process with the given arguments, in a folder.
Captured run_program(const std::string &program, const std::vector<std::string> &args,
                     const std::string &folder);

// `first | second`, both run as child processes in the folder, through a
// pipe: first's status and standard error, and second's run.
struct Piped {
    int first_status = -1;
    std::string first_err;
    Captured second{-1, {}, {}};
};
Piped run_pipeline(const std::string &first, const std::vector<std::string> &first_args, const std::string &second,
                   const std::vector<std::string> &second_args, const std::string &folder);

// The programs the build made.
inline const std::string kTabload = TABLOAD_PROGRAM;
inline const std::string kTabdump = TABDUMP_PROGRAM;
// The repository, for its example files.
inline const std::string kSourceDir = SOURCE_DIR;

// Standard delimited text: quoted fields with doubled quotes, LF line ends.
std::vector<std::vector<std::string>> parse_delimited(const std::string &text, char delimiter);

}  // namespace tabdump_test

#endif
