// The browser's directory listing: the input describes a directory, which
// the target makes and lists. Byte 0 picks the kind browsed, byte 1 the
// length of a directory name the listing is nested in (paths near the
// 256-byte limit); then entries of [sort, name length, name bytes]: regular
// files, directories, links to either, dangling links, links in a loop and
// named pipes ('/' and NUL in names become 'x'). The list must hold ".."
// first, then exactly the directories (with "/") and the regular files of
// the kind (or archives where they are listed) whose names do not start
// with "." and whose paths fit, directories before files, in order.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "browser.h"
#include "fuzz_support.h"
#include "fuzz_ui.h"

namespace {

enum sort : uint8_t { file, directory, link_to_file, link_to_directory, dangling_link, loop_link, pipe, sorts };

constexpr int kinds[] = {hh_kind_k7, hh_kind_sap, hh_kind_stz, hh_kind_kbd, hh_kind_set, hh_kind_none, hh_kind_zip};

bool listed(int file_kind, int browsed) {
    if (file_kind == browsed) return true;
    // Archives are listed where they open: the cassette, disk and state browsers.
    return file_kind == hh_kind_zip && (browsed == hh_kind_k7 || browsed == hh_kind_sap || browsed == hh_kind_stz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    fuzz::ui_start();
    if (size < 2) return 0;
    const int kind = kinds[data[0] % std::size(kinds)];
    const std::string top = fuzz::work_dir() + "/ls";
    std::error_code ec;
    std::filesystem::remove_all(top, ec);
    std::string dir = top;
    if (data[1] % 220) dir.append("/").append(data[1] % 220, 'n');
    std::filesystem::create_directories(dir);
    if (mkdir("target_dir", 0755) != 0 && errno != EEXIST) fuzz::fail("mkdir target_dir");
    fuzz::write_file("target_file", nullptr, 0);

    std::set<std::string> made;
    for (size_t at = 2; at + 2 <= size;) {
        const int kind_of_entry = data[at] % sorts;
        const size_t length = 1 + data[at + 1] % 255;
        at += 2;
        std::string name(reinterpret_cast<const char *>(data + at), std::min(length, size - at));
        at += name.size();
        std::replace(name.begin(), name.end(), '/', 'x');
        std::replace(name.begin(), name.end(), '\0', 'x');
        if (name.empty() || name == "." || name == ".." || made.count(name)) continue;
        made.insert(name);
        const std::string full = dir + "/" + name;
        switch (kind_of_entry) {
        case file: fuzz::write_file(full.substr(fuzz::work_dir().size() + 1), nullptr, 0); break;
        case directory: mkdir(full.c_str(), 0755); break;
        case link_to_file: (void)symlink((fuzz::work_dir() + "/target_file").c_str(), full.c_str()); break;
        case link_to_directory: (void)symlink((fuzz::work_dir() + "/target_dir").c_str(), full.c_str()); break;
        case dangling_link: (void)symlink("/nonexistent/nowhere", full.c_str()); break;
        case loop_link: (void)symlink(full.c_str(), full.c_str()); break;
        default: mkfifo(full.c_str(), 0644); break;
        }
    }

    const std::string listed_path = dir + "/";
    hh_list_dir(listed_path.c_str(), kind);
    const int count = hh_browser_count();
    FUZZ_CHECK(count >= 1, "%d entries listed", count);
    FUZZ_CHECK(std::strcmp(hh_browser_entry(0)->name, "..") == 0, "the first entry is \"%s\"", hh_browser_entry(0)->name);

    std::set<std::string> want;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' || listed_path.size() + name.size() >= hh_path_max) continue;
        struct stat st;
        if (stat(entry.path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode) && listed_path.size() + name.size() + 1 < hh_path_max) want.insert(name + "/");
        if (S_ISREG(st.st_mode) && listed(hh_file_kind(name.c_str()), kind)) want.insert(name);
    }
    std::set<std::string> got;
    for (int i = 1; i < count; ++i) {
        const hh_dir_entry *e = hh_browser_entry(i);
        const std::string name = e->name;
        const bool is_dir = e->type == hh_entry_directory;
        FUZZ_CHECK(is_dir == (!name.empty() && name.back() == '/'), "entry \"%s\" of type %d", e->name, e->type);
        FUZZ_CHECK(got.insert(name).second, "\"%s\" listed twice", e->name);
        if (i > 1) FUZZ_CHECK(hh_compare_entries(hh_browser_entry(i - 1), e) <= 0, "\"%s\" listed after \"%s\"", e->name,
                              hh_browser_entry(i - 1)->name);
    }
    FUZZ_CHECK(got == want, "%zu entries listed, %zu expected", got.size(), want.size());
    return 0;
}
