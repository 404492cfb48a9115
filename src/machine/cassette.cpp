// Cassette recorder: one tape byte per call of the ROM's cassette routine.
#include "cassette.h"

#include <cstdio>
#include <utility>

#include "host_file.h"
#include "memory.h"
#include "traps.h"
#include "to7.h"

namespace {

constexpr int K7_COMMAND = 0x6029;
constexpr int K7_STATUS = 0x602A;

enum k7_command : int { K7_STATUS_QUERY = 1, K7_READ = 2, K7_RECORD = 4, K7_RECORD_LEADER = 8 };

void set_carry(cpu6809_regs *regs, bool on) {
    regs->cc = on ? (regs->cc | TO7_CC_C) : (regs->cc & ~TO7_CC_C);
}

}  // namespace

to7_k7_t to7_k7;

void to7_init_k7() {
    to7_k7.file.reset();   // the stream before the bytes it may read from
    to7_k7 = to7_k7_t{};
}

namespace {

// Attaches an opened tape at its start; the stream is replaced before the
// bytes it may read from.
bool attach(to7_file f, std::vector<uint8_t> data) {
    to7_k7.file = std::move(f);
    to7_k7.data = std::move(data);   // a moved vector keeps its buffer
    to7_k7.counter = -1;
    to7_k7.at_end = false;
    to7_timeline_clear();
    return true;
}

}  // namespace

bool to7_load_k7(const char *path) {
    to7_file f = to7_open_regular(path);
    if (!f) return to7_set_error(TO7_ERR_OPEN, nullptr);
    return attach(std::move(f), {});
}

bool to7_load_k7_data(std::vector<uint8_t> data) {
    if (data.size() > TO7_K7_DATA_MAX) return to7_set_error(TO7_ERR_FORMAT, nullptr);
    if (data.empty()) data.reserve(1);   // a stream needs a buffer, even of no bytes
    // Read-only: the trap reads it as it reads a file.
    to7_file f(::fmemopen(data.data(), data.size(), "rb"));
    if (!f) return to7_set_error(TO7_ERR_ALLOC, nullptr);
    return attach(std::move(f), std::move(data));
}

void to7_rewind_k7() {
    if (!to7_k7.file || to7_k7.counter == 0) return;
    if (std::fseek(to7_k7.file.get(), 0, SEEK_SET) != 0) return;
    std::clearerr(to7_k7.file.get());
    to7_k7.at_end = false;
    to7_k7.counter = 0;
}

int to7_k7_counter() {
    if (!to7_k7.file) return 0;
    const long position = std::ftell(to7_k7.file.get());
    return position > 0 ? static_cast<int>(position / 100) : 0;
}

to7_k7_position_t to7_k7_get_position() {
    if (!to7_k7.file) return {0, -1, false};
    const long offset = std::ftell(to7_k7.file.get());
    return {offset > 0 ? offset : 0, to7_k7.counter, to7_k7.at_end};
}

void to7_k7_set_position(const to7_k7_position_t &position) {
    if (!to7_k7.file) return;
    std::clearerr(to7_k7.file.get());
    if (std::fseek(to7_k7.file.get(), position.offset, SEEK_SET) != 0) {
        // Where it stands is unknown: the next rewind seeks.
        to7_k7.counter = -1;
        to7_k7.at_end = false;
        return;
    }
    to7_k7.counter = position.counter;
    to7_k7.at_end = position.at_end;
}

void to7_k7_trap(cpu6809_regs *regs) {
    switch (to7_peek(K7_COMMAND) & 0x1F) {
    case K7_STATUS_QUERY:
        to7_store_byte(K7_STATUS, 0x01);
        set_carry(regs, false);
        break;
    case K7_READ: {
        if (!to7_k7.file || to7_k7.at_end) {
            to7_store_byte(K7_STATUS, 0x80);
            set_carry(regs, true);
            break;
        }
        const int c = std::fgetc(to7_k7.file.get());
        if (c == EOF) to7_k7.at_end = true;
        regs->b = c == EOF ? 0xFF : c;
        set_carry(regs, false);
        to7_k7.counter = -1;
        break;
    }
    case K7_RECORD:
    case K7_RECORD_LEADER:
        // The tape is read-only.
        to7_store_byte(K7_STATUS, 0x80);
        set_carry(regs, true);
        break;
    default:
        to7_store_byte(K7_STATUS, 0x10);
        set_carry(regs, false);
        break;
    }
}
