// The options that put the user in control of a load: what an existing
// output means (--create, --overwrite, --append), lines that are not data
// (--skip, --comment), --cut, --decimal-comma, --from and --replace,
// --dry-run and --progress.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::run_tabload;
using Records = std::vector<std::string>;

constexpr size_t kLanguageDriver = 29;

class ControlTest : public ::testing::Test {
protected:
    apptest::Run run(std::vector<std::string> args) { return run_tabload(args, dir.path()); }
    void input(const std::string &name, const std::string &text) { testutil::write_file(dir.file(name), text); }
    std::vector<uint8_t> bytes(const std::string &name) { return testutil::read_file(dir.file(name)); }
    Records records(const std::string &name) { return testutil::records_of(bytes(name)); }
    bool exists(const std::string &name) { return testutil::file_exists(dir.file(name)); }
    // Entries of the directory whose name starts with ".tabload-".
    std::vector<std::string> leftovers() {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind(".tabload-", 0) == 0) found.push_back(entry.path());
        return found;
    }
    // The table's fields as tabdump -S writes them, read with the library.
    std::string schema(const std::string &name) {
        EXPECT_EQ(dinit(20, 0), 0);
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, dir.file(name).c_str(), 1), 0);
        RecordInfo info{};
        EXPECT_EQ(drinfo(table, &info), 0);
        std::vector<FieldSpec> fields(size_t(info.fieldcount));
        int16_t widest = 0;
        EXPECT_EQ(dfinfo(table, &widest, fields.data()), 0);
        std::string text;
        for (const FieldSpec &f : fields)
            text += std::string(f.name) + "," + char(f.type & 0xFF) + "," + std::to_string(uint16_t(f.width)) + "," +
                    std::to_string(f.decimals) + "\n";
        dclose(table);
        dexit();
        return text;
    }
    testutil::TempDir dir;
};

TEST_F(ControlTest, CreateRefusesAnExistingOutputBeforeAnythingIsWritten) {
    input("in.csv", "a,1\n");
    ASSERT_EQ(run({"-s", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
    const auto before = bytes("t.dbf");
    const auto r = run({"-s", "--create", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.out, "Output file exists: t.dbf\n");
    EXPECT_EQ(r.err, "tabload: t.dbf exists; --overwrite replaces it, --append appends to it\n");
    EXPECT_EQ(bytes("t.dbf"), before);

    // A new output is created as without the option.
    const auto made = run({"-s", "--create", "-i", "in.csv", "-o", "n.dbf"});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(records("n.dbf"), records("t.dbf"));
}

TEST_F(ControlTest, AppendRefusesAnOutputThatDoesNotExist) {
    input("in.csv", "a,1\n");
    const auto r = run({"-s", "--append", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot append to t.dbf: No such file or directory\n");
    EXPECT_FALSE(exists("t.dbf"));

    apptest::make_table(dir.file("t.dbf"), {apptest::field("A", 'C', 3), apptest::field("N", 'N', 3)});
    EXPECT_EQ(run({"-s", "--append", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(run({"-s", "--append", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(records("t.dbf"), (Records{" a    1", " a    1"}));
}

TEST_F(ControlTest, AnEmptyFileIsRefusedAsNoTableAndOverwriteReplacesIt) {
    input("in.csv", "a,1\n");
    input("t.dbf", "");
    const auto r = run({"-s", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot open t.dbf: the file is empty, not a table; --overwrite replaces it\n");
    EXPECT_TRUE(bytes("t.dbf").empty());

    EXPECT_EQ(run({"-s", "--overwrite", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(records("t.dbf"), (Records{" a 1 "}));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ControlTest, OverwriteReplacesTheTableAndItsEncodingFile) {
    input("old.csv", "old,1\nolder,2\n");
    input("new.csv", "x,1.5\n");
    ASSERT_EQ(run({"-s", "-e", "CP850", "-i", "old.csv", "-o", "t.dbf"}).status, 0);
    ASSERT_TRUE(exists("t.cpg"));
    input("t.dbt", "an old memo file");
    input("t.FPT", "another program's memo file");

    ASSERT_EQ(run({"-s", "--overwrite", "-i", "new.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(schema("t.dbf"), "FLD_0,C,2,0\nFLD_1,N,4,1\n");
    EXPECT_EQ(records("t.dbf"), (Records{" x  1.5"}));
    // The new table declares no encoding and has no memo file: the old ones
    // would misdescribe it.
    EXPECT_FALSE(exists("t.cpg"));
    EXPECT_FALSE(exists("t.dbt"));
    EXPECT_FALSE(exists("t.FPT"));
    EXPECT_TRUE(leftovers().empty());

    // With -e the new table's .cpg takes the old one's place.
    input("t.cpg", "CP850");
    ASSERT_EQ(run({"-s", "--overwrite", "-e", "UTF-8", "-i", "new.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(testutil::read_text(dir.file("t.cpg")), "UTF-8");

    // An output that does not exist is created.
    ASSERT_EQ(run({"-s", "--overwrite", "-i", "new.csv", "-o", "n.dbf"}).status, 0);
    EXPECT_EQ(records("n.dbf"), (Records{" x  1.5"}));
}

TEST_F(ControlTest, OverwriteThatFailsLeavesTheOldTableAndItsFiles) {
    input("old.csv", "old,1\n");
    ASSERT_EQ(run({"-s", "-e", "CP1252", "-i", "old.csv", "-o", "t.dbf"}).status, 0);
    input("t.dbt", "an old memo file");
    const auto table = bytes("t.dbf"), cpg = bytes("t.cpg"), memo = bytes("t.dbt");
    // The second line holds a character CP1252 lacks: the load refuses it.
    input("new.csv", "fine,1\n\xE4\xB8\xAD,2\n");
    const auto r = run({"-s", "--overwrite", "-e", "CP1252", "--from", "UTF-8", "-i", "new.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(bytes("t.dbf"), table);
    EXPECT_EQ(bytes("t.cpg"), cpg);
    EXPECT_EQ(bytes("t.dbt"), memo);
    EXPECT_TRUE(leftovers().empty());
}

// A load killed while it writes the new table leaves the old one as it was,
// and the next run replaces it.
TEST_F(ControlTest, OverwriteKilledMidLoadLeavesTheOldTableByteForByte) {
    input("old.csv", "old,1\n");
    ASSERT_EQ(run({"-s", "-e", "CP1252", "-i", "old.csv", "-o", "t.dbf"}).status, 0);
    input("t.dbt", "an old memo file");
    const auto table = bytes("t.dbf"), cpg = bytes("t.cpg"), memo = bytes("t.dbt");
    std::string big;
    for (int i = 0; i < 300000; ++i) big += "value" + std::to_string(i) + "," + std::to_string(i) + "\n";
    input("big.csv", big);

    const std::string bin = apptest::tabload_bin();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(bin.c_str(), bin.c_str(), "-s", "--overwrite", "-e", "CP1252", "-i", "big.csv", "-o", "t.dbf",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // Kill it once the new table has records in it.
    bool loading = false;
    for (int i = 0; i < 20000 && !loading; ++i) {
        for (const std::string &built : leftovers()) {
            struct stat st {};
            if (stat((built + "/t.dbf").c_str(), &st) == 0 && st.st_size > 100000) loading = true;
        }
        if (!loading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(loading) << "the load was not seen writing the new table";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the load ended before it was killed";
    EXPECT_EQ(bytes("t.dbf"), table);
    EXPECT_EQ(bytes("t.cpg"), cpg);
    EXPECT_EQ(bytes("t.dbt"), memo);
    EXPECT_EQ(leftovers().size(), 1u);  // the killed run's directory, beside the output

    ASSERT_EQ(run({"-s", "--overwrite", "-i", "old.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(records("t.dbf"), (Records{" old 1 "}));
}

// The new files keep the old ones' permission bits; a companion the old
// table lacked takes the table's.
TEST_F(ControlTest, OverwriteKeepsTheOldFilesPermissionBits) {
    input("long.csv", std::string(300, 'x') + ",1\n");
    ASSERT_EQ(run({"-s", "-m", "-i", "long.csv", "-o", "t.dbf"}).status, 0);
    ASSERT_TRUE(exists("t.dbt"));
    ASSERT_FALSE(exists("t.cpg"));
    ASSERT_EQ(chmod(dir.file("t.dbf").c_str(), 0640), 0);
    ASSERT_EQ(chmod(dir.file("t.dbt").c_str(), 0600), 0);
    const auto mode = [this](const std::string &name) {
        struct stat st {};
        EXPECT_EQ(stat(dir.file(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    };
    input("new.csv", std::string(400, 'y') + ",2\n");
    ASSERT_EQ(run({"-s", "-m", "-e", "UTF-8", "--overwrite", "-i", "new.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(records("t.dbf").size(), 1u);
    EXPECT_EQ(mode("t.dbf"), 0640u);
    EXPECT_EQ(mode("t.dbt"), 0600u);
    EXPECT_EQ(mode("t.cpg"), 0640u);

    ASSERT_EQ(chmod(dir.file("t.cpg").c_str(), 0604), 0);
    ASSERT_EQ(run({"-s", "-m", "-e", "CP1252", "--overwrite", "-i", "new.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(mode("t.cpg"), 0604u);
    EXPECT_EQ(testutil::read_text(dir.file("t.cpg")), "CP1252");
    EXPECT_TRUE(leftovers().empty());
}

// An output that is a symbolic link stays one: the table it points to is
// replaced, with its companions, and built beside it, so that the link's
// own directory need not be writable.  As root the program drops to
// nobody, so that the permission holds.
TEST_F(ControlTest, OverwriteThroughASymbolicLinkReplacesTheTableItPointsTo) {
    input("old.csv", "old,1\n");
    input("new.csv", "x,1.5\n");
    const std::filesystem::path links = dir.file("links"), data = dir.file("data");
    std::filesystem::create_directory(links);
    std::filesystem::create_directory(data);
    ASSERT_EQ(run({"-s", "-e", "CP850", "-i", "old.csv", "-o", "data/real.dbf"}).status, 0);
    ASSERT_TRUE(exists("data/real.cpg"));
    std::filesystem::create_symlink("../data/real.dbf", links / "t.dbf");
    ASSERT_EQ(chmod(dir.file("new.csv").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    ASSERT_EQ(chmod((data / "real.dbf").c_str(), 0666), 0);
    ASSERT_EQ(chmod((data / "real.cpg").c_str(), 0666), 0);
    ASSERT_EQ(chmod(links.c_str(), 0555), 0);
    constexpr int kUnreachable = 77;
    const std::string where = dir.path();
    const auto as_user = [&where] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        if (access(where.c_str(), R_OK | W_OK | X_OK) != 0) _exit(kUnreachable);
    };
    const auto r = apptest::run_tabload_with({"-s", "--overwrite", "-i", "new.csv", "-o", "links/t.dbf"}, dir.path(),
                                             as_user, {});
    ASSERT_EQ(chmod(links.c_str(), 0755), 0);
    if (r.status == kUnreachable) GTEST_SKIP() << "an unprivileged user cannot reach " << where;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_symlink(links / "t.dbf"));
    EXPECT_EQ(std::filesystem::read_symlink(links / "t.dbf"), "../data/real.dbf");
    EXPECT_EQ(records("data/real.dbf"), (Records{" x  1.5"}));
    EXPECT_FALSE(exists("data/real.cpg"));
    EXPECT_FALSE(exists("links/t.cpg"));
    for (const auto &entry : std::filesystem::directory_iterator(data))
        EXPECT_NE(entry.path().filename().string().rfind(".tabload-", 0), 0u) << entry.path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(links), std::filesystem::directory_iterator()), 1);
}

// A table the user may not write: as root the program drops to nobody, so
// that the permission holds.
TEST_F(ControlTest, AReadOnlyTableSaysItIsNotAppendedTo) {
    input("in.csv", "a,1\n");
    ASSERT_EQ(run({"-s", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
    const auto before = bytes("t.dbf");
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("t.dbf").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("in.csv").c_str(), 0444), 0);
    constexpr int kUnreachable = 77;
    const std::string where = dir.path();
    const auto as_user = [&where] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        if (access(where.c_str(), R_OK | W_OK | X_OK) != 0) _exit(kUnreachable);
    };
    const auto plain = apptest::run_tabload_with({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(), as_user, {});
    if (plain.status == kUnreachable) GTEST_SKIP() << "an unprivileged user cannot reach " << where;
    EXPECT_EQ(plain.status, 6);
    EXPECT_EQ(plain.out, "Failed to create file t.dbf\n");
    EXPECT_EQ(plain.err.rfind("tabload: cannot create t.dbf: the file exists but cannot be read and written, so it "
                              "is not appended to: Permission denied; error ",
                              0),
              0u)
        << plain.err;
    const auto append =
        apptest::run_tabload_with({"-s", "--append", "-i", "in.csv", "-o", "t.dbf"}, dir.path(), as_user, {});
    EXPECT_EQ(append.status, 7);
    EXPECT_EQ(append.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(append.err, "tabload: cannot append to t.dbf: Permission denied\n");
    EXPECT_EQ(bytes("t.dbf"), before);
}

TEST_F(ControlTest, OnlyOneOfCreateOverwriteAndAppend) {
    input("in.csv", "a,1\n");
    const auto r = run({"--create", "--append", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tabload: --create and --append cannot both be given\n");
    EXPECT_FALSE(exists("t.dbf"));
    // The same one twice is that one.
    EXPECT_EQ(run({"-s", "--create", "--create", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
}

// zone.tab and Blocks.txt mark comments with #, pci_ellips.txt with !; a
// preamble is skipped by count.  Line numbers stay the file's own.
TEST_F(ControlTest, SkippedAndCommentLinesAreNoDataInEveryPass) {
    input("zone.tab",
          "# tz zone descriptions\n"
          "#\n"
          "# codes\tcoordinates\tTZ\n"
          "AD\t+4230+00131\tEurope/Andorra\n"
          "# a comment between\n"
          "AE\t+2518+05518\tAsia/Dubai\n");
    const auto r = run({"-s", "-d", "\\t", "--comment", "#", "-i", "zone.tab", "-o", "z.dbf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(schema("z.dbf"), "FLD_0,C,3,0\nFLD_1,C,12,0\nFLD_2,C,15,0\n");
    EXPECT_EQ(records("z.dbf"),
              (Records{" AD +4230+00131 Europe/Andorra ", " AE +2518+05518 Asia/Dubai     "}));

    input("ellips.txt",
          "! ellipsoids\n"
          "!\n"
          "CODE;NAME;A\n"
          "7001;Airy 1830;6377563.396\n"
          "!7002;retired;1\n"
          "7004;Bessel 1841;6377397.155\n");
    const auto e = run({"-s", "-d;", "-H", "-m", "--comment=!", "-i", "ellips.txt", "-o", "e.dbf"});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(schema("e.dbf"), "CODE,N,4,0\nNAME,C,11,0\nA,N,11,3\n");
    EXPECT_EQ(records("e.dbf").size(), 2u);

    // --skip: the header is the line after the skipped ones.
    input("pre.csv", "exported 2026-01-01\nby a tool\nname,qty\nbolt,4\n");
    EXPECT_EQ(run({"-s", "-H", "--skip", "2", "-i", "pre.csv", "-o", "p.dbf"}).status, 0);
    EXPECT_EQ(schema("p.dbf"), "NAME,C,5,0\nQTY,C,2,0\n");
    EXPECT_EQ(records("p.dbf"), (Records{" bolt 4 "}));

    // A refusal names the input's physical line.
    apptest::make_table(dir.file("n.dbf"), {apptest::field("N", 'N', 3)});
    input("bad.csv", "junk\n# note\n1\n# note\nx\n");
    const auto bad = run({"-s", "--skip", "1", "--comment", "#", "-i", "bad.csv", "-o", "n.dbf"});
    EXPECT_EQ(bad.status, 6);
    EXPECT_EQ(bad.err.rfind("tabload: line 5, field N", 0), 0u) << bad.err;
    EXPECT_EQ(records("n.dbf"), (Records{"   1"}));

    // "Record n" counts the records.
    input("c.csv", "#a\n1\n#b\n2\n");
    EXPECT_EQ(run({"--comment", "#", "-i", "c.csv", "-o", "c.dbf"}).out,
              std::string(apptest::kBanner) +
                  "scanning input file\nMaximum field count is 1\nName FLD_0 type C length   2 decimal  0\n"
                  "Record 1\nRecord 2\n");

    // Everything skipped leaves an input without lines.
    const auto none = run({"-s", "--skip", "10", "-i", "c.csv", "-o", "x.dbf"});
    EXPECT_EQ(none.status, 6);
    EXPECT_EQ(none.err, "tabload: cannot create x.dbf: the input has no lines to make fields of\n");
}

// Under -m --skip leaves out physical lines before the first record, and a
// comment is a line that starts with the comment character where a record
// starts: a line of a quoted field that starts with it is data.
TEST_F(ControlTest, SkippedAndCommentLinesUnderModernRecords) {
    input("notes.csv",
          "exported by a tool, \"draft\n"
          "id,note\n"
          "# a comment\n"
          "1,\"first line\n#second line\"\n"
          "#another\r\n"
          "2,plain\n");
    const auto r = run({"-s", "-H", "-m", "--skip", "1", "--comment", "#", "-i", "notes.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(schema("t.dbf"), "ID,N,1,0\nNOTE,C,23,0\n");
    EXPECT_EQ(records("t.dbf"), (Records{" 1first line\n#second line", " 2plain                  "}));

    // Appending reads the same records.
    EXPECT_EQ(run({"-s", "-H", "-m", "--skip", "1", "--comment", "#", "-i", "notes.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(records("t.dbf").size(), 4u);
}

// Under -m a refusal names the physical line its record starts on, counting
// the skipped lines, the comment lines and the lines inside quoted fields.
TEST_F(ControlTest, ARefusalUnderModernRecordsNamesThePhysicalLineAfterSkippedLines) {
    apptest::make_table(dir.file("n.dbf"), {apptest::field("N", 'N', 3), apptest::field("T", 'C', 10)});
    input("bad.csv", "junk\njunk \"open\n#c\n1,\"a\n#b\"\nzz,c\n");
    const auto bad = run({"-s", "-m", "--skip", "2", "--comment", "#", "-i", "bad.csv", "-o", "n.dbf"});
    EXPECT_EQ(bad.status, 6);
    EXPECT_EQ(bad.err.rfind("tabload: line 6, field N", 0), 0u) << bad.err;
    EXPECT_EQ(records("n.dbf"), (Records{"   1a\n#b      "}));
}

// The system's own zone.tab (Debian's tzdata), read without grep.
TEST_F(ControlTest, TheSystemsZoneTabLoadsWithoutItsComments) {
    const std::string zone_tab = "/usr/share/zoneinfo/zone.tab";
    if (!testutil::file_exists(zone_tab)) GTEST_SKIP() << zone_tab << " is not installed (tzdata)";
    const std::string text = testutil::read_text(zone_tab);
    size_t data_lines = 0, comment_lines = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        (text[at] == '#' ? comment_lines : data_lines) += 1;
        at = end + 1;
    }
    ASSERT_GT(comment_lines, 0u);
    const auto r = run({"-s", "-m", "-d", "\\t", "--comment", "#", "-i", zone_tab, "-o", "z.dbf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Records got = records("z.dbf");
    EXPECT_EQ(got.size(), data_lines);
    // The first field holds the two-letter country codes, and no record
    // starts with a comment's text.
    EXPECT_EQ(schema("z.dbf").substr(0, 12), "FLD_0,C,2,0\n");
    for (const std::string &record : got) EXPECT_NE(record[1], '#') << record;
}

// One 384-character value in a 286-line file.
TEST_F(ControlTest, CutMakesATooLongValueFitTheDialectsWidth) {
    std::string text;
    for (int i = 1; i <= 286; ++i) text += "id" + std::to_string(i) + "," + (i == 7 ? std::string(384, 'n') : "short") + "\n";
    input("long.csv", text);
    const auto refused = run({"-s", "-i", "long.csv", "-o", "t.dbf"});
    EXPECT_EQ(refused.status, 6);
    EXPECT_FALSE(exists("t.dbf"));
    // -m alone makes the column a memo field; --cut asks for the cut instead.
    ASSERT_EQ(run({"-s", "-m", "-i", "long.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(schema("t.dbf"), "FLD_0,C,5,0\nFLD_1,M,10,0\n");

    for (const char *modern : {"-s", "-m"}) {
        SCOPED_TRACE(modern);
        std::remove(dir.file("t.dbf").c_str());
        const auto r = run({"-s", modern, "--cut", "-i", "long.csv", "-o", "t.dbf"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "tabload: 1 value was cut to its field's width (line 7, field FLD_1)\n");
        const Records got = records("t.dbf");
        ASSERT_EQ(got.size(), 286u);
        EXPECT_EQ(got[6].substr(got[6].size() - 254), std::string(254, 'n'));
    }

    // Under -e UTF-8 the cut ends at a character boundary: 127 two-byte
    // characters fill 254 bytes, 128 would not.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
    input("wide.csv", "x" + wide + "\n");
    std::remove(dir.file("t.dbf").c_str());
    EXPECT_EQ(run({"-s", "-m", "-e", "UTF-8", "--cut", "-i", "wide.csv", "-o", "t.dbf"}).status, 0);
    const Records got = records("t.dbf");
    ASSERT_EQ(got.size(), 1u);
    std::string expected = " x";
    for (int i = 0; i < 126; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(got[0], expected + " ");
}

TEST_F(ControlTest, DecimalCommasAreNumbersUnderModernRules) {
    input("prices.csv", "item;price;change\nbread;1,50;-0,5\nmilk;0,99;0\nbutter;12;1,25\n");
    const auto r = run({"-s", "-m", "-H", "-d;", "--decimal-comma", "-i", "prices.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(schema("t.dbf"), "ITEM,C,6,0\nPRICE,N,5,2\nCHANGE,N,5,2\n");
    EXPECT_EQ(records("t.dbf"), (Records{" bread  1.50-0.50", " milk   0.99 0.00", " butter12.00 1.25"}));

    // Without it the column is text; thousands separators are no number.
    EXPECT_EQ(run({"-s", "-m", "-H", "-d;", "-i", "prices.csv", "-o", "plain.dbf"}).status, 0);
    EXPECT_EQ(schema("plain.dbf"), "ITEM,C,6,0\nPRICE,C,4,0\nCHANGE,C,4,0\n");
    input("thousands.csv", "1.234,50\n2,5\n");
    EXPECT_EQ(run({"-s", "-m", "-d;", "--decimal-comma", "-i", "thousands.csv", "-o", "k.dbf"}).status, 0);
    EXPECT_EQ(schema("k.dbf"), "FLD_0,C,8,0\n");
}

TEST_F(ControlTest, FromConvertsTheInputToTheTablesEncoding) {
    input("u.csv", "Z\xC3\xBCrich,caf\xC3\xA9\n");
    const auto r = run({"-s", "-e", "CP1252", "--from", "UTF-8", "-i", "u.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(schema("t.dbf"), "FLD_0,C,7,0\nFLD_1,C,5,0\n");
    EXPECT_EQ(records("t.dbf"), (Records{" Z\xFCrich caf\xE9 "}));
    EXPECT_EQ(bytes("t.dbf")[kLanguageDriver], 0x03);
    EXPECT_EQ(testutil::read_text(dir.file("t.cpg")), "CP1252");

    // The other way: a CP850 file into a UTF-8 table.
    input("dos.csv", "\x81" "ber\n");
    EXPECT_EQ(run({"-s", "-e", "UTF-8", "--from", "CP850", "-i", "dos.csv", "-o", "d.dbf"}).status, 0);
    EXPECT_EQ(records("d.dbf"), (Records{" \xC3\xBC" "ber "}));

    // The same encoding on both sides converts nothing.
    EXPECT_EQ(run({"-s", "-e", "UTF-8", "--from", "utf8", "-i", "u.csv", "-o", "s.dbf"}).status, 0);
    EXPECT_EQ(records("s.dbf"), (Records{" Z\xC3\xBCrich caf\xC3\xA9 "}));
}

TEST_F(ControlTest, ACharacterTheTableCannotHoldRefusesItsLineOrBecomesAQuestionMark) {
    apptest::make_table(dir.file("t.dbf"), {apptest::field("NAME", 'C', 8)});
    input("u.csv", "ok\na\xE4\xB8\xAD" "b\nlater\n");
    const auto r = run({"-s", "-e", "CP1252", "--from", "UTF-8", "-i", "u.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed insert char field -33\n");
    EXPECT_EQ(r.err,
              "tabload: line 2, field NAME (type C, width 8), value \"a\xE4\xB8\xAD" "b\": CP1252 has no character "
              "U+4E2D (byte 2 of the value); --replace stores ? for it\n");
    EXPECT_EQ(records("t.dbf"), (Records{" ok      "}));

    input("bad.csv", "a\xFF" "b\n");
    const auto invalid = run({"-s", "-e", "CP1252", "--from", "UTF-8", "-i", "bad.csv", "-o", "t.dbf"});
    EXPECT_EQ(invalid.status, 6);
    EXPECT_EQ(invalid.err, "tabload: line 1, field NAME (type C, width 8), value \"a\xFF" "b\": byte 0xFF is no UTF-8 "
                           "character (byte 2 of the value); --replace stores ? for it\n");

    const auto replaced = run({"-s", "-e", "CP1252", "--from", "UTF-8", "--replace", "-i", "u.csv", "-o", "t.dbf"});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(replaced.err, "tabload: 1 character that the table's encoding lacks was stored as ? (line 2, field NAME)\n");
    EXPECT_EQ(records("t.dbf"), (Records{" ok      ", " ok      ", " a?b     ", " later   "}));
}

TEST_F(ControlTest, DryRunPrintsTheFieldsThePlainRunCreatesAndWritesNothing) {
    input("in.csv", "name,when,qty,ok\nbolt,2026-01-02,4.5,yes\nnut,2026-02-03,12,no\n");
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"-H"}, {"-H", "-m"}, {"-m"}, {"-H", "-m", "-e", "UTF-8"}}) {
        std::vector<std::string> dry = {"--dry-run", "-i", "in.csv", "-o", "t.dbf"}, plain = {"-s", "-i", "in.csv", "-o", "t.dbf"};
        dry.insert(dry.end(), options.begin(), options.end());
        plain.insert(plain.end(), options.begin(), options.end());
        SCOPED_TRACE(options.back());
        std::remove(dir.file("t.dbf").c_str());
        const auto r = run(dry);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(exists("t.dbf"));
        EXPECT_FALSE(exists("t.cpg"));
        ASSERT_EQ(run(plain).status, 0);
        EXPECT_EQ(r.out, schema("t.dbf"));
        std::remove(dir.file("t.cpg").c_str());
    }
    // -n is the short form; an existing table shows its own fields and is
    // left as it was.
    const auto table = bytes("t.dbf");
    const auto existing = run({"-n", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(existing.out, schema("t.dbf"));
    EXPECT_EQ(bytes("t.dbf"), table);
    // Under --overwrite it is the fields the new table would get.
    input("other.csv", "1.25\n");
    const auto replacing = run({"-n", "--overwrite", "-i", "other.csv", "-o", "t.dbf"});
    EXPECT_EQ(replacing.status, 0);
    EXPECT_EQ(replacing.out, "FLD_0,N,5,2\n");
    EXPECT_EQ(bytes("t.dbf"), table);
    EXPECT_TRUE(leftovers().empty());

    // A refusal as the real run gives it.
    input("long.csv", std::string(300, 'x') + "\n");
    const auto refused = run({"-n", "-s", "-i", "long.csv", "-o", "l.dbf"});
    const auto real = run({"-s", "-i", "long.csv", "-o", "l.dbf"});
    EXPECT_EQ(refused.status, 6);
    EXPECT_EQ(refused.out, real.out);
    EXPECT_EQ(refused.err, real.err);
    EXPECT_FALSE(exists("l.dbf"));
    // --cut shows the width the cut gives.
    EXPECT_EQ(run({"-n", "--cut", "-i", "long.csv", "-o", "l.dbf"}).out, "FLD_0,C,254,0\n");
}

// A dry run refuses an output as the real run does, with its status and
// its words, and writes nothing at the output's place.  As root the runs
// drop to nobody, so that the permissions hold.
TEST_F(ControlTest, DryRunRefusesTheOutputsTheRealRunRefuses) {
    input("in.csv", "a,1\n");
    input("fields.txt", "A,C,3,0\nN,N,3,0\n");
    input("empty.dbf", "");
    ASSERT_EQ(run({"-s", "-i", "in.csv", "-o", "t.dbf"}).status, 0);
    ASSERT_EQ(run({"-s", "-i", "in.csv", "-o", "ro.dbf"}).status, 0);
    std::filesystem::create_directory(dir.file("d"));
    std::filesystem::create_directory(dir.file("locked"));
    ASSERT_EQ(run({"-s", "-i", "in.csv", "-o", "locked/t.dbf"}).status, 0);
    for (const char *name : {"t.dbf", "empty.dbf", "locked/t.dbf"}) ASSERT_EQ(chmod(dir.file(name).c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.file("ro.dbf").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    constexpr int kUnreachable = 77;
    const std::string where = dir.path();
    const auto as_user = [&where] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        if (access(where.c_str(), R_OK | W_OK | X_OK) != 0) _exit(kUnreachable);
    };
    // Every name under the directory, with its size and time of change.
    const auto listing = [this] {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            std::string line = entry.path().string();
            if (entry.is_regular_file())
                line += " " + std::to_string(entry.file_size()) + " " +
                        std::to_string(entry.last_write_time().time_since_epoch().count());
            found.push_back(line);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    struct Case {
        const char *what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a missing directory", {"-o", "nodir/t.dbf"}},
        {"a file as the directory", {"-o", "in.csv/t.dbf"}},
        {"a directory as output", {"-o", "d"}},
        {"a directory under --overwrite", {"--overwrite", "-o", "d"}},
        {"a directory that cannot be written", {"-o", "locked/n.dbf"}},
        {"--overwrite in a directory that cannot be written", {"--overwrite", "-o", "locked/t.dbf"}},
        {"a table that cannot be written", {"-o", "ro.dbf"}},
        {"--append to a table that cannot be written", {"--append", "-o", "ro.dbf"}},
        {"an existing empty file", {"-o", "empty.dbf"}},
        {"--create on an existing output", {"--create", "-o", "t.dbf"}},
        {"--append on a missing output", {"--append", "-o", "new.dbf"}},
        {"--overwrite in a missing directory", {"--overwrite", "-o", "nodir/t.dbf"}},
        {"--schema in a missing directory", {"--schema", "fields.txt", "-o", "nodir/t.dbf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> dry = {"-s", "-n", "-i", "in.csv"}, real = {"-s", "-i", "in.csv"};
        dry.insert(dry.end(), c.args.begin(), c.args.end());
        real.insert(real.end(), c.args.begin(), c.args.end());
        const auto before = listing();
        const auto tried = apptest::run_tabload_with(dry, dir.path(), as_user, {});
        if (tried.status == kUnreachable) {
            ASSERT_EQ(chmod(dir.file("locked").c_str(), 0755), 0);
            GTEST_SKIP() << "an unprivileged user cannot reach " << where;
        }
        EXPECT_EQ(listing(), before);
        const auto refused = apptest::run_tabload_with(real, dir.path(), as_user, {});
        EXPECT_NE(refused.status, 0);
        EXPECT_EQ(tried.status, refused.status);
        EXPECT_EQ(tried.err, refused.err);
        EXPECT_EQ(tried.out, refused.out);
    }
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0755), 0);
}

// What a dry run prints is a field list --schema reads: with the same
// options it creates the table the run without either makes, byte for
// byte but the date of the last update.  Under the default rules too, for
// an input whose values the -m forms that --schema puts store alike.
TEST_F(ControlTest, DryRunOutputGivenToSchemaMakesThePlainRunsTable) {
    struct Case {
        const char *what;
        std::string input;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"-m", "1,12/25/93,T,x, 3.50\n2,01/02/94,F,yy,-2\n", {"-m"}},
        {"-H -m", "name,when,qty,ok,code,note\nbolt,2026-01-02,4.5,yes,007,\nnut,2026-02-03,12,no,12,\"a, b\"\n,,,,,\n",
         {"-H", "-m"}},
        {"-e UTF-8", "name,city\nAnn,Z\xC3\xBCrich\nBo,Malm\xC3\xB6\n", {"-H", "-m", "-e", "UTF-8"}},
        {"the default rules", "id,when,ok,text\n1,12/25/93,T,x\n22,01/02/94,F,yy\n", {"-H"}},
        {"--decimal-comma", "1,50;x\n-0,5;y\n", {"-m", "-d;", "--decimal-comma"}},
        {"--skip and --comment", "made by hand\nname,qty\n# a comment\nbolt,4\nnut,12\n",
         {"-H", "-m", "--skip", "1", "--comment", "#"}},
        {"--cut", std::string(300, 'x') + ",1\nshort,2\n", {"-m", "--cut"}},
        {"-D 6", std::string(300, 'y') + ",1.25\n", {"-m", "-D", "6"}},
        {"--from", "name\nZ\xC3\xBCrich\n", {"-H", "-m", "-e", "CP1252", "--from", "UTF-8"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        input("in.csv", c.input);
        for (const char *name : {"plain.dbf", "plain.cpg", "schema.dbf", "schema.cpg"}) std::remove(dir.file(name).c_str());
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), c.options.begin(), c.options.end());
            return run(args);
        };
        const auto dry = with({"-n", "-i", "in.csv", "-o", "plain.dbf"});
        ASSERT_EQ(dry.status, 0) << dry.err;
        ASSERT_FALSE(dry.out.empty());
        input("fields.txt", dry.out);
        const auto plain = with({"-s", "-i", "in.csv", "-o", "plain.dbf"});
        ASSERT_EQ(plain.status, 0) << plain.err;
        const auto loaded = with({"-s", "--schema", "fields.txt", "-i", "in.csv", "-o", "schema.dbf"});
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(loaded.err, plain.err);
        EXPECT_EQ(apptest::without_date(bytes("schema.dbf")), apptest::without_date(bytes("plain.dbf")));
        ASSERT_EQ(exists("schema.cpg"), exists("plain.cpg"));
        if (exists("plain.cpg")) {
            EXPECT_EQ(bytes("schema.cpg"), bytes("plain.cpg"));
        }
    }
}

// --schema with the output modes: --create and --overwrite make the table
// from the list, --append loads only a table that has its fields, and a
// dry run says so as the real run would.  A name that holds a comma or a
// quote comes out of a dry run quoted, and --schema reads it back.
TEST_F(ControlTest, SchemaGoesWithTheOutputModes) {
    input("in.csv", "a,1\nb,2\n");
    input("sized.txt", "NAME,C,5,0\nQTY,N,3,0\n");
    input("other.txt", "X,C\n");
    const auto created = run({"-s", "--create", "--schema", "sized.txt", "-i", "in.csv", "-o", "t.dbf"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(schema("t.dbf"), "NAME,C,5,0\nQTY,N,3,0\n");
    EXPECT_EQ(records("t.dbf"), (Records{" a      1", " b      2"}));
    const auto before = bytes("t.dbf");

    const auto again = run({"-s", "--create", "--schema", "sized.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(again.status, 9);
    EXPECT_EQ(bytes("t.dbf"), before);

    const auto appended = run({"-s", "--append", "--schema", "sized.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(records("t.dbf"), (Records{" a      1", " b      2", " a      1", " b      2"}));
    const auto four = bytes("t.dbf");

    const std::string mismatch = "tabload: other.txt, line 1: t.dbf has field NAME (type C, width 5) where the "
                                 "schema has field X (type C, width 0); --schema loads only a table with the "
                                 "schema's fields\n";
    for (const std::vector<std::string> &mode : {std::vector<std::string>{"--append"}, {"-n", "--append"}, {"-n"}}) {
        std::vector<std::string> args = {"-s", "--schema", "other.txt", "-i", "in.csv", "-o", "t.dbf"};
        args.insert(args.begin(), mode.begin(), mode.end());
        const auto refused = run(args);
        EXPECT_EQ(refused.status, 8) << mode.back();
        EXPECT_EQ(refused.err, mismatch) << mode.back();
        EXPECT_EQ(bytes("t.dbf"), four) << mode.back();
    }
    const auto missing = run({"-s", "--append", "--schema", "sized.txt", "-i", "in.csv", "-o", "none.dbf"});
    EXPECT_EQ(missing.status, 7);
    EXPECT_FALSE(exists("none.dbf"));

    // A dry run of an append shows the table's fields once they are the list's.
    const auto dry_append = run({"-n", "--schema", "sized.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(dry_append.status, 0);
    EXPECT_EQ(dry_append.out, "NAME,C,5,0\nQTY,N,3,0\n");
    // Under --overwrite, the list's, sized by the scan; the table stays.
    const auto dry_overwrite = run({"-n", "--overwrite", "--schema", "other.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(dry_overwrite.status, 0);
    EXPECT_EQ(dry_overwrite.out, "X,C,1,0\n");
    EXPECT_EQ(bytes("t.dbf"), four);
    EXPECT_TRUE(leftovers().empty());

    const auto overwritten = run({"-s", "--overwrite", "--schema", "other.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(overwritten.status, 0) << overwritten.err;
    EXPECT_EQ(schema("t.dbf"), "X,C,1,0\n");
    EXPECT_EQ(records("t.dbf"), (Records{" a", " b"}));
    EXPECT_TRUE(leftovers().empty());

    input("odd.txt", "\"A,B\",C,3,0\n\"Q\"\"\",N,2,0\n");
    ASSERT_EQ(run({"-s", "--schema", "odd.txt", "-i", "in.csv", "-o", "odd.dbf"}).status, 0);
    const auto listed = run({"-n", "-i", "in.csv", "-o", "odd.dbf"});
    EXPECT_EQ(listed.out, "\"A,B\",C,3,0\n\"Q\"\"\",N,2,0\n");
    input("listed.txt", listed.out);
    const auto reloaded = run({"-s", "--append", "--schema", "listed.txt", "-i", "in.csv", "-o", "odd.dbf"});
    EXPECT_EQ(reloaded.status, 0) << reloaded.err;
    EXPECT_EQ(records("odd.dbf"), (Records{" a   1", " b   2", " a   1", " b   2"}));
}

TEST_F(ControlTest, ProgressOffATerminalIsTheSummaryAlone) {
    input("in.csv", "a\nb\nc\n");
    const auto r = run({"-s", "--progress", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("tabload: 3 records appended to t\\.dbf in [0-9]+\\.[0-9] s\n")))
        << r.err;
    // Standard output is as without it.
    const auto with = run({"--progress", "-i", "in.csv", "-o", "u.dbf"});
    const auto without = run({"-i", "in.csv", "-o", "v.dbf"});
    EXPECT_EQ(with.out, without.out);
}

// What the program writes on standard error when that is a terminal (a
// pseudo-terminal whose other side this process reads), and its status.
struct OnTerminal {
    std::string seen;
    int status = -1;
};
OnTerminal run_on_terminal(const std::vector<std::string> &args, const std::string &dir) {
    OnTerminal result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
    const std::string slave = ptsname(master);
    const auto run = apptest::run_tabload_with(
        args, dir,
        [&] {
            setsid();
            const int tty = open(slave.c_str(), O_RDWR);
            if (tty < 0) _exit(127);
            dup2(tty, 2);
        },
        [&] {
            char buf[4096];
            for (;;) {
                const ssize_t got = read(master, buf, sizeof buf);
                if (got <= 0) break;  // EIO once the program has closed the terminal
                result.seen.append(buf, size_t(got));
            }
        });
    close(master);
    result.status = run.status;
    return result;
}

TEST_F(ControlTest, ProgressOnATerminalIsRewrittenInPlaceThenSummed) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + "\n";
    input("in.csv", text);
    const OnTerminal r = run_on_terminal({"-s", "--progress", "-i", "in.csv", "-o", "t.dbf"}, dir.path());
    const std::string &seen = r.seen;
    EXPECT_EQ(r.status, 0);
    // The scan's one pass from its first record, then the load's.
    const size_t scan = seen.find("\rtabload: scanning: 1 record, 0.0 MB of 0.0 MB (");
    const size_t load = seen.find("\rtabload: 1 record, 0.0 MB of 0.0 MB (");
    ASSERT_NE(scan, std::string::npos) << seen;
    ASSERT_NE(load, std::string::npos) << seen;
    EXPECT_LT(scan, load);
    EXPECT_EQ(seen.find("pass"), std::string::npos) << seen;
    // The last count, then the summary over it.
    EXPECT_NE(seen.find("\rtabload: 1,000 records, 0.0 MB of 0.0 MB (100%)"), std::string::npos) << seen;
    EXPECT_TRUE(std::regex_search(seen, std::regex("\rtabload: 1,000 records appended to t\\.dbf in [0-9]+\\.[0-9] s +\r?\n$")))
        << seen;
    EXPECT_EQ(records("t.dbf").size(), 1000u);

    // A dry run shows the scan and ends its line.
    const OnTerminal dry = run_on_terminal({"-n", "--progress", "-i", "in.csv", "-o", "d.dbf"}, dir.path());
    EXPECT_EQ(dry.status, 0);
    EXPECT_NE(dry.seen.find("\rtabload: scanning: 1 record, "), std::string::npos) << dry.seen;
    ASSERT_FALSE(dry.seen.empty());
    EXPECT_EQ(dry.seen.back(), '\n') << dry.seen;
    EXPECT_EQ(dry.seen.find("appended to"), std::string::npos) << dry.seen;
    EXPECT_FALSE(exists("d.dbf"));
    // An append reads no scan.
    const OnTerminal appended = run_on_terminal({"-s", "--progress", "-i", "in.csv", "-o", "t.dbf"}, dir.path());
    EXPECT_EQ(appended.status, 0);
    EXPECT_EQ(appended.seen.find("scanning"), std::string::npos) << appended.seen;
    EXPECT_NE(appended.seen.find("\rtabload: 1 record, "), std::string::npos) << appended.seen;

    // A refusal starts on a line of its own, below the progress line.
    apptest::make_table(dir.file("n.dbf"), {apptest::field("N", 'N', 4)});
    input("bad.csv", text + "x\n");
    const OnTerminal refused = run_on_terminal({"-s", "--progress", "-i", "bad.csv", "-o", "n.dbf"}, dir.path());
    EXPECT_EQ(refused.status, 6);
    const size_t reason = refused.seen.find("tabload: line 1001, field N");
    ASSERT_NE(reason, std::string::npos) << refused.seen;
    ASSERT_GT(reason, 0u);
    EXPECT_EQ(refused.seen[reason - 1], '\n') << refused.seen;
    EXPECT_EQ(refused.seen.find("appended to"), std::string::npos) << refused.seen;
}

TEST_F(ControlTest, AValueWiderThanAFieldDescriptionSaysItsRealLength) {
    input("big.csv", std::string(1000000, 'x') + "\n");
    const auto r = run({"-s", "-i", "big.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "tabload: cannot create t.dbf: field FLD_0 needs width 1000001; a character field holds at most "
                     "254 in dialect 1; error -29: " + std::string(dstrerror(DE_WIDTH)) + "\n");
    // Under -m --cut the field is cut to the dialect's width, said with the
    // value's own length no more.
    const auto m = run({"-s", "-m", "--cut", "-i", "big.csv", "-o", "t.dbf"});
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(schema("t.dbf"), "FLD_0,C,254,0\n");
    EXPECT_EQ(m.err, "tabload: 1 value was cut to its field's width (line 1, field FLD_0)\n");
    // Under -m alone it is a memo field.
    std::remove(dir.file("t.dbf").c_str());
    ASSERT_EQ(run({"-s", "-m", "-i", "big.csv", "-o", "t.dbf"}).status, 0);
    EXPECT_EQ(schema("t.dbf"), "FLD_0,M,10,0\n");
}

}  // namespace
