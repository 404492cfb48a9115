// Writing a file so that a failure never damages the one already there: the
// content goes to "<path>.tmp" in the same folder, which is renamed over
// the path only when every write, the flush and the close succeeded. The
// temporary file is always a new one (O_EXCL), whatever lay at its name.
#pragma once

#include <cstdio>
#include <string>

class hh_atomic_file {
public:
    explicit hh_atomic_file(const char *path, const char *mode = "wb");   // mode: "w" or "wb"
    ~hh_atomic_file();   // removes the temporary file unless committed
    hh_atomic_file(const hh_atomic_file &) = delete;
    hh_atomic_file &operator=(const hh_atomic_file &) = delete;

    FILE *get() const { return file_; }   // null when the temporary file could not be created
    explicit operator bool() const { return file_ != nullptr; }
    // Closes and renames; false (and the old file untouched) on any error,
    // including an earlier write error on the stream.
    bool commit();
    // The same, but never over an existing file: false, and the file at path
    // left as it is, when path exists.
    bool commit_new();

private:
    bool finish();   // flushes and closes; false on any error
    std::string path_, temporary_;
    FILE *file_ = nullptr;
};
