// Host files opened for the machine layer, closed on every path (RAII).
//
// Every file the machine reads (ROM images, cartridges, tapes, disk images,
// snapshots) is opened with to7_open_regular: a path that names a directory,
// a named pipe, a device or a socket is refused like a missing file, and the
// open never waits (a pipe without a writer would block a plain open).
// The media the TO7/70 writes (disk images, tapes) are opened for writing
// with to7_open_writable_fd and kept as they were before the first write
// with to7_back_up_file.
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

// A descriptor, closed when the owner goes or takes another.
class to7_fd {
public:
    to7_fd() = default;
    explicit to7_fd(int fd) : fd_(fd) {}
    ~to7_fd() { reset(); }
    to7_fd(to7_fd &&other) noexcept : fd_(other.release()) {}
    to7_fd &operator=(to7_fd &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    to7_fd(const to7_fd &) = delete;
    to7_fd &operator=(const to7_fd &) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Why to7_open_writable_fd gave no descriptor.
enum class to7_write_refusal {
    write_protected,   // the file or its file system allows no writing
    unusable,          // gone, or not a regular file
};

// The regular file at path opened for reading and writing, or -1 with the
// reason in *why. A file whose permission bits allow no writing counts as
// write-protected even where the open succeeds (a superuser, some
// memory-card file systems).
int to7_open_writable_fd(const char *path, to7_write_refusal *why);

// Suffix of the copy an image is kept as before its first write.
constexpr const char *TO7_BACKUP_SUFFIX = ".bak";

// Keeps the file as it is in "PATH.bak" unless that exists, written as
// every file is (durable_file.h), with the file's own mode, so a half-made
// copy never carries the name. False when the copy cannot be made.
bool to7_back_up_file(const char *path);
