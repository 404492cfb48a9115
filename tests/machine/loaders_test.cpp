// Every loader takes regular files only: a directory or a named pipe of the
// name is refused like a file that cannot be opened (a pipe without blocking),
// the medium loaded before stays, and a symbolic link to a file loads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "machine_fixture.h"
#include "media_files.h"

namespace {

using machine_test::cartridge_image;
using machine_test::machine_fixture;
using machine_test::scoped_fifo;
using machine_test::write_file;

constexpr char open_error[] = "Erreur: ouverture impossible.";

class loaders : public machine_fixture {
protected:
    void SetUp() override { ASSERT_EQ(start(), 1); }
};

TEST_F(loaders, refuse_what_is_not_a_regular_file) {
    const std::string sap = media_test::fixture("sap/widedot_vscroll_0.sap");
    write_file("good.k7", {0x42, 0x43});
    write_file("good.m7", cartridge_image(16384));
    ASSERT_TRUE(to7_save_state("good.stz"));
    const struct {
        const char *name;
        std::string good;                      // a file the loader takes
        std::function<bool(const char *)> load;   // true when it loaded
        std::function<bool()> kept;            // the medium loaded from `good` is still there
    } cases[] = {
        {"cassette", "good.k7", [](const char *p) { return to7_load_k7(p); },
         [] { return to7_k7.loaded && to7_k7_counter() == 0; }},
        {"disk", sap, [](const char *p) { return to7_load_disk(1, p); },
         [&] { return to7_drives[1].loaded && std::string(to7_drives[1].path) == sap; }},
        {"cartridge", "good.m7", [](const char *p) { return to7_load_memo7(p); },
         [] { return to7_mem_config.cart_count == 1; }},
        {"snapshot", "good.stz", [](const char *p) { return to7_load_state(p); }, [] { return true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.load(c.good.c_str()));
        std::filesystem::create_directory("dir");
        const scoped_fifo fifo("pipe");
        for (const char *bad : {"dir", "pipe"}) {
            SCOPED_TRACE(bad);
            to7_error_text[0] = 0;
            EXPECT_FALSE(c.load(bad));
            EXPECT_STREQ(to7_error_text, open_error);
            EXPECT_TRUE(c.kept());
        }
        // Links are followed: only what they lead to counts.
        std::filesystem::remove("link");
        std::filesystem::create_symlink(std::filesystem::absolute(c.good), "link");
        EXPECT_TRUE(c.load("link"));
        std::filesystem::remove("link");
        std::filesystem::create_symlink("dir", "link");
        EXPECT_FALSE(c.load("link"));
    }
}

// A disk image replaced by a pipe after it was attached: each sector read
// fails at once as an unreadable image instead of waiting for a writer.
TEST_F(loaders, disk_image_replaced_by_a_pipe_fails_its_reads) {
    write_file("d.sap", media_test::read_host_file(media_test::fixture("sap/widedot_vscroll_0.sap")));
    ASSERT_TRUE(to7_load_disk(0, "d.sap"));
    std::filesystem::remove("d.sap");
    const scoped_fifo fifo("d.sap");
    for (auto [address, value] : {std::pair{0x6049, 0}, {0x604B, 0}, {0x604C, 1}, {0x604F, 0x80}, {0x6050, 0}})
        to7_poke(address, static_cast<uint8_t>(value));
    cpu6809_regs r{};
    r.pc = 0xE203;
    EXPECT_EQ(to7_trap(&r), 0x12);
    EXPECT_EQ(to7_peek(0x604E), 0x04);
    EXPECT_EQ(r.cc & 0x01, 0x01);
}

}  // namespace
