// The compression cache's text files: replaced whole, never seen half-written,
// read with a short retry when a file exists but cannot be opened yet.
#pragma once

#include <string>

namespace CompressionCacheDetail {

// The whole content of `target`, through the shared atomic-file helper (a
// fresh exclusive temporary beside it, synced, renamed over the target).
bool AtomicWriteText(const std::string& target, const std::string& text, std::string* error);
// target + "." + pid + "-" + n + ".tmp", n from one process-wide counter.
std::string AtomicTempPath(const std::string& target);
bool ReadText(const std::string& path, std::string& out);
// rename(2): replaces a file at the destination, no copy across file systems.
bool MoveReplace(const std::string& from, const std::string& to, std::string* error);

}  // namespace CompressionCacheDetail
