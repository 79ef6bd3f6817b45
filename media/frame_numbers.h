// Frame numbers in file names: the one rule by which a numbered image sequence
// is recognised, and the small operations built on it. Pure, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Start and length (1 to 9) of a frame number inside a base name, in bytes.
struct FrameNumberSpan {
  size_t start = 0;
  size_t length = 0;
};

// The last version token of a name: "v" or "V" plus one or more digits, at the
// start of the name or right after "-", "." or "_". Start and length include
// the letter.
bool FindVersionToken(std::string_view name, size_t* start, size_t* length);

// The frame number right in front of the last dot of a base name.
bool FindSequenceFrameNumber(std::string_view base_name, FrameNumberSpan* span);

// Base name split at "/" or "\"; the digits as text, empty without a number.
std::string FrameNumberDigitsOfPath(std::string_view path);

// Base name split at "/" or "\"; the value, -1 without a number.
int32_t SequenceFileFrameNumber(std::string_view path);

namespace StillsLogic {

// Base name split at "/", and at "\" too when `backslash_separates`; the value,
// 0 without a number.
uint64_t FrameNumberValue(std::string_view path, bool backslash_separates);

// Frame value first, then the whole texts byte by byte.
bool FrameOrderLess(std::string_view a, std::string_view b, bool backslash_separates);

}  // namespace StillsLogic

// "folder|before-digits|after-digits" (or "folder|base name" without a number),
// so every frame of one dropped sequence shares a key. Split at "/".
std::string DropSequenceKey(std::string_view path);

// Lower-case extension without its dot; the caller lowers the case.
bool IsDropSequenceFrameExtension(std::string_view extension);

namespace framenumberdetail {

// Text after the last "/" (and "\" when asked).
std::string_view BaseNameOf(std::string_view path, bool backslash_separates);

}  // namespace framenumberdetail
