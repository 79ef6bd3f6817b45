// The render-thread half of the GPU YUV route: the per-frame tick that
// builds, checks and stops the converter and gives idle video memory back,
// and the uploads of planes frames into the viewer's and the VRAM ring's
// textures with the processor fallback. Render thread only.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "media/frame_data.h"

void GpuYuvRenderTick();

// The current frame of a GPU route into `texture`; false when the frame has
// no route tag (the caller uploads it as pixels).
bool GpuYuvUploadCurrent(const FrameData& frame, GLuint texture, bool allocate);
bool GpuYuvUploadRing(const FrameData& frame, GLuint texture);
// True once when the texture's last current upload failed on both paths.
bool GpuYuvUploadFailed(GLuint texture);

namespace gpu_yuv {
// Converts a payload into the texture (allocating its storage first with
// `allocate`); a failure with `count_failure` counts toward the three that
// turn the route off.
bool UploadInto(const std::uint8_t* payload, std::uint64_t length, GLuint texture, bool allocate, bool count_failure);
// Reads the converter's video memory into the playback record.
std::uint64_t NoteVram();
// Test seam: a failure in place of the next conversions while above 0.
extern int g_fail_next_conversions;
}  // namespace gpu_yuv
