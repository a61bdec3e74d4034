// The option parser on its own: what each call returns and where it leaves
// optind, optarg and optopt.  No argument is ever moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "getopt.h"

namespace {

// State after one call of next(), taken as a copy. The last step of a list is the -1 that ends
// parsing, which also shows what that call leaves in place.
struct Step {
    int result;
    std::string optarg;  // "-" for none
    int optind;
    int optopt;
};

// The arguments are taken by value because argv needs writable char pointers. They point into the
// strings of args, so args must not change size while g is in use. The closing null follows the
// argv convention and is not counted in the size passed to next().
std::vector<Step> parse(std::vector<std::string> args, std::string *err) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    tabload::Getopt g;
    std::vector<Step> steps;
    *err = apptest::capture_stderr([&] {
        for (int c; (c = g.next(int(args.size()), argv.data(), "f:i:o:d:sv")) != -1;)
            steps.push_back({c, g.optarg ? g.optarg : "-", g.optind, g.optopt});
        // The loop stops before it stores the -1, so the final state is added here.
        steps.push_back({-1, g.optarg ? g.optarg : "-", g.optind, g.optopt});
    });
    return steps;
}

// EXPECT_EQ on two vectors of Step needs this comparison, and the operator below to print steps
// that differ.
bool operator==(const Step &a, const Step &b) {
    return a.result == b.result && a.optarg == b.optarg && a.optind == b.optind && a.optopt == b.optopt;
}
std::ostream &operator<<(std::ostream &os, const Step &s) {
    return os << "{" << s.result << " " << s.optarg << " " << s.optind << " " << s.optopt << "}";
}

// In "-sdx" the s leaves optind at 1 because the group is not used up; d then takes the rest, "x",
// and moves it to 2. The final -1 clears nothing: after "-o out" optarg is still "out".
TEST(Getopt, StepsThroughTheArgumentsInOrder) {
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::vector<Step> steps;
        std::string err;
    } cases[] = {
        {"grouped switches and a joined argument", {"p", "-sdx", "-v"},
         {{'s', "-", 1, 's'}, {'d', "x", 2, 'd'}, {'v', "-", 3, 'v'}, {-1, "-", 3, 'v'}}, ""},
        {"argument in the next word, even one that looks like an option", {"p", "-i", "-s", "-o", "out"},
         {{'i', "-s", 3, 'i'}, {'o', "out", 5, 'o'}, {-1, "out", 5, 'o'}}, ""},
        {"empty argument", {"p", "-d", ""}, {{'d', "", 3, 'd'}, {-1, "", 3, 'd'}}, ""},
        {"no permutation: a word ends the options", {"p", "file", "-s"}, {{-1, "-", 1, 0}}, ""},
        {"double minus is consumed", {"p", "--", "-s"}, {{-1, "-", 2, 0}}, ""},
        {"lone minus is not", {"p", "-", "-s"}, {{-1, "-", 1, 0}}, ""},
        {"unknown letter inside a group", {"p", "-sxv"},
         {{'s', "-", 1, 's'}, {'?', "-", 1, 'x'}, {'v', "-", 2, 'v'}, {-1, "-", 2, 'v'}}, "p: illegal option -- x\n"},
        {"unknown letter at a group's end", {"p", "-x", "-s"},
         {{'?', "-", 2, 'x'}, {'s', "-", 3, 's'}, {-1, "-", 3, 's'}}, "p: illegal option -- x\n"},
        {"missing argument", {"p", "-s", "-o"}, {{'s', "-", 2, 's'}, {'?', "-", 3, 'o'}, {-1, "-", 3, 'o'}},
         "p: option requires an argument -- o\n"},
        {"colon is never an option", {"p", "-:"}, {{'?', "-", 2, ':'}, {-1, "-", 2, ':'}}, "p: illegal option -- :\n"},
        {"nothing to parse", {"p"}, {{-1, "-", 1, 0}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_EQ(parse(c.args, &err), c.steps);
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace
