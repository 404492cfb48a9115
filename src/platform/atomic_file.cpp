#include "atomic_file.h"

hh_atomic_file::hh_atomic_file(const char *path, const char *mode)
    : path_(path), temporary_(path_ + ".tmp") {
    file_ = std::fopen(temporary_.c_str(), mode);
}

hh_atomic_file::~hh_atomic_file() {
    if (!file_) return;
    std::fclose(file_);
    std::remove(temporary_.c_str());
}

bool hh_atomic_file::commit() {
    if (!file_) return false;
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed && std::rename(temporary_.c_str(), path_.c_str()) == 0) return true;
    std::remove(temporary_.c_str());
    return false;
}
