#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets: small valid table files of
every field type and dialect shape, and nearly valid ones that each break one
rule of the format, so the fuzzer starts past the header checks.

    fuzz/make_seeds.py            rewrites its seeds in fuzz/corpus/table and fuzz/corpus/convert

The files are committed; rerun this only to change them.  The corpus
folders also hold inputs that fuzzing found to reach new code (named by
their SHA-1, merged with libFuzzer's -merge=1); this script leaves those.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def descriptor(name, ftype, length, decimals):
    raw = name.encode().ljust(11, b"\0")[:11]
    return raw + ftype.encode() + b"\0" * 4 + bytes([length & 0xFF, decimals & 0xFF]) + b"\0" * 14


def table(fields, records, version=0x03, date=(125, 6, 30), terminator=b"\r",
          eof=b"\x1a", count=None, hdrlen=None, reclen=None, flags=0, pad=b""):
    """fields: (name, type, length, decimals); records: byte strings without
    the deletion flag, or (flag, bytes)."""
    body = b"".join(descriptor(*f) for f in fields)
    width = 0
    for _, ftype, length, decimals in fields:
        width += length + (256 * decimals if ftype == "C" else 0)
    rl = 1 + width if reclen is None else reclen
    hl = 32 + len(body) + len(terminator) + len(pad) if hdrlen is None else hdrlen
    rows = []
    for r in records:
        flag, data = (r if isinstance(r, tuple) else (b" ", r))
        rows.append(flag + data)
    n = len(rows) if count is None else count
    header = struct.pack("<BBBBIHH16sB3s", version, date[0], date[1], date[2], n, hl, rl,
                         b"\0" * 16, flags, b"\0" * 3)
    return header + body + terminator + pad + b"".join(rows) + eof


ALL_TYPES = [("NAME", "C", 8, 0), ("AMOUNT", "N", 7, 2), ("DAY", "D", 8, 0),
             ("OK", "L", 1, 0), ("RATE", "F", 6, 3), ("NOTE", "M", 10, 0)]
ALL_ROW = b"Ann     " + b"  12.50" + b"19940705" + b"T" + b" 1.250" + b"        42"
BLANK_ROW = b" " * 8 + b" " * 7 + b" " * 8 + b"?" + b" " * 6 + b" " * 10
PLAIN = [("NAME", "C", 5, 0), ("QTY", "N", 4, 0)]
PLAIN_ROWS = [b"apple  12", b"pear    7", (b"*", b"plum   99")]


def vfp_descriptor(name, ftype, length, decimals=0, flags=0, offset=0, nxt=0, step=0):
    raw = name.encode().ljust(11, b"\0")[:11]
    return (raw + ftype.encode() + struct.pack("<I", offset) + bytes([length, decimals, flags]) +
            struct.pack("<I", nxt) + bytes([step]) + b"\0" * 8)


def vfp_table(fields, records, version=0x30, backlink=263, offsets=True):
    """fields: (name, type, length, decimals, flags[, next, step]); records
    as for table().  The descriptors carry their offsets."""
    body, offset = b"", 1
    for f in fields:
        name, ftype, length, decimals, flags = f[:5]
        nxt, step = (f[5], f[6]) if len(f) > 5 else (0, 0)
        body += vfp_descriptor(name, ftype, length, decimals, flags, offset if offsets else 0, nxt, step)
        offset += length
    hl = 32 + len(body) + 1 + backlink
    rows = [(r if isinstance(r, tuple) else (b" ", r)) for r in records]
    header = struct.pack("<BBBBIHH16sB3s", version, 125, 6, 30, len(rows), hl, offset,
                         b"\0" * 16, 0, b"\0" * 3)
    return header + body + b"\r" + b"\0" * backlink + b"".join(f + d for f, d in rows) + b"\x1a"


VFP_TYPES = [("NAME", "C", 6, 0, 2), ("I", "I", 4, 0, 2), ("B", "B", 8, 2, 0), ("Y", "Y", 8, 4, 0),
             ("T", "T", 8, 0, 2), ("V", "V", 5, 0, 2), ("Q", "Q", 3, 0, 4), ("M", "M", 4, 0, 0),
             ("G", "G", 4, 0, 0), ("P", "P", 4, 0, 0), ("_NullFlags", "0", 1, 0, 5)]
VFP_ROW = (b"Ann   " + struct.pack("<i", -7) + struct.pack("<d", 3.25) + struct.pack("<q", 123456) +
           struct.pack("<II", 2458976, 25689000) + b"ab\0\0\x02" + b"\x01\x02\x03" +
           struct.pack("<III", 1, 2, 3) + bytes([0x10]))
VFP_NULL_ROW = b" " * 6 + b"\0" * 4 + b"\0" * 16 + b"\0" * 8 + b"\0" * 5 + b"\0" * 3 + b"\0" * 12 + bytes([0x0F])
VFP_ODD_ROW = (b"\xff" * 6 + b"\xff" * 4 + b"\xff" * 8 + b"\x80" + b"\0" * 7 + b"\xff" * 8 + b"\xff" * 5 +
               b"\xff" * 3 + b"\xff" * 12 + b"\xff")


def table_seeds():
    s = {}
    s["plain"] = table(PLAIN, PLAIN_ROWS)
    s["all_types_memo83"] = table(ALL_TYPES, [ALL_ROW, BLANK_ROW, (b"*", ALL_ROW)], version=0x83)
    s["all_types_f5"] = table(ALL_TYPES, [ALL_ROW], version=0xF5)
    s["all_types_8b"] = table(ALL_TYPES, [ALL_ROW], version=0x8B)
    s["empty"] = table(PLAIN, [])
    s["no_eof"] = table(PLAIN, PLAIN_ROWS, eof=b"")
    s["dialect7_eof_area"] = table(PLAIN, PLAIN_ROWS, eof=b"\x1a" * 10)
    s["dialect9_block"] = table(PLAIN, PLAIN_ROWS, terminator=b"\r" + b"\0" * 31)
    s["hdr_plus_one"] = table(PLAIN, PLAIN_ROWS, pad=b"\0")
    s["wide_c"] = table([("WIDE", "C", 44, 1), ("N", "N", 3, 0)], [b"x" * 300 + b"  1"])
    s["lower_case"] = table([("name", "c", 4, 0), ("qty", "n", 3, 1)], [b"abc 1.5"])
    s["flags_one"] = table(PLAIN, PLAIN_ROWS, flags=1)
    s["year_2155"] = table(PLAIN, PLAIN_ROWS, date=(255, 12, 31))
    # Nearly valid: one rule broken each.
    s["count_too_high"] = table(PLAIN, PLAIN_ROWS, count=1000)
    s["count_huge"] = table(PLAIN, PLAIN_ROWS, count=0x7FFFFFFF)
    s["count_negative"] = table(PLAIN, PLAIN_ROWS, count=0xFFFFFFFF)
    s["truncated_record"] = table(PLAIN, PLAIN_ROWS, eof=b"")[:-4]
    s["truncated_header"] = table(PLAIN, PLAIN_ROWS)[:40]
    s["reclen_zero"] = table(PLAIN, PLAIN_ROWS, reclen=0)
    s["reclen_one"] = table(PLAIN, PLAIN_ROWS, reclen=1)
    s["reclen_wrong"] = table(PLAIN, PLAIN_ROWS, reclen=11)
    s["hdrlen_short"] = table(PLAIN, PLAIN_ROWS, hdrlen=33)
    s["hdrlen_remainder"] = table(PLAIN, PLAIN_ROWS, hdrlen=32 * 3 + 5)
    s["hdrlen_huge"] = table(PLAIN, PLAIN_ROWS, hdrlen=0xFFFF)
    s["width_zero"] = table([("A", "C", 0, 0), ("B", "N", 3, 0)], [b"  1"], reclen=4)
    s["decimals_over_width"] = table([("A", "N", 3, 5)], [b"1.5"])
    s["wide_numeric"] = table([("A", "N", 40, 3)], [b" " * 35 + b"1.234"])
    s["memo_without_flag"] = table(ALL_TYPES, [ALL_ROW], version=0x03)
    s["bad_version"] = table(PLAIN, PLAIN_ROWS, version=0x30)
    s["bad_type"] = table([("A", "X", 3, 0)], [b"abc"])
    s["long_name"] = table([("ABCDEFGHIJK", "C", 3, 0)], [b"abc"])
    s["bad_month"] = table(PLAIN, PLAIN_ROWS, date=(95, 13, 1))
    s["flags_two"] = table(PLAIN, PLAIN_ROWS, flags=2)
    s["odd_dates"] = table([("D", "D", 8, 0), ("E", "D", 3, 0), ("M", "M", 4, 0)],
                           [b"19930229abc1234", b"00000000   -999", b"99991231xyz  12"], version=0x83)
    s["odd_logicals"] = table([("L", "L", 1, 0), ("K", "L", 3, 0)], [b"?   ", b"YTF ", b"x\0\1\2"])
    s["odd_numbers"] = table([("N", "N", 6, 2), ("F", "F", 5, 0)],
                             [b"  1e30-1e99", b"   nan  inf", b"abcdef-----", b"\0\0\0\0\0\0\0\0\0\0\0"])
    s["no_fields"] = table([], [], hdrlen=33)
    # The tables of the other programs of the dBASE family (OPEN_FAMILY).
    s["family_vfp_all_types"] = vfp_table(VFP_TYPES, [VFP_ROW, VFP_NULL_ROW, VFP_ODD_ROW, (b"*", VFP_ROW)],
                                          version=0x32)
    s["family_vfp_autoinc"] = vfp_table([("ID", "I", 4, 0, 0x0C, 41, 3), ("N", "C", 3, 0, 0)],
                                        [struct.pack("<i", 40) + b"abc"], version=0x31)
    s["family_vfp_autoinc_top"] = vfp_table([("ID", "I", 4, 0, 0x0C, 0x7FFFFFFE, 2)], [], version=0x31)
    s["family_vfp_offset_wrong"] = vfp_table([("A", "C", 3, 0, 0), ("B", "I", 4, 0, 0)], [b"abc\0\0\0\0"],
                                             offsets=False)[:32 + 32 + 12] + b"\x09" + \
        vfp_table([("A", "C", 3, 0, 0), ("B", "I", 4, 0, 0)], [b"abc\0\0\0\0"], offsets=False)[32 + 32 + 13:]
    s["family_vfp_nullflags_short"] = vfp_table(
        [(c, "I", 4, 0, 2) for c in "ABCDEFGHI"] + [("_NullFlags", "0", 1, 0, 5)], [b"\0" * 37])
    s["family_vfp_no_backlink"] = vfp_table(VFP_TYPES, [VFP_ROW], backlink=0)
    s["family_fp_backlink"] = table(PLAIN, PLAIN_ROWS, version=0xF5, pad=b"\0" * 263)
    s["family_fp_pad8"] = table(PLAIN, PLAIN_ROWS, version=0xFB, pad=b"\0" * 8)
    s["family_xbase_04"] = table(PLAIN, PLAIN_ROWS, version=0x04)
    s["family_no_fields_71"] = table([], [b""] * 71, hdrlen=33, reclen=1)
    s["family_level7"] = (struct.pack("<BBBBIHH", 0x04, 120, 1, 1, 1, 68 + 48 + 1, 11) + b"\0" * 56 +
                          b"NAME".ljust(32, b"\0") + b"C" + bytes([10]) + b"\0" * 14 + b"\r" +
                          b" abcdefghij\x1a")
    s["empty_file"] = b""
    s.update(memo_seeds())
    return s


# A table and its memo file in one input: the table, the mark, the memo file.
MEMO_MARK = b"MEMOFILE"
MEMO_FIELDS = [("NAME", "C", 4, 0), ("NOTE", "M", 10, 0)]


def memo_table(version, blocks):
    rows = [b"ann " + str(b).rjust(10).encode() for b in blocks] + [b"bob " + b" " * 10]
    return table(MEMO_FIELDS, rows, version=version)


def memo_file(texts, body, size, order, next_free):
    """A 512-byte header, then each text's body in blocks of size bytes;
    the next free block at offset 0 in byte order order."""
    out = bytearray(512)
    for t in texts:
        b = body(t)
        out += b + b"\0" * (-len(b) % size)
    struct.pack_into(order + "I", out, 0, len(out) // size if next_free is None else next_free)
    return out


def dbt3(*texts, next_free=None):
    return bytes(memo_file(texts, lambda t: t + b"\x1a\x1a", 512, "<", next_free))


def dbt4(*texts, block=512, next_free=None, length_extra=0):
    head = lambda t: b"\xff\xff\x08\x00" + struct.pack("<I", len(t) + 8 + length_extra)
    out = memo_file(texts, lambda t: head(t) + t, block or 512, "<", next_free)
    struct.pack_into("<H", out, 20, block)
    return bytes(out)


def fpt(*texts, block=64, next_free=None, length_extra=0):
    head = lambda t: struct.pack(">II", 1, len(t) + length_extra)
    out = memo_file(texts, lambda t: head(t) + t, block or 64, ">", next_free)
    struct.pack_into(">H", out, 6, block)
    return bytes(out)


def memo_seeds():
    s = {}
    long_text = b"a longer memo " * 60
    s["memo_dbt3"] = memo_table(0x83, [1, 2]) + MEMO_MARK + dbt3(b"first memo", long_text)
    s["memo_dbt4"] = memo_table(0x8B, [1, 2]) + MEMO_MARK + dbt4(b"first memo", long_text)
    s["memo_fpt"] = memo_table(0xF5, [8, 9]) + MEMO_MARK + fpt(b"first memo", long_text)
    s["memo_fpt_block512"] = memo_table(0xF5, [1, 2]) + MEMO_MARK + fpt(b"first", b"second", block=512)
    # Hostile memo files, one fault each.
    s["memo_missing"] = memo_table(0x83, [1])
    s["memo_truncated_header"] = memo_table(0x83, [1]) + MEMO_MARK + dbt3(b"cut")[:100]
    s["memo_truncated_text"] = memo_table(0x83, [1]) + MEMO_MARK + dbt3(long_text)[:600]
    s["memo_no_terminator"] = memo_table(0x83, [1]) + MEMO_MARK + dbt3(b"x")[:513]
    s["memo_block_past_end"] = memo_table(0x83, [9]) + MEMO_MARK + dbt3(b"x")
    s["memo_block_in_header"] = memo_table(0xF5, [2]) + MEMO_MARK + fpt(b"x")
    s["memo_dbt4_length_past_end"] = memo_table(0x8B, [1]) + MEMO_MARK + dbt4(b"x", length_extra=100000)
    s["memo_dbt4_length_below_head"] = memo_table(0x8B, [1]) + MEMO_MARK + dbt4(b"x", length_extra=-5)
    s["memo_dbt4_block_huge"] = memo_table(0x8B, [1]) + MEMO_MARK + dbt4(b"x", block=0xFFFF)
    s["memo_fpt_block_zero"] = memo_table(0xF5, [8]) + MEMO_MARK + fpt(b"x", block=0)
    s["memo_fpt_block_one"] = memo_table(0xF5, [512]) + MEMO_MARK + fpt(b"x", block=1)
    s["memo_fpt_length_past_end"] = memo_table(0xF5, [8]) + MEMO_MARK + fpt(b"x", length_extra=0x7FFFFFF0)
    s["memo_next_free_in_header"] = memo_table(0x83, [1]) + MEMO_MARK + dbt3(b"x", next_free=0)
    s["memo_next_free_huge"] = memo_table(0xF5, [8]) + MEMO_MARK + fpt(b"x", next_free=0xFFFFFFFF)
    s["memo_block_garbage"] = memo_table(0x83, [1]).replace(b"         1", b"  1x     2") + MEMO_MARK + dbt3(b"x")
    return s


def convert_seeds():
    return {
        "plain": b"Ann,12.50,07/05/94,T\nBob,3,12/25/93,F\n",
        "quoted": b'"Smith, John","He said ""hi""",1.5\r\n"x",,-2\r\n',
        "ragged": b"a,b,c\n1\n1,2,3,4,5\n\n",
        "logicals": b"Y,n,T\nf,y,N\n",
        "dates": b"1/2/93,02/29/92,02/29/00,13/01/93\n",
        "numbers": b"-5,1.2.3,5-,.,1234567890123456\n100,2.5,-0.001,007\n",
        "long_line": b"x" * 300 + b",1\n",
        "eof_mark": b"a,1\n\x1ab,2\n",
        "lone_cr": b"a\rb,1\n",
        "nul_byte": b"a\0b,1\n",
        "high_delim": b"\xff\xa7a\xa7b\n1\xa72\n",
        "semicolon": b"\xff;Ann;12,5;01/02/93\n\"Bob; Jr.\";7,25;\n",
        "nul_delim": b"\xff\x00a,b\nc,d\n",
        "empty": b"",
        "create_d6": b"\xfd\x05" + b"w" * 400 + b",1.5\nab,2\n",
        "create_d9": b"\xfd\x08a,1.5,12/25/93\nbc,22.75,1/2/93\n",
        "typed_d1": b"\xfe\x00Ann,12.50,100.1,12345678901234567,2000-01-01,T\n"
                    b"Bob,-0.005,0.1234567890123456,,19991231,n\n,,,,,\nshort\n",
        "typed_d2": b"\xfe\x01x,1,22.45,9999999999999999,1/2/93,y,0.1\n",
        "typed_refused": b"\xfe\x00a,1\nb,N/A\nc,2\n",
        "typed_bad_date": b"\xfe\x08a,1,1,1,2023-02-29,T\n",
        "byte_order_mark": b"\xef\xbb\xbfname,qty\nab,1\n",
        "byte_order_mark_alone": b"\xfe\x00\xef\xbb\xbf",
        "tab_escape": b"\xfc\x00a\tb,c\n1\t2\n",
        "utf8_cut": b"\xfb\x00caf\xc3\xa9 cr\xc3\xa8me,1\n\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac,2\n"
                    b"a\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80,3,0.5,7,1/2/1993,T\n",
        "utf8_cut_invalid": b"\xfb\x01abcdefghi\xc3,1\nabcdefghi\x80\x80\x80\x80,2\n",
        "header_modern": b"\xfa\x03Station ID,Name,Elev (m),Opened,Active,ZIP,State\r\n"
                         b"1,\xc3\x85lesund,298.25 ,1993-08-16,yes,02134,N\r\n"
                         b"2,\"Bergen, west\",12,2/1/05,NO,10001,TX\r\n3,Oslo,,,,,FL\r\n",
        "header_repeats": b"\xfa\x01a,a,,b\n1,2,3\n4,5,6,7,8\n",
        "modern": b"\xfa\x02007,0.5,2024/01/31,no\n02134,-3,12/31/1999,Y\n",
        "typed_header": b"\xfa\x05Qty,Name\n1,x\n",
        "typed_header_modern": b"\xfa\x07name,price,ratio,id,day,ok,comment\n"
                               b"bolt,1.5,0.25,12,1/2/05,TRUE,x\nnut,,,,,,\n",
        # -H with a byte-order mark before the header, and with -m and
        # -e UTF-8 into the table of every type: its NAME field is 10 bytes.
        "header_byte_order_mark": b"\xfa\x03\xef\xbb\xbfid,name\n1,a\n",
        "header_modern_utf8": b"\xfa\x0b\xc3\x85r,Caf\xc3\xa9 no.\n1993-08-16,\xc3\xa9t\xc3\xa9\n",
        "typed_header_modern_utf8": b"\xfa\x0fname,ok\n\xc3\xa9t\xc3\xa9 \xc3\xa0 Caf\xc3\xa9,yes\n"
                                    b"abcdefghi\xe2\x82\xac,no\n",
        # The load-control options: cut, skip and comments, decimal commas,
        # conversion with and without --replace, a dry run, an overwrite.
        "control_cut_skip_comment": b"\xf9\x07preamble\n# note\n" + b"n" * 384 + b",1\n#x\nb,2\n",
        "control_decimal_comma": b"\xf9\x08item;price\nbread;1,50\nmilk;-0,5\nk;1.234,5\n",
        "control_convert": b"\xf9\x10Z\xc3\xbcrich,caf\xc3\xa9\n\xe4\xb8\xad,1\n",
        "control_replace_overwrite": b"\xf9\xb0Z\xc3\xbcrich,\xe4\xb8\xad\na\xff,1\n",
        "control_dry_run": b"\xf9\x41" + b"x" * 300 + b"\n",
        # -m's records under --skip and --comment: a quote in the skipped
        # line, a line inside a quoted field that starts with the comment
        # character.
        "control_modern_skip_comment": b"\xf9\x0epre \"x\n#c\na;\"b\n#c\";1,5\r#d\rz;2\n",
        # -m's records: quoted line ends of every kind, lone CR line ends,
        # the byte 26 as data and at the very end, text after a closing
        # quote, an input that ends inside a quoted field.
        "modern_quoted_lines": b"\xfa\x03id,text,n\n1,\"line one\nline two\",5\r\n2,\"a\r\nb\rc\",6\n",
        "modern_lone_cr": b"\xfa\x03a,b\r1,\"x\ry\"\r2,z\r",
        "modern_byte_26": b"\xfa\x02a\x1ab,1\n\"c\x1a\nd\",2\n\x1a",
        "modern_tail": b"\xfa\x03a,b\n\"x\"y,\"p\"\"q\"r\"s\n",
        "modern_open_quote": b"\xfa\x03a,b\n1,2\n3,\"open\nmore\n",
        "typed_modern_quoted": b"\xfa\x07name,price,ok\n\"a\nb\",1.5,yes\n\"c,\"\"d\"\"\",2,no\n\"cut",
        "modern_nul": b"\xfa\x02\"a\x00b\",c\x00d\n\"e\n\x00f\",1\n",
    }


def write_dir(name, seeds):
    out = os.path.join(HERE, "corpus", name)
    os.makedirs(out, exist_ok=True)
    for key, data in sorted(seeds.items()):
        with open(os.path.join(out, key), "wb") as f:
            f.write(data)
    print(f"{out}: {len(seeds)} seeds")


if __name__ == "__main__":
    write_dir("table", table_seeds())
    write_dir("convert", convert_seeds())
    sys.exit(0)
