// Facts about a picture file without decoding its pixels: metadata as text,
// stored size, displayed size and EXIF orientation (memoised per version).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct PictureHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t orientation = 1;
};

// The data-window size of the first subimage (kvfx through its reader).
bool GetImageResolution(const std::string& path, int& width, int& height);

// Displayed size (quarter-turn orientations swap the sides) and orientation;
// 0 x 0 and 1 when unknown. Never fails.
PictureHeader PictureHeaderOfFile(const std::string& path);
std::pair<int, int> PictureSizeOfFile(const std::string& path);
int PictureOrientationOfFile(const std::string& path);
// Quarter turns that show the picture upright: 3 -> 2, 6 -> 1, 8 -> 3, else 0.
int StillQuarterTurnsOfFile(const std::string& path);
int QuarterTurnsOfOrientation(int orientation);
// Header reads that opened (or tried to open) a file.
std::int32_t PictureHeaderReads();
