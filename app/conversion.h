// One conversion, from the opening of the input to the end of the run: the
// input, the table, its field list and where the load is.
//
// Its end releases everything the converter holds (the input file, and
// with it the temporary copy of an input that cannot be rewound; the field
// lists, the loader's plan and buffers), whichever way the run ends.
// The lines of refusals and notices are the input's physical lines (the
// header's, and those --skip and --comment leave out, count too), and
// "Record n" counts the records.
// The table and the library belong to the library, and each end leaves
// them as it says: the normal end closes the table and stops the library;
// the loader's ends at a refused line or a memo field clear the pending
// error and close the table, so that every record appended before the line
// is written; every other end leaves the library started and an open table
// open, as the process ends there (on a read error or out of memory during
// the load, the file keeps what the record cache had written out).
#ifndef TABLOAD_CONVERSION_H
#define TABLOAD_CONVERSION_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "alloc.h"
#include "exits.h"
#include "field_list.h"
#include "record_reader.h"
#include "load.h"
#include "progress.h"
#include "replacement.h"
#include "scan.h"
#include "schema.h"
#include "transcode.h"
#include "tabload.h"

namespace tabload {

class Reason;
class LoadPipeline;

// Under -m, after the reader met an input that ends inside a quoted field:
// "line n: a quoted field opens there and does not close before the end of
// the input, value "..."", into why.
void tell_open_quote(Reason &why, const RecordReader &input);

class Conversion {
public:
    explicit Conversion(const Options &options)
        : options_(options), modern_(options.modern || options.schema) {}
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    // Opens the input, starts the library, creates the table from a scan
    // when the output is not a file that may be read and written (or as
    // the output mode says), opens it, declares the encoding -e names,
    // loads the records, closes it and stops the library.  The row it ends
    // with; its message is written.
    Exit run();
    // The status of the library's stop, once a run is done.
    int16_t stop_status() const { return stop_status_; }


private:
    struct CloseFile {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    // The changes that notices count, by kind: values cut, rounded,
    // characters replaced, and under -m quoted values with text after
    // their closing quote.
    enum Change : uint8_t { Cut, Rounded, Replaced, Tail, kChangeKinds };

    Exit open_input();
    // What the output is and what the options make of it: whether the
    // table is created (into the replacement's directory under
    // --overwrite), or the run refused.
    Exit choose_output(bool &create);
    Exit open_transcoder();
    // The scan's fields, by -m's rules or by modern's, the listing
    // printed unless silent (or a dry run); cut to the dialect's width
    // under --cut.  Done, or the end it met (its message written).
    Exit scan_fields(bool modern, bool silent, FieldList &fields, AppArray<int64_t> &longest_lines,
                     AppArray<int64_t> &widths);
    Exit create_table();
    // --schema: reads its file; creates the table at path with its fields
    // (the scan sizing the fields it leaves unsized), the list as creation
    // completed it into created; refuses an existing table whose fields
    // are not the schema's.
    Exit read_schema_file();
    Exit create_from_schema(const char *path, FieldList &created);
    Exit check_schema();
    Exit dry_run(bool create);
    // A dry run's creation: refuses, as the creation there would, an
    // output where no table can be made.
    Exit try_output(const FieldList &fields);
    Exit open_table();
    // After the default open refused the table: a line saying that -m
    // (and for a memo version byte which -D) would open it, when one would.
    void hint_family_table() const;
    Exit declare_encoding();
    Exit refuse_declaration();
    Exit load();
    // Under -H, when appending: which field each column of the header goes
    // to, into column_fields_; refuses the run when no column names one.
    Exit plan_columns(const Record &header);
    // The lines after the header, if any: value i to field i, or by the
    // columns' plan.
    template <bool kByName, bool kQuoted>
    Exit load_lines();
    // One record of them: Done once it is appended, or the end it met
    // (its message written).
    template <bool kByName, bool kQuoted>
    Exit load_record(const Record &record);
    // Appends the record laid out in the record buffer and counts it.
    Exit append_record();
    // The default reading by position, of a large regular file: the
    // records as the pipeline's worker hands them over (load_pipeline.h),
    // laid out or as their text.  ended: the load is over, with the end
    // given; otherwise the records behind the last one loaded are the
    // sequential load's.  Without a worker that started, nothing is read.
    Exit load_piped(bool &ended);
    // Stops the pipeline's worker, when one runs: each end of the run
    // does before its message.
    void stop_worker();
    bool pipeline_fits() const;
    // Each field's bytes after the library's put of a blank value (a
    // number's, a date's) into blanks at its place, where made[] is set;
    // the record buffer stays as it was.  False without the memory.
    bool make_blanks(size_t length, unsigned char *blanks, uint8_t *made);
    // The same, made for the input's reading.
    template <bool kByName>
    Exit load_records() {
        return input_->quoted_lines() ? load_lines<kByName, true>() : load_lines<kByName, false>();
    }
    bool plan_puts();
    // Makes the record's puts gathered so far: Done, or the refusal of the
    // first value the library refused (its message written); the
    // warnings counted.
    Exit make_puts();
    Exit refuse_value(size_t f, std::string_view value, const Outcome &outcome);
    // A value as the transcoder converts it into converted_; Done, or the
    // refusal of its line.  Out of line, off the path of the values that
    // are not converted.
    struct Converted {
        std::string_view text;
        Exit exit;
    };
    [[gnu::noinline]] Converted convert_value(size_t f, std::string_view value);
    Exit refuse_character(size_t f, std::string_view value, size_t at);
    Exit read_failure(RecordReader::Status status);
    void keep_appended();
    void tell_changes() const;

    const Options options_;
    std::string_view input_name_;  // as the reasons name the input
    const char *path_ = nullptr;   // the table's file: the output, or under --overwrite its replacement
    Replacement replacement_;
    uint16_t commit_bits_ = 0;
    std::unique_ptr<std::FILE, CloseFile> file_;
    std::optional<RecordReader> input_;
    bool created_ = false;    // the table is new: this run made it from the scan of the input
    Schema schema_;           // --schema's fields
    // -m, or --schema: the input read as -m reads it (quoted line breaks),
    // the tables of the dBASE family opened, the values in the -m forms.
    const bool modern_;
    int16_t table_ = -1;      // the open table; -1 once closed
    FieldList fields_;        // the open table's fields
    AppArray<FieldPuts> puts_;  // where each field's values go
    // Under -H, when appending: the field each column goes to, or kNoField.
    static constexpr int32_t kNoField = -1;
    AppArray<int32_t> column_fields_;
    TextBuffer value_;        // the values of a record copied for the library
    // The fields' own scratch (FieldPuts.scratch), the doubles of their
    // numbers, and the record's puts that wait to be made.
    AppArray<char> scratch_;
    AppArray<double> numbers_;
    RecordPuts record_puts_;
    // The table's record buffer, where the loader lays out the values whose
    // stored text is its own (a number's digits, a date's, a text), or null
    // when it does not (-m; a table whose record is not its fields in
    // order).
    unsigned char *record_ = nullptr;
    LoadPipeline *pipeline_ = nullptr;  // while the pipeline's worker may run
    Changes changes_[kChangeKinds];
    int64_t line_ = 0;  // the line the record being loaded starts on, from 1; 0 before the first
    int64_t records_ = 0;  // records appended
    Progress progress_;
    Transcoder transcoder_;  // --from, when its encoding is not -e's
    std::string converted_;  // a value as the transcoder converted it
    // By default: lines that hold a field that opens a quote and does not
    // close it on the line, which -m would read on past the line end; the
    // first of them.
    int64_t unclosed_lines_ = 0;
    int64_t first_unclosed_ = 0;
    int16_t stop_status_ = 0;
};

}  // namespace tabload

#endif
