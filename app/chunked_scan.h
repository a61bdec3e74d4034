// The default rules' scan of a regular file in chunks: the file is cut at
// line ends, a few threads scan the chunks at once, and their results are
// put together in the input's order into exactly what one pass over the
// input gives.
//
// The rules depend on the order of the values, so a chunk cannot just be
// scanned from a fresh column: for each type a column can enter a chunk
// with (N, D, L or C) the chunk's values are followed from that type, and
// the column's real state then picks the path that applies.  Width and
// integer digits only grow, so a path followed from zero gives them by a
// maximum; so do decimals, which a date sets to 0 only where they are 0
// already.  Two things a path from zero cannot know: whether a column that
// had values before takes a date or logical value as text, and whether
// the widths before push a number past the numeric limits.  The chunk
// keeps what tells them apart; when the real state would take another
// path, that chunk is scanned again from it, in one thread.
//
// Each chunk is read by the line reader and split by the splitter, as the
// one pass reads and splits: the lines, their carriage returns, NUL bytes
// and the byte 26 that ends the input come out the same.
#ifndef TABLOAD_CHUNKED_SCAN_H
#define TABLOAD_CHUNKED_SCAN_H

#include <cstddef>
#include <cstdint>

#include "record_reader.h"
#include "scan.h"
#include "scan_rules.h"

namespace tabload {

enum class Chunked : uint8_t { Done, Declined };

// Reads the input (read by default, a record a line) from its start as the
// default rules' one pass does: the largest field count into count, every
// value into columns; under -H (header) the first record only counts its
// fields.  Declined, with columns, count and the reader's position left in
// no state to use, when chunking does not apply (not enabled, no regular
// file, smaller than chunking asks, no second thread starts) or anything
// fails (memory, a read): the caller then makes the one pass, which meets
// the same failure and tells it as it always does.
Chunked scan_in_chunks(RecordReader &input, bool header, const ScanChunking &chunking,
                       AppArray<scan_rules::Column> &columns, size_t &count);

}  // namespace tabload

#endif
