// Septante: the Thomson TO7/70 on the handheld and the desktop. There are
// no command-line options; the current directory is the home folder.
#include <cstdio>
#include <cstdlib>

#include "process.h"
#include "shell.h"

namespace {

void close_standard_streams() {
    std::fclose(stdout);
    std::fclose(stderr);
}

}  // namespace

int main(int, char **) {
    hh_open_standard_descriptors();
    // Registered first, so it runs last: the other at-exit handlers may
    // still write to the streams.
    std::atexit(close_standard_streams);
    hh_startup();
    hh_main_loop();
}
