#!/usr/bin/python3
"""Interoperability, readers: tables the library writes (through probe) in
every dialect, read by python3-dbfread and by GDAL (common.py has the rules
of comparison)."""
import csv
import datetime
import os
import tempfile

from common import (DIALECTS, ENCODING, Checker, blank, canon_dbfread, canon_ogr, check_length,
                    check_schema_round_trip, compare_records, expect_number, for_gdal, read_dbfread, read_ogr,
                    require, run, tabload, truth)

DATEFMT = 4  # the probe writes dates as YYYYMMDD, any year 0 to 9999
TEXT_PUT = "\x02"


class Case:
    def __init__(self, name, dialect, fields, rows, direct=False, langdriver=None):
        self.name, self.dialect, self.fields, self.rows, self.direct = name, dialect, fields, rows, direct
        self.langdriver = langdriver

    def plan(self):
        lines = [f"T\t{self.dialect}\t{DATEFMT}" + ("\tdirect" if self.direct else "")]
        if self.langdriver is not None:
            lines.append(f"L\t{self.langdriver:#04x}")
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
    require(modules=["dbfread"], programs=["ogr2ogr", "ogrinfo"], env=["PROBE_BIN", "TABLOAD_BIN", "TABDUMP_BIN"])
    chk = Checker()
    accepted = {"dbfread": set(), "ogr": set()}
    refused = {"dbfread": set(), "ogr": set()}
    with tempfile.TemporaryDirectory(prefix="interop-") as work:
        check_language_driver(chk, work)
        check_converted_to_cp1252(chk, work)
        for case in reader_cases():
            table, r = write_probe_table(case, work)
            if r.returncode != 0:
                chk.fail(case.name, "the library could not write the table: " + r.stderr.strip())
                continue
            check_schema_round_trip(chk, case.name, table, case.dialect)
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


# Windows 1252 text: the readers decode it by the language driver byte.
WINDOWS_1252 = 0x03
LANG_VALUES = ["caf\xe9", "Z\xfcrich", "na\xefve \u20ac5"]


def write_probe_table(case, work, encoding=ENCODING):
    """The table of a case, written by the probe: its path and the run."""
    table = os.path.join(work, case.name + ".dbf")
    plan = os.path.join(work, case.name + ".plan")
    with open(plan, "w", encoding=encoding) as f:
        f.write(case.plan())
    r = run([os.environ["PROBE_BIN"], "write", plan, table])
    return table, r


def check_language_driver(chk, work):
    """A table given language driver 0x03 through dsetlang: dbfread picks
    cp1252 by the byte alone and GDAL recodes its text to UTF-8; the same
    table without the call carries 0, which names no code page."""
    import dbfread
    fields = [("NAME", "C", 12, 0)]
    rows = [(False, [v]) for v in LANG_VALUES]
    for lang in (WINDOWS_1252, None):
        case = Case("lang_d1" if lang else "nolang_d1", 1, fields, rows, langdriver=lang)
        table, r = write_probe_table(case, work, encoding="cp1252")
        if r.returncode != 0:
            chk.fail(case.name, "the library could not write the table: " + r.stderr.strip())
            continue
        with open(table, "rb") as f:
            chk.equal(case.name + " header byte 29", f.read(32)[29], lang or 0)
        got = dbfread.DBF(table, load=False)
        if lang is None:
            chk.values += 1
            if got.encoding == "cp1252":
                chk.fail(case.name + " dbfread", "took cp1252 without a language driver")
            continue
        chk.equal(case.name + " dbfread encoding", got.encoding, "cp1252")
        out = os.path.join(work, case.name + ".csv")
        try:
            chk.equal(case.name + " dbfread values", [r["NAME"] for r in got], LANG_VALUES)
            r = run(["ogr2ogr", "-f", "CSV", out, table])
            if r.returncode != 0:
                raise RuntimeError("ogr2ogr: " + r.stderr.strip())
            with open(out, newline="", encoding="utf-8") as f:
                chk.equal(case.name + " ogr values", [row[0] for row in csv.reader(f)][1:], LANG_VALUES)
        except Exception as e:  # a reader that cannot decode the text is a finding
            chk.fail(case.name, f"reader failed: {e}")


def check_converted_to_cp1252(chk, work):
    """A UTF-8 file that tabload converts into a Windows 1252 table
    (-e CP1252 --from UTF-8): dbfread decodes it right by its language
    driver alone, with no .cpg beside it."""
    import dbfread
    source = os.path.join(work, "utf8.csv")
    with open(source, "w", encoding="utf-8", newline="") as f:
        f.write("".join(v + "\n" for v in LANG_VALUES))
    table = os.path.join(work, "converted.dbf")
    r = tabload(source, table, "-e", "CP1252", "--from", "UTF-8")
    if r.returncode != 0:
        chk.fail("converted to cp1252", "tabload refused the file: " + r.stderr.strip())
        return
    os.remove(os.path.join(work, "converted.cpg"))
    got = dbfread.DBF(table, load=False)
    chk.equal("converted to cp1252 dbfread encoding", got.encoding, "cp1252")
    try:
        chk.equal("converted to cp1252 dbfread values", [r["FLD_0"] for r in got], LANG_VALUES)
    except Exception as e:  # a reader that cannot decode the text is a finding
        chk.fail("converted to cp1252", f"reader failed: {e}")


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


if __name__ == "__main__":
    check_readers()
