// The grammar shared by ".kbd", ".set" and "run.txt", and bounded paths.
#include <string>
#include <utility>
#include <vector>

#include "text_files.h"
#include "ui_support.h"

namespace {

// Keeps the pairs in file order, repeated keys included. The result of hh_read_text_file is
// dropped, so a refused file gives the same empty list as one without pairs.
std::vector<std::pair<std::string, std::string>> read_pairs(const char *path) {
    std::vector<std::pair<std::string, std::string>> pairs;
    hh_read_text_file(path, [&](const char *key, const char *value) { pairs.emplace_back(key, value); });
    return pairs;
}

}  // namespace

TEST(TextFiles, LinesKeysAndValues) {
    // With false the data files are not copied, but the folder still becomes the current one, so
    // the relative name f.txt lands inside it.
    ui_test::scratch_home home(false);
    ui_test::write_text("f.txt", "a=1\r\n#b=2\nno equals\nx = y\n=empty key\nk=v=w\n" + std::string(600, 'z') +
                                     "=long\nlast=9");
    // A line splits at its first equals sign, so k=v=w gives k and v=w. The key of 600 z is cut to
    // 89 while its value survives, and the last line counts without a newline.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"a", "1"}, {"x", "y"}, {"", "empty key"}, {"k", "v=w"}, {std::string(89, 'z'), "long"}, {"last", "9"}};
    EXPECT_EQ(read_pairs("f.txt"), expected);
}

// As editors write them: a byte-order mark opening the file, blanks around
// keys and values, indented comments. A mark elsewhere is text.
TEST(TextFiles, ByteOrderMarkAndBlanksAsEditorsWriteThem) {
    ui_test::scratch_home home(false);
    const struct {
        const char *text;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {"\xEF\xBB\xBFhh_cpu_clock=400\n", {{"hh_cpu_clock", "400"}}},
        {"\xEF\xBB\xBF  key \t=\t 7  \r\n", {{"key", "7"}}},
        {"\xEF\xBB\xBF#comment=1\n  # also=2\nk=v\n", {{"k", "v"}}},
        {"a=1\n\xEF\xBB\xBF" "b=2\n", {{"a", "1"}, {"\xEF\xBB\xBF" "b", "2"}}},
        {"  =  \n", {{"", ""}}},
        {"game = RUN\"\" \n", {{"game", "RUN\"\""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ui_test::write_text("f.txt", c.text);
        EXPECT_EQ(read_pairs("f.txt"), c.pairs);
    }
}

TEST(TextFiles, RefusesWhatIsNotARegularFile) {
    ui_test::scratch_home home(false);
    EXPECT_FALSE(hh_read_text_file("missing.txt", [](const char *, const char *) {}));
    // The scratch home makes k7 as a folder. The callback fails the test if a pair is ever
    // delivered.
    EXPECT_FALSE(hh_read_text_file("k7", [](const char *, const char *) { ADD_FAILURE(); }));
    // Opening a pipe that has no writer normally blocks a reader, so the refusal must come without
    // waiting for one.
    ASSERT_EQ(mkfifo("pipe.txt", 0600), 0);
    EXPECT_FALSE(hh_read_text_file("pipe.txt", [](const char *, const char *) { ADD_FAILURE(); }));
}

TEST(TextFiles, ValuesReadAsAtoiWithoutOverflow) {
    const std::vector<std::pair<const char *, int>> cases{
        {"42", 42},          {"  -7x", -7},          {"+3", 3},
        {"abc", 0},          {"", 0},                {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}};
    // Numbers past the range of int stop at its nearest end: 99999999999 reads as INT_MAX.
    for (const auto &[text, value] : cases) EXPECT_EQ(hh_parse_int(text), value) << text;
}

TEST(TextFiles, PathsThatDoNotFitAreRefused) {
    char path[hh_path_max];
    EXPECT_TRUE(hh_format_path(path, "%s/kbd/%s.kbd", "/home", "game"));
    EXPECT_STREQ(path, "/home/kbd/game.kbd");
    // The name alone has as many characters as the buffer, which leaves no room for the folder or
    // the closing null.
    const std::string long_name(hh_path_max, 'n');
    EXPECT_FALSE(hh_format_path(path, "%s/kbd/%s.kbd", "/home", long_name.c_str()));
    EXPECT_STREQ(path, "");
}
