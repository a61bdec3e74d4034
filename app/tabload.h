// The converter: the command line, then the conversion.  main() only calls
// tabload_main, so tests can run the whole converter in their own process.
// Every end returns its exit status (the rows of exits.h) up to main; what
// an end leaves of the table and the library is said in conversion.h.
#ifndef TABLOAD_TABLOAD_H
#define TABLOAD_TABLOAD_H

#include <cstdint>

namespace tabload {

struct Encoding;

// What an existing output means: by default a table to append to (a file
// that cannot be read and written is created); the options make it one.
enum class OutputMode : uint8_t {
    Either,     // append to a file that may be read and written, else create
    Create,     // --create: refuse an output that exists
    Overwrite,  // --overwrite: build a new table and put it in the old one's place
    Append,     // --append: refuse an output that does not exist
};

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
    OutputMode mode = OutputMode::Either;
    int64_t skip = 0;                    // --skip: physical lines not read at the start
    bool comments = false;               // --comment: lines that start with `comment` are not read
    char comment = 0;
    bool cut = false;                    // --cut: a text longer than its field is cut to it
    bool decimal_comma = false;          // --decimal-comma: under -m, 1,50 is a number
    const Encoding *from = nullptr;      // --from: the input's encoding, converted to -e's
    bool replace = false;                // --replace: what -e's encoding lacks becomes '?'
    bool dry_run = false;                // --dry-run: print the fields, write nothing
    bool progress = false;               // --progress: progress and summary on standard error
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
