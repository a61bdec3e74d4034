/* tutorial.c -- the tabdb library in one small program: create a dBASE
   table, append records to it, read them back, and handle an error.

   Build against an installed library with either of
       cc tutorial.c $(pkg-config --cflags --libs tabdb) -o tutorial
       find_package(tabdb) and target_link_libraries(tutorial PRIVATE tabdb::tabdb)
   and run it as  ./tutorial [table.dbf]  (default parts.dbf). */
#include <stdio.h>
#include <string.h>

#include <tabdb.h>

/* Every operation returns a status: 0 success, a positive warning (the work
   was done), or a negative error that stays pending until dseterr(0). */
static int failed(int16_t status, const char *what) {
    if (status >= 0) return 0;
    fprintf(stderr, "%s: error %d: %s\n", what, status, dstrerror(status));
    return 1;
}

struct Part {
    const char *name;
    double qty;
    double price;
    const char *added; /* month/day/two-digit year, the library's default date format */
    char active;       /* T, F, Y or N */
};

static const struct Part parts[] = {
    {"bolt, 6 mm", 120, 0.15, "07/05/94", 'T'},
    {"hinge", 8, 4.5, "12/31/95", 'T'},
    {"washer", 2500, 0.02, "1/2/93", 'N'},
};

static int write_table(const char *path) {
    /* Name (1 to 10 characters), type letter, width, decimals.  dcreate
       settles the fixed widths itself (D 8, L 1) and writes them back here. */
    FieldSpec fields[] = {
        {"NAME", 'C', 20, 0},
        {"QTY", 'N', 6, 0},
        {"PRICE", 'N', 8, 2},
        {"ADDED", 'D', 8, 0},
        {"ACTIVE", 'L', 1, 0},
    };
    int16_t table;
    size_t i;
    if (failed(dcreate(path, 5, fields, 1), "dcreate")) return 1;
    /* Mode 0: dialect 1 (dBASE III), exclusive, read and write, buffered. */
    if (failed(dopen(&table, path, 0), "dopen")) return 1;
    for (i = 0; i < sizeof parts / sizeof parts[0]; i++) {
        int32_t recno;
        /* Typed puts by field name fill the record buffer: a text for C and
           D fields, a double for N, one character for L. */
        dfput(table, "NAME", parts[i].name);
        dfput(table, "QTY", &parts[i].qty);
        dfput(table, "PRICE", &parts[i].price);
        dfput(table, "ADDED", parts[i].added);
        dfput(table, "ACTIVE", &parts[i].active);
        /* A refused put leaves its error pending, so the append fails too:
           checking the append is enough. */
        if (failed(drput(table, &recno, DRPUT_APPEND), "drput")) return 1;
        printf("appended record %ld\n", (long)recno);
    }
    /* The close writes the records still in the cache and the header. */
    return failed(dclose(table), "dclose");
}

static int read_table(const char *path) {
    int16_t table, status;
    int32_t recno;
    char name[21], added[9], other[21];
    double qty, price;
    unsigned char active;
    if (failed(dopen(&table, path, OPEN_READONLY), "dopen")) return 1;
    for (recno = 1;; recno++) {
        status = drget(table, recno);
        if (status == DE_POSITION) { /* past the last record */
            dseterr(0);
            break;
        }
        if (failed(status, "drget")) return 1;
        /* Typed gets give the put's forms back: C keeps its blanks, a date
           comes in the default format, a logical field as 1 or 0. */
        dfget(table, "NAME", name);
        dfget(table, "QTY", &qty);
        dfget(table, "PRICE", &price);
        dfget(table, "ADDED", added);
        status = dfget(table, "ACTIVE", &active);
        if (failed(status, "dfget")) return 1;
        printf("%ld: %s|%6.0f|%8.2f|%s|%s%s\n", (long)recno, name, qty, price, added,
               active ? "yes" : "no", status == DW_DELETED ? " (deleted)" : "");
    }
    /* An error: no field has this name.  It stays pending until cleared. */
    status = dfgets(table, "COLOUR", other);
    printf("dfgets COLOUR: %d, %s\n", status, dstrerror(status));
    printf("still pending: %d\n", dclose(table));
    dseterr(0);
    return failed(dclose(table), "dclose");
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "parts.dbf";
    int result;
    /* 20 handle table entries, flags 0: date format 1, month/day/year. */
    if (failed(dinit(20, 0), "dinit")) return 1;
    result = write_table(path) || read_table(path);
    if (failed(dexit(), "dexit")) return 1;
    return result;
}
