// Test helpers for the machine layer: a temporary working directory, small
// files written into it, a ROM image builder and loader and a fixture that
// sets the machine up from test ROMs (no TO7/70 firmware involved).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "snapshot.h"
#include "to7.h"
#ifdef SEPTANTE_TEST_ROMS
#include "media_files.h"
#endif

namespace machine_test {

// A fresh directory that is the current directory for the helper's life.
class scoped_temp_dir {
public:
    scoped_temp_dir() : old_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "septante-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~scoped_temp_dir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    scoped_temp_dir(const scoped_temp_dir &) = delete;
    scoped_temp_dir &operator=(const scoped_temp_dir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path old_, path_;
};

inline void write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << name;
    }
    std::fclose(f);
}

// A named pipe that cannot hang a faulty test: a thread keeps waiting on its
// other end, so code that wrongly opens it gets it at once, reading its end
// (the thread, a writer, closes at once) or writing into it (the thread, a
// reader, drains it), instead of blocking for good. Correct code never
// opens it that way. The thread reaches the pipe through a path descriptor,
// so the code under test may remove or rename the name.
class scoped_fifo {
public:
    enum class side { read, write };   // what faulty code would do with it
    explicit scoped_fifo(std::string name, side faulty = side::read) : name_(std::move(name)), faulty_(faulty) {
        if (mkfifo(name_.c_str(), 0600) != 0 || (path_fd_ = ::open(name_.c_str(), O_PATH | O_CLOEXEC)) < 0) {
            ADD_FAILURE() << "mkfifo " << name_;
            return;
        }
        proc_path_ = "/proc/self/fd/" + std::to_string(path_fd_);
        other_end_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(proc_path_.c_str(), faulty_ == side::read ? O_WRONLY : O_RDONLY);
                ++opens_;
                if (fd < 0) break;
                char buffer[4096];
                if (faulty_ == side::write)
                    while (::read(fd, buffer, sizeof buffer) > 0) {
                    }
                ::close(fd);
            }
            exited_ = true;
        });
    }
    ~scoped_fifo() {
        if (other_end_.joinable()) {
            // Open this end so that a pending open of the thread returns, and
            // hold it until the thread has it (a reader's open needs a writer
            // there); then a writer's close ends the thread's reads.
            stop_ = true;
            const int seen = opens_;
            const int fd = ::open(proc_path_.c_str(), faulty_ == side::read ? O_RDONLY | O_NONBLOCK : O_RDWR);
            while (opens_ == seen && !exited_) std::this_thread::yield();
            if (fd >= 0) ::close(fd);
            other_end_.join();
        }
        if (path_fd_ < 0) return;
        // The name goes with the pipe, unless it names something else by now.
        struct stat pipe_stat, name_stat;
        if (::fstat(path_fd_, &pipe_stat) == 0 && ::lstat(name_.c_str(), &name_stat) == 0 &&
            pipe_stat.st_ino == name_stat.st_ino && pipe_stat.st_dev == name_stat.st_dev)
            ::unlink(name_.c_str());
        ::close(path_fd_);
    }
    scoped_fifo(const scoped_fifo &) = delete;
    scoped_fifo &operator=(const scoped_fifo &) = delete;

private:
    std::string name_;
    side faulty_;
    int path_fd_ = -1;
    std::string proc_path_;
    std::atomic<bool> stop_{false}, exited_{false};
    std::atomic<int> opens_{0};
    std::thread other_end_;
};

// The 8 KB ROM bank at 0xE000-0xFFFF; bytes not set are 0xFF. Test programs
// (tests/machine/roms/*.asm) belong in 0xF800-0xFBD2, clear of the
// addresses the ROM patches touch.
struct rom_image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x2000, 0xFF);

#ifdef SEPTANTE_TEST_ROMS
    // The bank assembled at build time from tests/machine/roms/NAME.asm.
    static rom_image load(const std::string &name) {
        rom_image image;
        const std::string path = std::string(SEPTANTE_TEST_ROMS) + "/" + name + ".rom";
        std::vector<uint8_t> bytes = media_test::read_host_file(path);
        if (bytes.size() == image.bytes.size())
            image.bytes = std::move(bytes);
        else
            ADD_FAILURE() << path << ": " << bytes.size() << " bytes read, not an 8 KB ROM bank";
        return image;
    }
#endif

    rom_image &put(int address, std::initializer_list<uint8_t> code) {
        for (uint8_t b : code) bytes.at(static_cast<size_t>(address++ - 0xE000)) = b;
        return *this;
    }
    rom_image &vector(int address, int target) {
        return put(address, {static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target)});
    }
    // "cd90-640.rom" (0xE000-0xE7FF) and "to770.rom" (0xE800-0xFFFF).
    void write(bool with_disk_rom = true) const {
        if (with_disk_rom) write_file("cd90-640.rom", {bytes.begin(), bytes.begin() + 0x800});
        write_file("to770.rom", {bytes.begin() + 0x800, bytes.end()});
    }
};

// A 16 KB-aligned cartridge image whose bank i is filled with byte i + 1
// (a space sits at offset 1 so that it is a valid image).
inline std::vector<uint8_t> cartridge_image(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i / 16384 + 1);
    if (size > 1) image[1] = 0x20;
    return image;
}

// Calls a disk trap handler with its parameters in the ROM's variables
// (drive 0x6049, track 0x604B, sector 0x604C, buffer 0x604F-0x6050);
// returns the status byte 0x604E.
inline int disk_trap(void (*trap)(cpu6809_regs *), int drive, int track, int sector, int buffer = 0x8000) {
    for (const auto &[address, value] : {std::pair{0x6049, drive}, {0x604B, track}, {0x604C, sector},
                                        {0x604F, buffer >> 8}, {0x6050, buffer}})
        to7_poke(address, static_cast<uint8_t>(value));
    cpu6809_regs r{};
    trap(&r);
    return to7_peek(0x604E);
}

// Sets the machine up in a temporary directory from the ROM image built by
// the test (`rom`, filled in before calling start()), and releases it at the
// end of the test.
class machine_fixture : public ::testing::Test {
protected:
    void TearDown() override { to7_release(); }

    // Writes the ROMs, sets up in configuration 5, builds the palette and
    // cold-resets. Returns to7_init's result.
    bool start() {
        rom.write();
        const bool ok = to7_init(5);
        if (ok) {
            to7_build_palette();
            to7_cold_reset();
        }
        return ok;
    }
    void run_frames(int count) {
        for (int i = 0; i < count; ++i) to7_run_frame();
    }

    scoped_temp_dir dir;
    rom_image rom;
};

// The machine's snapshot content now, in the headerless layout the time
// ring keeps: what a ".stz" of the old format holds once inflated.
inline std::vector<uint8_t> state_content() {
    static to7_state_pieces_t pieces;
    to7_state_pieces(pieces);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < pieces.count; ++i)
        bytes.insert(bytes.end(), pieces.piece[i].data, pieces.piece[i].data + pieces.piece[i].size);
    return bytes;
}

}  // namespace machine_test
