/*
 * Records a file's identity, size and times from a single stat call and compares two such records,
 * to tell whether the file was replaced or written in between.
 */
#include "media/file_version.h"

#include <sys/stat.h>

bool SameFileVersion(const FileVersion& a, const FileVersion& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
}

FileVersion FileVersionNow(const std::string& path) {
  FileVersion v;
  struct stat st {};
  // Returns with known still false, and such a record equals nothing, not even itself.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return v;
  v.device = static_cast<std::uint64_t>(st.st_dev);
  v.inode = static_cast<std::uint64_t>(st.st_ino);
  v.size = static_cast<std::uint64_t>(st.st_size);
  v.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  v.known = true;
  return v;
}
