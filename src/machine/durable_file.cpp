#include "durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

to7_write_hook write_hook = nullptr;

// Whether a step may run: false with errno set when the hook fails it.
bool step(to7_write_step s) {
    if (!write_hook) return true;
    const int error = write_hook(s);
    if (error == 0) return true;
    errno = error;
    return false;
}

bool write_all(int fd, const unsigned char *data, size_t size) {
    while (size > 0) {
        if (!step(to7_write_step::write)) return false;
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The folder of path: what comes before its last '/', "." for none.
std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushes the folder's entries, the rename among them.
bool sync_folder(const std::string &path) {
    return step(to7_write_step::fsync_folder) && to7_sync_folder_of(path.c_str());
}

// A rename that fails (EEXIST) when the name is taken; -1 with ENOSYS or
// EINVAL where the kernel or the file system cannot do it.
int rename_new(const char *from, const char *to) {
#ifdef SYS_renameat2
    constexpr unsigned no_replace = 1;   // RENAME_NOREPLACE
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, no_replace));
#else
    (void)from, (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// The temporary file in place at path; with to7_replace::never only where
// no file is: a rename that refuses a taken name where the kernel has one,
// else a link, which fails when the name is taken; file systems without
// links get the name checked just before the rename.
bool put_in_place(const std::string &temporary, const std::string &path, to7_replace replace) {
    if (!step(to7_write_step::rename)) return false;
    if (replace == to7_replace::allowed) return ::rename(temporary.c_str(), path.c_str()) == 0;
    if (rename_new(temporary.c_str(), path.c_str()) == 0) return true;
    if (errno != ENOSYS && errno != EINVAL) return false;
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

bool to7_write_file(const char *path, const void *data, size_t size, to7_replace replace, unsigned mode) {
    if (!path || (!data && size > 0)) {
        errno = EINVAL;
        return false;
    }
    const std::string target = path, temporary = target + ".tmp";
    // Created afresh: whatever an earlier run left under that name (a file,
    // a link, a named pipe) goes first, so the write never follows a link
    // nor waits for a pipe's reader.
    ::unlink(temporary.c_str());
    if (!step(to7_write_step::open)) return false;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) return false;
    bool ok = write_all(fd, static_cast<const unsigned char *>(data), size) && step(to7_write_step::fsync) &&
              ::fsync(fd) == 0;
    int error = errno;
    // A failed close may lose what the file system had yet to write.
    const bool may_close = step(to7_write_step::close);
    if (ok && !may_close) error = errno;
    if ((::close(fd) != 0 || !may_close) && ok) {
        ok = false;
        if (may_close) error = errno;
    }
    if (ok && !put_in_place(temporary, target, replace)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return sync_folder(target);
}

bool to7_sync_folder_of(const char *path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A file system that cannot flush a folder (EINVAL) offers nothing more
    // to wait for.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

void to7_set_write_hook(to7_write_hook hook) { write_hook = hook; }
