/*
 * Opens first and judges the open descriptor afterwards, so type, size limit and contents all
 * concern the same file even if the name is repointed meanwhile; bytes is left empty unless the
 * result is kRead.
 */
#include "app/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularFileRead ReadRegularFile(const std::string& path, std::uint64_t max_bytes, std::vector<unsigned char>& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return RegularFileRead::kNotReadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return RegularFileRead::kNotReadable;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return RegularFileRead::kTooLarge;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank during the read ends short and its partial bytes are dropped; one that grew
  // is cut at the size fstat gave.
  if (got != bytes.size()) {
    bytes.clear();
    return RegularFileRead::kNotReadable;
  }
  return RegularFileRead::kRead;
}
