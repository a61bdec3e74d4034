#!/usr/bin/python3
"""Interoperability, writers: tables written by python3-dbf, ogr2ogr and
shapelib, opened by the library, appended to by tabload, and read back by
the writer's own reader (common.py has the rules of comparison)."""
import datetime
import json
import os
import tempfile

from common import (ENCODING, Checker, blank, canon_dbfread, canon_ogr_typed, check_length, check_schema_round_trip,
                    compare_records,
                    expect_number, header_of, parse_number, read_dbfread, read_ogr, require, run, tabload, truth)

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

    check_schema_round_trip(chk, where, table, 1)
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
    check_schema_round_trip(chk, where + " appended", table, 1)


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
    # GDAL's column of T and F is numeric: the appended lines give it
    # numbers, since a number field takes nothing else.  Dates come in the
    # library's date format and in GDAL's own year-month-day.
    csv_text = 'Zed,7,2.5,12/25/93,1\n"Comma, Inc",-1,0.01,2024-02-29,0\nshort\n'
    new_values = [["Zed", "7", "2.5", "12/25/93", "1"], ["Comma, Inc", "-1", "0.01", "2024-02-29", "0"], ["short"]]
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
            elif t == "D" and "-" in v:
                row.append(datetime.date.fromisoformat(v))
            elif t == "D":
                m, dd, y = (int(p) for p in v.split("/"))
                row.append(datetime.date(1900 + y, m, dd))
            else:
                row.append(truth(v))
        new_rows.append(row)

    def reread(path):
        got = read_ogr(path, work)
        return [[canon_ogr_typed(t, d, v) for (_, t, _, d), v in zip(fields, row)] for row in got["live"]], []
    check_writer_table(chk, "ogr2ogr", table, fields, old_live, [], reread, work, csv_text=csv_text,
                       new_rows=new_rows)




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
            env=["PROBE_BIN", "TABLOAD_BIN", "TABDUMP_BIN"])
    chk = Checker()
    with tempfile.TemporaryDirectory(prefix="interop-") as work:
        for writer in (writer_python_dbf, writer_ogr2ogr, writer_shapelib):
            sub = os.path.join(work, writer.__name__)
            os.mkdir(sub)
            chk.run(writer, sub)
    chk.finish()


if __name__ == "__main__":
    check_writers()
