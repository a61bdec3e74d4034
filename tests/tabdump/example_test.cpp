// The examples of tabdump(1), run as the page writes them: every command of
// its EXAMPLES section, in order, through a shell that finds the built
// programs first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "support/testutil.h"

namespace {

using tabdump_test::run_program;

// The commands of the section's no-fill blocks, their roff escapes undone.
std::vector<std::string> example_commands(const std::string &page) {
    std::vector<std::string> commands;
    const size_t section = page.find("\n.SH EXAMPLES\n");
    const size_t end = page.find("\n.SH ", section + 1);
    bool in_block = false;
    size_t at = section;
    while (at < end) {
        const size_t next = page.find('\n', at + 1);
        std::string line = page.substr(at + 1, next - at - 1);
        at = next;
        if (line == ".nf") in_block = true;
        else if (line == ".fi") in_block = false;
        else if (in_block) {
            for (const auto &[escape, plain] : std::vector<std::pair<std::string, std::string>>{
                     {"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}}) {
                for (size_t p = line.find(escape); p != std::string::npos; p = line.find(escape, p + plain.size()))
                    line.replace(p, escape.size(), plain);
            }
            commands.push_back(line);
        }
    }
    return commands;
}

std::string folder_of(const std::string &path) { return path.substr(0, path.rfind('/')); }

TEST(TabdumpManPage, ExamplesRunAsWrittenAndGiveBackTheValuesAndRecords) {
    testutil::TempDir dir;
    using tabdump_test::field;
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 24), field("QTY", 'N', 6), field("PRICE", 'N', 8, 2),
                                           field("ADDED", 'D', 8), field("OK", 'L', 1)};
    // A date outside 1900 to 1999 is what a two-digit year would lose.
    tabdump_test::make_table(dir.file("parts.dbf"), fields,
                             {{"Hex bolt M6 x 30", "1200", "0.15", "=20050201", "T"},
                              {"Hinge, brass, 3 inch", "18", "4.5", "=19951231", "F"},
                              {"Cable tie 8\" black", "5000", "0.02", "", ""}});
    tabdump_test::make_table(dir.file("allparts.dbf"), fields, {});

    const std::string page = testutil::read_text(tabdump_test::kSourceDir + "/man/tabdump.1");
    const auto commands = example_commands(page);
    ASSERT_GE(commands.size(), 6u) << page;
    const std::string path = "PATH='" + folder_of(tabdump_test::kTabdump) + ":" + folder_of(tabdump_test::kTabload) +
                             "':\"$PATH\"; set -e; ";
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        const auto r = run_program("/bin/sh", {"-c", path + command}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
    }
    // The append gives back every value, the 2005 date too; the copy gives
    // back the records byte for byte.
    const auto parts = run_program(tabdump_test::kTabdump, {"-H", "parts.dbf"}, dir.path());
    EXPECT_NE(parts.out.find("2005-02-01"), std::string::npos) << parts.out;
    EXPECT_EQ(run_program(tabdump_test::kTabdump, {"-H", "allparts.dbf"}, dir.path()).out, parts.out);
    const auto records = [&](const std::string &name) {
        const testutil::TableFile t = testutil::read_table(dir.file(name));
        EXPECT_TRUE(t.readable && t.hdrlen <= t.bytes.size()) << name;
        if (!t.readable || t.hdrlen > t.bytes.size()) return std::vector<uint8_t>{};
        return std::vector<uint8_t>(t.bytes.begin() + long(t.hdrlen), t.bytes.end());
    };
    EXPECT_EQ(records("copy.dbf"), records("parts.dbf"));
}

}  // namespace
