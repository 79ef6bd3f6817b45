/*
 * Draws one track's audio row, as a spectrum of the samples at the play position or as the clip's
 * waveform with a peak badge. The track's switch picks the form on each call. The full audio and
 * the waveform data are reached under their mutexes, which are released before drawing starts.
 * Trails and the last waveform record are kept per track between calls, so the track index must be
 * 0 or 1.
 */
#include "app/timeline/track_audio_row.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "app/timeline/timeline_track_switches.h"
#include "media/audio_device.h"
#include "media/audio_ring.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/timeline/timeline_sizes.h"
#include "ui/timeline/waveform_columns.h"
#include "ui/timeline/waveform_peak_label.h"

TimelineWaveLast g_timeline_wave[2];

namespace {

constexpr int kSamples = 1024;
constexpr int kBands = 32;
// Trail heights in pixels, by track and band; they persist so that a peak can sink over several
// draws.
float g_spectrum_trails[2][kBands] = {};

ImU32 Role(int r) { return ThemeU32(static_cast<ThemeRole>(r)); }

// The masks keep each component's low byte instead of clamping it, so values should already lie in
// 0 to 255.
ImU32 Abgr(int r, int g, int b, int a) {
  return ImU32(r & 255) | (ImU32(g & 255) << 8) | (ImU32(b & 255) << 16) | (ImU32(a & 255) << 24);
}

void DrawSpectrum(const TrackAudioRowArgs& g) {
  std::vector<float> mono(kSamples, 0.0f);
  const long long p = g_audio_sample_index.load();
  const bool reverse = g_is_playing_reverse.load();
  if (g.track == 0) {
    SharedAudioSamples full;
    {
      // Only the handle is taken under the lock; the sample loop below then runs without holding
      // the mutex.
      std::lock_guard<std::mutex> lk(g_full_audio_mut);
      full = g_full_audio_a.samples;
    }
    if (full && !full->empty() && g_is_video.load()) {
      // Samples are interleaved in pairs, so frame i sits at 2i and 2i + 1. Frames before the
      // start or past the end stay at zero.
      const long long frames = (long long)(full->size() / 2);
      for (int k = 0; k < kSamples; ++k) {
        const long long i = p + k;
        if (i >= 0 && i < frames) mono[size_t(k)] = ((*full)[size_t(i) * 2] + (*full)[size_t(i) * 2 + 1]) * 0.5f;
      }
    } else if (g_is_video.load()) {
      // With no full track to read, the movie's ring supplies the samples around the same play
      // position.
      mono = track_audio_detail::MonoFromRing(g_audio_ring_buffer, p, g_decoded_audio_samples.load(), reverse);
    }
  } else if (g.b_is_movie) {
    mono = track_audio_detail::MonoFromRing(g_audio_ring_buffer_b, p, g_decoded_audio_samples_b.load(), reverse);
  }
  const std::vector<float> bands = track_audio_detail::SpectrumBands(mono);
  const float bottom = g.y_a + g.a, pitch = g.w / float(kBands);
  for (int i = 0; i < kBands; ++i) {
    // A silent band still shows 2 pixels, and the bar stops 2 below the row's height: at height 64
    // a band of 0.5 gives 27.6, and the cap is 62.
    const float v = std::min(g.a - 2.0f, bands[size_t(i)] * g.a * 0.8f + 2.0f);
    float& trail = g_spectrum_trails[g.track][i];
    // The trail jumps up with the bar at once but sinks by 3 % of the row height per draw, 1.92
    // pixels at height 64.
    trail = std::max(v, trail - 0.03f * g.a);
    const float l = float(i) * pitch + g.x0 + 2.0f, r = float(i + 1) * pitch + g.x0 - 2.0f;
    // The share of the row height sets the colour: low bars are near cyan, high ones near magenta.
    const float t = g.a > 0 ? v / g.a : 0.0f;
    const int R = int(255 * t), G = int(255 * (1 - t));
    const int top_a = g.heard ? 240 : int(std::lround(240 * 0.35)), bot_a = g.heard ? 80 : int(std::lround(80 * 0.35));
    const ImU32 top = Abgr(R, G, 255, top_a), bot = Abgr(R / 3, G / 3, 85, bot_a);
    g.dl->AddRectFilledMultiColor(ImVec2(l, bottom - v - 1), ImVec2(r, bottom - 1), top, top, bot, bot);
    g.dl->AddRectFilled(ImVec2(l, bottom - trail - 3), ImVec2(r, bottom - trail - 1), AudioRowColour(Role(242), !g.heard));
    g.dl->AddRect(ImVec2(l - 1, bottom - trail - 4), ImVec2(r + 1, bottom - trail),
                  g.heard ? Abgr(R, G, 255, 200) : Abgr(R, G, 255, int(std::lround(200 * 0.35))), 0.0f, 0, 1.0f);
  }
}

void DrawWaveform(const TrackAudioRowArgs& g) {
  TimelineWaveLast& rec = g_timeline_wave[g.track];
  // Cleared before the early returns, so a row without width or data does not report an earlier
  // draw.
  rec = TimelineWaveLast{};
  const int W = int(g.w);
  if (W <= 0) return;
  const float half = g.a * 0.5f, centre = g.y_a + half;
  WaveformBars bars;
  {
    std::lock_guard<std::mutex> lk(g_waveform_mut);
    const std::vector<float>& data = g.track == 1 ? g_waveform_data_b : g_waveform_data;
    if (data.empty()) return;
    // data refers to the shared vector itself, so the bars must be finished before the lock ends.
    bars = WaveformBarsFor(data, W, g.clip_frames, g.timeline_frames, half);
  }
  const bool dim = !g.heard;
  const ImU32 c243 = AudioRowColour(Role(243), dim), c244 = AudioRowColour(Role(244), dim),
              c245 = AudioRowColour(Role(245), dim), c246 = AudioRowColour(Role(246), dim);
  g.dl->PushClipRect(ImVec2(g.x_in, g.y_a), ImVec2(g.x_out, g.y_a + g.a), true);
  for (size_t c = 0; c < bars.upper.size(); ++c) {
    const float x = g.x0 + float(c), up = bars.upper[c], lo = bars.lower[c];
    // The drawn maxima count only columns that start between the brackets, so they can be lower
    // than the bars outside.
    if (x >= g.x_in && x < g.x_out) {
      rec.drawn_l = std::max(rec.drawn_l, up);
      rec.drawn_r = std::max(rec.drawn_r, lo);
    }
    if (up > 0) g.dl->AddRectFilledMultiColor(ImVec2(x, centre - up), ImVec2(x + 1, centre), c244, c244, c243, c243);
    if (lo > 0) g.dl->AddRectFilledMultiColor(ImVec2(x, centre), ImVec2(x + 1, centre + lo), c245, c245, c246, c246);
  }
  g.dl->PopClipRect();
  rec.frame = ImGui::GetFrameCount();
  rec.row = {g.x0, g.y_a, g.x0 + g.w, g.y_a + g.a, true};
  rec.peak = bars.peak;
  rec.gain = bars.gain;
  rec.half_h = half;

  // The peak badge, at the row's top right.
  const float s = g.scale > 0 ? g.scale : 1.0f;
  auto r = [s](float n) { return std::round(n * s); };
  const std::string text = WaveformPeakLabel(bars.peak);
  ImFont* font = g_section_label_font ? g_section_label_font : ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(r(11), 1e9f, 0.0f, text.c_str());
  const float right = std::floor(g.x0 + g.w) - r(4);
  const float left = right - (std::ceil(ts.x) + 2 * r(3));
  const float top = std::ceil(g.y_a) + r(1);
  const float bottom = top + std::ceil(std::max(0.0f, ts.y)) + 2 * r(1);
  // A badge that would stick out of the row is left out, and the record's label then stays empty.
  if (left < g.x0 || g.y_a + g.a < bottom) return;
  // Keeps the row's colour but sets the alpha to 0xCC, 80 %, so the bars show faintly through the
  // badge.
  const ImU32 ground = ((g.hover ? Role(241) : g.row_colour) & 0x00FFFFFFu) | (0xCCu << 24);
  g.dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), ground, r(3));
  g.dl->AddText(font, r(11), ImVec2(left + r(3), top + r(1)), AudioRowColour(Role(9), dim), text.c_str());
  rec.label = text;
  rec.label_rect = {left, top, right, bottom, true};
}

}  // namespace

namespace track_audio_detail {

// Correlates the samples with a sine and a cosine at each band's frequency; hypot joins the two so
// that phase does not matter. The root lifts quiet sounds: a sine of amplitude 0.001 on a band
// sums to about 0.512, which gives 2 * sqrt(0.05), about 0.45. Shorter input is accepted, but the
// divisor stays 1024.
std::vector<float> SpectrumBands(const std::vector<float>& mono) {
  std::vector<float> out(kBands, 0.0f);
  const int n = int(std::min<size_t>(mono.size(), kSamples));
  for (int b = 1; b <= kBands; ++b) {
    double re = 0, im = 0;
    const double w = 2.0 * M_PI * 150.0 * b / 48000.0;
    for (int k = 0; k < n; ++k) {
      re += mono[size_t(k)] * std::sin(w * k);
      im += mono[size_t(k)] * std::cos(w * k);
    }
    out[size_t(b - 1)] = float(2.0 * std::sqrt(100.0 * std::hypot(re, im) / 1024.0));
  }
  return out;
}

std::vector<float> MonoFromRing(const std::vector<float>& ring, long long p, long long decoded, bool reverse) {
  std::vector<float> mono(kSamples, 0.0f);
  const long long F = (long long)(ring.size() / 2);
  if (ring.size() * sizeof(float) < 5 || F < 1) return mono;
  for (int k = 0; k < kSamples; ++k) {
    const long long i = p + k;
    // Forward, a frame must be decoded and not yet overwritten. With F = 48000 and decoded =
    // 100000, frames 52001 to 99999 pass; the others stay silent.
    if (!reverse && !(i >= 0 && i < decoded && decoded - i < F)) continue;
    // The second modulo brings negative positions into the ring: with F = 48000, frame -1 becomes
    // 47999.
    const size_t at = size_t(((i % F) + F) % F) * 2;
    mono[size_t(k)] = (LoadAudioRingFloat(ring, at) + LoadAudioRingFloat(ring, at + 1)) * 0.5f;
  }
  return mono;
}

}  // namespace track_audio_detail

void DrawTrackAudioRow(const TrackAudioRowArgs& g) {
  if (!g.dl) return;
  const bool spectrum = (g.track == 1 ? g_show_animated_spectrum_b : g_show_animated_spectrum_a).load();
  // The spectrum returns before the waveform record is touched, so g_timeline_wave keeps its last
  // waveform while this form is on.
  if (spectrum) {
    DrawSpectrum(g);
    return;
  }
  DrawWaveform(g);
}
