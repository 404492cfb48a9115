// Browser benchmark: how long the file browser takes to list a folder of
// many cassette images (read, filter, sort), in a temporary folder.
//
// Usage: bench_browser [files, default 20000] [runs, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser.h"

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string pattern = (fs::temp_directory_path() / "bench_browser_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    for (int i = 0; i < files; ++i) {
        // Names that do not come sorted: the number's digits reversed.
        std::string name = std::to_string(i);
        std::reverse(name.begin(), name.end());
        std::ofstream(dir / ("game " + name + ".k7"));
    }
    const std::string path = dir.string() + "/";
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        hh_list_dir(path.c_str(), hh_kind_k7);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::printf("run %d: %d entries listed in %.1f ms\n", r + 1, hh_browser_count(), ms.back());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("median: %.1f ms for a folder of %d files\n", ms[ms.size() / 2], files);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
