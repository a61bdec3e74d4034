// The one table of status codes: every code the library can return, its name
// and its meaning.  dstrerror reads it, and so do the tests that check the
// public constants against it.
#ifndef TABDB_CODES_H
#define TABDB_CODES_H

#include <array>
#include <cstdint>

#include "include/tabdb.h"

namespace tabdb {

struct CodeInfo {
    int16_t code;
    const char *name;
    const char *text;
};

inline constexpr std::array<CodeInfo, 40> kCodes{{
    {0, "OK", "success"},
    {DE_SHORTWRITE, "DE_SHORTWRITE", "fewer bytes were written than asked (the disk is full)"},
    {DE_SHORTREAD, "DE_SHORTREAD", "fewer bytes were read than asked (the end of the file came first)"},
    {DE_NOMEM, "DE_NOMEM", "a memory allocation failed"},
    {DE_POSITION, "DE_POSITION", "a seek missed its position, or a record number is 0 or beyond the record count"},
    {DE_NOFILE, "DE_NOFILE", "the file does not exist"},
    {DE_SYNTAX, "DE_SYNTAX", "syntax error in an index-key expression"},
    {DE_NOHANDLE, "DE_NOHANDLE", "no handle is free"},
    {DE_BADFUNC, "DE_BADFUNC", "the function, mode or code asked for is not supported"},
    {DE_BADHANDLE, "DE_BADHANDLE", "the handle is not valid"},
    {DE_NONAME, "DE_NONAME", "the file name is empty"},
    {DE_BADDATE, "DE_BADDATE", "a date, or a date text, is not valid in the format asked for"},
    {DE_NOTTABLE, "DE_NOTTABLE", "the table is not of a usable kind"},
    {DE_HDRLEN, "DE_HDRLEN", "the header length of the table file does not fit its field descriptors"},
    {DE_HDRDATE, "DE_HDRDATE", "the last-update date in the table header is not valid"},
    {DE_NULLARG, "DE_NULLARG", "a pointer argument that the operation needs is missing"},
    {DE_FIELDNO, "DE_FIELDNO", "a field count or a field number is out of range"},
    {DE_FIELDNAME, "DE_FIELDNAME", "a field name is empty or longer than 10 characters, or no field has that name"},
    {DE_WIDTH, "DE_WIDTH", "a field width is out of range"},
    {DE_DECIMALS, "DE_DECIMALS", "a number of decimals is out of range"},
    {DE_FIELDTYPE, "DE_FIELDTYPE", "a field type is not allowed"},
    {DE_RECLEN, "DE_RECLEN", "the record length is above the dialect's limit or is not the sum of the field widths"},
    {DE_VALUE, "DE_VALUE", "a value is not valid for its field, or too large for it"},
    {DE_HDRFLAG, "DE_HDRFLAG", "the table flags byte of the header is neither 0 nor 1"},
    {DE_READONLY, "DE_READONLY", "a write to a table opened for reading only"},
    {DE_LOCKED, "DE_LOCKED", "the byte range is locked by another process"},
    {DE_SHAREBUF, "DE_SHAREBUF", "the system's table of file-sharing locks is full"},
    {DE_NOPATH, "DE_NOPATH", "the path does not exist"},
    {DE_ACCESS, "DE_ACCESS", "access denied"},
    {DE_ACCESSMODE, "DE_ACCESSMODE", "the access mode of an open is not valid"},
    {DE_NOTLOCKED, "DE_NOTLOCKED", "a write to a shared table that does not hold the lock the write needs"},
    {DE_FOREIGN, "DE_FOREIGN", "file handles from 20 up that the library did not open are still open"},
    {DE_BADKIND, "DE_BADKIND", "an object kind outside 1 to 7"},
    {DW_DELETED, "DW_DELETED", "the record just read is marked deleted"},
    {DW_BLANKDATE, "DW_BLANKDATE", "the date text is blank"},
    {DW_TRUNCATED, "DW_TRUNCATED", "a text was longer than its field and was cut to the field width"},
    {DW_ROUNDED, "DW_ROUNDED", "a number was changed by fitting it to its field's decimals"},
    {DW_FILELEN, "DW_FILELEN", "the table file's length does not match its header; the table is open"},
    {DW_NOFLUSH, "DW_NOFLUSH", "a flush was asked of a table in direct mode; nothing was done"},
    {DE_PLATFORM, "DE_PLATFORM", "an operating-system error on a file call"},
}};

// The row of a code, or nullptr.  Codes DE_PLATFORM + n (n from 1 to 255)
// have no row of their own; dstrerror words them from the DOS error table.
const CodeInfo *code_info(int16_t code);

}  // namespace tabdb

#endif
