#include "media/media_kind.h"

bool IsVideoExtension(const std::string& e) {
  static const char* kNames[] = {"mp4", "mov", "avi", "mkv", "webm", "mpg",  "mpeg", "wmv", "flv", "ts",
                                 "m4v", "mxf", "vob", "3gp", "ogv",  "r3d", "braw", "ari"};
  for (const char* n : kNames) {
    if (e == n) return true;
    if (e.size() > 1 && e[0] == '.' && e.compare(1, std::string::npos, n) == 0) return true;
  }
  return e == "swf";
}

bool IsSwfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start || path.size() - dot != 4) return false;
  for (size_t i = 0; i < 3; ++i) {
    const char c = path[dot + 1 + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "swf"[i]) return false;
  }
  return true;
}
