// One frame of a row written to a PNG file, decoded from the media file
// itself (never from the RAM cache) and processed like an export frame:
// flips and grade applied, 8-bit RGBA out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color/cpu_grade.h"

struct ScreenshotFrame {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<float> rgba;  // width * height * 4
};

// Frame `frame` of a movie, through a decoder of its own.
ScreenshotFrame DecodeMovieFrameForScreenshot(const std::string& movie, int frame);
// Frame `frame` of a sequence given by its frame files.
ScreenshotFrame DecodeSequenceFrameForScreenshot(const std::vector<std::string>& frames, int frame);

// The frame's pixels with the look applied (grade, flips and the view LUT
// when given), as 8-bit RGBA.
std::vector<std::uint8_t> ScreenshotPixels(const ScreenshotFrame& frame, const FrameRowLook& look, int& width,
                                           int& height, const CubeLut* view_lut = nullptr);

// Writes RGBA pixels as a 4-channel PNG, creating missing parent folders
// (their failure is left to the write); false when the file was not written.
bool WriteScreenshotPng(const std::string& output, const std::vector<std::uint8_t>& rgba, int width, int height);
