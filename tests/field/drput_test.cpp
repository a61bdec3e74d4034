// Record writes: appends and updates in buffered and direct mode with the
// file's bytes checked, the dialect-7 end-of-file area, the cache write-back,
// deletion marks and what the close writes after them, the refusals, and a
// failed append that leaves the record count as it was.
#include "field/record_fixture.h"

namespace fieldtest {
namespace {

TEST_F(RecordTest, FirstAppendToAnEmptyTableIsRecordOneAtTheHeaderLength) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        EXPECT_EQ(append(table, 1), 1);
        EXPECT_EQ(control(table)->recno, 1);
        EXPECT_EQ(control(table)->lastwrite, tabdb::kWroteAppend);
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(records_in_file(), record(1) + "\x1a") << mode;
        EXPECT_EQ(count_in_file(), 1u);
    }
}

// Direct mode: each append writes its record, the end-of-file area behind
// it and the count, and leaves the date of last update to the close.
TEST_F(RecordTest, DirectAppendWritesRecordEndOfFileAreaAndCountAtOnce) {
    struct Case {
        uint16_t dialect;
        bool memo;
        size_t eof_bytes;
    } cases[] = {{1, false, 1}, {7, false, kReclen}, {9, false, 1}, {7, true, 1}};
    for (const Case &c : cases) {
        std::vector<FieldSpec> list = fields();
        if (c.memo) list.push_back(field_spec("MEMO", 'M', 10));
        const uint16_t hdrlen = uint16_t(32 * list.size() + (c.dialect == 9 ? 64 : 33));
        const uint16_t reclen = uint16_t(kReclen + (c.memo ? 10 : 0));
        const size_t eof = c.eof_bytes == kReclen ? reclen : c.eof_bytes;
        const int16_t table = create_open("r.dbf", list, uint16_t(kDirect | c.dialect), c.dialect);
        EXPECT_EQ(control(table)->dialect, uint8_t(c.dialect | (c.memo ? 0x80 : 0)));
        // A later day: the appends must not write it.
        tabdb::plat::set_today(2001, 1, 1, 1);
        std::string expected;
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(append(table, n), n);
            std::string rec = record(n);
            if (c.memo) rec += std::string(10, ' ');  // never put: blank since opening
            expected += rec;
            const std::vector<uint8_t> b = file("r.dbf");
            ASSERT_EQ(b.size(), hdrlen + size_t(n) * reclen + eof) << c.dialect;
            EXPECT_EQ(text_of(b, hdrlen, size_t(n) * reclen), expected) << c.dialect;
            EXPECT_EQ(text_of(b, hdrlen + size_t(n) * reclen, eof), std::string(eof, '\x1a'));
            EXPECT_EQ(le32(b, 4), uint32_t(n));
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 4), kTodayBytes);
        }
        ASSERT_EQ(dclose(table), 0);
        const std::vector<uint8_t> b = file("r.dbf");
        EXPECT_EQ(b.size(), hdrlen + 3u * reclen + eof) << "the close adds nothing in direct mode";
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 4),
                  (std::vector<uint8_t>{101, 1, 1}));
        tabdb::plat::set_today(kYear, kMonth, kDay, kWeekday);
        // The table opens again without a length warning.
        int16_t again = -1;
        EXPECT_EQ(dopen(&again, path("r.dbf").c_str(), c.dialect), 0);
        EXPECT_EQ(dclose(again), 0);
    }
}

// A cache of 8 records (64-byte records): eight appends stay in memory, the
// ninth writes records 1 to 8 with the count 8, and the close the rest.
TEST_F(RecordTest, NinthAppendWritesBackEightRecordsWithTheirCount) {
    const int16_t table = create_open("c.dbf", {field_spec("TEXT", 'C', 63)}, kBuffered);
    ASSERT_EQ(control(table)->cache.cap, 8);
    const uint16_t hdrlen = 65, reclen = 64;
    const std::vector<uint8_t> empty = file("c.dbf");
    auto rec = [](int n) { return " " + std::string(63, char('a' + n)); };
    for (int n = 1; n <= 8; ++n) {
        ASSERT_EQ(dfput(table, "TEXT", rec(n).substr(1).c_str()), 0);
        int32_t recno = 0;
        ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
        EXPECT_EQ(recno, n);
        EXPECT_EQ(file("c.dbf"), empty) << "after append " << n;
    }
    ASSERT_EQ(dfput(table, "TEXT", rec(9).substr(1).c_str()), 0);
    int32_t recno = 0;
    ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    EXPECT_EQ(recno, 9);
    EXPECT_EQ(control(table)->reccount(), 9);
    std::vector<uint8_t> b = file("c.dbf");
    std::string eight;
    for (int n = 1; n <= 8; ++n) eight += rec(n);
    ASSERT_EQ(b.size(), hdrlen + 8u * reclen);
    EXPECT_EQ(text_of(b, hdrlen, 8u * reclen), eight);
    EXPECT_EQ(le32(b, 4), 8u) << "the write-back counts the records it wrote";

    ASSERT_EQ(dclose(table), 0);
    b = file("c.dbf");
    ASSERT_EQ(b.size(), hdrlen + 9u * reclen + 1);
    EXPECT_EQ(text_of(b, hdrlen, 9u * reclen + 1), eight + rec(9) + "\x1a");
    EXPECT_EQ(le32(b, 4), 9u);
}

TEST_F(RecordTest, UpdateRewritesTheStoredRecordInBothModes) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        for (int n = 1; n <= 3; ++n) append(table, n);
        ASSERT_EQ(dfput(table, "NAME", "UPD"), 0);
        int32_t recno = 2;
        EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
        EXPECT_EQ(recno, 2);
        EXPECT_EQ(control(table)->recno, 2);
        EXPECT_EQ(control(table)->lastwrite, tabdb::kWroteUpdate);
        EXPECT_EQ(control(table)->reccount(), 3);
        std::string updated = record(3);
        updated.replace(1, 4, "UPD ");
        if (mode == kDirect) {
            EXPECT_EQ(records_in_file(), record(1) + updated + record(3) + "\x1a");
        }
        ASSERT_EQ(dclose(table), 0);
        // The last write was an update: a buffered close writes no end-of-file
        // marker, and the direct appends left theirs.
        const std::string tail = mode == kDirect ? "\x1a" : "";
        EXPECT_EQ(records_in_file(), record(1) + updated + record(3) + tail) << mode;
        EXPECT_EQ(count_in_file(), 3u);
    }
}

TEST_F(RecordTest, UpdateOutsideTheRecordsIsRefusedAndWritesNothing) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        for (int n = 1; n <= 3; ++n) append(table, n);
        ASSERT_EQ(dflush(table), mode == kDirect ? DW_NOFLUSH : 0);
        const std::vector<uint8_t> before = file("r.dbf");
        for (int32_t bad : {0, 4, -1, INT32_MAX, INT32_MIN}) {
            trace_on();
            int32_t recno = bad;
            EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), DE_POSITION) << bad;
            EXPECT_EQ(take_trace(), line("drput", 207, DE_POSITION));
            dseterr(0);
        }
        EXPECT_EQ(control(table)->lastwrite, tabdb::kWroteAppend);
        EXPECT_EQ(file("r.dbf"), before);
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(RecordTest, RefusalsOfTheRecordWrites) {
    const int16_t table = make(kBuffered);
    append(table, 1);
    trace_on();
    EXPECT_EQ(drput(table, nullptr, DRPUT_APPEND), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(drput(17, nullptr, DRPUT_APPEND), DE_NULLARG);
    dseterr(0);
    int32_t recno = 1;
    EXPECT_EQ(drput(17, &recno, DRPUT_APPEND), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(drdelete(17, 1), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(drdelete(table, 0), DE_POSITION);
    dseterr(0);
    EXPECT_EQ(drrecall(table, 2), DE_POSITION);
    dseterr(0);
    EXPECT_EQ(take_trace(), line("drput", 111, DE_NULLARG) + line("drput", 111, DE_NULLARG) +
                                line("drput", 116, DE_BADHANDLE) + line("drput", 442, DE_BADHANDLE) +
                                line("drput", 472, DE_POSITION) + line("drput", 472, DE_POSITION));
}

// Mode 1 is no write mode; the image given with it is in recbuf already.
TEST_F(RecordTest, UnknownWriteModeIsRefusedAfterTheImageIsCopied) {
    const int16_t table = make(kBuffered);
    const std::vector<uint8_t> before = file("r.dbf");
    uint8_t image[1 + 5 + 8 + 9] = {};
    image[0] = ' ';
    std::memcpy(image + 1, "IMG", 4);
    const double qty = 7;
    std::memcpy(image + 6, &qty, 8);
    std::memcpy(image + 14, "03/04/95", 9);
    trace_on();
    int32_t recno = 0;
    EXPECT_EQ(drputrec(table, image, &recno, 1), DE_BADFUNC);
    EXPECT_EQ(take_trace(), line("drput", 214, DE_BADFUNC));
    EXPECT_EQ(recbuf(table), " IMG   719950304");
    EXPECT_EQ(control(table)->reccount(), 0);
    dseterr(0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(file("r.dbf"), before);
}

TEST_F(RecordTest, ReadOnlyTableRefusesEveryWrite) {
    const int16_t writer = make(kBuffered);
    append(writer, 1);
    ASSERT_EQ(dclose(writer), 0);
    const std::vector<uint8_t> before = file("r.dbf");
    const int16_t table = open("r.dbf", OPEN_READONLY);
    trace_on();
    int32_t recno = 1;
    EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), DE_READONLY);
    dseterr(0);
    EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), DE_READONLY);
    dseterr(0);
    EXPECT_EQ(drdelete(table, 1), DE_READONLY);
    dseterr(0);
    EXPECT_EQ(drrecall(table, 1), DE_READONLY);
    dseterr(0);
    EXPECT_EQ(take_trace(), line("drput", 124, DE_READONLY) + line("drput", 124, DE_READONLY) +
                                line("drput", 450, DE_READONLY) + line("drput", 450, DE_READONLY));
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(file("r.dbf"), before);
}

// An image's deletion flag is replaced by a blank on append and written as
// it is by an update.
TEST_F(RecordTest, ImageFlagIsBlankedOnAppendAndKeptOnUpdate) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        for (int n = 1; n <= 3; ++n) append(table, n);
        uint8_t image[1 + 5 + 8 + 9] = {};
        image[0] = '*';
        std::memcpy(image + 1, "IMG", 4);
        const double qty = 7;
        std::memcpy(image + 6, &qty, 8);
        std::memcpy(image + 14, "03/04/95", 9);
        int32_t recno = 0;
        EXPECT_EQ(drputrec(table, image, &recno, DRPUT_APPEND), 0);
        EXPECT_EQ(recno, 4);
        recno = 3;
        EXPECT_EQ(drputrec(table, image, &recno, DRPUT_UPDATE), 0);
        ASSERT_EQ(dclose(table), 0);
        const std::string tail = mode == kDirect ? "\x1a" : "";
        EXPECT_EQ(records_in_file(),
                  record(1) + record(2) + "*IMG   719950304" + " IMG   719950304" + tail)
            << mode;
    }
}

TEST_F(RecordTest, DeleteAndRecallMarkTheStoredRecord) {
    for (uint16_t mode : {kBuffered, kDirect}) {
        const int16_t table = make(mode);
        for (int n = 1; n <= 3; ++n) append(table, n);
        ASSERT_EQ(dfput(table, "NAME", "XXXX"), 0);  // replaced by the stored record

        EXPECT_EQ(drdelete(table, 2), 0);
        EXPECT_EQ(recbuf(table), record(2, '*'));
        EXPECT_EQ(control(table)->recno, 2);
        EXPECT_EQ(control(table)->lastwrite, tabdb::kWroteUpdate);
        if (mode == kDirect) {
            EXPECT_EQ(records_in_file().substr(kReclen, kReclen), record(2, '*'));
        }

        // Marking it again reads it, writes nothing and notes the mark.
        const std::vector<uint8_t> before = file("r.dbf");
        const bool dirty = control(table)->cache.dirty;
        EXPECT_EQ(drdelete(table, 2), 0);
        EXPECT_EQ(control(table)->lastwrite, tabdb::kWroteMark);
        EXPECT_EQ(recbuf(table), record(2, '*'));
        EXPECT_EQ(file("r.dbf"), before);
        EXPECT_EQ(control(table)->cache.dirty, dirty);

        EXPECT_EQ(drrecall(table, 2), 0);
        EXPECT_EQ(recbuf(table), record(2));
        EXPECT_EQ(control(table)->lastwrite, tabdb::kWroteUpdate);
        EXPECT_EQ(drdelete(table, 3), 0);
        ASSERT_EQ(dclose(table), 0);
        const std::string tail = mode == kDirect ? "\x1a" : "";
        EXPECT_EQ(records_in_file(), record(1) + record(2) + record(3, '*') + tail) << mode;
    }
}

// What the close writes depends on the last write alone: an end-of-file
// marker after an append (buffered mode), the date after any write.
TEST_F(RecordTest, CloseAfterMarksWritesTheDateButNoEndOfFileMarker) {
    const int16_t table = make(kBuffered);
    for (int n = 1; n <= 3; ++n) append(table, n);
    ASSERT_EQ(dclose(table), 0);
    const std::string loaded = records_in_file();
    ASSERT_EQ(loaded, record(1) + record(2) + record(3) + "\x1a");

    struct Case {
        int16_t (*mark)(int16_t, int32_t);
        int32_t recno;
        std::string records;  // the file's record area afterwards
    } cases[] = {
        {drdelete, 2, record(1) + record(2, '*') + record(3) + "\x1a"},
        {drdelete, 2, record(1) + record(2, '*') + record(3) + "\x1a"},  // already deleted
        {drrecall, 2, loaded},
        {drrecall, 2, loaded},  // already live
    };
    int16_t year = 100;
    for (const Case &c : cases) {
        const int16_t t = open("r.dbf", kBuffered);
        tabdb::plat::set_today(int16_t(1900 + year), 6, 7, 1);
        EXPECT_EQ(c.mark(t, c.recno), 0);
        ASSERT_EQ(dclose(t), 0);
        EXPECT_EQ(records_in_file(), c.records);
        EXPECT_EQ(date_in_file(), (std::vector<uint8_t>{uint8_t(year), 6, 7}));
        ++year;
    }
}

TEST_F(RecordTest, ReadAndCloseWithoutWritesLeaveTheFileAlone) {
    const int16_t writer = make(kBuffered);
    for (int n = 1; n <= 3; ++n) append(writer, n);
    ASSERT_EQ(dclose(writer), 0);
    const std::vector<uint8_t> before = file("r.dbf");
    tabdb::plat::set_today(2003, 3, 3, 1);
    const int16_t table = open("r.dbf", kBuffered);
    EXPECT_EQ(drget(table, 2), 0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(file("r.dbf"), before);
}

// A failed append takes its raise of the record count back: nothing later
// counts a record that is not in the file.
TEST_F(RecordTest, FailedDirectAppendLeavesTheCountAsItWas) {
    using tabdb::plat::Call;
    struct Case {
        Call call;
        int nth;  // which use of the call, counted from the append
        int site;
    } cases[] = {
        {Call::Seek, 1, 558}, {Call::Write, 1, 562}, {Call::Write, 2, 567},
        {Call::Seek, 2, 581}, {Call::Write, 3, 594},
    };
    for (const Case &c : cases) {
        const int16_t table = make(kDirect);
        append(table, 1);
        fill(table, 2);
        trace_on();
        tabdb::plat::fault_arm(c.call, c.nth, tabdb::plat::kErrDiskFull);
        int32_t recno = 77;
        const int16_t status = drput(table, &recno, DRPUT_APPEND);
        EXPECT_LT(status, 0) << c.site;
        const std::string trace = take_trace();
        EXPECT_EQ(trace.substr(trace.find('\n') + 1), line("drput", c.site, status)) << trace;
        EXPECT_EQ(control(table)->reccount(), 1) << c.site;
        EXPECT_EQ(control(table)->recno, 1);
        EXPECT_EQ(recno, 77);
        // Pending: the next append fails at once with the same code.
        EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), status);
        tabdb::plat::fault_clear();
        dseterr(0);
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(count_in_file(), 1u) << c.site;
        EXPECT_EQ(records_in_file().substr(0, kReclen), record(1));
    }
}

TEST_F(RecordTest, FailedWriteBackOfAFullCacheLeavesTheCountAndTheCache) {
    const int16_t table = create_open("c.dbf", {field_spec("TEXT", 'C', 63)}, kBuffered);
    ASSERT_EQ(control(table)->cache.cap, 8);
    for (int n = 1; n <= 8; ++n) {
        ASSERT_EQ(dfput(table, "TEXT", std::string(63, char('a' + n)).c_str()), 0);
        int32_t recno = 0;
        ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    }
    ASSERT_EQ(dfput(table, "TEXT", "ninth"), 0);
    trace_on();
    tabdb::plat::fault_arm(tabdb::plat::Call::Write, 1, tabdb::plat::kErrDiskFull);
    int32_t recno = 0;
    const int16_t status = drput(table, &recno, DRPUT_APPEND);
    EXPECT_LT(status, 0);
    const std::string trace = take_trace();
    EXPECT_NE(trace.find(line("dflush", 142, status) + line("drput", 608, status)),
              std::string::npos)
        << trace;
    EXPECT_EQ(control(table)->reccount(), 8);
    EXPECT_EQ(control(table)->cache.count, 8);
    EXPECT_EQ(recno, 0);
    dseterr(0);
    // The append works once the disk has room again, and the close counts
    // exactly the records written.
    ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    EXPECT_EQ(recno, 9);
    ASSERT_EQ(dclose(table), 0);
    const std::vector<uint8_t> b = file("c.dbf");
    EXPECT_EQ(le32(b, 4), 9u);
    EXPECT_EQ(b.size(), 65u + 9 * 64 + 1);
    EXPECT_EQ(text_of(b, 65 + 8 * 64, 6), " ninth");
}

// A header whose count puts the next record beyond the 32-bit positions of
// a file: the append is refused before anything is written or cached.
TEST_F(RecordTest, AppendBeyondTheFilePositionsIsRefused) {
    // The next record's place passes 4 GiB; no next number exists; a
    // negative count.
    const uint32_t counts[] = {0x10000000u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint16_t mode : {kBuffered, kDirect}) {
        for (uint32_t huge : counts) {
            create("r.dbf", fields());
            set_count_in_file(huge);
            const std::vector<uint8_t> b = file("r.dbf");
            int16_t table = -1;
            ASSERT_EQ(dopen(&table, path("r.dbf").c_str(), mode), DW_FILELEN);
            fill(table, 1);
            int32_t recno = 0;
            trace_on();
            EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), DE_POSITION) << mode << " " << huge;
            EXPECT_EQ(take_trace(), line("drput", 558, DE_POSITION));
            EXPECT_EQ(control(table)->reccount(), int32_t(huge));
            EXPECT_EQ(control(table)->cache.count, 0);
            dseterr(0);
            ASSERT_EQ(dclose(table), 0);
            EXPECT_EQ(file("r.dbf"), b);
        }
    }
}

TEST_F(RecordTest, FailedAppendStaysPending) {
    const int16_t table = make(kBuffered);
    int32_t recno = 0;
    EXPECT_EQ(drput(table, &recno, 7), DE_BADFUNC);
    trace_on();
    EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), DE_BADFUNC);
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_BADFUNC) + line("drput", 116, DE_BADFUNC));
    EXPECT_EQ(control(table)->reccount(), 0);
}

}  // namespace
}  // namespace fieldtest
