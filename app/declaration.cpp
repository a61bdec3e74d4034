// -e: the encoding declared for the table, before any record is loaded: the
// name in the table's .cpg file and, where dBASE has a code for it, the
// language driver in header byte 29.
//
// A new table gets both.  An existing table keeps what it declares and
// gets what it lacks: a .cpg when it has none, the byte when it is 0.
// When it declares, in a form tabload knows, an encoding other than -e's,
// the run is refused before anything is appended: the table would hold
// text in two encodings under one name, and every reader would decode half
// of it wrongly.  A declaration tabload does not know (another byte, a
// .cpg of other text) is kept as it is, as nothing says it is wrong.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "conversion.h"
#include "db.h"
#include "encodings.h"
#include "file_io.h"
#include "reasons.h"

namespace tabload {

namespace {

// A .cpg holds a name: more than this is read no further.
constexpr size_t kCpgReadMax = 64;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of an existing .cpg file, blanks and line ends around it
// dropped, in buf; absent is true when there is no such file.  0 or the
// errno of a failed read.
int read_cpg(const char *path, char (&buf)[kCpgReadMax], std::string_view &text, bool &absent) {
    absent = false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        absent = errno == ENOENT;
        return absent ? 0 : errno;
    }
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    const int error = got < 0 ? errno : 0;
    ::close(fd);
    if (error) return error;
    text = std::string_view(buf, size_t(got));
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return 0;
}

// The encoding's name as the whole of the .cpg file; 0 or an errno.
int write_cpg(const char *path, std::string_view name) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    const bool written = write_all(fd, name.data(), name.size());
    const int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) return errno;
    return error;
}

// "CP850 (language driver 0x02)", or the byte alone when no encoding of
// the table has it.
void tell_driver(Reason &why, uint8_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    if (const Encoding *known = encoding_of_driver(code)) why.text(known->name).text(" (language driver ").text(hex).text(")");
    else why.text("language driver ").text(hex);
}

constexpr std::string_view kMixed = ": appending would mix two encodings in one table";

}  // namespace

Exit Conversion::refuse_declaration() {
    keep_appended();
    return report(Exit::EncodingRefused, options_.output);
}

Exit Conversion::declare_encoding() {
    const Encoding *encoding = options_.encoding;
    if (!encoding) return Exit::Done;
    PathText cpg;
    if (!cpg_path(path_, cpg)) {
        Reason().text("cannot write the encoding file of ").text(options_.output).text(": ").os(ENAMETOOLONG).say();
        return refuse_declaration();
    }

    bool set_driver = encoding->language_driver != 0;
    bool write_file = true;
    if (!created_) {
        const uint8_t driver = db_language(table_);
        if (driver != 0) {
            set_driver = false;
            const Encoding *declared = encoding_of_driver(driver);
            if (declared && declared != encoding) {
                Reason why;
                why.text(options_.output).text(" declares ");
                tell_driver(why, driver);
                why.text(", not ").text(encoding->name).text(kMixed).say();
                return refuse_declaration();
            }
        }
        char buf[kCpgReadMax];
        std::string_view text;
        bool absent = false;
        if (const int error = read_cpg(cpg, buf, text, absent); error != 0) {
            Reason().text("cannot read ").text(cpg).text(": ").os(error).say();
            return refuse_declaration();
        }
        if (!absent) {
            write_file = false;
            const Encoding *declared = find_encoding(text);
            if (declared && declared != encoding) {
                Reason().text(cpg).text(" declares ").text(declared->name).text(", not ").text(encoding->name).text(kMixed).say();
                return refuse_declaration();
            }
        }
    }

    // The file first: a byte set waits for the close, which every end of
    // the load reaches.
    if (write_file)
        if (const int error = write_cpg(cpg, encoding->name); error != 0) {
            Reason().text("cannot write ").text(cpg).text(": ").os(error).say();
            return refuse_declaration();
        }
    if (set_driver)
        if (const int16_t status = db_set_language(table_, encoding->language_driver); status != 0) {
            Reason().text("cannot set the language driver of ").text(options_.output).text(": ").code(status).say();
            return refuse_declaration();
        }
    return Exit::Done;
}

}  // namespace tabload
