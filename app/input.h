// The input of a conversion, opened so that it can be read from its start
// as often as the passes need: a file is read as it is; "-" names standard
// input; an input that cannot be rewound (a pipe, a FIFO, a terminal) is
// first copied to a temporary file, so that create mode can scan it.
//
// The copy is made with mkstemp (mode 0600) in $TMPDIR, or /tmp when that
// is unset or empty, and its name is removed at once: the open file is
// all there is of it, so it is gone when the conversion closes its input,
// and also when the process ends any other way.
#ifndef TABLOAD_INPUT_H
#define TABLOAD_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tabload {

// The input's name in the lines that say why a run failed.
std::string_view input_name(const char *path);
// The directory a temporary copy goes to.
const char *temporary_directory();

struct OpenedInput {
    enum class Failure : uint8_t {
        None,
        Open,  // the input cannot be opened
        Read,  // reading it for the copy failed
        Make,  // no temporary file can be made
        Copy,  // writing the copy failed (the disk is full)
    };
    std::FILE *file = nullptr;  // the caller's to close; null on a failure
    Failure failure = Failure::None;
    int error = 0;  // errno of the failure
};

OpenedInput open_input(const char *path);

}  // namespace tabload

#endif
