// The standard descriptors at start-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "process.h"

namespace {

// Whether fd is open on /dev/null.
bool on_dev_null(int fd) {
    struct stat st, null;
    return fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev &&
           S_ISCHR(st.st_mode);
}

}  // namespace

// In a child process: close some of 0..2, open a file, and see that the
// closed numbers went to /dev/null, not to the file.
TEST(StandardDescriptors, ClosedOnesOpenOnDevNull) {
    const struct {
        bool closed[3];
    } cases[] = {{{false, true, false}}, {{false, false, true}}, {{true, true, true}}, {{false, true, true}}};
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                for (int fd = 0; fd <= 2; ++fd)
                    if (c.closed[fd]) close(fd);
                hh_open_standard_descriptors();
                bool ok = open("/dev/zero", O_RDONLY) > 2;
                for (int fd = 0; fd <= 2; ++fd) ok = ok && (!c.closed[fd] || on_dev_null(fd));
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
