// Which version of a file is on disk now. A result worked out from a file
// ahead of its use is taken only while the file is still that version.
#pragma once

#include <cstdint>
#include <string>

struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // any write moves it, even one that puts the old time back
  bool known = false;  // false when the file cannot be looked at
};

// Two versions are the same file unchanged only when both are known.
bool SameFileVersion(const FileVersion& a, const FileVersion& b);

// The file as it stands now (a fresh look every call, never memoised).
FileVersion FileVersionNow(const std::string& path);
