// Fuzz target: arbitrary bytes as the converter's input.  Each input is
// converted into a new table (scan, create, load), then appended to that
// table a second time, and the table is opened again.
//
// An input that starts with the byte 0xFF names its delimiter in the next
// byte (-d); the rest is the input text.
//
// Properties checked beyond memory safety:
//   - a new table is made or refused as a whole: status 0, or status 6 from
//     creation with no table file left (a scan never sets up a table that
//     then refuses one of the scanned values);
//   - a completed run leaves a table that opens with status 0 and holds one
//     record per input line, and the append run doubles that count.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tabdb.h"
#include "tabload.h"

namespace {

std::string workdir, input_path, table_path;
long runs = 0, created = 0, refused = 0, appended = 0;

[[noreturn]] void finding(const char *what, long detail) {
    std::fprintf(stderr, "convert target: %s (%ld)\n", what, detail);
    std::abort();
}

int convert(const char *delimiter) {
    std::vector<std::string> args = {"tabload", "-s"};
    if (delimiter) args.insert(args.end(), {"-d", delimiter});  // "" makes the delimiter NUL
    args.insert(args.end(), {"-i", input_path, "-o", table_path});
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The converter's messages go nowhere; libFuzzer reports on stderr.
    std::fflush(stdout);
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    int status = tabload_main(int(args.size()), argv.data());
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    // The converter releases its input and its memory on every end, but a
    // fatal end leaves the library started (and, after a failed field-list
    // read, a read error or out of memory, its table open), as the process
    // would end there; this process goes on, so it stops the library, which
    // closes what is still open.
    dseterr(0);
    dexit();
    dseterr(0);
    return status;
}

// Lines as the converter reads them: up to byte 26, each ended by a line
// feed, the last one also by the end of the input.
long count_lines(const std::string &text) {
    size_t end = text.find('\x1a');
    std::string body = text.substr(0, end);
    long lines = 0;
    for (char c : body) lines += c == '\n';
    if (!body.empty() && body.back() != '\n') ++lines;
    return lines;
}

long table_count() {
    if (dinit(20, 0) != 0) finding("dinit failed", 0);
    int16_t t = -1;
    int16_t rc = dopen(&t, table_path.c_str(), OPEN_READONLY);
    if (rc != 0) finding("the converted table does not open cleanly", rc);
    long count = 0;
    for (int32_t n = 1;; ++n) {
        rc = drget(t, n);
        if (rc == DE_POSITION) break;
        if (rc < 0) finding("a converted record does not read", rc);
        count = n;
    }
    dseterr(0);
    dclose(t);
    dexit();
    return count;
}

void remove_workdir() {
    std::error_code ec;
    std::filesystem::remove_all(workdir, ec);
}

void print_stats() {
    if (std::getenv("TABDB_FUZZ_STATS"))
        std::fprintf(stderr, "convert target stats: runs %ld, tables made %ld, creations refused %ld, appends %ld\n",
                     runs, created, refused, appended);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string templ = dir + "/tabcv-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) finding("mkdtemp failed", 0);
    workdir = buf.data();
    input_path = workdir + "/in.csv";
    table_path = workdir + "/out.dbf";
    std::atexit(remove_workdir);
    std::atexit(print_stats);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ++runs;
    std::string delimiter;
    const char *delim = nullptr;
    if (size >= 2 && data[0] == 0xFF) {
        if (data[1]) delimiter.assign(1, char(data[1]));
        delim = delimiter.c_str();
        data += 2;
        size -= 2;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    FILE *f = std::fopen(input_path.c_str(), "wb");
    if (!f) finding("cannot write the input", 0);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove(table_path.c_str());

    int status = convert(delim);
    const bool exists = access(table_path.c_str(), F_OK) == 0;
    if (status == 6 && !exists) {
        ++refused;
        return 0;
    }
    if (status != 0) finding("the converter failed on its own input", status);
    ++created;

    // A NUL in the input ends its line's text, never the line.
    long lines = count_lines(text);
    long count = table_count();
    if (count != lines) finding("records differ from input lines", count - lines);

    // The same input appended under the table's own fields.
    status = convert(delim);
    if (status != 0) finding("appending the same input failed", status);
    ++appended;
    if (table_count() != 2 * lines) finding("the append did not add one record per line", lines);
    return 0;
}
