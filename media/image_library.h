// The image library (OpenImageIO) behind a module of its own,
// "vestrel-images.so" beside the program, loaded on first use or ahead on a
// worker. Linked into the program, the library's two hundred and fifty
// dependent libraries cost every start about 150 ms of symbol lookups before
// main, while a movie's first picture needs none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/proxy_resample.h"
#include "media/still_decode.h"

namespace ImageLibrary {

// Bumped whenever Calls or a type it passes changes: a module of another
// build is refused rather than called with the wrong layout.
inline constexpr int kAbi = 1;

// What a picture file's first description says.
struct Header {
  bool opened = false;
  std::int32_t width = 0, height = 0;            // data window
  std::int32_t full_width = 0, full_height = 0;  // display window (0: none given)
  std::int32_t orientation = 1;
  float pixel_aspect = 1.0f;
  float x_resolution = 0.0f, y_resolution = 0.0f;
};

// What a still decode borrows from the program: its scratch buffers and its
// proxy resampler.
struct DecodeServices {
  std::vector<std::uint8_t> (*take_scratch)(std::size_t bytes) = nullptr;
  void (*give_scratch)(std::vector<std::uint8_t>&& buffer) = nullptr;
  bool (*resample)(const void* src, int sw, int sh, SampleFormat format, int dw, int dh, void* dst,
                   BandRunner runner) = nullptr;
};

enum class Sample : int { UInt8, UInt16, Half, Float };

// How a still is encoded: the writer by name, its channels and sample type,
// and the writer's attributes.
struct StillEncoding {
  std::string writer;  // "openexr", "dpx", "tiff", "jpeg", "png"
  std::string name;    // the file name the writer is given
  int channels = 4;
  Sample sample = Sample::UInt8;
  std::vector<std::pair<std::string, std::string>> text_attributes;
  std::vector<std::pair<std::string, int>> int_attributes;
};

// Where an encode stopped.
enum class EncodeStage : int { kDone, kNoWriter, kOpen, kWrite };

// Rows of a picture as float samples, handed over band by band.
class FloatRows {
 public:
  virtual ~FloatRows() = default;
  // The picture's size, first row and channels (its own, at most 4 are
  // handed over); false declines the picture.
  virtual bool Begin(int width, int height, int y, int channels, bool floating) = 0;
  virtual void Rows(const float* data, int y_first, int rows) = 0;
};

struct Calls {
  int abi = 0;
  int (*version)() = nullptr;  // e.g. 20405 for 2.4.5
  Header (*read_header)(const std::string& path) = nullptr;
  DecodeResult (*decode)(const std::string& path, std::vector<std::uint8_t>& out, int layer, float scale, int bits,
                         bool load_alpha, BandRunner runner, const DecodeServices& services) = nullptr;
  // Into memory; `why` holds the library's text when it stops short.
  EncodeStage (*encode_still)(const StillEncoding& encoding, const float* rgba, int width, int height,
                              std::vector<unsigned char>& bytes, std::string& why) = nullptr;
  bool (*render_text)(float* rgba, int width, int height, int x, int y, const std::string& text, int size,
                      const float colour[4]) = nullptr;
  bool (*resize_float)(const float* src, int width, int height, float* dst, int dw, int dh, int threads) = nullptr;
  // Rows y0..y1 of the destination, 16-bit RGBA.
  bool (*resample_u16)(const void* src, int sw, int sh, void* dst, int dw, int dh, int y0, int y1,
                       int threads) = nullptr;
  // False when the picture cannot be opened or was declined; `whole` says
  // whether every row was read.
  bool (*read_float_rows)(const std::string& path, FloatRows& sink, bool& whole) = nullptr;
};

// The module's calls, loaded on the first use from any thread (a caller
// waits for a load under way); nullptr when the module cannot be loaded.
const Calls* Get();
// Why Get() gave nullptr, as a sentence.
std::string LoadError();
// Starts the load on a worker and returns at once; nothing when loaded or
// under way.
void LoadAhead();
// Waits for a load started ahead (the close's joins).
void FinishLoadAhead();
bool Loaded();

}  // namespace ImageLibrary
