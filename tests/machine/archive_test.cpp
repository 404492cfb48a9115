// Zip archives: listing, bounded reads, hostile archives refused; tapes,
// disk images and states loaded from memory read as their files do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "media_files.h"
#include "traps.h"
#include "zip_writer.h"

namespace {

using machine_test::machine_fixture;
using machine_test::write_file;
using media_test::fixture;
using media_test::read_host_file;
using zip_test::bytes_of;
using zip_test::write_zip;

constexpr int FLAG_C = 0x01;
constexpr char format_error[] = "Erreur: mauvais format de fichier.";

std::vector<std::string> names_of(const std::vector<to7_zip_entry_t> &entries) {
    std::vector<std::string> names;
    for (const auto &e : entries) names.push_back(e.name);
    return names;
}

class archive : public machine_fixture {
protected:
    void SetUp() override { ASSERT_EQ(start(), 1); }

    // One cassette byte through the trapped routine: {b, carry}.
    static std::pair<int, int> tape_byte() {
        to7_poke(0x6029, 2);
        cpu6809_regs r{};
        r.pc = 0xF07D;
        to7_trap(&r);
        return {r.b, r.cc & FLAG_C};
    }
    // Track t sector s of drive 0 into 0x8000 by the trapped routine: the status.
    static int disk_call(void (*trap)(cpu6809_regs *), int track, int sector) {
        return machine_test::disk_trap(trap, 0, track, sector);
    }
    static std::vector<uint8_t> ram(int address, int size) {
        std::vector<uint8_t> out;
        for (int i = 0; i < size; ++i) out.push_back(to7_peek(address + i));
        return out;
    }
};

TEST_F(archive, lists_plain_entries_and_reads_each_stored_or_deflated) {
    const std::vector<uint8_t> tape = read_host_file(fixture("k7/xmessner_tests_2blocs.k7"));
    const std::vector<uint8_t> disk = read_host_file(fixture("sap/widedot_vscroll_0.sap"));
    write_zip("games.zip", {{"tape.k7", tape, false},
                            {"folder/", {}, false},
                            {"folder/Disk One.SAP", disk},
                            {"empty.k7", {}},
                            {"notes.txt", bytes_of("hello")}});
    std::vector<to7_zip_entry_t> entries;
    ASSERT_TRUE(to7_zip_list("games.zip", entries));
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"tape.k7", "folder/Disk One.SAP", "empty.k7", "notes.txt"}));
    EXPECT_EQ(entries[1].size, disk.size());

    const struct {
        const char *name;
        const std::vector<uint8_t> &bytes;
    } reads[] = {{"tape.k7", tape}, {"folder/Disk One.SAP", disk}, {"empty.k7", {}}};
    for (const auto &r : reads) {
        std::vector<uint8_t> data{1, 2, 3};
        EXPECT_TRUE(to7_zip_read("games.zip", r.name, r.bytes.size(), data)) << r.name;
        EXPECT_EQ(data, r.bytes) << r.name;
    }
    // Names are matched exactly.
    std::vector<uint8_t> data;
    EXPECT_FALSE(to7_zip_read("games.zip", "TAPE.K7", 1 << 20, data));
    EXPECT_FALSE(to7_zip_read("games.zip", "folder/", 1 << 20, data));
}

// Entries of the same name are read by their record: each its own bytes.
TEST_F(archive, entries_of_the_same_name_are_read_by_their_record) {
    write_zip("twins.zip", {{"game.k7", bytes_of("first")}, {"other.k7", {}}, {"game.k7", bytes_of("second")}});
    std::vector<to7_zip_entry_t> entries;
    ASSERT_TRUE(to7_zip_list("twins.zip", entries));
    ASSERT_EQ(names_of(entries), (std::vector<std::string>{"game.k7", "other.k7", "game.k7"}));
    std::vector<uint8_t> data;
    ASSERT_TRUE(to7_zip_read("twins.zip", entries[2], 100, data));
    EXPECT_EQ(data, bytes_of("second"));
    ASSERT_TRUE(to7_zip_read("twins.zip", entries[0], 100, data));
    EXPECT_EQ(data, bytes_of("first"));
    ASSERT_TRUE(to7_load_archive_entry("twins.zip", entries[2], 0));
    EXPECT_EQ(to7_k7.data, bytes_of("second"));
    // A record that no longer bears the name (the archive replaced since the
    // listing) is refused.
    write_zip("twins.zip", {{"game.k7", bytes_of("first")}, {"renamed.k7", {}}, {"game.k7", bytes_of("second")}});
    EXPECT_FALSE(to7_zip_read("twins.zip", entries[1], 100, data));
    EXPECT_STREQ(to7_error_text, format_error);
}

// An archive of more records than the listing looks at is refused whole,
// not listed in part.
TEST_F(archive, archives_of_more_records_than_the_limit_are_refused) {
    for (const int records : {TO7_ZIP_SCAN_MAX, TO7_ZIP_SCAN_MAX + 1}) {
        SCOPED_TRACE(records);
        std::vector<zip_test::entry> entries(static_cast<size_t>(records));
        for (int i = 0; i < records; ++i) entries[static_cast<size_t>(i)] = {std::to_string(i), {}, false};
        entries.back().name = "last.k7";
        write_zip("many.zip", entries);
        std::vector<to7_zip_entry_t> listed;
        to7_error_text[0] = 0;
        if (records <= TO7_ZIP_SCAN_MAX) {
            ASSERT_TRUE(to7_zip_list("many.zip", listed));
            EXPECT_EQ(listed.size(), static_cast<size_t>(records));
            EXPECT_EQ(listed.back().name, "last.k7");
        } else {
            EXPECT_FALSE(to7_zip_list("many.zip", listed));
            EXPECT_STREQ(to7_error_text, format_error);
            EXPECT_TRUE(listed.empty());
        }
    }
}

// The game an entry names: its name without folders and extension, or the
// archive's when that leaves nothing.
TEST_F(archive, entries_name_a_game_of_their_own) {
    const struct {
        const char *archive, *entry, *game;
    } cases[] = {
        {"./k7/games.zip", "folder/Tape Two.k7", "Tape Two"},
        {"./k7/games.zip", "a.b/c.d.sap", "c.d"},
        {"./k7/games.zip", "noext", "noext"},
        {"./k7/games.zip", ".k7", "games"},
        {"./k7/games.zip", "tapes/.K7", "games"},
        {"./k7/my.games.zip", "x/.stz", "my.games"},
        {"./k7/.zip", ".k7", ""},
        {"games", "", "games"},
    };
    for (const auto &c : cases) EXPECT_EQ(to7_archive_game_name(c.archive, c.entry), c.game) << c.archive << " " << c.entry;

    // An entry that names no game, or of no loadable kind, is not loaded.
    write_zip(".zip", {{".k7", bytes_of("tape")}, {"notes.txt", bytes_of("hi")}});
    std::vector<to7_zip_entry_t> listed;
    ASSERT_TRUE(to7_zip_list(".zip", listed));
    ASSERT_EQ(listed.size(), 2u);
    for (const to7_zip_entry_t &e : listed) {
        EXPECT_FALSE(to7_load_archive_entry(".zip", e, 0)) << e.name;
        EXPECT_STREQ(to7_error_text, format_error);
        EXPECT_TRUE(to7_k7.data.empty());
    }
}

// Names that could leave a folder, hide a part of themselves or break the
// screen are never listed nor read; the rest of the archive still is.
TEST_F(archive, unsafe_names_are_neither_listed_nor_read) {
    const std::string unsafe[] = {
        "../up.k7", "a/../../up.k7", "/etc/abs.k7", "a\\..\\b.k7", "./here.k7", "a//b.k7", "a/./b.k7",
        "tab\t.k7", "bell\a.k7", "esc\x1b[2J.k7", "del\x7f.k7", std::string("nul\0hidden.k7", 14),
        std::string(256, 'n') + ".k7", "",
    };
    std::vector<zip_test::entry> entries = {{"good.k7", bytes_of("ok")}};
    for (const std::string &name : unsafe) entries.push_back({name, bytes_of("bad")});
    write_zip("tricks.zip", entries);
    std::vector<to7_zip_entry_t> listed;
    ASSERT_TRUE(to7_zip_list("tricks.zip", listed));
    EXPECT_EQ(names_of(listed), std::vector<std::string>{"good.k7"});
    for (const std::string &name : unsafe) {
        std::vector<uint8_t> data;
        EXPECT_FALSE(to7_zip_read("tricks.zip", name.c_str(), 1 << 20, data)) << name;
        EXPECT_TRUE(data.empty());
    }
    // The longest name accepted, names of other scripts and parts that only
    // hold dots beside other characters are kept.
    const std::string longest = std::string(252, 'l') + ".k7";
    write_zip("names.zip", {{longest, {}}, {"\xC3\xA9t\xC3\xA9/jeu.k7", {}}, {"..dots..k7", {}}, {"games../t.k7", {}}});
    ASSERT_TRUE(to7_zip_list("names.zip", listed));
    EXPECT_EQ(names_of(listed), (std::vector<std::string>{longest, "\xC3\xA9t\xC3\xA9/jeu.k7", "..dots..k7", "games../t.k7"}));
}

TEST_F(archive, damaged_encrypted_oversized_and_bomb_entries_are_refused) {
    const std::vector<uint8_t> zeros(1 << 20, 0);
    const std::vector<uint8_t> small = bytes_of("a small tape of bytes");
    const uint32_t small_crc = static_cast<uint32_t>(::crc32(0, small.data(), static_cast<uInt>(small.size())));
    const std::vector<uint8_t> good = zip_test::make_zip({{"t.k7", small}});
    const struct refused_case {
        const char *what;
        std::vector<zip_test::entry> entries;
        size_t limit;
    } cases[] = {
        {"declared over the limit", {{"t.k7", zeros}}, zeros.size() - 1},
        // A megabyte of zeros that claims to be 100 bytes: inflating stops there, the CRC tells.
        {"declared small, inflates large", {{"t.k7", zeros, true, 100}}, 1000},
        {"declared larger than its data", {{"t.k7", small, true, small.size() + 10}}, 1000},
        {"declared larger, stored", {{"t.k7", small, false, small.size() + 10}}, 1000},
        {"CRC mismatch", {{"t.k7", small, true, std::nullopt, small_crc ^ 1}}, 1000},
        {"CRC mismatch, stored", {{"t.k7", small, false, std::nullopt, small_crc ^ 0x80000000u}}, 1000},
        {"encrypted", {{"t.k7", small, false, std::nullopt, std::nullopt, 1}}, 1000},
        {"unknown method", {{"t.k7", small, false, std::nullopt, std::nullopt, 0, 12}}, 1000},
        {"deflate data stored as deflated", {{"t.k7", small, false, std::nullopt, std::nullopt, 0, 8}}, 1000},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_zip("bad.zip", c.entries);
        std::vector<to7_zip_entry_t> listed;
        EXPECT_TRUE(to7_zip_list("bad.zip", listed));   // the directory itself is sound
        std::vector<uint8_t> data{9};
        to7_error_text[0] = 0;
        EXPECT_FALSE(to7_zip_read("bad.zip", "t.k7", c.limit, data));
        EXPECT_TRUE(data.empty());
        EXPECT_STREQ(to7_error_text, format_error);
    }

    // Archives cut short, or not archives at all, cannot be listed or read.
    const std::vector<std::vector<uint8_t>> broken = {
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size()) - 10),
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size()) / 2),
        {}, bytes_of("PK\x03\x04 not really"),
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        write_file("cut.zip", broken[i]);
        std::vector<to7_zip_entry_t> listed{{"stale", 1, 0, 0}};
        EXPECT_FALSE(to7_zip_list("cut.zip", listed));
        EXPECT_TRUE(listed.empty());
        std::vector<uint8_t> data;
        EXPECT_FALSE(to7_zip_read("cut.zip", "t.k7", 1000, data));
    }
    // Entry data cut off while the directory is intact: the local header lies past the data.
    std::vector<uint8_t> gutted = good;
    std::fill(gutted.begin() + 30, gutted.begin() + 40, 0xAA);
    write_file("gutted.zip", gutted);
    std::vector<uint8_t> data;
    EXPECT_FALSE(to7_zip_read("gutted.zip", "t.k7", 1000, data));

    // A missing archive is error 3.
    std::vector<to7_zip_entry_t> listed;
    EXPECT_FALSE(to7_zip_list("missing.zip", listed));
    EXPECT_STREQ(to7_error_text, "Erreur: ouverture impossible.");
    EXPECT_FALSE(to7_zip_read("missing.zip", "t.k7", 1000, data));
    EXPECT_STREQ(to7_error_text, "Erreur: ouverture impossible.");
}

TEST_F(archive, tape_from_memory_reads_as_its_file_and_a_refused_one_keeps_the_tape) {
    ASSERT_TRUE(to7_load_k7_data({0x01, 0x3C, 0x00}));
    const std::pair<int, int> expected[] = {{0x01, 0}, {0x3C, 0}, {0x00, 0}, {0xFF, 0}};
    for (const auto &e : expected) EXPECT_EQ(tape_byte(), e);
    EXPECT_EQ(tape_byte().second, FLAG_C);
    to7_rewind_k7();
    EXPECT_EQ(tape_byte(), std::make_pair(0x01, 0));
    EXPECT_EQ(to7_k7_counter(), 0);

    // Too long a tape is refused; the one attached stays where it was.
    EXPECT_FALSE(to7_load_k7_data(std::vector<uint8_t>(TO7_K7_DATA_MAX + 1, 0x55)));
    EXPECT_STREQ(to7_error_text, format_error);
    EXPECT_EQ(tape_byte(), std::make_pair(0x3C, 0));

    // An empty tape ends at once; a file then replaces the memory tape.
    ASSERT_TRUE(to7_load_k7_data({}));
    EXPECT_EQ(tape_byte(), std::make_pair(0xFF, 0));
    EXPECT_EQ(tape_byte().second, FLAG_C);
    write_file("t.k7", {0x42});
    ASSERT_TRUE(to7_load_k7("t.k7"));
    EXPECT_TRUE(to7_k7.data.empty());
    EXPECT_EQ(tape_byte(), std::make_pair(0x42, 0));
}

TEST_F(archive, disk_from_memory_reads_as_its_file_and_is_write_protected) {
    const std::string sap = fixture("sap/widedot_vscroll_0.sap");
    std::vector<uint8_t> image = read_host_file(sap);
    ASSERT_EQ(image.size(), TO7_SAP_DATA_MAX);
    ASSERT_TRUE(to7_load_disk(0, sap.c_str()));
    std::vector<std::vector<uint8_t>> from_file;
    for (const auto &[t, s] : {std::pair{20, 1}, {0, 1}, {39, 16}}) {
        ASSERT_EQ(disk_call(to7_disk_read_trap, t, s), 0);
        from_file.push_back(ram(0x8000, 256));
    }

    image[to7_sap_offset(0, 2) + 10] ^= 1;   // a damaged sector in memory too
    ASSERT_TRUE(to7_load_disk_data(0, image, "in/an/archive.sap"));
    EXPECT_STREQ(to7_drives[0].path, "in/an/archive.sap");
    size_t i = 0;
    for (const auto &[t, s] : {std::pair{20, 1}, {0, 1}, {39, 16}}) {
        to7_poke(0x8000, static_cast<uint8_t>(~from_file[i][0]));
        EXPECT_EQ(disk_call(to7_disk_read_trap, t, s), 0);
        EXPECT_EQ(ram(0x8000, 256), from_file[i++]);
    }
    EXPECT_EQ(disk_call(to7_disk_read_trap, 0, 2), 0x08);
    // Sector 0 exists on no track: unreadable, as from a file, nothing stored.
    for (const int t : {0, 1, 39}) {
        SCOPED_TRACE(t);
        to7_poke(0x8000, 0x5A);
        EXPECT_EQ(disk_call(to7_disk_read_trap, t, 0), 0x04);
        EXPECT_EQ(to7_peek(0x8000), 0x5A);
        EXPECT_EQ(disk_call(to7_disk_write_trap, t, 0), 0x01);
    }
    EXPECT_EQ(disk_call(to7_disk_write_trap, 20, 1), 0x01);
    EXPECT_EQ(disk_call(to7_disk_write_trap, 0, 2), 0x01);
    EXPECT_EQ(read_host_file(sap).size(), TO7_SAP_DATA_MAX);

    // A 40-track image reads past its end as a short file does.
    ASSERT_TRUE(to7_load_disk_data(0, std::vector<uint8_t>(image.begin(), image.begin() + to7_sap_offset(40, 1)), "a.sap"));
    EXPECT_EQ(disk_call(to7_disk_read_trap, 39, 16), 0);
    EXPECT_EQ(disk_call(to7_disk_read_trap, 40, 1), 0x10);

    // Refused: too long, a wrong signature, too short for one; the drive keeps its image.
    std::vector<uint8_t> longer = image, unsigned_image = image;
    longer.push_back(0);
    unsigned_image[5] ^= 0x20;
    for (const std::vector<uint8_t> &bad : {longer, unsigned_image, std::vector<uint8_t>(image.begin(), image.begin() + 65)}) {
        EXPECT_FALSE(to7_load_disk_data(0, bad, "bad.sap"));
        EXPECT_STREQ(to7_error_text, format_error);
        EXPECT_STREQ(to7_drives[0].path, "a.sap");
    }
    EXPECT_FALSE(to7_load_disk_data(4, image, "x.sap"));
    // A file attached again is writable again (no longer in memory).
    write_file("copy.sap", read_host_file(sap));
    ASSERT_TRUE(to7_load_disk(0, "copy.sap"));
    EXPECT_TRUE(to7_drives[0].data.empty());
}

TEST_F(archive, state_from_memory_takes_what_its_file_takes) {
    to7_poke(0x6100, 0x77);
    ASSERT_TRUE(to7_save_state("s.stz"));
    const std::vector<uint8_t> file = read_host_file("s.stz");
    to7_poke(0x6100, 0x11);
    ASSERT_TRUE(to7_load_state_data(file.data(), file.size()));
    EXPECT_EQ(to7_peek(0x6100), 0x77);

    // Two gzip members read as one stream, and bytes after the last one are ignored, as zlib's
    // reader does; so a file of them loads too.
    std::vector<uint8_t> content;
    {
        gzFile f = gzopen("s.stz", "rb");
        ASSERT_NE(f, nullptr);
        content.resize(to7_snapshot_size(4) + 1);
        content.resize(static_cast<size_t>(gzread(f, content.data(), static_cast<unsigned>(content.size()))));
        gzclose(f);
    }
    const auto gzip = [](const uint8_t *p, size_t n) { return zip_test::deflate_bytes(p, n, 16 + MAX_WBITS); };
    std::vector<uint8_t> two = gzip(content.data(), 1000);
    const std::vector<uint8_t> rest = gzip(content.data() + 1000, content.size() - 1000);
    two.insert(two.end(), rest.begin(), rest.end());
    two.insert(two.end(), {'j', 'u', 'n', 'k'});
    write_file("two.stz", two);
    const struct accepted_case {
        const char *what;
        std::vector<uint8_t> bytes;
    } accepted[] = {{"plain content", content}, {"two members and trailing bytes", two}};
    for (const accepted_case &c : accepted) {
        SCOPED_TRACE(c.what);
        to7_poke(0x6100, 0x11);
        EXPECT_TRUE(to7_load_state_data(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(to7_peek(0x6100), 0x77);
    }
    to7_poke(0x6100, 0x11);
    EXPECT_TRUE(to7_load_state("two.stz"));
    EXPECT_EQ(to7_peek(0x6100), 0x77);

    // Cut, damaged or padded states leave the machine as it was.
    std::vector<uint8_t> flipped = file;
    flipped[file.size() / 2] ^= 0x40;
    std::vector<uint8_t> padded = content;
    padded.push_back(0);
    const std::vector<uint8_t> refused[] = {
        std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(file.size()) - 4),
        std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(file.size()) / 2),
        flipped, padded, std::vector<uint8_t>(TO7_STATE_FILE_MAX + 1, 0), {},
    };
    to7_poke(0x6100, 0x11);
    for (const std::vector<uint8_t> &bytes : refused) {
        EXPECT_FALSE(to7_load_state_data(bytes.data(), bytes.size()));
        EXPECT_STREQ(to7_error_text, format_error);
        EXPECT_EQ(to7_peek(0x6100), 0x11);
    }
    write_file("big.stz", std::vector<uint8_t>(TO7_STATE_FILE_MAX + 1, 0));
    EXPECT_FALSE(to7_load_state("big.stz"));
    EXPECT_STREQ(to7_error_text, format_error);
}

}  // namespace
