/* Loads the shared library at run time, as a plug-in host or a language's
   foreign-function interface does, and makes a table through it: create,
   append, read back.  In such a process the program and the C library come
   before libtabdb in the global scope, so this is where an internal call
   left to the dynamic linker would reach another definition of its name:
   this program exports one of every operation (impostors.c), and the C
   library has its own hcreate.  tabdb.h gives the types; every call goes
   through a pointer from dlvsym.
     dlopen_test LIBRARY */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tabdb.h"

static void *library;
extern int tabdb_impostor_calls;

/* The library's own definition of an operation, under its version. */
static void *operation(const char *name) {
    void *address = dlvsym(library, name, "TABDB_1.0");
    if (!address) {
        fprintf(stderr, "no %s@TABDB_1.0: %s\n", name, dlerror());
        exit(1);
    }
    return address;
}

static int failures;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        failures++;
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dlopen_test LIBRARY\n");
        return 2;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    int16_t (*p_dinit)(int16_t, uint16_t) = operation("dinit");
    int16_t (*p_dexit)(void) = operation("dexit");
    int16_t (*p_dcreate)(const char *, int16_t, FieldSpec *, uint16_t) = operation("dcreate");
    int16_t (*p_dopen)(int16_t *, const char *, uint16_t) = operation("dopen");
    int16_t (*p_dclose)(int16_t) = operation("dclose");
    int16_t (*p_dfput)(int16_t, const char *, const void *) = operation("dfput");
    int16_t (*p_dfgets)(int16_t, const char *, char *) = operation("dfgets");
    int16_t (*p_drput)(int16_t, int32_t *, uint16_t) = operation("drput");
    int16_t (*p_drget)(int16_t, int32_t) = operation("drget");
    void (*p_dseterr)(int16_t) = operation("dseterr");
    const char *(*p_dstrerror)(int16_t) = operation("dstrerror");

    /* An operation added since the first release has the node of its own. */
    expect(dlvsym(library, "dversions", "TABDB_1.1") != NULL, "dversions@TABDB_1.1");
    expect(dlvsym(library, "dversions", "TABDB_1.0") == NULL, "no dversions@TABDB_1.0");

    /* The hazard is there: the process's first hcreate is not the library's. */
    expect(dlsym(RTLD_DEFAULT, "hcreate") != operation("hcreate"), "the process's hcreate is another one");

    char path[] = "/tmp/dlopen_test_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    FieldSpec fields[2];
    memset(fields, 0, sizeof fields);
    strcpy(fields[0].name, "NAME");
    fields[0].type = 'C';
    fields[0].width = 10;
    strcpy(fields[1].name, "QTY");
    fields[1].type = 'N';
    fields[1].width = 5;

    expect(p_dinit(20, 0) == 0, "dinit");
    const int16_t created = p_dcreate(path, 2, fields, 1);
    if (created != 0) fprintf(stderr, "dcreate: %d, %s\n", created, p_dstrerror(created));
    expect(created == 0, "dcreate");

    int16_t table = -1;
    int32_t recno = 0;
    const double qty[] = {120, -8};
    const char *names[] = {"bolt", "hinge"};
    expect(p_dopen(&table, path, 0) == 0, "dopen");
    for (int i = 0; i < 2; i++) {
        expect(p_dfput(table, "NAME", names[i]) == 0, "dfput NAME");
        expect(p_dfput(table, "QTY", &qty[i]) == 0, "dfput QTY");
        expect(p_drput(table, &recno, DRPUT_APPEND) == 0 && recno == i + 1, "drput");
    }
    expect(p_dclose(table) == 0, "dclose");

    const char *stored[][2] = {{"bolt      ", "  120"}, {"hinge     ", "   -8"}};
    char text[11];
    expect(p_dopen(&table, path, OPEN_READONLY) == 0, "dopen read only");
    for (int i = 0; i < 2; i++) {
        expect(p_drget(table, i + 1) == 0, "drget");
        expect(p_dfgets(table, "NAME", text) == 0 && strcmp(text, stored[i][0]) == 0, "NAME read back");
        expect(p_dfgets(table, "QTY", text) == 0 && strcmp(text, stored[i][1]) == 0, "QTY read back");
    }
    expect(p_drget(table, 3) == DE_POSITION, "no record 3");
    p_dseterr(0);
    expect(p_dclose(table) == 0, "dclose");
    expect(p_dexit() == 0, "dexit");

    /* 32 header + 2 descriptors + terminator + 2 records of 16 + marker. */
    FILE *f = fopen(path, "rb");
    long size = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (f) fclose(f);
    expect(size == 32 + 2 * 32 + 1 + 2 * 16 + 1, "file length");
    expect(tabdb_impostor_calls == 0, "no call reached the program's definitions of the names");
    unlink(path);
    dlclose(library);
    printf("%s\n", failures ? "dlopen round trip failed" : "dlopen round trip: 1 passed, 0 failed");
    return failures ? 1 : 0;
}
