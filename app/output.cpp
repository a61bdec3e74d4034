#include "output.h"

#include <charconv>
#include <cstdio>

namespace tabload {

namespace {

void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A number's decimal digits in the caller's buffer.
std::string_view digits(int64_t number, char (&buf)[24]) {
    const auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
    return std::string_view(buf, size_t(end - buf));
}

}  // namespace

void print_line(std::string_view text) {
    put(text);
    std::putc('\n', stdout);
}

void print_line(std::string_view text, std::string_view value) {
    put(text);
    put(value);
    std::putc('\n', stdout);
}

void print_line(std::string_view text, int64_t number) {
    char buf[24];
    print_line(text, digits(number, buf));
}

void print_record(int64_t number) {
    // One write of the whole line.
    constexpr std::string_view kPrefix = "Record ";
    char line[sizeof "Record " + 24];
    kPrefix.copy(line, kPrefix.size());
    char *end = std::to_chars(line + kPrefix.size(), line + sizeof line - 1, number).ptr;
    *end++ = '\n';
    std::fwrite(line, 1, size_t(end - line), stdout);
}

}  // namespace tabload
