/*
 * Gives tests their scratch directories, moves whole files between disk and memory, and decodes
 * table files from raw bytes. A path goes through read_file into table_of, which takes the
 * header's numbers, and the TableFile methods then cut records out of the kept bytes. A missing
 * file reads as empty, so it ends as a table that is not readable and has no records.
 */
#include "support/testutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace testutil {

TempDir::TempDir(bool in_memory) {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string root = base && *base ? base : "/tmp";
    if (in_memory && std::filesystem::is_directory("/dev/shm")) root = "/dev/shm";
    std::string templ = root + "/tabdb-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With the error code, a failed removal is ignored instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void write_file(const std::string &path, const std::string &text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool file_exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string read_text(const std::string &path) {
    auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string TableFile::record(uint32_t n) const {
    // With hdrlen 97 and reclen 10, record 3 starts at 97 + 2 * 10 = 117 and needs 127 bytes. The
    // header's count is not consulted, so records past it can be read too.
    const uint64_t pos = uint64_t(hdrlen) + uint64_t(n - 1) * reclen;
    if (n == 0 || pos + reclen > bytes.size()) return "";
    return std::string(bytes.begin() + long(pos), bytes.begin() + long(pos + reclen));
}

std::vector<std::string> TableFile::records() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t(hdrlen) + size_t(i) * reclen;
        // Stops at the first record cut short, which also bounds a count larger than the file.
        if (at + reclen > bytes.size()) break;
        out.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + reclen));
    }
    return out;
}

TableFile table_of(std::vector<uint8_t> bytes) {
    TableFile t;
    t.bytes = std::move(bytes);
    // A shorter file keeps its bytes, but its numbers stay 0.
    if (t.bytes.size() < 32) return t;
    const uint8_t *p = t.bytes.data();
    // Low byte first: bytes 0x10 0x01 at offset 8 give a hdrlen of 272.
    t.count = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    t.hdrlen = uint16_t(p[8] | p[9] << 8);
    t.reclen = uint16_t(p[10] | p[11] << 8);
    t.readable = true;
    return t;
}

TableFile read_table(const std::string &path) { return table_of(read_file(path)); }

std::vector<std::string> records_of(const std::vector<uint8_t> &bytes) { return table_of(bytes).records(); }

}  // namespace testutil
