/*
 * Replays a recorded table operation and counts, over the cuts chosen at its writes, commits and
 * marks, how often a promise fails. sweep steps the replay, first updates the Checker's idea of
 * what is durable or promised, then writes each cut's image to the scratch path, opens it with the
 * library and passes the result to check. Truth says which bytes a record may hold and from which
 * event on; it must be complete before sweep starts, because the Checker sizes its durable list
 * from it. Results gather in one Figures, shared by both.
 */
#include "powercut/promises.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "include/tabdb.h"

namespace powercut {

void Truth::wrote(int32_t n, const std::string &bytes, size_t since) {
    if (n < 1) throw std::invalid_argument("record numbers start at 1");
    if (versions.size() < size_t(n)) versions.resize(size_t(n));
    auto &v = versions[size_t(n - 1)];
    // Bytes equal to the newest version add nothing, so the earlier since stays and a write of
    // them made before this call still matches. A, B, A makes three versions, as only the last one
    // is compared.
    if (v.empty() || v.back().bytes != bytes) v.push_back({bytes, since});
}

// Freezes the newest version index of each record, so that versions added later do not change what
// was promised. The result indexes promised; check looks it up again from the tag of a mark.
int Truth::promise() {
    Durable d;
    d.records = int(versions.size());
    for (const auto &v : versions) d.latest.push_back(int(v.size()) - 1);
    promised.push_back(std::move(d));
    return int(promised.size() - 1);
}

std::string Figures::describe(const std::string &name) const {
    std::string s = name + ": " + std::to_string(points) + " points x cuts = " + std::to_string(cuts) + " outcomes (";
    bool first_kind = true;
    for (const auto &[kind, n] : cuts_by_kind) {
        s += (first_kind ? "" : ", ") + kind + " " + std::to_string(n);
        first_kind = false;
    }
    s += "); opened:";
    for (const auto &[status, n] : opened) s += " " + status + " x" + std::to_string(n) + ";";
    s += " durable records past the count in " + std::to_string(past_count) + ";";
    s += " violations of promise 1/2/3: " + std::to_string(violations[0]) + "/" + std::to_string(violations[1]) + "/" +
         std::to_string(violations[2]);
    if (name_lost[0] || name_lost[1] || name_lost[2])
        s += " (with the name lost " + std::to_string(name_lost[0]) + "/" + std::to_string(name_lost[1]) + "/" +
             std::to_string(name_lost[2]) + ")";
    if (outside[0] || outside[1] || outside[2])
        s += "; not promised in this mode, broken 1/2/3: " + std::to_string(outside[0]) + "/" +
             std::to_string(outside[1]) + "/" + std::to_string(outside[2]);
    return s;
}

namespace {

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void write_image(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// One cut's file, as the checks see it.
struct Outcome {
    const std::vector<uint8_t> *image = nullptr;  // nullptr: the file vanished
    int16_t status = 0;                           // of opening it (when it exists)
    uint32_t count = 0;
    uint16_t hdrlen = 0;
    uint16_t reclen = 0;
    bool opened() const { return image && status >= 0; }
};

class Checker {
public:
    Checker(const Truth &truth, const SweepPlan &plan, Figures &figures)
        : truth_(truth), plan_(plan), figures_(figures), durable_(truth.versions.size(), -1) {
        // Records made before the recording count as durable in version 0; the others wait for a
        // commit.
        for (int n = 0; n < truth.existing && n < int(durable_.size()); ++n) durable_[size_t(n)] = 0;
    }

    // The record writes of one write to the table: which version each
    // carries, durable once the next commit returns.
    void wrote(const Event &w, size_t event) {
        const uint64_t hdrlen = truth_.hdrlen, reclen = truth_.reclen;
        if (reclen == 0 || w.offset + w.bytes.size() <= hdrlen) return;
        // Index of the first record that starts inside the write, rounded up. With a header of 193
        // and records of 50, a write at 220 gives (27 + 49) / 50 = 1: record 1 is cut by the
        // start, record 2 at 243 is the first whole one.
        const uint64_t from = w.offset < hdrlen ? 0 : (w.offset - hdrlen + reclen - 1) / reclen;
        for (uint64_t i = from;; ++i) {
            const uint64_t pos = hdrlen + i * reclen;
            // A record covered only in part at the end proves no version and is left out.
            if (pos + reclen > w.offset + w.bytes.size()) break;
            const std::string bytes(w.bytes.begin() + long(pos - w.offset),
                                    w.bytes.begin() + long(pos - w.offset + reclen));
            const int v = version_of(int32_t(i + 1), bytes, event);
            if (v < 0) {
                ++figures_.foreign_writes;
                note("a write of record " + std::to_string(i + 1) + " carries no version of it");
                continue;
            }
            since_commit_.emplace_back(int32_t(i + 1), v);
        }
    }
    void committed() {
        // In write order, so the last version written wins when a record was written twice since
        // the last commit.
        for (auto [n, v] : since_commit_) durable_[size_t(n - 1)] = v;
        since_commit_.clear();
    }
    void promise(int index) { promise_ = index; }

    // Each promise adds at most one violation per outcome, since its loop ends at the first
    // failing record. Promise 2 accepts the version made durable or a later one, as a pending
    // write may have landed over it; promise 1 accepts any version from the first on.
    void check(const Outcome &o, const FileState &file, const Cut &cut, const std::string &at) {
        name_lost_ = cut.kind == Cut::Kind::Vanished;
        // Promise 1: the table opens once its first commit has returned, and
        // what the count covers was written for it.
        if (!o.opened()) {
            if (file.committed_once) broken(0, at + ": the table " + (o.image ? "does not open" : "vanished"));
        } else {
            for (uint32_t n = 1; n <= o.count; ++n) {
                if (!holds(o, int32_t(n), 0)) {
                    broken(0, at + ": counted record " + std::to_string(n) + " of " + std::to_string(o.count) +
                                  " " + what_is_there(o, int32_t(n)));
                    break;
                }
            }
        }
        // Promise 2: what a returned commit made durable stays.
        bool past = false;
        bool kept = true;
        for (size_t i = 0; i < durable_.size() && kept; ++i) {
            if (durable_[i] < 0) continue;
            const int32_t n = int32_t(i + 1);
            if (!o.opened() || !holds(o, n, durable_[i])) {
                broken(1, at + ": durable record " + std::to_string(n) + " " +
                              (o.opened() ? what_is_there(o, n) : "lost with the table"));
                kept = false;
            } else if (uint32_t(n) > o.count) {
                // Whole in the file though the count in the header does not reach it: no breach in
                // itself, so the append check below decides.
                past = true;
            }
        }
        if (past && kept) {
            ++figures_.past_count;
            // Changes the scratch file; the checks after it read only the image in memory.
            if (!next_append_covers(o)) broken(1, at + ": the next append did not go behind the count");
        }
        // Promise 3: everything before a dflush or dclose that returned 0.
        if (promise_ >= 0) {
            // Unlike promise 2, this one also demands that the count reaches the promised records.
            // A larger count is accepted.
            const Truth::Durable &d = truth_.promised[size_t(promise_)];
            if (!o.opened()) {
                broken(2, at + ": the table does not open after " + std::to_string(d.records) + " records were promised");
            } else if (o.count < uint32_t(d.records)) {
                broken(2, at + ": count " + std::to_string(o.count) + " after " + std::to_string(d.records) +
                              " records were promised");
            } else {
                for (int32_t n = 1; n <= d.records; ++n) {
                    if (!holds(o, n, d.latest[size_t(n - 1)])) {
                        broken(2, at + ": promised record " + std::to_string(n) + " " + what_is_there(o, n));
                        break;
                    }
                }
            }
        }
    }

private:
    // The latest version of record n that the test had written before
    // event `event` and that equals these bytes, or -1.
    int version_of(int32_t n, const std::string &bytes, size_t event) const {
        if (size_t(n) > truth_.versions.size()) return -1;
        const auto &v = truth_.versions[size_t(n - 1)];
        // Newest first, so when the same bytes occur twice the later version is credited. since
        // keeps out versions whose call had not begun at this event.
        for (size_t k = v.size(); k-- > 0;)
            if (v[k].since <= event && v[k].bytes == bytes) return int(k);
        return -1;
    }

    // Whether record n holds a version from `min` on, or, torn at sector
    // boundaries, pieces of such versions.
    bool holds(const Outcome &o, int32_t n, int min) const {
        const uint64_t pos = o.hdrlen + uint64_t(n - 1) * o.reclen;
        if (size_t(n) > truth_.versions.size() || pos + o.reclen > o.image->size()) return false;
        const auto &v = truth_.versions[size_t(n - 1)];
        const uint8_t *got = o.image->data() + pos;
        if (v.empty() || v.front().bytes.size() != o.reclen) return false;
        for (size_t k = size_t(std::max(min, 0)); k < v.size(); ++k)
            if (std::memcmp(v[k].bytes.data(), got, o.reclen) == 0) return true;
        for (uint64_t a = pos; a < pos + o.reclen;) {
            // Pieces end at sector boundaries of the file, not of the record. With a header of 193
            // and records of 50, record 7 spans bytes 493 to 542 and is split at 512 into 19 and
            // 31 bytes; each piece may come from another version, but none older than min.
            const uint64_t b = std::min(pos + o.reclen, (a / kSector + 1) * kSector);
            bool piece = false;
            for (size_t k = size_t(std::max(min, 0)); k < v.size() && !piece; ++k)
                piece = std::memcmp(v[k].bytes.data() + (a - pos), got + (a - pos), b - a) == 0;
            if (!piece) return false;
            a = b;
        }
        return true;
    }

    std::string what_is_there(const Outcome &o, int32_t n) const {
        const uint64_t pos = o.hdrlen + uint64_t(n - 1) * o.reclen;
        if (pos + o.reclen > o.image->size()) return "is cut short (file length " + std::to_string(o.image->size()) + ")";
        const uint8_t *got = o.image->data() + pos;
        if (std::all_of(got, got + o.reclen, [](uint8_t c) { return c == 0; })) return "is zeros";
        if (got[0] == 0x1A) return "holds the old end-of-file marker";
        return "holds bytes never written for it";
    }

    // A durable record past the count: the next append takes its place.
    bool next_append_covers(const Outcome &o) const {
        int16_t t = -1;
        // The scratch file still holds this cut's image, closed again by sweep after its trial
        // open.
        if (dopen(&t, plan_.scratch.c_str(), 0) < 0) return false;
        RecordInfo info{};
        const std::string &record = truth_.versions[0].back().bytes;
        bool ok = drinfo(t, &info) == 0 && info.recbuf && size_t(info.reclen) == record.size();
        int32_t recno = 0;
        if (ok) {
            std::memcpy(info.recbuf, record.data(), record.size());
            ok = drput(t, &recno, DRPUT_APPEND) == 0 && recno == int32_t(o.count + 1);
        }
        // dclose stands first so that the table is closed even when an earlier step failed.
        ok = dclose(t) == 0 && ok;
        dseterr(0);
        if (!ok) return false;
        // Read back after the close, to judge the file itself and not the library's return values.
        // For a count of 50, a header of 193 and records of 50, the new record must lie at 2693
        // and the count must be 51.
        std::ifstream in(plan_.scratch, std::ios::binary);
        std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint64_t pos = o.hdrlen + uint64_t(o.count) * o.reclen;
        return after.size() >= pos + o.reclen && le32(after, 4) == o.count + 1 &&
               std::memcmp(after.data() + pos, record.data(), o.reclen) == 0;
    }

    void broken(int promise, const std::string &what) {
        // promise counts from 0, so 2 is the third. That one is held against each mode; the first
        // two go to outside, with no note, where the mode does not make them.
        const bool made = plan_.makes_promises_1_2 || promise == 2;
        (made ? figures_.violations : figures_.outside)[size_t(promise)]++;
        if (!made) return;
        if (name_lost_) figures_.name_lost[size_t(promise)]++;
        note("promise " + std::to_string(promise + 1) + ": " + what);
    }
    void note(const std::string &what) {
        if (figures_.first.size() < 5) figures_.first.push_back(what);
    }

    const Truth &truth_;
    const SweepPlan &plan_;
    Figures &figures_;
    std::vector<int> durable_;  // by record: the version a returned commit made durable, or -1
    std::vector<std::pair<int32_t, int>> since_commit_;
    int promise_ = -1;
    bool name_lost_ = false;  // the cut being checked lost the table's name
};

std::string point_name(const Replay &replay, const Event &e) {
    static const char *const kinds[] = {"create", "open", "write", "commit", "directory commit", "mark"};
    return "event " + std::to_string(replay.position()) + " (" + kinds[int(e.kind)] + ")";
}

}  // namespace

Figures sweep(const Recorder &recording, const Truth &truth, const SweepPlan &plan) {
    Figures figures;
    const int table = recording.file_of(plan.table);
    if (table < 0) throw std::invalid_argument("the recording never met " + plan.table);
    Checker checker(truth, plan, figures);
    // One generator runs through all points, so the cuts at a point depend on the seed and on the
    // draws made before it.
    std::mt19937 rng(plan.seed);
    Replay replay(recording);
    while (replay.step()) {
        const Event &e = replay.event();
        if (e.kind == Event::Kind::Mark) {
            // Goes on to the checks below: a mark is a point of its own, with the new promise in
            // force. A directory commit of the table is one too.
            checker.promise(e.tag);
        } else if (e.file != table || e.kind == Event::Kind::Create || e.kind == Event::Kind::Open) {
            continue;
        } else if (e.kind == Event::Kind::Write) {
            // position has already moved past the event, so minus one gives its index, the scale
            // on which since is kept.
            checker.wrote(e, replay.position() - 1);
        } else if (e.kind == Event::Kind::Commit) {
            checker.committed();
        }
        const FileState &file = replay.file(table);
        if (!file.exists) continue;
        ++figures.points;
        for (const Cut &cut : sweep_cuts(file, rng, plan.randoms)) {
            ++figures.cuts;
            ++figures.cuts_by_kind[kind_name(cut.kind)];
            const std::optional<std::vector<uint8_t>> image = image_after(file, cut);
            Outcome o;
            std::string status = "absent";
            if (image) {
                o.image = &*image;
                write_image(plan.scratch, *image);
                int16_t t = -1;
                o.status = dopen(&t, plan.scratch.c_str(), 0);
                if (o.status >= 0) {
                    dclose(t);
                    // Read from the image, so nothing that opening or closing did to the scratch
                    // file can alter what is checked.
                    o.count = le32(*image, 4);
                    o.hdrlen = le16(*image, 8);
                    o.reclen = le16(*image, 10);
                }
                dseterr(0);
                status = (o.status >= 0 ? "status " : "refused ") + std::to_string(o.status);
            }
            ++figures.opened[status];
            checker.check(o, file, cut, point_name(replay, e) + ", cut " + kind_name(cut.kind));
        }
    }
    return figures;
}

}  // namespace powercut
