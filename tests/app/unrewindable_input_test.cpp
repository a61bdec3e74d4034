// Inputs that cannot be rewound (standard input on a pipe, /dev/stdin, a
// FIFO) are copied to a temporary file in TMPDIR, so that create mode can
// scan them; the copy is gone when the run ends, however it ends.  A
// standard input that is a file is read as a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using apptest::show;
using apptest::without_date;

// Writes all of the text to the descriptor, then closes it.
void write_and_close(int fd, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;  // the program stopped reading
        done += size_t(n);
    }
    close(fd);
}

// The FIFO opened for writing once the program opened it for reading; -1
// when it never did (within ten seconds), so that a test fails rather than
// waits for ever.
int open_fifo_for_writing(const std::string &path) {
    for (int tries = 0; tries < 1000; ++tries) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        usleep(10000);
    }
    return -1;
}

class UnrewindableInputTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(tmp); }

    // tabload -s <options> -i <input> -o t.dbf with TMPDIR set to tmpdir
    // and, after `setup` in the child, its standard input a pipe that gets
    // the text.
    apptest::Run piped(const std::string &text, const std::vector<std::string> &options = {},
                       const std::string &input = "-", const std::string &tmpdir = "",
                       const std::function<void()> &setup = {}) {
        std::vector<std::string> args = {"-s"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-i", input, "-o", "t.dbf"});
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const std::string dir_for_copies = tmpdir.empty() ? tmp : tmpdir;
        return apptest::run_tabload_with(
            args, dir.path(),
            [&] {
                dup2(fds[0], 0);
                close(fds[0]);
                close(fds[1]);
                setenv("TMPDIR", dir_for_copies.c_str(), 1);
                if (setup) setup();
            },
            [&] {
                close(fds[0]);
                write_and_close(fds[1], text);
            });
    }
    // The same text read from a file with the options: the table it gives
    // (file.dbf, made or appended to).
    std::vector<uint8_t> table_from_file(const std::string &text, const std::vector<std::string> &options = {}) {
        testutil::write_file(dir.file("in.csv"), text);
        std::vector<std::string> args = {"-s"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-i", "in.csv", "-o", "file.dbf"});
        const auto r = apptest::run_tabload(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return without_date(testutil::read_file(dir.file("file.dbf")));
    }
    std::vector<uint8_t> table() { return without_date(testutil::read_file(dir.file("t.dbf"))); }
    void remove_table() { std::remove(dir.file("t.dbf").c_str()); }
    bool no_temporary_files() { return std::filesystem::is_empty(tmp); }

    testutil::TempDir dir;
    const std::string tmp = dir.file("tmp");
};

// More than a pipe's buffer and more than the reader's block, so that the
// copy and the passes after it each take several reads.
std::string many_lines() {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "item " + std::to_string(i) + "," + std::to_string(i % 977) + ".5,01/02/93," + (i % 2 ? "T" : "F") +
                "\n";
    return text;
}

TEST_F(UnrewindableInputTest, CreateModeReadsAPipeAsItReadsTheSameFile) {
    const std::string text = many_lines();
    const auto expected = table_from_file(text);
    for (const char *input : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(input);
        remove_table();
        const auto r = piped(text, {}, input);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(table(), expected);
        EXPECT_TRUE(no_temporary_files());
    }
}

// Under -H the header is read from the copy as every line is, a byte-order
// mark before it skipped: a pipe gives the table the same file gives, made
// from it and appended to by the columns' names.
TEST_F(UnrewindableInputTest, AHeaderIsReadFromTheCopy) {
    const std::string text = "\xEF\xBB\xBF" "name,qty,when,ok\n" + many_lines();
    const std::string more = "ok,Name\nT,zz\n";
    for (const std::vector<std::string> &options : {std::vector<std::string>{"-H"}, {"-H", "-m"}}) {
        SCOPED_TRACE(options.back());
        remove_table();
        std::remove(dir.file("file.dbf").c_str());
        const auto made = table_from_file(text, options);
        auto r = piped(text, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(show(table()), show(made));
        const auto records = testutil::records_of(table());
        ASSERT_EQ(records.size(), 20000u);
        EXPECT_EQ(records[0].substr(0, 7), " item 0");

        const auto appended = table_from_file(more, options);
        r = piped(more, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(show(table()), show(appended));
        EXPECT_TRUE(no_temporary_files());
    }
}

TEST_F(UnrewindableInputTest, AFifoIsCopiedLikeAPipe) {
    const std::string text = "\xEF\xBB\xBF" "ab,1.5\ncd,22.25\n";  // a byte-order mark too
    const auto expected = table_from_file(text);
    const std::string fifo = dir.file("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto r = apptest::run_tabload_with(
        {"-s", "-i", "in.fifo", "-o", "t.dbf"}, dir.path(), [&] { setenv("TMPDIR", tmp.c_str(), 1); },
        [&] {
            const int fd = open_fifo_for_writing(fifo);
            EXPECT_GE(fd, 0) << "the program never opened the FIFO";
            if (fd >= 0) write_and_close(fd, text);
        });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(table(), expected);
    EXPECT_EQ(testutil::records_of(table()), (std::vector<std::string>{" ab   1.50", " cd  22.25"}));
    EXPECT_TRUE(no_temporary_files());
}

TEST_F(UnrewindableInputTest, AppendFromAPipeKeepsNoTemporaryFileAfterSuccessOrARefusedLine) {
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 4), field("QTY", 'N', 4)};
    apptest::make_table(dir.file("t.dbf"), fields);
    auto r = piped("ab,1\ncd,2\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(no_temporary_files());

    r = piped("ef,3\ngh,x\nij,4\n");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed insert char field -33\n");
    EXPECT_EQ(r.err, "tabload: line 2, field QTY (type N, width 4, decimals 0), value \"x\": not a number; error -33: " +
                         std::string(dstrerror(DE_VALUE)) + "\n");
    EXPECT_EQ(show(table()), show(apptest::table_bytes(fields, {" ab     1", " cd     2", " ef     3"})));
    EXPECT_TRUE(no_temporary_files());
}

// A standard input that is a file needs no copy: the run works even where
// no temporary file can be made.
TEST_F(UnrewindableInputTest, StandardInputFromAFileIsReadDirectly) {
    const std::string text = "ab,1.5\ncd,22.25\n";
    const auto expected = table_from_file(text);
    const std::string path = dir.file("in.csv");
    const auto r = apptest::run_tabload_with({"-s", "-i", "-", "-o", "t.dbf"}, dir.path(), [&] {
        const int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
        setenv("TMPDIR", "/nonexistent/dir", 1);
    }, {});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(table(), expected);
}

TEST_F(UnrewindableInputTest, ACopyThatCannotBeMadeIsAnUnreadableInput) {
    const struct {
        const char *what;
        std::string tmpdir;
        std::function<void()> setup;
        std::string reason;  // after "tabload: cannot copy standard input to a temporary file in <tmpdir>: "
    } cases[] = {
        {"no such directory", dir.file("none"), {}, "No such file or directory"},
        {"a file where the directory should be", dir.file("in.csv"), {}, "Not a directory"},
        // The largest file the process may write stands in for a full disk.
        {"the copy cannot be written", "",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "File too large"},
    };
    testutil::write_file(dir.file("in.csv"), "x\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = piped(many_lines(), {}, "-", c.tmpdir, c.setup);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "can't read input file: -\n");
        EXPECT_EQ(r.err, "tabload: cannot copy standard input to a temporary file in " +
                             (c.tmpdir.empty() ? tmp : c.tmpdir) + ": " + c.reason + "\n");
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
        EXPECT_TRUE(no_temporary_files());
    }
}

// A terminal whose other side has closed: what it held is read, then the
// read fails with EIO.
TEST_F(UnrewindableInputTest, AReadErrorWhileCopyingIsTheInputsReadError) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    ASSERT_EQ(write(slave, "ab,1\ncd,2\n", 10), 10);
    close(slave);
    const auto r = apptest::run_tabload_with({"-s", "-i", "-", "-o", "t.dbf"}, dir.path(), [&] {
        dup2(master, 0);
        close(master);
        setenv("TMPDIR", tmp.c_str(), 1);
    }, [&] { close(master); });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "can't read input file: -\n");
    EXPECT_EQ(r.err, "tabload: cannot read standard input: Input/output error\n");
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    EXPECT_TRUE(no_temporary_files());
}

}  // namespace
