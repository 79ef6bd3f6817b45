// Sound fixtures and measurements shared by the audio tests: clips whose
// tone steps every second, ffmpeg's own decode of a clip's sound, the tone a
// span of samples carries, and the reader of the player's test capture of its
// device output.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/movie_fixtures.h"

namespace audiofix {

constexpr int kRate = 48000;

// The tone of second k of a stepped clip: 440 Hz, 550 Hz, 660 Hz, ...
inline double ToneOfSecond(int k) {
  return 440.0 + 110.0 * k;
}

// A clip of `seconds` whose left channel is the tone of each second and whose
// right channel is the same tone at half level; the picture is testsrc (a
// counter drawn in, every frame distinct). `audio` is the audio codec part
// ("-c:a pcm_s16le -ar 48000"), `video` the video codec part.
inline std::filesystem::path SteppedToneClip(const std::string& name, const std::string& size,
                                             const std::string& fps, int seconds, int source_rate,
                                             const std::string& video, const std::string& audio) {
  const std::string tone = "sin(2*PI*(440+110*floor(t))*t)";
  const std::string args = "-f lavfi -i testsrc=size=" + size + ":rate=" + fps +
                           " -f lavfi -i aevalsrc=" + moviefix::Quote(tone + "|0.5*" + tone) +
                           ":s=" + std::to_string(source_rate) + ":d=" + std::to_string(seconds) + " -t " +
                           std::to_string(seconds) + " " + video + " " + audio;
  return moviefix::Clip(name, args);
}

// The small stepped clips of the sound tests: 40 s (longer than the audio
// ring) at 24 fps, 96 x 64, a keyframe every 2 s.
constexpr int kSmallClipSeconds = 40;
inline std::filesystem::path SmallToneSteps(bool pcm48k) {
  const std::string video = "-c:v libx264 -preset ultrafast -g 48 -pix_fmt yuv420p";
  return pcm48k ? SteppedToneClip("tone_steps_48k_pcm.mov", "96x64", "24", kSmallClipSeconds, 48000, video,
                                  "-c:a pcm_s16le -ar 48000")
                : SteppedToneClip("tone_steps_44k_aac.mp4", "96x64", "24", kSmallClipSeconds, 44100, video,
                                  "-c:a aac -b:a 192k -ar 44100");
}

// The clip's first audio stream as ffmpeg decodes it: interleaved stereo
// float at 48 kHz, frame 0 at the clip's start.
inline std::vector<float> FfmpegSound(const std::filesystem::path& clip) {
  const std::filesystem::path out = moviefix::Root() / (clip.stem().string() + ".f32");
  std::error_code ec;
  if (!std::filesystem::exists(out, ec)) {
    const std::filesystem::path tmp =
        moviefix::Root() / (clip.stem().string() + ".f32.tmp" + std::to_string(getpid()));
    const std::string cmd = "ffmpeg -nostdin -v error -y -i " + moviefix::Quote(clip.string()) +
                            " -map 0:a:0 -ac 2 -ar 48000 -f f32le " + moviefix::Quote(tmp.string());
    if (!moviefix::Run(cmd)) return {};
    std::filesystem::rename(tmp, out, ec);
  }
  std::ifstream in(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> s(bytes.size() / sizeof(float));
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  return s;
}

// Power of `freq` (Hz) in frames [from, from + count) of an interleaved
// stereo buffer (both channels summed), by the Goertzel recurrence.
inline double TonePower(const float* stereo, std::size_t count, double freq, double rate = kRate) {
  const double w = 2.0 * M_PI * freq / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = double(stereo[2 * i]) + double(stereo[2 * i + 1]);
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

inline double Rms(const float* stereo, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < 2 * count; ++i) sum += double(stereo[i]) * double(stereo[i]);
  return count ? std::sqrt(sum / double(2 * count)) : 0.0;
}

// Which second's tone a span carries: -1 for silence (RMS below 0.01), -2
// when no tone stands out (the strongest is below 4 times the next), else the
// second k whose tone, at `speed` times its pitch, is the strongest.
inline int SecondOfTone(const float* stereo, std::size_t count, int seconds, double speed = 1.0) {
  if (Rms(stereo, count) < 0.01) return -1;
  int best = -2;
  double p1 = 0, p2 = 0;
  for (int k = 0; k < seconds; ++k) {
    const double p = TonePower(stereo, count, ToneOfSecond(k) * speed);
    if (p > p1) {
      p2 = p1;
      p1 = p;
      best = k;
    } else if (p > p2) {
      p2 = p;
    }
  }
  return p1 >= 4.0 * p2 ? best : -2;
}

// The player's capture of its device output (VP_TEST_AUDIO_CAPTURE).
struct CaptureBlock {
  std::int64_t steady_ns = 0;  // when the callback began
  std::size_t first = 0;       // its first frame in `samples`
  std::uint32_t frames = 0;
};
struct Capture {
  bool ok = false;
  std::uint32_t rate = 0, channels = 0, latency = 0;
  std::vector<CaptureBlock> blocks;
  std::vector<float> samples;  // every block, back to back, interleaved stereo
};

// Reads the whole blocks written so far (a block cut off at the end is left
// for a later read).
inline Capture ReadCapture(const std::string& path) {
  Capture c;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 24 || std::memcmp(b.data(), "VPACAP01", 8) != 0) return c;
  std::uint32_t head[4];
  std::memcpy(head, b.data() + 8, sizeof head);
  c.rate = head[0];
  c.channels = head[1];
  c.latency = head[2];
  if (c.channels != 2) return c;
  std::size_t at = 24;
  while (at + 16 <= b.size()) {
    CaptureBlock k;
    std::memcpy(&k.steady_ns, b.data() + at, 8);
    std::memcpy(&k.frames, b.data() + at + 8, 4);
    const std::size_t bytes = std::size_t(k.frames) * 2 * sizeof(float);
    if (at + 16 + bytes > b.size()) break;
    k.first = c.samples.size() / 2;
    c.samples.resize(c.samples.size() + std::size_t(k.frames) * 2);
    std::memcpy(c.samples.data() + k.first * 2, b.data() + at + 16, bytes);
    c.blocks.push_back(k);
    at += 16 + bytes;
  }
  c.ok = true;
  return c;
}

}  // namespace audiofix
