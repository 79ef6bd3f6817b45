/*
 * Takes one frame of a movie or of an image sequence to a PNG file in three steps. A decode
 * function fills a ScreenshotFrame with float RGBA, ScreenshotPixels turns that into 8-bit pixels
 * and reports their width and height, and WriteScreenshotPng encodes and writes them. No state is
 * kept between calls, and a frame that could not be decoded comes back with `ok` false.
 */
#include "app/ipc/screenshot.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include <stb/stb_image_write.h>

#include "app/core/atomic_file.h"
#include "media/ffmpeg_decoder.h"
#include "media/still_decode.h"

ScreenshotFrame DecodeMovieFrameForScreenshot(const std::string& movie, int frame) {
  ScreenshotFrame out;
  if (frame < 0) return out;
  FFmpegDecoder decoder;
  if (!decoder.Open(movie, 0, 1.0f, false)) return out;
  out.ok = ReadFrameAsFloatRgba(decoder, frame, out.rgba, out.width, out.height);
  return out;
}

ScreenshotFrame DecodeSequenceFrameForScreenshot(const std::vector<std::string>& frames, int frame) {
  ScreenshotFrame out;
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) return out;
  std::vector<std::uint8_t> bytes;
  const DecodeResult r = DecodeImage(frames[static_cast<size_t>(frame)], bytes, -1, 1.0f, 32, true, false, {});
  // The bytes are copied below as four floats per pixel, so a result of another pixel type or
  // channel count is refused.
  if (!r.ok || r.width < 1 || r.height < 1 || r.gl_type != 0x1406 || r.channels != 4) return out;
  const size_t floats = static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4;
  // Keeps the copy from reading past the buffer: a 2 x 2 frame needs 16 floats, 64 bytes.
  if (bytes.size() < floats * sizeof(float)) return out;
  out.rgba.resize(floats);
  std::memcpy(out.rgba.data(), bytes.data(), floats * sizeof(float));
  out.width = r.width;
  out.height = r.height;
  out.ok = true;
  return out;
}

std::vector<std::uint8_t> ScreenshotPixels(const ScreenshotFrame& frame, const FrameRowLook& look, int& width,
                                           int& height, const CubeLut* view_lut) {
  width = frame.width;
  height = frame.height;
  return ProcessFramePixelsRgba8(frame.rgba.data(), static_cast<long long>(frame.rgba.size()), width, height, look,
                                 true, false, nullptr, view_lut);
}

namespace {

void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

bool WriteScreenshotPng(const std::string& output, const std::vector<std::uint8_t>& rgba, int width, int height) {
  // The encoder gets no buffer length, so the size must match exactly: 2 x 2 pixels are 16 bytes.
  if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return false;
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Encoded in memory first, so a failed encode returns before the output file is touched.
  std::string png;
  if (stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, rgba.data(), width * 4) == 0 || png.empty())
    return false;
  return WriteFileAtomic(output, png, nullptr);
}
