// The one way the player writes a file it keeps: into "<path>.tmp", flushed to
// disk, then renamed over the target, so a reader (or the next run after a
// crash) sees either the old file or the new one, never a torn one.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Writes `bytes` to `path` atomically. The temporary "<path>.tmp" is created
// fresh (an older leftover is replaced, a link there is never followed) with
// `mode` (before the umask), synced, and renamed over `path`; the folder is
// synced afterwards. On failure the temporary is removed, `path` is left as it
// was, and `error` (when given) receives a sentence naming the file and the
// system's reason. Never throws. One writer per path at a time: two writers
// of the same file share its temporary name.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error,
                     mode_t mode = 0644);

// Reads the whole file into `out`. On failure `out` is left empty and `error`
// (when given) says why. Never throws.
bool ReadWholeFile(const std::string& path, std::string* out, std::string* error);
