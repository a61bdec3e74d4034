// The output under --overwrite: the new table is built in a directory of
// its own beside the output (".tabload-XXXXXX", in the output's directory,
// so on its file system), under the output's file name, with its memo and
// encoding files next to it.  Only once the table is complete and closed
// are its files renamed over the output's; the output's own companions
// that the new table lacks are removed then.  Until then the old table and
// its files stay as they were, whatever ends the run: a failure removes the
// directory, and a killed process leaves it beside an untouched output.
// The new files take the old ones' permission bits.  An output that is a
// symbolic link stays one: the table it points to is replaced, and the
// directory is made beside that table.
#ifndef TABLOAD_REPLACEMENT_H
#define TABLOAD_REPLACEMENT_H

#include <climits>

namespace tabload {

class Replacement {
public:
    Replacement() = default;
    ~Replacement();  // removes the directory and what it holds unless committed
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Makes the directory beside the output; 0 or an errno.
    int start(const char *output);
    // Why start would fail, found without making the directory: 0 or an
    // errno.
    static int refusal(const char *output);
    // Where the new table is built.
    const char *path() const { return path_; }
    // Puts the new table's files in place of the output's; 0 or the errno
    // of the rename that failed.
    int commit();

private:
    void remove_directory();

    const char *output_ = nullptr;
    char target_[PATH_MAX] = {};  // the table a symbolic link as output points to
    char directory_[PATH_MAX] = {};
    char path_[PATH_MAX] = {};
    bool started_ = false;
};

}  // namespace tabload

#endif
