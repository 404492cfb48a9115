// Host files opened for the machine layer, closed on every path (RAII).
#pragma once

#include <cstdio>
#include <memory>

struct to7_file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using to7_file = std::unique_ptr<std::FILE, to7_file_closer>;

inline to7_file to7_open_file(const char *path, const char *mode) {
    return to7_file(path ? std::fopen(path, mode) : nullptr);
}
