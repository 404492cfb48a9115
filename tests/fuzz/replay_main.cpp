// Runs a fuzz target once over files and directories of inputs, without
// libFuzzer: the seed corpus and the regression inputs as an ordinary test.
//
//   fuzz_NAME [--valid] PATH... [--any PATH...]
//
// Inputs after --valid must be accepted by the target's reader (the seed
// corpora are valid files), those after --any may be anything. A failing
// check aborts with its message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

// Custom mutators call this; nothing mutates during a replay.
extern "C" size_t LLVMFuzzerMutate(uint8_t *, size_t size, size_t) { return size; }

namespace {

std::vector<std::string> inputs_of(const std::filesystem::path &path) {
    std::vector<std::string> files;
    if (std::filesystem::is_directory(path)) {
        for (const auto &entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path)) {
        files.push_back(path.string());
    } else {
        fuzz::fail("%s: no such input file or directory", path.c_str());
    }
    return files;
}

}  // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--valid") {
            fuzz::expect_valid = true;
            continue;
        }
        if (arg == "--any") {
            fuzz::expect_valid = false;
            continue;
        }
        for (const std::string &file : inputs_of(arg)) {
            const std::vector<uint8_t> data = fuzz::read_file(file);
            std::fprintf(stderr, "%s\n", file.c_str());
            LLVMFuzzerTestOneInput(data.data(), data.size());
            ++count;
        }
    }
    if (count == 0) fuzz::fail("no input replayed");
    std::printf("%d inputs replayed\n", count);
    return 0;
}
