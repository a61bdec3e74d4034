// Short copies and fills for the values of a line, which are a few bytes
// long: fixed-size moves, which the compiler makes plain loads and stores,
// two overlapping ones for 4 to 16 bytes, instead of a library call per
// value.  Longer runs go to memcpy and memset.  Neither reads or writes a
// byte outside [dst, dst + n) or [src, src + n).
#ifndef TABLOAD_BYTES_H
#define TABLOAD_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabload {

inline void copy_short(char *dst, const char *src, size_t n) {
    if (n > 16) {
        std::memcpy(dst, src, n);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else if (n > 0) {
        // One to three bytes: the first, the middle and the last cover
        // them (no loop, which the compiler would make a library call).
        const char first = src[0], middle = src[n / 2], last = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = last;
    }
}

inline void fill_short(char *dst, char c, size_t n) {
    if (n > 16) {
        std::memset(dst, c, n);
    } else if (n >= 8) {
        const uint64_t bytes = 0x0101010101010101ull * uint8_t(c);
        std::memcpy(dst, &bytes, 8);
        std::memcpy(dst + n - 8, &bytes, 8);
    } else if (n >= 4) {
        const uint32_t bytes = 0x01010101u * uint8_t(c);
        std::memcpy(dst, &bytes, 4);
        std::memcpy(dst + n - 4, &bytes, 4);
    } else if (n > 0) {
        dst[0] = c;
        dst[n / 2] = c;
        dst[n - 1] = c;
    }
}

}  // namespace tabload

#endif
