// Slot thumbnails: the input is the PNG file, read into a 160x100 slot
// surface that holds a known pattern. A refused file leaves the surface as
// it was; an accepted one leaves every pixel outside the image's width and
// height (from its header) black, and a thumbnail written from those pixels reads
// back to the same pixels.
//
// libpng itself is not instrumented, so the custom mutator keeps files
// well formed where libFuzzer cannot see why they fail: it edits the
// header's fields, adds, drops and changes chunks, re-compresses damaged
// scan lines, and recomputes the chunk CRCs (most of the time).
#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "png_io.h"

namespace {

constexpr int width = 160, height = 100;

struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

surface_ptr make_surface() {
    surface_ptr s(SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0xF800, 0x07E0, 0x001F, 0));
    if (!s) fuzz::fail("no surface: %s", SDL_GetError());
    return s;
}

uint16_t &pixel(SDL_Surface *s, int x, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch)[x];
}

uint16_t pattern(int x, int y) { return static_cast<uint16_t>(x * 977 + y * 131 + 7); }

uint32_t be32(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The width and height of the first IHDR chunk, walking the chunks from
// the signature on.
bool header_size(const uint8_t *data, size_t size, uint32_t &w, uint32_t &h) {
    for (size_t at = 8; at < size && size - at >= 12;) {
        const uint32_t length = be32(data + at);
        if (std::memcmp(data + at + 4, "IHDR", 4) == 0 && length == 13 && size - at >= 12 + 13) {
            w = be32(data + at + 8);
            h = be32(data + at + 12);
            return true;
        }
        if (length > size - at - 12) return false;
        at += 12 + length;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    surface_ptr s = make_surface();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixel(s.get(), x, y) = pattern(x, y);
    const std::string path = fuzz::write_file("t.png", data, size);
    const int read = hh_read_thumbnail(s.get(), path.c_str());
    if (fuzz::expect_valid) FUZZ_CHECK(read == 1, "a seed picture was refused");
    if (!read) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                FUZZ_CHECK(pixel(s.get(), x, y) == pattern(x, y), "a refused file changed pixel (%d, %d)", x, y);
        return 0;
    }
    // An accepted file has an IHDR chunk (not always first: libpng lets
    // unknown ancillary chunks come before it).
    uint32_t w = 0, h = 0;
    FUZZ_CHECK(header_size(data, size, w, h), "a file of %zu bytes without IHDR accepted", size);
    FUZZ_CHECK(w >= 1 && w <= width && h >= 1 && h <= height, "a %ux%u picture accepted", w, h);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x >= static_cast<int>(w) || y >= static_cast<int>(h))
                FUZZ_CHECK(pixel(s.get(), x, y) == 0, "pixel (%d, %d) outside a %ux%u picture not black", x, y, w, h);

    // What was read writes and reads back unchanged.
    FUZZ_CHECK(hh_write_png(s.get(), "back.png") == 1, "writing the thumbnail back failed");
    surface_ptr again = make_surface();
    FUZZ_CHECK(hh_read_thumbnail(again.get(), "back.png") == 1, "the written thumbnail was refused");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FUZZ_CHECK(pixel(again.get(), x, y) == pixel(s.get(), x, y), "pixel (%d, %d) changed through a write and read",
                       x, y);
    return 0;
}

namespace {

struct chunk {
    std::string type;
    std::vector<uint8_t> data;
    bool good_crc = true;
};

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The chunks of a PNG file; false when it is not a sequence of whole chunks.
bool parse(const uint8_t *data, size_t size, std::vector<chunk> &out) {
    if (size < 8 || std::memcmp(data, png_signature, 8) != 0) return false;
    size_t at = 8;
    while (at < size) {
        if (size - at < 12) return false;
        const uint32_t length = be32(data + at);
        if (length > size - at - 12) return false;
        chunk c;
        c.type.assign(reinterpret_cast<const char *>(data + at + 4), 4);
        c.data.assign(data + at + 8, data + at + 8 + length);
        c.good_crc = crc32(crc32(0, data + at + 4, 4), data + at + 8, length) == be32(data + at + 8 + length);
        out.push_back(std::move(c));
        at += 12 + length;
    }
    return true;
}

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> assemble(const std::vector<chunk> &chunks) {
    std::vector<uint8_t> out(png_signature, png_signature + 8);
    for (const chunk &c : chunks) {
        put_be32(out, static_cast<uint32_t>(c.data.size()));
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        uint32_t crc = crc32(crc32(0, reinterpret_cast<const uint8_t *>(c.type.data()), 4), c.data.data(),
                             static_cast<uInt>(c.data.size()));
        if (!c.good_crc) crc ^= 1;
        put_be32(out, crc);
    }
    return out;
}

// The image data of all IDAT chunks, inflated; false when it does not inflate.
bool inflate_idat(const std::vector<chunk> &chunks, std::vector<uint8_t> &raw) {
    std::vector<uint8_t> packed;
    for (const chunk &c : chunks)
        if (c.type == "IDAT") packed.insert(packed.end(), c.data.begin(), c.data.end());
    uLongf length = 1 << 20;
    raw.resize(length);
    if (uncompress(raw.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return false;
    raw.resize(length);
    return true;
}

// Replaces the IDAT chunks with one holding raw, deflated.
void replace_idat(std::vector<chunk> &chunks, const std::vector<uint8_t> &raw) {
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(length);
    if (compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return;
    packed.resize(length);
    auto first = std::find_if(chunks.begin(), chunks.end(), [](const chunk &c) { return c.type == "IDAT"; });
    const auto position = first - chunks.begin();
    chunks.erase(std::remove_if(chunks.begin(), chunks.end(), [](const chunk &c) { return c.type == "IDAT"; }),
                 chunks.end());
    chunk idat{"IDAT", packed, true};
    chunks.insert(chunks.begin() + std::min<std::ptrdiff_t>(position, static_cast<std::ptrdiff_t>(chunks.size())), idat);
}

void mutate_header(chunk &ihdr, fuzz::rng &rng) {
    if (ihdr.data.size() != 13) return;
    static constexpr uint32_t sizes[] = {0, 1, 2, 7, 8, 99, 100, 101, 159, 160, 161, 512, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    static constexpr uint8_t depths[] = {0, 1, 2, 3, 4, 8, 16, 32};
    switch (rng.below(5)) {
    case 0:
    case 1: {
        const uint32_t v = rng.below(2) ? sizes[rng.below(sizeof sizes / sizeof sizes[0])] : 1 + rng.below(170);
        uint8_t *p = ihdr.data.data() + 4 * rng.below(2);
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        break;
    }
    case 2: ihdr.data[8] = depths[rng.below(sizeof depths)]; break;
    case 3: ihdr.data[9] = static_cast<uint8_t>(rng.below(8)); break;   // colour type 0-7
    default: ihdr.data[10 + rng.below(3)] = static_cast<uint8_t>(rng.below(3)); break;   // compression, filter, interlace
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned seed) {
    fuzz::rng rng(seed);
    std::vector<chunk> chunks;
    if (rng.below(8) == 0 || !parse(data, size, chunks) || chunks.empty()) return LLVMFuzzerMutate(data, size, max_size);
    const uint32_t choice = rng.below(8);
    chunk &some = chunks[rng.below(static_cast<uint32_t>(chunks.size()))];
    if (choice <= 1) {
        auto ihdr = std::find_if(chunks.begin(), chunks.end(), [](const chunk &c) { return c.type == "IHDR"; });
        if (ihdr != chunks.end()) mutate_header(*ihdr, rng);
    } else if (choice == 2) {
        // The scan lines themselves: filter bytes and pixels, or rows cut or added.
        std::vector<uint8_t> raw;
        if (inflate_idat(chunks, raw) && !raw.empty()) {
            raw.resize(raw.size() + 64);
            const size_t n = LLVMFuzzerMutate(raw.data(), raw.size() - 64, raw.size());
            raw.resize(n);
            replace_idat(chunks, raw);
        }
    } else if (choice == 3) {
        // A chunk's data.
        const size_t old = some.data.size();
        some.data.resize(old + 64);
        some.data.resize(LLVMFuzzerMutate(some.data.data(), old, old + 64));
    } else if (choice == 4) {
        // An ancillary or critical chunk more, before the last one.
        static const char *const types[] = {"PLTE", "tRNS", "gAMA", "sBIT", "bKGD", "cHRM", "sRGB", "pHYs", "IDAT", "IHDR", "zzZz"};
        chunk extra{types[rng.below(sizeof types / sizeof types[0])], {}, true};
        extra.data.resize(rng.below(2) ? 3 * (1 + rng.below(16)) : rng.below(32));
        for (uint8_t &b : extra.data) b = static_cast<uint8_t>(rng.next());
        chunks.insert(chunks.end() - 1, extra);
    } else if (choice == 5) {
        if (chunks.size() > 1) chunks.erase(chunks.begin() + rng.below(static_cast<uint32_t>(chunks.size())));
    } else if (choice == 6) {
        some.good_crc = !some.good_crc;
    } else {
        const chunk copy = some;   // duplicated
        chunks.insert(chunks.begin() + rng.below(static_cast<uint32_t>(chunks.size())), copy);
    }
    if (choice != 6)
        for (chunk &c : chunks) c.good_crc = true;
    std::vector<uint8_t> out = assemble(chunks);
    if (rng.below(16) == 0) out.resize(rng.below(static_cast<uint32_t>(out.size())));   // cut short
    if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
