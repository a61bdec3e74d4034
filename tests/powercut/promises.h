// The library's promises under a power cut, checked at every cut of a
// recorded operation.
//
//   1. After a cut at any point the table opens (status 0 or warning 7) once
//      its first commit has returned, and every record that the count at
//      offset 4 covers holds exactly bytes written for it: no zeros, no
//      short read, no old end-of-file bytes.
//   2. Every record written by a write-back whose commit had returned is
//      still in the file: counted, or past the count (warning 7), and the
//      next append writes over it.
//   3. After dflush or dclose returned 0, every record written so far is
//      counted and durable.
//
// "Bytes written for it": one of the versions the test wrote for that
// record (the one found in the table before, or one of its puts).  A cut
// can tear an update in place at a sector boundary, so a record passes when
// each of its sector pieces is that piece of one such version (promise 2:
// of the durable version or a later one).
#ifndef TABDB_TESTS_POWERCUT_PROMISES_H
#define TABDB_TESTS_POWERCUT_PROMISES_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "powercut/disk.h"

namespace powercut {

// What the test wrote.
struct Truth {
    // Every version of record n at [n - 1], the oldest first, each with the
    // number of events recorded when the test wrote it: a write can carry
    // only a version written before it.
    struct Version {
        std::string bytes;
        size_t since;
    };
    std::vector<std::vector<Version>> versions;
    int existing = 0;  // records in the table before the recording
    uint16_t hdrlen = 0;
    uint16_t reclen = 0;
    // After a dflush or dclose that returned 0: how many records there were
    // and the version each had then.  The recording marks the point with the
    // promise's index.
    struct Durable {
        int records = 0;
        std::vector<int> latest;
    };
    std::vector<Durable> promised;

    // Records a version of record n (from 1) unless it equals the latest.
    void wrote(int32_t n, const std::string &bytes, size_t since);
    // The state now, as promise 3 holds it from here on; returns its index.
    int promise();
};

struct Figures {
    long points = 0;
    long cuts = 0;
    std::map<std::string, long> cuts_by_kind;  // none, all, single, ...
    std::map<std::string, long> opened;        // "absent", "refused -18", "status 0", "status 7"
    long past_count = 0;                       // cuts with a durable record past the count
    std::array<long, 3> violations{};          // of promises 1, 2, 3
    std::array<long, 3> name_lost{};           // of them, cuts where a new table's name was lost
    std::array<long, 3> outside{};             // broken promises that the mode does not make
    long foreign_writes = 0;                   // record writes that carry no version of the record
    std::vector<std::string> first;            // the first few violations, described

    std::string describe(const std::string &name) const;
};

struct SweepPlan {
    std::string table;     // the table's path in the recording
    std::string scratch;   // where each cut's image is written and opened
    bool makes_promises_1_2 = true;  // false: direct mode and OPEN_NOCOMMIT
    int randoms = 4;
    uint32_t seed = 1;
};

// Cuts the recording at every write and commit of the table and at every
// promise mark, with the cuts of sweep_cuts, and checks each outcome.  Needs
// the library started; opens the images with it.
Figures sweep(const Recorder &recording, const Truth &truth, const SweepPlan &plan);

}  // namespace powercut

#endif
