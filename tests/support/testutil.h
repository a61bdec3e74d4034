// Helpers shared by the tests: temporary directories, whole-file reads and
// writes, and table files read without the library.
#ifndef TABDB_TESTUTIL_H
#define TABDB_TESTUTIL_H

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// A fresh directory under $TMPDIR (in_memory: under /dev/shm when there is
// one), removed with everything in it.
class TempDir {
public:
    explicit TempDir(bool in_memory = false);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> read_file(const std::string &path);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
void write_file(const std::string &path, const std::string &text);
bool file_exists(const std::string &path);
std::string read_text(const std::string &path);

// A table file read without the library: the counts of its header and its
// bytes.  readable: the file holds at least a 32-byte header.
struct TableFile {
    bool readable = false;
    uint32_t count = 0;
    uint16_t hdrlen = 0;
    uint16_t reclen = 0;
    std::vector<uint8_t> bytes;
    std::string record(uint32_t n) const;  // record n (from 1) as stored, or "" past the end
    // The records the header counts, as far as the file holds them whole.
    std::vector<std::string> records() const;
};
TableFile table_of(std::vector<uint8_t> bytes);
TableFile read_table(const std::string &path);
// The records of a table file's bytes (table_of(bytes).records()).
std::vector<std::string> records_of(const std::vector<uint8_t> &bytes);

}  // namespace testutil

#endif
