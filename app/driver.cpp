// The conversion: open the input, start the library, create the table from
// the scan when the output is not a file that may be read and written, open
// it, load the records, close the table and stop the library.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "alloc.h"
#include "db.h"
#include "line_reader.h"
#include "load.h"
#include "output.h"
#include "scan.h"
#include "state.h"
#include "tabload.h"

namespace tabload {

int run_conversion(const Options &options) {
    // A run in the same process before this one may have left its list.
    app_free(app_fields);
    app_fields = nullptr;
    app_table = -1;
    app_field_count = 0;

    if (!db_commit_setting_from_env()) {
        std::fprintf(stderr, "tabload: TABLOAD_COMMIT must be \"each\" or \"end\", not \"%s\"\n",
                     std::getenv("TABLOAD_COMMIT"));
        return kExitSetting;
    }

    std::FILE *file = std::fopen(options.input, "r");
    if (!file) {
        print_line("can't read input file: ", options.input);
        return kExitInput;
    }
    LineReader input(file);

    if (db_init() != 0) {
        print_line("Failed to initialize the database manager");
        return kExitLibrary;
    }

    if (access(options.output, R_OK | W_OK) != 0) {
        FieldSpec *scanned = nullptr;
        switch (scan_input(input, options.delimiter, options.silent, &scanned)) {
            case ScanStatus::Done: break;
            case ScanStatus::NoMemory:
                print_line("Failed while scanning input file");
                return kExitScan;
            case ScanStatus::ReadError:
                print_line("can't read input file: ", options.input);
                return kExitInput;
        }
        app_fields = scanned;
        if (db_create(options.output, app_field_count, scanned) != 0) {
            print_line("Failed to create file ", options.output);
            return kExitCreate;
        }
        app_free(scanned);
        app_fields = nullptr;
    }

    app_fields = db_open_fields(options.output);
    if (!app_fields) {
        print_line("Failed to open file ", options.output);
        return kExitOpen;
    }

    // The loader's statuses are the exit statuses; it prints its own
    // messages but for a read error, which names the input.
    if (const int loaded = load_records(input, options.delimiter, options.silent, app_field_count, app_fields);
        loaded != kLoadDone) {
        if (loaded == kLoadReadError) print_line("can't read input file: ", options.input);
        return loaded;
    }

    int16_t exit_status = 0;
    if (db_close(exit_status) != 0) {
        print_line("Failed to close file ", options.output);
        return kExitClose;
    }
    return exit_status;
}

}  // namespace tabload
