// Writing a file so that a failure never damages the one already there: the
// content goes to "<path>.tmp" in the same folder, which is renamed over
// the path only when every write, the flush and the close succeeded.
#pragma once

#include <cstdio>
#include <string>

class hh_atomic_file {
public:
    explicit hh_atomic_file(const char *path, const char *mode = "wb");
    ~hh_atomic_file();   // removes the temporary file unless committed
    hh_atomic_file(const hh_atomic_file &) = delete;
    hh_atomic_file &operator=(const hh_atomic_file &) = delete;

    FILE *get() const { return file_; }   // null when the temporary file could not be created
    explicit operator bool() const { return file_ != nullptr; }
    // Closes and renames; false (and the old file untouched) on any error,
    // including an earlier write error on the stream.
    bool commit();

private:
    std::string path_, temporary_;
    FILE *file_ = nullptr;
};
