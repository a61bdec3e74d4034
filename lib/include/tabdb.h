/* tabdb.h -- the public interface of the tabdb dBASE table library, and the
   contract of every operation: what it does, what its outputs hold when it
   fails, the codes it returns, and where it departs from these conventions.

   Conventions, which hold for every operation below unless its entry says
   otherwise:

   1. Every operation returns a signed 16-bit status and leaves the same value
      in the library-wide last-error code (read it with dgeterr).  0 is
      success, a positive value is a warning (the work was done, with a
      remark: the DW_ codes), a negative value is an error (the DE_ codes).
      An operation starts afresh: its success is 0, or a warning of its own,
      whatever warning an earlier call left.  The file handle operations
      (h*) are the exception: they leave an earlier warning in place and
      return it when they succeed.
   2. A negative last-error code is pending: it makes every later operation
      refuse to work and return that code, until the caller clears it with
      dseterr(0).  The refusal comes at the operation's entry, before any
      file is touched, with its trace lines (for an operation on a table,
      dslock's and its own).  Warnings never block.
   3. Results travel through caller-supplied addresses; a missing address
      fails with DE_NULLARG, after the pending code unless the entry says
      "checked first" (then DE_NULLARG replaces a pending code).  Outputs
      are written only on success unless the entry says otherwise.
   4. Tables are addressed by table handle, a small index handed out by
      dopen; every operation on an open table first selects it as dslock
      does, and so also fails with dslock's codes (the pending code,
      DE_BADHANDLE).  File handles (the h* operations) are the platform's
      handle numbers, -1 for none.
   5. When tracing is on (dtrace), every failure site appends one line
      "module\tsite\tcode\n" to the trace file, innermost first, each caller
      inside the library adding its own line with the same code.  Warnings
      leave no line.
   6. The library is single-threaded and not reentrant.  Other processes may
      share a table only through OPEN_SHARED and the lock operations.
   7. The header is plain C: it compiles as C99 and as C++, and nothing in it
      throws.

   Platform errors: a file call that the system refuses for a reason the
   operation does not name gives DE_PLATFORM + n, n the DOS error number
   (-16352, error 32: the file is open elsewhere in a mode that excludes
   this open).  "The file codes" in an entry are the codes of the h*
   operations it calls. */
#ifndef TABDB_H
#define TABDB_H

#include <stdint.h>

/* Marks the library's operations: the shared library exports exactly these
   names, each under one ELF symbol version: the first release's under
   TABDB_1.0, those added since under TABDB_1.1, which inherits from it. */
#define TABDB_API

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------

   The one list of status codes: each row names a code, its value and its
   meaning, the text dstrerror gives for it.  The enums below and the
   library's own table of codes are made from these rows.  DE_PLATFORM + n,
   n from 1 to 255, are the platform errors described above. */

#define TABDB_ERROR_CODES(X)                                                                      \
    X(DE_SHORTWRITE, -1, "fewer bytes were written than asked (the disk is full)")                 \
    X(DE_SHORTREAD, -2, "fewer bytes were read than asked (the end of the file came first)")       \
    X(DE_NOMEM, -3, "a memory allocation failed")                                                  \
    X(DE_POSITION, -4,                                                                             \
      "a seek missed its position, or a record number is 0 or beyond the record count")            \
    X(DE_NOFILE, -5, "the file does not exist")                                                    \
    X(DE_SYNTAX, -7, "syntax error in an index-key expression")                                    \
    X(DE_NOHANDLE, -8, "no handle is free")                                                        \
    X(DE_BADFUNC, -12, "the function, mode or code asked for is not supported")                    \
    X(DE_BADHANDLE, -13, "the handle is not valid")                                                \
    X(DE_NONAME, -14, "the file name is empty")                                                    \
    X(DE_BADDATE, -15, "a date, or a date text, is not valid in the format asked for")             \
    X(DE_NOTTABLE, -18, "the table is not of a usable kind")                                       \
    X(DE_HDRLEN, -19, "the header length of the table file does not fit its field descriptors")    \
    X(DE_HDRDATE, -20, "the last-update date in the table header is not valid")                    \
    X(DE_NULLARG, -21, "a pointer argument that the operation needs is missing")                   \
    X(DE_FIELDNO, -27, "a field count or a field number is out of range")                          \
    X(DE_FIELDNAME, -28,                                                                           \
      "a field name is empty or longer than 10 characters, or no field has that name")             \
    X(DE_WIDTH, -29, "a field width is out of range")                                              \
    X(DE_DECIMALS, -30, "a number of decimals is out of range")                                    \
    X(DE_FIELDTYPE, -31, "a field type is not allowed")                                            \
    X(DE_RECLEN, -32,                                                                              \
      "the record length is above the dialect's limit or is not the sum of the field widths")      \
    X(DE_VALUE, -33, "a value is not valid for its field, or too large for it")                    \
    X(DE_HDRFLAG, -35, "the table flags byte of the header is neither 0 nor 1")                    \
    X(DE_READONLY, -36, "a write to a table opened for reading only")                              \
    X(DE_LOCKED, -37, "the byte range is locked by another process")                               \
    X(DE_SHAREBUF, -38, "the system's table of file-sharing locks is full")                        \
    X(DE_NOPATH, -39, "the path does not exist")                                                   \
    X(DE_ACCESS, -40, "access denied")                                                             \
    X(DE_ACCESSMODE, -41, "the access mode of an open is not valid")                               \
    X(DE_NOTLOCKED, -42,                                                                           \
      "a write to a shared table that does not hold the lock the write needs")                     \
    X(DE_FOREIGN, -45, "file handles from 20 up that the library did not open are still open")     \
    X(DE_LEVEL7, -46,                                                                              \
      "the table has the 48-byte field descriptors of dBASE 7, which the library does not read")   \
    X(DE_MEMOFILE, -48,                                                                            \
      "a memo file is damaged: a memo or its header does not lie within the file")                 \
    X(DE_BADKIND, -56, "an object kind outside 1 to 7")                                            \
    X(DE_PLATFORM, -16384, "an operating-system error on a file call")

#define TABDB_WARNING_CODES(X)                                                                    \
    X(DW_DELETED, 1, "the record just read is marked deleted")                                     \
    X(DW_BLANKDATE, 2, "the date text is blank")                                                   \
    X(DW_NULL, 3, "the field holds NULL; the get gave the type's empty form")                     \
    X(DW_TRUNCATED, 5, "a text was longer than its field and was cut to the field width")          \
    X(DW_ROUNDED, 6, "a number was changed by fitting it to its field's decimals")                 \
    X(DW_FILELEN, 7, "the table file's length does not match its header; the table is open")       \
    X(DW_NOFLUSH, 8, "a flush was asked of a table in direct mode; nothing was done")

/* One enum per row: a list without a trailing comma in any C or C++. */
#define TABDB_CODE_CONSTANT(name, value, text) enum { name = value };
TABDB_ERROR_CODES(TABDB_CODE_CONSTANT)
TABDB_WARNING_CODES(TABDB_CODE_CONSTANT)
#undef TABDB_CODE_CONSTANT

/* ---- Field types ----------------------------------------------------------

   The one list of field types: the constant of each type letter (the low
   byte of FieldSpec.type, the type byte of a field descriptor), the letter
   and what a field of the type holds.  The library's tables of what each
   type means to creation, opening, the puts and the gets follow it row by
   row. */

#define TABDB_FIELD_TYPES(X)                            \
    X(FIELD_CHARACTER, 'C', "text")                      \
    X(FIELD_DATE, 'D', "a date")                         \
    X(FIELD_FLOAT, 'F', "a floating-point number")       \
    X(FIELD_LOGICAL, 'L', "a truth value")               \
    X(FIELD_MEMO, 'M', "the number of a memo block")     \
    X(FIELD_NUMERIC, 'N', "a number")

/* The types of Visual FoxPro tables, which only a table opened with
   OPEN_FAMILY may hold (every other open refuses their letters).  In those
   tables M, G and P fields are 4 bytes wide and hold their block number in
   the memo file as a binary number.  Numbers are stored little-endian. */
#define TABDB_FAMILY_FIELD_TYPES(X)                                                     \
    X(FIELD_INTEGER, 'I', "a 4-byte signed integer")                                    \
    X(FIELD_DOUBLE, 'B', "an 8-byte IEEE double; decimals says how many to show")       \
    X(FIELD_CURRENCY, 'Y', "an 8-byte signed integer counting 1/10000s")                \
    X(FIELD_DATETIME, 'T', "a 4-byte Julian day number and 4-byte milliseconds")        \
    X(FIELD_VARCHAR, 'V', "text up to the width; a shorter one has its length last")   \
    X(FIELD_VARBINARY, 'Q', "bytes up to the width; a shorter run has its length last") \
    X(FIELD_GENERAL, 'G', "the block number of an OLE object in the memo file")         \
    X(FIELD_PICTURE, 'P', "the block number of a picture in the memo file")             \
    X(FIELD_NULLFLAGS, '0', "the system field _NullFlags: one bit per NULL value")

#define TABDB_FIELD_TYPE_CONSTANT(name, letter, meaning) enum { name = letter };
TABDB_FIELD_TYPES(TABDB_FIELD_TYPE_CONSTANT)
TABDB_FAMILY_FIELD_TYPES(TABDB_FIELD_TYPE_CONSTANT)
#undef TABDB_FIELD_TYPE_CONSTANT

/* The letters of a logical field's values, upper case, true and false in
   turn: T true, F false, Y true, N false.  A put takes each in either case,
   and the bytes 1 (true) and 0 (false); a field stores the first two. */
#define LOGICAL_LETTERS "TFYN"

/* ---- Mode bits ----------------------------------------------------------- */

#define OPEN_READONLY 0x0100    /* dopen: read only; writes fail with DE_READONLY */
#define OPEN_DIRECT 0x0200      /* dopen: no record cache, every write goes to the file */
#define OPEN_SHARED 0x0400      /* dopen: other processes may open it; writes need locks */
#define OPEN_AUTOLOCK 0x0800    /* dopen: implies DIRECT and SHARED; writes lock themselves */
#define OPEN_NOCOMMIT 0x1000    /* dopen: cache write-backs do not commit the file; dflush
                                   and dclose commit once.  Faster; a power failure can lose
                                   what the disk had not stored yet (as in direct mode, only
                                   what dflush or dclose committed is promised; tabdb(3)). */
#define OPEN_MEMO 0x4000      /* dopen: open the table's memo file too, for the memo
                                   operations dmlen, dmget and dmput */
#define OPEN_FAMILY 0x2000    /* dopen: the tables of the whole dBASE family (see dopen) */
/* A text get of a field of a table opened with OPEN_FAMILY writes at most
   the field's width or 31 characters, whichever is more, and a NUL. */
#define FAMILY_TEXT_ROOM 32
/* The field flags of dfflags: the flags byte of a Visual FoxPro descriptor. */
#define FIELDFLAG_SYSTEM 0x01   /* a system field such as _NullFlags */
#define FIELDFLAG_NULLABLE 0x02 /* the field may hold NULL */
#define FIELDFLAG_BINARY 0x04   /* binary text: no code page applies */
#define FIELDFLAG_AUTOINC 0x0C  /* both bits: each append stores the next value */
#define CREATE_TABLEFLAG 0x0200 /* dcreate: write 1 into the header's table flags byte */
#define CREATE_MEMO 0x0400      /* dcreate: a table with a memo field gets its empty
                                   memo file too */
#define DINIT_BIGTABLE 0x01     /* dinit flags: enlarge the process's handle table */
#define HLOCK_LOCK 0
#define HLOCK_UNLOCK 1
#define DRPUT_APPEND 0       /* drput mode: append a new record */
#define DRPUT_UPDATE 0x0100  /* drput mode: rewrite the record whose number is given */

/* ---- Shared types -------------------------------------------------------- */

/* One field's description.  type holds the type letter (FIELD_CHARACTER to
   FIELD_NUMERIC) in its low byte, high byte 0. */
typedef struct FieldSpec {
    char name[12];
    uint16_t type;
    int16_t width;
    int16_t decimals;
} FieldSpec;

/* One value of dfputvals: the field it goes to, its form (0: the typed
   put's, as dfputno takes it; PUT_TEXT: a text, as dfputsno takes it), and
   for a value that is a text the most bytes of it that are read. */
typedef struct FieldValue {
    const void *value;
    uint32_t length;
    int16_t fieldno;
    uint16_t form;
} FieldValue;
#define PUT_TEXT 1 /* FieldValue.form: the value is put as dfputsno puts a text */

/* Record length (deletion flag included), field count, and the address of
   the table's current record buffer, valid until the table is closed. */
typedef struct RecordInfo {
    int16_t reclen;
    int16_t fieldcount;
    unsigned char *recbuf;
} RecordInfo;

/* ---- Runtime: errors, trace, version -------------------------------------

   These five neither refuse on a pending code nor leave a trace line; only
   dseterr changes the last-error code. */

/* The last-error code. */
TABDB_API int16_t dgeterr(void);
/* Sets the last-error code; dseterr(0) clears a pending error. */
TABDB_API void dseterr(int16_t code);
/* Copies the 15-character version text ("1.00 (20261222)": version, blank,
   build date) and its NUL into buf, 16 bytes.  Returns 0; a NULL buf is
   left alone, no DE_NULLARG. */
TABDB_API int16_t dversion(char *buf);
/* Switches tracing on (non-zero) or off and stores the trace path, also when
   switching off; a path longer than 29 characters is cut to 29, NULL is
   the empty path.  Each trace line is appended to the file and the file
   closed again; a line that cannot be written is dropped, and the failure
   it records keeps its own code.  Returns the last-error code unchanged. */
TABDB_API int16_t dtrace(int16_t on, const char *path);
/* The meaning of a status code (the texts of the list above); for
   DE_PLATFORM + n the meaning of DOS error n; "unknown error code" or
   "unknown warning code" for a code of no row.  Never NULL. */
TABDB_API const char *dstrerror(int16_t code);

/* ---- Runtime: start, stop, selection -------------------------------------- */

/* Starts the library.  Does not refuse on a pending code.  Switches tracing
   off and takes the date format of date values from the low byte of flags
   (1 to 15, else 1) before anything can fail.  The registry holds a table
   handle for each entry of the process's handle table beyond the first 5
   (15 with the default table of 20).  With DINIT_BIGTABLE (on systems from
   version 3) it holds maxhandles - 5, maxhandles taken at most as the
   system's file total, and a maxhandles above 20 enlarges the process's
   handle table to it; from then on the handles hopen gives out are the
   library's own, which dexit closes.  A dinit while
   an earlier one is in force first closes what that one left open (tables
   through dclose, the library's own handles) and releases its registry.
   Codes: 0 (the last-error code cleared), DE_BADHANDLE (maxhandles below
   5), DE_NOMEM, DE_PLATFORM + n (the handle table cannot be enlarged).  A
   failure after the enlargement undoes it. */
TABDB_API int16_t dinit(int16_t maxhandles, uint16_t flags);
/* Stops the library.  Does not refuse on a pending code.  Closes every table
   still open with dclose, the last-error code cleared before each (their
   statuses are not looked at); after DINIT_BIGTABLE closes the library's
   own handles and puts the process's handle table back.  Codes: 0 (the
   last-error code cleared, the registry released); DE_FOREIGN when a
   handle from 20 up that the library did not open is still open: nothing
   more is undone, and dexit may be called again once the caller closed it. */
TABDB_API int16_t dexit(void);
/* Makes a table the current one.  Codes: 0 (clears the last-error code, an
   earlier warning included), the pending code, DE_BADHANDLE for a handle
   that names no open table; the last is left without a trace line. */
TABDB_API int16_t dslock(int16_t table);

/* ---- File handles ----------------------------------------------------------

   The file layer under the tables.  Each operation is one file call; on
   success it returns the last-error code as it stands: 0, or a warning an
   earlier call left (convention 1). */

/* Creates a new, empty file (an existing one is cut to length 0), open for
   reading and writing in the compatibility sharing mode, and stores its
   handle in *fh.  The handle is not one of the library's own (dexit leaves
   it alone).  A file open exclusively elsewhere keeps its contents.
   Codes: DE_NULLARG (fh, path), DE_NONAME (path ""), DE_NOPATH,
   DE_NOHANDLE, DE_ACCESS, DE_PLATFORM + n. */
TABDB_API int16_t hcreate(int16_t *fh, const char *path);
/* Opens an existing file, for reading only with OPEN_READONLY in mode, else
   for reading and writing; exclusively, unless mode has OPEN_SHARED and the
   system shares files (or the file lies on a network drive).  Updates two
   bits of *flags, the others left alone: bit 0 set for read only, bit 2
   set when the file is shared.  After DINIT_BIGTABLE the handle is the
   library's own.  Trace lines name the module "init".
   Outputs on failure: *fh is -1 once the arguments passed their checks,
   and the two bits of *flags are already updated.
   Codes: DE_NULLARG (fh, path, flags), DE_NONAME, DE_NOFILE, DE_NOPATH,
   DE_NOHANDLE, DE_ACCESS, DE_ACCESSMODE, DE_PLATFORM + 32 (-16352: open
   elsewhere in a mode that excludes this one), DE_PLATFORM + n.  An open
   that has just been closed is given a few milliseconds to let go of the
   file (hcreate too): the system can hold its sharing mode a moment after
   the close, and a closed open must not keep anyone out. */
TABDB_API int16_t hopen(int16_t *fh, const char *path, uint16_t mode, uint8_t *flags);
/* Closes a file handle.  Does not refuse on a pending code, so that cleanup
   can close files while one is pending; a refusal replaces the pending
   code, and a success returns the code as it stands, a pending one too.
   Trace lines name the module "init".  Codes: DE_BADHANDLE,
   DE_PLATFORM + n. */
TABDB_API int16_t hclose(int16_t fh);
/* Reads n bytes from the file position into buf and moves the position
   behind them; a read of 0 bytes still checks the handle.
   Outputs on failure: after DE_SHORTREAD (fewer than n bytes came) the
   bytes that came are in buf and the position is behind them.
   Codes: DE_NULLARG (buf), DE_SHORTREAD, DE_ACCESS, DE_BADHANDLE,
   DE_PLATFORM + n. */
TABDB_API int16_t hread(int16_t fh, void *buf, uint16_t n);
/* Writes n bytes at the file position and moves the position behind them.
   Outputs on failure: after DE_SHORTWRITE (fewer than n bytes were written,
   a full disk) the bytes written stay in the file.  DE_SHORTWRITE leaves no
   trace line.  Codes: DE_NULLARG (buf), DE_SHORTWRITE, DE_ACCESS,
   DE_BADHANDLE, DE_PLATFORM + n. */
TABDB_API int16_t hwrite(int16_t fh, const void *buf, uint16_t n);
/* Moves the file position to pos, counted from the start; a position beyond
   the end is allowed.  Codes: DE_POSITION (the position reached is another),
   DE_BADFUNC, DE_BADHANDLE, DE_PLATFORM + n. */
TABDB_API int16_t hseek(int16_t fh, uint32_t pos);
/* The file position.  Codes: DE_NULLARG (pos), DE_BADFUNC, DE_BADHANDLE,
   DE_PLATFORM + n. */
TABDB_API int16_t htell(int16_t fh, uint32_t *pos);
/* The file's length, measured by a seek to the end; the position is put
   back afterwards, also when the measuring failed (that seek then meets
   the pending code and adds its entry line; the status stays the
   measure's).  Codes: DE_NULLARG (len), htell's codes, DE_BADFUNC,
   DE_BADHANDLE, DE_PLATFORM + n, then hseek's. */
TABDB_API int16_t hlen(int16_t fh, uint32_t *len);
/* Puts the file's data and length on disk, and at the first commit of a
   file that hcreate made, its directory entry: a commit on systems from
   version 3.30, else the close of a duplicate handle, which leaves fh open.
   Codes: DE_NOHANDLE (no handle for the duplicate), DE_BADHANDLE,
   DE_PLATFORM + n. */
TABDB_API int16_t hflush(int16_t fh);
/* Locks (HLOCK_LOCK) or unlocks (HLOCK_UNLOCK) length bytes from offset,
   which may lie beyond the end of the file.  A lock of one open excludes
   overlapping locks of every other open of the file, in this process or
   another.  One attempt: a range held elsewhere fails at once.
   Codes: DE_LOCKED (held elsewhere), DE_SHAREBUF (the system's lock table
   is full), DE_BADFUNC (mode not 0 or 1, length 0, or no file sharing on
   this system), DE_BADHANDLE, DE_PLATFORM + n. */
TABDB_API int16_t hlock(int16_t fh, uint8_t mode, uint32_t offset, uint32_t length);

/* ---- Dates -------------------------------------------------------------------

   Date format 1 is month/day/two-digit year (years 0 to 99 read as 1900 to
   1999), 2 month/day/four-digit year, 3 year/day of the year, 4 the stored
   form YYYYMMDD; the others order day, month and year with the separators
   / . and - (10 and 11 are the same as 8 and 9).  A valid date has a year
   from 0 to 9999 and a day of its month in the Gregorian calendar. */

/* Writes the date as text in a format from 1 to 15: at most 10 characters
   and the NUL, so text holds 11 bytes.  A bad date is reported before a
   bad format.  Codes: 0, DE_NULLARG (text), DE_BADDATE, DE_BADFUNC (format
   outside 1 to 15). */
TABDB_API int16_t cdi2s(char *text, int16_t format, int16_t year, int16_t month, int16_t day);
/* Reads a date text in a format from 1 to 15; blanks in the text are
   ignored, and what follows the last number is.  At most 11 characters of
   text are read.
   Outputs on failure: after DE_BADDATE the outputs may hold the numbers
   read so far.
   Codes: 0, DW_BLANKDATE (a blank text: year, month and day 0), DE_NULLARG
   (any pointer), DE_BADFUNC (format), DE_BADDATE (a text of the wrong
   length, one the format does not read, or no valid date). */
TABDB_API int16_t cds2i(int16_t *year, int16_t *month, int16_t *day, const char *text,
                        int16_t format);
/* Today's local date; weekday 0 is Sunday.  Codes: 0, DE_NULLARG. */
TABDB_API int16_t cdiget(int16_t *year, int16_t *month, int16_t *day, int16_t *weekday);
/* 1 for a leap year of the Gregorian calendar, else 0; no status, and the
   last-error code is left alone. */
TABDB_API int16_t is_leap_year(int16_t year);
/* The days of month 1 to 12 in the given year of the Gregorian calendar
   (29 for February of a leap year), 0 for a month outside 1 to 12; no
   status, and the last-error code is left alone. */
TABDB_API int16_t days_in_month(int16_t year, int16_t month);

/* ---- Tables ----------------------------------------------------------------- */

/* Writes a new, empty table file at path (an existing file is replaced) from
   count field descriptions under a dialect from 1 to 9, with
   CREATE_TABLEFLAG added to write 1 into the header's table flags byte,
   and CREATE_MEMO added to create, for a table with a memo field, its
   empty memo file of the dialect's kind beside it (replacing one that is
   there): dBASE III .dbt for the dialects whose memo version byte is 0x83,
   dBASE IV .dbt (blocks of 512) for 0x8B, FoxPro .fpt (blocks of 64) for
   0xF5; the extension in capitals when the table's is.
   The whole list is checked before the disk is touched, and completed in
   place: names and type letters upper-cased, D, L and M fields given their
   widths 8, 1 and 10, decimals 0 where a type has none.  Opens no table.
   Outputs on failure: the entries up to the failing one may be completed;
   after a failed write the file is closed and stays on disk, partly
   written; a memo file that fails to be created leaves the table without
   it.
   Codes: 0, DE_NULLARG (path, fields), DE_FIELDNO (count below 1 or above
   the dialect's limit), DE_NOTTABLE (dialect), DE_FIELDNAME (empty or
   longer than 10 characters), DE_FIELDTYPE (a type that is no type letter,
   or F in a dialect without it), DE_WIDTH, DE_DECIMALS, DE_RECLEN (over the
   dialect's limit), cdiget's codes, the file codes. */
TABDB_API int16_t dcreate(const char *path, int16_t count, FieldSpec *fields, uint16_t dialect);
/* The limits dcreate holds a field list to in one dialect, as the library's
   table of dialects has them, so that a caller can say which one a refused
   list passed. */
typedef struct DialectLimits {
    int16_t max_fields;    /* fields in a table */
    uint16_t max_c_width;  /* the width of a C field, from 1 */
    int16_t max_n_width;   /* the width of an N or F field, from 1 */
    int16_t max_decimals;  /* decimals of an N or F field, and at most
                              width - 2 in any dialect; -1: no cap beyond
                              width - 2 */
    uint16_t max_reclen;   /* the record length, the deletion flag included */
    int16_t allows_float;  /* 1 when F fields may be created, else 0 */
} DialectLimits;
/* Fills *limits with the limits of dialect 1 to 9.  A query of fixed facts,
   like dstrerror: it does not refuse on a pending code, leaves the
   last-error code alone and writes no trace line.
   Codes: 0, DE_NULLARG (limits), DE_NOTTABLE (dialect). */
TABDB_API int16_t dlimits(int16_t dialect, DialectLimits *limits);
/* The version bytes of one dialect, the table file's first byte: those
   dopen accepts and the one dcreate writes, so that a reader can pick the
   dialect a file's first byte calls for.  A struct of its own, apart from
   DialectLimits, whose size programs built against it already rely on. */
typedef struct DialectVersions {
    uint8_t accepted[4];   /* the version bytes dopen accepts, in the order
                              of the library's table of dialects; the first
                              0 ends the list, and the last entry is 0 */
    uint8_t memo_version;  /* the version byte dcreate writes for a table
                              with a memo field (0x03 without one) */
    uint8_t reserved[3];   /* 0 */
} DialectVersions;
/* Fills *versions with the version bytes of dialect 1 to 9; all 8 bytes of
   the struct are written, and no byte past it.  A query of fixed facts,
   like dlimits: it does not refuse on a pending code, leaves the last-error
   code alone and writes no trace line.
   Outputs on failure: *versions is left as it was.
   Codes: 0, DE_NULLARG (versions), DE_NOTTABLE (dialect). */
TABDB_API int16_t dversions(int16_t dialect, DialectVersions *versions);
/* Opens a table: checks its header and field descriptors, makes its record
   buffer (blank) and, unless OPEN_DIRECT, its record cache, and stores its
   handle in *table.  mode: the dialect in the low byte (0 stands for 1)
   and the OPEN_ bits.  A file whose header ends in a terminator block is
   opened as dialect 9 whatever the mode says.
   Outputs on failure: *table is -1 once the arguments passed their checks;
   the table is not open and nothing of it is kept.  One exception: when
   only the measuring of the file's length fails, the table is open under
   *table and the measure's code is returned.
   Codes: 0, DW_FILELEN (the length does not match the header; the table is
   open), DE_NULLARG (table, path), DE_NOHANDLE (no free table handle),
   DE_NOMEM, hopen's codes, DE_SHORTREAD (a file shorter than its header),
   DE_BADFUNC (dialect above 9) and DE_NOTTABLE (a version byte the dialect
   does not accept), both without a trace line, DE_NOTTABLE (a memo field
   the version byte does not announce), DE_HDRLEN, DE_HDRDATE, DE_HDRFLAG,
   DE_FIELDNAME, DE_FIELDTYPE, DE_WIDTH (a field of width 0), DE_RECLEN
   (the widths do not add up to the record length), the file codes.

   OPEN_FAMILY opens the tables of the other programs of the dBASE family
   as well; without it nothing above changes.  Under the bit:
   - the version bytes accepted are those of the family: 0x02 and 0xFB
     (FoxBASE), 0x03, 0x04 and 0x05 (dBASE III to V), 0x30, 0x31 and 0x32
     (Visual FoxPro), 0x43, 0x63, 0x8E and 0xCB (dBASE IV SQL), 0x83, 0x84
     and 0x8B (dBASE III and IV with memo), 0xE5 (Clipper SIX) and 0xF5
     (FoxPro).  The table keeps the dialect of the mode when that dialect
     accepts its byte, else it gets the dialect tabdb(3) names for the byte,
     whose lock ranges, end-of-file area and commits it then has.  Another
     byte: DE_NOTTABLE without a trace line.  A dBASE 7 table (0x04 or 0x8C
     with 48-byte descriptors) is recognised and refused: DE_LEVEL7.
   - the descriptors end at the first block that begins with 0x0D, wherever
     that lies in the header; the records start at the header length, and
     the bytes between (the Visual FoxPro area of the database container's
     path) are never read or written.  No such block: DE_HDRLEN.
   - a table may have no field (record length 1): its records are counted,
     read, appended and marked; every field number is refused.
   - in a Visual FoxPro table: the types of TABDB_FAMILY_FIELD_TYPES (other
     versions refuse them, DE_FIELDTYPE), with their widths (I 4, B, Y and
     T 8, G and P 4; else DE_WIDTH); M of width 4 holds a binary block
     number; a field offset (bytes 12-15) other than 0 must be where the
     widths put the field (else DE_RECLEN); the flags byte 18 (dfflags).
     A field that may be NULL needs a _NullFlags field with a bit for it
     and one for each V and Q field after those (else DE_FIELDTYPE,
     DE_WIDTH), at most one _NullFlags field (DE_FIELDTYPE).
   - the tableflags byte is checked only in dialects 2 and 8, and never for
     Visual FoxPro, whose flags are its own.
   - the record buffer starts blank, binary fields and _NullFlags 0.
   An append to a table with an autoincrement field (an I field with both
   bits of FIELDFLAG_AUTOINC) stores the field's next value, whatever the
   buffer held, and raises it by its step; the raised values reach the
   descriptors (bytes 19-22) where the record count does, and a shared
   table reads them again with the count (dhget, the locks), so that
   appends of other processes raise them too.  A raise past 2147483647
   refuses the append with DE_VALUE. */
TABDB_API int16_t dopen(int16_t *table, const char *path, uint16_t mode);
/* Closes a table.  Writes what is pending, in order: the record cache,
   after appends the end-of-file marker, after any write or mark today's
   date into the header, the language driver dsetlang changed (a shared
   table takes the record-count lock for these header bytes); commits what
   was written since the last commit, the memo file first; releases the
   table's lock and closes the memo file and the table file.  0: every record written is counted and on the disk.
   Outputs on failure: the table stays open under its handle, nothing
   released (dexit closes it again).
   Codes: 0, cdiget's codes, DE_POSITION, the lock and file codes. */
TABDB_API int16_t dclose(int16_t table);
/* Writes the record cache back, commits it, writes the record count after
   appends and the language driver dsetlang changed, and commits those too
   (0: every record written is counted and on the disk); an open memo file
   is committed before the records are written, and again before the
   table's last commit (under OPEN_NOCOMMIT only then).  A shared table's
   cache is emptied, so that the next read fetches the records again.  A
   failed write or commit leaves the cache as it was.
   Codes: 0, DW_NOFLUSH (direct mode: nothing done), DE_READONLY, the file
   codes. */
TABDB_API int16_t dflush(int16_t table);
/* Re-reads the record count of a shared table, so that records other
   processes appended become visible; a table that is not shared is left
   alone.  The count is taken only when all four bytes arrive.
   Codes: 0, the file codes. */
TABDB_API int16_t dhget(int16_t table);
/* Fills one FieldSpec per field, in field order (room for drinfo's field
   count), and stores the largest field width in *maxwidth.  A C field
   wider than 255 has decimals equal to the high byte of its width, as its
   descriptor stores it.  Codes: 0, DE_NULLARG (maxwidth, fields: checked
   first). */
TABDB_API int16_t dfinfo(int16_t table, int16_t *maxwidth, FieldSpec *fields);
/* Record length (deletion flag included), field count and the address of
   the record buffer, which stays valid until the table is closed.  The
   buffer holds the record as the file stores it: the deletion flag, then
   each field's bytes in field order.  A caller may also write a field's
   stored bytes there itself; drput writes the buffer as it stands (an
   append sets the flag live), so such bytes are checked by nobody.
   Codes: 0, DE_NULLARG (info: checked first). */
TABDB_API int16_t drinfo(int16_t table, RecordInfo *info);
/* Sets the table's language driver, header byte 29: the code page its
   text is written in, for the readers that decode it (0x03 Windows 1252,
   0x01 code page 437, 0x02 code page 850, ...; 0 for none; tabdb(3) lists
   the common codes).  Any byte is taken; the library itself stores and
   gives text as bytes whatever the byte says.  The byte is kept with the
   open table and reaches the file with the next header write: dflush's (a
   table with a record cache, under the caller's lock as the record count;
   in direct mode dflush does nothing) or dclose's (a shared table takes
   the record-count lock for it, as for the date).  That write changes byte 29 alone: not the date of last
   update, no other byte.  A table no dsetlang changed keeps the byte it
   had, on every write.
   Outputs on failure: the byte kept is left as it was.
   Codes: 0, DE_READONLY. */
TABDB_API int16_t dsetlang(int16_t table, uint8_t code);
/* The table's language driver: byte 29 as the opening read it (0 in a table
   dcreate made), or as dsetlang last set it.
   Codes: 0, DE_NULLARG (code: checked first). */
TABDB_API int16_t dgetlang(int16_t table, uint8_t *code);

/* ---- Locks ------------------------------------------------------------------

   Shared tables only: on a table opened without OPEN_SHARED (or where the
   system does not share files) the four return 0 without a file call.  A
   table holds at most one lock: taking one releases the lock held first
   (so the move is not atomic), locks the range of the table's dialect, and
   reads the record count again.  Nothing waits: a range held by another
   process fails at once with DE_LOCKED, and the table then holds no lock.
   A lock that is taken stays taken when the count's re-read fails.
   Codes: 0, hlock's codes (DE_LOCKED, DE_SHAREBUF, DE_BADFUNC), the file
   codes of the re-read. */

/* The whole file. */
TABDB_API int16_t dlockfile(int16_t table);
/* The record count: what an append needs. */
TABDB_API int16_t dlockcount(int16_t table);
/* One record; the number is not checked against the record count. */
TABDB_API int16_t dlockrec(int16_t table, int32_t recno);
/* Releases the lock the table holds; with none held, no file call. */
TABDB_API int16_t dunlock(int16_t table);

/* ---- Fields -------------------------------------------------------------------

   Field numbers count from 0 in table order.  The puts and gets work on the
   table's record buffer only: no file call and no lock (the record
   operations write and read the buffer). */

/* The number of the field with this name: letters a to z compared without
   case, whole names only.
   Outputs on failure: after DE_FIELDNAME (no field has the name) *fieldno
   holds the field count.
   Codes: 0, DE_NULLARG (fieldno, name: checked first), DE_FIELDNAME. */
TABDB_API int16_t dfnam2no(int16_t table, int16_t *fieldno, const char *name);
/* The name of field fieldno and its NUL into name (at least 11 bytes).
   Codes: 0, DE_NULLARG (name: checked first), DE_FIELDNO. */
TABDB_API int16_t dfno2nam(int16_t table, char *name, int16_t fieldno);
/* The name of field fieldno as the table file stores it, and its NUL, into
   name (at least 11 bytes): dfno2nam's name with the letters a to z that
   the file holds in lower case in lower case again.  The library itself
   compares and gives names upper-cased; this is for showing a table's
   names as other readers of the file see them.  A table dcreate made has
   its names upper-cased in the file too.
   Codes: 0, DE_NULLARG (name: checked first), DE_FIELDNO. */
TABDB_API int16_t dfno2stored(int16_t table, char *name, int16_t fieldno);
/* Checks that fieldno names a field of the table.  Codes: 0, DE_FIELDNO. */
TABDB_API int16_t dfver(int16_t table, int16_t fieldno);
/* The flags byte of field fieldno's descriptor (FIELDFLAG_SYSTEM, _NULLABLE,
   _BINARY, _AUTOINC) into *flags: what a Visual FoxPro table opened with
   OPEN_FAMILY stores there; 0 for every other field.
   Codes: 0, DE_NULLARG (flags: checked first), DE_FIELDNO. */
TABDB_API int16_t dfflags(int16_t table, int16_t fieldno, uint8_t *flags);

/* Puts a value into a field of the record buffer, by name (dfput, dfputs)
   or by number (dfputno, dfputsno).  The typed puts take the field's form:
   for C a text; for D a date text in the date format of dinit (blanks, or
   the format's blank text such as "  /  /  ", store a blank date); for N
   and F a double, rounded to the field's decimals; for L one character,
   T t Y y or the byte 1 for true, F f N n or the byte 0 for false; for M a
   uint32_t block number.  The text puts store the text as a C field does,
   whatever the field's type.
   Outputs on failure: the field keeps its old text.
   Codes: 0, DW_TRUNCATED (a text cut to the width, or a date field narrower
   than 8), DW_ROUNDED (a number changed by the rounding), DE_NULLARG (the
   value, after the table is selected), DE_VALUE (a number that does not
   fit the field or is no finite number, another L character, a block
   number too wide for the field), cds2i's codes for a date text; by name
   also dfnam2no's, whose DE_NULLARG for the name is checked first.

   In a table opened with OPEN_FAMILY the family's types take these forms:
   I, B and Y a double (I rounded to a whole number with DW_ROUNDED, Y to
   1/10000, and refused with DE_VALUE outside their ranges or when no
   finite number); T a date text in the date format of dinit (time
   midnight); V a text and Q bytes up to a NUL, stored with their length
   when shorter than the field; G, P and Visual FoxPro M a uint32_t.  The
   text puts read the value's text for those types: I, B and Y a number
   (Y exactly, a fifth decimal rounding the fourth), T YYYY-MM-DD with
   optionally T or a blank and HH:MM:SS and .mmm (DE_BADDATE otherwise), G,
   P and M a block number; for every other type they store the text as
   above.  The empty text (and the empty text of a typed put whose form is
   a text) stores NULL in a field that may be NULL, setting its bit in
   _NullFlags; every other value that is stored clears the bit.  In a field
   that may not be NULL it stores the type's empty value (0, the empty
   date-time).  A put to _NullFlags or another system field: DE_FIELDTYPE. */
TABDB_API int16_t dfput(int16_t table, const char *name, const void *value);
TABDB_API int16_t dfputs(int16_t table, const char *name, const char *text);
TABDB_API int16_t dfputno(int16_t table, int16_t fieldno, const void *value);
TABDB_API int16_t dfputsno(int16_t table, int16_t fieldno, const char *text);
/* Puts count values into fields of the record buffer, in order, the table
   selected once: value i is put as dfputno (form 0) or dfputsno (form
   PUT_TEXT) would put values[i].value into field values[i].fieldno, with
   the same result in the buffer and the same status, except that a value
   in the form of a text (a text put; the typed form of C, D and under
   OPEN_FAMILY T, V and Q fields) is read no further than length bytes: it
   ends at its first NUL or after length bytes, whichever comes first, and
   need not end in a NUL at all.  A length of 0 is the empty text.  Other
   forms (a double, a character, a block number) ignore length.  A field
   may take several values; the last one stays.
   Outputs: statuses, when not NULL, receives each put's own status (0 or
   its warning) in statuses[i], up to and with the first put that fails;
   the entries after it are left alone.
   Outputs on failure: the values before the failed one are put, the failed
   one's field keeps its old text, and no value after it is put.
   Codes: 0 when every put gave 0, the last put's warning that gave one
   (DW_TRUNCATED, DW_ROUNDED), or the code of the first put that failed:
   DE_NULLARG (values with count above 0, after the table is selected; a
   NULL value), DE_FIELDNO (count below 0, or a field number that names no
   field of the table, with dfver's trace line), the puts' codes. */
TABDB_API int16_t dfputvals(int16_t table, int16_t count, const FieldValue *values, int16_t *statuses);

/* Gets a field of the record buffer, by name or by number.  The typed gets
   give the puts' forms: C its stored characters and a NUL (width + 1
   bytes); D the date text in the date format of dinit, blanks as long as
   the format's texts for a blank date; N and F a double, 0.0 for a blank
   field or a text that is no number; L 1, 0, or '?' for a blank field;
   M an int32_t.  The text gets give the stored characters and a NUL (width
   + 1 bytes).
   Outputs: an L field holding another byte leaves *value as it was, and
   the get succeeds.
   Codes: 0, DE_NULLARG (the destination, after the table is selected),
   DE_BADDATE (a D field whose text is no date); by name also dfnam2no's,
   whose DE_NULLARG for the name is checked first.

   In a table opened with OPEN_FAMILY the typed gets of the family's types
   give the puts' forms (T its date in the date format of dinit, the empty
   text for an empty one), and the text gets write the value's text in at
   most FAMILY_TEXT_ROOM bytes or width + 1, whichever is more: I as a
   whole number, B with its decimals byte's decimals (none: the shortest
   text that reads back as the same double), Y with 4 decimals, T as
   YYYY-MM-DDTHH:MM:SS and .mmm when the milliseconds are not 0 (the empty
   text for day 0; DE_BADDATE for a day outside years 1 to 9999 or a time
   past the day), V and Q their stored bytes up to their length, G, P and
   M the block number, _NullFlags its bytes.  A field whose NULL bit is
   set gives the type's empty form (the empty text, 0.0 for a number, '?'
   for L, 0 for a block number) and the warning DW_NULL: the one way a
   caller learns that a value is NULL. */
TABDB_API int16_t dfget(int16_t table, const char *name, void *value);
TABDB_API int16_t dfgets(int16_t table, const char *name, char *text);
TABDB_API int16_t dfgetno(int16_t table, int16_t fieldno, void *value);
TABDB_API int16_t dfgetsno(int16_t table, int16_t fieldno, char *text);

/* ---- Memo text --------------------------------------------------------------

   A memo field (M) of a record holds the number of a block in the table's
   memo file, where its text lies: the table's path with its extension
   replaced by ".dbt" (version bytes 0x83, dBASE III, and 0x8B, dBASE IV,
   as 0x84, the byte Perl's XBase gives its dBASE IV tables) or ".fpt"
   (0xF5, FoxPro, and 0x30 to 0x32, Visual FoxPro, under OPEN_FAMILY), in
   lower or upper case as found, the
   case of the table's own extension tried first.  The three operations
   below work on a table opened with OPEN_MEMO: dopen opens the memo file
   of a table that has memo fields, in the table's access and sharing mode,
   and fails with DE_NOFILE (without it) or DE_MEMOFILE (its header is
   shorter than the format's or gives a block size of 0), the table not
   opened; dclose closes it.  A table opened without OPEN_MEMO never opens
   its memo file: its memo fields are their block numbers, read and put
   with the typed puts and gets as before.  A memo field 4 bytes wide holds
   the block number as 4 bytes little-endian (Visual FoxPro), any other the
   number in ASCII digits right-aligned; blanks, NUL bytes or 0 name no
   memo, whose text is empty.  Visual FoxPro's G and P fields (objects,
   pictures) are read as memo fields are, their data given as its bytes;
   only M fields are written.
   Everything read from the memo file is checked before it is used: a
   block inside the header, a memo head or text that runs past the end of
   the file, a dBASE IV memo without its mark, a dBASE III text without its
   closing 0x1A give DE_MEMOFILE, and nothing outside the file is read.
   The length of a shared memo file is measured again before a memo that
   lies beyond the length last known is refused.
   Durability: a memo is committed before any record that names it is
   counted (the record cache's write-back commits the memo file before it
   writes the records; in direct mode dmput commits it; dflush and dclose
   commit it before the table).  Under OPEN_NOCOMMIT these commits wait for
   dflush and dclose, as the table's do. */

/* The length in bytes of the text of memo field fieldno of the record
   buffer (0 for a field that names no memo).
   Codes: 0, DE_NULLARG (length: checked first), DE_FIELDNO, DE_FIELDTYPE
   (not an M, G or P field), DE_BADFUNC (the table was opened without OPEN_MEMO
   or has no memo file), DE_VALUE (the field holds no block number),
   DE_MEMOFILE, DE_POSITION, the file codes. */
TABDB_API int16_t dmlen(int16_t table, int16_t fieldno, uint32_t *length);
/* Copies at most size bytes of the text of memo field fieldno, from byte
   offset of the text on, into buf, and stores in *got how many it copied
   (fewer than size only at the end of the text; 0 at offset = the length).
   A text is read whole, or in pieces by moving offset on by *got.  No NUL
   is added; the text is given as the memo file stores it.  A FoxPro memo
   of another type (a picture, an object) is given as its bytes.
   Outputs on failure: *got is left alone; buf may hold part of the bytes.
   Codes: dmlen's, DE_NULLARG (got, or buf with size above 0: checked
   first), DE_POSITION (offset past the length). */
TABDB_API int16_t dmget(int16_t table, int16_t fieldno, uint32_t offset, void *buf, uint32_t size,
                        uint32_t *got);
/* Writes length bytes of text as a new memo at the memo file's next free
   block, moves the next free block in the memo file's header behind it, and
   puts the new block number into field fieldno of the record buffer; the
   record write or append that follows stores it.  Space is never reused:
   a text put over a field that names a memo takes new blocks, and the old
   memo stays in the file, named by no field.  A length of 0 blanks the
   field (no memo) and writes nothing to the memo file.  A shared table
   needs the lock an append needs (dlockfile or dlockcount), as every
   process that writes memos takes the next free block from the header
   under it; with OPEN_AUTOLOCK dmput takes the record-count lock itself,
   gives it back afterwards and locks again the record the caller held
   locked.  The memo file itself is never byte-locked: the table's lock
   stands for it.
   Outputs on failure: the field keeps its old text; blocks written past
   the next free one before the failure are written over by the next put.
   Codes: 0, DE_NULLARG (text with length above 0: checked first),
   DE_FIELDNO, DE_FIELDTYPE (not an M field), DE_BADFUNC (as dmlen), DE_READONLY, DE_VALUE
   (a dBASE III text holding the byte 0x1A, which would end it early),
   DE_NOTLOCKED, DE_MEMOFILE (a next free block inside the header),
   DE_POSITION (the memo would pass the 32-bit file positions), the lock
   and file codes. */
TABDB_API int16_t dmput(int16_t table, int16_t fieldno, const void *text, uint32_t length);

/* ---- Records -------------------------------------------------------------------

   Record numbers count from 1 to the record count.  With the record cache
   (no OPEN_DIRECT) writes reach the file at a write-back: a full cache,
   dflush, dclose.  A write to a shared table needs a lock that covers it:
   the whole file or the record count for an append, either or the
   record's own for an update or a mark; with OPEN_AUTOLOCK the write takes
   it and afterwards releases it and locks again the record the caller held
   locked, and a failure of those shows in the status. */

/* Writes the record buffer: DRPUT_APPEND appends it as a new, live record
   and stores its number in *recno; DRPUT_UPDATE writes it over record
   *recno, its deletion flag as the buffer holds it.
   Outputs on failure: *recno is left alone, and a failed append takes its
   raise of the record count back.
   Codes: 0, DE_NULLARG (recno: checked first), DE_READONLY, DE_BADFUNC
   (another mode), DE_POSITION (a record number outside 1 to the count, or
   a place beyond the 32-bit file positions), DE_NOTLOCKED (shared, no
   covering lock, no OPEN_AUTOLOCK), the lock and file codes. */
TABDB_API int16_t drput(int16_t table, int32_t *recno, uint16_t mode);
/* As drput, after filling the record buffer from a packed record image: the
   deletion flag, then one slot per field in field order, in the typed puts'
   forms, C and D a text and NUL in width + 1 bytes, N and F a double, M a
   uint32_t, L its width in bytes; dates in the date format of dinit when
   its texts have at most 8 characters, else YYYYMMDD.  A NULL image leaves
   the buffer as it is.  A field the image cannot fill ends the write before
   anything is locked or written, the fields before it filled.
   Codes: drput's, and the puts' for the fields (their warnings are the
   status of a write that worked). */
TABDB_API int16_t drputrec(int16_t table, const void *image, int32_t *recno, uint16_t mode);
/* Marks record recno deleted, or live again: the stored record replaces the
   record buffer and is written back only when its flag changes.
   Codes: 0, DE_READONLY, DE_POSITION, DE_NOTLOCKED, the lock and file
   codes. */
TABDB_API int16_t drdelete(int16_t table, int32_t recno);
TABDB_API int16_t drrecall(int16_t table, int32_t recno);
/* Reads record recno into the record buffer; a shared table reads its record
   count again first.  Codes: 0, DW_DELETED (the record is marked deleted,
   and is read all the same), DE_POSITION (recno outside 1 to the count),
   DE_SHORTREAD (the file does not hold the record), the file codes. */
TABDB_API int16_t drget(int16_t table, int32_t recno);
/* As drget, and unpacks the record into a packed image in drputrec's form
   when image is not NULL.  Codes: drget's, and the gets' for the fields. */
TABDB_API int16_t drgetrec(int16_t table, void *image, int32_t recno);

#ifdef __cplusplus
}
#endif

#endif /* TABDB_H */
