// tabdump: writes a dBASE table as delimited text on standard output.
#include "tabdump.h"

int main(int argc, char **argv) {
    tabdump::Options options;
    switch (tabdump::parse_options(argc, argv, options, stdout, stderr)) {
    case tabdump::Parsed::Run: break;
    case tabdump::Parsed::Done: return tabdump::kStatusOk;
    case tabdump::Parsed::Refused: return tabdump::kStatusUsage;
    }
    return tabdump::run(options, stdout, stderr);
}
