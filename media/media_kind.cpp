/*
 * Recognises movies by file extension alone, comparing a lower-case name with a fixed list;
 * nothing is opened or probed.
 */
#include "media/media_kind.h"

#include "app/core/text.h"

bool IsVideoExtension(const std::string& e) {
  static const char* kNames[] = {"mp4", "mov", "avi", "mkv", "webm", "mpg",  "mpeg", "wmv", "flv", "ts",
                                 "m4v", "mxf", "vob", "3gp", "ogv",  "r3d", "braw", "ari"};
  for (const char* n : kNames) {
    if (e == n) return true;
    // A lone dot fails the size test.
    if (e.size() > 1 && e[0] == '.' && e.compare(1, std::string::npos, n) == 0) return true;
  }
  return e == "swf";
}

bool IsSwfPath(const std::string& path) { return LowerExtensionOf(path) == "swf"; }
