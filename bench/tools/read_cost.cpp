// read_cost FILE [PASSES] [WINDOW_KIB]: what reading an input costs, pass
// by pass, five ways: read() in 64 KiB blocks into one buffer, and in
// 256 KiB blocks; fread() of a stream asking for 64 KiB less a line's tail
// each time (what the converter's line reader does: the stream then splits
// each request into a direct read and one of its own 4 KiB buffer); and
// mapped windows of WINDOW_KIB (default 256), each unmapped before the next
// so that the memory stays flat, with and without MAP_POPULATE.  Every
// byte is touched once, a 64-byte line at a time.  Prints the median time
// of a pass for each way.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kLargeBlock = 256 * 1024;
constexpr size_t kTail = 40;  // the piece of a line the line reader keeps in front
constexpr size_t kLine = 64;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

unsigned touch(const char *p, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; i += kLine) sum += static_cast<unsigned char>(p[i]);
    return sum;
}

bool read_pass(int fd, std::vector<char> &buffer, unsigned &sum) {
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) return true;
        sum += touch(buffer.data(), size_t(got));
    }
}

bool stream_pass(std::FILE *stream, std::vector<char> &buffer, unsigned &sum) {
    if (std::fseek(stream, 0, SEEK_SET) != 0) return false;
    for (;;) {
        const size_t got = std::fread(buffer.data() + kTail, 1, buffer.size() - kTail, stream);
        if (got == 0) return !std::ferror(stream);
        sum += touch(buffer.data() + kTail, got);
    }
}

bool map_pass(int fd, off_t size, size_t window, int flags, unsigned &sum) {
    for (off_t at = 0; at < size; at += off_t(window)) {
        const size_t length = size - at < off_t(window) ? size_t(size - at) : window;
        void *p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | flags, fd, at);
        if (p == MAP_FAILED) return false;
        sum += touch(static_cast<const char *>(p), length);
        munmap(p, length);
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_cost FILE [PASSES] [WINDOW_KIB]\n");
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 9;
    const size_t window = (argc > 3 ? size_t(std::atol(argv[3])) : 256) * 1024;
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || passes < 1 || window == 0 || window % 4096 != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE *stream = fdopen(dup(fd), "r");
    if (!stream) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(kBlock), large(kLargeBlock);
    std::vector<double> read_times, large_times, stream_times, map_times, populate_times;
    unsigned sum = 0;
    for (int pass = 0; pass < passes; ++pass) {
        auto start = std::chrono::steady_clock::now();
        if (!read_pass(fd, buffer, sum)) return 1;
        read_times.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (!read_pass(fd, large, sum)) return 1;
        large_times.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (!stream_pass(stream, buffer, sum)) return 1;
        stream_times.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (!map_pass(fd, st.st_size, window, 0, sum)) return 1;
        map_times.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (!map_pass(fd, st.st_size, window, MAP_POPULATE, sum)) return 1;
        populate_times.push_back(seconds_since(start));
    }
    std::printf("%lld bytes, %d passes (checksum %u)\n", static_cast<long long>(st.st_size), passes, sum);
    std::printf("read, 64 KiB blocks:            %.4f s a pass\n", median(read_times));
    std::printf("read, 256 KiB blocks:           %.4f s a pass\n", median(large_times));
    std::printf("fread, 64 KiB less a tail:      %.4f s a pass\n", median(stream_times));
    std::printf("mapped, %zu KiB windows:        %.4f s a pass\n", window / 1024, median(map_times));
    std::printf("mapped and populated windows:   %.4f s a pass\n", median(populate_times));
    std::fclose(stream);
    close(fd);
    return 0;
}
