/*
 * Works out how a scanline image is split into bands for parallel reading, keeping band borders on
 * chunk borders.
 */
#include "media/still_decode.h"

#include <algorithm>

namespace StillDecodeDetail {

int ChunkRows(const std::string& format_name, const std::string& compression) {
  if (format_name == "dpx") return 1;
  if (compression == "none" || compression == "rle" || compression == "zips") return 1;
  if (compression == "zip" || compression == "pxr24") return 16;
  if (compression == "dwab" || compression.rfind("htj2k", 0) == 0) return 256;
  return 32;
}

void ScanlineBands(int height, int threads, int chunk, int& bands, int& rows) {
  bands = 0;
  rows = 0;
  if (height < 1) return;
  int n = std::max(1, std::min(threads, height / 64));
  int per = (height + n - 1) / n;
  // Rounds up to whole chunks, so chunk must be at least 1. Height 1080, 8 threads, chunk 32: 135
  // becomes 160, giving 7 bands.
  per = (per + chunk - 1) / chunk * chunk;
  n = (height + per - 1) / per;
  if (n <= 1) return;
  bands = n;
  rows = per;
}

}  // namespace StillDecodeDetail
