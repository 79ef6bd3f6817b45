// The streaming sound rings of tracks A and B: the movie threads write them
// and the audio device reads them. Both sides take the size and the place of
// a sample from here, so a sample is read where it was written.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Movie sound everywhere: 48 kHz, interleaved stereo float.
constexpr std::int64_t kAudioRate = 48000;

// The sample at which frame position `frame` (fractional between frames)
// begins at `fps` frames a second: the one holding that time. The small
// margin keeps rates a double cannot hold (24000/1001) from landing a sample
// early; the decoder's seeks, the movie threads and the device all place a
// frame's sound by this one rule. No rate gives 0.
inline std::int64_t AudioSampleOfFrame(double frame, double fps) {
  if (!(fps > 0)) return 0;
  return std::int64_t(std::floor(frame * double(kAudioRate) / fps + 1e-4));
}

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

// Ring samples are written by a movie thread while the device and the
// timeline read them: every access is a relaxed atomic one, so a reader sees
// an old or a new sample, never a torn one. The decoded-sample counter
// (release/acquire) says which frames hold sound.
inline float LoadAudioRingFloat(const std::vector<float>& ring, std::size_t at) {
  return std::atomic_ref<float>(const_cast<float&>(ring[at])).load(std::memory_order_relaxed);
}
inline void StoreAudioRingFloat(std::vector<float>& ring, std::size_t at, float v) {
  std::atomic_ref<float>(ring[at]).store(v, std::memory_order_relaxed);
}
// Silence in every slot (the ring keeps its size).
void ClearAudioRing(std::vector<float>& ring);

// Writes frames `from` .. n-1 of a block whose frame 0 is absolute frame
// `position` (interleaved stereo). A ring of another size is left alone.
void WriteAudioRing(std::vector<float>& ring, const float* block, std::int64_t position, std::int32_t from,
                    std::int32_t n);
