// commit_cost: what one write-back of the record cache costs with each way
// of committing the file.  A write-back, as the table library does it,
// writes a block of records behind the last one (the file grows), commits,
// and then writes the 4-byte record count at offset 4, which the next
// write-back's commit makes durable.  This program repeats that on
// a fresh file in each folder given and reports, per commit call, the median
// and 90th percentile of the commit alone and of the whole write-back.
//
//   commit_cost [-n COUNT] [-r RECLEN] [-c RECORDS] [-R ROUNDS] [-v VARIANT] DIR...
//
// The calls take turns: each round runs every call on a fresh file for
// COUNT / ROUNDS write-backs, so a drift of the machine's state (the
// journal, other load) spreads over all of them alike.
//
// A commit must put the data written and the file's length on stable
// storage.  fsync and fdatasync both do (fdatasync skips only metadata that
// retrieval does not need, such as the modification time; a grown length is
// always written).  sync_file_range alone writes no metadata and flushes no
// disk cache, so it does not: it is shown for comparison only, as is "none".
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Variant { None, Fsync, Fdatasync, RangeThenFdatasync, RangeOnly, OpenDsync };

struct VariantInfo {
    Variant variant;
    std::string_view name;
    bool durable;  // puts data and length on stable storage
};

constexpr std::array<VariantInfo, 6> kVariants{{
    {Variant::None, "none", false},
    {Variant::Fsync, "fsync", true},
    {Variant::Fdatasync, "fdatasync", true},
    {Variant::RangeThenFdatasync, "sync_file_range+fdatasync", true},
    {Variant::RangeOnly, "sync_file_range", false},
    {Variant::OpenDsync, "O_DSYNC writes", true},
}};

constexpr off_t kHeaderBytes = 225;  // a 6-field table's header
constexpr off_t kCountOffset = 4;
constexpr int kWarmup = 20;

struct Options {
    int count = 2000;
    int reclen = 52;
    int records = 9;
    int rounds = 5;
    std::string only;
};

// Samples of one call, pooled over the rounds, in microseconds.
struct Samples {
    std::vector<double> commits;
    std::vector<double> writebacks;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

bool commit(int fd, Variant variant, off_t from, off_t length) {
    switch (variant) {
    case Variant::None:
    case Variant::OpenDsync: return true;
    case Variant::Fsync: return ::fsync(fd) == 0;
    case Variant::Fdatasync: return ::fdatasync(fd) == 0;
    case Variant::RangeThenFdatasync:
        return ::sync_file_range(fd, from, length,
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                     SYNC_FILE_RANGE_WAIT_AFTER) == 0 &&
               ::fdatasync(fd) == 0;
    case Variant::RangeOnly:
        return ::sync_file_range(fd, from, length,
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                     SYNC_FILE_RANGE_WAIT_AFTER) == 0;
    }
    return false;
}

bool run(const std::string &dir, const VariantInfo &v, int writebacks, const Options &o,
         Samples *out) {
    std::string path = dir + "/commit_cost.tmp";
    int flags = O_RDWR | O_CREAT | O_TRUNC | (v.variant == Variant::OpenDsync ? O_DSYNC : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "commit_cost: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<char> header(static_cast<size_t>(kHeaderBytes), 0);
    std::vector<char> block(static_cast<size_t>(o.reclen) * static_cast<size_t>(o.records), ' ');
    bool ok = ::pwrite(fd, header.data(), header.size(), 0) == kHeaderBytes && ::fsync(fd) == 0;
    off_t end = kHeaderBytes;
    uint32_t count = 0;
    for (int i = 0; ok && i < kWarmup + writebacks; ++i) {
        auto t0 = Clock::now();
        ok = ::pwrite(fd, block.data(), block.size(), end) == static_cast<ssize_t>(block.size());
        auto t1 = Clock::now();
        ok = ok && commit(fd, v.variant, end, static_cast<off_t>(block.size()));
        auto t2 = Clock::now();
        count += static_cast<uint32_t>(o.records);
        ok = ok && ::pwrite(fd, &count, sizeof count, kCountOffset) == sizeof count;
        auto t3 = Clock::now();
        end += static_cast<off_t>(block.size());
        if (i >= kWarmup) {
            out->commits.push_back(micros(t2 - t1));
            out->writebacks.push_back(micros(t3 - t0));
        }
    }
    ::close(fd);
    ::unlink(path.c_str());
    if (!ok) {
        std::fprintf(stderr, "commit_cost: %s in %s failed: %s\n", std::string(v.name).c_str(),
                     dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

std::string fs_name(const std::string &dir) {
    struct statfs s {};
    if (::statfs(dir.c_str(), &s) != 0) return "?";
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlay";
    default: return "other";
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: commit_cost [-n COUNT] [-r RECLEN] [-c RECORDS] [-R ROUNDS] [-v VARIANT] "
                 "DIR...\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        std::string_view opt = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (opt == "-n" && v > 0) {
            o.count = v;
        } else if (opt == "-r" && v > 0) {
            o.reclen = v;
        } else if (opt == "-c" && v > 0) {
            o.records = v;
        } else if (opt == "-R" && v > 0) {
            o.rounds = v;
        } else if (opt == "-v") {
            o.only = argv[i + 1];
        } else {
            return usage();
        }
    }
    if (i >= argc) return usage();
    std::printf("write-back: %d records of %d bytes and the count; %d write-backs per call in %d "
                "rounds\n",
                o.records, o.reclen, o.count, o.rounds);
    std::printf("%-6s %-26s %-8s %10s %10s %13s %13s  %s\n", "fs", "commit", "durable",
                "median us", "p90 us", "wb median us", "wb p90 us", "folder");
    bool ok = true;
    int per_round = std::max(1, o.count / o.rounds);
    for (; i < argc; ++i) {
        std::string dir = argv[i];
        std::array<Samples, kVariants.size()> samples;
        for (int round = 0; round < o.rounds; ++round) {
            for (size_t k = 0; k < kVariants.size(); ++k) {
                size_t n = (k + static_cast<size_t>(round)) % kVariants.size();
                const VariantInfo &v = kVariants[n];
                if (!o.only.empty() && o.only != v.name) continue;
                ok = run(dir, v, per_round, o, &samples[n]) && ok;
            }
        }
        for (size_t n = 0; n < kVariants.size(); ++n) {
            const Samples &s = samples[n];
            if (s.commits.empty()) continue;
            std::printf("%-6s %-26s %-8s %10.1f %10.1f %13.1f %13.1f  %s\n", fs_name(dir).c_str(),
                        std::string(kVariants[n].name).c_str(), kVariants[n].durable ? "yes" : "no",
                        percentile(s.commits, 0.5), percentile(s.commits, 0.9),
                        percentile(s.writebacks, 0.5), percentile(s.writebacks, 0.9), dir.c_str());
        }
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
