#!/usr/bin/python3
"""Interoperability of the library and the converter with programs nobody
here wrote: Debian's python3-dbfread and python3-dbf, GDAL's ogrinfo and
ogr2ogr, and shapelib's dbfcreate, dbfadd and dbfdump.

    interop.py readers   tables written by the library (probe) in every
                         dialect, read by dbfread and by GDAL
    interop.py writers   tables written by python3-dbf, ogr2ogr and
                         shapelib, opened by the library, appended to by
                         tabload, read back by the writer's own reader
    interop.py corpus    realistic delimited files converted by tabload and
                         read back by dbfread against the input

Values are compared by one rule per type:
    C  equal once trailing blanks are dropped
    N  equal to the field's decimals (F likewise)
    D  the same date; a blank date is no value
    L  the same truth value; '?' or blank is no value
    M  the stored block number (there is no memo file)

Exit status: 0 all checks passed, 1 a check failed, 77 a tool is missing
(reported as skipped by ctest; with CI=true a missing tool fails instead).
Environment: PROBE_BIN (the probe program), TABLOAD_BIN (the converter).
"""
import csv
import datetime
import importlib.util
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
ENCODING = "latin-1"


# ---- Tools -------------------------------------------------------------------

def require(modules=(), programs=(), env=()):
    missing = [m for m in modules if importlib.util.find_spec(m) is None]
    missing += [p for p in programs if shutil.which(p) is None]
    missing += [e for e in env if not os.environ.get(e) or not os.path.exists(os.environ[e])]
    if not missing:
        return
    print("missing: " + ", ".join(missing))
    if os.environ.get("CI") == "true":
        print("FAIL: a check cannot be skipped in CI")
        sys.exit(1)
    print("SKIPPED")
    sys.exit(SKIP)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, encoding=ENCODING, **kw)


class Checker:
    """Collects failures; every comparison counts as one value checked."""

    def __init__(self):
        self.failures = []
        self.values = 0
        self.notes = []

    def fail(self, where, message):
        self.failures.append(f"{where}: {message}")

    def equal(self, where, got, want):
        self.values += 1
        if got != want:
            self.fail(where, f"got {got!r}, want {want!r}")

    def finish(self):
        for note in self.notes:
            print(note)
        for f in self.failures[:200]:
            print("FAIL " + f)
        if len(self.failures) > 200:
            print(f"... and {len(self.failures) - 200} more failures")
        print(f"{self.values} values compared, {len(self.failures)} failures")
        passed = 0 if self.failures else 1
        print(f"interop: {passed} passed, {1 - passed} failed")
        sys.exit(1 if self.failures else 0)


# ---- Table files ---------------------------------------------------------------

def header_of(path):
    with open(path, "rb") as f:
        head = f.read(32)
    count, hdrlen, reclen = struct.unpack("<IHH", head[4:12])
    return {"version": head[0], "count": count, "hdrlen": hdrlen, "reclen": reclen,
            "length": os.path.getsize(path)}


def check_length(chk, where, path, want_count=None, eof_record=False):
    """Header count and file length agree: records then the end-of-file area
    (one byte, a whole record in dialect 7, or none)."""
    h = header_of(path)
    body = h["hdrlen"] + h["count"] * h["reclen"]
    tails = {0, 1, h["reclen"]} if not eof_record else {h["reclen"]}
    chk.values += 1
    if h["length"] - body not in tails:
        chk.fail(where, f"file length {h['length']} does not fit header length {h['hdrlen']} + "
                        f"{h['count']} records of {h['reclen']} bytes")
    if want_count is not None:
        chk.equal(where + " header count", h["count"], want_count)
    return h


# ---- Expected values ---------------------------------------------------------------
#
# An expected value is the canonical Python value of one field: str for C,
# (decimals, float) for N and F, datetime.date for D, bool for L, int for M,
# None for no value.

def truth(text):
    """A logical value as the library stores it: its first character."""
    return text[:1] != "" and text[:1] in "TtYy"


def blank(text):
    return text.strip(" ") == ""


def expect_number(text, decimals):
    return None if text is None else (decimals, float(f"{float(text):.{decimals}f}"))


def same_number(got, want):
    """got: a float, int or None from a reader; want: (decimals, value) or None."""
    if want is None or got is None:
        return got is None and want is None
    if isinstance(got, tuple):
        got = got[1]
    decimals, value = want
    return f"{float(got):.{decimals}f}" == f"{value:.{decimals}f}"


def compare_value(chk, where, ftype, got, want):
    if ftype in "NF":
        chk.values += 1
        if not same_number(got, want):
            chk.fail(where, f"got {got!r}, want {want!r}")
    else:
        chk.equal(where, got, want)


# ---- Readers ---------------------------------------------------------------------

def read_dbfread(path):
    """Every record (deleted ones too, in file order) as canonical values."""
    import dbfread

    class RawMemo(dbfread.FieldParser):
        def parseM(self, field, data):
            digits = data.strip(b" \0")
            return int(digits) if digits else None

    table = dbfread.DBF(path, encoding=ENCODING, parserclass=RawMemo,
                        ignore_missing_memofile=True, load=True)
    fields = [(f.name, f.type, f.length, f.decimal_count) for f in table.fields]
    live = [list(r.values()) for r in table.records]
    deleted = [list(r.values()) for r in table.deleted]
    return {"fields": fields, "live": live, "deleted": deleted,
            "count": table.header.numrecords}


def canon_dbfread(ftype, decimals, value):
    if ftype == "C":
        return value.rstrip(" ")
    if ftype in "NF":
        return value
    return value  # D date or None, L bool or None, M int or None


def read_ogr(path, workdir):
    """Live records through ogr2ogr -f CSV, all values as text, and the
    feature count and field list through ogrinfo."""
    out = os.path.join(workdir, "ogr_out.csv")
    if os.path.exists(out):
        os.remove(out)
    r = run(["ogr2ogr", "-f", "CSV", out, path])
    if r.returncode != 0:
        raise RuntimeError("ogr2ogr: " + r.stderr.strip())
    # Without a code page in the table GDAL passes the bytes on as they are.
    with open(out, newline="", encoding=ENCODING) as f:
        rows = list(csv.reader(f))
    info = run(["ogrinfo", "-so", "-al", path])
    if info.returncode != 0:
        raise RuntimeError("ogrinfo: " + info.stderr.strip())
    count = None
    for line in info.stdout.splitlines():
        if line.startswith("Feature Count:"):
            count = int(line.split(":")[1])
    return {"header": rows[0] if rows else [], "live": rows[1:], "count": count,
            "warnings": r.stderr.strip()}


def for_gdal(fields, rows):
    """GDAL drops the leading blanks of a text as well as the trailing ones."""
    return [[v.lstrip(" ") if t == "C" and isinstance(v, str) else v for (_, t, _, _), v in zip(fields, row)]
            for row in rows]


def canon_ogr(ftype, text):
    if ftype == "C":
        return text.rstrip(" ")
    if ftype in "NF":
        return None if text == "" else float(text)
    if ftype == "D":
        if text == "":
            return None
        y, m, d = (int(p) for p in text.split("/"))
        return datetime.date(y, m, d)
    if ftype == "L":
        if text in ("", "?"):
            return None
        return text.upper() in ("T", "Y", "1")
    if ftype == "M":
        return None if text.strip() == "" else int(text)
    return text


def compare_records(chk, where, fields, got_rows, want_rows, canon):
    """fields: (name, type, width, decimals); rows: lists of values."""
    chk.equal(where + " record count", len(got_rows), len(want_rows))
    for r, (got, want) in enumerate(zip(got_rows, want_rows), 1):
        for i, (name, ftype, _, decimals) in enumerate(fields):
            if i >= len(got):
                chk.fail(f"{where} record {r}", f"field {name} missing")
                continue
            compare_value(chk, f"{where} record {r} {name}", ftype, canon(ftype, decimals, got[i]), want[i])


# ---- The library's tables (probe) ---------------------------------------------------

# What each dialect lets a table have, as the library documents it.
DIALECTS = {
    # dialect: (most fields, widest C, widest N, decimals cap or None, type F)
    1: (128, 254, 19, 15, False),
    2: (255, 254, 20, None, True),
    3: (128, 254, 19, 15, False),
    4: (128, 254, 20, None, True),
    5: (1023, 254, 19, 15, False),
    6: (1023, 2048, 19, 15, False),
    7: (512, 254, 19, 15, False),
    8: (128, 254, 20, None, True),
    9: (128, 254, 19, 15, False),
}
DATEFMT = 4  # the probe writes dates as YYYYMMDD, any year 0 to 9999
TEXT_PUT = "\x02"


class Case:
    def __init__(self, name, dialect, fields, rows, direct=False):
        self.name, self.dialect, self.fields, self.rows, self.direct = name, dialect, fields, rows, direct

    def plan(self):
        lines = [f"T\t{self.dialect}\t{DATEFMT}" + ("\tdirect" if self.direct else "")]
        lines += [f"F\t{n}\t{t}\t{w}\t{d}" for n, t, w, d in self.fields]
        lines += ["R\t" + ("1" if deleted else "0") + "\t" + "\t".join(values) for deleted, values in self.rows]
        return "\n".join(lines) + "\n"

    def expected(self):
        """(live rows, deleted rows) of canonical values."""
        live, deleted = [], []
        for is_deleted, values in self.rows:
            row = [expected_of(f, v) for f, v in zip(self.fields, values)]
            (deleted if is_deleted else live).append(row)
        return live, deleted


def expected_of(field, value):
    _, ftype, width, decimals = field
    text_put = value.startswith(TEXT_PUT)
    if text_put:
        value = value[1:]
    stored_blank = text_put and blank(value)
    if ftype == "C":
        return value[:width].rstrip(" ")
    if ftype in "NF":
        return None if stored_blank else expect_number(value, decimals)
    if ftype == "D":
        if stored_blank or blank(value):
            return None
        return datetime.date(int(value[:4]), int(value[4:6]), int(value[6:8]))
    if ftype == "L":
        if stored_blank or value[:1] == "?":
            return None
        return truth(value)
    if ftype == "M":
        return None if stored_blank else int(value)
    raise ValueError(ftype)


def all_types_case(dialect):
    most, widest_c, widest_n, cap, has_f = DIALECTS[dialect]
    frac_dec = cap if cap is not None else widest_n - 2
    fields = [("NAME", "C", 20, 0), ("MAXC", "C", min(widest_c, 254), 0), ("INT", "N", 9, 0),
              ("AMOUNT", "N", 12, 2), ("BIG", "N", widest_n, 0), ("FRAC", "N", widest_n, frac_dec),
              ("DAY", "D", 8, 0), ("OK", "L", 1, 0), ("NOTE", "M", 10, 0)]
    if has_f:
        fields.append(("RATE", "F", 10, 4))
    maxc = fields[1][2]
    rows = [
        ["Ann", "y" * maxc, "0", "12.5", "1152921504606846976", "0.5", "19940705", "T", "42"],
        ["  leading blanks", "end" + " " * (maxc - 6) + "end", "-42", "-0.01", "-123456789012345",
         "3.125", "20240229", "F", "0"],
        ["caf\xe9, \"quoted\"", "", "123456789", "999999999.99", "0", "0.25", "19000101", "Y", "4294967295"],
        ["x" * 20, "z", "-12345678", "3.14159", "999999999999999", "0.000000000000001" if frac_dec >= 15 else "0",
         "99991231", "n", "7"],
        ["", TEXT_PUT, TEXT_PUT, TEXT_PUT, TEXT_PUT, TEXT_PUT, TEXT_PUT, TEXT_PUT + "?", TEXT_PUT],
        ["blank logical", "b", "1", "1", "1", "1", "00010101", TEXT_PUT, "1"],
        ["deleted one", "d", "5", "5.55", "5", "0.125", "20001231", "T", "5"],
        ["after deleted", "a", "6", "-6.5", "6", "1.5", "19991231", "N", "6"],
    ]
    deleted = {7}
    if has_f:
        extra = ["1.25", "-0.0625", "0", "99999.9999", TEXT_PUT, "2.5", "3.75", "-1"]
        rows = [r + [extra[i]] for i, r in enumerate(rows)]
    return Case(f"all_types_d{dialect}", dialect, fields,
                [(i + 1 in deleted, r) for i, r in enumerate(rows)])


def many_fields_case(dialect, count):
    types = [("C", 3, 0), ("N", 3, 0), ("D", 8, 0), ("L", 1, 0), ("N", 5, 1)]
    if count > 128:  # keep within the 4000-byte record
        types = [("C", 2, 0), ("N", 2, 0), ("L", 1, 0)]
    fields = []
    for i in range(count):
        t, w, d = types[i % len(types)]
        fields.append((f"F{i}", t, w, d))
    values = {"C": ["ab", "z", ""], "N": ["7", "-1", "0"], "D": ["19931225", "20000229", TEXT_PUT],
              "L": ["T", "F", TEXT_PUT + "?"]}
    rows = []
    for r in range(3):
        row = []
        for (_, t, w, d) in fields:
            v = values[t][r]
            if t == "N" and d:
                v = ["1.5", "-2.5", "0"][r]
            row.append(v[:w] if t == "C" else v)
        rows.append((r == 1, row))
    return Case(f"fields{count}_d{dialect}", dialect, fields, rows)


def reader_cases():
    cases = [all_types_case(d) for d in sorted(DIALECTS)]
    cases.append(Case("one_field_d1", 1, [("A", "C", 1, 0)], [(False, ["a"]), (False, [""]), (True, ["b"])]))
    cases.append(Case("one_numeric_d1", 1, [("N", "N", 1, 0)], [(False, ["7"]), (False, ["0"])]))
    cases.append(many_fields_case(1, 128))
    cases.append(many_fields_case(2, 255))
    cases.append(many_fields_case(5, 1023))
    for d in sorted(DIALECTS):
        cases.append(Case(f"empty_d{d}", d, [("NAME", "C", 10, 0), ("QTY", "N", 5, 0)], []))
    cases.append(Case("direct_d7", 7, [("NAME", "C", 6, 0), ("QTY", "N", 4, 1)],
                      [(False, ["a", "1.5"]), (True, ["b", "-2"]), (False, ["c", "99.9"])], direct=True))
    cases.append(Case("direct_d1", 1, [("NAME", "C", 6, 0), ("QTY", "N", 4, 1)],
                      [(False, ["a", "1.5"]), (False, ["c", "99.9"])], direct=True))
    cases.append(Case("wide_c_d6", 6, [("WIDE", "C", 2048, 0), ("N", "N", 3, 0)],
                      [(False, ["w" * 2000 + "end", "1"]), (False, ["short", "2"])]))
    return cases


# Shapes a reader is known not to read; a case it fails is reported, not
# counted as a failure of the library.
READER_LIMITS = {
    # GDAL reads the width of a C field from the length byte only.
    ("ogr", "wide_c_d6"): "C widths above 255 (length + 256 x decimals) are not read by GDAL",
}


def check_readers():
    require(modules=["dbfread"], programs=["ogr2ogr", "ogrinfo"], env=["PROBE_BIN"])
    chk = Checker()
    accepted = {"dbfread": set(), "ogr": set()}
    refused = {"dbfread": set(), "ogr": set()}
    with tempfile.TemporaryDirectory(prefix="interop-") as work:
        for case in reader_cases():
            table = os.path.join(work, case.name + ".dbf")
            plan = os.path.join(work, case.name + ".plan")
            with open(plan, "w", encoding=ENCODING) as f:
                f.write(case.plan())
            r = run([os.environ["PROBE_BIN"], "write", plan, table])
            if r.returncode != 0:
                chk.fail(case.name, "the library could not write the table: " + r.stderr.strip())
                continue
            live, deleted = case.expected()
            # Dialect 7 ends a table it appended to with a whole record of
            # end-of-file bytes, unless a memo field is in it.
            whole_record_eof = case.dialect == 7 and case.rows and all(t != "M" for _, t, _, _ in case.fields)
            check_length(chk, case.name, table, want_count=len(live) + len(deleted),
                         eof_record=whole_record_eof)
            for reader in ("dbfread", "ogr"):
                before = len(chk.failures)
                try:
                    if reader == "dbfread":
                        check_with_dbfread(chk, case, table, live, deleted)
                    else:
                        check_with_ogr(chk, case, table, live, deleted, work)
                except Exception as e:  # a reader refusing the file is a finding too
                    chk.fail(f"{case.name} {reader}", f"reader failed: {e}")
                limit = READER_LIMITS.get((reader, case.name))
                if limit and len(chk.failures) > before:
                    del chk.failures[before:]
                    chk.notes.append(f"note: {case.name} not read by {reader}: {limit}")
                    refused[reader].add(case.dialect)
                elif len(chk.failures) == before:
                    accepted[reader].add(case.dialect)
                else:
                    refused[reader].add(case.dialect)
    for reader in accepted:
        chk.notes.append(f"{reader} read dialects {sorted(accepted[reader])}"
                         + (f"; refused a case of dialects {sorted(refused[reader])}" if refused[reader] else ""))
    chk.finish()


def check_with_dbfread(chk, case, table, live, deleted):
    where = f"{case.name} dbfread"
    got = read_dbfread(table)
    chk.equal(where + " numrecords", got["count"], len(live) + len(deleted))
    for (name, ftype, width, decimals), (gname, gtype, glen, gdec) in zip(case.fields, got["fields"]):
        chk.equal(f"{where} field {name}", (gname, gtype), (name, ftype))
        if ftype == "C" and width <= 255:
            chk.equal(f"{where} field {name} width", glen, width)
    canon = lambda ftype, decimals, v: canon_dbfread(ftype, decimals, v)
    compare_records(chk, where, case.fields, got["live"], live, canon)
    compare_records(chk, where + " deleted", case.fields, got["deleted"], deleted, canon)


def check_with_ogr(chk, case, table, live, deleted, work):
    where = f"{case.name} ogr"
    got = read_ogr(table, work)
    chk.equal(where + " feature count", got["count"], len(live) + len(deleted))
    if live:
        # GDAL ends a one-column CSV with an empty column of its own.
        columns = [h.upper() for h in got["header"] if h]
        chk.equal(where + " columns", columns, [f[0] for f in case.fields])
    compare_records(chk, where, case.fields, got["live"], for_gdal(case.fields, live), lambda t, d, v: canon_ogr(t, v))


# ---- Independent writers -------------------------------------------------------------

def tabload(csv_path, table, *extra):
    return run([os.environ["TABLOAD_BIN"], "-s", *extra, "-i", csv_path, "-o", table])


def probe_dump(path, mode=0):
    r = run([os.environ["PROBE_BIN"], "dump", path, str(mode)])
    try:
        return json.loads(r.stdout), r
    except json.JSONDecodeError:
        return None, r


def canon_probe(ftype, decimals, typed, text):
    """The library's typed get of one field (datefmt 1: mm/dd/yy, so dates
    are compared through the stored text instead)."""
    if ftype == "C":
        return typed.rstrip(" ")
    if ftype in "NF":
        return None if blank(text) else float(typed)
    if ftype == "D":
        return None if blank(text) else datetime.date(int(text[:4]), int(text[4:6]), int(text[6:8]))
    if ftype == "L":
        return None if typed == "?" or typed is None else bool(typed)
    if ftype == "M":
        return None if blank(text) else int(typed)
    return typed


APPEND_CSV = ('Zed,7,2.5,12/25/93,T\n'
              '"Comma, Inc",-1,0.01,02/29/92,n\n'
              'short\n')


def appended_rows(fields):
    """What tabload's append of APPEND_CSV stores in fields typed like
    (C, N 0, N 2, D, L): values by position, fields a line does not reach
    blank, an empty numeric 0."""
    lines = [["Zed", "7", "2.5", "12/25/93", "T"], ["Comma, Inc", "-1", "0.01", "02/29/92", "n"], ["short"]]
    rows = []
    for values in lines:
        row = []
        for i, (_, ftype, width, decimals) in enumerate(fields):
            if i >= len(values):
                row.append("" if ftype == "C" else None)
                continue
            v = values[i]
            if ftype == "C":
                row.append(v[:width].rstrip(" "))
            elif ftype in "NF":
                row.append(expect_number(repr(parse_number(v)), decimals))
            elif ftype == "D":
                m, d, y = (int(p) for p in v.split("/"))
                row.append(datetime.date(1900 + y, m, d))
            elif ftype == "L":
                row.append(truth(v))
        rows.append(row)
    return rows


def check_writer_table(chk, where, table, fields, old_live, old_deleted, reread, work, csv_text=APPEND_CSV,
                       new_rows=None):
    """Opens a foreign table with the library, appends with tabload, and
    reads it back: old records unchanged, new ones right, count and length
    consistent.  reread(table) gives (live, deleted) rows of canonical values
    from the writer's own reader."""
    dump, r = probe_dump(table)
    if dump is None or dump.get("status", -1) < 0:
        chk.fail(where, f"dopen refused the table: {r.stdout.strip()} {r.stderr.strip()}")
        return
    chk.values += 1
    if dump["status"] not in (0, 7):
        chk.fail(where, f"dopen status {dump['status']}")
    got_fields = [(n.upper(), t, w, d) for n, t, w, d in dump["fields"]]
    chk.equal(where + " fields seen by the library", [(n, t) for n, t, _, _ in got_fields],
              [(n.upper(), t) for n, t, _, _ in fields])
    lib_live = [[canon_probe(t, d, rec["typed"][i], rec["text"][i]) for i, (_, t, _, d) in enumerate(got_fields)]
                for rec in dump["records"] if not rec["deleted"]]
    lib_deleted = [[canon_probe(t, d, rec["typed"][i], rec["text"][i]) for i, (_, t, _, d) in enumerate(got_fields)]
                   for rec in dump["records"] if rec["deleted"]]
    compare_records(chk, where + " library read", fields, lib_live, old_live, lambda t, d, v: v)
    compare_records(chk, where + " library read deleted", fields, lib_deleted, old_deleted, lambda t, d, v: v)

    before = header_of(table)
    csv_path = os.path.join(work, "append.csv")
    with open(csv_path, "w", encoding=ENCODING, newline="") as f:
        f.write(csv_text)
    r = tabload(csv_path, table)
    chk.equal(where + " tabload append status", r.returncode, 0)
    if r.returncode != 0:
        chk.fail(where, "tabload: " + (r.stdout + r.stderr).strip())
        return
    new_rows = appended_rows(fields) if new_rows is None else new_rows
    after = check_length(chk, where + " after append", table,
                         want_count=before["count"] + len(new_rows))
    chk.equal(where + " header length kept", after["hdrlen"], before["hdrlen"])
    chk.equal(where + " record length kept", after["reclen"], before["reclen"])
    live, deleted = reread(table)
    compare_records(chk, where + " reread", fields, live, old_live + new_rows, lambda t, d, v: v)
    compare_records(chk, where + " reread deleted", fields, deleted, old_deleted, lambda t, d, v: v)
    # And the library itself reads what tabload appended.
    dump, _ = probe_dump(table)
    chk.equal(where + " reopened status", dump and dump.get("status"), 0)


def dbfread_rows(fields):
    def reread(table):
        got = read_dbfread(table)
        canon = lambda row: [canon_dbfread(t, d, v) for (_, t, _, d), v in zip(fields, row)]
        return ([canon(r) for r in got["live"]], [canon(r) for r in got["deleted"]])
    return reread


def writer_python_dbf(chk, work):
    import dbf
    table = os.path.join(work, "pydbf.dbf")
    t = dbf.Table(table, "name C(20); qty N(5,0); price N(8,2); day D; ok L", dbf_type="db3")
    t.open(mode=dbf.READ_WRITE)
    rows = [("Ann", 5, 1.25, datetime.date(1994, 7, 5), True),
            ("Bob", -3, 0.5, None, None),
            ("Del", 1, 2, datetime.date(2000, 1, 1), False),
            ("Eve", 0, 99999.99, datetime.date(1999, 12, 31), False)]
    for r in rows:
        t.append(r)
    dbf.delete(t[2])
    t.close()
    fields = [("NAME", "C", 20, 0), ("QTY", "N", 5, 0), ("PRICE", "N", 8, 2), ("DAY", "D", 8, 0), ("OK", "L", 1, 0)]

    def canon(r):
        return [r[0], expect_number(str(r[1]), 0), expect_number(str(r[2]), 2), r[3], r[4]]
    old_live = [canon(rows[i]) for i in (0, 1, 3)]
    old_deleted = [canon(rows[2])]

    def reread(path):
        t2 = dbf.Table(path)
        t2.open()
        live, deleted = [], []
        for rec in t2:
            vals = [rec[i] for i in range(len(rec))]
            row = [vals[0].rstrip(" ") if vals[0] is not None else "",
                   None if vals[1] is None else (0, float(vals[1])),
                   None if vals[2] is None else (2, float(vals[2])),
                   vals[3] if vals[3] else None,
                   vals[4] if vals[4] in (True, False) else None]
            (deleted if dbf.is_deleted(rec) else live).append(row)
        t2.close()
        return live, deleted
    check_writer_table(chk, "python3-dbf", table, fields, old_live, old_deleted, reread, work)
    # dbfread agrees with python3-dbf on the appended table.
    live, deleted = dbfread_rows(fields)(table)
    want_live, _ = reread(table)
    compare_records(chk, "python3-dbf table in dbfread", fields, live, want_live, lambda t, d, v: v)


def writer_ogr2ogr(chk, work):
    src = os.path.join(work, "ogr_in.csv")
    with open(src, "w", newline="") as f:
        f.write('name,qty,price,day,flag\n'
                'Ann,5,1.25,1994-07-05,T\n'
                '"Smith, J",-3,0.5,2024-02-29,F\n'
                'Cy,0,100,1900-01-01,T\n')
    table = os.path.join(work, "ogr.dbf")
    r = run(["ogr2ogr", "-f", "ESRI Shapefile", table, src, "-oo", "AUTODETECT_TYPE=YES"])
    if r.returncode != 0:
        chk.fail("ogr2ogr", "could not write the table: " + r.stderr.strip())
        return
    got = read_dbfread(table)
    fields = [(n.upper(), t, w, d) for n, t, w, d in got["fields"]]
    chk.notes.append("ogr2ogr wrote fields " + ", ".join(f"{n} {t}({w},{d})" for n, t, w, d in fields))
    old = [["Ann", 5, 1.25, datetime.date(1994, 7, 5), "T"],
           ["Smith, J", -3, 0.5, datetime.date(2024, 2, 29), "F"],
           ["Cy", 0, 100, datetime.date(1900, 1, 1), "T"]]

    def canon_row(values):
        row = []
        for (_, t, w, d), v in zip(fields, values):
            if t == "C":
                row.append(str(v).rstrip(" "))
            elif t in "NF":
                # GDAL stores a column of T and F as the numbers 1 and 0.
                number = {"T": 1, "F": 0}.get(v, v)
                row.append(None if number is None else expect_number(str(number), d))
            else:
                row.append(v)
        return row
    old_live = [canon_row(r) for r in old]
    new_values = [["Zed", "7", "2.5", "12/25/93", "T"], ["Comma, Inc", "-1", "0.01", "02/29/92", "n"], ["short"]]
    new_rows = []
    for values in new_values:
        row = []
        for i, (_, t, w, d) in enumerate(fields):
            v = values[i] if i < len(values) else None
            if v is None:
                row.append("" if t == "C" else None)
            elif t == "C":
                row.append(v[:w])
            elif t in "NF":
                row.append(expect_number(repr(parse_number(v)), d))
            elif t == "D":
                m, dd, y = (int(p) for p in v.split("/"))
                row.append(datetime.date(1900 + y, m, dd))
            else:
                row.append(truth(v))
        new_rows.append(row)

    def reread(path):
        got = read_ogr(path, work)
        return [[canon_ogr_typed(t, d, v) for (_, t, _, d), v in zip(fields, row)] for row in got["live"]], []
    check_writer_table(chk, "ogr2ogr", table, fields, old_live, [], reread, work, new_rows=new_rows)


def canon_ogr_typed(ftype, decimals, text):
    v = canon_ogr(ftype, text)
    if ftype in "NF" and v is not None:
        return (decimals, v)
    return v


def writer_shapelib(chk, work):
    table = os.path.join(work, "shp.dbf")
    cmds = [["dbfcreate", table, "-s", "NAME", "12", "-n", "QTY", "5", "0", "-n", "PRICE", "8", "2"],
            ["dbfadd", table, "Ann", "5", "1.25"],
            ["dbfadd", table, "Bob", "-3", "0.5"],
            ["dbfadd", table, "Cy", "12345", "99999.99"]]
    for c in cmds:
        r = run(c)
        if r.returncode != 0:
            chk.fail("shapelib", " ".join(c) + ": " + r.stderr.strip())
            return
    fields = [("NAME", "C", 12, 0), ("QTY", "N", 5, 0), ("PRICE", "N", 8, 2)]
    old_live = [["Ann", (0, 5.0), (2, 1.25)], ["Bob", (0, -3.0), (2, 0.5)], ["Cy", (0, 12345.0), (2, 99999.99)]]
    csv_text = 'Zed,7,2.5\n"Comma, Inc",-1,0.01,ignored,extra\nshort\n'
    new_rows = [["Zed", (0, 7.0), (2, 2.5)], ["Comma, Inc", (0, -1.0), (2, 0.01)], ["short", None, None]]

    def reread(path):
        r = run(["dbfdump", "-r", path])
        lines = r.stdout.splitlines()[1:]
        rows = []
        for line in lines:
            # dbfdump pads each value to the field's width and a blank
            name, qty, price = line[:12], line[13:18], line[19:27]
            rows.append([name.rstrip(" "), None if blank(qty) else (0, float(qty)),
                         None if blank(price) else (2, float(price))])
        return rows, []
    check_writer_table(chk, "shapelib", table, fields, old_live, [], reread, work, csv_text=csv_text,
                       new_rows=new_rows)


def check_writers():
    require(modules=["dbfread", "dbf"], programs=["ogr2ogr", "ogrinfo", "dbfcreate", "dbfadd", "dbfdump"],
            env=["PROBE_BIN", "TABLOAD_BIN"])
    chk = Checker()
    with tempfile.TemporaryDirectory(prefix="interop-") as work:
        for writer in (writer_python_dbf, writer_ogr2ogr, writer_shapelib):
            sub = os.path.join(work, writer.__name__)
            os.mkdir(sub)
            try:
                writer(chk, sub)
            except Exception as e:
                chk.fail(writer.__name__, f"raised {type(e).__name__}: {e}")
    chk.finish()


# ---- The delimited corpus ----------------------------------------------------------------

def split_line(line, delim=","):
    """The converter's documented splitting: a field that starts with a
    double quote and closes with a quote before the delimiter or the end of
    the line is quoted (pairs of quotes inside stand for one); any other
    field runs to the next delimiter."""
    fields = []
    i, n = 0, len(line)
    while True:
        if i < n and line[i] == '"':
            j, buf, closed = i + 1, [], False
            while j < n:
                if line[j] == '"':
                    if j + 1 < n and line[j + 1] == '"':
                        buf.append('"')
                        j += 2
                        continue
                    if j + 1 == n or line[j + 1] == delim:
                        closed = True
                        j += 1
                    break
                buf.append(line[j])
                j += 1
            if closed:
                fields.append(("".join(buf), True))
                if j == n:
                    return fields
                i = j + 1
                continue
        k = line.find(delim, i)
        if k < 0:
            fields.append((line[i:], False))
            return fields
        fields.append((line[i:k], False))
        i = k + 1


def input_lines(data):
    """Lines as the converter reads them: CR before LF dropped, a lone CR
    kept, byte 26 ends the input, a NUL ends its line's text."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    text = data.decode(ENCODING)
    parts = text.split("\n")
    if parts and parts[-1] == "":
        parts.pop()
    lines = []
    for p in parts:
        if p.endswith("\r"):
            p = p[:-1]
        nul = p.find("\0")
        lines.append(p if nul < 0 else p[:nul])
    return lines


def parse_number(text):
    """The converter's decimal reading: white space, then the longest prefix
    that is a number (sign, digits with a point, exponent E, e, D or d);
    no such prefix reads as 0."""
    import re
    m = re.match(r"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[EeDd][+-]?\d+)?)", text)
    if not m:
        m2 = re.match(r"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+))", text)
        return float(m2.group(1)) if m2 else 0.0
    return float(m.group(1).replace("D", "e").replace("d", "e"))


def expected_from_input(ftype, width, decimals, value):
    """What the converter stores for one value (None: the line did not reach
    the field)."""
    if value is None:
        return "" if ftype == "C" else None
    if ftype == "C":
        return value[:width].rstrip(" ")
    if ftype in "NF":
        return expect_number(repr(parse_number(value)), decimals)
    if ftype == "D":
        if value.strip() == "":
            return None
        m, d, y = (int(p) for p in value.split("/"))
        return datetime.date(1900 + y, m, d)
    if ftype == "L":
        return truth(value)
    raise ValueError(ftype)


def check_corpus():
    require(modules=["dbfread"], env=["TABLOAD_BIN"])
    chk = Checker()
    corpus = os.path.join(HERE, "corpus")
    with tempfile.TemporaryDirectory(prefix="interop-") as work:
        for name in sorted(os.listdir(corpus)):
            if not name.endswith(".csv"):
                continue
            src = os.path.join(corpus, name)
            with open(os.path.join(corpus, name[:-4] + ".json")) as f:
                want = json.load(f)
            table = os.path.join(work, name[:-4] + ".dbf")
            r = tabload(src, table, *want.get("args", []))
            chk.equal(f"{name} exit status", r.returncode, want.get("status", 0))
            if r.returncode != want.get("status", 0):
                chk.fail(name, (r.stdout + r.stderr).strip()[-400:])
            if r.returncode != 0:
                continue
            got = read_dbfread(table)
            types = "".join(t for _, t, _, _ in got["fields"])
            if "types" in want:
                chk.equal(f"{name} field types", types, want["types"])
            fields = [(n, t, w, d) for n, t, w, d in got["fields"]]
            with open(src, "rb") as f:
                lines = input_lines(f.read())
            delim = want.get("delimiter", ",")
            expected = []
            for line in lines:
                values = [v for v, _ in split_line(line, delim)]
                expected.append([expected_from_input(t, w, d, values[i] if i < len(values) else None)
                                 for i, (_, t, w, d) in enumerate(fields)])
            check_length(chk, name, table, want_count=len(lines))
            compare_records(chk, f"{name} dbfread", fields, got["live"], expected,
                            lambda t, d, v: canon_dbfread(t, d, v))
            chk.equal(f"{name} deleted records", len(got["deleted"]), 0)
            if shutil.which("ogr2ogr"):
                try:
                    og = read_ogr(table, work)
                    compare_records(chk, f"{name} ogr", fields, og["live"], for_gdal(fields, expected),
                                    lambda t, d, v: canon_ogr_typed(t, d, v) if t in "NF" else canon_ogr(t, v))
                except Exception as e:
                    chk.fail(f"{name} ogr", f"reader failed: {e}")
    chk.finish()


if __name__ == "__main__":
    groups = {"readers": check_readers, "writers": check_writers, "corpus": check_corpus}
    if len(sys.argv) != 2 or sys.argv[1] not in groups:
        print("usage: interop.py readers|writers|corpus")
        sys.exit(2)
    groups[sys.argv[1]]()
