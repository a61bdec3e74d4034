#!/usr/bin/python3
"""Interoperability, corpus: realistic delimited files converted by tabload
and read back by python3-dbfread and by GDAL against the input (common.py
has the rules of comparison)."""
import datetime
import json
import os
import subprocess
import tempfile

from common import (ENCODING, HERE, Checker, canon_dbfread, canon_ogr, canon_ogr_typed, check_length,
                    check_schema_round_trip, compare_records, expect_number, for_gdal, parse_number, read_dbfread, read_ogr, require,
                    run, tabload, truth)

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
    require(modules=["dbfread"], programs=["ogr2ogr", "ogrinfo", "iconv"], env=["TABLOAD_BIN", "TABDUMP_BIN"])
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
            args = want.get("args", [])
            dialect = int(args[args.index("-D") + 1]) if "-D" in args else 1
            check_schema_round_trip(chk, name, table, dialect)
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
            try:
                og = read_ogr(table, work)
                compare_records(chk, f"{name} ogr", fields, og["live"], for_gdal(fields, expected),
                                lambda t, d, v: canon_ogr_typed(t, d, v) if t in "NF" else canon_ogr(t, v))
            except Exception as e:
                chk.fail(f"{name} ogr", f"reader failed: {e}")
        check_encodings(chk, work)
    chk.finish()


ENCODED_ROWS = [["caf\xe9", "Z\xfcrich"], ["na\xefve", "cr\xe8me br\xfbl\xe9e"]]


def check_encodings(chk, work):
    """-e: a table made from a CP1252 or CP850 file reads back in dbfread
    (by header byte 29) and in GDAL (by the .cpg); one made with
    `iconv -f CP1252 -t UTF-8 in.csv | tabload -e UTF-8 -i -` reads back in
    GDAL, a UTF-8 byte-order mark before its first value or not."""
    import dbfread
    text = "".join(",".join(row) + "\n" for row in ENCODED_ROWS)
    for codec, given in (("cp1252", "CP1252"), ("cp850", "850")):
        where = f"-e {given}"
        src = os.path.join(work, f"{codec}.csv")
        with open(src, "wb") as f:
            f.write(text.encode(codec))
        table = os.path.join(work, f"{codec}.dbf")
        r = tabload(src, table, "-e", given)
        chk.equal(where + " exit status", r.returncode, 0)
        if r.returncode != 0:
            chk.fail(where, (r.stdout + r.stderr).strip())
            continue
        with open(os.path.join(work, f"{codec}.cpg")) as f:
            chk.equal(where + " .cpg", f.read(), codec.upper())
        try:
            got = dbfread.DBF(table, load=True)
            chk.equal(where + " dbfread encoding", got.encoding, codec)
            chk.equal(where + " dbfread values", [list(r.values()) for r in got.records], ENCODED_ROWS)
            chk.equal(where + " ogr values", read_ogr(table, work, "utf-8")["live"], ENCODED_ROWS)
        except Exception as e:  # a reader that cannot decode the text is a finding
            chk.fail(where, f"reader failed: {e}")

    src = os.path.join(work, "cp1252.csv")
    for bom in ("", "\ufeff"):
        where = "iconv | -e UTF-8" + (" with a byte-order mark" if bom else "")
        table = os.path.join(work, "utf8.dbf")
        if os.path.exists(table):
            os.remove(table)
        shell = (f"{{ printf '{bom}'; iconv -f CP1252 -t UTF-8 '{src}'; }} | "
                 f"'{os.environ['TABLOAD_BIN']}' -s -e UTF-8 -i - -o '{table}'")
        r = subprocess.run(["sh", "-c", shell], capture_output=True, text=True)
        chk.equal(where + " exit status", r.returncode, 0)
        if r.returncode != 0:
            chk.fail(where, (r.stdout + r.stderr).strip())
            continue
        try:
            chk.equal(where + " ogr values", read_ogr(table, work, "utf-8")["live"], ENCODED_ROWS)
            got = dbfread.DBF(table, encoding="utf-8", load=True)
            chk.equal(where + " dbfread values", [list(r.values()) for r in got.records], ENCODED_ROWS)
        except Exception as e:
            chk.fail(where, f"reader failed: {e}")


if __name__ == "__main__":
    check_corpus()
