// tabfloor: the least work a converter of this kind can do, as a yardstick.
// It reads the input three times with a plain C line splitter (getline, then
// one walk over the line counting delimiters), as the converter reads it in
// its two scan passes and its load, and then writes a file of the output's
// size once, in large writes, with one fdatasync at the end so that the data
// is on stable storage as the converter's is when it ends.
//
//   tabfloor INPUT OUTPUT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kPasses = 3;
constexpr size_t kChunk = 1 << 16;

struct Totals {
    long lines = 0;
    long fields = 0;
    long bytes = 0;
};

bool split_pass(FILE *in, Totals *t) {
    std::rewind(in);
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, in)) > 0) {
        ++t->lines;
        long fields = 1;
        for (ssize_t i = 0; i < n; ++i) {
            if (line[i] == ',') ++fields;
        }
        t->fields += fields;
        t->bytes += n;
    }
    bool ok = !std::ferror(in);
    std::free(line);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tabfloor INPUT OUTPUT BYTES\n");
        return 2;
    }
    char *end = nullptr;
    long long bytes = std::strtoll(argv[3], &end, 10);
    if (*end || bytes < 0) {
        std::fprintf(stderr, "tabfloor: bad byte count %s\n", argv[3]);
        return 2;
    }
    FILE *in = std::fopen(argv[1], "r");
    if (!in) {
        std::fprintf(stderr, "tabfloor: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    Totals t;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!split_pass(in, &t)) {
            std::fprintf(stderr, "tabfloor: read error\n");
            return 1;
        }
    }
    std::fclose(in);

    int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "tabfloor: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::vector<char> chunk(kChunk, ' ');
    for (long long left = bytes; left > 0;) {
        size_t n = left < static_cast<long long>(kChunk) ? static_cast<size_t>(left) : kChunk;
        ssize_t w = ::write(fd, chunk.data(), n);
        if (w <= 0) {
            std::fprintf(stderr, "tabfloor: write failed: %s\n", std::strerror(errno));
            return 1;
        }
        left -= w;
    }
    if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
        std::fprintf(stderr, "tabfloor: commit failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("%ld lines, %ld fields, %ld bytes read; %lld bytes written\n", t.lines, t.fields,
                t.bytes, bytes);
    return 0;
}
