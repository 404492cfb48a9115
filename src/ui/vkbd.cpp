#include "vkbd.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser.h"
#include "buttons.h"
#include "dispatch.h"
#include "keymap.h"
#include "main_menu.h"
#include "process.h"
#include "text_files.h"
#include "to7.h"
#include "video.h"

// Four layouts (letters, letters shifted, numbers, numbers shifted), each 3
// rows of 3 cells, each cell the characters of X, Y, B, A and a zero byte.
// 0 types nothing; control codes select the special keys through
// hh_ascii_keys (0x04 DELETE, 0x06 STOP, 0x07 SHIFT_L, 0x08 SHIFT_R,
// 0x09 RETURN, 0x0A CNT, 0x0B RAZ, 0x0C TOP, 0x0D INSERT, 0x0E CAPSLOCK,
// 0x0F ACCENT; 0x03 has no key).
const char hh_vkbd_layouts[180] = {
    // Layout 0, letters
    ',', 'A', 'B', 'C', 0,   '.', 'D', 'E', 'F', 0,   '!', 'G', 'H', 'I', 0,
    '-', 'J', 'K', 'L', 0,   0x04, 'M', ' ', 'N', 0,  '?', 'O', 'P', 'Q', 0,
    '(', 'R', 'S', 'T', 0,   ':', 'U', 'V', 'W', 0,   ')', 'X', 'Y', 'Z', 0,
    // Layout 1, letters with the right shoulder
    '^', 'A', 'B', 'C', 0,   '@', 'D', 'E', 'F', 0,   '*', 'G', 'H', 'I', 0,
    '_', 'J', 'K', 'L', 0,   0x04, 'M', ' ', 'N', 0,  '"', 'O', 'P', 'Q', 0,
    '=', 'R', 'S', 'T', 0,   ';', 'U', 'V', 'W', 0,   '/', 'X', 'Y', 'Z', 0,
    // Layout 2, numbers
    0x06, 0x0A, 0x07, '1', 0,  0, 0x0B, 0x0E, '2', 0,   0x03, 0x0C, 0x08, '3', 0,
    0, 0x0D, 0, '4', 0,        0x04, 0, ' ', '5', 0,    0x09, 0, 0, '6', 0,
    0, 0x0F, 0, '7', 0,        0, 0, 0, '8', 0,         0, 0, '0', '9', 0,
    // Layout 3, numbers with the right shoulder
    ',', '(', '.', ')', 0,   '"', '<', '\'', '>', 0,  '-', '[', '_', ']', 0,
    '!', '{', '?', '}', 0,   0x08, 0, ' ', 0, 0,      '+', '\\', '=', '/', 0,
    ':', '@', ';', '#', 0,   '~', '$', '`', '%', 0,   '*', '^', '|', '&', 0,
};

namespace {

constexpr const char *skin_root = "./graphics/";
constexpr const char *picture_files[hh_vkbd_pictures] = {
    "keys.png", "keys_t.png", "keys_s.png", "keys_c.png", "keys_c_t.png", "keys_s_c.png",
    "nums.png", "nums_t.png", "nums_s.png", "nums_c.png", "nums_c_t.png", "nums_s_c.png",
};
constexpr int tile_size = 64;        // a cell's tile in a selection sheet
constexpr int tile_step = 43;        // tile spacing on the keyboard
constexpr int layout_size = 45;
constexpr int row_size = 15;
constexpr int cell_size = 5;
constexpr uint32_t dpad_bits = hh_btn_up | hh_btn_right | hh_btn_down | hh_btn_left;
constexpr uint32_t ungated_bits = dpad_bits | hh_btn_rtrigger;   // held, they pick; they never act
constexpr uint32_t face_bits = hh_btn_x | hh_btn_a | hh_btn_b | hh_btn_y;
constexpr uint32_t poll_us = 150000;   // the in-game keyboard looks at the buttons this often
constexpr uint32_t hold_us = 300000;   // and holds a typed key this long

struct vkbd_module {
    SDL_Surface *target = nullptr;
    int x = 0, y = 0;

    // Input.
    int column = 1, row = 1;
    int mode = 0;                 // 0 letters, 1 numbers
    int shift = 0;                // right shoulder held at the last input
    uint32_t gate = 0;            // non-d-pad, non-right-shoulder buttons of the last input

    // Skins.
    hh_dir_entry skins[hh_vkbd_max_skins];
    int skin_count = 0;
    int skin_index = -1;
    int loaded_index = -1;        // the skin whose pictures are loaded
    bool rescan = true;
    bool loaded = false;
    SDL_Surface *pictures[hh_vkbd_pictures] = {};

    // In-game keyboard.
    bool active = false;
    bool key_held = false;
    int held_key = -1;
    uint32_t step_time = 0;
    // Every read takes one button change, and the keyboard looks at the
    // buttons only every 150 ms: the edges in between are kept until the
    // next look.
    hh_pad_reader reader;
};
vkbd_module vkbd;

using picture_set = SDL_Surface *[hh_vkbd_pictures];

void free_set(picture_set &set) {
    for (SDL_Surface *&picture : set) {
        SDL_FreeSurface(picture);
        picture = nullptr;
    }
}

void free_pictures() {
    free_set(vkbd.pictures);
    vkbd.loaded = false;
}

// The path of picture i of a skin; the skin name ends in "/", and the
// doubled slash is harmless.
std::string picture_path(const char *skin, int i) {
    return std::string(skin_root) + skin + "/" + picture_files[i];
}

// A skin is offered only when its 12 pictures are readable files: a folder
// of something else (an archive's "__MACOSX", say) would end the game when
// chosen.
bool has_pictures(const char *skin) {
    for (int i = 0; i < hh_vkbd_pictures; ++i) {
        const std::string path = picture_path(skin, i);
        if (!hh_is_regular_file(path.c_str()) || access(path.c_str(), R_OK) != 0) return false;
    }
    return true;
}

// Whether a PNG file's header gives it a size beyond the screen's (so that
// a huge picture is refused before it is decoded); other files pass here
// and are measured once loaded.
bool png_too_large(const std::string &path) {
    unsigned char head[24];
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read || std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const auto be32 = [&head](int at) {
        return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 | head[at + 3];
    };
    return be32(16) > static_cast<uint32_t>(hh_screen_width) || be32(20) > static_cast<uint32_t>(hh_screen_height);
}

// A skin's picture, or null when it cannot be read or is larger than the
// screen (nothing of it could show, and a huge one would hold on to a lot
// of memory).
SDL_Surface *load_picture(const std::string &path) {
    if (png_too_large(path)) return nullptr;
    SDL_Surface *picture = IMG_Load(path.c_str());
    if (picture && (picture->w > hh_screen_width || picture->h > hh_screen_height)) {
        SDL_FreeSurface(picture);
        return nullptr;
    }
    return picture;
}

// The 12 pictures of a skin into set; on failure none is kept and the
// failing path is returned in failed.
bool load_set(const char *skin, picture_set &set, std::string &failed) {
    for (int i = 0; i < hh_vkbd_pictures; ++i) {
        const std::string path = picture_path(skin, i);
        set[i] = load_picture(path);
        if (!set[i]) {
            free_set(set);
            failed = path;
            return false;
        }
    }
    return true;
}

// The subdirectories of "./graphics/" (symbolic links followed) that hold a
// skin's pictures, at most 128, in the file browser's order.
void scan_skins() {
    vkbd.skin_count = 0;
    if (DIR *dir = opendir(skin_root)) {
        while (vkbd.skin_count < hh_vkbd_max_skins) {
            const dirent *entry = readdir(dir);
            if (!entry) break;
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            const std::string path = std::string(skin_root) + entry->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            hh_dir_entry &skin = vkbd.skins[vkbd.skin_count];
            skin.type = hh_entry_directory;
            std::snprintf(skin.name, sizeof skin.name, "%s/", entry->d_name);
            if (has_pictures(skin.name)) ++vkbd.skin_count;
        }
        closedir(dir);
    }
    // A stable merge sort: safe whatever the comparison, ties kept in directory order.
    std::stable_sort(vkbd.skins, vkbd.skins + vkbd.skin_count,
                     [](const hh_dir_entry &a, const hh_dir_entry &b) { return hh_compare_entries(&a, &b) < 0; });
}

int default_skin() {
    for (int i = 0; i < vkbd.skin_count; ++i)
        if (!strcasecmp(vkbd.skins[i].name, "default/")) return i;
    return 0;
}

// Start-up without a usable skin: the message on standard output and on
// standard error, and the end.
[[noreturn]] void fatal(const char *format, const char *text) {
    std::printf(format, text);
    std::fflush(stdout);
    std::fprintf(stderr, format, text);
    hh_quit(1);
}

// A look of the in-game keyboard: a button pressed since the last look acts
// even when it is up again, and the gate opens for it when every button
// that held the gate was let go meanwhile, so a tap between two looks counts
// as one press.
signed char look() {
    const uint32_t held = vkbd.reader.read().buttons & hh_btn_mask;
    const hh_pad_edges edges = vkbd.reader.take();
    if (edges.pressed & ~ungated_bits && !(vkbd.gate & ~edges.released)) vkbd.gate = 0;
    const signed char typed = hh_vkbd_input(held | edges.pressed);
    vkbd.gate &= held;   // a tapped button is up again: it holds nothing back
    return typed;
}

void leave_keyboard() {
    vkbd.active = false;
    vkbd.key_held = false;
    vkbd.held_key = -1;
}

}  // namespace

void hh_vkbd_set_target(SDL_Surface *target) {
    vkbd.target = target;
    hh_vkbd_place(0, 0);
}

void hh_vkbd_place(int dx, int dy) {
    if (!vkbd.target) return;
    vkbd.x = vkbd.target->w + dx - hh_vkbd_size;
    vkbd.y = vkbd.target->h + dy - hh_vkbd_size;
}

int hh_vkbd_origin_x() { return vkbd.x; }
int hh_vkbd_origin_y() { return vkbd.y; }

int hh_vkbd_load_skin() {
    if (vkbd.loaded) return 1;
    if (vkbd.rescan) {
        scan_skins();
        if (vkbd.skin_count == 0) fatal("no keyboard skin in %s directory !\n", skin_root);
        vkbd.rescan = false;
    }
    // Also an index the key-mapping menu set out of the list.
    if (vkbd.skin_index < 0 || vkbd.skin_index >= vkbd.skin_count) vkbd.skin_index = default_skin();
    std::string failed;
    if (!load_set(vkbd.skins[vkbd.skin_index].name, vkbd.pictures, failed)) fatal("can't load image %s\n", failed.c_str());
    vkbd.loaded = true;
    vkbd.loaded_index = vkbd.skin_index;
    return 1;
}

int hh_vkbd_reload_skin() {
    if (!vkbd.loaded) return hh_vkbd_load_skin();
    if (vkbd.skin_index < 0 || vkbd.skin_index >= vkbd.skin_count) vkbd.skin_index = default_skin();
    // The new pictures replace the old only once all of them loaded.
    picture_set next = {};
    std::string failed;
    if (!load_set(vkbd.skins[vkbd.skin_index].name, next, failed)) {
        // Out of the list for this run, so that the next step goes past it
        // to the skins beyond instead of trying it again.
        const int broken = vkbd.skin_index;
        std::copy(vkbd.skins + broken + 1, vkbd.skins + vkbd.skin_count, vkbd.skins + broken);
        --vkbd.skin_count;
        if (vkbd.loaded_index > broken) --vkbd.loaded_index;
        vkbd.skin_index = vkbd.loaded_index;
        return 0;
    }
    free_set(vkbd.pictures);
    std::copy(std::begin(next), std::end(next), std::begin(vkbd.pictures));
    vkbd.loaded_index = vkbd.skin_index;
    return 1;
}

int hh_vkbd_skin_index() { return vkbd.skin_index; }
void hh_vkbd_set_skin_index(int index) { vkbd.skin_index = index; }
int hh_vkbd_skin_last() { return vkbd.skin_count - 1; }

const char *hh_vkbd_skin_name(int index) {
    if (index < 0 || index >= vkbd.skin_count) return "";
    return vkbd.skins[index].name;
}

signed char hh_vkbd_input(uint32_t word) {
    // The held directions pick the cell; LEFT+RIGHT or UP+DOWN is the middle.
    vkbd.column = (word & hh_btn_left ? 0 : 1) + (word & hh_btn_right ? 1 : 0);
    vkbd.row = (word & hh_btn_up ? 0 : 1) + (word & hh_btn_down ? 1 : 0);
    vkbd.shift = word & hh_btn_rtrigger ? 1 : 0;
    // A button acts only in a call that follows one where none was held.
    const uint32_t gated = word & ~ungated_bits;
    const bool blocked = vkbd.gate != 0;
    vkbd.gate = gated;
    if (blocked) return 0;
    if (word & face_bits) {
        const int position = word & hh_btn_x ? 0 : word & hh_btn_y ? 1 : word & hh_btn_b ? 2 : 3;
        return static_cast<signed char>(hh_vkbd_layouts[layout_size * (2 * vkbd.mode + vkbd.shift) +
                                                        row_size * vkbd.row + cell_size * vkbd.column + position]);
    }
    if (word & hh_btn_ltrigger) {
        vkbd.mode = (vkbd.mode + 1) % 2;
        return 0;
    }
    if (word & hh_btn_select) return 1;
    if (word & hh_btn_start) return 2;
    return 0;
}

void hh_vkbd_opened() {
    // START opened the keyboard and may still be held: it must not close it again.
    vkbd.gate |= hh_btn_start;
}

void hh_vkbd_draw() {
    if (!vkbd.target) return;
    const int base = 6 * vkbd.mode + 3 * vkbd.shift;
    const bool centre = vkbd.column == 1 && vkbd.row == 1;
    SDL_Rect whole{static_cast<Sint16>(vkbd.x), static_cast<Sint16>(vkbd.y), 0, 0};
    if (SDL_Surface *picture = vkbd.pictures[base + (centre ? 0 : 1)])
        SDL_UpperBlit(picture, nullptr, vkbd.target, &whole);
    if (SDL_Surface *tiles = vkbd.pictures[base + 2]) {
        SDL_Rect tile{static_cast<Sint16>(tile_size * vkbd.column), static_cast<Sint16>(tile_size * vkbd.row),
                      tile_size, tile_size};
        SDL_Rect at{static_cast<Sint16>(vkbd.x + tile_step * vkbd.column),
                    static_cast<Sint16>(vkbd.y + tile_step * vkbd.row), 0, 0};
        SDL_UpperBlit(tiles, &tile, vkbd.target, &at);
    }
}

int hh_vkbd_mode() { return vkbd.mode; }

int hh_vkbd_frame() {
    if (!vkbd.active) {
        to7_release_keys();
        hh_layer_left = 0;
        hh_layer_right = 0;
        vkbd.active = true;
        hh_vkbd_opened();
        // The buttons held when START opened it press nothing.
        vkbd.reader.clear();
    }
    const uint32_t now = vkbd.reader.read().time_us;
    if (vkbd.key_held) {
        if (now - vkbd.step_time > hold_us) {
            vkbd.step_time = now;
            vkbd.key_held = false;
            to7_key_event(vkbd.held_key, 0);
        }
        return 0;
    }
    if (now - vkbd.step_time <= poll_us) return 0;
    vkbd.step_time = now;
    const signed char typed = look();
    switch (typed) {
    case 0: break;
    case 2:
        leave_keyboard();
        hh_wait_release();
        break;
    case 1:
        leave_keyboard();
        hh_main_menu();
        hh_release_all_keys();
        hh_wait_release();
        break;
    default:
        if (const int key = hh_ascii_to_key(typed); key != hh_key_unassigned) {
            vkbd.key_held = true;
            vkbd.held_key = key;
            to7_key_event(key, 1);
        }
        break;
    }
    return 0;
}

int hh_vkbd_active() { return vkbd.active; }

void hh_vkbd_reset() {
    vkbd.column = vkbd.row = 1;
    vkbd.mode = 0;
    vkbd.shift = 0;
    vkbd.gate = 0;
    leave_keyboard();
    vkbd.step_time = 0;
    vkbd.reader.clear();
}

void hh_vkbd_forget_skins() {
    free_pictures();
    vkbd.skin_count = 0;
    vkbd.skin_index = -1;
    vkbd.rescan = true;
}
