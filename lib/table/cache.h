// The record cache of an open table: a block of consecutive records held in
// memory between the file and the record buffer, and the operations that
// fill it, change it and write it back.  Every field of RecordCache is
// changed here and nowhere else; a table opened in direct mode has none.
#ifndef TABDB_TABLE_CACHE_H
#define TABDB_TABLE_CACHE_H

#include <cstddef>
#include <cstdint>

namespace tabdb {

struct TableControl;

struct RecordCache {
    uint8_t *records;  // cap slots of reclen bytes; nullptr in direct mode
    int32_t first;     // the record number held in slot 0
    int16_t cap;       // slots
    int16_t count;     // slots in use, from slot 0
    bool dirty;        // a slot was changed or filled since the last load or write-back
    bool appended;     // the changed slots include records behind the file's count

    // Whether record n is in a slot in use.
    bool holds(int32_t n) const {
        return count > 0 && n >= first && int64_t(n) < int64_t(first) + count;
    }
    // The slot of record n, which holds() answers for.
    uint8_t *slot(int32_t n, uint16_t reclen) const {
        return records + size_t(n - first) * reclen;
    }
};

// Sizes and allocates the cache of a table whose header is read: 8 records,
// fewer when they pass 16384 bytes (but always one), more when they stay
// below 512 bytes.  Empty afterwards.
int16_t cache_open(TableControl *t);
// Frees the cache's memory; the cache is empty and has no slots afterwards.
void cache_free(TableControl *t);
// Stores in *slot the slot of record recno (1 to reccount): a hit, or a load
// of the block that starts at it (a cache load or the rest of the table),
// after a dirty cache is written back.  A block that fails to read leaves
// the cache empty.
int16_t cache_slot(TableControl *t, int32_t recno, uint8_t **slot);
// Copies record (reclen bytes) over the slot of record recno, loaded for it.
int16_t cache_update(TableControl *t, int32_t recno, const uint8_t *record);
// Takes record (reclen bytes) as the new record recno behind the last one:
// it joins the cache when it follows the cached records and there is room;
// otherwise the cache is written back first and the record starts a new load.
int16_t cache_append(TableControl *t, int32_t recno, const uint8_t *record);
// Writes a dirty cache back in the durable order; see cache.cpp.
int16_t cache_write_back(TableControl *t);
// Empties a clean cache, so that the next read fetches from the file.
void cache_forget(TableControl *t);

}  // namespace tabdb

#endif
