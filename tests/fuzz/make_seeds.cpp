// Writes the seed corpora of the fuzz targets: small valid files of each
// kind, made by this program from the project's own test ROMs and demo
// firmware (no outside media).
//
//   fuzz_make_seeds DIR      (DIR is tests/fuzz/corpus)
//
// The files are committed; run it again after a change of a format or of
// the test programs, and check that the replay tests still pass.
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk.h"
#include "fuzz_support.h"
#include "keymap.h"
#include "memory.h"
#include "png_io.h"
#include "settings.h"
#include "settings_menu.h"
#include "to7.h"

namespace {

std::filesystem::path out_dir;

// The name may carry a subfolder, which is created first. The result of fclose counts as well,
// because buffered bytes may reach the disk only then and a full disk would otherwise leave a
// short seed unnoticed.
void save(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::filesystem::path path = out_dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || (bytes.size() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) || std::fclose(f) != 0)
        fuzz::fail("cannot write %s", path.c_str());
}

// --- cassettes: TO7 tape blocks (leader, 0x01 0x3C, type, length, payload,
// checksum), as the ROM's loader expects them.
void add_block(std::vector<uint8_t> &tape, uint8_t type, const std::vector<uint8_t> &payload) {
    tape.insert(tape.end(), 16, 0xFF);
    tape.push_back(0x01);
    tape.push_back(0x3C);
    tape.push_back(type);
    tape.push_back(static_cast<uint8_t>(payload.size() + 2));
    unsigned sum = type + payload.size() + 2;
    for (uint8_t b : payload) {
        tape.push_back(b);
        sum += b;
    }
    tape.push_back(static_cast<uint8_t>(sum));
}

void cassettes() {
    save("k7/empty.k7", {});
    // Sync bytes and a type, but no length: a block cut off in its head.
    save("k7/three_bytes.k7", {0x01, 0x3C, 0x00});
    std::vector<uint8_t> tape;
    std::vector<uint8_t> header = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' ', 'B', 'A', 'S', 0x00, 0x00, 0xFF, 0, 0, 0, 0, 0, 0};
    add_block(tape, 0x00, header);
    std::vector<uint8_t> program;
    for (const char *line = "10 PRINT \"HELLO\"\r20 GOTO 10\r"; *line; ++line) program.push_back(static_cast<uint8_t>(*line));
    add_block(tape, 0x01, program);
    add_block(tape, 0xFF, {});
    save("k7/hello_blocks.k7", tape);
}

// --- floppy images: SAP signature, then records with their CRC.
std::vector<uint8_t> record(int track, int sector, uint8_t format, const std::function<uint8_t(int)> &data) {
    std::vector<uint8_t> rec(TO7_SAP_RECORD_SIZE);
    rec[0] = format;
    rec[2] = static_cast<uint8_t>(track);
    rec[3] = static_cast<uint8_t>(sector);
    uint8_t clear[260];
    std::memcpy(clear, rec.data(), 4);
    for (int i = 0; i < 256; ++i) {
        clear[4 + i] = data(i);
        rec[4 + i] = clear[4 + i] ^ TO7_SAP_XOR;
    }
    const uint16_t crc = to7_sap_crc(clear, sizeof clear);
    rec[260] = static_cast<uint8_t>(crc >> 8);
    rec[261] = static_cast<uint8_t>(crc);
    return rec;
}

void disks() {
    const std::vector<uint8_t> signature(to7_sap_signature, to7_sap_signature + TO7_SAP_HEADER_SIZE);
    save("sap/signature_only.sap", signature);

    std::vector<uint8_t> track0 = signature;
    // Sector numbers start at 1. Each sector gets its own pattern, kept to one byte: in sector 3,
    // byte 2 is 2 * 3 + 3 = 9, and byte 255 wraps to 0. Data taken from the wrong sector therefore
    // shows.
    for (int s = 1; s <= 16; ++s) {
        const std::vector<uint8_t> rec = record(0, s, 0, [s](int i) { return static_cast<uint8_t>(i * s + s); });
        track0.insert(track0.end(), rec.begin(), rec.end());
    }
    save("sap/track0.sap", track0);

    // Good, bad CRC, format byte 4, wrong sector number, then a cut record.
    std::vector<uint8_t> damaged = signature;
    auto add = [&](std::vector<uint8_t> rec) { damaged.insert(damaged.end(), rec.begin(), rec.end()); };
    add(record(0, 1, 0, [](int i) { return static_cast<uint8_t>(0xE5 ^ i); }));
    std::vector<uint8_t> bad_crc = record(0, 2, 0, [](int i) { return static_cast<uint8_t>(i); });
    // One flipped bit in the low CRC byte is enough for a mismatch, while the data stays intact.
    bad_crc[261] ^= 0x01;
    add(bad_crc);
    // record computes the CRC with the format byte included, so this record's CRC is right and
    // only its format differs from the others.
    add(record(0, 3, 4, [](int) { return static_cast<uint8_t>(0x00); }));
    // This is the fourth record of the image, yet its header says sector 9.
    add(record(0, 9, 0, [](int) { return static_cast<uint8_t>(0xFF); }));
    const std::vector<uint8_t> cut = record(0, 5, 0, [](int i) { return static_cast<uint8_t>(i >> 1); });
    // The first 100 bytes are the 4 header bytes and 96 data bytes, so the image ends before the
    // CRC.
    damaged.insert(damaged.end(), cut.begin(), cut.begin() + 100);
    save("sap/damaged_records.sap", damaged);
}

// --- cartridges: every bank starts with the same small loop that stores
// into display memory and selects bank 1 (LDA #$20 holds the space every
// image needs), the rest is a per-bank pattern.
std::vector<uint8_t> cartridge(size_t size) {
    // The code keeps running across its own bank switch because every bank begins with the same
    // bytes: the BRA is found at the same offset in the new bank. Its operand 0xF5 is -11, counted
    // from 0x000D, which leads back to 0x0002.
    static const uint8_t loop[] = {
        0x86, 0x20,         // 0000 LDA #$20
        0xB7, 0x40, 0x00,   // 0002 STA $4000
        0x7C, 0x40, 0x01,   // 0005 INC $4001
        0xB7, 0x00, 0x01,   // 0008 STA $0001   select bank 1
        0x20, 0xF5,         // 000B BRA $0002
    };
    std::vector<uint8_t> image(size);
    // The pattern tells the banks apart: bank 0 holds 0x11 to 0x17 and bank 1 holds 0x22 to 0x28.
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i / 16384 + 1) * 0x11 + i % 7);
    // A last bank that is only partly there gets the loop too, so it must have room for its 13
    // bytes. With 20480 bytes the second bank has 4096.
    for (size_t b = 0; b * 16384 < size; ++b) std::memcpy(image.data() + b * 16384, loop, sizeof loop);
    return image;
}

void cartridges() {
    save("memo7/one_granule.m7", cartridge(4096));
    save("memo7/one_bank.m7", cartridge(16384));
    save("memo7/two_banks_short.m7", cartridge(20480));
    save("memo7/four_banks.m7", cartridge(65536));
}

// --- ROM files: byte 0 the configuration (1 = without the disk ROM), bytes
// 1-2 the length of "cd90-640.rom", then it and "to770.rom".
std::vector<uint8_t> rom_input(bool with_disk, const std::vector<uint8_t> &ext, const std::vector<uint8_t> &sys) {
    // Filled in place: vector::insert here draws a false -Warray-bounds from g++ 12.
    std::vector<uint8_t> in(3 + ext.size() + sys.size());
    // The length goes low byte first and must fit in 16 bits: 2048 is stored as 0x00, 0x08. An
    // empty ext gives length 0, and sys then starts right at byte 3.
    in[0] = static_cast<uint8_t>(with_disk ? 0 : 1);
    in[1] = static_cast<uint8_t>(ext.size());
    in[2] = static_cast<uint8_t>(ext.size() >> 8);
    std::copy(ext.begin(), ext.end(), in.begin() + 3);
    std::copy(sys.begin(), sys.end(), in.begin() + 3 + static_cast<std::ptrdiff_t>(ext.size()));
    return in;
}

void roms() {
    const std::vector<uint8_t> demo = fuzz::read_file(DEMO_ROM);
    if (demo.size() != 6144) fuzz::fail("%s: %zu bytes, not the 6 KB demo firmware", DEMO_ROM, demo.size());
    save("rom/demo_without_disk.bin", rom_input(false, {}, demo));
    for (const char *name : {"disk_scan", "cassette_read"}) {
        const std::vector<uint8_t> bank = fuzz::test_rom(name);
        // The first 2048 bytes of the test ROM become the disk ROM part and the rest the system
        // ROM, so the bank must be at least that long.
        save(std::string("rom/") + name + ".bin",
             rom_input(true, {bank.begin(), bank.begin() + 2048}, {bank.begin() + 2048, bank.end()}));
    }
}

// --- snapshots: saved by the machine itself, gzip files as the program
// writes them.
void snapshot_of(const std::string &name, const std::function<void()> &setup, int frames) {
    setup();
    for (int i = 0; i < frames; ++i) to7_run_frame();
    const std::string path = fuzz::work_dir() + "/seed.stz";
    if (!to7_save_state(path.c_str())) fuzz::fail("saving %s failed", name.c_str());
    save("snapshot/" + name, fuzz::read_file(path));
    to7_release();
}

void insert_cartridge(size_t size) {
    const std::string path = fuzz::write_file("c.m7", cartridge(size));
    if (!to7_load_memo7(path.c_str())) fuzz::fail("cartridge refused: %s", to7_error_text);
    // The reset comes after the load, so that the machine starts with the cartridge in place.
    to7_cold_reset();
}

void snapshots() {
    snapshot_of("demo_one_bank.stz", [] {
        fuzz::write_file("to770.rom", fuzz::read_file(DEMO_ROM));
        if (!to7_init(4)) fuzz::fail("demo set-up failed: %s", to7_error_text);
        to7_build_palette();
        insert_cartridge(16384);
        // The firmware runs 20 frames before the key event and 10 more after it, so the state is
        // taken in mid-run and not just after a reset.
        for (int i = 0; i < 20; ++i) to7_run_frame();
        to7_key_event(40, 1);
    }, 10);
    snapshot_of("busy_no_cartridge.stz", [] { fuzz::start_machine(fuzz::test_rom("snapshot_busy")); }, 3);
    snapshot_of("busy_two_banks.stz", [] {
        fuzz::start_machine(fuzz::test_rom("snapshot_busy"));
        insert_cartridge(32768);
        to7_write_byte(0x0001, 0);   // bank 1 selected
        // The player number is a global that outlives this machine, so it is set for the one key
        // event and then put back to 0.
        to7_joystick_player = 1;
        to7_key_event(77, 1);
        to7_joystick_player = 0;
    }, 4);
}

// --- thumbnails: PNG files of every colour type the reader expands.
void png(const std::string &name, int w, int h, int colour, int depth, bool interlaced) {
    const std::filesystem::path path = out_dir / "thumbnail" / name;
    std::filesystem::create_directories(path.parent_path());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz::fail("cannot write %s", path.c_str());
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports an error by jumping back to this point, so it has to be set before the
    // writing calls below.
    if (setjmp(png_jmpbuf(p))) fuzz::fail("libpng failed on %s", name.c_str());
    png_init_io(p, f);
    png_set_IHDR(p, info, w, h, depth, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette image needs its PLTE chunk set before png_write_info. The 16 entries are what a
    // depth of 4 bits can address, and the largest index, 15, gives 240, 15 and 75, all within a
    // byte.
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        for (int i = 0; i < 16; ++i) palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16), static_cast<png_byte>(i * 5)};
        png_set_PLTE(p, info, palette, 16);
    }
    png_write_info(p, info);
    const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : colour == PNG_COLOR_TYPE_RGBA ? 4 : colour == PNG_COLOR_TYPE_GA ? 2 : 1;
    const int bits = channels * depth;
    // Rows are rounded up to whole bytes: 17 pixels of 1 bit take 3 bytes, and 32 RGBA pixels of
    // 16 bits per channel take 256.
    std::vector<png_byte> row((static_cast<size_t>(w) * bits + 7) / 8);
    const int passes = png_set_interlace_handling(p);
    // An interlaced image takes seven passes and libpng wants every full row in each of them. The
    // row bytes depend only on i and y, so each pass offers the same picture.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<png_byte>(i * 3 + y * 5);
            png_write_row(p, row.data());
        }
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    std::fclose(f);
}

void thumbnails() {
    png("rgb_160x100.png", 160, 100, PNG_COLOR_TYPE_RGB, 8, false);
    png("grey_160x100.png", 160, 100, PNG_COLOR_TYPE_GRAY, 8, false);
    png("grey_alpha_40x30.png", 40, 30, PNG_COLOR_TYPE_GA, 8, false);
    png("palette_4bit_160x100.png", 160, 100, PNG_COLOR_TYPE_PALETTE, 4, false);
    png("rgba_16bit_32x20.png", 32, 20, PNG_COLOR_TYPE_RGBA, 16, false);
    png("grey_1bit_17x9.png", 17, 9, PNG_COLOR_TYPE_GRAY, 1, false);
    png("rgb_interlaced_23x11.png", 23, 11, PNG_COLOR_TYPE_RGB, 8, true);
    png("rgb_1x1.png", 1, 1, PNG_COLOR_TYPE_RGB, 8, false);

    // One as the slots write it, from a picture of the demo firmware.
    fuzz::write_file("to770.rom", fuzz::read_file(DEMO_ROM));
    if (!to7_init(4)) fuzz::fail("demo set-up failed: %s", to7_error_text);
    to7_build_palette();
    to7_cold_reset();
    for (int i = 0; i < 30; ++i) to7_run_frame();
    // 16 bits per pixel with 5 bits of red, 6 of green and 5 of blue, and no alpha.
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 160, 100, 16, 0xF800, 0x07E0, 0x001F, 0);
    const std::string path = (out_dir / "thumbnail" / "slot_demo.png").string();
    // Success is 1 here, while hh_kbd_save and hh_set_save return 0 for it.
    if (!s || hh_save_thumbnail(s, path.c_str()) != 1) fuzz::fail("cannot write %s", path.c_str());
    SDL_FreeSurface(s);
    to7_release();
}

// --- the front end's text files and a directory description.
void text(const std::string &name, const std::string &content) {
    save(name, std::vector<uint8_t>(content.begin(), content.end()));
}

void text_files() {
    // Mixes both line endings, a comment, a key given twice, a line without an equals sign and one
    // with neither key nor value.
    text("run_table/games.txt",
         "# game name=command\nhello=RUN\"HELLO\"\r\nDEFAULT=LOADM\"\",,R\nhello=LOAD\"HELLO\",R\n"
         "no equals sign\n=\nvscroll_0=RUN\n");
    text("run_table/empty.txt", "");

    // The default mapping as the key-mapping menu saves it, and one with
    // layers, hotkeys and values out of range.
    hh_map_reset();
    const std::string kbd = fuzz::work_dir() + "/seed.kbd";
    if (hh_kbd_save(kbd.c_str()) != 0) fuzz::fail("saving %s failed", kbd.c_str());
    save("kbd/defaults.kbd", fuzz::read_file(kbd));
    std::string odd = "# edited by hand\r\n";
    const int values[] = {-3, -2, -1, 0, 71, 72, 76, 80, 81, 90, 91, -4, 2147483647};
    for (int line = 0; line < hh_kbd_lines; line += 4)
        odd += std::string(hh_kbd_names[line]) + "=" + std::to_string(values[line / 4 % std::size(values)]) + "\n";
    // A name in small letters, a number too large for 32 bits and a name that is made up.
    odd += "l_a=-2\nR_B=99999999999\nUNKNOWN=5\n";
    text("kbd/layers_and_hotkeys.kbd", odd);

    hh_settings_default();
    const std::string set = fuzz::work_dir() + "/seed.set";
    if (hh_set_save(set.c_str()) != 0) fuzz::fail("saving %s failed", set.c_str());
    save("set/defaults.set", fuzz::read_file(set));
    text("set/edges.set",
         "to7_speed_limiter=0\nto7_auto_fire_period=-1\nhh_skip_max_frame=-5\nto7_render_mode=7\n"
         "HH_CPU_CLOCK=100000\nhh_display_lr=1\nto7_view_fps=1\nto7_snd_enable=-1\nhh_joystick_cursor=2\n");

    std::string help = "Septante\n\n";
    // The dashes grow by three a line, from none to 87, to give lines of many widths. The accented
    // letters take two bytes each, so bytes and characters differ in number.
    for (int i = 0; i < 30; ++i) help += "Line " + std::to_string(i) + " \xC3\xA9t\xC3\xA9 " + std::string(i * 3, '-') + "\r\n";
    text("help/short.txt", help);

    // Kind 0 (k7), no nesting; then entries: sort, name length, name.
    std::string listing = {0, 0};
    auto entry = [&listing](char sort, const std::string &name) {
        listing += sort;
        // The length is stored less one, so "game.k7" with its 7 characters is written as 6, and a
        // name cannot be empty.
        listing += static_cast<char>(name.size() - 1);
        listing += name;
    };
    entry(0, "game.k7");
    entry(0, "OTHER.K7");
    entry(0, "disk.sap");
    entry(1, "sub");
    entry(2, "link.k7");
    entry(3, "linkdir");
    entry(4, "dangling.k7");
    entry(5, "loop.k7");
    entry(6, "pipe.k7");
    entry(0, ".hidden.k7");
    entry(0, "pack.zip");
    text("list_dir/mixed.bin", listing);
    // The same head with kind 3 and a nesting byte of 200.
    std::string deep = {3, static_cast<char>(200)};
    deep += '\0';
    deep += static_cast<char>(40);
    deep += std::string(41, 'q') + ".stz";
    text("list_dir/deep.bin", deep);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    // Made absolute before the scoped working directory is entered, so that a relative DIR still
    // means the folder the caller named.
    out_dir = std::filesystem::absolute(argv[1]);
    const fuzz::scoped_work_dir in_work_dir;
    cassettes();
    disks();
    cartridges();
    roms();
    snapshots();
    thumbnails();
    text_files();
    std::printf("seeds written to %s\n", out_dir.c_str());
    return 0;
}
