// Recognises a file's real kind from its first bytes, whatever its name says,
// and words the notices about files that cannot be shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace FileSniff {

enum Kind : std::int32_t {
  kUnknown = 0,
  kExr = 1,
  kDpx = 2,
  kPng = 3,
  kJpeg = 4,
  kTiff = 5,
  kBmp = 6,
  kGif = 7,
  kQuickTime = 8,
  kMatroska = 9,
  kAvi = 10,
  kMxf = 11,
  kKvfx = 12,
};

// The kind of the first `count` bytes (callers pass at most 16).
std::int32_t Sniff(const std::uint8_t* bytes, std::size_t count);
// "an OpenEXR picture" ... ; "an unknown file" outside 1..12.
const char* KindText(std::int32_t kind);

struct Verdict {
  std::int32_t state = 0;  // 0 nothing, 1 movie named as picture, 2 picture named as movie, 3 unreadable
  std::int32_t kind = 0;
  bool empty = false;
};

std::string NoticeText(const Verdict& v, const std::string& path);

}  // namespace FileSniff

// The interface shows media notices; it registers how (none: log only).
using MediaNoticeSink = void (*)(const std::string& text);
void SetMediaNoticeSink(MediaNoticeSink sink);

// After a failed decode: shows the fitting sentence, at most once per 20 s
// for the same file.
void NoteUnreadablePicture(const std::string& path);

namespace FileSniffDetail {
// The clock NoteUnreadablePicture reads (seconds); tests set their own.
void SetClockForTests(double (*clock)());
void ForgetForTests();
}  // namespace FileSniffDetail
