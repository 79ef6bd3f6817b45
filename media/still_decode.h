// One picture file (a still or a frame of a sequence) into tightly packed RGBA
// rows at the requested depth, layer and proxy scale, with its metadata and
// the layers the file offers.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/proxy_resample.h"

struct DecodeResult {
  bool ok = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 4;
  std::int32_t gl_type = 0x1406;    // GL_FLOAT
  std::int32_t gl_format = 0x1908;  // GL_RGBA
  std::uint32_t compressed_format = 0;
  std::int64_t byte_count = 0;
  std::unordered_map<std::string, std::string> metadata;  // "Error" on failure
  std::vector<std::string> layers;
  bool has_alpha = false;
  bool high_precision = false;
  // Pixels whose NaN or infinite colour was written as 0.
  std::int64_t nonfinite_pixels = 0;
};

// bits: 8, 16 (half) or 32 (float); any other value is 8. A proxy scale
// strictly between 0 and 1 shrinks the picture; `layer` indexes the file's
// layers (out of range: the default channels).
DecodeResult DecodeImage(const std::string& path, std::vector<std::uint8_t>& out, int layer, float proxy_scale,
                         int bits, bool load_alpha, bool allow_compressed, BandRunner runner);

namespace StillDecodeDetail {
// Chunk rows of a scanline file by format name and compression.
int ChunkRows(const std::string& format_name, const std::string& compression);
// Band layout of a parallel scanline read: count and rows per band (0, 0
// when it would be a single band).
void ScanlineBands(int height, int threads, int chunk_rows, int& bands, int& rows_per_band);
}  // namespace StillDecodeDetail
