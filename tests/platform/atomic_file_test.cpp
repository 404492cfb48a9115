// Files written through a temporary file renamed over the old one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "atomic_file.h"
#include "support.h"

namespace {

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
    EXPECT_FALSE(missing.commit());
    std::filesystem::remove_all(dir);
}
