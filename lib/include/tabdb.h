/* tabdb.h -- the public interface of the tabdb dBASE table library.

   Conventions, which hold for every operation below unless its entry says
   otherwise:

   1. Every operation returns a signed 16-bit status and leaves the same value
      in the library-wide last-error code (read it with dgeterr).  0 is
      success, a positive value is a warning (the work was done, with a
      remark: the DW_ codes), a negative value is an error (the DE_ codes).
   2. A negative last-error code is pending: it makes every later operation
      refuse to work and return that code, until the caller clears it with
      dseterr(0).  Warnings never block.  dinit and dexit clear it when they
      succeed.
   3. Results travel through caller-supplied addresses; a missing address
      fails with DE_NULLARG.  Outputs are written only on success unless an
      entry says otherwise.
   4. Tables are addressed by table handle, a small index handed out by dopen.
      File handles (the h* operations) are the platform's handle numbers, -1
      for none.
   5. When tracing is on (dtrace), every failure site appends one line
      "module\tsite\tcode\n" to the trace file, innermost first.
   6. The library is single-threaded and not reentrant.  Other processes may
      share a table only through OPEN_SHARED and the lock operations.
   7. The header is plain C: it compiles as C99 and as C++, and nothing in it
      throws. */
#ifndef TABDB_H
#define TABDB_H

#include <stdint.h>

/* Marks the library's operations: the shared library exports exactly these
   names, under the ELF symbol version TABDB_1.0. */
#define TABDB_API

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */

enum {
    DE_SHORTWRITE = -1,   /* fewer bytes were written than asked (disk full) */
    DE_SHORTREAD = -2,    /* fewer bytes were read than asked (end of file) */
    DE_NOMEM = -3,        /* a memory allocation failed */
    DE_POSITION = -4,     /* a seek missed its position; record number out of range */
    DE_NOFILE = -5,       /* the file does not exist */
    DE_SYNTAX = -7,       /* syntax error in an index-key expression */
    DE_NOHANDLE = -8,     /* no registry slot or no file handle is free */
    DE_BADFUNC = -12,     /* function, mode or code not supported */
    DE_BADHANDLE = -13,   /* not a valid file or table handle */
    DE_NONAME = -14,      /* the file name is empty */
    DE_BADDATE = -15,     /* a date or date text is not valid */
    DE_NOTTABLE = -18,    /* not a table of a usable kind */
    DE_HDRLEN = -19,      /* header length does not fit the descriptors */
    DE_HDRDATE = -20,     /* the header's last-update date is not valid */
    DE_NULLARG = -21,     /* a needed pointer argument is missing */
    DE_FIELDNO = -27,     /* field count or field number out of range */
    DE_FIELDNAME = -28,   /* field name empty, too long, or not found */
    DE_WIDTH = -29,       /* field width out of range */
    DE_DECIMALS = -30,    /* number of decimals out of range */
    DE_FIELDTYPE = -31,   /* field type not allowed */
    DE_RECLEN = -32,      /* record length over the limit or not the sum of widths */
    DE_VALUE = -33,       /* value not valid for its field, or too large */
    DE_HDRFLAG = -35,     /* table flags byte neither 0 nor 1 */
    DE_READONLY = -36,    /* write to a table opened read only */
    DE_LOCKED = -37,      /* the byte range is locked by another process */
    DE_SHAREBUF = -38,    /* the system's table of sharing locks is full */
    DE_NOPATH = -39,      /* the path does not exist */
    DE_ACCESS = -40,      /* access denied */
    DE_ACCESSMODE = -41,  /* the access mode of an open is not valid */
    DE_NOTLOCKED = -42,   /* write to a shared table without the lock it needs */
    DE_FOREIGN = -45,     /* at dexit, handles from 20 up not opened by the library are open */
    DE_BADKIND = -56,     /* registry object kind outside 1 to 7 */
    DE_PLATFORM = -16384  /* DE_PLATFORM + n: any other platform error n */
};

enum {
    DW_DELETED = 1,    /* the record just read is marked deleted */
    DW_BLANKDATE = 2,  /* the date text is blank; year, month and day are 0 */
    DW_TRUNCATED = 5,  /* a text was cut to its field's width */
    DW_ROUNDED = 6,    /* a number was rounded to its field's decimals */
    DW_FILELEN = 7,    /* the file length does not match the header; table open */
    DW_NOFLUSH = 8     /* flush of a table in direct mode; nothing done */
};

/* ---- Mode bits ----------------------------------------------------------- */

#define OPEN_READONLY 0x0100    /* dopen: read only; writes fail with DE_READONLY */
#define OPEN_DIRECT 0x0200      /* dopen: no record cache, every write goes to the file */
#define OPEN_SHARED 0x0400      /* dopen: other processes may open it; writes need locks */
#define OPEN_AUTOLOCK 0x0800    /* dopen: implies DIRECT and SHARED; writes lock themselves */
#define OPEN_NOCOMMIT 0x1000    /* dopen: cache write-backs do not commit the file; dflush
                                   and dclose commit once.  Faster; a power failure can lose
                                   what the disk had not stored yet (as in direct mode, only
                                   what dflush or dclose committed is promised; tabdb(3)). */
#define CREATE_TABLEFLAG 0x0200 /* dcreate: write 1 into the header's table flags byte */
#define DINIT_BIGTABLE 0x01     /* dinit flags: enlarge the process's handle table */
#define HLOCK_LOCK 0
#define HLOCK_UNLOCK 1
#define DRPUT_APPEND 0       /* drput mode: append a new record */
#define DRPUT_UPDATE 0x0100  /* drput mode: rewrite the record whose number is given */

/* ---- Shared types -------------------------------------------------------- */

/* One field's description.  type holds the type letter (C, D, F, L, M, N) in
   its low byte, high byte 0. */
typedef struct FieldSpec {
    char name[12];
    uint16_t type;
    int16_t width;
    int16_t decimals;
} FieldSpec;

/* Record length (deletion flag included), field count, and the address of
   the table's current record buffer, valid until the table is closed. */
typedef struct RecordInfo {
    int16_t reclen;
    int16_t fieldcount;
    unsigned char *recbuf;
} RecordInfo;

/* ---- Runtime: errors, trace, version ------------------------------------- */

TABDB_API int16_t dgeterr(void);
TABDB_API void dseterr(int16_t code);
/* Copies the 15-character version text and its NUL into buf (16 bytes). */
TABDB_API int16_t dversion(char *buf);
/* Switches tracing on (non-zero) or off and stores the trace path; returns
   the last-error code unchanged. */
TABDB_API int16_t dtrace(int16_t on, const char *path);
/* The meaning of a status code, or of an unknown one; never NULL. */
TABDB_API const char *dstrerror(int16_t code);

/* ---- Runtime: start, stop, selection -------------------------------------- */

/* Starts the library with a registry of (handle table entries - 5) slots.
   flags: low byte the date format (1 to 15, else 1); DINIT_BIGTABLE enlarges
   the handle table to maxhandles.  0, DE_BADHANDLE (maxhandles < 5) or
   DE_NOMEM. */
TABDB_API int16_t dinit(int16_t maxhandles, uint16_t flags);
/* Closes every table still open, restores the handle table; 0 or DE_FOREIGN. */
TABDB_API int16_t dexit(void);
/* Makes a table current; the pending code, DE_BADHANDLE or 0. */
TABDB_API int16_t dslock(int16_t table);

/* ---- File handles --------------------------------------------------------- */

TABDB_API int16_t hcreate(int16_t *fh, const char *path);
/* mode: OPEN_READONLY and OPEN_SHARED are read; flags: the table flags byte,
   bit 0 (read only) and bit 2 (shared) are updated.  *fh is -1 on failure. */
TABDB_API int16_t hopen(int16_t *fh, const char *path, uint16_t mode, uint8_t *flags);
TABDB_API int16_t hclose(int16_t fh);
TABDB_API int16_t hread(int16_t fh, void *buf, uint16_t n);
TABDB_API int16_t hwrite(int16_t fh, const void *buf, uint16_t n);
TABDB_API int16_t hseek(int16_t fh, uint32_t pos);
TABDB_API int16_t htell(int16_t fh, uint32_t *pos);
TABDB_API int16_t hlen(int16_t fh, uint32_t *len);
/* Commits the file's data and length, and at the first commit of a file that
   hcreate made, its directory entry. */
TABDB_API int16_t hflush(int16_t fh);
TABDB_API int16_t hlock(int16_t fh, uint8_t mode, uint32_t offset, uint32_t length);

/* ---- Dates ---------------------------------------------------------------- */

/* Writes the date as text in format 1 to 15 (at most 10 characters + NUL). */
TABDB_API int16_t cdi2s(char *text, int16_t format, int16_t year, int16_t month, int16_t day);
/* Reads a date text in format 1 to 15; DW_BLANKDATE with zeros for a blank. */
TABDB_API int16_t cds2i(int16_t *year, int16_t *month, int16_t *day, const char *text,
                        int16_t format);
/* Today's local date; weekday 0 is Sunday. */
TABDB_API int16_t cdiget(int16_t *year, int16_t *month, int16_t *day, int16_t *weekday);
/* 1 for a leap year of the Gregorian calendar, else 0. */
TABDB_API int16_t is_leap_year(int16_t year);

/* ---- Tables ---------------------------------------------------------------- */

/* dialect: 1 to 9, optionally | CREATE_TABLEFLAG.  Completes fields in place. */
TABDB_API int16_t dcreate(const char *path, int16_t count, FieldSpec *fields, uint16_t dialect);
/* mode: dialect in the low byte (0 is 1) | OPEN_* bits.  0 or DW_FILELEN when
   open; *table is -1 when a failure came after the argument check. */
TABDB_API int16_t dopen(int16_t *table, const char *path, uint16_t mode);
/* Writes the record cache, the end-of-file marker and the date, commits what
   was written since the last commit, and closes.  0: every record written is
   counted and on the disk. */
TABDB_API int16_t dclose(int16_t table);
/* Writes the record cache and commits it with the record count (0: every
   record written is counted and on the disk); DW_NOFLUSH in direct mode. */
TABDB_API int16_t dflush(int16_t table);
/* Re-reads the record count of a shared table. */
TABDB_API int16_t dhget(int16_t table);
/* Fills one FieldSpec per field (room for drinfo's field count). */
TABDB_API int16_t dfinfo(int16_t table, int16_t *maxwidth, FieldSpec *fields);
TABDB_API int16_t drinfo(int16_t table, RecordInfo *info);

/* ---- Locks (shared tables only; no-ops otherwise) ------------------------ */

TABDB_API int16_t dlockfile(int16_t table);
TABDB_API int16_t dlockcount(int16_t table);
TABDB_API int16_t dlockrec(int16_t table, int32_t recno);
TABDB_API int16_t dunlock(int16_t table);

/* ---- Fields ----------------------------------------------------------------- */

TABDB_API int16_t dfnam2no(int16_t table, int16_t *fieldno, const char *name);
/* name: at least 11 bytes. */
TABDB_API int16_t dfno2nam(int16_t table, char *name, int16_t fieldno);
TABDB_API int16_t dfver(int16_t table, int16_t fieldno);
/* Typed puts take the field's form: text for C and D, double for N and F,
   one char for L, uint32_t for M.  Text puts store the text as C does. */
TABDB_API int16_t dfput(int16_t table, const char *name, const void *value);
TABDB_API int16_t dfputs(int16_t table, const char *name, const char *text);
TABDB_API int16_t dfputno(int16_t table, int16_t fieldno, const void *value);
TABDB_API int16_t dfputsno(int16_t table, int16_t fieldno, const char *text);
/* Typed gets give the same forms (L: 1, 0 or '?'; M: int32_t); text gets give
   the stored characters and a NUL (width + 1 bytes). */
TABDB_API int16_t dfget(int16_t table, const char *name, void *value);
TABDB_API int16_t dfgets(int16_t table, const char *name, char *text);
TABDB_API int16_t dfgetno(int16_t table, int16_t fieldno, void *value);
TABDB_API int16_t dfgetsno(int16_t table, int16_t fieldno, char *text);

/* ---- Records ---------------------------------------------------------------- */

/* mode DRPUT_APPEND stores the new record number in *recno; DRPUT_UPDATE
   rewrites record *recno. */
TABDB_API int16_t drput(int16_t table, int32_t *recno, uint16_t mode);
/* As drput, after filling the record buffer from a packed record image. */
TABDB_API int16_t drputrec(int16_t table, const void *image, int32_t *recno, uint16_t mode);
TABDB_API int16_t drdelete(int16_t table, int32_t recno);
TABDB_API int16_t drrecall(int16_t table, int32_t recno);
/* Reads a record into the record buffer; DW_DELETED for a deleted one. */
TABDB_API int16_t drget(int16_t table, int32_t recno);
TABDB_API int16_t drgetrec(int16_t table, void *image, int32_t recno);

#ifdef __cplusplus
}
#endif

#endif /* TABDB_H */
