// --schema: the field list file as it is read and refused, and tabload runs
// that create a table from it or check an existing table against it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "schema.h"
#include "support/testutil.h"

namespace {

using apptest::run_tabload;

// The type letters a refusal of a schema line's type names.
const std::string kTypes = "C, D, F, L, M or N (I, B, Y, T, V, Q, G or P in a table of the dBASE family)";

std::string spec_text(const FieldSpec &f) {
    return std::string(f.name) + "," + char(f.type) + "," + std::to_string(f.width) + "," + std::to_string(f.decimals);
}

class SchemaFile : public ::testing::Test {
protected:
    // Reads the text as a schema file; the reason line on standard error.
    tabload::SchemaRead read(const std::string &text, std::string &err) {
        testutil::write_file(dir.file("s.txt"), text);
        tabload::SchemaRead result{};
        int error = 0;
        const std::string path = dir.file("s.txt");
        err = apptest::capture_stderr([&] { result = tabload::read_schema(path.c_str(), schema, error); });
        const std::string prefix = "tabload: " + path;
        if (err.rfind(prefix, 0) == 0) err = "tabload: s.txt" + err.substr(prefix.size());
        return result;
    }
    testutil::TempDir dir;
    tabload::Schema schema;
};

TEST_F(SchemaFile, ReadsTabdumpsListingAndItsVariants) {
    std::string err;
    ASSERT_EQ(read("name,type,width,decimals\r\nID,N,5,0\r\n\r\n\"a,\"\"b\",C,300,0\nborn,d,8,0\nNOTE,M\nQTY,N\n", err),
              tabload::SchemaRead::Done)
        << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(schema.fields.size(), 5u);
    EXPECT_EQ(spec_text(schema.fields[0]), "ID,N,5,0");
    EXPECT_EQ(spec_text(schema.fields[1]), "a,\"b,C,300,0");
    EXPECT_EQ(spec_text(schema.fields[2]), "born,D,8,0");
    EXPECT_EQ(spec_text(schema.fields[3]), "NOTE,M,10,0");  // a fixed width, sized or not
    EXPECT_EQ(spec_text(schema.fields[4]), "QTY,N,0,0");
    const uint8_t sized[] = {1, 1, 1, 0, 0};
    const int64_t lines[] = {2, 4, 5, 6, 7};
    for (size_t f = 0; f < 5; ++f) {
        EXPECT_EQ(schema.sized[f], sized[f]) << f;
        EXPECT_EQ(schema.lines[f], lines[f]) << f;
    }
}

// Every refusal names the file and the line, and says what the line should
// hold.
TEST_F(SchemaFile, RefusesEveryLineThatIsNoFieldNamingIt) {
    const struct {
        std::string text;
        std::string err;
    } cases[] = {
        {"", "tabload: s.txt: the schema lists no field\n"},
        {"name,type,width,decimals\n\n", "tabload: s.txt: the schema lists no field\n"},
        {"A,C,5,0\nB,C,5\n", "tabload: s.txt, line 2: NAME,TYPE or NAME,TYPE,WIDTH,DECIMALS expected, not value \"B,C,5\"\n"},
        {"A\n", "tabload: s.txt, line 1: NAME,TYPE or NAME,TYPE,WIDTH,DECIMALS expected, not value \"A\"\n"},
        {"A,C,5,0,1\n", "tabload: s.txt, line 1: NAME,TYPE or NAME,TYPE,WIDTH,DECIMALS expected, not value \"A,C,5,0,1\"\n"},
        {"\"A,C,5,0\n", "tabload: s.txt, line 1: NAME,TYPE or NAME,TYPE,WIDTH,DECIMALS expected, not value \"\\\"A,C,5,0\"\n"},
        {"\"A\"x,C,5,0\n", "tabload: s.txt, line 1: NAME,TYPE or NAME,TYPE,WIDTH,DECIMALS expected, not value \"\\\"A\\\"x,C,5,0\"\n"},
        {",C,5,0\n", "tabload: s.txt, line 1: a field name has 1 to 10 characters, not value \"\"\n"},
        {"ELEVENCHARS,C,5,0\n", "tabload: s.txt, line 1: a field name has 1 to 10 characters, not value \"ELEVENCHARS\"\n"},
        {"\r\rA,C,5,0\n", "tabload: s.txt, line 1: a field name holds no control character, not value \"\\x0D\\x0DA\"\n"},
        {"A\tB,C,5,0\n", "tabload: s.txt, line 1: a field name holds no control character, not value \"A\\x09B\"\n"},
        {std::string("\"\0\",C,5,0\n", 10),
         "tabload: s.txt, line 1: a field name holds no control character, not value \"\\\"\\x00\\\"\"\n"},
        {"A,X,5,0\n", "tabload: s.txt, line 1: the type of field A is one of " + kTypes + ", not value \"X\"\n"},
        {"A,CC,5,0\n", "tabload: s.txt, line 1: the type of field A is one of " + kTypes + ", not value \"CC\"\n"},
        {"A,C,0,0\n", "tabload: s.txt, line 1: the width of field A is a number from 1 to 32767, not value \"0\"\n"},
        {"A,C,32768,0\n", "tabload: s.txt, line 1: the width of field A is a number from 1 to 32767, not value \"32768\"\n"},
        {"A,N,256,0\n", "tabload: s.txt, line 1: the width of field A is a number from 1 to 255, not value \"256\"\n"},
        {"A,N, 5,0\n", "tabload: s.txt, line 1: the width of field A is a number from 1 to 255, not value \" 5\"\n"},
        {"A,N,-5,0\n", "tabload: s.txt, line 1: the width of field A is a number from 1 to 255, not value \"-5\"\n"},
        {"A,D,10,0\n", "tabload: s.txt, line 1: a D field is 8 wide in a table tabload creates, not 10\n"},
        {"A,M,4,0\n", "tabload: s.txt, line 1: a M field is 10 wide in a table tabload creates, not 4\n"},
        {"A,C,5,1\n", "tabload: s.txt, line 1: the decimals of field A are 0 for a C field, not value \"1\"\n"},
        {"A,N,5,4\n",
         "tabload: s.txt, line 1: the decimals of field A are a number from 0 to 3 (the width less 2), not value \"4\"\n"},
        {"A,N,1,1\n",
         "tabload: s.txt, line 1: the decimals of field A are a number from 0 to 0 (the width less 2), not value \"1\"\n"},
        {"A,N,5,x\n",
         "tabload: s.txt, line 1: the decimals of field A are a number from 0 to 3 (the width less 2), not value \"x\"\n"},
        {"A,0,1,0\n", "tabload: s.txt, line 1: the type of field A is one of " + kTypes + ", not value \"0\"\n"},
        {"A,B,8,256\n", "tabload: s.txt, line 1: the decimals of field A are a number from 0 to 255, not value \"256\"\n"},
        {"A,I,256,0\n", "tabload: s.txt, line 1: the width of field A is a number from 1 to 255, not value \"256\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string err;
        EXPECT_EQ(read(c.text, err), tabload::SchemaRead::Refused);
        EXPECT_EQ(err, c.err);
    }
}

// The types of the dBASE family's other programs are read, in either case,
// with the width and decimals their descriptors hold; the first of them is
// what creation refuses.
TEST_F(SchemaFile, ReadsTheFamilysTypes) {
    std::string err;
    ASSERT_EQ(read("ID,N,5,0\nN,i,4,0\nB,B,8,3\nY,Y,8,4\nT,T,8,0\nV,V,20,0\nQ,Q,9,0\nG,G,4,0\nP,P\n", err),
              tabload::SchemaRead::Done)
        << err;
    ASSERT_EQ(schema.fields.size(), 9u);
    const char *const expected[] = {"ID,N,5,0", "N,I,4,0", "B,B,8,3", "Y,Y,8,4", "T,T,8,0",
                                    "V,V,20,0", "Q,Q,9,0", "G,G,4,0", "P,P,0,0"};
    for (size_t f = 0; f < 9; ++f) EXPECT_EQ(spec_text(schema.fields[f]), expected[f]);
    EXPECT_EQ(tabload::uncreated_field(schema), 1u);
    ASSERT_EQ(read("ID,N,5,0\nD,D,8,0\n", err), tabload::SchemaRead::Done);
    EXPECT_EQ(tabload::uncreated_field(schema), 2u);
}

TEST_F(SchemaFile, AMissingFileIsUnreadable) {
    int error = 0;
    EXPECT_EQ(tabload::read_schema(dir.file("none.txt").c_str(), schema, error), tabload::SchemaRead::Unreadable);
    EXPECT_EQ(error, ENOENT);
}

// An unsized field takes the scanned column's width, and decimals where its
// type has them; fixed widths stay.
TEST(SchemaSizing, TheScanSizesWithinTheType) {
    const struct {
        FieldSpec field;
        FieldSpec scanned;
        int16_t width, decimals;
    } cases[] = {
        {apptest::field("A", 'C', 0), apptest::field("A", 'N', 7, 2), 7, 0},
        {apptest::field("A", 'N', 0), apptest::field("A", 'N', 7, 2), 7, 2},
        {apptest::field("A", 'F', 0), apptest::field("A", 'N', 7, 2), 7, 2},
        {apptest::field("A", 'N', 0), apptest::field("A", 'C', 12), 12, 0},
        {apptest::field("A", 'N', 0), apptest::field("A", 'C', 300), 255, 0},
        {apptest::field("A", 'C', 0), apptest::field("A", 'C', 0), 1, 0},
        {apptest::field("A", 'D', 8), apptest::field("A", 'C', 12), 8, 0},
        {apptest::field("A", 'L', 1), apptest::field("A", 'C', 12), 1, 0},
    };
    for (const auto &c : cases) {
        FieldSpec f = c.field;
        tabload::size_from_scan(f, c.scanned);
        EXPECT_EQ(f.width, c.width) << spec_text(c.field) << " " << spec_text(c.scanned);
        EXPECT_EQ(f.decimals, c.decimals) << spec_text(c.field) << " " << spec_text(c.scanned);
    }
}

class SchemaRun : public ::testing::Test {
protected:
    apptest::Run load(std::vector<std::string> args) {
        std::vector<std::string> all{"-s"};
        all.insert(all.end(), args.begin(), args.end());
        return run_tabload(all, dir.path());
    }
    std::vector<std::string> records() { return testutil::records_of(testutil::read_file(dir.file("t.dbf"))); }
    testutil::TempDir dir;
};

// The table has the schema's fields, not the scan's; values go by position
// in the -m forms, a NULL (empty value) as a blank field.
TEST_F(SchemaRun, CreatesTheListedFieldsAndPutsValuesInTheirForms) {
    testutil::write_file(dir.file("s.txt"), "CODE,C,4,0\nQTY,N,6,2\nBORN,D,8,0\nOK,L,1,0\n");
    testutil::write_file(dir.file("in.csv"), "007,1.5,2005-02-01,yes\n,,,\n12,-3,1/2/1993,F\n");
    const auto r = load({"--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(records(), (std::vector<std::string>{" 007   1.5020050201T", "                    ",
                                                    " 12   -3.0019930102F"}));
    const auto listing = testutil::read_file(dir.file("t.dbf"));
    EXPECT_EQ(listing.at(32 + 11), 'C');
    EXPECT_EQ(listing.at(32 + 32 + 11), 'N');
    EXPECT_EQ(listing.at(32 + 32 + 17), 2);
}

// Under -H the columns go to the fields by name, folded as the header's
// names are, whatever order either has.
TEST_F(SchemaRun, HeaderColumnsGoByName) {
    testutil::write_file(dir.file("s.txt"), "QTY,N,4,0\nname,C,5,0\n");
    testutil::write_file(dir.file("in.csv"), "Name,qty\nab,12\ncd,7\n");
    const auto r = load({"-H", "--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(records(), (std::vector<std::string>{"   12ab   ", "    7cd   "}));
}

// NAME,TYPE lines let the scan choose the width and decimals, within the
// type the schema names: a column of codes stays C.
TEST_F(SchemaRun, UnsizedFieldsAreSizedByTheScan) {
    testutil::write_file(dir.file("s.txt"), "ZIP,C\nAMOUNT,N\nID,N,3,0\n");
    testutil::write_file(dir.file("in.csv"), "zip,amount,id\n02134,1.25,1\n90210,-100.5,2\n");
    auto r = load({"-H", "--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(records(), (std::vector<std::string>{" 02134   1.25  1", " 90210-100.50  2"}));
    // Without -s the listing is the table's fields.
    std::remove(dir.file("t.dbf").c_str());
    r = run_tabload({"-H", "--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Name ZIP type C length   5 decimal  0\n"
                         "Name AMOUNT type N length   7 decimal  2\n"
                         "Name ID type N length   3 decimal  0\n"),
              std::string::npos)
        << r.out;
}

// The input is read as -m reads it, without -m: a quoted field holds line
// feeds, carriage returns and the byte 26, as tabdump writes them, and the
// record goes on after them.
TEST_F(SchemaRun, ReadsQuotedLineBreaksAsMinusMDoes) {
    testutil::write_file(dir.file("s.txt"), "T,C,6,0\nN,N,2,0\n");
    testutil::write_file(dir.file("in.csv"), std::string("\"a\nb\", 1\n\"c\r\n\x1A\r\",2\n\"\",3\n"));
    const auto r = load({"--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(records(), (std::vector<std::string>{" a\nb    1", " c\r\n\x1A\r  2", "        3"}));
}

// A value the field cannot take is refused as -m refuses it.
TEST_F(SchemaRun, AValueTheFieldCannotTakeIsRefused) {
    testutil::write_file(dir.file("s.txt"), "N,N,3,0\n");
    testutil::write_file(dir.file("in.csv"), "1\nx\n");
    const auto r = load({"--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 6);
    EXPECT_NE(r.err.find("line 2, field N (type N, width 3, decimals 0), value \"x\": not a number"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(records(), std::vector<std::string>{"   1"});
}

// A field the dialect cannot create is refused on its schema line, before
// any table is made.
TEST_F(SchemaRun, CreationRefusalNamesTheSchemaLine) {
    testutil::write_file(dir.file("s.txt"), "A,C,5,0\nPRICE,N,24,15\n");
    testutil::write_file(dir.file("in.csv"), "a,1\n");
    const auto r = load({"--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed to create file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: s.txt, line 2: cannot create t.dbf: field PRICE needs width 24; a numeric field holds "
                     "at most 19 in dialect 1; error " + std::to_string(DE_WIDTH) + ": " + dstrerror(DE_WIDTH) + "\n");
}

TEST_F(SchemaRun, ABadSchemaStopsTheRunBeforeTheInputIsRead) {
    testutil::write_file(dir.file("s.txt"), "A,X,5,0\n");
    auto r = load({"--schema", "s.txt", "-i", "missing.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "tabload: s.txt, line 1: the type of field A is one of " + kTypes + ", not value \"X\"\n");
    EXPECT_NE(access(dir.file("t.dbf").c_str(), F_OK), 0);
    r = load({"--schema", "none.txt", "-i", "missing.csv", "-o", "t.dbf"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "tabload: cannot read the schema none.txt: No such file or directory\n");
    r = load({"-i", "missing.csv", "-o", "t.dbf", "--schema"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "tabload: --schema must name a file\n");
}

// An existing table is loaded only when its fields are the schema's: the
// same order, names, types, widths and decimals (any width for an unsized
// line).
TEST_F(SchemaRun, AnExistingTableMustHaveTheSchemasFields) {
    apptest::make_table(dir.file("t.dbf"), {apptest::field("NAME", 'C', 5), apptest::field("QTY", 'N', 6, 2)});
    testutil::write_file(dir.file("in.csv"), "ab,1\n");
    const struct {
        std::string schema;
        int status;
        std::string err;
    } cases[] = {
        {"NAME,C,5,0\nQTY,N,6,2\n", 0, ""},
        {"name,C\nqty,N\n", 0, ""},
        {"NAME,C,5,0\nQTY,N,6,1\n",
         8, "tabload: s.txt, line 2: t.dbf has field QTY (type N, width 6, decimals 2) where the schema has field QTY "
            "(type N, width 6, decimals 1); --schema loads only a table with the schema's fields\n"},
        {"NAME,C,5,0\nPRICE,N,6,2\n",
         8, "tabload: s.txt, line 2: t.dbf has field QTY (type N, width 6, decimals 2) where the schema has field PRICE "
            "(type N, width 6, decimals 2); --schema loads only a table with the schema's fields\n"},
        {"NAME,C,5,0\n",
         8, "tabload: s.txt, line 1: t.dbf has 2 fields where the schema lists 1; --schema loads only a table with "
            "the schema's fields\n"},
        {"NAME,C,5,0\nQTY,N,6,2\nOK,L,1,0\n",
         8, "tabload: s.txt, line 3: t.dbf has 2 fields where the schema lists 3; --schema loads only a table with "
            "the schema's fields\n"},
    };
    size_t appended = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schema);
        testutil::write_file(dir.file("s.txt"), c.schema);
        const auto r = load({"--schema", "s.txt", "-i", "in.csv", "-o", "t.dbf"});
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 0) ++appended;
        EXPECT_EQ(records().size(), appended);
    }
}

}  // namespace
