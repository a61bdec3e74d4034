// The load of a large input in two threads.  A worker thread reads the
// input's lines and lays out the values of each into a record image, a
// copy of the table's record as the loader would lay it out in the record
// buffer; the thread that calls the library takes the images in order,
// copies each into the record buffer and appends it, so that the
// write-backs' system calls overlap the reading and splitting.  The
// library is called by that one thread alone: the worker reads the input
// and runs the loader's own code, nothing else.
//
// The worker lays out only records whose every value the loader lays out
// itself with nothing to say (no cut, no rounding, no refusal, no notice,
// nothing for the library to put).  Any other record it hands over as its
// text, copied into the batch, for the main thread to load as it loads a
// record without the worker, which makes every message its own.  The
// batches are few and of fixed room, so the worker never runs far ahead
// and memory stays flat.  A record too long for a batch's room of text,
// or one of too many handed over, ends the worker: it is left in the
// reader for the main thread, which loads the rest alone.
#ifndef TABLOAD_LOAD_PIPELINE_H
#define TABLOAD_LOAD_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "alloc.h"
#include "record_reader.h"

namespace tabload {

// When the load uses the worker: a regular file of at least
// smallest_input bytes; batch_bytes of images a batch (at least one
// image), and as many of records handed over as their text, up to 32 KiB.
// The defaults suit the converter; tests ask for tiny inputs and batches.
struct PipelineSettings {
    bool enabled = true;
    uint64_t smallest_input = 1u << 20;
    size_t batch_bytes = 64u << 10;
    // When set, the records appended from the worker's images are added
    // to it: a test sees that its records went through the worker.
    int64_t *piped = nullptr;
};
// Read by every load; a test changes it before its run.
PipelineSettings &pipeline_settings();

// Whether the input read from file is one the pipeline is for: a regular
// file of at least the settings' smallest size.
bool pipeline_input(std::FILE *file, const PipelineSettings &settings);

// On cache lines of its own, as the worker's copies of its members are:
// what the other thread writes around it does not slow the worker.
class alignas(64) LoadPipeline {
public:
    // Lays out the record into image (the record's length of bytes); false
    // when the record is not one the worker lays out.  Runs on the worker.
    using LayOut = bool (*)(void *context, const Record &record, unsigned char *image);

    // One record of a batch: laid out in its image, or handed over as its
    // text (text_length bytes at the batch's text + text_at).
    struct Entry {
        int64_t line;  // the line it starts on
        uint32_t text_at;
        uint32_t text_length;
        bool raw;      // handed over as its text
    };
    // The records a batch holds, in the input's order: entry i, whose
    // image (when it is laid out) is at images + i * record length.  A
    // last batch says why the worker ended: the status of the reader's
    // next() after its last record (End, Error; Record: a record too long
    // for a batch, in record, valid until the reader reads on).
    // Each on cache lines of its own: the worker fills one while the
    // caller reads another.
    struct alignas(64) Batch {
        unsigned char *images = nullptr;
        Entry *entries = nullptr;
        char *text = nullptr;
        size_t count = 0;
        bool last = false;
        RecordReader::Status status = RecordReader::Status::End;
        Record record;

        Record raw_record(size_t i) const {
            Record raw;
            raw.text = std::string_view(text + entries[i].text_at, entries[i].text_length);
            raw.line = entries[i].line;
            return raw;
        }
    };

    LoadPipeline() = default;
    ~LoadPipeline() { stop(); }
    LoadPipeline(const LoadPipeline &) = delete;
    LoadPipeline &operator=(const LoadPipeline &) = delete;

    // Starts the worker on the reader's next records, batch_bytes of
    // images and as many of text (at most kMostText) a batch; false when
    // there is no memory or no thread for it, and the reader was not
    // touched.
    bool start(RecordReader &input, size_t record_length, size_t batch_bytes, LayOut lay_out, void *context);
    // The next batch, waiting for the worker to make it.  Its room stays
    // the caller's until done().
    const Batch &next();
    void done();
    // Stops the worker and waits for it to end; the reader then stands
    // behind the last record the worker read.
    void stop();

private:
    // Few batches of many records: the threads wait for each other
    // seldom (a wait, then a wake, costs far more than a record).
    static constexpr size_t kBatches = 4;
    // A batch's room of text: its images' bytes, at most this many.
    static constexpr size_t kMostText = 32u << 10;
    // A record handed over costs more on two threads than on one: a few
    // always, then one per so many laid out, past which the worker ends.
    static constexpr uint64_t kHandedAnyway = 64;
    static constexpr uint64_t kLaidPerHanded = 4;
    void work();
    // The next batch's room, waiting for it; null once stopping.
    Batch *room();

    RecordReader *input_ = nullptr;
    size_t record_length_ = 0;
    size_t per_batch_ = 0;   // records
    size_t text_room_ = 0;   // bytes of text
    LayOut lay_out_ = nullptr;
    void *context_ = nullptr;
    AppArray<unsigned char> images_;
    AppArray<Entry> entries_;
    AppArray<char> text_;
    Batch batches_[kBatches];

    std::mutex mutex_;
    std::condition_variable made_one_;     // the worker made a batch
    std::condition_variable wake_worker_;  // the caller is done with a batch, or stops the worker
    uint64_t made_ = 0;   // batches made so far
    uint64_t taken_ = 0;  // batches done with so far
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tabload

#endif
