// Host files the TO7/70 writes into: opened for writing, kept before the first write.
#include "host_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

int to7_open_writable_fd(const char *path, to7_write_refusal *why) {
    const int fd = path ? ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        *why = path && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)
                   ? to7_write_refusal::write_protected
                   : to7_write_refusal::unusable;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = to7_write_refusal::unusable;
        return -1;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        *why = to7_write_refusal::write_protected;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace {

// Writes all of `size` bytes, retrying after signals and short writes.
bool write_all(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool to7_back_up_file(const char *path) {
    const std::string backup = std::string(path) + TO7_BACKUP_SUFFIX;
    struct stat st;
    if (::lstat(backup.c_str(), &st) == 0) return true;
    if (errno != ENOENT) return false;
    const to7_fd source(to7_open_regular_fd(path));
    if (!source) return false;
    std::string temporary = backup + ".XXXXXX";
    to7_fd copy(::mkstemp(temporary.data()));
    if (!copy) return false;
    // mkstemp makes the file 0600: the copy takes the image's own mode.
    bool ok = ::fstat(source.get(), &st) == 0 && ::fchmod(copy.get(), st.st_mode & 07777) == 0;
    uint8_t block[16384];
    for (;;) {
        const ssize_t n = ::read(source.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!write_all(copy.get(), block, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(copy.get()) == 0;
    ok = ::close(copy.release()) == 0 && ok;
    // rename, not link: the memory cards of handhelds are often FAT, which
    // has no links. Nothing else makes this name while the copy is written.
    if (ok && ::rename(temporary.c_str(), backup.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}
