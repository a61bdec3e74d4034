// dmemo: the memo file of a table (see memo.h for its formats): opening it
// beside the table, creating it empty, finding a memo's text in it with
// every position checked against the file's length, and appending a text
// as a new memo.
#include <array>
#include <cstring>

#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dmemo"};

constexpr size_t kMemoPathMax = 4096;  // bytes of a memo file's path, NUL included
constexpr uint32_t kHeaderRead = 24;   // header bytes that hold every format's numbers
constexpr uint32_t kPiece = 0x8000;    // bytes of one file call
constexpr uint32_t kScanPiece = 4096;  // bytes looked at at a time for a terminator
constexpr std::array<uint8_t, 2> kTerminator{kMemoEnd, kMemoEnd};
constexpr uint8_t kBlank = ' ';

// Zero bytes that pad a memo to the end of its last block, and fill a header.
constexpr uint32_t kZeroBytes = 512;
inline constexpr std::array<uint8_t, kZeroBytes> kZeros{};
constexpr size_t kHeadMax = 8;  // bytes of the buffer a memo head is read into or built in

// Every format's created header fits the block of zeros, and its memo head
// the head buffer.
static_assert([] {
    for (const MemoFormat &f : kMemoFormats)
        if (f.header_bytes > kZeroBytes || f.head_bytes > kHeadMax) return false;
    return true;
}());

// The start of a path's extension (its last dot after the last slash), or
// its end when it has none.
size_t extension_at(const char *path) {
    const size_t len = std::strlen(path);
    for (size_t i = len; i > 0; --i) {
        if (path[i - 1] == '/') return len;
        if (path[i - 1] == '.') return i - 1;
    }
    return len;
}

// Whether the table's own extension is written in capitals (".DBF"), which
// makes the capital form of the memo extension the one tried first.
bool extension_upper(const char *path) {
    const char *ext = path + extension_at(path);
    bool upper = false;
    for (const char *c = ext; *c; ++c) {
        if (*c >= 'a' && *c <= 'z') return false;
        if (*c >= 'A' && *c <= 'Z') upper = true;
    }
    return upper;
}

// The table's path with its extension replaced by the format's, in capitals
// when asked.  False when it does not fit.
bool memo_path(const char *path, const MemoFormat &f, bool upper, char *out) {
    const size_t stem = extension_at(path);
    const size_t ext = std::strlen(f.extension);
    if (stem + 1 + ext + 1 > kMemoPathMax) return false;
    std::memcpy(out, path, stem);
    out[stem] = '.';
    for (size_t i = 0; i < ext; ++i)
        out[stem + 1 + i] = upper ? upper_ascii(f.extension[i]) : f.extension[i];
    out[stem + 1 + ext] = '\0';
    return true;
}

uint32_t get32(const MemoFormat &f, const uint8_t *p) { return f.big_endian ? get_be32(p) : get_le32(p); }
void put32(const MemoFormat &f, uint8_t *p, uint32_t v) {
    if (f.big_endian)
        put_be32(p, v);
    else
        put_le32(p, v);
}

// The block size a header gives; 0 when it gives none that can be used.
uint32_t block_size_of(const MemoFormat &f, const uint8_t *header) {
    if (f.block_size_offset < 0) return f.default_block;
    const uint8_t *p = header + f.block_size_offset;
    const uint32_t size = f.big_endian ? get_be16(p) : get_le16(p);
    if (size == 0 && f.zero_block_is_default) return f.default_block;
    return size;
}

// Makes sure the file reaches `end`: a shared memo file may have grown by
// another process's memos since it was last measured.
int16_t reach(TableControl *t, uint64_t end, int site) {
    MemoFile &m = t->memo;
    if (end <= m.length) return 0;
    if (t->is(kOpenShared)) {
        uint32_t len = 0;
        if (hlen(m.handle, &len) < 0) return relay(kModule, site);
        m.length = len;
        if (end <= m.length) return 0;
    }
    return fail(kModule, site, DE_MEMOFILE);
}

// Writes n bytes from p at the file position, a piece at a time.
int16_t write_all(int16_t fh, const uint8_t *p, uint32_t n, int site) {
    while (n > 0) {
        const uint16_t piece = uint16_t(n < kPiece ? n : kPiece);
        if (hwrite(fh, p, piece) < 0) return relay(kModule, site);
        p += piece;
        n -= piece;
    }
    return status_so_far();
}

// Writes n zero bytes at the file position.
int16_t write_zeros(int16_t fh, uint32_t n, int site) {
    while (n > 0) {
        const uint16_t piece = uint16_t(n < kZeroBytes ? n : kZeroBytes);
        if (hwrite(fh, kZeros.data(), piece) < 0) return relay(kModule, site);
        n -= piece;
    }
    return status_so_far();
}

// dBASE III: the text runs up to the first 0x1A, which must come before the
// end of the file.
int16_t scan_terminated(TableControl *t, uint32_t start, uint32_t *length) {
    MemoFile &m = t->memo;
    std::array<uint8_t, kScanPiece> piece;
    uint64_t pos = start;
    for (;;) {
        if (pos >= m.length && reach(t, pos + 1, 212) < 0) return status_so_far();
        const uint64_t left = m.length - pos;
        const uint32_t n = uint32_t(left < kScanPiece ? left : kScanPiece);
        if (memo_read(t, uint32_t(pos), piece.data(), n) < 0) return relay(kModule, 216);
        if (const void *end = std::memchr(piece.data(), kMemoEnd, n)) {
            *length = uint32_t(pos + uint32_t(static_cast<const uint8_t *>(end) - piece.data()) - start);
            return status_so_far();
        }
        pos += n;  // every turn moves on by at least one byte, up to the file's end
    }
}

// A memo file's header as this library creates it.
void fill_header(const MemoFormat &f, std::array<uint8_t, kZeroBytes> &header) {
    header.fill(0);
    put32(f, header.data() + kNextFreeOffset, uint32_t(f.header_bytes / f.created_block));
    if (f.block_size_offset >= 0) {
        uint8_t *p = header.data() + f.block_size_offset;
        if (f.big_endian)
            put_be16(p, f.created_block);
        else
            put_le16(p, f.created_block);
    }
}

}  // namespace

int16_t memo_open(TableControl *t, const char *path, uint16_t mode) {
    MemoFile &m = t->memo;
    if ((t->dialect & kDialectMemo) == 0) return status_so_far();
    const MemoFormat *f = memo_format_of(t->header.version);
    if (!f) return fail(kModule, 104, DE_NOTTABLE);

    char name[kMemoPathMax];
    const bool upper = extension_upper(path);
    bool found = false;
    for (const bool capitals : {upper, !upper}) {
        if (!memo_path(path, *f, capitals, name)) return fail(kModule, 110, DE_NOPATH);
        if (plat::file_exists(name)) {
            found = true;
            break;
        }
    }
    if (!found) return fail(kModule, 115, DE_NOFILE);

    uint8_t flags = 0;
    if (hopen(&m.handle, name, uint16_t(mode & (OPEN_READONLY | OPEN_SHARED)), &flags) < 0)
        return relay(kModule, 120);
    m.format = f;
    if (hlen(m.handle, &m.length) < 0) return relay(kModule, 124);
    if (m.length < f->header_bytes) return fail(kModule, 126, DE_MEMOFILE);
    std::array<uint8_t, kHeaderRead> header{};
    if (hseek(m.handle, 0) < 0) return relay(kModule, 129);
    if (hread(m.handle, header.data(), uint16_t(header.size())) < 0) return relay(kModule, 131);
    m.block_size = block_size_of(*f, header.data());
    if (m.block_size == 0) return fail(kModule, 134, DE_MEMOFILE);
    m.uncommitted = false;
    m.scanned_block = 0;
    return status_so_far();
}

int16_t memo_close(TableControl *t) {
    MemoFile &m = t->memo;
    if (m.handle == -1) return status_so_far();
    if (hclose(m.handle) < 0) return relay(kModule, 141);
    m.handle = -1;
    return status_so_far();
}

int16_t memo_commit(TableControl *t) {
    MemoFile &m = t->memo;
    if (m.handle == -1 || !m.uncommitted) return status_so_far();
    if (hflush(m.handle) < 0) return relay(kModule, 148);
    m.uncommitted = false;
    return status_so_far();
}

int16_t memo_create(const char *path, uint8_t version) {
    const MemoFormat *f = memo_format_of(version);
    if (!f) return fail(kModule, 154, DE_NOTTABLE);
    char name[kMemoPathMax];
    if (!memo_path(path, *f, extension_upper(path), name)) return fail(kModule, 157, DE_NOPATH);
    std::array<uint8_t, kZeroBytes> header;
    fill_header(*f, header);
    int16_t fh = -1;
    if (hcreate(&fh, name) < 0) return relay(kModule, 162);
    if (hwrite(fh, header.data(), f->header_bytes) < 0) {
        const FirstFailure failure(relay(kModule, 164));
        hclose(fh);
        return failure.code();
    }
    if (hclose(fh) < 0) return relay(kModule, 168);
    return status_so_far();
}

int16_t memo_block_of(const uint8_t *at, uint16_t width, uint32_t *block) {
    if (width == kVisualMemoWidth) {
        *block = get_le32(at);
        return status_so_far();
    }
    // Digits with blanks (or the NUL bytes some writers leave) around them.
    size_t i = 0;
    while (i < width && (at[i] == kBlank || at[i] == 0)) ++i;
    uint64_t number = 0;
    for (; i < width && at[i] >= '0' && at[i] <= '9'; ++i) {
        number = number * 10u + uint64_t(at[i] - '0');
        if (number > UINT32_MAX) return fail(kModule, 181, DE_VALUE);
    }
    for (; i < width; ++i)
        if (at[i] != kBlank && at[i] != 0) return fail(kModule, 184, DE_VALUE);
    *block = uint32_t(number);
    return status_so_far();
}

int16_t memo_store_block(uint8_t *at, uint16_t width, uint32_t block) {
    if (width == kVisualMemoWidth) {
        put_le32(at, block);
        return status_so_far();
    }
    std::array<char, 10> digits{};
    size_t count = 0;
    for (uint32_t n = block; n != 0; n /= 10) digits[digits.size() - 1 - count++] = char('0' + n % 10);
    if (count > width) return fail(kModule, 195, DE_VALUE);
    std::memset(at, kBlank, width - count);
    std::memcpy(at + (width - count), digits.data() + (digits.size() - count), count);
    return status_so_far();
}

int16_t memo_read(TableControl *t, uint32_t pos, uint8_t *buf, uint32_t n) {
    const int16_t fh = t->memo.handle;
    if (hseek(fh, pos) < 0) return relay(kModule, 202);
    while (n > 0) {
        const uint16_t piece = uint16_t(n < kPiece ? n : kPiece);
        if (hread(fh, buf, piece) < 0) return relay(kModule, 206);
        buf += piece;
        n -= piece;
    }
    return status_so_far();
}

int16_t memo_locate(TableControl *t, uint32_t block, MemoSpan *span) {
    MemoFile &m = t->memo;
    const MemoFormat &f = *m.format;
    *span = MemoSpan{0, 0};
    if (block == 0) return status_so_far();
    const uint64_t pos = uint64_t(block) * m.block_size;
    // A block inside the header, or beyond the 32-bit positions.
    if (pos < f.header_bytes || pos > kMaxFilePos) return fail(kModule, 226, DE_MEMOFILE);

    if (f.terminated) {
        if (m.scanned_block != block) {
            if (scan_terminated(t, uint32_t(pos), &m.scanned_length) < 0) return relay(kModule, 231);
            m.scanned_block = block;
        }
        *span = MemoSpan{uint32_t(pos), m.scanned_length};
        return status_so_far();
    }

    if (reach(t, pos + f.head_bytes, 238) < 0) return status_so_far();
    std::array<uint8_t, kHeadMax> head{};
    if (memo_read(t, uint32_t(pos), head.data(), f.head_bytes) < 0) return relay(kModule, 241);
    uint32_t length = get32(f, head.data() + 4);
    if (f.length_counts_head) {
        if (std::memcmp(head.data(), f.mark.data(), f.mark.size()) != 0 || length < f.head_bytes)
            return fail(kModule, 245, DE_MEMOFILE);
        length -= f.head_bytes;
    }
    const uint64_t start = pos + f.head_bytes;
    if (reach(t, start + length, 249) < 0) return status_so_far();
    *span = MemoSpan{uint32_t(start), length};
    return status_so_far();
}

int16_t memo_append(TableControl *t, const uint8_t *text, uint32_t n, uint32_t *block) {
    MemoFile &m = t->memo;
    const MemoFormat &f = *m.format;
    // The next free block is read afresh: in a shared file another process
    // may have moved it (under the table lock that every memo write takes).
    std::array<uint8_t, 4> next_bytes{};
    if (hseek(m.handle, kNextFreeOffset) < 0) return relay(kModule, 259);
    if (hread(m.handle, next_bytes.data(), uint16_t(next_bytes.size())) < 0) return relay(kModule, 261);
    const uint32_t next = get32(f, next_bytes.data());
    const uint64_t pos = uint64_t(next) * m.block_size;
    if (pos < f.header_bytes) return fail(kModule, 264, DE_MEMOFILE);

    const uint64_t used = uint64_t(f.head_bytes) + n + (f.terminated ? kTerminator.size() : 0);
    const uint64_t blocks = (used + m.block_size - 1) / m.block_size;
    const uint64_t end = pos + blocks * m.block_size;
    if (end > kMaxFilePos) return fail(kModule, 269, DE_POSITION);

    if (hseek(m.handle, uint32_t(pos)) < 0) return relay(kModule, 271);
    m.uncommitted = true;
    if (f.head_bytes > 0) {
        std::array<uint8_t, kHeadMax> head{};
        if (f.length_counts_head) {
            std::memcpy(head.data(), f.mark.data(), f.mark.size());
            put32(f, head.data() + 4, uint32_t(n + f.head_bytes));
        } else {
            put32(f, head.data(), kFoxProTextType);
            put32(f, head.data() + 4, n);
        }
        if (write_all(m.handle, head.data(), f.head_bytes, 281) < 0) return status_so_far();
    }
    if (write_all(m.handle, text, n, 283) < 0) return status_so_far();
    if (f.terminated && write_all(m.handle, kTerminator.data(), kTerminator.size(), 285) < 0)
        return status_so_far();
    if (write_zeros(m.handle, uint32_t(end - pos - used), 287) < 0) return status_so_far();

    // The header moves on only after the memo is written: a memo cut short
    // by a failure lies in space that the next append writes over.
    put32(f, next_bytes.data(), uint32_t(next + blocks));
    if (hseek(m.handle, kNextFreeOffset) < 0) return relay(kModule, 293);
    if (hwrite(m.handle, next_bytes.data(), uint16_t(next_bytes.size())) < 0) return relay(kModule, 295);
    if (end > m.length) m.length = uint32_t(end);
    // A header whose next free block lay below a memo already read has had
    // that memo written over: its measured length no longer holds.
    m.scanned_block = 0;
    *block = next;
    return status_so_far();
}

}  // namespace tabdb
