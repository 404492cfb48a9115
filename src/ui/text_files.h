// What the front end's files share: paths under the home directory formatted
// into buffers of the system's path length, and the grammar of ".kbd", ".set" and "run.txt".
//
// Grammar: lines read in pieces of at most 511 bytes (a longer line arrives
// as several lines), each cut at its first line feed and then at its first
// carriage return; a UTF-8 byte-order mark opening the file is skipped;
// lines starting with "#" (after blanks) or holding no "=" are skipped; the
// key is the text before the first "=", the value the rest, each without
// the spaces and tabs around it, as editors may write them.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings.h"

// snprintf into a path buffer of the system's length. A path that does not fit is an
// error, never a truncated path: the result is false and the buffer empty.
bool hh_format_path(char (&path)[hh_path_max], const char *format, ...) __attribute__((format(printf, 2, 3)));

// Whether path names a regular file (a directory, a named pipe or a device
// is refused by every reader: it would block or mean nothing).
inline bool hh_is_regular_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A decimal value read as atoi reads it (leading blanks, a sign, digits up to
// the first other character, 0 without digits), but limited to the range of
// int instead of overflowing.
inline int hh_parse_int(const char *text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The text without the spaces and tabs at its start and end (cut in place).
char *hh_trim_blanks(char *text);

// Calls line(key, value) for every key=value line of the file, in file
// order. False when the file is not a regular file or cannot be opened.
template <typename Line>
bool hh_read_text_file(const char *path, Line line) {
    if (!hh_is_regular_file(path)) return false;
    FILE *file = std::fopen(path, "r");
    if (!file) return false;
    char buffer[512];
    for (bool first = true; std::fgets(buffer, sizeof buffer, file); first = false) {
        buffer[std::strcspn(buffer, "\n")] = '\0';
        buffer[std::strcspn(buffer, "\r")] = '\0';
        char *text = buffer;
        if (first && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        text += std::strspn(text, " \t");
        if (text[0] == '#') continue;
        char *equals = std::strchr(text, '=');
        if (!equals) continue;
        *equals = '\0';
        line(static_cast<const char *>(hh_trim_blanks(text)), static_cast<const char *>(hh_trim_blanks(equals + 1)));
    }
    std::fclose(file);
    return true;
}

// A ".kbd" or ".set" file: "key=value" lines, added in file order, then
// written at once (durable_file.h: the old file stays until the new one is
// on the medium).
class hh_text_lines {
public:
    void add(const char *key, int value);
    bool write(const char *path) const;

private:
    std::string text_;
};
