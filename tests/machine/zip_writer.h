// Zip archives made by the tests, with every header field under their
// control: entries stored or deflated, and the fields a damaged or hostile
// archive lies about (sizes, CRC, flags, method) overridable.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zip_test {

struct entry {
    std::string name;                  // may hold any byte, NUL included
    std::vector<uint8_t> data;
    bool deflate = true;
    std::optional<uint64_t> declared_size = std::nullopt;   // the uncompressed size the headers give
    std::optional<uint32_t> crc = std::nullopt;
    uint16_t flags = 0;                // bit 0: encrypted
    std::optional<uint16_t> method = std::nullopt;   // written instead of 0 or 8
};

// Deflated with zlib's window bits: -15 raw (zip entries), 16 + 15 gzip.
inline std::vector<uint8_t> deflate_bytes(const uint8_t *data, size_t size, int window_bits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 32);
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
inline std::vector<uint8_t> raw_deflate(const std::vector<uint8_t> &data) {
    return deflate_bytes(data.data(), data.size(), -MAX_WBITS);
}

inline void put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> make_zip(const std::vector<entry> &entries) {
    std::vector<uint8_t> out, central;
    for (const entry &e : entries) {
        const std::vector<uint8_t> body = e.deflate ? raw_deflate(e.data) : e.data;
        const uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
        const uint32_t crc = e.crc.value_or(static_cast<uint32_t>(
            ::crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
        const uint64_t size = e.declared_size.value_or(e.data.size());
        const uint64_t offset = out.size();
        // Fields shared by the local and the central header, from "version needed".
        std::vector<uint8_t> common;
        put(common, 20, 2);
        put(common, e.flags, 2);
        put(common, method, 2);
        put(common, 0, 4);   // time and date
        put(common, crc, 4);
        put(common, body.size(), 4);
        put(common, size, 4);
        put(common, e.name.size(), 2);
        put(common, 0, 2);   // extra field
        put(out, 0x04034B50, 4);
        out.insert(out.end(), common.begin(), common.end());
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), body.begin(), body.end());
        put(central, 0x02014B50, 4);
        put(central, 20, 2);   // version made by
        central.insert(central.end(), common.begin(), common.end());
        put(central, 0, 2);    // comment
        put(central, 0, 2);    // disk
        put(central, 0, 2);    // internal attributes
        put(central, 0, 4);    // external attributes
        put(central, offset, 4);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    const uint64_t central_offset = out.size();
    out.insert(out.end(), central.begin(), central.end());
    // More records than 16 bits count: the count in a zip64 end record, and
    // 0xFFFF in the classic one.
    if (entries.size() >= 0xFFFF) {
        const uint64_t zip64_end = out.size();
        put(out, 0x06064B50, 4);
        put(out, 44, 8);   // the size of the rest of the record
        put(out, 45, 2);   // version made by
        put(out, 45, 2);   // version needed
        put(out, 0, 4);    // disk numbers
        put(out, 0, 4);
        put(out, entries.size(), 8);
        put(out, entries.size(), 8);
        put(out, central.size(), 8);
        put(out, central_offset, 8);
        put(out, 0x07064B50, 4);   // its locator
        put(out, 0, 4);
        put(out, zip64_end, 8);
        put(out, 1, 4);
    }
    put(out, 0x06054B50, 4);
    put(out, 0, 4);   // disk numbers
    put(out, std::min<size_t>(entries.size(), 0xFFFF), 2);
    put(out, std::min<size_t>(entries.size(), 0xFFFF), 2);
    put(out, central.size(), 4);
    put(out, central_offset, 4);
    put(out, 0, 2);   // comment
    return out;
}

inline void write_zip(const std::string &path, const std::vector<entry> &entries) {
    const std::vector<uint8_t> bytes = make_zip(entries);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

}  // namespace zip_test
