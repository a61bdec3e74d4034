#!/usr/bin/python3
"""The two round trips over tables other programs write with what a text
dump holds with difficulty: python3-dbf tables whose texts hold line
feeds, carriage returns and the byte 26 (tabdump writes them in quotes),
and the NULLs of other writers, which tabdump writes as empty values:
GDAL's numbers of stars and dates of zeros, Perl XBase's dates of a 0
after blanks and logicals of '?', python3-dbf's logicals of '?'.

Each table t goes through
    tabdump -H t | tabload -s -H -m -i - -o v.dbf
and must come back value for value, as dbfread reads both (a NULL as
None), and through
    tabload -s -H --schema <(tabdump -S t) -i <(tabdump -H t) -o u.dbf
and must come back with t's records byte for byte, but for the other
writers' NULLs, which come back as blank fields, tabload's NULL.

Environment: TABDUMP_BIN, TABLOAD_BIN.  Exit status as for the other
groups (common.py).
"""
import datetime
import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import ENCODING, Checker, is_null_text, require, run, table_records  # noqa: E402

D1 = datetime.date(1994, 7, 5)
D2 = datetime.date(2024, 2, 29)

# Texts a line reading would split or end: every line end, the byte 26,
# and the delimiter and quotes around them.
TEXTS = ["line one\nline two", "a\r\nb", "lone\rreturn", "ctrl\x1az", "\x1a", "end\n", "\"q\"\n,x",
         "two\n\nblank", "caf\xe9\r\n\x1a", "plain"]


def pydbf_texts(work):
    """A python3-dbf dBASE III table of texts with line breaks and byte 26,
    next to numbers, dates and logicals (one record deleted)."""
    import dbf
    path = os.path.join(work, "pydbf_texts.dbf")
    t = dbf.Table(path, "id N(3,0); note C(20); day D; ok L; tail C(5)", dbf_type="db3", codepage="cp1252")
    t.open(mode=dbf.READ_WRITE)
    for n, text in enumerate(TEXTS, 1):
        t.append((n, text, D1 if n % 2 else D2, n % 3 == 0, text[-3:]))
    dbf.delete(t[3])
    t.close()
    return path


def pydbf_nulls(work):
    """A python3-dbf table whose NULL logicals are '?'."""
    import dbf
    path = os.path.join(work, "pydbf_nulls.dbf")
    t = dbf.Table(path, "name C(6); ok L; n N(5,1)", dbf_type="db3")
    t.open(mode=dbf.READ_WRITE)
    for row in (("a", True, 1.5), ("b", None, None), ("c", False, -2)):
        t.append(row)
    t.close()
    return path


def gdal_nulls(work):
    """An ogr2ogr attribute table from a CSV with empty values of typed
    columns: NULL numbers of stars (a boolean is an N 1 field), NULL dates
    of zeros."""
    src = os.path.join(work, "gdal_src.csv")
    with open(src, "w") as f:
        f.write("name,qty,price,day,ok\nAnn,5,1.25,2020/01/02,1\nBob,,,,\nCy,-3,0.5,1999/12/31,0\n,,,,\n")
    with open(os.path.join(work, "gdal_src.csvt"), "w") as f:
        f.write('"String(10)","Integer(6)","Real(9.2)","Date","Integer(Boolean)"\n')
    out = os.path.join(work, "gdal_out")
    r = run(["ogr2ogr", "-f", "ESRI Shapefile", out, src])
    if r.returncode != 0:
        return None, r.stderr
    return os.path.join(out, "gdal_src.dbf"), ""


XBASE_WRITE = r'''
use XBase;
my $t = XBase->create(name => $ARGV[0], field_names => ["NAME", "QTY", "WHEN", "OK"],
                      field_types => ["C", "N", "D", "L"], field_lengths => [6, 8, 8, 1],
                      field_decimals => [0, 2, 0, 0]) or die XBase->errstr;
$t->set_record(0, "a", 1.5, "20200102", 1) or die $t->errstr;
$t->set_record(1, "b", undef, undef, undef) or die $t->errstr;
$t->set_record(2, "c", -2, "", 0) or die $t->errstr;
$t->close;
'''


def xbase_nulls(work):
    """A Perl XBase table: an empty date stored as a 0 after blanks, an
    undefined logical as '?'."""
    path = os.path.join(work, "xbase_nulls.dbf")
    r = run(["perl", "-e", XBASE_WRITE, path])
    return (path, "") if r.returncode == 0 else (None, r.stderr)


def null_forms(table):
    """The NULL forms of other writers the table's live records hold, by
    kind, to show that each table holds what it is here for."""
    fields, records = table_records(table)
    kinds = set()
    for rec in records:
        if rec[:1] != b" ":
            continue
        for _, ftype, offset, width in fields:
            text = rec[offset:offset + width]
            if is_null_text(ftype, text):
                kinds.add(ftype + ":" + text.strip(b" ").decode())
    return kinds


def dbfread_values(path):
    """The live records as dbfread reads them: texts without their trailing
    blanks, numbers as floats, NULLs as None."""
    import dbfread
    table = dbfread.DBF(path, encoding=ENCODING, char_decode_errors="strict")
    names = [f.name.upper() for f in table.fields]
    rows = []
    for rec in table:
        row = []
        for v in rec.values():
            if isinstance(v, str):
                v = v.rstrip(" ")
            elif isinstance(v, bool) or v is None or isinstance(v, datetime.date):
                pass
            elif isinstance(v, (int, float)):
                v = float(v)
            row.append(v)
        rows.append(row)
    return names, rows


def trip(chk, where, table, work, copy_name, command):
    """Runs the round trip's command line into a new copy in work (the
    command formed from the quoted tabdump, tabload, table and copy);
    the copy's path, or None when the run failed."""
    copy = os.path.join(work, copy_name)
    if os.path.exists(copy):
        os.remove(copy)
    q = shlex.quote
    line = command(q(os.environ["TABDUMP_BIN"]), q(os.environ["TABLOAD_BIN"]), q(table), q(copy))
    r = subprocess.run(["/bin/bash", "-c", line], capture_output=True, cwd=work)
    chk.equal(where + " status", r.returncode, 0)
    chk.equal(where + " stderr", r.stderr.decode(ENCODING), "")
    return copy if r.returncode == 0 else None


def check_by_value(chk, where, table, work):
    """tabdump -H t | tabload -H -m -i -: every value back, NULL as NULL."""
    where += ", -H -m"
    copy = trip(chk, where, table, work, "by_value.dbf",
                lambda tabdump, tabload, t, u: f"{tabdump} -H {t} | {tabload} -s -H -m -i - -o {u}")
    if copy is None:
        return
    want_names, want = dbfread_values(table)
    got_names, got = dbfread_values(copy)
    chk.equal(where + " names", got_names, want_names)
    chk.equal(where + " record count", len(got), len(want))
    for n, (g, w) in enumerate(zip(got, want), 1):
        for name, gv, wv in zip(want_names, g, w):
            chk.equal(f"{where} record {n} {name}", gv, wv)


def check_by_bytes(chk, where, table, work):
    """tabload --schema <(tabdump -S t) -i <(tabdump -H t): t's records,
    the other writers' NULLs as blank fields."""
    where += ", --schema"
    copy = trip(chk, where, table, work, "by_bytes.dbf",
                lambda tabdump, tabload, t, u:
                    f"{tabload} -s -H --schema <({tabdump} -S {t}) -i <({tabdump} -H {t}) -o {u}")
    if copy is None:
        return
    fields, records = table_records(table)
    want = []
    for rec in records:
        if rec[:1] != b" ":
            continue
        back = bytearray(rec[:1])
        for _, ftype, offset, width in fields:
            text = rec[offset:offset + width]
            back += b" " * width if is_null_text(ftype, text) else text
        want.append(bytes(back))
    copy_fields, got = table_records(copy)
    chk.equal(where + " fields", [f[1:] for f in copy_fields], [f[1:] for f in fields])
    chk.equal(where + " record count", len(got), len(want))
    for n, (g, w) in enumerate(zip(got, want), 1):
        chk.equal(f"{where} record {n}", g, w)


def main():
    require(modules=("dbf", "dbfread"), programs=("perl", "ogr2ogr"), env=("TABDUMP_BIN", "TABLOAD_BIN"))
    if run(["perl", "-MXBase", "-e", "1"]).returncode != 0:
        require(modules=("XBase (libdbd-xbase-perl)",))
    chk = Checker()
    with tempfile.TemporaryDirectory() as work:
        texts = pydbf_texts(work)
        _, records = table_records(texts)
        held = b"".join(records)
        chk.equal("python3-dbf texts hold line feeds, CR and byte 26",
                  all(b in held for b in (b"\n", b"\r", b"\x1a")), True)
        tables = [("python3-dbf texts", texts, set()),
                  ("python3-dbf NULLs", pydbf_nulls(work), {"L:?"})]
        gdal, err = gdal_nulls(work)
        if gdal is None:
            chk.fail("ogr2ogr", "could not write the table: " + err.strip())
        else:
            tables.append(("GDAL NULLs", gdal, {"N:*", "N:******", "N:*********", "D:00000000"}))
        xbase, err = xbase_nulls(work)
        if xbase is None:
            chk.fail("Perl XBase", "could not write the table: " + err.strip())
        else:
            tables.append(("Perl XBase NULLs", xbase, {"D:0", "L:?"}))
        for where, table, forms in tables:
            chk.equal(where + ": the NULL forms it holds", null_forms(table), forms)
            check_by_value(chk, where, table, work)
            check_by_bytes(chk, where, table, work)
    return chk.finish()


if __name__ == "__main__":
    sys.exit(main())
