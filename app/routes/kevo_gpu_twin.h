// Processor copies of "KVG1" frames for the readers that need pixels (thumbnails, the curves
// histogram, the pixel readouts): the packed buffer holds code-streams, so the same picture is
// decoded from the file on "vp-kevo-cpu-twin" and only the latest copy is kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/frame_data.h"

// "path|layer|scale|alpha" of a packed frame's picture; the scale is printed with six decimals.
std::string KevoGpuTwinKey(const std::string& path, std::uint32_t layer, float scale, std::uint32_t load_alpha);

// The twin when it is ready; none while it is being decoded (the decode is started then and a
// redraw follows it), for a frame that is not "KVG1", or for a file that does not decode.
SharedFrame KevoGpuCpuTwinOf(const FrameData* frame);

// For a pixel reader: the frame itself unless it is "KVG1", else its twin (or none yet). The
// result holds the twin alive while the caller reads it.
const FrameData* KevoGpuReadableFrame(const FrameData* frame, SharedFrame& keep);

// Twins decoded so far (the status report shows it).
extern std::atomic<std::uint64_t> g_kevo_gpu_twins_made;
