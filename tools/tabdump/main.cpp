// tabdump: writes a dBASE table as delimited text on standard output.
#include "tabdump.h"

int main(int argc, char **argv) {
    tabdump::Options options;
    if (!tabdump::parse_options(argc, argv, options, stderr)) return tabdump::kStatusUsage;
    return tabdump::run(options, stdout, stderr);
}
