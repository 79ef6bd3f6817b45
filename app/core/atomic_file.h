// The one way the player writes a file it keeps: into a temporary of its own
// beside the target, flushed to disk, then renamed over the target, so a
// reader (or the next run after a crash) sees either the old file or the new
// one, never a torn one.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Writes `bytes` to `path` atomically. The temporary is a fresh name beside the
// target ("<name>.<pid>-<n>.tmp", created exclusively, a link never followed)
// with `mode` (before the umask); it and its folder are synced, it is renamed
// over `path`, and the folder is synced again. On failure the temporary is removed, `path` is
// left as it was, and `error` (when given) receives a sentence naming the file
// and the system's reason. Never throws. Any number of writers (threads or
// processes) may write one path at once: each has its own temporary, and the
// last rename wins whole.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error,
                     mode_t mode = 0644);

// Copies the regular file `from` to `to` the same way (streamed, not read into
// memory first). Only the target side is guarded against links: the source is
// read wherever it points. The copy gets `mode` before the umask.
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error, mode_t mode = 0644);

// Syncs a folder so that names created, renamed or removed in it are on disk.
bool SyncFolder(const std::string& folder, std::string* error);

// Reads the whole file into `out`. On failure `out` is left empty and `error`
// (when given) says why. Never throws.
bool ReadWholeFile(const std::string& path, std::string* out, std::string* error);

// Files written inside `folder` (the profile) are kept from other users:
// they get owner read and write only, whatever mode the caller asked.
void SetPrivateFolder(const std::string& folder);

// Told of every write's outcome (`ok`, the target, and for a failure the
// sentence of `error`), so the interface can say when a folder stops taking
// files. Null switches it off. Called on the writing thread.
using WriteOutcomeObserver = void (*)(bool ok, const std::string& path, const std::string& error);
void SetWriteOutcomeObserver(WriteOutcomeObserver observer);

namespace atomic_file_detail {

// The temporary name for `path` written by process `pid` as its `seq`-th write.
std::string TempPathFor(const std::string& path, long pid, unsigned long long seq);

// Whether `name` (a file name, no folder) is a temporary of the target file
// name `target_name`; gives the writer's process id when it is one.
bool IsTempNameOf(const std::string& name, const std::string& target_name, long* pid);

// For tests: called with the temporary's path after it is written and synced
// and before it is renamed over the target. Null switches it off.
using BeforeRenameHook = void (*)(const char* temp_path);
void SetBeforeRenameHookForTests(BeforeRenameHook hook);

// Leftovers of writers that died are swept once they are this old, at the
// first write of their target in a process.
inline constexpr int kLeftoverAgeSeconds = 30;

}  // namespace atomic_file_detail
