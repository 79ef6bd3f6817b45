/*
 * Judges a path first by its text alone, then by what stat reports about it. Each check answers
 * with a sentence to show, and an empty string means no objection, so callers test for emptiness.
 * The text check has to come first: a NUL would end the path early at c_str(), and stat would then
 * look at a different file.
 */
#include "app/core/path_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// A long name shown in a sentence: its first 40 bytes, cut at a character.
std::string Shortened(std::string_view name) {
  if (name.size() <= 48) return std::string(name);
  // Byte 40 is the first one left out. While it is a UTF-8 continuation byte the cut moves back,
  // so a two-byte character at 39 and 40 gives a cut of 39.
  std::size_t cut = 40;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "...";
}

}  // namespace

std::string_view PathFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string PathShapeProblem(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return "the path holds a NUL character, which no file name can hold";
  if (path.size() > kMaxPathBytes) {
    return "the path is " + std::to_string(path.size()) + " bytes long, more than a file system allows (" +
           std::to_string(kMaxPathBytes) + ")";
  }
  std::size_t start = 0;
  // After the last component `start` is size + 1, which ends the loop; `<=` only adds an empty
  // name after a closing slash.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name.size() > kMaxNameBytes) {
      return "the name \"" + Shortened(name) + "\" is " + std::to_string(name.size()) +
             " bytes long, more than a file system allows (" + std::to_string(kMaxNameBytes) + ")";
    }
    start = end + 1;
  }
  return std::string();
}

std::string MediaFileProblem(const std::string& path) {
  if (path.empty()) return "no file was named";
  const std::string shape = PathShapeProblem(path);
  if (!shape.empty()) return shape;
  struct stat st {};
  // stat follows links, so a link to a regular file passes and a dangling one gives ENOENT.
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    return e == ENOENT ? std::string("the file does not exist") : std::string(std::strerror(e));
  }
  if (S_ISREG(st.st_mode)) return std::string();
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a media file";
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe, not a media file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a media file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a media file";
  return "it is not a regular file";
}

bool IsRegularMediaFile(const std::string& path) { return MediaFileProblem(path).empty(); }
