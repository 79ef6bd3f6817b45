// The road a track's frames take into its texture: through the track's
// persistent pixel buffer, or straight from client memory. The first road
// follows what the GL reports: a renderer that draws from system memory gains
// nothing from a pixel buffer, whose bytes it copies once more; an Intel GPU
// always takes client memory (its safe mode). Then both roads are timed on
// the first uploads of each frame shape and the faster one is kept for that
// shape. Plain record, UI thread only.
#pragma once

#include <cstdint>

enum class UploadRoad { PixelBuffer = 0, ClientMemory = 1 };

const char* UploadRoadText(UploadRoad r);

struct UploadRoadChooser {
  // Timed uploads of each road before the choice.
  static constexpr int kSamples = 4;

  UploadRoad first = UploadRoad::PixelBuffer;
  bool client_only = false;  // Intel safe mode: never the pixel buffer

  std::uint64_t shape = 0;  // the frames being timed (size, type, format)
  bool have_shape = false;
  double ms[2][kSamples] = {};
  int count[2] = {0, 0};
  bool decided = false;
  UploadRoad chosen = UploadRoad::PixelBuffer;
  std::uint64_t decisions = 0;

  // Starts from what the GL reports.
  void Configure(bool gpu_shares_system_ram, bool intel_gpu);
  // The road for the next upload of a frame of this shape.
  UploadRoad Next(std::uint64_t frame_shape);
  // One upload's time on the UI thread. Uploads that allocated storage (the
  // texture's or the buffer's) are not given: they time the allocation.
  void Record(UploadRoad road, double milliseconds);
  // The median of a road's timed uploads (0 before any).
  double MedianMs(UploadRoad road) const;
};

// The shape key of a frame: width, height, GL pixel type and whether it has
// alpha.
std::uint64_t UploadShapeOf(int width, int height, std::uint32_t gl_type, bool has_alpha);
