// asm6809 command line:
//   asm6809 SOURCE -o IMAGE --from ADDR --to ADDR [--fill BYTE] [--list LISTING]
//           [--deps DEPFILE]
// Writes the image (and the listing, and a make-style dependency file) only
// when the whole source assembled; each output goes to a temporary file that
// is renamed into place, so a failure never leaves a partial file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "asm6809_lib.h"

namespace {

constexpr const char *USAGE =
    "usage: asm6809 SOURCE -o IMAGE --from ADDR --to ADDR [--fill BYTE] [--list LISTING]\n"
    "               [--deps DEPFILE]\n"
    "Assembles MC6809 source into a raw image of the addresses ADDR to ADDR (inclusive).\n"
    "Numbers in C notation (0xE800, 59392). Unused image bytes get BYTE (default 0xFF).\n"
    "--list writes a listing; --deps a make rule naming the source and its INCLUDEs.\n"
    "See tools/asm6809/README.md for the syntax and the encodings chosen.\n";

// Lets unique_ptr close the stream on every exit path; unique_ptr skips the deleter for a null
// pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Base 0 lets strtol read the prefix, so "0xE800" gives 59392 and "010" gives 8. On failure *out
// keeps its earlier value.
bool parse_number(const char *text, long min, long max, int *out)
{
    // strtol sets errno on overflow but doesn't clear it on success, so a stale value would reject
    // a good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 0);
    // end == text means no digits were found; a nonzero *end means trailing characters, as in
    // "12x".
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Writes data to path through path + ".tmp" and a rename.
bool write_file(const std::string &path, const void *data, size_t size)
{
    // The temporary name sits in the same directory as the target, so the rename doesn't have to
    // cross file systems.
    std::string tmp = path + ".tmp";
    File f(std::fopen(tmp.c_str(), "wb"));
    if (!f) {
        std::fprintf(stderr, "asm6809: error: cannot create \"%s\": %s\n", tmp.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f.get()) == size;
    // Closing flushes buffered data, so a full disk may only show up here. release() gives up
    // ownership first, which prevents a second close, and fclose stands left of && so that it runs
    // even after a short write.
    ok = (std::fclose(f.release()) == 0) && ok;
    // The rename is tried only after a complete write and close, so an existing target survives an
    // earlier failure.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "asm6809: error: cannot write \"%s\"\n", path.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string escape_make(const std::string &path)
{
    std::string r;
    for (char c : path) {
        if (c == ' ' || c == '#')
            r += '\\';
        if (c == '$')
            r += '$';
        r += c;
    }
    return r;
}

// Returns the exit status, so main can report and leave in one statement.
int usage_error(const char *message)
{
    std::fprintf(stderr, "asm6809: error: %s\n%s", message, USAGE);
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string source, image, listing, deps;
    bool have_from = false, have_to = false;
    asm6809_options options;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // Each name listed here needs its own branch below, because the last branch treats
        // whatever remains as --fill.
        bool takes_value = arg == "-o" || arg == "--from" || arg == "--to" || arg == "--fill" ||
                           arg == "--list" || arg == "--deps";
        if (takes_value) {
            if (i + 1 >= argc)
                return usage_error(("missing value after " + arg).c_str());
            // Advancing i consumes the value, so the loop doesn't take it for an option or the
            // source.
            const char *value = argv[++i];
            if (arg == "-o") image = value;
            else if (arg == "--list") listing = value;
            else if (arg == "--deps") deps = value;
            else if (arg == "--from") {
                if (!parse_number(value, 0, 0xFFFF, &options.from))
                    return usage_error("bad --from address");
                have_from = true;
            } else if (arg == "--to") {
                if (!parse_number(value, 0, 0xFFFF, &options.to))
                    return usage_error("bad --to address");
                have_to = true;
            } else if (!parse_number(value, 0, 0xFF, &options.fill)) {
                return usage_error("bad --fill byte");
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage_error(("unknown option " + arg).c_str());
        } else if (source.empty()) {
            source = arg;
        } else {
            return usage_error("more than one source file");
        }
    }
    // The flags are needed because the default bounds, 0 and 0xFFFF, are themselves valid
    // addresses.
    if (source.empty() || image.empty() || !have_from || !have_to)
        return usage_error("SOURCE, -o, --from and --to are required");
    // Equal bounds pass and give a one-byte image.
    if (options.from > options.to)
        return usage_error("--from is above --to");
    options.listing = !listing.empty();

    asm6809_result r = asm6809_assemble_file(source, options);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    if (!write_file(image, r.image.data(), r.image.size()))
        return 1;
    if (!listing.empty() && !write_file(listing, r.listing.data(), r.listing.size())) {
        // The image is already in place by now, so it is removed to keep a failed run from leaving
        // a target that looks up to date.
        std::remove(image.c_str());
        return 1;
    }
    if (!deps.empty()) {
        // Builds one line such as "rom.bin: main.asm defs.inc", with the image as the target.
        std::string rule = escape_make(image) + ":";
        for (const std::string &f : r.files) {
            rule += ' ';
            rule += escape_make(f);
        }
        rule += "\n";
        if (!write_file(deps, rule.data(), rule.size())) {
            std::remove(image.c_str());
            return 1;
        }
    }
    return 0;
}
