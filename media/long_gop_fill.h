// The head fill of long-GOP movies (H.264, H.265 ...), run by the movie's
// background fill thread: while the movie is off screen but inside the preload
// window, its first seconds are decoded in order into the RAM cache, so that
// switching to it starts at once. On screen its own playback fills it.
#pragma once

#include <string>

class FFmpegDecoder;
class MemoryPool;

// Runs until the movie has left the playlist for 25 turns, no RAM cache
// exists or the application closes. `decoder` is the fill body's, opened to
// learn the movie's properties; it is closed on entry and reopened for reading.
void LongGopHeadFill(FFmpegDecoder& decoder, const std::string& path, float scale, MemoryPool* pool);

namespace LongGopFillDetail {
// The head: max(2 seconds, the preload window), at most the frame count.
int HeadLength(double fps, int window_frames, long long frame_count);
}  // namespace LongGopFillDetail
