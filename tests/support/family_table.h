// Table files as the other programs of the dBASE family write them, byte by
// byte: any version byte, Visual FoxPro descriptors (offsets, flags,
// autoincrement), bytes after the terminator, and records given as bytes.
#ifndef TABDB_TESTS_SUPPORT_FAMILY_TABLE_H
#define TABDB_TESTS_SUPPORT_FAMILY_TABLE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace familytest {

struct Field {
    std::string name;
    char type;
    uint8_t length;
    uint8_t decimals = 0;
    uint8_t flags = 0;
    uint32_t next = 0;  // autoincrement
    uint8_t step = 0;
};

struct Table {
    uint8_t version = 0x30;
    std::vector<Field> fields;
    std::vector<std::vector<uint8_t>> records;  // each with its deletion flag
    size_t after_terminator = 263;              // bytes between the terminator and the records
    bool offsets = true;                        // write each field's offset at bytes 12-15
    bool eof_marker = true;

    uint16_t record_length() const {
        unsigned n = 1;
        for (const Field &f : fields) n += f.length;
        return uint16_t(n);
    }
    uint16_t header_length() const { return uint16_t(32 + 32 * fields.size() + 1 + after_terminator); }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(32, 0);
        b[0] = version;
        b[1] = 126;  // 2026-12-31
        b[2] = 12;
        b[3] = 31;
        const uint32_t count = uint32_t(records.size());
        for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(count >> (8 * i));
        const uint16_t hdr = header_length(), rec = record_length();
        b[8] = uint8_t(hdr);
        b[9] = uint8_t(hdr >> 8);
        b[10] = uint8_t(rec);
        b[11] = uint8_t(rec >> 8);
        uint32_t offset = 1;
        for (const Field &f : fields) {
            uint8_t d[32] = {};
            std::memcpy(d, f.name.data(), f.name.size() < 11 ? f.name.size() : 11);
            d[11] = uint8_t(f.type);
            if (offsets)
                for (int i = 0; i < 4; ++i) d[12 + i] = uint8_t(offset >> (8 * i));
            d[16] = f.length;
            d[17] = f.decimals;
            d[18] = f.flags;
            for (int i = 0; i < 4; ++i) d[19 + i] = uint8_t(f.next >> (8 * i));
            d[23] = f.step;
            b.insert(b.end(), d, d + 32);
            offset += f.length;
        }
        b.push_back(0x0D);
        b.insert(b.end(), after_terminator, 0);
        for (const auto &r : records) b.insert(b.end(), r.begin(), r.end());
        if (eof_marker) b.push_back(0x1A);
        return b;
    }
};

// A record from its fields' bytes, live.
inline std::vector<uint8_t> record(const std::vector<std::vector<uint8_t>> &values, uint8_t flag = ' ') {
    std::vector<uint8_t> r{flag};
    for (const auto &v : values) r.insert(r.end(), v.begin(), v.end());
    return r;
}
inline std::vector<uint8_t> text(const std::string &s, size_t width) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.resize(width, ' ');
    return v;
}
inline std::vector<uint8_t> le(uint64_t n, size_t bytes) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < bytes; ++i) v.push_back(uint8_t(n >> (8 * i)));
    return v;
}

// A dBASE 7 table: a 68-byte header and 48-byte descriptors (name, type,
// length), no record.
inline std::vector<uint8_t> level7_table(const std::vector<Field> &fields) {
    std::vector<uint8_t> b(68, 0);
    b[0] = 0x04;
    b[1] = 120;
    b[2] = 1;
    b[3] = 1;
    unsigned rec = 1;
    for (const Field &f : fields) rec += f.length;
    const unsigned hdr = unsigned(68 + 48 * fields.size() + 1);
    b[8] = uint8_t(hdr);
    b[9] = uint8_t(hdr >> 8);
    b[10] = uint8_t(rec);
    b[11] = uint8_t(rec >> 8);
    for (const Field &f : fields) {
        std::vector<uint8_t> d(48, 0);
        std::memcpy(d.data(), f.name.data(), f.name.size() < 32 ? f.name.size() : 32);
        d[32] = uint8_t(f.type);
        d[33] = f.length;
        b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    b.push_back(0x1A);
    return b;
}

}  // namespace familytest

#endif
