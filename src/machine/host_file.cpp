// Host files the TO7/70 writes into: opened for writing, kept before the first write.
#include "host_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "durable_file.h"

int to7_open_writable_fd(const char *path, to7_write_refusal *why) {
    // A null path skips the open, and the test of path below then keeps a stale errno from
    // choosing the reason.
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
    // Non-blocking mode was needed only for the open, so the caller gets a descriptor with the
    // flag cleared.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool to7_back_up_file(const char *path) {
    const std::string backup = std::string(path) + TO7_BACKUP_SUFFIX;
    struct stat st;
    // lstat does not follow links, so even a dangling link under the backup's name counts as an
    // existing copy.
    if (::lstat(backup.c_str(), &st) == 0) return true;
    if (errno != ENOENT) return false;
    const to7_fd source(to7_open_regular_fd(path));
    // Refills st from the source, whose mode the copy takes below.
    if (!source || ::fstat(source.get(), &st) != 0) return false;
    std::vector<uint8_t> image;
    uint8_t block[16384];
    for (;;) {
        // Short reads are fine, as only 0 ends the loop: 20000 bytes may come as 16384, 3616, then
        // 0.
        const ssize_t n = ::read(source.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        image.insert(image.end(), block, block + n);
    }
    // A backup that appears after the lstat is kept, and this call returns false.
    return to7_write_file(backup.c_str(), image.data(), image.size(), to7_replace::never, st.st_mode & 07777);
}
