// Files written through a new temporary file, flushed to the medium and
// renamed over the old one, then the folder flushed.
#include "durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty string, so comparing with "" does not show that
// the file exists.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratch_dir() {
    // mkdtemp writes the unique suffix over the six X's in this buffer, so the string must be
    // modifiable and is itself the result.
    std::string pattern = testing::TempDir() + "septante_durable_XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
}

bool write_text(const std::string &path, const std::string &text, to7_replace replace = to7_replace::allowed) {
    return to7_write_file(path.c_str(), text.data(), text.size(), replace);
}

// The hook: records each step and fails the one asked for.
struct hook_state {
    // Steps in the order they were reported, the failing one included.
    std::vector<to7_write_step> steps;
    bool fail = false;
    to7_write_step failing = to7_write_step::open;
    int error = EIO;
};
// At namespace scope because record_step receives only the step and has no other way to reach its
// settings.
hook_state hook;

// Returns 0 to let the step proceed, otherwise the error number that the failed write must leave
// in errno.
int record_step(to7_write_step step) {
    hook.steps.push_back(step);
    return hook.fail && step == hook.failing ? hook.error : 0;
}

// Keeps the hook installed for one scope and removes it even when an ASSERT leaves the test early.
// Construction resets the shared state, so a test sets fail, failing and error after creating this
// object.
struct hooked {
    hooked() {
        hook = {};
        to7_set_write_hook(record_step);
    }
    ~hooked() { to7_set_write_hook(nullptr); }
};

}  // namespace

TEST(DurableFile, WritesAndReplaces) {
    const std::string dir = scratch_dir(), path = dir + "/f.kbd";
    // The temporary stream closes at the end of the statement, so "old" is in the file before the
    // write under test starts.
    std::ofstream(path) << "old";
    EXPECT_TRUE(write_text(path, "new"));
    EXPECT_EQ(slurp(path), "new");
    EXPECT_TRUE(write_text(path, ""));
    EXPECT_EQ(slurp(path), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::filesystem::remove_all(dir);
}

TEST(DurableFile, StepsInOrder) {
    const std::string dir = scratch_dir(), path = dir + "/f.set";
    hooked h;
    ASSERT_TRUE(write_text(path, "a=1\n"));
    using s = to7_write_step;
    // Flushing before the rename keeps the final name from pointing at content not yet on the
    // medium; the folder flush then makes the rename itself last.
    EXPECT_EQ(hook.steps, (std::vector<s>{s::open, s::write, s::fsync, s::close, s::rename, s::fsync_folder}));
    std::filesystem::remove_all(dir);
}

// Any step failing before the rename leaves the old file and no temporary
// file, and says why; a failed flush of the folder is reported too, the new
// file then being in place.
TEST(DurableFile, FailingStepKeepsTheOldFile) {
    using s = to7_write_step;
    for (s failing : {s::open, s::write, s::fsync, s::close, s::rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        // With never, the target already exists, yet the injected error is expected even at the
        // rename: EEXIST must not be reported before the hook has been asked about that step.
        for (to7_replace replace : {to7_replace::allowed, to7_replace::never}) {
            const std::string dir = scratch_dir(), path = dir + "/sav_game_0.stz";
            std::ofstream(path) << "old";
            hooked h;
            hook.fail = true;
            hook.failing = failing;
            // Differs from the default EIO, so the check on errno shows that the hook's own value
            // comes through.
            hook.error = ENOSPC;
            errno = 0;
            EXPECT_FALSE(write_text(path, "new", replace));
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_EQ(slurp(path), "old");
            // symlink_status does not follow links, so even a dangling link left at the temporary
            // name would count as existing.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
            std::filesystem::remove_all(dir);
        }
    }
    const std::string dir = scratch_dir(), path = dir + "/f.set";
    hooked h;
    hook.fail = true;
    hook.failing = s::fsync_folder;
    EXPECT_FALSE(write_text(path, "new"));
    // EIO is the default that the new hooked object restored.
    EXPECT_EQ(errno, EIO);
    std::filesystem::remove_all(dir);
}

TEST(DurableFile, NeverReplacesWhenAsked) {
    const std::string dir = scratch_dir(), path = dir + "/screenshot_0.png";
    EXPECT_TRUE(write_text(path, "first", to7_replace::never));
    errno = 0;
    EXPECT_FALSE(write_text(path, "second", to7_replace::never));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(slurp(path), "first");
    // A refused replacement must clean up its temporary file as well.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::filesystem::remove_all(dir);
}

TEST(DurableFile, FailsWithoutTheFolder) {
    const std::string dir = scratch_dir();
    errno = 0;
    // The folder "none" is not created by the write, hence ENOENT.
    EXPECT_FALSE(write_text(dir + "/none/f.set", "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(to7_write_file(nullptr, "x", 1));
    std::filesystem::remove_all(dir);
}

// Whatever lies at "<path>.tmp" is replaced by a new file: a named pipe
// would block the open, a link would send the content elsewhere.
TEST(DurableFile, TemporaryNameTakenByAPipeOrALink) {
    const std::string dir = scratch_dir();
    const std::string path = dir + "/f.set", elsewhere = dir + "/elsewhere";
    std::ofstream(elsewhere) << "kept";
    const struct {
        const char *name;
        // Plain function pointers suffice, as the lambdas capture nothing; only the link case uses
        // target.
        bool (*make)(const std::string &tmp, const std::string &target);
    } cases[] = {
        {"named pipe", [](const std::string &tmp, const std::string &) { return mkfifo(tmp.c_str(), 0600) == 0; }},
        {"symbolic link",
         [](const std::string &tmp, const std::string &target) { return symlink(target.c_str(), tmp.c_str()) == 0; }},
        {"file", [](const std::string &tmp, const std::string &) { return !!(std::ofstream(tmp) << "stale"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(path + ".tmp", elsewhere));
        // The text differs on each pass, so what the previous pass left in path cannot satisfy the
        // next check.
        EXPECT_TRUE(write_text(path, c.name));
        EXPECT_EQ(slurp(path), c.name);
        // Would read "symbolic link" if the write had gone through the link.
        EXPECT_EQ(slurp(elsewhere), "kept");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
    }
    std::filesystem::remove_all(dir);
}
