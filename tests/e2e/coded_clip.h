// The frame-coded clip of the harness (FrameCodedClip) with other encoder
// options, for tests that need another codec or keyframe spacing.
#pragma once

#include <string>

namespace e2e {

// As FrameCodedClip, coded with the ffmpeg encoder options `codec`; `name`'s
// extension picks the container.
std::string FrameCodedClipWith(const std::string& name, int width, int height, const std::string& rate, int frames,
                               const std::string& codec);

}  // namespace e2e
