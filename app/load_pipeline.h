// The load of a large input in two threads.  A worker thread reads the
// input's lines and lays out the values of each into a record image, a
// copy of the table's record as the loader would lay it out in the record
// buffer; the thread that calls the library takes the images in order,
// copies each into the record buffer and appends it, so that the
// write-backs' system calls overlap the reading and splitting.  The
// library is called by that one thread alone: the worker reads the input
// and runs the loader's own code, nothing else.
//
// The worker takes only records whose every value the loader lays out
// itself with nothing to say (no cut, no rounding, no refusal, no notice,
// nothing for the library to put).  At the first other record it ends
// and leaves that record in the reader, as its last batch says; once its
// images are appended, that record is loaded as without the worker, which
// makes every message its own, and the load goes on with another worker,
// or without one when such records come too often.  The images wait in a
// few batches of fixed size, so the worker never runs far ahead and memory
// stays flat.
#ifndef TABLOAD_LOAD_PIPELINE_H
#define TABLOAD_LOAD_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "alloc.h"
#include "record_reader.h"

namespace tabload {

// When the load uses the worker: a regular file of at least
// smallest_input bytes; batch_bytes of images a batch (at least one
// image).  The defaults suit the converter; tests ask for tiny inputs and
// batches.
struct PipelineSettings {
    bool enabled = true;
    uint64_t smallest_input = 1u << 20;
    size_t batch_bytes = 32u << 10;
    // When set, the records appended from the worker's images are added
    // to it: a test sees that its records went through the worker.
    int64_t *piped = nullptr;
};
// Read by every load; a test changes it before its run.
PipelineSettings &pipeline_settings();

// Whether the input read from file is one the pipeline is for: a regular
// file of at least the settings' smallest size.
bool pipeline_input(std::FILE *file, const PipelineSettings &settings);

class LoadPipeline {
public:
    // Lays out the record into image (the record's length of bytes); false
    // when the record is not one the worker takes.  Runs on the worker.
    using LayOut = bool (*)(void *context, const Record &record, unsigned char *image);

    // The records a batch holds, in the input's order: image i at
    // images + i * record length, starting on lines[i].  The worker's last
    // batch says why it stopped: the status of the reader's next() after
    // its last image (End, Error; Record: the record it did not take, in
    // record, which stays valid until the reader reads on).
    struct Batch {
        unsigned char *images = nullptr;
        int64_t *lines = nullptr;
        size_t count = 0;
        bool last = false;
        RecordReader::Status status = RecordReader::Status::End;
        Record record;
    };

    LoadPipeline() = default;
    ~LoadPipeline() { stop(); }
    LoadPipeline(const LoadPipeline &) = delete;
    LoadPipeline &operator=(const LoadPipeline &) = delete;

    // Starts the worker on the reader's next records; false when there is
    // no memory or no thread for it, and the reader was not touched.  Once
    // the worker has ended or was stopped, a start starts another.
    bool start(RecordReader &input, size_t record_length, size_t batch_bytes, LayOut lay_out, void *context);
    // The next batch, waiting for the worker to make it.  Its room stays
    // the caller's until done().
    const Batch &next();
    void done();
    // Stops the worker and waits for it to end; the reader then stands
    // behind the last record the worker read.
    void stop();

private:
    static constexpr size_t kBatches = 4;
    void work();

    RecordReader *input_ = nullptr;
    size_t record_length_ = 0;  // of the batches allocated; 0 for none
    size_t batch_bytes_ = 0;
    size_t per_batch_ = 0;
    LayOut lay_out_ = nullptr;
    void *context_ = nullptr;
    AppArray<unsigned char> images_;
    AppArray<int64_t> lines_;
    Batch batches_[kBatches];

    std::mutex mutex_;
    std::condition_variable made_one_;   // the worker made a batch
    std::condition_variable took_one_;   // the caller is done with one, or asks the worker to stop
    uint64_t made_ = 0;   // batches made so far
    uint64_t taken_ = 0;  // batches done with so far
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tabload

#endif
