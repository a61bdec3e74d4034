// Record reads and record images: record numbers out of range, deleted
// records, reads beyond the file, positions past 32 bits, the image layout
// and the date form of images, and a read-change-update round trip.
#include "field/record_fixture.h"

namespace fieldtest {
namespace {

TEST_F(RecordTest, RecordNumbersOutsideTheTableAreRefused) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        for (int n = 1; n <= 3; ++n) append(table, n);
        for (int32_t bad : {0, 4, -1, INT32_MIN, INT32_MAX}) {
            trace_on();
            EXPECT_EQ(drget(table, bad), DE_POSITION) << bad;
            EXPECT_EQ(take_trace(), line("drget", 103, DE_POSITION));
            EXPECT_EQ(control(table)->recno, 3);
            dseterr(0);
        }
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(RecordTest, ReadFillsTheRecordBufferInBothModes) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t writer = make(mode);
        for (int n = 1; n <= 12; ++n) append(writer, n);
        ASSERT_EQ(dclose(writer), 0);
        const int16_t table = open("r.dbf", mode);
        for (int n : {5, 1, 12, 7, 7}) {
            EXPECT_EQ(drget(table, n), 0) << n;
            EXPECT_EQ(recbuf(table), record(n)) << mode;
            EXPECT_EQ(control(table)->recno, n);
            double qty = 0;
            EXPECT_EQ(dfget(table, "QTY", &qty), 0);
            EXPECT_EQ(qty, n);
        }
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(RecordTest, DeletedRecordIsReadWithItsWarning) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        for (int n = 1; n <= 3; ++n) append(table, n);
        ASSERT_EQ(drdelete(table, 2), 0);
        EXPECT_EQ(drget(table, 1), 0);
        EXPECT_EQ(drget(table, 2), DW_DELETED);
        EXPECT_EQ(recbuf(table), record(2, '*'));
        // The image's date slot goes through the date reader, which clears
        // derrno: the warning is the read's all the same.
        uint8_t image[1 + 5 + 8 + 9];
        std::memset(image, 0xEE, sizeof image);
        EXPECT_EQ(drgetrec(table, image, 2), DW_DELETED);
        EXPECT_EQ(image[0], '*');
        EXPECT_STREQ(reinterpret_cast<const char *>(image + 1), "R2  ");
        EXPECT_STREQ(reinterpret_cast<const char *>(image + 14), "01/02/94");
        // A mark clears the warning again.
        EXPECT_EQ(drrecall(table, 2), 0);
        EXPECT_EQ(drget(table, 2), 0);
        ASSERT_EQ(dclose(table), 0);
    }
}

// The header counts five records, the file holds two: reading a record
// that is not there fails with the short read instead of returning junk.
TEST_F(RecordTest, ReadBeyondTheEndOfTheFileFails) {
    struct Case {
        uint16_t mode;
        std::string trace;
    } cases[] = {
        {kDirect, line("hread", 139, DE_SHORTREAD) + line("drget", 252, DE_SHORTREAD) +
                      line("drget", 112, DE_SHORTREAD)},
        {kBuffered, line("hread", 139, DE_SHORTREAD) + line("drget", 340, DE_SHORTREAD) +
                        line("drget", 258, DE_SHORTREAD) + line("drget", 112, DE_SHORTREAD)},
    };
    for (const Case &c : cases) {
        const int16_t writer = make(c.mode);
        for (int n = 1; n <= 2; ++n) append(writer, n);
        ASSERT_EQ(dclose(writer), 0);
        set_count_in_file(5);
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("r.dbf").c_str(), c.mode), DW_FILELEN);
        dseterr(0);
        trace_on();
        EXPECT_EQ(drget(table, 4), DE_SHORTREAD);
        EXPECT_EQ(take_trace(), c.trace);
        dseterr(0);
        EXPECT_EQ(control(table)->cache.count, 0);
        EXPECT_EQ(drget(table, 2), c.mode == kDirect ? 0 : DE_SHORTREAD)
            << "a buffered read takes the rest of the table at once";
        dseterr(0);
        ASSERT_EQ(dclose(table), 0);
    }
}

// Record 2^31 - 1 of 16 bytes lies about 32 GiB into the file; computed in
// 32 bits its place would wrap into the header.
TEST_F(RecordTest, RecordPlacesBeyondFourGigabytesAreNotWrapped) {
    struct Case {
        uint16_t mode;
        int site;
    } cases[] = {{kDirect, 248}, {kBuffered, 325}};
    for (const Case &c : cases) {
        create("r.dbf", fields());
        set_count_in_file(0x7FFFFFFF);
        int16_t table = -1;
        ASSERT_EQ(dopen(&table, path("r.dbf").c_str(), c.mode), DW_FILELEN);
        dseterr(0);
        trace_on();
        EXPECT_EQ(drget(table, 0x7FFFFFFF), DE_POSITION);
        const std::string trace = take_trace();
        EXPECT_EQ(trace.substr(0, trace.find('\n') + 1), line("drget", c.site, DE_POSITION));
        EXPECT_EQ(trace.substr(trace.rfind("drget")), line("drget", 112, DE_POSITION));
        dseterr(0);
        EXPECT_EQ(drdelete(table, 0x7FFFFFFF), DE_POSITION);
        dseterr(0);
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(RecordTest, ReadOnePutUpdateRewritesThatRecordOnly) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t writer = make(mode);
        for (int n = 1; n <= 3; ++n) append(writer, n);
        ASSERT_EQ(dclose(writer), 0);

        const int16_t table = open("r.dbf", mode);
        ASSERT_EQ(drget(table, 2), 0);
        const double qty = 99;
        ASSERT_EQ(dfput(table, "QTY", &qty), 0);
        int32_t recno = 2;
        EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
        ASSERT_EQ(dclose(table), 0);
        std::string changed = record(2);
        changed.replace(5, 3, " 99");
        EXPECT_EQ(records_in_file(), record(1) + changed + record(3) + "\x1a") << mode;
        EXPECT_EQ(count_in_file(), 3u);
    }
}

// ---- Record images ------------------------------------------------------------

// TEXT C 5, DAY D 8, AMOUNT N 6.2, FLAG L 1, MEMO M 10: an image of
// 1 + 6 + 9 + 8 + 1 + 4 = 29 bytes.
class ImageTest : public FieldTest {
protected:
    static constexpr size_t kImage = 29;
    static constexpr size_t kText = 1, kDay = 7, kAmount = 16, kFlag = 24, kMemo = 25;

    int16_t make(uint16_t mode) {
        return create_open("i.dbf",
                           {field_spec("TEXT", 'C', 5), field_spec("DAY", 'D', 8), field_spec("AMOUNT", 'N', 6, 2),
                            field_spec("FLAG", 'L', 1), field_spec("MEMO", 'M', 10)},
                           mode);
    }
    static std::vector<uint8_t> image(const char *text, const char *day, double amount, char flag,
                                      uint32_t memo) {
        std::vector<uint8_t> b(kImage, 0);
        b[0] = ' ';
        std::strncpy(reinterpret_cast<char *>(&b[kText]), text, 6);
        std::strncpy(reinterpret_cast<char *>(&b[kDay]), day, 9);
        std::memcpy(&b[kAmount], &amount, 8);
        b[kFlag] = uint8_t(flag);
        std::memcpy(&b[kMemo], &memo, 4);
        return b;
    }
};

TEST_F(ImageTest, SlotsFollowTheFieldTableInBothDirections) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        const std::vector<uint8_t> in = image("AB", "12/31/94", 3.14159, 'Y', 42);
        int32_t recno = 0;
        EXPECT_EQ(drputrec(table, in.data(), &recno, DRPUT_APPEND), DW_ROUNDED);
        EXPECT_EQ(recno, 1);
        EXPECT_EQ(recbuf(table), " AB   19941231  3.14T        42");

        // Unpacked: the get forms, each in its slot; nothing past the image.
        std::vector<uint8_t> out(kImage + 8, 0xEE);
        EXPECT_EQ(drgetrec(table, out.data(), 1), 0);
        EXPECT_EQ(out[0], ' ');
        EXPECT_EQ(std::string(reinterpret_cast<char *>(&out[kText]), 6), std::string("AB   \0", 6));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(&out[kDay]), 9),
                  std::string("12/31/94\0", 9));
        double amount = 0;
        std::memcpy(&amount, &out[kAmount], 8);
        EXPECT_EQ(amount, 3.14);
        EXPECT_EQ(out[kFlag], 1);
        int32_t memo = 0;
        std::memcpy(&memo, &out[kMemo], 4);
        EXPECT_EQ(memo, 42);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + kImage, out.end()),
                  std::vector<uint8_t>(8, 0xEE));
        ASSERT_EQ(dclose(table), 0);
    }
}

// In the formats whose dates have 10 characters the 9-byte slot carries the
// stored form: eight digits, or eight blanks for a blank date.
TEST_F(ImageTest, LongDateFormatsCarryTheStoredFormInTheSlot) {
    struct Case {
        int16_t format;
        const char *slot;     // what a put takes and a get gives
        const char *stored;   // the field's text
        const char *typed;    // what dfget gives in the format
    } cases[] = {
        {2, "19941231", "19941231", "12/31/1994"}, {2, "        ", "        ", "          "},
        {7, "19940705", "19940705", "05.07.1994"}, {9, "19940705", "19940705", "05/07/1994"},
        {13, "        ", "        ", "          "}, {15, "20000229", "20000229", "2000.02.29"},
        // Formats that fit the slot keep them.
        {1, "12/31/94", "19941231", "12/31/94"},   {5, "311294", "19941231", "311294"},
        {4, "19941231", "19941231", "19941231"},   {14, "94.12.31", "19941231", "94.12.31"},
    };
    for (const Case &c : cases) {
        use_date_format(c.format);
        const int16_t table = make(kBuffered);
        const std::vector<uint8_t> in = image("X", c.slot, 1, 'T', 1);
        int32_t recno = 0;
        EXPECT_EQ(drputrec(table, in.data(), &recno, DRPUT_APPEND), 0) << c.format << c.slot;
        EXPECT_EQ(field_text(table, "DAY"), c.stored) << c.format;
        char typed[11] = {};
        EXPECT_EQ(dfget(table, "DAY", typed), 0);
        EXPECT_STREQ(typed, c.typed) << c.format;

        std::vector<uint8_t> out(kImage, 0xEE);
        EXPECT_EQ(drgetrec(table, out.data(), 1), 0) << c.format;
        const std::string slot(reinterpret_cast<char *>(&out[kDay]), 9);
        EXPECT_EQ(slot.substr(0, slot.find('\0')), c.slot) << c.format;
        EXPECT_NE(slot.find('\0'), std::string::npos);
        double amount = 0;
        std::memcpy(&amount, &out[kAmount], 8);
        EXPECT_EQ(amount, 1.0) << "the next slot is intact";
    }
}

TEST_F(ImageTest, FailingSlotEndsTheWriteBeforeAnythingIsWritten) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        const std::vector<uint8_t> before = file("i.dbf");
        const std::vector<uint8_t> in = image("AB", "12/31/94", 1, 'X', 42);
        trace_on();
        int32_t recno = 0;
        EXPECT_EQ(drputrec(table, in.data(), &recno, DRPUT_APPEND), DE_VALUE);
        EXPECT_EQ(take_trace(), line("dfput", 422, DE_VALUE) + line("drput", 140, DE_VALUE));
        EXPECT_EQ(control(table)->reccount(), 0);
        EXPECT_EQ(recno, 0);
        // The slots before the failing one are in recbuf, the rest is not.
        EXPECT_EQ(recbuf(table), " AB   19941231  1.00" + std::string(11, ' '));
        dseterr(0);
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(file("i.dbf"), before);
    }
}

// A caller's slot without its NUL is read within the slot: an image that
// ends right behind it (as the sanitizers see) is never read past.
TEST_F(FieldTest, ImageSlotsWithoutTheirNulAreReadWithinTheSlot) {
    const int16_t text = create_open("c.dbf", {field_spec("TEXT", 'C', 5)}, 0);
    const std::vector<uint8_t> c{' ', 'A', 'B', 'C', 'D', 'E', 'F'};
    int32_t recno = 0;
    EXPECT_EQ(drputrec(text, c.data(), &recno, DRPUT_APPEND), DW_TRUNCATED);
    EXPECT_EQ(recbuf(text), " ABCDE");

    const int16_t day = create_open("d.dbf", {field_spec("DAY", 'D', 8)}, 0);
    const std::vector<uint8_t> d{' ', '1', '2', '/', '3', '1', '/', '9', '4', '4'};
    EXPECT_EQ(drputrec(day, d.data(), &recno, DRPUT_APPEND), DE_BADDATE);
}

}  // namespace
}  // namespace fieldtest
