// Host files opened for the machine layer, closed on every path (RAII).
//
// Every file the machine reads (ROM images, cartridges, tapes, disk images,
// snapshots) is opened with to7_open_regular: a path that names a directory,
// a named pipe, a device or a socket is refused like a missing file, and the
// open never waits (a pipe without a writer would block a plain open).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

struct to7_file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using to7_file = std::unique_ptr<std::FILE, to7_file_closer>;

// A read-only descriptor of the regular file at path, or -1. The file's size
// goes to *size when given.
inline int to7_open_regular_fd(const char *path, long long *size = nullptr) {
    if (!path) return -1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never block; clear the flag all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = static_cast<long long>(st.st_size);
    return fd;
}

// The regular file at path opened for reading ("rb"), or null.
inline to7_file to7_open_regular(const char *path, long long *size = nullptr) {
    const int fd = to7_open_regular_fd(path, size);
    if (fd < 0) return nullptr;
    std::FILE *f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return to7_file(f);
}
