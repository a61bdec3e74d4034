// tabgen: writes a deterministic, realistic delimited input for the
// benchmarks.  The same shape and seed give the same bytes on every machine:
// the random numbers come from a fixed generator of our own (the standard
// library's distributions differ between implementations).
//
//   tabgen SHAPE [OUTPUT]          SHAPE: 6x100k, 6x1m, 40x200k, 2gib
//   tabgen -c COLUMNS -n LINES [-s SEED] [-l] [OUTPUT]
//
// Columns cycle through six kinds: integers, decimals, dates (m/d/yy),
// logicals, text with spaces, and quoted text with commas and doubled
// quotes; every kind has a few empty cells.  The numeric, date and logical
// columns only ever hold values their type can store, so the converter's
// scan keeps them N, D and L.  With -l (and in the 2gib shape) the first
// line's text cell is 250 characters long, which makes every record wide and
// the table large while the input stays small.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast and fully specified.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    uint64_t below(uint64_t n) { return next() % n; }
    bool percent(unsigned p) { return below(100) < p; }
    template <typename T, size_t N>
    const T &pick(const std::array<T, N> &items) {
        return items[below(N)];
    }

private:
    uint64_t state_;
};

enum class Kind { Integer, Decimal, Date, Logical, Text, Quoted };
constexpr std::array<Kind, 6> kCycle{Kind::Integer, Kind::Decimal, Kind::Date,
                                     Kind::Logical, Kind::Text,    Kind::Quoted};

// Longest value of the two text kinds; with the numeric and date widths this
// gives the 6-column shape a 52-byte record.
constexpr size_t kTextMax = 11;
constexpr size_t kQuotedMax = 13;
constexpr size_t kLongText = 250;
constexpr unsigned kEmptyPercent = 2;

constexpr std::array<std::string_view, 16> kFirst{"Ann", "Bo",  "Cy",  "Dee", "Eva", "Finn",
                                                  "Gus", "Hal", "Ida", "Jo",  "Kai", "Lea",
                                                  "Max", "Ned", "Ola", "Pia"};
constexpr std::array<std::string_view, 16> kLast{"Bell", "Cole", "Dunn", "Ford", "Gray", "Hale",
                                                 "Holt", "Kerr", "Lamb", "Moss", "Nash", "Pike",
                                                 "Rowe", "Shaw", "Tate", "Wren"};
constexpr std::array<std::string_view, 8> kStreet{"Oak", "Elm", "Ash", "Bay",
                                                  "Fir", "Ivy", "Yew", "Lee"};
constexpr std::array<std::string_view, 4> kSuffix{"Lane", "Road", "Way", "Row"};
constexpr std::array<std::string_view, 8> kNick{"Red", "Doc", "Ace", "Kid", "Al", "Ed", "Jay", "Sky"};
constexpr std::array<char, 8> kLogical{'T', 'F', 'Y', 'N', 't', 'f', 'y', 'n'};

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int month_days(int year, int month) {
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

class Generator {
public:
    Generator(uint64_t seed, FILE *out) : random_(seed), out_(out) {}

    void line(int columns, bool long_text) {
        for (int c = 0; c < columns; ++c) {
            if (c) std::fputc(',', out_);
            cell(kCycle[c % kCycle.size()], long_text);
        }
        std::fputc('\n', out_);
    }

private:
    void put(std::string_view s) { std::fwrite(s.data(), 1, s.size(), out_); }

    void cell(Kind kind, bool long_text) {
        if (!long_text && random_.percent(kEmptyPercent)) return;
        switch (kind) {
        case Kind::Integer: integer(); break;
        case Kind::Decimal: decimal(); break;
        case Kind::Date: date(); break;
        case Kind::Logical: std::fputc(random_.pick(kLogical), out_); break;
        case Kind::Text: long_text ? long_value() : text(); break;
        case Kind::Quoted: quoted(); break;
        }
    }

    // -99999 to 999999, never one character long (a one-character value
    // makes the scan choose C).
    void integer() {
        long long v = static_cast<long long>(random_.below(1099999)) - 99999;
        if (v >= 0 && v < 10) v += 10;
        std::fprintf(out_, "%lld", v);
    }

    // Two decimals mostly, some with one and some whole numbers:
    // -9999.99 to 99999.99.
    void decimal() {
        long long cents = static_cast<long long>(random_.below(10999999)) - 999999;
        const char *sign = cents < 0 ? "-" : "";
        long long a = cents < 0 ? -cents : cents;
        unsigned form = static_cast<unsigned>(random_.below(10));
        if (form < 7) {
            std::fprintf(out_, "%s%lld.%02lld", sign, a / 100, a % 100);
        } else if (form < 9) {
            std::fprintf(out_, "%s%lld.%lld", sign, a / 100, a % 100 / 10);
        } else {
            long long whole = a / 100 < 10 ? a / 100 + 10 : a / 100;
            std::fprintf(out_, "%s%lld", sign, whole);
        }
    }

    // A valid date of 1900 to 1999 as m/d/yy.
    void date() {
        int year = 1900 + static_cast<int>(random_.below(100));
        int month = 1 + static_cast<int>(random_.below(12));
        int day = 1 + static_cast<int>(random_.below(static_cast<uint64_t>(month_days(year, month))));
        std::fprintf(out_, "%d/%d/%02d", month, day, year % 100);
    }

    // Names and street addresses: always letters, sometimes digits, never a
    // comma or a quote.
    void text() {
        std::string s;
        do {
            s.clear();
            switch (random_.below(3)) {
            case 0:
                s.append(random_.pick(kFirst)).append(" ").append(random_.pick(kLast));
                break;
            case 1:
                s.append(random_.pick(kStreet)).append(" ").append(random_.pick(kSuffix));
                s.append(" ").append(std::to_string(1 + random_.below(99)));
                break;
            default:
                s.append(std::to_string(1 + random_.below(999))).append(" ");
                s.append(random_.pick(kStreet)).append(" ").append(random_.pick(kSuffix));
                break;
            }
        } while (s.size() > kTextMax);
        put(s);
    }

    // "Last, First", sometimes with a nickname in doubled quotes.
    void quoted() {
        std::string value;
        do {
            value.clear();
            value.append(random_.pick(kLast));
            if (random_.percent(70)) value.append(", ").append(random_.pick(kFirst));
            if (random_.percent(20)) value.append(" \"").append(random_.pick(kNick)).append("\"");
        } while (value.size() > kQuotedMax);
        std::fputc('"', out_);
        for (char ch : value) {
            if (ch == '"') std::fputc('"', out_);
            std::fputc(ch, out_);
        }
        std::fputc('"', out_);
    }

    void long_value() {
        std::string s;
        while (s.size() < kLongText) {
            if (!s.empty()) s.push_back(' ');
            s.append(random_.pick(kStreet));
        }
        s.resize(kLongText);
        if (s.back() == ' ') s.back() = 'x';
        put(s);
    }

    Random random_;
    FILE *out_;
};

struct Shape {
    std::string_view name;
    int columns;
    long lines;
    bool long_first;
};

constexpr std::array<Shape, 4> kShapes{{
    {"6x100k", 6, 100000, false},
    {"6x1m", 6, 1000000, false},
    {"40x200k", 40, 200000, false},
    // 7.5 million records of 291 bytes: a table of about 2.2 GB.
    {"2gib", 6, 7500000, true},
}};

constexpr uint64_t kDefaultSeed = 20240611;

int usage() {
    std::fprintf(stderr,
                 "usage: tabgen SHAPE [OUTPUT]   (SHAPE: 6x100k, 6x1m, 40x200k, 2gib)\n"
                 "       tabgen -c COLUMNS -n LINES [-s SEED] [-l] [OUTPUT]\n");
    return 2;
}

bool parse_number(const char *text, long min, long max, long *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < min || v > max) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Shape shape{"custom", 0, 0, false};
    uint64_t seed = kDefaultSeed;
    const char *output = nullptr;
    int i = 1;
    if (i < argc && argv[i][0] != '-') {
        bool found = false;
        for (const Shape &s : kShapes) {
            if (s.name == argv[i]) {
                shape = s;
                found = true;
            }
        }
        if (!found) return usage();
        ++i;
    } else {
        for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
            long v = 0;
            std::string_view opt = argv[i];
            if (opt == "-l") {
                shape.long_first = true;
            } else if (i + 1 < argc && opt == "-c" && parse_number(argv[i + 1], 1, 1000, &v)) {
                shape.columns = static_cast<int>(v);
                ++i;
            } else if (i + 1 < argc && opt == "-n" && parse_number(argv[i + 1], 0, 2000000000, &v)) {
                shape.lines = v;
                ++i;
            } else if (i + 1 < argc && opt == "-s" && parse_number(argv[i + 1], 0, 0x7FFFFFFF, &v)) {
                seed = static_cast<uint64_t>(v);
                ++i;
            } else {
                return usage();
            }
        }
        if (shape.columns == 0) return usage();
    }
    if (i < argc) output = argv[i++];
    if (i < argc) return usage();

    FILE *out = output ? std::fopen(output, "wb") : stdout;
    if (!out) {
        std::fprintf(stderr, "tabgen: %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    Generator gen(seed, out);
    for (long n = 0; n < shape.lines; ++n) gen.line(shape.columns, shape.long_first && n == 0);
    if (std::fflush(out) != 0 || (output && std::fclose(out) != 0)) {
        std::fprintf(stderr, "tabgen: write failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
