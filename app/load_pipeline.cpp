/*
 * Runs one producer and one consumer over a ring of batches. start() carves three allocations into
 * the batches and launches work(), which gets a free batch from room(), fills it without the lock
 * and publishes it by raising made_. The caller reads it through next() and gives it back with
 * done(), which raises taken_. Both counters change under mutex_ and pick a slot modulo kBatches,
 * so a batch belongs to one thread at a time. Once the batch marked last is done, next() must not
 * be called again: it would wait forever.
 */
#include "load_pipeline.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "file_io.h"

namespace tabload {

PipelineSettings &pipeline_settings() {
    static PipelineSettings settings;
    return settings;
}

bool pipeline_input(std::FILE *file, const PipelineSettings &settings) {
    uint64_t size = 0;
    return settings.enabled && regular_file_size(file, size) && size >= settings.smallest_input;
}

bool LoadPipeline::start(RecordReader &input, size_t record_length, size_t batch_bytes, LayOut lay_out,
                         void *context) {
    // A worker that ended by itself is still joinable, so a second start() needs a stop() first.
    if (record_length == 0 || worker_.joinable()) return false;
    // With 65536 bytes and records of 100 this gives 655 images; a record longer than batch_bytes
    // still gets one.
    per_batch_ = batch_bytes / record_length > 0 ? batch_bytes / record_length : 1;
    text_room_ = batch_bytes < kMostText ? batch_bytes : kMostText;
    // Divides instead of multiplying, so that the check cannot itself overflow before the sizes
    // below are computed.
    if (per_batch_ > SIZE_MAX / kBatches / record_length || text_room_ > SIZE_MAX / kBatches) return false;
    if (!images_.allocate(kBatches * per_batch_ * record_length) || !entries_.allocate(kBatches * per_batch_) ||
        !text_.allocate(kBatches * text_room_))
        return false;
    for (size_t b = 0; b < kBatches; ++b) {
        batches_[b].images = images_.data() + b * per_batch_ * record_length;
        batches_[b].entries = entries_.data() + b * per_batch_;
        batches_[b].text = text_.data() + b * text_room_;
    }
    input_ = &input;
    record_length_ = record_length;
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

LoadPipeline::Batch *LoadPipeline::room() {
    std::unique_lock<std::mutex> lock(mutex_);
    // At made_ 6 and taken_ 2 all four slots are out, and slot 6 % 4 = 2 is the one the caller may
    // still be reading.
    wake_worker_.wait(lock, [this] { return stopping_ || made_ - taken_ < kBatches; });
    if (stopping_) return nullptr;
    Batch *batch = &batches_[made_ % kBatches];
    batch->count = 0;
    batch->last = false;
    return batch;
}

void LoadPipeline::work() {
    // What each record reads, held here: the caller's thread writes
    // beside these members and this object.
    RecordReader &input = *input_;
    const size_t per_batch = per_batch_, text_room = text_room_, record_length = record_length_;
    const LayOut lay_out = lay_out_;
    void *const context = context_;
    uint64_t laid = 0, handed = 0;  // records laid out, and handed over as their text
    // A record handed over that the batch before had no room of text
    // for: the first of the next batch.
    Record carried;
    bool carrying = false;
    for (;;) {
        Batch *const batch = room();
        if (!batch) return;
        size_t text_used = 0;
        size_t count = 0;  // written to the batch once it is made
        unsigned char *image = batch->images;
        while (count < per_batch) {
            Record record;
            if (carrying) {
                record = carried;
                carrying = false;
            } else if (const RecordReader::Status status = input.next<false>(record);
                       status != RecordReader::Status::Record) {
                // The last batch may hold no records at all, when the input ends just after a full
                // one.
                batch->last = true;
                batch->status = status;
                break;
            }
            Entry &entry = batch->entries[count];
            entry.line = record.line;
            if (lay_out(context, record, image)) {
                entry.raw = false;
                ++laid;
            } else if (record.text.size() <= text_room - text_used && handed <= kHandedAnyway + laid / kLaidPerHanded) {
                // Copied because the reader's next read may invalidate the record's text, long
                // before the caller gets to it.
                std::memcpy(batch->text + text_used, record.text.data(), record.text.size());
                entry = Entry{record.line, uint32_t(text_used), uint32_t(record.text.size()), true};
                text_used += record.text.size();
                ++handed;
            } else if (count > 0 && record.text.size() > text_room - text_used) {
                // The view stays valid without a copy, as the reader is not read again until this
                // record is dealt with. A record longer than the whole room also comes here, then
                // ends the worker as the first of the next batch.
                carried = record;
                carrying = true;
                break;
            } else {
                // Longer than a batch holds, or one of too many handed
                // over: the record stays in the reader.
                batch->last = true;
                batch->status = RecordReader::Status::Record;
                batch->record = record;
                break;
            }
            ++count;
            // Moves on for a handed over record too, leaving its image unused, so that entry i and
            // image i stay paired.
            image += record_length;
        }
        batch->count = count;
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
    // The reference outlives the lock because the slot is not refilled until done(); calling
    // next() again before that returns the same batch.
    return batches_[taken_ % kBatches];
}

void LoadPipeline::done() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++taken_;
    }
    wake_worker_.notify_one();
}

void LoadPipeline::stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked at only in room(), so the worker finishes the batch in hand before it ends.
        stopping_ = true;
    }
    wake_worker_.notify_one();
    worker_.join();
}

}  // namespace tabload
