#include "browser.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buttons.h"
#include "menu_input.h"
#include "keymap.h"
#include "settings_menu.h"
#include "slots.h"
#include "text_files.h"
#include "to7.h"
#include "video.h"
#include "vkbd.h"

int hh_browser_index = 0;

namespace {

struct kind_info {
    int kind;
    const char *extension;
    const char *start_dir;   // appended to "."; null for a kind never browsed
};
constexpr kind_info kinds[] = {
    {hh_kind_k7, ".k7", "/k7/"},   {hh_kind_sap, ".sap", "/disk/"}, {hh_kind_stz, ".stz", "/snap/"},
    {hh_kind_kbd, ".kbd", "/kbd/"}, {hh_kind_zip, ".zip", nullptr}, {hh_kind_set, ".set", "/set/"},
};
constexpr int browsed_kinds[] = {hh_kind_k7, hh_kind_sap, hh_kind_stz, hh_kind_kbd, hh_kind_set};
constexpr int browsed_count = static_cast<int>(std::size(browsed_kinds));

constexpr const char *root_dir = "./";
constexpr const char *parent_name = "..";
constexpr int row_chars = 28;
constexpr int first_row_y = 15;
constexpr int row_height = 10;
constexpr int context_rows = 3;          // rows shown above the directory just left

struct browser_module {
    bool dirs_built = false;
    char dirs[browsed_count][hh_path_max] = {};   // one current directory per browsed kind

    // Every entry of the directory: the records in directory order, then
    // pointers to them in display order. Both keep their room between
    // listings, so a listing allocates only when a directory is the largest yet.
    std::vector<hh_dir_entry> entries;
    std::vector<hh_dir_entry *> order;

    // One run of the browser.
    char path[hh_path_max] = {};
    int kind = hh_kind_none;
    // Inside an archive: its name in path's directory (empty when browsing
    // the directory).
    char archive[sizeof hh_dir_entry::name] = {};
    // The archive's entries of the kind, in the order of `entries` after
    // "..", and the one chosen (told apart by its record, as names repeat;
    // no name for a plain file).
    std::vector<to7_zip_entry_t> archive_entries;
    to7_zip_entry_t chosen{};
    int top = 0;                // first visible row
    bool keyboard = false;      // virtual keyboard shown
    bool search_on = false;
    int search_char = 0;
    int search_found = -1;
};
browser_module browser;

// Entries listed, the parent entry included.
int listed() { return static_cast<int>(browser.order.size()); }

int browsed_slot(int kind) {
    for (int i = 0; i < browsed_count; ++i)
        if (browsed_kinds[i] == kind) return i;
    return -1;
}

void build_dirs() {
    for (int i = 0; i < browsed_count; ++i)
        for (const kind_info &k : kinds)
            if (k.kind == browsed_kinds[i] && k.start_dir) std::snprintf(browser.dirs[i], hh_path_max, ".%s", k.start_dir);
    browser.dirs_built = true;
}

// dir followed by name into out; false (out empty) when it does not fit.
bool join(char (&out)[hh_path_max], const char *dir, const char *name) {
    return hh_format_path(out, "%s%s", dir, name);
}

bool is_directory(const hh_dir_entry *entry) { return entry->type == hh_entry_directory; }

// Kinds whose files can also come out of an archive.
bool archived_kind(int kind) { return kind == hh_kind_k7 || kind == hh_kind_sap || kind == hh_kind_stz; }

// Whether a file of kind `file` belongs in a list of kind `browsed`: its own
// kind, and archives in the lists of the kinds they open for.
bool listed_kind(int file, int browsed) {
    if (file == browsed) return true;
    return file == hh_kind_zip && archived_kind(browsed);
}

// A directory or a regular file, from readdir's type or, when it reports
// none or a symbolic link, from stat (which follows links); anything else
// (pipes, devices, sockets, dangling links) is skipped.
enum class entry_sort { skip, directory, file };
entry_sort classify(const dirent *entry, const char *full_path) {
    switch (entry->d_type) {
        case DT_DIR: return entry_sort::directory;
        case DT_REG: return entry_sort::file;
        case DT_UNKNOWN:
        case DT_LNK: {
            struct stat st;
            if (stat(full_path, &st) != 0) return entry_sort::skip;
            if (S_ISDIR(st.st_mode)) return entry_sort::directory;
            if (S_ISREG(st.st_mode)) return entry_sort::file;
            return entry_sort::skip;
        }
        default: return entry_sort::skip;
    }
}

void add_entry(uint8_t type, const char *name, const char *suffix) {
    hh_dir_entry &entry = browser.entries.emplace_back();
    entry.type = type;
    std::snprintf(entry.name, sizeof entry.name, "%s%s", name, suffix);
}

// The display order of the listed entries: the parent entry first, the
// others by hh_compare_entries, names it finds equal (letter case aside) by
// their bytes, and entries of the same name (an archive's) in listing order.
void order_entries(int first) {
    browser.order.clear();
    for (hh_dir_entry &entry : browser.entries) browser.order.push_back(&entry);
    hh_dir_entry **begin = browser.order.data() + first;
    const int n = listed() - first;
    if (n < 2) return;
    std::stable_sort(begin, begin + n, [](const hh_dir_entry *a, const hh_dir_entry *b) {
        const int order = hh_compare_entries(a, b);
        return order != 0 ? order < 0 : std::strcmp(a->name, b->name) < 0;
    });
}

// Folds a name for the comparison: a Shift-JIS pair is copied as it is,
// ASCII lower-case letters become upper case.
void fold_name(const char *name, char (&out)[sizeof hh_dir_entry::name]) {
    size_t o = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(name);
    while (*p && o + 1 < sizeof out) {
        const unsigned char c = *p++;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
            out[o++] = static_cast<char>(c);
            if (*p && o + 1 < sizeof out) out[o++] = static_cast<char>(*p++);
        } else if (c >= 'a' && c <= 'z') {
            out[o++] = static_cast<char>(c - 'a' + 'A');
        } else {
            out[o++] = static_cast<char>(c);
        }
    }
    out[o] = '\0';
}

int initial_of(const hh_dir_entry *entry) { return std::toupper(static_cast<unsigned char>(entry->name[0])); }

void draw() {
    hh_draw_help_background();
    const uint16_t highlighted = hh_rgb(255, 255, 255);
    const uint16_t normal = hh_rgb(0, 176, 176);
    for (int r = 0; r < hh_browser_rows && browser.top + r < listed(); ++r) {
        const int position = browser.top + r;
        char text[sizeof hh_dir_entry::name];
        const char *name = browser.order[position]->name;
        const size_t length = std::strlen(name);
        if (browser.archive[0] && length > static_cast<size_t>(row_chars)) {
            // A long path inside an archive: its end, which tells entries
            // of the same folders apart, after "...".
            const char *end = name + length - (row_chars - 3);
            while ((static_cast<unsigned char>(*end) & 0xC0) == 0x80) ++end;   // not inside a UTF-8 sequence
            std::snprintf(text, sizeof text, "...%s", end);
        } else {
            std::snprintf(text, sizeof text, "%s", name);
        }
        hh_pad_text(text, row_chars);
        hh_print(0, first_row_y + row_height * r, text, position == hh_browser_index ? highlighted : normal);
    }
    if (browser.keyboard) {
        hh_vkbd_place(-10, -80);   // 10 pixels in from the top and the right, its border clear of the edges
        hh_vkbd_draw();
    }
    hh_flip();
}

void keep_view() {
    int &top = browser.top;
    const int count = listed();
    top = std::max(std::min(count - hh_browser_rows, top), 0);
    hh_browser_index = std::max(std::min(hh_browser_index, count - 1), 0);
    if (hh_browser_index - top >= hh_browser_rows) top = hh_browser_index - (hh_browser_rows - 1);
    if (hh_browser_index < top) top = hh_browser_index;
}

// Highlights the entry called name, with a few rows above it; the first
// entry when there is none.
void highlight_name(const char *name) {
    hh_browser_index = 0;
    for (int i = 0; i < listed(); ++i)
        if (std::strcmp(browser.order[i]->name, name) == 0) {
            hh_browser_index = i;
            browser.top = i - context_rows;
            break;
        }
}

// Out of an archive, back to its directory with the archive highlighted.
void leave_archive() {
    hh_list_dir(browser.path, browser.kind);
    highlight_name(browser.archive);
    browser.archive[0] = '\0';
}

// Up one directory, highlighting the one just left with a few rows above it.
void go_up() {
    if (browser.archive[0]) return leave_archive();
    char *path = browser.path;
    if (std::strcmp(path, root_dir) == 0) return;
    const size_t length = std::strlen(path);
    if (length < 2 || path[length - 1] != '/') return;
    path[length - 1] = '\0';
    char *slash = std::strrchr(path, '/');
    if (!slash) {
        path[length - 1] = '/';
        return;
    }
    char left[sizeof hh_dir_entry::name];
    std::snprintf(left, sizeof left, "%s/", slash + 1);
    slash[1] = '\0';
    hh_list_dir(path, browser.kind);
    highlight_name(left);
}

void letter_search(int typed) {
    const int c = std::toupper(typed);
    int found = -1;
    if (browser.search_on && browser.search_found >= 0 && c == browser.search_char) {
        const int next = browser.search_found + 1;
        if (next < listed() && initial_of(browser.order[next]) == c) found = next;
    }
    for (int i = 0; found < 0 && i < listed(); ++i)
        if (initial_of(browser.order[i]) == c) found = i;
    browser.search_char = c;
    browser.search_found = found;
    if (found >= 0) hh_browser_index = found;
    browser.search_on = true;
}

// Asks for confirmation and deletes the highlighted file.
void delete_entry(char (&dir)[hh_path_max]) {
    const int position = hh_browser_index;
    char file[hh_path_max];
    if (!join(file, browser.path, browser.order[position]->name)) return;
    std::snprintf(dir, hh_path_max, "%s", browser.path);
    const uint16_t red = hh_rgb(255, 0, 0);
    hh_print(190, 70, "Delete a file", red);
    hh_print(170, 80, "press X to confirm !", red);
    hh_flip();
    if (!(hh_wait_answer() & hh_btn_x)) return;
    browser.order.erase(browser.order.begin() + position);
    // The entry leaves the list even when the file cannot be removed.
    std::remove(file);
}

enum class outcome { stay, chosen, left };

// The entries of the browsed kind in an archive, listed as files after
// "..". False when the archive cannot be read.
bool list_archive(const char *archive_path) {
    std::vector<to7_zip_entry_t> &inside = browser.archive_entries;
    if (!to7_zip_list(archive_path, inside)) return false;
    std::erase_if(inside, [](const to7_zip_entry_t &e) { return hh_file_kind(e.name.c_str()) != browser.kind; });
    browser.entries.clear();
    add_entry(hh_entry_directory, parent_name, "");
    for (const to7_zip_entry_t &e : inside) add_entry(0, e.name.c_str(), "");
    order_entries(1);
    return true;
}

// A chosen archive opens like a directory, listing its entries of the
// browsed kind; one holding a single such entry gives it at once, and one
// that cannot be read or holds none is chosen itself (its load fails).
outcome open_archive(const char *name, char (&result)[hh_path_max], char (&dir)[hh_path_max]) {
    char archive[sizeof browser.archive];
    std::snprintf(archive, sizeof archive, "%s", name);   // the listing that holds name is rebuilt
    const bool listed = list_archive(result);
    const std::vector<to7_zip_entry_t> &inside = browser.archive_entries;
    if (listed && inside.size() > 1) {
        std::memcpy(browser.archive, archive, sizeof archive);
        hh_browser_index = 0;
        return outcome::stay;
    }
    if (listed && inside.size() == 1) browser.chosen = inside[0];
    // The directory's own listing again, for a later return to the browser,
    // the archive highlighted.
    hh_list_dir(browser.path, browser.kind);
    highlight_name(archive);
    std::snprintf(dir, hh_path_max, "%s", browser.path);
    return outcome::chosen;
}

// A or B on an entry: a file is chosen, a directory entered, ".." goes up.
outcome choose(const hh_dir_entry &entry, char (&result)[hh_path_max], char (&dir)[hh_path_max]) {
    if (!is_directory(&entry)) {
        if (browser.archive[0]) {
            // An entry of the archive: the archive's path, and the entry apart.
            const size_t index = static_cast<size_t>(&entry - browser.entries.data()) - 1;
            if (index >= browser.archive_entries.size() || !join(result, browser.path, browser.archive))
                return outcome::stay;
            browser.chosen = browser.archive_entries[index];
            std::snprintf(dir, hh_path_max, "%s", browser.path);
            // Back in the archive's folder, the archive highlighted, for the next browse.
            leave_archive();
            return outcome::chosen;
        }
        if (!join(result, browser.path, entry.name)) return outcome::stay;
        if (archived_kind(browser.kind) && hh_file_kind(entry.name) == hh_kind_zip)
            return open_archive(entry.name, result, dir);
        std::snprintf(dir, hh_path_max, "%s", browser.path);
        return outcome::chosen;
    }
    if (std::strcmp(entry.name, parent_name) == 0) {
        go_up();
        return outcome::stay;
    }
    // A directory whose path would not fit is not entered (the listing
    // already leaves such directories out).
    char inner[hh_path_max];
    if (join(inner, browser.path, entry.name)) {
        std::memcpy(browser.path, inner, sizeof inner);
        hh_list_dir(browser.path, browser.kind);
        hh_browser_index = 0;
    }
    return outcome::stay;
}

// The buttons of one reading, the first rule that matches; chosen with the
// path in result.
outcome act(uint32_t word, char (&result)[hh_path_max], char (&dir)[hh_path_max]) {
    if (word & hh_btn_start) {
        browser.keyboard = true;
        hh_vkbd_opened();
        return outcome::stay;
    }
    const hh_dir_entry *entry = listed() > 0 ? browser.order[hh_browser_index] : nullptr;
    bool matched = true;
    if (word & (hh_btn_a | hh_btn_b)) {
        if (entry && choose(*entry, result, dir) == outcome::chosen) return outcome::chosen;
    } else if (word & hh_btn_x) {
        go_up();
    } else if (word & (hh_btn_y | hh_btn_select)) {
        return outcome::left;
    } else if (word & hh_btn_up) {
        --hh_browser_index;
    } else if (word & hh_btn_down) {
        ++hh_browser_index;
    } else if (word == hh_btn_left) {
        hh_browser_index -= 10;
    } else if (word == hh_btn_right) {
        hh_browser_index += 10;
    } else if ((word & hh_btn_rtrigger) && entry && !is_directory(entry) && !browser.archive[0]) {
        delete_entry(dir);
    } else {
        matched = false;
    }
    if (matched) browser.search_on = false;
    return outcome::stay;
}

}  // namespace

int hh_file_kind(const char *name) {
    if (!name) return hh_kind_none;
    const char *dot = std::strrchr(name, '.');
    if (!dot) return hh_kind_none;
    for (const kind_info &k : kinds)
        if (strcasecmp(dot, k.extension) == 0) return k.kind;
    return hh_kind_none;
}

int hh_compare_entries(const hh_dir_entry *a, const hh_dir_entry *b) {
    if (a->type != b->type) return is_directory(a) ? -1 : 1;
    char fa[sizeof hh_dir_entry::name], fb[sizeof hh_dir_entry::name];
    fold_name(a->name, fa);
    fold_name(b->name, fb);
    for (size_t i = 0;; ++i) {
        const int d = static_cast<signed char>(fa[i]) - static_cast<signed char>(fb[i]);
        if (d != 0) return d;
        if (fa[i] == '\0') return 0;
    }
}

void hh_list_dir(const char *path, int kind) {
    browser.entries.clear();
    browser.order.clear();
    if (!path) return;
    int first = 0;
    if (std::strcmp(path, root_dir) != 0) {
        add_entry(hh_entry_directory, parent_name, "");
        first = 1;
    }
    DIR *dir = opendir(path);
    if (!dir) {
        order_entries(first);
        return;
    }
    for (;;) {
        const dirent *entry = readdir(dir);
        if (!entry) break;
        if (entry->d_name[0] == '.') continue;
        // Only entries whose whole path fits can be entered, chosen or deleted.
        char full[hh_path_max];
        if (!join(full, path, entry->d_name)) continue;
        switch (classify(entry, full)) {
            case entry_sort::directory:
                if (std::strlen(full) + 1 < sizeof full) add_entry(hh_entry_directory, entry->d_name, "/");
                break;
            case entry_sort::file:
                if (listed_kind(hh_file_kind(entry->d_name), kind)) add_entry(0, entry->d_name, "");
                break;
            case entry_sort::skip: break;
        }
    }
    closedir(dir);
    order_entries(first);
}

int hh_browser_count() { return listed(); }

const char *hh_browser_chosen_entry() { return browser.chosen.name.c_str(); }

const hh_dir_entry *hh_browser_entry(int position) {
    if (position < 0 || position >= listed()) return nullptr;
    return browser.order[position];
}

int hh_browse(int kind, char (&result)[hh_path_max], char (&dir)[hh_path_max]) {
    result[0] = '\0';
    browser.archive[0] = '\0';
    browser.chosen = {};
    browser.kind = kind;
    browser.order.clear();
    // A directory always ends in "/"; one that cannot is browsed from the top.
    const size_t length = strnlen(dir, hh_path_max);
    if (length == 0 || length == hh_path_max ||
        !hh_format_path(browser.path, "%s%s", dir, dir[length - 1] == '/' ? "" : "/"))
        std::snprintf(browser.path, sizeof browser.path, "%s", root_dir);
    hh_list_dir(browser.path, kind);
    if (hh_browser_index < 0 || hh_browser_index >= listed()) hh_browser_index = 0;
    browser.top = 0;
    browser.keyboard = false;
    browser.search_on = false;
    browser.search_char = 0;
    browser.search_found = -1;
    hh_menu_input input;
    for (;;) {
        keep_view();
        draw();
        uint32_t word = input.poll();

        if (browser.keyboard) {
            const int typed = hh_vkbd_input(word);
            if (typed == 1 || typed == 2) {
                hh_wait_release();
                browser.keyboard = false;
                continue;
            }
            if (typed > ' ') {
                letter_search(typed);
                continue;
            }
            if (typed != ' ') continue;
            word |= hh_btn_b;
        }
        switch (act(word, result, dir)) {
            case outcome::chosen: return 1;
            case outcome::left: return 0;
            case outcome::stay: break;
        }
    }
}

namespace {

// A medium's path without its extension (a dot in a directory name stays),
// the name the game takes once the medium is loaded; false for a path
// longer than the program's path buffers.
bool game_path(const char *path, char (&name)[hh_path_max]) {
    if (!path || !hh_format_path(name, "%s", path)) return false;
    if (char *dot = std::strrchr(name, '.'); dot && !std::strchr(dot, '/')) *dot = '\0';
    return true;
}

// The game's own key mapping (when it has one) and settings.
void load_game_files() {
    hh_kbd_load_game();
    hh_set_load_game();
}

// Each loader names the game (`game`, as hh_set_game_name takes it) only
// once its medium is in: a failed load keeps the game, its slots, key
// mapping and settings. A medium from an archive is named by its entry (see
// to7_archive_game_name) and attached from memory; the rest is the file's
// loader.

// A cassette (disk = 0: BASIC 1) or a disk (disk = 1: BASIC 128). The
// cassette gets a cold reset when BASIC has to be swapped in, a soft reset
// otherwise; the tape is rewound either way.
template <class Attach>
int load_medium(const char *game, int disk, Attach attach) {
    if (!attach()) return 1;
    hh_set_game_name(game);
    hh_settings.hh_disk_mode = disk;
    load_game_files();
    hh_set_basic_version(disk);
    return 0;
}

// A state goes in over a cold reset, made only once the state is checked:
// a damaged one leaves the running machine alone.
template <class Load>
int load_state(const char *game, Load load) {
    if (!load()) return 1;
    hh_set_game_name(game);
    load_game_files();
    return 0;
}

}  // namespace

int hh_load_k7_file(const char *path) {
    char game[hh_path_max];
    return game_path(path, game) ? load_medium(game, 0, [&] { return to7_load_k7(path); }) : 1;
}

int hh_load_disk_file(const char *path, int drive) {
    char game[hh_path_max];
    return game_path(path, game) ? load_medium(game, 1, [&] { return to7_load_disk(drive, path); }) : 1;
}

int hh_load_state_file(const char *path) {
    char game[hh_path_max];
    return game_path(path, game)
               ? load_state(game, [&] { return to7_load_state(path, to7_state_load::after_cold_reset); })
               : 1;
}

int hh_load_archive_entry(const char *archive, const to7_zip_entry_t &entry, int drive) {
    // The game an entry names, as a medium's path cut at its extension would.
    const std::string game = archive ? to7_archive_game_name(archive, entry.name.c_str()) : std::string();
    if (game.empty()) return 1;
    const auto attach = [&](to7_state_load how) { return to7_load_archive_entry(archive, entry, drive, how); };
    switch (to7_archive_entry_kind(entry.name.c_str())) {
        case to7_entry_kind::tape: return load_medium(game.c_str(), 0, [&] { return attach(to7_state_load::over_running); });
        case to7_entry_kind::disk: return load_medium(game.c_str(), 1, [&] { return attach(to7_state_load::over_running); });
        case to7_entry_kind::state: return load_state(game.c_str(), [&] { return attach(to7_state_load::after_cold_reset); });
        case to7_entry_kind::none: break;
    }
    return 1;
}

namespace {

// Loads a chosen file by its kind: 0 loaded, non-zero not.
int load_chosen(const char *path, int drive) {
    // A file that vanished or became something else since the listing is not loaded.
    if (!hh_is_regular_file(path)) return 1;
    switch (hh_file_kind(path)) {
        case hh_kind_k7: return hh_load_k7_file(path);
        case hh_kind_sap: return hh_load_disk_file(path, drive);
        case hh_kind_stz: return hh_load_state_file(path);
        case hh_kind_kbd: return hh_kbd_load(path);
        case hh_kind_set: return hh_set_load(path);
        // An entry chosen in an archive; none (an archive that cannot be
        // read or holds nothing of the kind) is not loaded.
        case hh_kind_zip: return !browser.chosen.name.empty() ? hh_load_archive_entry(path, browser.chosen, drive) : 1;
        default: return 1;
    }
}

}  // namespace

int hh_browse_and_load(int kind, int drive) {
    if (!browser.dirs_built) build_dirs();
    const int slot = browsed_slot(kind);
    if (slot < 0) return 0;
    hh_wait_release();
    char chosen[hh_path_max];
    int result = 0;
    if (hh_browse(kind, chosen, browser.dirs[slot])) result = load_chosen(chosen, drive) == 0 ? 1 : -1;
    // Also after leaving: the Y or SELECT that left must not reach the caller's menu.
    hh_wait_release();
    return result;
}

void hh_browser_reset() {
    browser.dirs_built = false;
    browser.archive[0] = '\0';
    browser.chosen = {};
    browser.order.clear();
    browser.keyboard = false;
    browser.search_on = false;
    browser.search_found = -1;
    hh_browser_index = 0;
}
