#include <unistd.h>

#include <cstdio>

#include "tabload.h"

int main(int argc, char **argv) {
    // Without -s every record prints a line: into a file or a pipe they go
    // out in blocks of 64 KiB, not of the stream's default few KiB, so the
    // lines cost a few system calls rather than one per page.  A terminal
    // keeps its line buffering.  The buffer's pages are touched only when
    // something is printed.
    static char out[64 << 10];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, out, _IOFBF, sizeof out);
    return tabload_main(argc, argv);
}
