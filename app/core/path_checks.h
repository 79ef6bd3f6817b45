// Checks every path from outside passes before anything opens or keeps it:
// the shapes no file system takes, and the files that are no media file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest path (PATH_MAX counts its closing NUL) and the longest name
// of one folder entry that Linux file systems take.
inline constexpr std::size_t kMaxPathBytes = 4095;
inline constexpr std::size_t kMaxNameBytes = 255;

// Empty, or the sentence that says why no file can have this path: a NUL
// byte in it, more than kMaxPathBytes, or a name longer than kMaxNameBytes.
std::string PathShapeProblem(std::string_view path);

// The last component of a path (after the last "/" or "\").
std::string_view PathFileName(std::string_view path);

// Empty when `path` names a regular file, through any links; else the
// sentence that says what it is instead. A device, pipe or socket is never
// opened as media: reading one never ends or blocks in open().
std::string MediaFileProblem(const std::string& path);
bool IsRegularMediaFile(const std::string& path);
