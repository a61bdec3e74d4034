/*
 * Formats console lines and hands them to stdio, numbers through to_chars. The print_line forms
 * all end in write_line, which writes its pieces and the newline one after another; print_record
 * builds its line in a local buffer instead.
 */
#include "output.h"

#include <charconv>
#include <cstdio>

namespace tabload {

namespace {

// An empty view may have no address at all: nothing to write.
void put(std::FILE *stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

// The view points into buf and has no NUL after it, so buf must outlive it.
std::string_view number_text(int64_t number, NumberText &buf) {
    const auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
    return std::string_view(buf, size_t(end - buf));
}

void write_line(std::FILE *stream, std::string_view text, std::string_view value, std::string_view tail) {
    put(stream, text);
    put(stream, value);
    put(stream, tail);
    std::putc('\n', stream);
}

void print_line(std::string_view text) { write_line(stdout, text, {}, {}); }

void print_line(std::string_view text, std::string_view value) { write_line(stdout, text, value, {}); }

void print_line(std::string_view text, int64_t number) {
    NumberText buf;
    print_line(text, number_text(number, buf));
}

void print_record(int64_t number) {
    // One write of the whole line.
    constexpr std::string_view kPrefix = "Record ";
    // Room for 32 characters, of which the longest line takes 28: 7 of prefix, 20 of the lowest
    // int64_t and the newline.
    char line[sizeof "Record " + 24];
    kPrefix.copy(line, kPrefix.size());
    char *end = std::to_chars(line + kPrefix.size(), line + sizeof line - 1, number).ptr;
    *end++ = '\n';
    std::fwrite(line, 1, size_t(end - line), stdout);
}

}  // namespace tabload
