#!/usr/bin/python3
"""Creates a table of parts from Python, appends three rows and reads them
back: the library tutorial's program, through ctypes.

    TABDB_LIBRARY=build/lib/libtabdb.so python3 examples/python/parts.py [table.dbf]

(without TABDB_LIBRARY the installed libtabdb.so.1 is loaded).
"""
import ctypes
import sys

import tabdb

ROWS = [("bolt, 6 mm", 120, 0.15, "07/05/94", "T"),
        ("hinge", 8, 4.5, "12/31/95", "T"),
        ("washer", 2500, 0.02, "01/02/93", "F")]


def main(path):
    lib = tabdb.load()

    def check(status, what):
        """A negative status stops the program with the library's text."""
        if status < 0:
            sys.exit(f"{what}: {status}, {lib.dstrerror(status).decode()}")
        return status

    # 20 handle table entries; flags 0: dates as month/day/two-digit year.
    check(lib.dinit(20, 0), "dinit")
    parts = tabdb.fields(("NAME", "C", 20, 0), ("QTY", "N", 6, 0), ("PRICE", "N", 8, 2),
                         ("ADDED", "D", 8, 0), ("ACTIVE", "L", 1, 0))
    check(lib.dcreate(path.encode(), len(parts), parts, 1), "dcreate")  # dialect 1: dBASE III

    table = ctypes.c_int16()
    check(lib.dopen(ctypes.byref(table), path.encode(), 0), "dopen")
    recno = ctypes.c_int32()
    for name, qty, price, added, active in ROWS:
        # Typed puts take the field's form; a refused one leaves its error
        # pending, so checking the append is enough.
        lib.dfput(table, b"NAME", name.encode())
        lib.dfput(table, b"QTY", ctypes.byref(ctypes.c_double(qty)))
        lib.dfput(table, b"PRICE", ctypes.byref(ctypes.c_double(price)))
        lib.dfput(table, b"ADDED", added.encode())
        lib.dfput(table, b"ACTIVE", ctypes.byref(ctypes.c_char(active.encode())))
        check(lib.drput(table, ctypes.byref(recno), tabdb.DRPUT_APPEND), "drput")
        print(f"appended record {recno.value}")
    check(lib.dclose(table), "dclose")  # writes the cached records and the header

    check(lib.dopen(ctypes.byref(table), path.encode(), tabdb.OPEN_READONLY), "dopen")
    name = ctypes.create_string_buffer(21)  # width + 1
    qty, price, active = ctypes.c_double(), ctypes.c_double(), ctypes.c_char()
    added = ctypes.create_string_buffer(9)
    n = 1
    while lib.drget(table, n) >= 0:  # DE_POSITION after the last record
        lib.dfget(table, b"NAME", name)
        lib.dfget(table, b"QTY", ctypes.byref(qty))
        lib.dfget(table, b"PRICE", ctypes.byref(price))
        lib.dfget(table, b"ADDED", added)
        lib.dfget(table, b"ACTIVE", ctypes.byref(active))  # 1 or 0
        print(f"{n}: {name.value.decode()}|{qty.value:6.0f}|{price.value:8.2f}|{added.value.decode()}|"
              + ("yes" if active.value == b"\x01" else "no"))
        n += 1
    lib.dseterr(0)  # the DE_POSITION that ended the loop
    check(lib.dclose(table), "dclose")
    check(lib.dexit(), "dexit")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "parts.dbf")
