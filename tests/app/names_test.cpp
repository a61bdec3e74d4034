// Field names from a header line: every folding rule, the repeated names
// made unique within 10 characters, and the index that finds a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names.h"

namespace {

using tabload::FieldList;

// The names the header line gives count fields, made unique.
std::vector<std::string> names_of(const std::string &header, size_t count, char delimiter = ',') {
    // The list gets its size before the header is read, so count decides how many names come back:
    // with 2 fields, a,b,c gives A and B; with 3 fields, id gives ID, FLD_1 and FLD_2.
    FieldList fields;
    EXPECT_TRUE(fields.allocate(count));
    size_t cells = 0;
    EXPECT_TRUE(tabload::fold_header(header, delimiter, fields, cells));
    // Folding can leave equal names, and this pass tells them apart. It has to follow fold_header
    // because it works on the folded names: e-mail and e mail are equal only once both have become
    // E_MAIL.
    EXPECT_TRUE(tabload::make_names_unique(fields));
    std::vector<std::string> names;
    for (size_t i = 0; i < fields.size(); ++i) names.emplace_back(tabload::name_of(fields[i]));
    return names;
}

// Each value is folded alone, so repeats play no part here. The first character is judged after
// folding: the euro sign before cost becomes _ and then gets its F, giving F_COST. The F also uses
// up room, so 1234567890abc keeps only nine of its own characters.
TEST(FoldName, MakesADbaseNameOfAnyHeaderValue) {
    const struct {
        const char *what;
        std::string value;
        size_t position;
        const char *name;
    } cases[] = {
        {"upper case", "name", 0, "NAME"},
        {"mixed case", "Station", 0, "STATION"},
        {"digits and underscores stay", "zip_5", 0, "ZIP_5"},
        {"a blank becomes _", "first name", 0, "FIRST_NAME"},
        {"punctuation becomes _", "Elev (m)", 0, "ELEV__M_"},
        {"a hyphen and a dot", "e-mail.addr", 0, "E_MAIL_ADD"},
        {"white space around is dropped", "  qty\t", 0, "QTY"},
        {"a leading digit gets F", "2019", 0, "F2019"},
        {"a leading _ gets F", "_id", 0, "F_ID"},
        {"a leading sign gets F", "%done", 0, "F_DONE"},
        {"cut to 10 characters", "description", 0, "DESCRIPTIO"},
        {"F counts in the 10", "1234567890abc", 0, "F123456789"},
        {"exactly 10", "abcdefghij", 0, "ABCDEFGHIJ"},
        {"a UTF-8 character is one _", "H\xC3\xB6he", 0, "H_HE"},
        {"a three-byte character", "\xE2\x82\xAC" "cost", 0, "F_COST"},
        {"a four-byte character", "a\xF0\x9F\x98\x80" "b", 0, "A_B"},
        {"a stray byte is one _", "a\xB6" "b", 0, "A_B"},
        {"a lone lead byte takes nothing more", "a\xC3" "b", 0, "A_B"},
        {"Latin-1 bytes each become _", "caf\xE9s", 0, "CAF_S"},
        {"empty: FLD_ and the position", "", 3, "FLD_3"},
        {"blanks only: empty", "   ", 12, "FLD_12"},
        {"only punctuation", "#", 0, "F_"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FieldSpec field{};
        // The position shows only when nothing is left of the value once its white space is
        // dropped: three blanks at position 12 give FLD_12, but # at position 0 gives F_.
        tabload::fold_name(c.value, c.position, field);
        EXPECT_STREQ(field.name, c.name);
    }
}

// A suffix takes its room from the end of the name. description and descriptions are both cut to
// DESCRIPTIO; _2 needs two characters, so the second keeps eight and becomes DESCRIPT_2. Earlier
// fields choose first: in a,a,a_2 the second field has already taken A_2, so the third becomes
// A_2_2.
TEST(FoldHeader, NamesEveryFieldAndRepeatedNamesBecomeUnique) {
    const struct {
        const char *what;
        std::string header;
        size_t count;
        std::vector<std::string> names;
        char delimiter = ',';
    } cases[] = {
        {"plain", "id,name", 2, {"ID", "NAME"}},
        {"quoted names are unquoted", "\"id\",\"a,b\",\"say \"\"x\"\"\"", 3, {"ID", "A_B", "SAY__X_"}},
        {"fields past the header are FLD_n", "id", 3, {"ID", "FLD_1", "FLD_2"}},
        {"an empty name in the middle", "a,,c", 3, {"A", "FLD_1", "C"}},
        {"a repeated name gets _2, _3", "a,a,a", 3, {"A", "A_2", "A_3"}},
        {"case does not tell names apart", "Name,NAME,name", 3, {"NAME", "NAME_2", "NAME_3"}},
        {"folding makes the repeat", "e-mail,e mail", 2, {"E_MAIL", "E_MAIL_2"}},
        {"cut names collide at 10", "description,descriptions", 2, {"DESCRIPTIO", "DESCRIPT_2"}},
        {"the cut makes room for two digits", "abcdefghij,abcdefghij,abcdefghij,abcdefghij,abcdefghij,abcdefghij,"
                                              "abcdefghij,abcdefghij,abcdefghij,abcdefghij",
         10,
         {"ABCDEFGHIJ", "ABCDEFGH_2", "ABCDEFGH_3", "ABCDEFGH_4", "ABCDEFGH_5", "ABCDEFGH_6", "ABCDEFGH_7",
          "ABCDEFGH_8", "ABCDEFGH_9", "ABCDEFG_10"}},
        {"a name taken by a _2 already", "a,a_2,a", 3, {"A", "A_2", "A_3"}},
        {"the unique name itself taken later", "a,a,a_2", 3, {"A", "A_2", "A_2_2"}},
        {"an empty name that repeats FLD_n", "fld_1,", 2, {"FLD_1", "FLD_1_2"}},
        {"another delimiter", "x;y", 2, {"X", "Y"}, ';'},
        {"more values than fields", "a,b,c", 2, {"A", "B"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names_of(c.header, c.count, c.delimiter), c.names);
    }
}

// Thousands of one name: each gets the next number, and the names stay
// within 10 characters.
TEST(FoldHeader, ManyRepeatsOfOneNameGetTheirOwnNumbers) {
    std::string header;
    // The first name has no comma before it; one there would make an empty first cell, and
    // names[0] would be FLD_0.
    for (int i = 0; i < 5000; ++i) header += i ? ",column" : "column";
    const auto names = names_of(header, 5000);
    ASSERT_EQ(names.size(), 5000u);
    EXPECT_EQ(names[0], "COLUMN");
    EXPECT_EQ(names[1], "COLUMN_2");
    EXPECT_EQ(names[8], "COLUMN_9");
    // Index 999 is the 1000th field. Its suffix _1000 takes five of the 10 characters, which
    // leaves COLUM.
    EXPECT_EQ(names[999], "COLUM_1000");  // the cut makes room for four digits
    EXPECT_EQ(names[4999], "COLUM_5000");
    for (const auto &name : names) EXPECT_LE(name.size(), 10u) << name;
}

TEST(NameIndex, FindsEveryFieldOfANameInOrder) {
    FieldList fields;
    ASSERT_TRUE(fields.allocate(5));
    const char *names[] = {"A", "B", "A", "C", "A"};
    // make_names_unique is not called, so A stays at positions 0, 2 and 4 for the index to link.
    for (size_t i = 0; i < 5; ++i) tabload::fold_name(names[i], i, fields[i]);
    tabload::NameIndex index;
    ASSERT_TRUE(index.start(fields));
    // add takes only a position and the name comes from the list given to start, so the names must
    // be folded and start called before this.
    for (size_t i = 0; i < 5; ++i) index.add(i);
    std::vector<size_t> a;
    // find gives the lowest position of the name and next the one after it; kNone ends the walk.
    for (size_t f = index.find("A"); f != tabload::NameIndex::kNone; f = index.next(f)) a.push_back(f);
    EXPECT_EQ(a, (std::vector<size_t>{0, 2, 4}));
    EXPECT_EQ(index.find("C"), 3u);
    EXPECT_EQ(index.next(3), tabload::NameIndex::kNone);
    EXPECT_EQ(index.find("D"), tabload::NameIndex::kNone);
    EXPECT_EQ(index.find("a"), tabload::NameIndex::kNone);  // the index holds names as they are
}

}  // namespace
