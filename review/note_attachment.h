// What every holder of a note image needs: its kinds, the name shown for it,
// checks on file names read from a playlist, and the header reader that tells
// the kind and size from the bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "review/review_notes.h"

namespace NoteAttachments {

enum Kind : int32_t { kNone = 0, kPng = 1, kJpeg = 2, kWebp = 3, kExr = 4, kTiff = 5 };

inline constexpr int64_t kMaxImageBytes = 16777216;
inline constexpr int32_t kMaxImageSide = 8192;
inline constexpr size_t kMaxImagesPerNote = 8;

// Exact, case-sensitive match of one of the five content types; kNone otherwise.
Kind KindOfContentType(const std::string& content_type);
// "image/png", ... ; empty for kNone.
std::string ContentTypeOfKind(Kind kind);
// ".png", ".jpg", ".webp", ".exr", ".tif"; empty for kNone.
std::string ExtensionOfKind(Kind kind);

// The last path component made printable UTF-8 of at most 128 bytes; broken
// bytes become "_", control bytes vanish; "image<ext>" when nothing is left.
std::string DisplayName(const std::string& name_or_path, Kind kind);

// A relative "file" from a playlist may only point below its folder.
bool SafeRelativeFile(const std::string& path);

// Folder and name with exactly one separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

struct ImageHeader {
  Kind kind = kNone;
  int32_t width = 0;
  int32_t height = 0;
};

// Kind and pixel size from the first bytes; all zero and false when none of
// the five kinds is recognised.
bool ReadImageHeader(const unsigned char* bytes, size_t count, ImageHeader* out);

namespace Detail {
bool Exr(const unsigned char* bytes, size_t count, ImageHeader* out);
}  // namespace Detail

// Whether these bytes are still the image the record describes, within the
// limits, so that decoding them is allowed.
bool DecodeAllowed(const unsigned char* bytes, size_t count, const NoteAttachment& record);

// Refusal memory: row -> {media path at the time, sentence}. UI thread only.
using RefusalMemory = std::map<int32_t, std::pair<std::string, std::string>>;
// The stored sentence when the row still holds the same media; empty otherwise.
std::string RefusalTextOf(const RefusalMemory& memory, int32_t row, int32_t row_count,
                          const std::string& row_media_path);

}  // namespace NoteAttachments

extern NoteAttachments::RefusalMemory g_note_refusals;
