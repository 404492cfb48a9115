// What the fuzz targets of the front end's readers share: the screen under
// SDL's dummy driver, the working directory as the home folder, a fake time
// source with a budget, the machine from the demo firmware, and the grammar
// of the front end's text files read independently of text_files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// Inside a scoped_work_dir: on the first call SDL's dummy video, the
// 400x240 screen, the slot thumbnails, the home folder's program folders
// (hh_home_dir is the working directory) and the fake time source; on every
// call the settings defaults, the front end's modules reset, the machine set
// up afresh from the demo firmware and a fresh time budget of `budget_ms`
// fake milliseconds. Each reading of the clock takes 1 ms, each wait its
// length; a run that needs more fails as a hang (a loop that waits for
// buttons that never come).
void ui_start(uint32_t budget_ms = 600000);
uint32_t fake_now_ms();

// The key=value lines of a ".kbd", ".set" or "run.txt" file: read in
// pieces of at most 511 bytes, each cut at its first NUL, line feed and then
// carriage return; lines starting with "#" or without "=" skipped; the key
// before the first "=", the value after it.
std::vector<std::pair<std::string, std::string>> text_lines(const uint8_t *data, size_t size);

}  // namespace fuzz
