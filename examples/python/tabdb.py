"""The tabdb library from Python, through the standard ctypes module.

    import tabdb
    lib = tabdb.load()      # the library named by $TABDB_LIBRARY, else libtabdb.so.1
    lib.dinit(20, 0)

load() declares every operation of tabdb.h with its argument and result
types, so ctypes converts Python values and refuses a wrong count of
arguments.  The rest is C: statuses are numbers (0 success, positive a
warning, negative an error that stays pending until dseterr(0)), outputs go
through ctypes.byref() or buffers from ctypes.create_string_buffer(), and a
typed put or get takes the field's form: bytes for C and D, a c_double for N
and F, a c_char for L, a c_uint32 for M (a c_int32 comes back).  tabdb.h
and `man 3 tabdb` say what each operation does.
"""
import ctypes
import os


class FieldSpec(ctypes.Structure):
    """One field's description: name, type letter, width, decimals."""
    _fields_ = [("name", ctypes.c_char * 12), ("type", ctypes.c_uint16),
                ("width", ctypes.c_int16), ("decimals", ctypes.c_int16)]


class RecordInfo(ctypes.Structure):
    """Record length, field count and the table's record buffer."""
    _fields_ = [("reclen", ctypes.c_int16), ("fieldcount", ctypes.c_int16),
                ("recbuf", ctypes.POINTER(ctypes.c_ubyte))]


class FieldValue(ctypes.Structure):
    """One value of dfputvals: the value, the most bytes of a text read, the field, the form."""
    _fields_ = [("value", ctypes.c_void_p), ("length", ctypes.c_uint32),
                ("fieldno", ctypes.c_int16), ("form", ctypes.c_uint16)]


PUT_TEXT = 1


class DialectLimits(ctypes.Structure):
    """What dcreate allows in one dialect."""
    _fields_ = [("max_fields", ctypes.c_int16), ("max_c_width", ctypes.c_uint16),
                ("max_n_width", ctypes.c_int16), ("max_decimals", ctypes.c_int16),
                ("max_reclen", ctypes.c_uint16), ("allows_float", ctypes.c_int16)]


class DialectVersions(ctypes.Structure):
    """The version bytes one dialect opens (0 ends the list) and writes with a memo field."""
    _fields_ = [("accepted", ctypes.c_uint8 * 4), ("memo_version", ctypes.c_uint8),
                ("reserved", ctypes.c_uint8 * 3)]


def fields(*described):
    """A FieldSpec array from (name, type letter, width, decimals) tuples."""
    return (FieldSpec * len(described))(*(FieldSpec(n.encode(), ord(t), w, d) for n, t, w, d in described))


# The constants of tabdb.h that a Python caller needs most.
OPEN_READONLY = 0x0100
OPEN_SHARED = 0x0400
DRPUT_APPEND = 0
DRPUT_UPDATE = 0x0100
DE_POSITION = -4
DE_FIELDNAME = -28
DE_LOCKED = -37
DW_DELETED = 1
DW_TRUNCATED = 5

_i16, _u16, _i32, _u32, _u8 = ctypes.c_int16, ctypes.c_uint16, ctypes.c_int32, ctypes.c_uint32, ctypes.c_uint8
_text, _buffer = ctypes.c_char_p, ctypes.c_void_p
_P = ctypes.POINTER

# name: (result, argument types), in the order of tabdb.h.
OPERATIONS = {
    "dgeterr": (_i16, []),
    "dseterr": (None, [_i16]),
    "dversion": (_i16, [_buffer]),
    "dtrace": (_i16, [_i16, _text]),
    "dstrerror": (_text, [_i16]),
    "dinit": (_i16, [_i16, _u16]),
    "dexit": (_i16, []),
    "dslock": (_i16, [_i16]),
    "hcreate": (_i16, [_P(_i16), _text]),
    "hopen": (_i16, [_P(_i16), _text, _u16, _P(_u8)]),
    "hclose": (_i16, [_i16]),
    "hread": (_i16, [_i16, _buffer, _u16]),
    "hwrite": (_i16, [_i16, _buffer, _u16]),
    "hseek": (_i16, [_i16, _u32]),
    "htell": (_i16, [_i16, _P(_u32)]),
    "hlen": (_i16, [_i16, _P(_u32)]),
    "hflush": (_i16, [_i16]),
    "hlock": (_i16, [_i16, _u8, _u32, _u32]),
    "cdi2s": (_i16, [_buffer, _i16, _i16, _i16, _i16]),
    "cds2i": (_i16, [_P(_i16), _P(_i16), _P(_i16), _text, _i16]),
    "cdiget": (_i16, [_P(_i16), _P(_i16), _P(_i16), _P(_i16)]),
    "is_leap_year": (_i16, [_i16]),
    "days_in_month": (_i16, [_i16, _i16]),
    "dcreate": (_i16, [_text, _i16, _P(FieldSpec), _u16]),
    "dlimits": (_i16, [_i16, _P(DialectLimits)]),
    "dversions": (_i16, [_i16, _P(DialectVersions)]),
    "dopen": (_i16, [_P(_i16), _text, _u16]),
    "dclose": (_i16, [_i16]),
    "dflush": (_i16, [_i16]),
    "dhget": (_i16, [_i16]),
    "dfinfo": (_i16, [_i16, _P(_i16), _P(FieldSpec)]),
    "drinfo": (_i16, [_i16, _P(RecordInfo)]),
    "dsetlang": (_i16, [_i16, _u8]),
    "dgetlang": (_i16, [_i16, _P(_u8)]),
    "dlockfile": (_i16, [_i16]),
    "dlockcount": (_i16, [_i16]),
    "dlockrec": (_i16, [_i16, _i32]),
    "dunlock": (_i16, [_i16]),
    "dfnam2no": (_i16, [_i16, _P(_i16), _text]),
    "dfno2nam": (_i16, [_i16, _buffer, _i16]),
    "dfno2stored": (_i16, [_i16, _buffer, _i16]),
    "dfver": (_i16, [_i16, _i16]),
    "dfflags": (_i16, [_i16, _i16, _buffer]),
    "dfput": (_i16, [_i16, _text, _buffer]),
    "dfputs": (_i16, [_i16, _text, _text]),
    "dfputno": (_i16, [_i16, _i16, _buffer]),
    "dfputsno": (_i16, [_i16, _i16, _text]),
    "dfputvals": (_i16, [_i16, _i16, _P(FieldValue), _P(_i16)]),
    "dfget": (_i16, [_i16, _text, _buffer]),
    "dfgets": (_i16, [_i16, _text, _buffer]),
    "dfgetno": (_i16, [_i16, _i16, _buffer]),
    "dfgetsno": (_i16, [_i16, _i16, _buffer]),
    "dmlen": (_i16, [_i16, _i16, _P(_u32)]),
    "dmget": (_i16, [_i16, _i16, _u32, _buffer, _u32, _P(_u32)]),
    "dmput": (_i16, [_i16, _i16, _buffer, _u32]),
    "drput": (_i16, [_i16, _P(_i32), _u16]),
    "drputrec": (_i16, [_i16, _buffer, _P(_i32), _u16]),
    "drdelete": (_i16, [_i16, _i32]),
    "drrecall": (_i16, [_i16, _i32]),
    "drget": (_i16, [_i16, _i32]),
    "drgetrec": (_i16, [_i16, _buffer, _i32]),
}


def load(path=None):
    """Loads the shared library (path, else $TABDB_LIBRARY, else the loader
    finds libtabdb.so.1) and declares its operations."""
    lib = ctypes.CDLL(path or os.environ.get("TABDB_LIBRARY") or "libtabdb.so.1")
    for name, (result, arguments) in OPERATIONS.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib
