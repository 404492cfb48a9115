// Files written through a temporary file renamed over the old one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "atomic_file.h"
#include "support.h"

namespace {

// Checks that a file's old content stays in place until commit() and that no temporary file is
// left behind. Each test works in its own scratch folder, writes through the stdio handle from
// get(), then reads the target back with this helper. A file that can't be opened reads as an
// empty string, so the tests compare against non-empty text.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(AtomicFile, ReplacesOnlyOnCommit) {
    const std::string dir = make_scratch_dir();
    const std::string path = dir + "/f.kbd";
    std::ofstream(path) << "old";
    {
        // The inner scope matters: the destructor has to run before the checks that follow it.
        hh_atomic_file file(path.c_str());
        ASSERT_TRUE(file);
        std::fputs("half", file.get());
    }   // dropped without commit
    EXPECT_EQ(slurp(path), "old");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    {
        hh_atomic_file file(path.c_str());
        std::fputs("new", file.get());
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(slurp(path), "new");
    std::filesystem::remove_all(dir);
}

TEST(AtomicFile, FailsWithoutTheFolder) {
    const std::string dir = make_scratch_dir();
    hh_atomic_file missing((dir + "/none/f.set").c_str());
    EXPECT_FALSE(missing);
    // commit() on an object that failed to open must report failure too.
    EXPECT_FALSE(missing.commit());
    std::filesystem::remove_all(dir);
}

// Whatever lies at "<path>.tmp" is replaced by a new file: a named pipe
// would block the open, a link would send the content elsewhere.
TEST(AtomicFile, TemporaryNameTakenByAPipeOrALink) {
    const std::string dir = make_scratch_dir();
    const std::string path = dir + "/f.set", elsewhere = dir + "/elsewhere";
    std::ofstream(elsewhere) << "kept";
    const struct {
        const char *name;
        // Captureless lambdas convert to this plain function pointer; only the link uses the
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
        // mkfifo and symlink fail if the name exists, so each case also relies on the one before
        // having left no temporary behind.
        ASSERT_TRUE(c.make(path + ".tmp", elsewhere));
        hh_atomic_file file(path.c_str(), "w");
        ASSERT_TRUE(file);
        std::fputs(c.name, file.get());
        EXPECT_TRUE(file.commit());
        // Read while the object is still alive, so commit() itself must have flushed and renamed,
        // without help from the destructor.
        EXPECT_EQ(slurp(path), c.name);
        EXPECT_EQ(slurp(elsewhere), "kept");
        // symlink_status looks at the name itself; a plain exists() would follow a link and miss a
        // dangling one.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
    }
    std::filesystem::remove_all(dir);
}
