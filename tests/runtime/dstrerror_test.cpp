// dstrerror: one text per status code, read from the one table of codes, the
// DOS error numbers behind DE_PLATFORM + n worded, and never a null pointer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "runtime/codes.h"
#include "runtime/runtime.h"
#include "tabdb.h"

namespace {

// Every DE_ and DW_ constant of the public header, read from the header
// itself, so a code added there without a text is caught here.
std::map<std::string, int> public_codes() {
    // This file lies in tests/runtime/ of the source tree.
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    // The path comes from __FILE__, so the source tree must still be where the test was compiled.
    // A header that fails to open gives an empty map here, not an error.
    std::ifstream in(root / "lib" / "include" / "tabdb.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::map<std::string, int> codes;
    // A row starting "X(DE_NAME, -7," gives the name "DE_NAME" and the number -7. After the prefix
    // only capital letters match, and the number must be plain decimal with a comma after it.
    const std::regex constant(R"(\bX\((D[EW]_[A-Z]+),\s*(-?[0-9]+),)");
    // The iterator keeps references into both header and constant, so they must be named objects
    // that outlive the loop.
    for (std::sregex_iterator it(header.begin(), header.end(), constant), end; it != end; ++it)
        codes[(*it)[1]] = std::stoi((*it)[2]);
    return codes;
}

bool says_unknown(const char *text) { return std::string(text).find("unknown") != std::string::npos; }

TEST(Dstrerror, EveryPublicConstantHasItsOwnRowAndText) {
    const auto codes = public_codes();
    // Without this floor, an unread header would leave the loop below with nothing to check and
    // the test would pass.
    ASSERT_GT(codes.size(), 35u) << "the header's codes were not found";
    std::set<std::string> texts;
    for (const auto &[name, code] : codes) {
        SCOPED_TRACE(name);
        const tabdb::CodeInfo *row = tabdb::code_info(int16_t(code));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, name);
        const char *text = dstrerror(int16_t(code));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, row->text);
        EXPECT_GT(std::string(text).size(), 5u);
        // The set's insert reports false for a text already in it, so two codes with one wording
        // fail at the later name.
        EXPECT_TRUE(texts.insert(text).second) << "text shared with another code: " << text;
    }
}

TEST(Dstrerror, EveryRowOfTheCodeTableIsReachable) {
    // Iterating by reference matters: the address check below compares the row itself, and a copy
    // would never match. If two rows had one code, the lookup could return only one of them, and
    // the other would fail.
    for (const tabdb::CodeInfo &row : tabdb::kCodes) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(dstrerror(row.code), row.text);
        EXPECT_EQ(tabdb::code_info(row.code), &row) << "a code with two rows";
    }
}

TEST(Dstrerror, UnknownCodesSaySoAndAreNeverNull) {
    // Numbers expected to have no text, with both ends of int16_t. Giving one of them to a new
    // code makes this test fail until it is taken off the list.
    const int16_t unused[] = {-6, -9, -10, -11, -16, -17, -22, -26, -34, -43, -44, -47, -55,
                              -57, -1000, -16000, INT16_MIN, 4, 9, 100, INT16_MAX};
    for (int16_t code : unused) {
        SCOPED_TRACE(code);
        const char *text = dstrerror(code);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(says_unknown(text)) << text;
    }
}

TEST(Dstrerror, PlatformCodesAreWordedByTheirDosNumber) {
    using namespace tabdb::plat;
    const struct {
        uint16_t dos;
        const char *words;
    } cases[] = {
        {kErrInvalidFunction, "invalid function"},
        {kErrFileNotFound, "file not found"},
        {kErrPathNotFound, "path not found"},
        {kErrTooManyOpen, "too many open files"},
        {kErrAccessDenied, "access denied"},
        {kErrInvalidHandle, "invalid handle"},
        {kErrNoMemory, "insufficient memory"},
        {kErrInvalidAccess, "invalid access code"},
        {kErrSharingViolation, "sharing violation"},
        {kErrLockViolation, "lock violation"},
        {kErrSharingBufferFull, "sharing buffer"},
        {kErrDiskFull, "disk is full"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dos);
        const char *text = dstrerror(int16_t(DE_PLATFORM + c.dos));
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text).find(c.words), std::string::npos) << text;
    }
    // The loop builds its codes from the constants, so it could still pass if the base moved; this
    // literal pins the resulting number.
    EXPECT_EQ(DE_PLATFORM + kErrSharingViolation, -16352);
}

TEST(Dstrerror, EveryPlatformNumberGetsAPlatformText) {
    // Starts at 1, so the bare base code is not covered.
    for (int n = 1; n < 256; ++n) {
        SCOPED_TRACE(n);
        const char *text = dstrerror(int16_t(DE_PLATFORM + n));
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(std::string(text).empty());
        // -6 is among the unused codes above, so its text stands for the unknown wording.
        EXPECT_STRNE(text, dstrerror(-6)) << "taken for an unknown library code";
    }
}

TEST(Dstrerror, LeavesThePendingErrorAsItIs) {
    dseterr(DE_LOCKED);
    // One known and one unknown code, so that both outcomes of the lookup are shown to leave the
    // pending error alone.
    EXPECT_NE(dstrerror(DE_NOMEM), nullptr);
    EXPECT_NE(dstrerror(-6), nullptr);
    EXPECT_EQ(dgeterr(), DE_LOCKED);
    // Clears the code so it does not stay pending for later tests in this process.
    dseterr(0);
}

}  // namespace
