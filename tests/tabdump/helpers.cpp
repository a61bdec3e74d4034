/*
 * Makes tables through the library and collects what a run writes, from tabdump's own functions
 * called in this process or from child processes. dump() parses and runs against two temporary
 * streams, then reads them back. run_program() and run_pipeline() give the children scratch files
 * in the folder, wait for them to end, and only then read and remove the files. The scratch names
 * are fixed, so two runs in one folder must not overlap.
 */
#include "helpers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include "tabdump.h"

namespace tabdump_test {

namespace {

void check(int16_t status, const char *what) {
    if (status < 0)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(status) + " " +
                                 dstrerror(status));
}

std::string read_all(std::FILE *f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

std::string read_fd(int fd) {
    std::string text;
    // The child wrote through a copy of this descriptor, and copies share one file offset, so it
    // still stands after the last byte written.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
}

}  // namespace

FieldSpec field(const char *name, char type, int16_t width, int16_t decimals) {
    FieldSpec f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.type = uint16_t(type);
    f.width = width;
    f.decimals = decimals;
    return f;
}

void make_table(const std::string &path, std::vector<FieldSpec> fields,
                const std::vector<std::vector<std::string>> &rows, uint16_t dialect) {
    check(dinit(20, 0), "dinit");
    check(dcreate(path.c_str(), int16_t(fields.size()), fields.data(), dialect), "dcreate");
    int16_t table = -1;
    // The dialect, and the memo file when one was made.
    const bool memo = (dialect & CREATE_MEMO) != 0;
    // Only the low byte of the dialect goes on to the open, and the memo flag is translated: 4 |
    // CREATE_MEMO opens as 4 | OPEN_MEMO.
    check(dopen(&table, path.c_str(), uint16_t((dialect & 0xFF) | (memo ? OPEN_MEMO : 0))), "dopen");
    for (const auto &row : rows) {
        for (size_t i = 0; i < row.size() && i < fields.size(); ++i) {
            const auto no = int16_t(i);
            const std::string &v = row[i];
            const char type = char(fields[i].type);
            // An empty memo value comes here too, as a put of length 0; one that starts with '='
            // goes to the raw put below instead.
            if (memo && type == 'M' && (v.empty() || v[0] != '=')) {
                check(dmput(table, no, v.data(), uint32_t(v.size())), "dmput");
            } else if (v.empty() || v[0] == '=') {
                // Steps over the '=', so "=?" puts "?"; an empty value has no mark to skip.
                check(dfputsno(table, no, v.empty() ? "" : v.c_str() + 1), "dfputsno");
            } else if (type == 'N' || type == 'F') {
                const double number = std::strtod(v.c_str(), nullptr);
                check(dfputno(table, no, &number), "dfputno");
            } else {
                check(dfputno(table, no, v.c_str()), "dfputno");  // C, D text; L first character
            }
        }
        int32_t recno = 0;
        check(drput(table, &recno, DRPUT_APPEND), "drput");
    }
    check(dclose(table), "dclose");
    check(dexit(), "dexit");
}

Captured dump(const std::vector<std::string> &args) {
    std::vector<const char *> argv{"tabdump"};
    for (const auto &a : args) argv.push_back(a.c_str());
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    if (!out || !err) throw std::runtime_error("tmpfile");
    tabdump::Options options;
    // A refused command line keeps this status; the other two outcomes replace it.
    int status = tabdump::kStatusUsage;
    switch (tabdump::parse_options(int(argv.size()), argv.data(), options, out, err)) {
    case tabdump::Parsed::Run: status = tabdump::run(options, out, err); break;
    case tabdump::Parsed::Done: status = tabdump::kStatusOk; break;
    case tabdump::Parsed::Refused: break;
    }
    Captured result{status, read_all(out), read_all(err)};
    std::fclose(out);
    std::fclose(err);
    return result;
}

namespace {

// A scratch file of the folder for a stream of a child, opened empty.
int scratch_file(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    return fd;
}

// Starts the program in the folder with its standard input (unless -1),
// output and error on these descriptors; the child closes the pipe ends of
// `unused` once it holds its own.
pid_t start(const std::string &path, const std::vector<std::string> &args, const std::string &folder, int in,
            int out, int err, std::initializer_list<int> unused = {}) {
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A child that cannot enter the folder ends with 126, and one that cannot start the
        // program with 127. _exit keeps it from running exit handlers inherited from the test
        // process.
        if (::chdir(folder.c_str()) != 0) _exit(126);
        if (in >= 0) ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // By now the end this child needs is copied to descriptor 0 or 1. A reader that kept the
        // pipe's write end open would never see the end of its input.
        for (int fd : unused) ::close(fd);
        ::execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child ended by a signal gives 128 plus the signal's number, as a shell reports it: signal
    // 11 gives 139.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// What a scratch file holds; then it is closed and removed.
std::string take(int fd, const std::string &path) {
    std::string text = read_fd(fd);
    ::close(fd);
    ::unlink(path.c_str());
    return text;
}

}  // namespace

Captured run_program(const std::string &path, const std::vector<std::string> &args,
                     const std::string &folder) {
    const std::string out_path = folder + "/.stdout", err_path = folder + "/.stderr";
    const int out = scratch_file(out_path), err = scratch_file(err_path);
    // The output goes to files, so a child that writes much cannot block while this process only
    // waits.
    const int status = wait_for(start(path, args, folder, -1, out, err));
    return Captured{status, take(out, out_path), take(err, err_path)};
}

Piped run_pipeline(const std::string &first, const std::vector<std::string> &first_args, const std::string &second,
                   const std::vector<std::string> &second_args, const std::string &folder) {
    const std::string out_path = folder + "/.stdout", err_path = folder + "/.stderr";
    const std::string first_err_path = folder + "/.stderr1";
    const int out = scratch_file(out_path), err = scratch_file(err_path), first_err = scratch_file(first_err_path);
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("cannot make a pipe");
    // Both children start before either is waited for: a writer with more output than the pipe
    // holds blocks until the reader takes some.
    const pid_t writer = start(first, first_args, folder, -1, pipe_ends[1], first_err, {pipe_ends[0], pipe_ends[1]});
    const pid_t reader = start(second, second_args, folder, pipe_ends[0], out, err, {pipe_ends[0], pipe_ends[1]});
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    Piped result;
    // This process has closed its own pipe ends by now; with the write end still open, the reader
    // would wait for more input and never end.
    result.first_status = wait_for(writer);
    result.second.status = wait_for(reader);
    result.first_err = take(first_err, first_err_path);
    result.second.out = take(out, out_path);
    result.second.err = take(err, err_path);
    return result;
}

std::vector<std::vector<std::string>> parse_delimited(const std::string &text, char delimiter) {
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string value;
    State state = State::FieldStart;
    auto end_field = [&] {
        row.push_back(value);
        value.clear();
        state = State::FieldStart;
    };
    auto end_row = [&] {
        end_field();
        rows.push_back(row);
        row.clear();
    };
    for (char c : text) {
        switch (state) {
        case State::FieldStart:
            if (c == '"') {
                state = State::Quoted;
                continue;
            }
            // The first character is handled again as unquoted text, so a delimiter or line feed
            // here ends an empty field: "a,,b" gives three values, and a blank line gives a row of
            // one empty value.
            state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted:
            if (c == delimiter)
                end_field();
            else if (c == '\n')
                end_row();
            else
                value.push_back(c);
            break;
        case State::Quoted:
            if (c == '"')
                state = State::QuoteInQuoted;
            else
                value.push_back(c);
            break;
        case State::QuoteInQuoted:
            // The character after a quote decides what that quote was: a second quote makes the
            // pair one literal quote, a delimiter or line feed makes it the closing one.
            if (c == '"') {
                value.push_back('"');
                state = State::Quoted;
            } else if (c == delimiter) {
                end_field();
            } else if (c == '\n') {
                end_row();
            } else {
                throw std::runtime_error("text after a closing quote");
            }
            break;
        }
    }
    if (state == State::Quoted) throw std::runtime_error("unclosed quote");
    // Ends a last line without a line feed: after "a,b" row holds a and value holds b. After a
    // final line feed both are empty, and no extra row is added.
    if (!value.empty() || !row.empty()) end_row();
    return rows;
}

}  // namespace tabdump_test
