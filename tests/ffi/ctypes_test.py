#!/usr/bin/python3
"""The library from Python's ctypes, loaded the way every foreign-function
interface loads it: ctypes.CDLL of libtabdb.so in a process where other
definitions of its names came first: the C library's hcreate, and a module
of unversioned definitions of every operation (impostors.c) loaded with
RTLD_GLOBAL.  Every call goes through the C interface (declared by
examples/python/tabdb.py), and what the calls report is held against the
bytes of the file they wrote.

    TABDB_LIBRARY=LIB TABDB_IMPOSTORS=MODULE TABDB_HEADER=tabdb.h ctypes_test.py
"""
import ctypes
import os
import re
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples", "python"))
import tabdb  # noqa: E402

# Before the library, so that its names are taken in the global scope.
IMPOSTORS = ctypes.CDLL(os.environ["TABDB_IMPOSTORS"], mode=ctypes.RTLD_GLOBAL)
IMPOSTOR_CALLS = ctypes.c_int.in_dll(IMPOSTORS, "tabdb_impostor_calls")

# Every field type.  Dialect 2 allows type F, and writes version byte 0x8B
# for a table with a memo field.
DIALECT = 2
VERSION_WITH_MEMO = 0x8B
FIELDS = [("NAME", "C", 12, 0), ("QTY", "N", 6, 0), ("PRICE", "N", 9, 2), ("RATE", "F", 10, 4),
          ("ADDED", "D", 8, 0), ("OK", "L", 1, 0), ("NOTE", "M", 10, 0)]
RECLEN = 1 + sum(w for _, _, w, _ in FIELDS)
HDRLEN = 32 + 32 * len(FIELDS) + 1

# Records put with the typed puts, in each field's form: text for C and D
# (month/day/two-digit year, date format 1), a double for N and F, one
# character for L, a block number for M.
TYPED = [("bolt, 6 mm", 120, 0.15, 1.25, "07/05/94", "T", 42),
         ("hinge", -8, 4.5, -0.0625, "12/31/95", "n", 4294967295)]
# Records put with the text puts, which store any field's text as C does.
TEXT = [("washer", "2500", "0.02", "3.5", "19930102", "Y", "7"),
        ("nut", "-1", "1.5", "0", "20240229", "F", "0")]


def stored_typed(row):
    """The bytes a typed put of each value leaves in the record."""
    out = b" "
    for (_, ftype, width, decimals), value in zip(FIELDS, row):
        if ftype == "C":
            text = value.ljust(width)[:width]
        elif ftype in "NF":
            text = f"{value:{width}.{decimals}f}"
        elif ftype == "D":
            month, day, year = value.split("/")
            text = f"19{year}{month}{day}"
        elif ftype == "L":
            text = "T" if value in "TtYy" else "F"
        else:
            text = f"{value:>{width}}"
        out += text.encode("latin-1")
    return out


def stored_text(row):
    return b" " + b"".join(v.ljust(w).encode("latin-1") for (_, _, w, _), v in zip(FIELDS, row))


def typed_value(ftype):
    """A ctypes object for the typed get of one field type."""
    return {"N": ctypes.c_double, "F": ctypes.c_double, "L": ctypes.c_char,
            "M": ctypes.c_int32}.get(ftype, lambda: ctypes.create_string_buffer(16))()


def put_typed(lib, table, fieldno, ftype, value, by_number):
    if ftype in "CD":
        arg = value.encode("latin-1")
    elif ftype in "NF":
        arg = ctypes.byref(ctypes.c_double(value))
    elif ftype == "L":
        arg = ctypes.byref(ctypes.c_char(value.encode()))
    else:
        arg = ctypes.byref(ctypes.c_uint32(value))
    if by_number:
        return lib.dfputno(table, fieldno, arg)
    return lib.dfput(table, FIELDS[fieldno][0].encode(), arg)


class Library(unittest.TestCase):
    def setUp(self):
        IMPOSTOR_CALLS.value = 0
        self.lib = tabdb.load(os.environ["TABDB_LIBRARY"])
        self.dir = tempfile.TemporaryDirectory(prefix="ctypes-")
        self.path = os.path.join(self.dir.name, "parts.dbf").encode()
        self.assertEqual(self.lib.dinit(20, 0), 0)

    def tearDown(self):
        self.lib.dseterr(0)
        self.assertEqual(self.lib.dexit(), 0)
        self.dir.cleanup()
        self.assertEqual(IMPOSTOR_CALLS.value, 0, "calls reached the other definitions of the names")

    def ok(self, status, what):
        self.assertGreaterEqual(status, 0, f"{what}: {status}, {self.lib.dstrerror(status).decode()}")

    def open(self, mode):
        table = ctypes.c_int16(-1)
        self.ok(self.lib.dopen(ctypes.byref(table), self.path, mode), "dopen")
        return table

    def make_table(self):
        """Creates the table and appends the four records, each put in its own
        way: typed by name, typed by number, text by name, text by number."""
        field_list = tabdb.fields(*FIELDS)
        self.ok(self.lib.dcreate(self.path, len(FIELDS), field_list, DIALECT), "dcreate")
        table = self.open(DIALECT)
        recno = ctypes.c_int32()
        for n, (row, by_number) in enumerate([(TYPED[0], False), (TYPED[1], True)], 1):
            for fieldno, ((_, ftype, _, _), value) in enumerate(zip(FIELDS, row)):
                self.assertEqual(put_typed(self.lib, table, fieldno, ftype, value, by_number), 0,
                                 f"typed put of {value!r} (by number: {by_number})")
            self.ok(self.lib.drput(table, ctypes.byref(recno), tabdb.DRPUT_APPEND), "drput")
            self.assertEqual(recno.value, n)
        for (name, _, _, _), value in zip(FIELDS, TEXT[0]):
            self.assertEqual(self.lib.dfputs(table, name.encode(), value.encode()), 0)
        self.ok(self.lib.drput(table, ctypes.byref(recno), tabdb.DRPUT_APPEND), "drput")
        for fieldno, value in enumerate(TEXT[1]):
            self.assertEqual(self.lib.dfputsno(table, fieldno, value.encode()), 0)
        self.ok(self.lib.drput(table, ctypes.byref(recno), tabdb.DRPUT_APPEND), "drput")
        self.assertEqual(recno.value, 4)
        self.ok(self.lib.dclose(table), "dclose")
        return [stored_typed(r) for r in TYPED] + [stored_text(r) for r in TEXT]

    def test_the_c_library_defines_an_hcreate_of_its_own(self):
        # The setting the library must survive: the process's global scope,
        # where the dynamic linker looks first, holds glibc's hcreate.
        process_hcreate = ctypes.cast(ctypes.CDLL(None).hcreate, ctypes.c_void_p).value
        library_hcreate = ctypes.cast(self.lib.hcreate, ctypes.c_void_p).value
        self.assertIsNotNone(process_hcreate)
        self.assertNotEqual(process_hcreate, library_hcreate)

    def test_a_table_made_through_ctypes_holds_the_bytes_the_calls_reported(self):
        records = self.make_table()
        with open(self.path, "rb") as f:
            data = f.read()
        year, month, day, weekday = (ctypes.c_int16() for _ in range(4))
        self.ok(self.lib.cdiget(ctypes.byref(year), ctypes.byref(month), ctypes.byref(day),
                                ctypes.byref(weekday)), "cdiget")
        self.assertEqual(data[0], VERSION_WITH_MEMO)
        self.assertEqual(tuple(data[1:4]), (year.value - 1900, month.value, day.value))
        self.assertEqual(struct.unpack("<IHH", data[4:12]), (len(records), HDRLEN, RECLEN))
        for i, (name, ftype, width, decimals) in enumerate(FIELDS):
            desc = data[32 + 32 * i:64 + 32 * i]
            self.assertEqual((desc[:11].rstrip(b"\0"), chr(desc[11]), desc[16], desc[17]),
                             (name.encode(), ftype, width, decimals))
        self.assertEqual(data[HDRLEN - 1], 0x0D)
        body = data[HDRLEN:]
        self.assertEqual(len(body), len(records) * RECLEN + 1)
        for n, want in enumerate(records):
            self.assertEqual(body[n * RECLEN:(n + 1) * RECLEN], want, f"record {n + 1}")
        self.assertEqual(body[-1], 0x1A)

        # Read back: the record buffer is the record's bytes, and the gets
        # give each field in the put's form, by name and by number.
        table = self.open(tabdb.OPEN_READONLY | DIALECT)
        info = tabdb.RecordInfo()
        self.ok(self.lib.drinfo(table, ctypes.byref(info)), "drinfo")
        self.assertEqual((info.reclen, info.fieldcount), (RECLEN, len(FIELDS)))
        field_list = (tabdb.FieldSpec * len(FIELDS))()
        widest = ctypes.c_int16()
        self.ok(self.lib.dfinfo(table, ctypes.byref(widest), field_list), "dfinfo")
        self.assertEqual([(s.name.decode(), chr(s.type), s.width, s.decimals) for s in field_list], FIELDS)
        fieldno, name = ctypes.c_int16(), ctypes.create_string_buffer(11)
        self.ok(self.lib.dfnam2no(table, ctypes.byref(fieldno), b"PRICE"), "dfnam2no")
        self.ok(self.lib.dfno2nam(table, name, 6), "dfno2nam")
        self.assertEqual((fieldno.value, name.value), (2, b"NOTE"))

        for n, want in enumerate(records, 1):
            self.assertEqual(self.lib.drget(table, n), 0)
            self.assertEqual(bytes(info.recbuf[:RECLEN]), want)
            offset = 1
            for i, (fname, ftype, width, _) in enumerate(FIELDS):
                stored = want[offset:offset + width]
                offset += width
                text = ctypes.create_string_buffer(width + 1)
                self.assertEqual(self.lib.dfgetsno(table, i, text), 0)
                self.assertEqual(text.value, stored.rstrip(b"\0"))
                by_name, by_number = typed_value(ftype), typed_value(ftype)
                self.assertEqual(self.lib.dfget(table, fname.encode(), ctypes.byref(by_name)), 0)
                self.assertEqual(self.lib.dfgetno(table, i, ctypes.byref(by_number)), 0)
                got = by_name.value
                self.assertEqual(got, by_number.value, f"record {n} {fname}")
                if ftype in "NF":
                    self.assertEqual(got, float(stored))
                elif ftype == "D":
                    self.assertEqual(got, f"{stored[4:6].decode()}/{stored[6:8].decode()}/{stored[2:4].decode()}"
                                     .encode())
                elif ftype == "L":
                    self.assertEqual(got, b"\x01" if stored in b"TtYy" else b"\x00")
                elif ftype == "M":
                    self.assertEqual(got, ctypes.c_int32(int(stored)).value)
                else:
                    self.assertEqual(got, stored)
        self.assertEqual(self.lib.drget(table, len(records) + 1), tabdb.DE_POSITION)
        self.assertEqual(self.lib.dgeterr(), tabdb.DE_POSITION)
        self.lib.dseterr(0)
        self.ok(self.lib.dclose(table), "dclose")

    def filled_with_guard(self, struct, operation, dialect):
        # The structure ctypes lays out is the one the library fills: it
        # writes every byte of it and no byte past it.
        class Guarded(ctypes.Structure):
            _fields_ = [("filled", struct), ("guard", ctypes.c_uint8 * 8)]
        guarded = Guarded()
        ctypes.memset(ctypes.byref(guarded), 0xA5, ctypes.sizeof(guarded))
        self.assertEqual(getattr(self.lib, operation)(dialect, ctypes.byref(guarded.filled)), 0)
        self.assertEqual(list(guarded.guard), [0xA5] * 8)
        return guarded.filled

    def test_dialect_limits_keep_their_size_and_reach_python_whole(self):
        self.assertEqual(ctypes.sizeof(tabdb.DialectLimits), 12)
        limits = self.filled_with_guard(tabdb.DialectLimits, "dlimits", 2)
        self.assertEqual((limits.max_fields, limits.max_c_width, limits.allows_float), (255, 254, 1))

    def test_dialect_versions_reach_python_whole(self):
        self.assertEqual(ctypes.sizeof(tabdb.DialectVersions), 8)
        versions = self.filled_with_guard(tabdb.DialectVersions, "dversions", 2)
        self.assertEqual(list(versions.accepted), [0x03, 0x83, 0x8B, 0])
        self.assertEqual(versions.memo_version, 0x8B)
        self.assertEqual(list(versions.reserved), [0, 0, 0])

    def test_warnings_and_pending_errors_reach_python_with_their_texts(self):
        self.make_table()
        table = self.open(DIALECT)
        self.assertEqual(self.lib.dfput(table, b"NAME", b"a name too long"), tabdb.DW_TRUNCATED)
        self.assertEqual(self.lib.dfput(table, b"COLOUR", b"red"), tabdb.DE_FIELDNAME)
        recno = ctypes.c_int32()
        # Pending: the append refuses with the put's code.
        self.assertEqual(self.lib.drput(table, ctypes.byref(recno), tabdb.DRPUT_APPEND), tabdb.DE_FIELDNAME)
        self.assertEqual(self.lib.dgeterr(), tabdb.DE_FIELDNAME)
        self.lib.dseterr(0)
        self.ok(self.lib.dclose(table), "dclose")
        with open(self.path, "rb") as f:
            self.assertEqual(struct.unpack("<I", f.read(8)[4:8])[0], 4)
        texts = [(0, b"success"),
                 (tabdb.DE_FIELDNAME,
                  b"a field name is empty or longer than 10 characters, or no field has that name"),
                 (tabdb.DW_TRUNCATED, b"a text was longer than its field and was cut to the field width"),
                 (-16384 + 39, b"the disk is full"),
                 (-9999, b"unknown error code"),
                 (9999, b"unknown warning code")]
        for code, text in texts:
            self.assertEqual(self.lib.dstrerror(code), text, code)

    def test_a_lock_held_through_one_open_keeps_another_open_out(self):
        self.make_table()
        mode = tabdb.OPEN_SHARED | DIALECT
        first, second = self.open(mode), self.open(mode)
        self.assertEqual(self.lib.dlockrec(first, 2), 0)
        self.assertEqual(self.lib.dlockrec(second, 2), tabdb.DE_LOCKED)
        self.lib.dseterr(0)
        self.assertEqual(self.lib.dlockfile(second), tabdb.DE_LOCKED)
        self.lib.dseterr(0)
        self.assertEqual(self.lib.dunlock(first), 0)
        self.assertEqual(self.lib.dlockfile(second), 0)
        self.assertEqual(self.lib.dlockcount(first), tabdb.DE_LOCKED)
        self.lib.dseterr(0)
        self.assertEqual(self.lib.dunlock(second), 0)
        self.assertEqual(self.lib.dlockcount(first), 0)
        self.ok(self.lib.dclose(second), "dclose")
        self.ok(self.lib.dclose(first), "dclose")

    def test_the_language_driver_set_through_ctypes_is_header_byte_29(self):
        self.make_table()
        with open(self.path, "rb") as f:
            before = f.read()
        table = self.open(DIALECT)
        code = ctypes.c_uint8()
        self.ok(self.lib.dgetlang(table, ctypes.byref(code)), "dgetlang")
        self.assertEqual(code.value, 0)
        self.ok(self.lib.dsetlang(table, 0xC9), "dsetlang")
        self.ok(self.lib.dgetlang(table, ctypes.byref(code)), "dgetlang")
        self.assertEqual(code.value, 0xC9)
        self.ok(self.lib.dclose(table), "dclose")
        with open(self.path, "rb") as f:
            after = f.read()
        self.assertEqual(after[29], 0xC9)
        self.assertEqual(after[:29] + after[30:], before[:29] + before[30:])

    def test_the_library_hcreate_is_the_one_ctypes_calls(self):
        fh, size = ctypes.c_int16(-1), ctypes.c_uint32()
        self.ok(self.lib.hcreate(ctypes.byref(fh), self.path), "hcreate")
        self.assertEqual(self.lib.hwrite(fh, b"tabdb", 5), 0)
        self.assertEqual(self.lib.hlen(fh, ctypes.byref(size)), 0)
        self.assertEqual(size.value, 5)
        self.assertEqual(self.lib.hseek(fh, 1), 0)
        back = ctypes.create_string_buffer(4)
        self.assertEqual(self.lib.hread(fh, back, 4), 0)
        self.assertEqual(back.raw, b"abdb")
        self.assertEqual(self.lib.hclose(fh), 0)
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), b"tabdb")


class Binding(unittest.TestCase):
    """examples/python/tabdb.py declares what tabdb.h declares."""

    def setUp(self):
        with open(os.environ["TABDB_HEADER"]) as f:
            self.header = f.read()

    def test_every_operation_of_the_header_is_declared(self):
        names = re.findall(r"^TABDB_API[^(]*?[ *](\w+)\(", self.header, re.M)
        self.assertEqual(sorted(tabdb.OPERATIONS), sorted(names))

    def test_the_constants_have_the_header_values(self):
        values = {m[0]: int(m[1], 0) for m in re.findall(r"#define (\w+) (0x[0-9A-Fa-f]+|\d+)", self.header)}
        values.update((m[0], int(m[1])) for m in re.findall(r"^ *X\((D[EW]_\w+), (-?\d+),", self.header, re.M))
        constants = {k: v for k, v in vars(tabdb).items() if re.match(r"(OPEN|DRPUT|DE|DW)_", k)}
        self.assertTrue(constants)
        for name, value in constants.items():
            self.assertEqual(value, values.get(name), name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
