/*
 * Reads a WAV file into mono float samples at 16 kHz, or returns a result whose error says why
 * not. ReadWavFile loads the bytes, and ParseWav walks the chunks until it meets the data chunk,
 * which needs a format chunk before it. It then averages the channels and passes the result to
 * ResampleTo16k.
 */
#include "review/dictation/wav_input.h"

#include <cmath>
#include <cstring>

#include "app/core/regular_file.h"

namespace DictationInput {

namespace {

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

WavAudio Refused(const char* text) {
  WavAudio w;
  w.error = text;
  return w;
}

const char* MissingChunk(bool have_format) {
  return have_format ? "the .wav has no data chunk" : "the .wav has no format chunk";
}

}  // namespace

std::vector<float> ResampleTo16k(const std::vector<float>& s, std::int32_t rate) {
  if (rate == 16000 || s.empty() || rate <= 0) return rate == 16000 ? s : std::vector<float>();
  const double r = static_cast<double>(rate) / 16000.0;
  const std::size_t n = s.size();
  // Rounding down keeps each position p below n. At 8000 Hz, r is 0.5 and 4 samples give 8; the
  // last has p = 3.5, where k1 is held at index 3, so the final sample is repeated instead of
  // reading past the end.
  const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(n) / r));
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double p = static_cast<double>(i) * r;
    const auto k = static_cast<std::size_t>(std::floor(p));
    const double f = p - static_cast<double>(k);
    const std::size_t k1 = k + 1 < n ? k + 1 : n - 1;
    out[i] = static_cast<float>(static_cast<double>(s[k]) * (1.0 - f) + static_cast<double>(s[k1]) * f);
  }
  return out;
}

WavAudio ParseWav(const unsigned char* b, std::size_t n) {
  if (n > kWavMaxBytes) return Refused("the .wav is larger than 64 MiB");
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return Refused("not a RIFF/WAVE file");
  if (n < 20) return Refused("the .wav has no format chunk");

  bool have_format = false;
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t at = 12;
  while (true) {
    // at never exceeds n, because a larger next is refused below; otherwise this unsigned
    // subtraction would wrap.
    if (n - at < 8) return Refused(MissingChunk(have_format));
    const unsigned char* head = b + at;
    const std::uint64_t size = U32(head + 4);
    const std::size_t body = at + 8;
    const std::uint64_t available = n - body;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16 || size > available) return Refused("the .wav's format chunk is cut");
      tag = U16(b + body);
      channels = U16(b + body + 2);
      rate = U32(b + body + 4);
      bits = U16(b + body + 14);
      if (tag == 0xFFFE) {
        if (size < 40) return Refused("the .wav's extensible format is cut");
        // In the extensible layout the real format code is the first two bytes of the subformat
        // field, 24 bytes into the chunk.
        tag = U16(b + body + 24);
      }
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!have_format) return Refused("the .wav has no format chunk");
      if (!((tag == 1 && bits == 16) || (tag == 3 && bits == 32)))
        return Refused("only 16-bit integer or 32-bit float .wav files are read");
      // Also keeps the frame division below from dividing by zero.
      if (channels != 1 && channels != 2) return Refused("only mono or stereo .wav files are read");
      if (rate < 8000 || rate > 192000) return Refused("the .wav's rate is out of 8 to 192 kHz");
      // A data size larger than the file is cut to the bytes present, so a recording whose header
      // was not completed still loads. Other chunks that overrun are refused.
      const std::uint64_t audio = size < available ? size : available;
      const std::size_t bytes_per_sample = bits / 8;
      // Integer division drops an incomplete last frame. The length limit is tested before the
      // buffer is allocated.
      const std::uint64_t frames = audio / (channels * bytes_per_sample);
      if (frames > static_cast<std::uint64_t>(rate) * 300) return Refused("the .wav is longer than 5 minutes");
      std::vector<float> mono(static_cast<std::size_t>(frames));
      const unsigned char* p = b + body;
      for (std::size_t f = 0; f < mono.size(); ++f) {
        double sum = 0.0;
        for (std::uint16_t c = 0; c < channels; ++c) {
          if (bits == 16) {
            // The signed cast makes 0x8000 into -32768, so the result runs from -1.0 to just under
            // 1.0.
            sum += static_cast<double>(static_cast<std::int16_t>(U16(p))) / 32768.0;
          } else {
            float v = 0.0f;
            std::memcpy(&v, p, 4);
            if (!std::isfinite(v)) v = 0.0f;
            sum += v < -1.0f ? -1.0 : v > 1.0f ? 1.0 : static_cast<double>(v);
          }
          p += bytes_per_sample;
        }
        mono[f] = static_cast<float>(sum / channels);
      }
      WavAudio w;
      w.ok = true;
      w.rate = static_cast<std::int32_t>(rate);
      w.channels = channels;
      w.samples = ResampleTo16k(mono, w.rate);
      return w;
    } else if (size > available) {
      return Refused(MissingChunk(have_format));
    }
    // Chunks start on even offsets, so an odd size is followed by one pad byte: size 5 moves on by
    // 6. The 64-bit sum cannot wrap.
    const std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1);
    if (next > n) return Refused(MissingChunk(have_format));
    at = static_cast<std::size_t>(next);
  }
}

WavAudio ReadWavFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  switch (ReadRegularFile(path, kWavMaxBytes, bytes)) {
    case RegularFileRead::kTooLarge: return Refused("the .wav is larger than 64 MiB");
    case RegularFileRead::kNotReadable: return Refused("the .wav cannot be read");
    case RegularFileRead::kRead: break;
  }
  // An empty file is refused by the length test before any byte is read, so a null data pointer
  // does no harm here.
  return ParseWav(bytes.data(), bytes.size());
}

}  // namespace DictationInput
