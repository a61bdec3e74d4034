#!/usr/bin/python3
"""A plain loader built on Debian's python3-dbf, as a peer for bench/compare.

    dbf_load.py INPUT.csv OUTPUT.dbf

It does what a user would write with that library: one pass over the input
with the csv module to choose each column's type and width (N when every
value is a number, D when every value is an m/d/yy date, L when every value
is one of T F Y N, C otherwise), then a second pass that appends every line
as a record of a dBASE III table.
"""
import csv
import datetime
import re
import sys

import dbf

NUMBER = re.compile(r"-?(\d+\.?\d*|\.\d+)\Z")
DATE = re.compile(r"(\d{1,2})/(\d{1,2})/(\d\d)\Z")
LOGICAL = set("TFYNtfyn")


class Column:
    def __init__(self):
        self.kinds = {"N", "D", "L"}
        self.width = 1
        self.int_width = 1
        self.decimals = 0

    def see(self, value):
        if not value:
            return
        self.width = max(self.width, len(value))
        if "N" in self.kinds:
            if NUMBER.match(value):
                whole, _, frac = value.partition(".")
                self.int_width = max(self.int_width, len(whole))
                self.decimals = max(self.decimals, len(frac))
            else:
                self.kinds.discard("N")
        if "D" in self.kinds and not DATE.match(value):
            self.kinds.discard("D")
        if "L" in self.kinds and not (len(value) == 1 and value in LOGICAL):
            self.kinds.discard("L")

    def field_spec(self, name):
        if "L" in self.kinds:
            return "%s L" % name, "L"
        if "D" in self.kinds:
            return "%s D" % name, "D"
        if "N" in self.kinds:
            width = self.int_width + 1 + (self.decimals + 1 if self.decimals else 0)
            return "%s N(%d,%d)" % (name, width, self.decimals), "N"
        return "%s C(%d)" % (name, min(self.width, 254)), "C"


def convert(kind, value):
    if kind == "N":
        return float(value) if value else None
    if kind == "D":
        if not value:
            return None
        m, d, y = DATE.match(value).groups()
        return datetime.date(1900 + int(y), int(m), int(d))
    if kind == "L":
        return value.upper() in ("T", "Y") if value else None
    return value


def main():
    source, target = sys.argv[1], sys.argv[2]
    columns = []
    with open(source, newline="") as f:
        for row in csv.reader(f):
            while len(columns) < len(row):
                columns.append(Column())
            for column, value in zip(columns, row):
                column.see(value)
    field_list = [c.field_spec("FLD_%d" % i) for i, c in enumerate(columns)]
    kinds = [k for _, k in field_list]
    table = dbf.Table(target, "; ".join(s for s, _ in field_list), dbf_type="db3")
    table.open(dbf.READ_WRITE)
    with open(source, newline="") as f:
        for row in csv.reader(f):
            table.append(tuple(convert(k, v) for k, v in zip(kinds, row)))
    table.close()


if __name__ == "__main__":
    main()
