// The converter: the command line, then the conversion.  main() only calls
// tabload_main, so tests can run the whole converter in their own process.
// Fatal ends return their exit status up to main without closing what is
// open (the loader's own fatal ends close the table first).
#ifndef TABLOAD_TABLOAD_H
#define TABLOAD_TABLOAD_H

namespace tabload {

// What the command line asks for.
struct Options {
    const char *input = nullptr;
    const char *output = nullptr;
    char delimiter = ',';
    bool silent = false;
};

// The conversion after the options: open the input, start the library,
// create the table from a scan when there is none, open it, load, close.
int run_conversion(const Options &options);

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoInputName = 1;
inline constexpr int kExitNoOutputName = 2;
inline constexpr int kExitInput = 3;
inline constexpr int kExitLibrary = 4;
inline constexpr int kExitScan = 5;
inline constexpr int kExitCreate = 6;
inline constexpr int kExitClose = 6;
inline constexpr int kExitOpen = 7;
inline constexpr int kExitSetting = 8;  // TABLOAD_COMMIT holds a value it does not know

}  // namespace tabload

// The whole program: options, banner, conversion; gives the exit status.
int tabload_main(int argc, char **argv);

#endif
