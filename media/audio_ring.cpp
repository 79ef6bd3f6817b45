/*
 * Stores stereo blocks, or silence, in a ring float by float, with positions wrapping at the
 * ring's length.
 */
#include "media/audio_ring.h"

void WriteAudioRing(std::vector<float>& ring, const float* block, std::int64_t position, std::int32_t from,
                    std::int32_t n) {
  if (ring.size() != kAudioRingFloats || position < 0) return;
  // A negative from starts at 0; from >= n writes nothing.
  for (std::int32_t i = from < 0 ? 0 : from; i < n; ++i) {
    const std::size_t at = AudioRingSlot(position + i);
    StoreAudioRingFloat(ring, at, block[2 * i]);
    StoreAudioRingFloat(ring, at + 1, block[2 * i + 1]);
  }
}

void ClearAudioRing(std::vector<float>& ring) {
  for (std::size_t i = 0; i < ring.size(); ++i) StoreAudioRingFloat(ring, i, 0.0f);
}
