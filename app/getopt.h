// The converter's option parser.  It never permutes the argument list: the
// options end at the first argument that is not an option, so what follows a
// file name is left alone.  Its state lives in one object per parse, so it
// never meets the C library's getopt, optind or optarg.
#ifndef TABLOAD_GETOPT_H
#define TABLOAD_GETOPT_H

namespace tabload {

class Getopt {
public:
    // Returns the next option character, '?' for an unknown option or one
    // whose argument is missing (reported on standard error while opterr is
    // nonzero), or -1 when the options are over.  A letter followed by ':'
    // in the option string takes an argument.
    int next(int argc, char *const argv[], const char *optstring);
    // The next call starts on a new argument, argv[optind] (not within a
    // group of letters).
    bool at_argument_start() const { return position_ == 1; }

    int optind = 1;                // index of the next argument to look at
    const char *optarg = nullptr;  // argument of the option just returned
    int opterr = 1;                // report errors on standard error
    int optopt = 0;                // the option character looked at last

private:
    int position_ = 1;  // next option character within argv[optind]
};

}  // namespace tabload

#endif
