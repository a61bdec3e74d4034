// The short copies and fills of a line's values: every length up to past
// the longest fixed-size move, each giving exactly the bytes of memcpy and
// memset, and touching no byte around its range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bytes.h"

namespace {

constexpr size_t kGuard = 16;
constexpr char kUntouched = '#';

TEST(Bytes, ShortCopiesAndFillsTouchExactlyTheirRange) {
    const std::string source = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
    for (size_t n = 0; n <= 40; ++n) {
        for (size_t offset : {size_t(0), size_t(1), size_t(3)}) {
            SCOPED_TRACE(std::to_string(n) + " bytes at " + std::to_string(offset));
            std::string copied(n + 2 * kGuard, kUntouched), filled(n + 2 * kGuard, kUntouched);
            tabload::copy_short(copied.data() + kGuard, source.data() + offset, n);
            tabload::fill_short(filled.data() + kGuard, ' ', n);
            std::string want_copy(n + 2 * kGuard, kUntouched), want_fill(n + 2 * kGuard, kUntouched);
            if (n > 0) {
                std::memcpy(want_copy.data() + kGuard, source.data() + offset, n);
                std::memset(want_fill.data() + kGuard, ' ', n);
            }
            EXPECT_EQ(copied, want_copy);
            EXPECT_EQ(filled, want_fill);
        }
    }
}

}  // namespace
