// Cassette recorder: one tape byte per call of the ROM's cassette routine.
#include "cassette.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "durable_file.h"
#include "memory.h"
#include "traps.h"
#include "to7.h"

namespace {

constexpr int K7_COMMAND = 0x6029;
constexpr int K7_STATUS = 0x602A;
constexpr int K7_ERROR = 0x80;          // status of a failed read or recording
constexpr int NEW_TAPE_TRIES = 1000;    // names tried for a new tape: NAME, then NAME_1 to NAME_999

enum k7_command : int { K7_OPEN_READ = 1, K7_READ = 2, K7_OPEN_WRITE = 4, K7_WRITE = 8, K7_CLOSE = 16 };

void set_carry(cpu6809_regs *regs, bool on) {
    regs->cc = on ? (regs->cc | TO7_CC_C) : (regs->cc & ~TO7_CC_C);
}

void fail(cpu6809_regs *regs) {
    to7_store_byte(K7_STATUS, K7_ERROR);
    set_carry(regs, true);
}

std::string new_tape_name = "tape";
std::string new_tape_made;   // the tape made since the front end last asked

// Attaches an opened tape at its start, ending the recording on the one before.
bool attach(to7_fd fd, std::vector<uint8_t> data, std::string path, bool writable) {
    to7_k7_end_recording();
    to7_k7.loaded = true;
    to7_k7.fd = std::move(fd);
    to7_k7.data = std::move(data);
    to7_k7.path = std::move(path);
    to7_k7.writable = writable;
    to7_k7.position = 0;
    to7_k7.counter = -1;
    to7_k7.at_end = false;
    to7_k7.kept = false;
    to7_k7.window_size = 0;
    to7_timeline_clear();
    return true;
}

// Whether the tape's position lies within the bytes read ahead.
bool in_window(const to7_k7_t &k) {
    return k.position >= k.window_start && k.position < k.window_start + static_cast<long long>(k.window_size);
}

// The byte at the tape's position, or -1 at the end of the tape (or on a
// read error).
int byte_at_position() {
    to7_k7_t &k = to7_k7;
    if (!k.fd) return k.position < static_cast<long long>(k.data.size()) ? k.data[static_cast<size_t>(k.position)] : -1;
    if (!in_window(k)) {
        ssize_t n;
        do n = ::pread(k.fd.get(), k.window, sizeof k.window, k.position);
        while (n < 0 && errno == EINTR);
        k.window_size = 0;
        if (n <= 0) return -1;
        k.window_start = k.position;
        k.window_size = static_cast<size_t>(n);
    }
    return k.window[k.position - k.window_start];
}

// A new tape file in the tape folder, made so that it replaces nothing, and
// attached; false when none can be made there.
bool make_tape() {
    struct stat st;
    // The folder must allow writing, even to a superuser.
    if (::stat(TO7_K7_FOLDER, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    for (int n = 0; n < NEW_TAPE_TRIES; ++n) {
        // Appended piece by piece: g++ 12 warns of an overlap that cannot
        // happen in the chained operator+ form.
        std::string path = TO7_K7_FOLDER;
        path += '/';
        path += new_tape_name;
        if (n > 0) path += '_' + std::to_string(n);
        path += ".k7";
        to7_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            return false;
        }
        (void)to7_sync_folder_of(path.c_str());   // the folder's new name
        attach(std::move(fd), {}, path, true);
        to7_k7.kept = true;   // nothing was there to keep
        new_tape_made = std::move(path);
        return true;
    }
    return false;
}

// Opening for writing: at the tape's position, or on a new tape.
bool start_recording() {
    to7_k7_t &k = to7_k7;
    if (k.recording) return true;
    if (!k.loaded && !make_tape()) return false;
    if (!k.writable) return false;
    k.recording = true;
    return true;
}

// Records one byte at the position and moves on. A failed write ends the
// recording, with what was recorded before it flushed.
bool record(uint8_t byte) {
    to7_k7_t &k = to7_k7;
    if (!k.kept) {
        if (!to7_back_up_file(k.path.c_str())) return false;
        k.kept = true;
    }
    ssize_t n;
    do n = ::pwrite(k.fd.get(), &byte, 1, k.position);
    while (n < 0 && errno == EINTR);
    if (n != 1) {
        to7_k7_end_recording();
        return false;
    }
    if (in_window(k)) k.window[k.position - k.window_start] = byte;
    ++k.position;
    k.counter = -1;
    k.at_end = false;
    k.unsynced = true;
    return true;
}

}  // namespace

to7_k7_t to7_k7;

void to7_init_k7() {
    to7_k7_end_recording();
    to7_k7 = to7_k7_t{};
    new_tape_made.clear();
}

bool to7_k7_end_recording() {
    to7_k7_t &k = to7_k7;
    k.recording = false;
    if (!k.unsynced) return true;
    k.unsynced = false;
    return ::fsync(k.fd.get()) == 0;
}

void to7_k7_set_new_tape_name(const char *name) { new_tape_name = name && name[0] ? name : "tape"; }

std::string to7_k7_take_new_tape() { return std::exchange(new_tape_made, std::string()); }

bool to7_load_k7(const char *path) {
    to7_fd fd(to7_open_regular_fd(path));
    if (!fd) return to7_set_error(TO7_ERR_OPEN, nullptr);
    // Opened again for writing when it can be, if the name still gives the
    // same file; read-only otherwise.
    to7_write_refusal why;
    to7_fd writable(to7_open_writable_fd(path, &why));
    struct stat read_only, read_write;
    const bool same = writable && ::fstat(fd.get(), &read_only) == 0 && ::fstat(writable.get(), &read_write) == 0 &&
                      read_only.st_dev == read_write.st_dev && read_only.st_ino == read_write.st_ino;
    if (same) fd = std::move(writable);
    return attach(std::move(fd), {}, path, same);
}

bool to7_load_k7_data(std::vector<uint8_t> data) {
    if (data.size() > TO7_K7_DATA_MAX) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    return attach(to7_fd(), std::move(data), {}, false);
}

void to7_rewind_k7() {
    to7_k7_end_recording();
    if (!to7_k7.loaded || to7_k7.counter == 0) return;
    to7_k7.position = 0;
    to7_k7.at_end = false;
    to7_k7.counter = 0;
}

int to7_k7_counter() {
    if (!to7_k7.loaded) return 0;
    return static_cast<int>(to7_k7.position / 100);
}

to7_k7_position_t to7_k7_get_position() {
    if (!to7_k7.loaded) return {0, -1, false};
    return {static_cast<long>(to7_k7.position), to7_k7.counter, to7_k7.at_end};
}

void to7_k7_set_position(const to7_k7_position_t &position) {
    if (!to7_k7.loaded) return;
    // Going back ends a recording (flushed); what it recorded stays on the
    // tape, to be recorded over again from the position put back.
    to7_k7_end_recording();
    to7_k7.position = position.offset > 0 ? position.offset : 0;
    to7_k7.counter = position.counter;
    to7_k7.at_end = position.at_end;
}

void to7_k7_trap(cpu6809_regs *regs) {
    switch (to7_peek(K7_COMMAND) & 0x1F) {
    case K7_OPEN_READ:
        to7_k7_end_recording();
        to7_store_byte(K7_STATUS, 0x01);
        set_carry(regs, false);
        break;
    case K7_READ: {
        if (!to7_k7.loaded || to7_k7.at_end) return fail(regs);
        const int c = byte_at_position();
        if (c < 0)
            to7_k7.at_end = true;
        else
            ++to7_k7.position;
        regs->b = c < 0 ? 0xFF : c;
        set_carry(regs, false);
        to7_k7.counter = -1;
        break;
    }
    case K7_OPEN_WRITE:
        if (!start_recording()) return fail(regs);
        set_carry(regs, false);
        break;
    case K7_WRITE:
        // A byte without an open first starts the recording all the same.
        if (!start_recording() || !record(static_cast<uint8_t>(regs->b))) return fail(regs);
        set_carry(regs, false);
        break;
    case K7_CLOSE:
        if (!to7_k7_end_recording()) return fail(regs);
        to7_store_byte(K7_STATUS, 0x10);
        set_carry(regs, false);
        break;
    default:
        to7_store_byte(K7_STATUS, 0x10);
        set_carry(regs, false);
        break;
    }
}
