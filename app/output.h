// The converter's console output.  Every message goes to standard output as
// one line, through stdio's buffer (an exit's message may go to standard
// error): the per-record progress line is on the path of every input line,
// so it is formatted here without printf and never flushed by itself.
#ifndef TABLOAD_OUTPUT_H
#define TABLOAD_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tabload {

// The text and a newline.
void print_line(std::string_view text);
// A message and its value on one line: "Failed to open file " + path.
void print_line(std::string_view text, std::string_view value);
// A message and a decimal number on one line.
void print_line(std::string_view text, int64_t number);
// Room for the decimal text of any int64_t.
using NumberText = char[24];
// The number's decimal digits, in buf.
std::string_view number_text(int64_t number, NumberText &buf);
// The three pieces and a newline, on the stream.
void write_line(std::FILE *stream, std::string_view text, std::string_view value, std::string_view tail);
// "Record n".
void print_record(int64_t number);

}  // namespace tabload

#endif
