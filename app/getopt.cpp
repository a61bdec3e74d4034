#include "getopt.h"

#include <cstdio>
#include <cstring>

namespace tabload {

namespace {

// Three writes: the program name as the process received it, the message,
// then the option character and a newline.
void report(char *const argv[], const char *message, char c) {
    const char *program = argv[0] ? argv[0] : "";
    std::fputs(program, stderr);
    std::fputs(message, stderr);
    const char tail[2] = {c, '\n'};
    std::fwrite(tail, 1, sizeof tail, stderr);
}

// Where the letter stands in the option string, or null; ':' is never a
// letter, and neither is the string's terminating NUL.
const char *find_letter(const char *optstring, char c) {
    if (c == ':' || c == '\0') return nullptr;
    return std::strchr(optstring, c);
}

}  // namespace

int Getopt::next(int argc, char *const argv[], const char *optstring) {
    if (position_ == 1) {
        if (optind >= argc || !argv[optind] || argv[optind][0] != '-' || argv[optind][1] == '\0')
            return -1;
        if (std::strcmp(argv[optind], "--") == 0) {
            ++optind;
            return -1;
        }
    }
    const char *arg = argv[optind];
    const char c = arg[position_];
    optopt = static_cast<unsigned char>(c);

    const char *entry = find_letter(optstring, c);
    if (!entry) {
        if (opterr) report(argv, ": illegal option -- ", c);
        if (arg[++position_] == '\0') {
            ++optind;
            position_ = 1;
        }
        return '?';
    }

    if (entry[1] == ':') {
        if (arg[position_ + 1] != '\0') {
            optarg = &arg[position_ + 1];
            ++optind;
        } else if (++optind >= argc) {
            if (opterr) report(argv, ": option requires an argument -- ", c);
            position_ = 1;
            return '?';
        } else {
            optarg = argv[optind++];
        }
        position_ = 1;
        return static_cast<unsigned char>(c);
    }

    if (arg[++position_] == '\0') {
        position_ = 1;
        ++optind;
    }
    optarg = nullptr;
    return static_cast<unsigned char>(c);
}

}  // namespace tabload
