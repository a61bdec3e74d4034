// The converter: the command line, then the conversion.  main() only calls
// tabload_main, so tests can run the whole converter in their own process.
// Every end returns its exit status (the rows of exits.h) up to main; what
// an end leaves of the table and the library is said in conversion.h.
#ifndef TABLOAD_TABLOAD_H
#define TABLOAD_TABLOAD_H

#include <cstdint>

namespace tabload {

struct Encoding;

// What the command line asks for.
struct Options {
    const char *input = nullptr;  // "-": standard input
    const char *output = nullptr;
    char delimiter = ',';
    bool silent = false;
    uint8_t dialect = 1;                 // of the table created or opened: 1 to 9
    bool header = false;                 // -H: the first line holds the field names
    bool modern = false;                 // -m: the modern rules of types and values
    const char *commit = nullptr;        // -c, "each" or "end"; null: TABLOAD_COMMIT says
    const Encoding *encoding = nullptr;  // -e; null: none declared
    const char *schema = nullptr;        // --schema: the file of the fields; null: the scan infers them
};

// The conversion after the options: open the input, start the library,
// create the table from a scan when there is none, open it, load, close.
// Gives the exit status.
int run_conversion(const Options &options);

}  // namespace tabload

// The whole program: options, banner, conversion; gives the exit status.
int tabload_main(int argc, char **argv);

#endif
