#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

hh_atomic_file::hh_atomic_file(const char *path, const char *mode)
    : path_(path), temporary_(path_ + ".tmp") {
    // Created afresh: whatever an earlier run left under that name (a file,
    // a link, a named pipe) goes first, so the write never follows a link
    // nor waits for a pipe's reader.
    ::unlink(temporary_.c_str());
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    file_ = ::fdopen(fd, mode);
    if (!file_) {
        ::close(fd);
        std::remove(temporary_.c_str());
    }
}

hh_atomic_file::~hh_atomic_file() {
    if (!file_) return;
    std::fclose(file_);
    std::remove(temporary_.c_str());
}

bool hh_atomic_file::finish() {
    if (!file_) return false;
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
}

bool hh_atomic_file::commit() {
    const bool done = finish() && std::rename(temporary_.c_str(), path_.c_str()) == 0;
    if (!done) std::remove(temporary_.c_str());
    return done;
}

bool hh_atomic_file::commit_new() {
    if (!finish()) {
        std::remove(temporary_.c_str());
        return false;
    }
    // A link fails when the name is taken. File systems without links (the
    // FAT of memory cards) get the name checked just before the rename.
    bool done = ::link(temporary_.c_str(), path_.c_str()) == 0;
    if (!done && errno != EEXIST) {
        struct stat st;
        done = ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT &&
               std::rename(temporary_.c_str(), path_.c_str()) == 0;
        if (done) return true;   // renamed: no temporary left
    }
    std::remove(temporary_.c_str());   // linked, or failed
    return done;
}
