// Pictures of note images: decoded on the "vp-note-images" worker from the
// stored bytes, fitted into a tile (320) or the viewer (4096) while decoding,
// and turned into a texture on the UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "review/note_image_worker.h"

namespace NoteImageDecode {

inline constexpr int32_t kTileSide = 320;
inline constexpr int32_t kViewerSide = 4096;

struct Size {
  int32_t width = 0;
  int32_t height = 0;
};
// The size within `limit` on the longer side, never enlarged, never 0.
Size FitInto(int32_t width, int32_t height, int32_t limit);

// Box average of an RGBA picture down to nw x nh.
std::vector<unsigned char> BoxDownscale(const unsigned char* rgba, int32_t width, int32_t height, int32_t nw,
                                        int32_t nh);

// One float sample as a byte: through the sRGB curve, or clamped.
unsigned char SrgbByte(double linear);
unsigned char UnitByte(double value);

// Sums float rows into an nw x nh RGBA picture while they are read, so no
// float copy of the whole image is kept. Rows are given in the image's own
// coordinates, starting at the data window's top `ybegin`.
class BandReducer {
 public:
  BandReducer(int32_t width, int32_t height, int32_t ybegin, int32_t channels, bool linear, Size out);
  // `rows` rows from `y_first`, each `width` pixels of `channels` floats.
  void AddRows(const float* data, int32_t y_first, int32_t rows);
  // The output row still being summed is finished (after the last band).
  void Finish();
  std::vector<unsigned char>& pixels() { return pixels_; }

 private:
  void FlushRow();
  int32_t width_, height_, ybegin_, channels_;
  bool linear_;
  Size out_;
  int32_t row_ = -1;
  std::vector<double> sums_;
  std::vector<uint32_t> counts_;
  std::vector<unsigned char> pixels_;
};

}  // namespace NoteImageDecode

// The decode step of tile (3) and viewer (4) jobs: finds the stored file,
// checks its bytes against the record and fills `image`, `found`, `pixels`,
// `width` and `height`. Runs on the worker.
void DecodeNoteImage(const NoteImageJob& job, NoteImageResult& result);

// A linear, clamped RGBA texture without mipmaps; UI thread (GL context).
uint32_t NoteImageTexture(const std::vector<unsigned char>& pixels, int32_t width, int32_t height);
