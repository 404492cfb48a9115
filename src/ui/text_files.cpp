/*
 * Formats paths, trims text in place and gathers "key=value" lines in memory, so one call writes
 * the whole file.
 */
#include "text_files.h"

#include <algorithm>
#include <cstdarg>

#include "durable_file.h"

bool hh_format_path(char (&path)[hh_path_max], const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(path, sizeof path, format, args);
    va_end(args);
    // The length excludes the zero byte, so one equal to the buffer size is already a cut path.
    if (length >= 0 && length < static_cast<int>(sizeof path)) return true;
    path[0] = '\0';
    return false;
}

char *hh_trim_blanks(char *text) {
    text += std::strspn(text, " \t");
    // Blanks alone leave length 0 here, which stops the loop before text[-1].
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    text[length] = '\0';
    return text;
}

void hh_text_lines::add(const char *key, int value) {
    char line[hh_path_max];
    const int length = std::snprintf(line, sizeof line, "%s=%d\n", key, value);
    // snprintf returns the uncut length; the limit keeps append inside line.
    if (length > 0) text_.append(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
}

bool hh_text_lines::write(const char *path) const { return to7_write_file(path, text_.data(), text_.size()); }
