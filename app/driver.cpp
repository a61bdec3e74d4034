// The conversion's course: open the input, start the library, create the
// table from the scan when the output is not a file that may be read and
// written, open it, load the records, close the table and stop the library.
#include <unistd.h>

#include <cstdlib>

#include "conversion.h"
#include "db.h"
#include "scan.h"

namespace tabload {

Exit Conversion::run() {
    if (!db_open_mode_from_env(open_mode_)) return report(Exit::CommitSetting, std::getenv("TABLOAD_COMMIT"));

    file_.reset(std::fopen(options_.input, "r"));
    if (!file_) return report(Exit::InputUnreadable, options_.input);
    input_.emplace(file_.get());

    if (db_init() != 0) return report(Exit::LibraryStart);

    if (access(options_.output, R_OK | W_OK) != 0)
        if (const Exit created = create_table(); created != Exit::Done) return created;

    if (!db_open_fields(options_.output, open_mode_, table_, fields_))
        return report(Exit::OpenRefused, options_.output);

    if (const Exit loaded = load(); loaded != Exit::Done) return loaded;

    if (db_close(table_, stop_status_) != 0) return report(Exit::CloseFailed, options_.output);
    table_ = -1;
    return Exit::Done;
}

Exit Conversion::create_table() {
    FieldList scanned;  // released once the table is created
    switch (scan_input(*input_, options_.delimiter, options_.silent, scanned)) {
        case ScanStatus::Done: break;
        case ScanStatus::NoMemory: return report(Exit::ScanNoMemory);
        case ScanStatus::ReadError: return report(Exit::InputUnreadable, options_.input);
    }
    if (db_create(options_.output, scanned) != 0) return report(Exit::CreateRefused, options_.output);
    return Exit::Done;
}

int run_conversion(const Options &options) {
    Conversion conversion(options);
    const Exit exit = conversion.run();
    // A completed run ends with the status of the library's stop, which is
    // 0 with the converter's start.
    return exit == Exit::Done ? conversion.stop_status() : status_of(exit);
}

}  // namespace tabload
