// Writing a file so that neither a failure nor a power cut loses the one
// already there. The bytes go to "<path>.tmp" in the same folder, always a
// new file (created exclusively, never through a link), which is written,
// flushed to the medium (fsync), closed and renamed over the path; then the
// folder is flushed so that the new name is on the medium too. On any error
// the temporary file goes and the file at the path is left as it was.
#pragma once

#include <cstddef>

enum class to7_replace : int {
    allowed,   // the new file takes the place of one at the path
    never,     // an existing file at the path is kept and the write fails
};

// True once the file is in place. The file gets mode bits `mode` (less the
// umask). errno tells the failure.
bool to7_write_file(const char *path, const void *data, size_t size, to7_replace replace = to7_replace::allowed,
                    unsigned mode = 0666);

// Flushes the entries of the folder that holds path (a name made or
// renamed there kept through a loss of power). False, errno set, when it
// cannot be flushed.
bool to7_sync_folder_of(const char *path);

// The steps of a write, in their order, for a test's fault injection: the
// hook runs before each step and returns 0 to let it run, or an errno value
// that the step then fails with. Null (the default): no hook.
enum class to7_write_step : int { open, write, fsync, close, rename, fsync_folder };
using to7_write_hook = int (*)(to7_write_step step);
void to7_set_write_hook(to7_write_hook hook);
