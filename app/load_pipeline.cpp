#include "load_pipeline.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <exception>

namespace tabload {

PipelineSettings &pipeline_settings() {
    static PipelineSettings settings;
    return settings;
}

bool pipeline_input(std::FILE *file, const PipelineSettings &settings) {
    if (!settings.enabled || !file) return false;
    const int fd = ::fileno(file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return uint64_t(st.st_size) >= settings.smallest_input;
}

bool LoadPipeline::start(RecordReader &input, size_t record_length, size_t batch_bytes, LayOut lay_out,
                         void *context) {
    if (record_length == 0 || worker_.joinable()) return false;
    // The batches of an earlier start are taken again as they are.
    if (record_length != record_length_ || batch_bytes != batch_bytes_) {
        record_length_ = 0;
        per_batch_ = batch_bytes / record_length > 0 ? batch_bytes / record_length : 1;
        if (per_batch_ > SIZE_MAX / kBatches / record_length) return false;
        if (!images_.allocate(kBatches * per_batch_ * record_length) || !lines_.allocate(kBatches * per_batch_))
            return false;
        for (size_t b = 0; b < kBatches; ++b) {
            batches_[b].images = images_.data() + b * per_batch_ * record_length;
            batches_[b].lines = lines_.data() + b * per_batch_;
        }
        record_length_ = record_length;
        batch_bytes_ = batch_bytes;
    }
    input_ = &input;
    lay_out_ = lay_out;
    context_ = context;
    made_ = taken_ = 0;
    stopping_ = false;
    try {
        worker_ = std::thread(&LoadPipeline::work, this);
    } catch (const std::exception &) {
        // No thread: the load goes on in this one.
        return false;
    }
    return true;
}

void LoadPipeline::work() {
    RecordReader &input = *input_;
    for (;;) {
        Batch *batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            took_one_.wait(lock, [this] { return stopping_ || made_ - taken_ < kBatches; });
            if (stopping_) return;
            batch = &batches_[made_ % kBatches];
        }
        batch->count = 0;
        batch->last = false;
        unsigned char *image = batch->images;
        while (batch->count < per_batch_) {
            Record record;
            const RecordReader::Status status = input.next<false>(record);
            if (status == RecordReader::Status::Record && lay_out_(context_, record, image)) {
                batch->lines[batch->count++] = record.line;
                image += record_length_;
                continue;
            }
            batch->last = true;
            batch->status = status;
            batch->record = record;
            break;
        }
        const bool last = batch->last;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++made_;
        }
        made_one_.notify_one();
        if (last) return;
    }
}

const LoadPipeline::Batch &LoadPipeline::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    made_one_.wait(lock, [this] { return made_ > taken_; });
    return batches_[taken_ % kBatches];
}

void LoadPipeline::done() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++taken_;
    }
    took_one_.notify_one();
}

void LoadPipeline::stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    took_one_.notify_one();
    worker_.join();
}

}  // namespace tabload
