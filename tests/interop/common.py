#!/usr/bin/python3
"""What the interoperability checks share.  The checks run the library
(through probe) and the converter against programs nobody here wrote:
Debian's python3-dbfread and python3-dbf, GDAL's ogrinfo and ogr2ogr, and
shapelib's dbfcreate, dbfadd and dbfdump.  One file per group:

    readers.py   tables written by the library (probe) in every dialect,
                 read by dbfread and by GDAL
    writers.py   tables written by python3-dbf, ogr2ogr and shapelib, opened
                 by the library, appended to by tabload, read back by the
                 writer's own reader
    corpus.py    realistic delimited files converted by tabload and read
                 back by dbfread and by GDAL against the input
    family.py    tables of the other programs of the dBASE family (python3-dbf,
                 Perl XBase, tables without fields) dumped by tabdump and
                 appended to by tabload -m
    memo.py      memo tables: tabload's read by dbfread, python3-dbf and
                 Perl's XBase; python3-dbf's and XBase's read by tabdump
                 and appended to by tabload

Values are compared by one rule per type:
    C  equal once trailing blanks are dropped
    N  equal to the field's decimals (F likewise)
    D  the same date; a blank date is no value
    L  the same truth value; '?' or blank is no value
    M  the stored block number (there is no memo file; memo.py compares
       memo text, as bytes)

Every table a group makes also goes through the exact round trip (see
check_schema_round_trip): tabdump's field list and headered dump, loaded
into a new table with tabload --schema, give back its records byte for
byte.

Exit status of each group: 0 all checks passed, 1 a check failed, 77 a tool
is missing (reported as skipped by ctest; with CI=true a missing tool fails
instead).  Environment: PROBE_BIN (the probe program), TABLOAD_BIN (the
converter), TABDUMP_BIN (tabdump).
"""
import csv
import datetime
import importlib.util
import os
import re
import shutil
import struct
import subprocess
import sys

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

    def run(self, check, *args):
        """check(self, *args); an exception it raises is a failure named
        after it, and the checks after it still run."""
        try:
            check(self, *args)
        except Exception as e:
            self.fail(check.__name__, f"raised {type(e).__name__}: {e}")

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


def table_records(path):
    """The descriptors (name, type, offset in the record, width) and the
    records (bytes, deletion flag first) of a table file."""
    with open(path, "rb") as f:
        data = f.read()
    count, hdrlen, reclen = struct.unpack("<IHH", data[4:12])
    fields, offset = [], 1
    for at in range(32, hdrlen - 31, 32):
        if data[at] == 0x0D:
            break
        ftype = chr(data[at + 11])
        width = data[at + 16] + (256 * data[at + 17] if ftype == "C" else 0)
        fields.append((data[at:at + 11].split(b"\0")[0], ftype, offset, width))
        offset += width
    records = [data[hdrlen + i * reclen:hdrlen + (i + 1) * reclen] for i in range(count)]
    return fields, records


def is_null_text(ftype, text):
    """A NULL as other writers store one, which tabdump writes as an empty
    value: an N or F field of stars, a D field of zeros or a 0 after
    blanks, an L field of '?'."""
    stripped = text.strip(b" ")
    if ftype in "NF":
        return stripped != b"" and stripped.strip(b"*") == b""
    if ftype == "D":
        return stripped != b"" and (stripped.strip(b"0") == b"" and len(stripped) == len(text)
                                    or stripped == b"0" and text.endswith(b"0"))
    if ftype == "L":
        return stripped == b"?"
    return False


def schema_refusal(fields, dialect):
    """The line of tabdump -S's listing (from 1) of the first field no
    table of the dialect can be created with, or None."""
    _, widest_c, widest_n, cap, has_f = DIALECTS[dialect]
    for line, (_, ftype, _, width) in enumerate(fields, 1):
        if ftype == "C" and width > widest_c or ftype in "NF" and width > widest_n or ftype == "F" and not has_f:
            return line
    return None


def check_schema_round_trip(chk, where, table, dialect):
    """tabdump -S and tabdump -H of the table, loaded by tabload --schema
    into a new table of the dialect, give its live records byte for byte,
    but for what the text cannot carry: a NULL of another writer's form
    comes back as a blank field.  A field the dialect cannot create refuses
    the run on its schema line.  A memo field stops the load (tabload loads
    no memo); the schema without its memo fields then gives back every
    other field byte for byte (the dump's memo column names no field)."""
    where += " --schema round trip"
    tabdump = os.environ["TABDUMP_BIN"]
    base = os.path.join(os.path.dirname(table), "schema_trip")
    listing = subprocess.run([tabdump, "-S", table], capture_output=True)
    dumped = subprocess.run([tabdump, "-H", table], capture_output=True)
    if listing.returncode != 0 or dumped.returncode != 0:
        chk.fail(where, "tabdump: " + (listing.stderr + dumped.stderr).decode(ENCODING).strip())
        return
    with open(base + ".csv", "wb") as f:
        f.write(dumped.stdout)
    fields, records = table_records(table)
    live = [rec for rec in records if rec[:1] == b" "]

    def load(schema_lines):
        with open(base + ".txt", "wb") as f:
            f.write(b"".join(schema_lines))
        if os.path.exists(base + ".dbf"):
            os.remove(base + ".dbf")
        return subprocess.run([os.environ["TABLOAD_BIN"], "-s", "-H", "-D", str(dialect), "--schema", base + ".txt",
                               "-i", base + ".csv", "-o", base + ".dbf"], capture_output=True)

    lines = listing.stdout.splitlines(keepends=True)
    r = load(lines)
    err = r.stderr.decode(ENCODING)
    refused_line = schema_refusal(fields, dialect)
    if refused_line is not None:
        chk.equal(where + " status (a field the dialect does not create)", r.returncode, 6)
        chk.equal(where + " refusal names the schema line", f"schema_trip.txt, line {refused_line}:" in err, True)
        return
    kept = fields
    if any(t == "M" for _, t, _, _ in fields) and live:
        chk.equal(where + " status (a memo field)", r.returncode, 5)
        chk.equal(where + " memo refusal", "memo fields are loaded only under -m" in err, True)
        kept = [f for f in fields if f[1] != "M"]
        r = load([line for line, f in zip(lines, fields) if f[1] != "M"])
    chk.equal(where + " status", r.returncode, 0)
    if r.returncode != 0:
        chk.fail(where, (r.stdout + r.stderr).decode(ENCODING).strip()[-400:])
        return
    want = []
    for rec in live:
        kept_rec = bytearray(rec[:1])
        for _, ftype, offset, width in kept:
            text = rec[offset:offset + width]
            kept_rec += b" " * width if is_null_text(ftype, text) else text
        want.append(bytes(kept_rec))
    copy_fields, got = table_records(base + ".dbf")
    chk.equal(where + " fields", [(t, w) for _, t, _, w in copy_fields], [(t, w) for _, t, _, w in kept])
    chk.equal(where + " record count", len(got), len(want))
    for n, (g, w) in enumerate(zip(got, want), 1):
        chk.equal(f"{where} record {n}", g, w)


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


def read_ogr(path, workdir, encoding=ENCODING):
    """Live records through ogr2ogr -f CSV, all values as text, and the
    feature count and field list through ogrinfo.  A table that declares
    its code page (a .cpg, a language driver) comes out as UTF-8."""
    out = os.path.join(workdir, "ogr_out.csv")
    if os.path.exists(out):
        os.remove(out)
    r = run(["ogr2ogr", "-f", "CSV", out, path])
    if r.returncode != 0:
        raise RuntimeError("ogr2ogr: " + r.stderr.strip())
    # Without a code page in the table GDAL passes the bytes on as they are.
    with open(out, newline="", encoding=encoding) as f:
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


def tabload(csv_path, table, *extra):
    return run([os.environ["TABLOAD_BIN"], "-s", *extra, "-i", csv_path, "-o", table])


def canon_ogr_typed(ftype, decimals, text):
    v = canon_ogr(ftype, text)
    if ftype in "NF" and v is not None:
        return (decimals, v)
    return v


def parse_number(text):
    """The converter's decimal reading: white space, then the longest prefix
    that is a number (sign, digits with a point, exponent E, e, D or d);
    no such prefix reads as 0."""
    m = re.match(r"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[EeDd][+-]?\d+)?)", text)
    if not m:
        m2 = re.match(r"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+))", text)
        return float(m2.group(1)) if m2 else 0.0
    return float(m.group(1).replace("D", "e").replace("d", "e"))
