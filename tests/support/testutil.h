// Helpers shared by the tests: temporary directories, whole-file reads and
// writes, and library state that every test starts from.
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

}  // namespace testutil

#endif
