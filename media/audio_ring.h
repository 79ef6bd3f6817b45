// The streaming sound rings of tracks A and B: the movie threads write them
// and the audio device reads them. Both sides take the size and the place of
// a sample from here, so a sample is read where it was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Movie sound everywhere: 48 kHz, interleaved stereo float.
constexpr std::int64_t kAudioRate = 48000;

// Frames a ring holds: 30 s. The frame of absolute sample index i lives at
// frame slot i mod kAudioRingFrames.
constexpr std::int64_t kAudioRingFrames = 30 * kAudioRate;
constexpr std::size_t kAudioRingFloats = std::size_t(kAudioRingFrames) * 2;

// How far ahead of the playhead a movie thread reads while its sound goes
// through the ring. It stays below the ring's length, so the sound at the
// playhead is not overwritten before it is played.
constexpr int kAudioRingReadAheadSeconds = 24;
// Two seconds spare for sound a file stores ahead of its pictures.
static_assert((kAudioRingReadAheadSeconds + 2) * kAudioRate <= kAudioRingFrames,
              "the movie threads' read-ahead must fit in the audio ring");

// Index of the left float of absolute frame i (i >= 0).
inline std::size_t AudioRingSlot(std::int64_t i) {
  return std::size_t(i % kAudioRingFrames) * 2;
}

// Whether a ring whose writer has reached `written` (one past the last frame
// written) still holds frame i: written, and not yet overwritten.
inline bool AudioRingHolds(std::int64_t written, std::int64_t i) {
  return i >= 0 && i < written && written - i < kAudioRingFrames;
}

// Writes frames `from` .. n-1 of a block whose frame 0 is absolute frame
// `position` (interleaved stereo). A ring of another size is left alone.
void WriteAudioRing(std::vector<float>& ring, const float* block, std::int64_t position, std::int32_t from,
                    std::int32_t n);
