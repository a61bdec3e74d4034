#!/usr/bin/python3
"""The tables of the other programs of the dBASE family: python3-dbf's
dBASE III, Clipper, FoxPro and Visual FoxPro tables (with and without memo
fields and NULLs, each type it writes), Perl XBase's tables (version bytes
0x03, 0x04, 0x05, with and without memo), and tables with no field at all.

Each table is dumped by tabdump, which opens the family's tables, and every
value must equal what dbfread reads, and for python3-dbf's tables what
python3-dbf reads (the one of the two that knows NULL).  Then tabload -m,
and tabload --schema with tabdump -S's listing of the table, append lines
to a copy of each table without memo fields; the old records must keep
their bytes and read back unchanged and the new ones as given, by dbfread
and by the table's own writer.

Environment: TABDUMP_BIN, TABLOAD_BIN.  Exit status as for the other
groups (common.py).
"""
import csv
import datetime
import decimal
import io
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import ENCODING, Checker, require, run, table_records  # noqa: E402

ISO_SECONDS = "%Y-%m-%dT%H:%M:%S"


def tabdump(path, *options):
    r = run([os.environ["TABDUMP_BIN"], "-H", *options, path])
    return r.returncode, r.stdout, r.stderr


def dumped(chk, where, path):
    status, out, err = tabdump(path)
    if status != 0:
        chk.fail(where, f"tabdump exited {status}: {err.strip()}")
        return None, []
    rows = list(csv.reader(io.StringIO(out, newline="")))
    return (rows[0] if rows else []), rows[1:]


def cell_of(ftype, value):
    """What tabdump writes for a reader's value of a field of this type."""
    if value is None or type(value).__name__ in ("NullType", "Null"):
        return ""
    if ftype == "C" or ftype == "V":
        return str(value).rstrip(" ")
    if ftype == "L":
        return {True: "T", False: "F"}.get(value, "")
    if ftype == "D":
        return value.strftime("%Y-%m-%d") if value else ""
    if ftype == "T":
        text = value.strftime(ISO_SECONDS)
        ms = value.microsecond // 1000
        return text + (".%03d" % ms if ms else "")
    if ftype == "I":
        return str(int(value))
    return value  # numbers: compared as numbers below


def same_cell(ftype, got, want):
    if ftype in ("N", "F", "B", "Y") and not isinstance(want, str):
        try:
            if ftype == "Y":
                return decimal.Decimal(got) == decimal.Decimal(str(want))
            return float(got) == float(want)
        except (ValueError, decimal.InvalidOperation):
            return False
    if ftype in ("N", "F") and want == "" and got == "":
        return True
    return got == want


def compare(chk, where, types, got_rows, want_rows):
    chk.equal(where + ": records", len(got_rows), len(want_rows))
    for n, (got, want) in enumerate(zip(got_rows, want_rows), 1):
        chk.equal(f"{where}: record {n} cells", len(got), len(want))
        for (name, ftype), g, w in zip(types, got, want):
            chk.values += 1
            if ftype == "M":
                # tabdump writes the memo text from the memo file, as the
                # readers give it (no memo: an empty cell).
                want = "" if w is None else str(w)
                if g != want:
                    chk.fail(f"{where}: record {n} {name}", f"tabdump memo {g!r}, reader {want!r}")
                continue
            if not same_cell(ftype, g, cell_of(ftype, w)):
                chk.fail(f"{where}: record {n} {name}", f"tabdump {g!r}, reader {w!r}")


def dbfread_rows(path, names):
    import dbfread
    table = dbfread.DBF(path, ignore_missing_memofile=True, char_decode_errors="replace")
    # dbfread's habit: a dBASE IV memo comes with the 8 bytes after its text
    # (it takes the stored length, which counts the memo's head, as the text's).
    dbase4 = open(path, "rb").read(1) in (b"\x8b", b"\x84")
    memo = {f.name for f in table.fields if f.type == "M"}
    cut = lambda n, v: v[:-8] if dbase4 and n in memo and v else v
    return [[cut(n, rec[n]) for n in names] for rec in table]


def pydbf_rows(path):
    import dbf
    t = dbf.Table(path)
    t.open()
    rows = []
    for rec in t:
        if dbf.is_deleted(rec):
            continue
        row = []
        for name in t.field_names:
            try:
                row.append(rec[name])
            except Exception:  # a memo a reader cannot reach
                row.append(None)
        rows.append(row)
    t.close()
    return rows


# ---- python3-dbf's tables ---------------------------------------------------------

D1 = datetime.date(1994, 7, 5)
D2 = datetime.date(2024, 2, 29)
T1 = datetime.datetime(2020, 5, 6, 7, 8, 9)
T2 = datetime.datetime(1999, 12, 31, 23, 59, 58, 250000)

PYDBF_TABLES = [
    # (name, dbf_type, fields, rows)
    ("db3", "db3", "name C(10); qty N(6,0); price N(9,2); day D; ok L",
     [("Ann", 5, 1.25, D1, True), ("Bob", -3, 0.5, None, False)]),
    ("db3memo", "db3", "name C(10); note M",
     [("Ann", "a memo"), ("Bob", "")]),
    ("clp", "clp", "name C(10); qty N(6,0); day D; ok L",
     [("Ann", 5, D1, True), ("Bob", -3, D2, False)]),
    ("clpmemo", "clp", "name C(10); note M",
     [("Ann", "a memo")]),
    ("fp", "fp", "name C(10); qty N(6,1); ratio F(10,3); day D; ok L; note M",
     [("Ann", 5.5, 0.125, D1, True, "memo"), ("Bob", -3, -2.5, D2, False, "")]),
    ("fp2", "fp", "code C(4); note M",
     [("X1", "one"), ("X2", "two"), ("X3", "")]),
    ("vfp", "vfp", "name C(10); qty N(6,1); i I; b B; y Y; t T; day D; ok L; ratio F(10,3)",
     [("Ann", 5.5, -7, 3.25, decimal.Decimal("12.3456"), T1, D1, True, 1.5),
      ("Bob", -3, 2147483646, -0.1, decimal.Decimal("-0.5"), T2, D2, False, -2.25)]),
    ("vfpmemo", "vfp", "name C(10); i I; note M",
     [("Ann", 1, "memo text"), ("Bob", 2, "")]),
    ("vfpnull", "vfp", "name C(10) NULL; i I NULL; b B NULL; y Y NULL; t T NULL; day D NULL; ok L NULL",
     [("Ann", 1, 2.5, decimal.Decimal("1.5"), T1, D1, True),
      (None, None, None, None, None, None, None),
      ("Cy", None, 0.0, None, T2, None, False)]),
]


def field_types(path):
    """(name, type letter) of each field but the system fields, from the
    header; what tabdump -S lists."""
    status, out, err = tabdump(path, "-S")
    rows = list(csv.reader(io.StringIO(out, newline="")))[1:]
    return [(r[0], r[1]) for r in rows]


def write_pydbf(work, name, dbf_type, fields, rows):
    import dbf
    path = os.path.join(work, name + ".dbf")
    t = dbf.Table(path, fields, dbf_type=dbf_type)
    t.open(mode=dbf.READ_WRITE)
    for row in rows:
        t.append(tuple(dbf.Null if v is None and "NULL" in fields else v for v in row))
    t.close()
    return path


def check_pydbf(chk, work):
    import dbf
    for name, dbf_type, fields, rows in PYDBF_TABLES:
        where = f"python3-dbf {name}"
        path = write_pydbf(work, name, dbf_type, fields, rows)
        with open(path, "rb") as f:
            version = f.read(1)[0]
        chk.notes.append(f"{where}: version byte 0x{version:02X}")
        header, got = dumped(chk, where, path)
        if header is None:
            continue
        types = field_types(path)
        chk.equal(where + ": fields", [n for n, _ in types], header)
        compare(chk, where + " vs python3-dbf", types, got, pydbf_rows(path))
        if "NULL" not in fields:
            # dbfread knows no NULL; it reads the other tables value for value.
            compare(chk, where + " vs dbfread", types, got, dbfread_rows(path, header))
        if "M" not in [t for _, t in types]:
            check_append(chk, where, path, types, pydbf_rows)
            check_append(chk, where, path, types, pydbf_rows, schema=True)


# ---- Appends with tabload -m -----------------------------------------------------------

APPEND_VALUES = {
    "C": ("new", "x y"), "N": ("7", "-1"), "F": ("1.25", "-0.5"), "D": ("2024-02-29", ""),
    "L": ("T", "F"), "I": ("-42", "2147483647"), "B": ("6.5", "-1e-3"), "Y": ("3.1416", "-922337203685477.5808"),
    "T": ("2022-12-31T23:59:58", "1970-01-01T00:00:00"),
}


def check_append(chk, where, path, types, own_reader, schema=False):
    """Appends two lines (and for a table of NULLs one of empty values) to a
    copy with tabload -m, or with tabload --schema and tabdump -S's listing
    of the table; the old records keep their bytes and their values."""
    copy = path[:-4] + ("_schema.dbf" if schema else "_app.dbf")
    shutil.copyfile(path, copy)
    before = own_reader(copy)
    _, old_records = table_records(copy)
    old_dbfread = dbfread_rows(copy, [n for n, _ in field_types(copy)])
    lines = [[APPEND_VALUES[t][k] for _, t in types] for k in (0, 1)]
    nullable = "null" in os.path.basename(path)
    if nullable:
        lines.append([""] * len(types))
    csv_path = copy + ".csv"
    with open(csv_path, "w", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(lines)
    with open(copy, "rb") as f:
        version = f.read(1)[0]
    if schema:
        where += " --schema"
        listed = run([os.environ["TABDUMP_BIN"], "-S", copy])
        chk.equal(where + ": tabdump -S status", listed.returncode, 0)
        options = ["--schema", copy + ".txt"]
        with open(options[1], "w", encoding=ENCODING, newline="") as f:
            f.write(listed.stdout)
    else:
        options = ["-m"]
    if version not in (0x03, 0x83) and not schema:
        # The default open refuses the table as it always did, and says
        # that -m opens it; the table is left as it was.
        r = run([os.environ["TABLOAD_BIN"], "-s", "-i", csv_path, "-o", copy])
        chk.equal(where + " default append: status", r.returncode, 7)
        chk.equal(where + " default append: hint", "is a table of the dBASE family that -m appends to" in r.stderr, True)
        chk.equal(where + " default append: records", own_reader(copy), before)
    r = run([os.environ["TABLOAD_BIN"], "-s", *options, "-i", csv_path, "-o", copy])
    if r.returncode != 0:
        chk.fail(where + " append", f"tabload {options[0]} exited {r.returncode}: {r.stderr.strip()}")
        return
    after = own_reader(copy)
    chk.equal(where + " append: records", len(after), len(before) + len(lines))
    chk.equal(where + " append: old records", after[:len(before)], before)
    _, new_records = table_records(copy)
    chk.equal(where + " append: old records' bytes", new_records[:len(old_records)], old_records)
    chk.equal(where + " append: old records in dbfread",
              dbfread_rows(copy, [n for n, _ in types])[:len(old_dbfread)], old_dbfread)
    header, got = dumped(chk, where + " append", copy)
    if header is None:
        return
    compare(chk, where + " append vs own reader", types, got, after)
    for n, (line, row) in enumerate(zip(lines, got[len(before):]), 1):
        for (fname, ftype), given, cell in zip(types, line, row):
            chk.values += 1
            if ftype in ("N", "F", "B", "Y") and given and cell:
                ok = decimal.Decimal(cell) == decimal.Decimal(given) if ftype == "Y" else float(cell) == float(given)
            else:
                ok = cell == given
            if not ok:
                chk.fail(f"{where} append: line {n} {fname}", f"dumped {cell!r}, given {given!r}")
    if not nullable:
        compare(chk, where + " append vs dbfread", types, got, dbfread_rows(copy, header))


# ---- Perl XBase's tables ----------------------------------------------------------------

XBASE_WRITE = r'''
use XBase;
my ($path, $version, $memo) = @ARGV;
my @names = ("NAME", "QTY", "WHEN", "OK");
my @types = ("C", "N", "D", "L");
my @lengths = (10, 8, 8, 1);
my @decimals = (0, 2, 0, 0);
if ($memo) { push @names, "NOTE"; push @types, "M"; push @lengths, 10; push @decimals, 0; }
my %opts = (name => $path, field_names => \@names, field_types => \@types,
            field_lengths => \@lengths, field_decimals => \@decimals);
$opts{version} = $version if $version;
my $t = XBase->create(%opts) or die XBase->errstr;
$t->set_record(0, "alpha", 12.5, "20200102", 1, ($memo ? ("a memo") : ())) or die $t->errstr;
$t->set_record(1, "beta", -3, "19991231", 0, ($memo ? ("") : ())) or die $t->errstr;
$t->set_record(2, "gone", 1, "", undef, ($memo ? ("") : ())) or die $t->errstr;
$t->delete_record(2);
$t->close;
'''

XBASE_READ = r'''
use XBase;
my $t = new XBase($ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my ($deleted, @values) = $t->get_record($i);
    next if $deleted;
    print join("\t", map { defined $_ ? $_ : "\\N" } @values), "\n";
}
'''


def xbase_reader(types):
    def read(path):
        r = run(["perl", "-e", XBASE_READ, path])
        rows = []
        for line in r.stdout.splitlines():
            row = []
            for (_, t), v in zip(types, line.split("\t")):
                if v == "\\N" or (t in "NDL" and v.strip() == ""):
                    row.append(None)
                elif t == "D":
                    row.append(datetime.date(int(v[:4]), int(v[4:6]), int(v[6:8])))
                elif t == "L":
                    row.append(v in ("1", "T", "Y"))
                elif t == "N":
                    row.append(float(v))
                else:
                    row.append(v)
            rows.append(row)
        return rows
    return read


def check_xbase(chk, work):
    for version, memo in (("", False), ("4", False), ("5", False), ("", True), ("4", True)):
        name = f"xbase{version or 3}{'memo' if memo else ''}"
        where = f"Perl XBase {name}"
        path = os.path.join(work, name + ".dbf")
        r = run(["perl", "-e", XBASE_WRITE, path, version, "1" if memo else ""])
        if r.returncode != 0:
            chk.fail(where, "could not write the table: " + r.stderr.strip())
            continue
        with open(path, "rb") as f:
            chk.notes.append(f"{where}: version byte 0x{f.read(1)[0]:02X}")
        header, got = dumped(chk, where, path)
        if header is None:
            continue
        types = field_types(path)
        reader = xbase_reader(types)
        compare(chk, where + " vs dbfread", types, got, dbfread_rows(path, header))
        compare(chk, where + " vs XBase", types, got, reader(path))
        if not memo:
            check_append(chk, where, path, types, reader)
            check_append(chk, where, path, types, reader, schema=True)


# ---- Tables with no field ------------------------------------------------------------------

def no_field_table(path, records, version=0x03, deleted=()):
    header = struct.pack("<BBBBIHH20x", version, 126, 6, 30, records, 33, 1)
    body = b"".join(b"*" if i in deleted else b" " for i in range(records))
    with open(path, "wb") as f:
        f.write(header + b"\x0d" + body + b"\x1a")


def check_no_fields(chk, work):
    import dbfread
    for records, deleted in ((71, ()), (5, (1, 3))):
        where = f"no fields, {records} records"
        path = os.path.join(work, f"empty{records}.dbf")
        no_field_table(path, records, deleted=deleted)
        status, out, err = tabdump(path)
        chk.equal(where + ": tabdump status", status, 0)
        live = len(list(dbfread.DBF(path)))
        chk.equal(where + ": dbfread's count", live, records - len(deleted))
        # One empty header line, then one empty line per live record.
        chk.equal(where + ": lines", out, "\n" * (1 + live))
        status, out, err = tabdump(path, "-a")
        chk.equal(where + ": lines with -a", out, "\n" * (1 + records))


def main():
    require(modules=("dbf", "dbfread"), programs=("perl",), env=("TABDUMP_BIN", "TABLOAD_BIN"))
    if run(["perl", "-MXBase", "-e", "1"]).returncode != 0:
        require(modules=("XBase (libdbd-xbase-perl)",))
    chk = Checker()
    with tempfile.TemporaryDirectory() as work:
        check_pydbf(chk, work)
        check_xbase(chk, work)
        check_no_fields(chk, work)
    return chk.finish()


if __name__ == "__main__":
    sys.exit(main())
