// The help text "./help.txt": the input is the file. The stored lines must
// be the file's, at most 4096 of them, each cut at its line feed and then
// its carriage return (pieces of at most 511 bytes); then pages are
// drawn from top lines at the edges, past them and one inside.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_ui.h"
#include "help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::scoped_work_dir in_work_dir;
    fuzz::ui_start();
    fuzz::write_file("help.txt", data, size);
    hh_load_help();

    std::vector<std::string> want;
    for (size_t at = 0; at < size && want.size() < hh_help_max_lines;) {
        size_t end = at;
        while (end < size && end - at < 511 && data[end] != '\n') ++end;
        if (end < size && end - at < 511) ++end;
        std::string line(reinterpret_cast<const char *>(data + at), end - at);
        at = end;
        line = line.substr(0, std::strlen(line.c_str()));
        line = line.substr(0, line.find('\n'));
        want.push_back(line.substr(0, line.find('\r')));
    }
    FUZZ_CHECK(hh_help_count == static_cast<int>(want.size()), "%d lines stored, the file has %zu", hh_help_count,
               want.size());
    for (int i = 0; i < hh_help_count; ++i)
        FUZZ_CHECK(hh_help_line(i) && want[i] == hh_help_line(i), "line %d stored differently", i);
    FUZZ_CHECK(!hh_help_line(-1) && !hh_help_line(hh_help_count), "a line outside the text");

    // Drawing is the slow part: a few pages, chosen from the input.
    const int middle = hh_help_count > 0 ? static_cast<int>(fuzz::hash(data, size) % hh_help_count) : 0;
    for (int top : {-1, 0, middle, hh_help_count - 1, hh_help_count + 5}) {
        hh_help_top = top;
        hh_draw_help();
    }
    return 0;
}
