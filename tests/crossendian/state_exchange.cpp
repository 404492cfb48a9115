// Snapshots and slot thumbnails between builds of different byte order.
//
//   state_exchange write DIR     runs the demo firmware, then writes into DIR
//                                state.stz, after.stz (the same machine 30
//                                frames later), thumb.png and thumb.raw (the
//                                thumbnail's pixels, 16-bit little-endian)
//   state_exchange check DIR     loads DIR/state.stz and checks, byte for
//                                byte, that saving it again gives the same
//                                stream, that 30 more frames give after.stz,
//                                and that thumb.png reads back to thumb.raw
//                                and the loaded picture makes the same one
//   state_exchange selftest DIR  write and check, then damaged files, which
//                                check must refuse
//
// Exit status 0 when everything matches; otherwise 1 and one line per
// difference on standard error. Files written by one build are checked by
// the other (tools/handheld.sh), so whatever a build stores in host byte
// order shows up as a difference.
#include <SDL.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_io.h"
#include "to7.h"
#include "video.h"

namespace {

namespace fs = std::filesystem;

constexpr int frames_before = 40;
constexpr int frames_after = 30;

bool complain(const std::string &what) {
    std::fprintf(stderr, "state_exchange: %s\n", what.c_str());
    return false;
}

std::vector<uint8_t> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out) || complain("cannot write " + path.string());
}

// The uncompressed stream of a gzip file; false when it is not one.
bool gunzip(const fs::path &path, std::vector<uint8_t> &out) {
    out.clear();
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) return complain("cannot open " + path.string());
    uint8_t buffer[16384];
    int n;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    int error = Z_OK;
    gzerror(gz, &error);
    gzclose(gz);
    if (n < 0 || (error != Z_OK && error != Z_STREAM_END)) return complain(path.string() + " is not a whole gzip stream");
    return true;
}

bool same_bytes(const std::string &what, const std::vector<uint8_t> &expected, const std::vector<uint8_t> &actual) {
    if (expected.size() != actual.size())
        return complain(what + ": " + std::to_string(actual.size()) + " bytes instead of " +
                        std::to_string(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            char text[96];
            std::snprintf(text, sizeof text, ": byte %zu is 0x%02X instead of 0x%02X", i, actual[i], expected[i]);
            return complain(what + text);
        }
    return true;
}

bool same_streams(const std::string &what, const fs::path &expected, const fs::path &actual) {
    std::vector<uint8_t> a, b;
    return gunzip(expected, a) && gunzip(actual, b) && same_bytes(what, a, b);
}

struct surface_ptr {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, hh_thumb_width, hh_thumb_height, 16, 0xF800, 0x07E0, 0x001F, 0);
    ~surface_ptr() { SDL_FreeSurface(s); }
};

// The surface's pixels as 16-bit little-endian values, row after row.
std::vector<uint8_t> pixels(SDL_Surface *s) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s->h; ++y) {
        const auto *row = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            out.push_back(static_cast<uint8_t>(row[x]));
            out.push_back(static_cast<uint8_t>(row[x] >> 8));
        }
    }
    return out;
}

// The demo firmware's machine, cold-reset, in the current directory.
bool start_machine() {
    to7_release();
    std::error_code error;
    fs::copy_file(DEMO_ROM, "to770.rom", fs::copy_options::overwrite_existing, error);
    if (error) return complain(std::string("cannot copy ") + DEMO_ROM + ": " + error.message());
    if (to7_init(4) != 1) return complain(std::string("machine set-up failed: ") + to7_error_text);
    to7_build_palette();
    to7_cold_reset();
    return true;
}

void run_frames(int n) {
    while (n-- > 0) to7_run_frame();
}

bool write_files() {
    if (!start_machine()) return false;
    run_frames(frames_before / 2);
    to7_key_event(20, 1);   // a key held across the snapshot
    run_frames(frames_before / 2);
    if (!to7_save_state("state.stz")) return complain(std::string("saving state.stz: ") + to7_error_text);
    surface_ptr thumb;
    if (!thumb.s || hh_save_thumbnail(thumb.s, "thumb.png") != 1) return complain("cannot write thumb.png");
    if (!write_file("thumb.raw", pixels(thumb.s))) return false;
    run_frames(frames_after);
    if (!to7_save_state("after.stz")) return complain(std::string("saving after.stz: ") + to7_error_text);
    return true;
}

bool check_files() {
    if (!start_machine()) return false;
    if (!to7_load_state("state.stz")) return complain(std::string("loading state.stz: ") + to7_error_text);
    bool ok = true;
    // The picture as loaded, before any frame redraws it.
    surface_ptr mine;
    if (!mine.s || hh_save_thumbnail(mine.s, "check_thumb.png") != 1) ok = complain("cannot write check_thumb.png");
    if (!to7_save_state("check_state.stz")) return complain("saving check_state.stz");
    ok = same_streams("state saved again after loading", "state.stz", "check_state.stz") && ok;
    run_frames(frames_after);
    if (!to7_save_state("check_after.stz")) return complain("saving check_after.stz");
    ok = same_streams("state 30 frames after loading", "after.stz", "check_after.stz") && ok;

    const std::vector<uint8_t> raw = read_file("thumb.raw");
    surface_ptr read;
    if (!read.s || hh_read_thumbnail(read.s, "thumb.png") != 1) return complain("cannot read thumb.png");
    ok = same_bytes("thumb.png read back", raw, pixels(read.s)) && ok;
    ok = same_bytes("thumbnail of the loaded picture", raw, pixels(mine.s)) && ok;
    return ok;
}

// Runs in DIR, made if missing.
template <typename F>
bool in_directory(const char *dir, F f) {
    std::error_code error;
    fs::create_directories(dir, error);
    const fs::path old = fs::current_path();
    fs::current_path(dir, error);
    if (error) return complain(std::string("cannot enter ") + dir + ": " + error.message());
    const bool ok = f();
    fs::current_path(old);
    return ok;
}

// write + check must agree, and each damage must make check fail.
bool selftest() {
    if (!write_files()) return false;
    if (!check_files()) return complain("a build does not read back its own files");
    struct damage {
        const char *name;
        const char *file;
        void (*apply)(std::vector<uint8_t> &);
    };
    static constexpr damage damages[] = {
        {"truncated snapshot", "state.stz", [](std::vector<uint8_t> &b) { b.resize(b.size() / 2); }},
        {"empty snapshot", "state.stz", [](std::vector<uint8_t> &b) { b.clear(); }},
        {"other later state", "after.stz", [](std::vector<uint8_t> &b) { b = read_file("state.stz"); }},
        {"one thumbnail pixel changed", "thumb.raw", [](std::vector<uint8_t> &b) { b[1000] ^= 0x20; }},
        {"short thumbnail pixels", "thumb.raw", [](std::vector<uint8_t> &b) { b.pop_back(); }},
        {"thumbnail not a PNG", "thumb.png", [](std::vector<uint8_t> &b) { b.assign(64, 'x'); }},
    };
    bool ok = true;
    for (const damage &d : damages) {
        const std::vector<uint8_t> good = read_file(d.file);
        std::vector<uint8_t> bad = good;
        d.apply(bad);
        write_file(d.file, bad);
        std::fprintf(stderr, "state_exchange: with a %s (a refusal is expected):\n", d.name);
        if (check_files()) ok = complain(std::string("a ") + d.name + " was taken as equal");
        write_file(d.file, good);
    }
    return ok && check_files();
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    bool ok;
    if (mode == "write")
        ok = in_directory(argv[2], write_files);
    else if (mode == "check")
        ok = in_directory(argv[2], check_files);
    else if (mode == "selftest")
        ok = in_directory(argv[2], selftest);
    else {
        std::fprintf(stderr, "usage: state_exchange write|check|selftest DIR\n");
        return 2;
    }
    to7_release();
    return ok ? 0 : 1;
}
