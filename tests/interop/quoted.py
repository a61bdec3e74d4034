#!/usr/bin/python3
"""Interoperability, quoted text: random delimited files written by Python's
csv module (quotes, delimiters, line feeds, carriage returns, CRLF, the byte
26 and UTF-8 inside values; every line end the writer can use) are loaded by
`tabload -H -m` and read back by python3-dbfread, value for value against
what Python's csv reader reads from the same file; then appended once more
under the table's own fields, with the same values again."""
import csv
import os
import random
import tempfile

from common import Checker, require, run

require(modules=["dbfread"], env=["TABLOAD_BIN"])
import dbfread  # noqa: E402

FILES = 300
SEED = 20270101
# Pieces values are made of: each is a place the reader must get right.
PIECES = ["a", "b", "xyz", " ", '"', '""', ",", ";", "|", "\t", "\n", "\r", "\r\n", "\x1a", "é", "€", "日本",
          "line", "0", "-", "'"]
DELIMITERS = [",", ";", "|", "\t"]
LINE_ENDS = ["\r\n", "\n", "\r"]
WHITE = " \t\n\v\f\r"


def random_text(rng):
    # A letter first, so that no column reads as a number, a date or a
    # logical word; -m stores every value of a C column as it is.
    return "x" + "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 8)))


def write_file(rng, path):
    delimiter = rng.choice(DELIMITERS)
    rows = [["id", "text", "note"]]
    for i in range(rng.randint(1, 12)):
        note = random_text(rng) if rng.random() < 0.7 else ""
        rows.append([str(i + 1), random_text(rng), note])
    # The writer quotes by need only the characters of its own line end, so
    # a file with another line end in a value quotes every field.
    line_end = rng.choice(LINE_ENDS)
    quoting = rng.choice([csv.QUOTE_MINIMAL, csv.QUOTE_ALL]) if line_end == "\r\n" else csv.QUOTE_ALL
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, delimiter=delimiter, lineterminator=line_end, quoting=quoting).writerows(rows)
    return delimiter


def read_back(path, delimiter):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f, delimiter=delimiter))


def stored(value):
    """A C value as a table gives it back: trailing blanks dropped, a value
    of white space only a blank field under -m."""
    return "" if value.strip(WHITE) == "" else value.rstrip(" ")


def check_table(chk, where, table, want_rows, copies):
    t = dbfread.DBF(table, encoding="utf-8", load=True)
    types = [(f.name, f.type) for f in t.fields]
    chk.equal(f"{where} fields", types, [("ID", "N"), ("TEXT", "C"), ("NOTE", "C")])
    records = [list(r.values()) for r in t.records]
    chk.equal(f"{where} record count", len(records), copies * len(want_rows))
    for n, (got, want) in enumerate(zip(records, want_rows * copies)):
        chk.equal(f"{where} record {n + 1} ID", got[0], int(want[0]))
        chk.equal(f"{where} record {n + 1} TEXT", (got[1] or "").rstrip(" "), stored(want[1]))
        chk.equal(f"{where} record {n + 1} NOTE", (got[2] or "").rstrip(" "), stored(want[2]))


def main():
    chk = Checker()
    rng = random.Random(SEED)
    tabload = os.environ["TABLOAD_BIN"]
    with tempfile.TemporaryDirectory() as work:
        for n in range(FILES):
            where = f"file {n}"
            path = os.path.join(work, f"in{n}.csv")
            table = os.path.join(work, f"t{n}.dbf")
            delimiter = write_file(rng, path)
            rows = read_back(path, delimiter)
            for copies in (1, 2):
                done = run([tabload, "-s", "-H", "-m", "-d", delimiter, "-i", path, "-o", table])
                chk.equal(f"{where} run {copies} status", done.returncode, 0)
                chk.equal(f"{where} run {copies} notices", done.stderr, "")
                if done.returncode != 0:
                    with open(path, "rb") as f:
                        chk.fail(where, f"input {f.read()!r}: {done.stdout} {done.stderr}")
                    break
                check_table(chk, f"{where} after run {copies}", table, rows[1:], copies)
    chk.finish()


if __name__ == "__main__":
    main()
