// tabdump: the records of a dBASE table, or its field list, as delimited
// text.  Built on the public tabdb interface only.
#ifndef TABDUMP_H
#define TABDUMP_H

#include <cstdio>
#include <string>
#include <string_view>

namespace tabdump {

// Exit statuses.
constexpr int kStatusOk = 0;
constexpr int kStatusUsage = 1;     // bad command line
constexpr int kStatusTable = 2;     // the library refused the table or a record
constexpr int kStatusOutput = 3;    // standard output could not be written

constexpr char kUsage[] = "Usage: tabdump [-H] [-a] [-d<char>] [-S] table.dbf";

struct Options {
    bool header = false;    // -H: a first line of field names
    bool deleted = false;   // -a: records marked deleted too
    bool schema = false;    // -S: the field list instead of the records
    char delimiter = ',';   // -d
    std::string path;
};

// Reads the arguments after argv[0].  Options may be grouped (-Ha), -d takes
// its character in the same argument or the next, "--" ends the options, and
// options may follow the table's path.  On a bad command line writes the
// reason and the usage line to err and returns false.
bool parse_options(int argc, const char *const *argv, Options &options, std::FILE *err);

// Appends one value to a line of delimited text: as it is, or in double
// quotes with its quotes doubled when it holds the delimiter, a double quote,
// a carriage return or a line feed.
void append_value(std::string &line, std::string_view value, char delimiter);

// Opens the table shared and read only and writes it to out; messages go to
// err.  Returns the exit status.
int run(const Options &options, std::FILE *out, std::FILE *err);

}  // namespace tabdump

#endif
