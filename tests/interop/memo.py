#!/usr/bin/python3
"""Interoperability, memo fields: tabload's memo tables (dBASE III, dBASE IV
and FoxPro, a 1 MB text among their memos) read by dbfread, python3-dbf
and Perl's XBase with every text equal; the memo tables python3-dbf and
XBase write read by tabdump with every text equal to dbfread's; and memo
text appended to those tables by tabload read back by their own writer's
reader, old memos and new.

Texts are compared as bytes: every reader is asked for latin-1 (or the
code page that agrees with it on the bytes used here), which maps each
byte to one character.  Two readers' habits are allowed for, each said
where it is: dbfread gives a dBASE IV memo 8 bytes too long (it takes the
stored length, which counts the memo's 8-byte head, as the text's), and
python3-dbf opens no dBASE IV table."""
import csv
import io
import json
import os
import random
import tempfile

from common import ENCODING, Checker, require, run, tabload

PERL_READ = r'''
use XBase; use JSON::PP;
my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
my @names = $t->field_names;
my @rows;
for my $i (0 .. $t->last_record) {
    my ($deleted, @values) = $t->get_record($i);
    next if $deleted;
    push @rows, [map { defined $_ ? unpack("H*", $_) : undef } @values];
}
print encode_json({names => \@names, rows => \@rows});
'''

PERL_WRITE = r'''
use XBase; use JSON::PP;
my $request = decode_json($ARGV[1]);
my %args = (name => $ARGV[0], field_names => ["NAME", "NOTES"], field_types => ["C", "M"],
            field_lengths => [10, 10], field_decimals => [0, 0]);
$args{version} = $request->{version} if $request->{version};
$args{memofile} = $request->{memofile} if $request->{memofile};
my $t = XBase->create(%args) or die XBase->errstr;
my $n = 0;
for my $row (@{$request->{rows}}) {
    $t->set_record($n++, pack("H*", $row->[0]), pack("H*", $row->[1])) or die $t->errstr;
}
$t->close;
'''


def perl(script, *args):
    r = run(["perl", "-e", script, *args])
    if r.returncode != 0:
        raise RuntimeError("perl: " + r.stderr.strip())
    return r.stdout


def read_xbase(path):
    """NAME and NOTES of every live record, as bytes."""
    got = json.loads(perl(PERL_READ, path))
    names = [n.upper() for n in got["names"]]
    name_at, notes_at = names.index("NAME"), names.index("NOTES")
    unhex = lambda v: b"" if v is None else bytes.fromhex(v)
    return [(unhex(r[name_at]).rstrip(b" "), unhex(r[notes_at])) for r in got["rows"]]


def read_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, encoding=ENCODING)
    dbase4 = open(path, "rb").read(1) in (b"\x8b", b"\x84")
    rows = []
    for r in table:
        notes = (r["NOTES"] or "").encode(ENCODING)
        if dbase4 and notes:
            # dbfread's habit: the 8 bytes after a dBASE IV text.
            notes = notes[:-8]
        rows.append(((r["NAME"] or "").encode(ENCODING).rstrip(b" "), notes))
    return rows


def read_python_dbf(path):
    import dbf
    t = dbf.Table(path, codepage="cp1252")
    t.open()
    rows = []
    for rec in t:
        if dbf.is_deleted(rec):
            continue
        name, notes = rec[0], rec[1]
        rows.append(((name or "").rstrip(" ").encode("cp1252"), (notes or "").encode("cp1252")))
    t.close()
    return rows


def read_tabdump(path, work):
    r = run([os.environ["TABDUMP_BIN"], "-H", path], cwd=work)
    if r.returncode != 0 or r.stderr:
        raise RuntimeError("tabdump: " + (r.stdout + r.stderr).strip())
    lines = list(csv.reader(io.StringIO(r.stdout, newline="")))
    names = [n.upper() for n in lines[0]]
    name_at, notes_at = names.index("NAME"), names.index("NOTES")
    return [(row[name_at].encode(ENCODING), row[notes_at].encode(ENCODING)) for row in lines[1:]]


def csv_of(rows):
    """A headered input of (name, notes) bytes, every value quoted."""
    quote = lambda b: b'"' + b.replace(b'"', b'""') + b'"'
    return b"NAME,NOTES\n" + b"".join(quote(n) + b"," + quote(t) + b"\n" for n, t in rows)


def sample_texts(seed):
    """Memo texts without line ends (tabload reads a line per record) and
    with bytes that cp1252 and latin-1 agree on."""
    rng = random.Random(seed)
    alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 ,.;:'\"-\xe9\xe8\xfc\xdf\xf1"
    span = bytes(rng.choice(alphabet) for _ in range(1500)) + b"end"
    return [b"short memo", b"", b'with "quotes", a comma and \xe9t\xe9', span, b"x" * 511 + b"y"]


# tabload's memo tables: dialect, memo file, whether python3-dbf opens it.
TABLOAD_FORMATS = [("dBASE III", "1", ".dbt", True), ("dBASE IV", "2", ".dbt", False), ("FoxPro", "4", ".fpt", True)]


def check_tabload_tables(chk, work):
    rng = random.Random(21)
    big = bytes(rng.choice(b"abcdefghij klmnopqrstuvwxyz,.\xe9") for _ in range(1 << 20))
    texts = [b"first"] + sample_texts(1) + [big, b"last"]
    rows = [(b"R%d" % i, t) for i, t in enumerate(texts)]
    for name, dialect, ext, python_dbf in TABLOAD_FORMATS:
        where = "tabload " + name
        sub = os.path.join(work, "tabload" + dialect)
        os.mkdir(sub)
        src = os.path.join(sub, "in.csv")
        with open(src, "wb") as f:
            f.write(csv_of(rows))
        table = os.path.join(sub, "t.dbf")
        r = tabload(src, table, "-H", "-m", "-s", "-D" + dialect)
        chk.equal(where + " status", r.returncode, 0)
        if r.returncode != 0:
            chk.fail(where, (r.stdout + r.stderr).strip())
            continue
        chk.equal(where + " memo file", os.path.exists(os.path.join(sub, "t" + ext)), True)
        readers = [("dbfread", read_dbfread), ("XBase", read_xbase)]
        if python_dbf:
            readers.append(("python3-dbf", read_python_dbf))
        else:
            chk.notes.append(f"python3-dbf opens no {name} table: not read by it")
        for reader, read in readers:
            got = read(table)
            chk.equal(f"{where} in {reader}: records", len(got), len(rows))
            for (want_name, want), (got_name, text) in zip(rows, got):
                chk.equal(f"{where} in {reader}: {want_name.decode()} name", got_name, want_name)
                chk.equal(f"{where} in {reader}: {want_name.decode()} memo of {len(want)} bytes", text, want)


def python_dbf_writer(kind):
    def write(path, rows):
        import dbf
        t = dbf.Table(path, "name C(10); notes M", dbf_type=kind, codepage="cp1252")
        t.open(mode=dbf.READ_WRITE)
        for n, text in rows:
            t.append((n.decode("cp1252"), text.decode("cp1252")))
        t.close()
        return path
    return write


def xbase_writer(version=None, memofile=None, as_version_byte=None):
    def write(path, rows):
        request = {"rows": [[n.hex(), t.hex()] for n, t in rows]}
        if version:
            request["version"] = version
        if memofile:
            request["memofile"] = os.path.join(os.path.dirname(path), memofile)
        perl(PERL_WRITE, path, json.dumps(request))
        if as_version_byte is not None:
            with open(path, "r+b") as f:
                f.write(bytes([as_version_byte]))
        return path
    return write


# The writers' memo tables: writer, its reader, tabload's dialect for the
# append.
WRITERS = [
    ("python3-dbf dBASE III", python_dbf_writer("db3"), read_python_dbf, "1"),
    ("python3-dbf Clipper", python_dbf_writer("clp"), read_python_dbf, "1"),
    ("python3-dbf FoxPro", python_dbf_writer("fp"), read_python_dbf, "4"),
    # Visual FoxPro: the memo field is 4 bytes, its block number binary.
    ("python3-dbf Visual FoxPro", python_dbf_writer("vfp"), read_python_dbf, "4"),
    ("XBase dBASE III", xbase_writer(), read_xbase, "1"),
    # XBase marks its dBASE IV tables 0x84, which the family's opening
    # takes; dBASE IV itself writes 0x8B over the same memo file.
    ("XBase dBASE IV", xbase_writer(version=4), read_xbase, "2"),
    ("XBase dBASE IV marked 0x8B", xbase_writer(version=4, as_version_byte=0x8B), read_xbase, "2"),
    ("XBase FoxPro", xbase_writer(memofile="t.fpt"), read_xbase, "4"),
]


def check_writer_tables(chk, work):
    old = [(b"OLD%d" % i, t) for i, t in enumerate(sample_texts(2))]
    new = [(b"NEW%d" % i, t) for i, t in enumerate(reversed(sample_texts(3)))]
    for n, (name, write, reread, dialect) in enumerate(WRITERS):
        sub = os.path.join(work, "writer%d" % n)
        os.mkdir(sub)
        table = write(os.path.join(sub, "t.dbf"), old)
        chk.equal(name + " in dbfread", read_dbfread(table), old)
        chk.equal(name + " in tabdump", read_tabdump(table, sub), read_dbfread(table))
        src = os.path.join(sub, "new.csv")
        with open(src, "wb") as f:
            f.write(csv_of(new))
        r = tabload(src, table, "-H", "-m", "-s", "-D" + dialect)
        chk.equal(name + " append status", r.returncode, 0)
        if r.returncode != 0:
            chk.fail(name, (r.stdout + r.stderr).strip())
            continue
        chk.equal(name + " appended, in its own reader", reread(table), old + new)
        chk.equal(name + " appended, in tabdump", read_tabdump(table, sub), old + new)


def check_memo():
    require(modules=["dbfread", "dbf"], programs=["perl"], env=["TABLOAD_BIN", "TABDUMP_BIN"])
    if run(["perl", "-MXBase", "-MJSON::PP", "-e", "1"]).returncode != 0:
        require(modules=["perl XBase (libdbd-xbase-perl)"])
    chk = Checker()
    with tempfile.TemporaryDirectory(prefix="interop-memo-") as work:
        for check in (check_tabload_tables, check_writer_tables):
            chk.run(check, work)
    chk.finish()


if __name__ == "__main__":
    check_memo()
