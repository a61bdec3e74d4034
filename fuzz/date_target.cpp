// Fuzz target: arbitrary bytes as a date text, read by cds2i in every format
// code (and in the two codes just outside the range), and the first bytes
// as year, month and day written by cdi2s.
//
// Beyond "no crash, no out-of-bounds access", each call must keep the status
// convention (the status returned is the one left in dgeterr), a date that
// reads must be a real calendar date, and a date that reads must write and
// read back unchanged in the same format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tabdb.h"

namespace {

constexpr int kFirstFormat = 1;
constexpr int kLastFormat = 15;
constexpr int kDateTextMax = 10;  // characters of the longest date text

// Formats whose texts carry the year modulo 100; they read 0 to 99 as
// 1900 to 1999, so only years of that century round-trip.
constexpr bool two_digit_year(int format) {
    return format == 1 || format == 5 || format == 6 || format == 8 || format == 10 ||
           format == 12 || format == 14;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool real_date(int y, int m, int d) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 0 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    int len = kDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
    return d <= len;
}

[[noreturn]] void finding(const char *what, int format, const std::string &text) {
    std::fprintf(stderr, "date target: %s (format %d, text \"%s\")\n", what, format, text.c_str());
    std::abort();
}

void check_read(const std::string &text, int format) {
    int16_t y = -1, m = -1, d = -1;
    dseterr(0);
    int16_t rc = cds2i(&y, &m, &d, text.c_str(), int16_t(format));
    if (rc != dgeterr()) finding("status differs from dgeterr", format, text);
    if (format < kFirstFormat || format > kLastFormat) {
        if (rc != DE_BADFUNC) finding("format outside 1 to 15 not refused with -12", format, text);
        return;
    }
    if (rc == DW_BLANKDATE) {
        if (y != 0 || m != 0 || d != 0) finding("blank date without zeros", format, text);
        return;
    }
    if (rc < 0) {
        if (rc != DE_BADDATE) finding("refusal other than -15", format, text);
        return;
    }
    if (rc != 0) finding("unexpected warning", format, text);
    if (!real_date(y, m, d)) finding("accepted a date that does not exist", format, text);

    // Write it back and read it again.
    std::vector<char> out(kDateTextMax + 1);  // exactly what the contract promises
    dseterr(0);
    rc = cdi2s(out.data(), int16_t(format), y, m, d);
    if (rc != 0) finding("a date read could not be written", format, text);
    if (std::strlen(out.data()) > size_t(kDateTextMax)) finding("date text too long", format, text);
    if (two_digit_year(format) && (y < 1900 || y > 1999)) return;
    int16_t y2 = -1, m2 = -1, d2 = -1;
    rc = cds2i(&y2, &m2, &d2, out.data(), int16_t(format));
    if (rc != 0 || y2 != y || m2 != m || d2 != d) finding("date does not round-trip", format, text);
}

void check_write(const uint8_t *data, size_t size) {
    if (size < 6) return;
    int16_t v[3];
    std::memcpy(v, data, sizeof v);
    for (int format = kFirstFormat - 1; format <= kLastFormat + 1; ++format) {
        std::vector<char> out(kDateTextMax + 1);
        dseterr(0);
        int16_t rc = cdi2s(out.data(), int16_t(format), v[0], v[1], v[2]);
        if (rc != dgeterr()) finding("cdi2s status differs from dgeterr", format, "");
        bool real = real_date(v[0], v[1], v[2]);
        if (!real && rc != DE_BADDATE) finding("cdi2s accepted a date that does not exist", format, "");
        if (real && (format < kFirstFormat || format > kLastFormat) && rc != DE_BADFUNC)
            finding("cdi2s format outside 1 to 15 not refused", format, "");
        if (rc == 0 && std::strlen(out.data()) > size_t(kDateTextMax))
            finding("cdi2s text too long", format, "");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The text ends at the first NUL byte, as a C string would.
    std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    for (int format = kFirstFormat - 1; format <= kLastFormat + 1; ++format) check_read(text, format);
    check_write(data, size);
    dseterr(0);
    return 0;
}
