// Strip thumbnails of sequence frames taken from the RAM cache instead of the
// disk, when the cached picture is the file's own and large enough.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "media/frame_data.h"

class RAMCache;

enum class ThumbReadResult : std::int32_t {
  Read = 0,
  NotInRam = 1,
  FailedDecode = 2,
  GpuForm = 3,
  OtherSource = 4,
  UnusableSamples = 5,
  TooSmall = 6,
  Inconsistent = 7,
  Skipped = 8,
};

namespace SequenceThumbFromRam {

// What the caller knows of the frame's file.
struct Facts {
  bool exr_like = false;      // EXR, kvfx or DPX: float or half samples expected
  bool scene_linear = false;
  bool png_or_jpeg = false;
  bool skip_ram = false;
  std::uint64_t signature = 0;  // 0: not computed, never trusted
};

// On Read: `out` holds width x height RGBA floats, top row first. The cached
// proxy scale goes to `out_scale` (when given) once the buffer size checked out.
ThumbReadResult ReadThumbnail(RAMCache& cache, const FrameID& id, Facts facts, std::vector<float>& out,
                              int& out_width, int& out_height, float* out_scale);

// A worker picture is late when one for that layer and frame is already filed.
bool WorkerPictureIsLate(bool drop_if_late,
                         const std::map<std::int32_t, std::map<std::int32_t, std::uint32_t>>& thumbnails_by_layer,
                         std::int32_t layer, std::int32_t frame);

}  // namespace SequenceThumbFromRam
