// Recorded speech for dictation: the WAV reader with its limits, mixing to
// mono and the plain linear resampling to the service's 16 kHz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DictationInput {

constexpr std::uint64_t kWavMaxBytes = 67108864;  // 64 MiB

struct WavAudio {
  bool ok = false;
  std::string error;
  std::int32_t rate = 0;
  std::int32_t channels = 0;
  std::vector<float> samples;  // mono, 16 kHz
};

WavAudio ParseWav(const unsigned char* bytes, std::size_t count);

// Linear interpolation to 16,000 Hz without filtering; 16,000 is a copy.
std::vector<float> ResampleTo16k(const std::vector<float>& mono, std::int32_t rate);

// Reads a WAV file for injection: a regular file only (a FIFO, device or
// folder is never read, so the caller never blocks), at most 64 MiB, parsed.
// The error is the user's sentence.
WavAudio ReadWavFile(const std::string& path);

}  // namespace DictationInput
