/*
 * Answers what colour lies at a normalised picture position, both as stored in the frame and as
 * shown on screen. PipetteColorAt chains the steps: PipetteTrackAt picks the track, ReadFramePixel
 * fetches its source pixel, and that track's grade, CDL and channel view are then applied on the
 * CPU. The two text helpers only format values handed to them. The grades come from the shared
 * gdata, so a result reflects the settings at the moment of the call.
 */
#include "render/pixel_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "color/cpu_grade.h"
#include "media/frame_data.h"
#include "render/grading_shader.h"

std::atomic<float> g_pipette_read_rgb[3] = {0.0f, 0.0f, 0.0f};
std::atomic<float> g_pipette_read_scale{1.0f};

namespace {

constexpr std::uint32_t kGlFloat = 0x1406;
constexpr std::uint32_t kGlHalf = 0x140B;
constexpr std::uint32_t kGlUShort = 0x1403;
constexpr std::uint32_t kGlRgba16 = 0x805B;

// Bytes per channel. A type not listed counts as one byte, so it is treated as 8-bit data.
std::uint32_t ChannelWidth(std::uint32_t type) {
  if (type == kGlFloat) return 4;
  if (type == kGlHalf || type == kGlUShort || type == kGlRgba16) return 2;
  return 1;
}

}  // namespace

bool ReadFramePixel(const FrameData* f, float x, float y, float out[3], int /*reader_kind*/) {
  // Frames on a GPU route carry no plain pixels to read here.
  if (!f || !f->pixels || f->pixels->empty() || f->width <= 0 || f->height <= 0 || f->gpu_tag != GpuTag::kNone)
    return false;
  const std::uint64_t cw = ChannelWidth(f->gl_type);
  const std::uint64_t px = std::uint64_t(f->width) * std::uint64_t(f->height);
  // A byte_count of zero means the whole buffer counts; a larger one is capped at what the buffer
  // really holds.
  const std::uint64_t bytes = f->byte_count ? std::min<std::uint64_t>(f->byte_count, f->pixels->size())
                                            : f->pixels->size();
  // The frame is not asked for its channel count; it follows from the size. 1920x1080 half floats
  // in 16588800 bytes give 16588800 / (2 * 2073600) = 4.
  const std::uint64_t channels = bytes / (cw * px);
  if (channels != 3 && channels != 4) return false;
  const auto clampi = [](double v, std::int32_t n) {
    // The negated test also sends NaN to 0. A position of exactly 1.0 lands on n and is pulled
    // back to the last pixel.
    if (!(v > 0.0)) return std::int32_t(0);
    return std::min(std::int32_t(v), n - 1);
  };
  const std::int32_t col = clampi(double(f->width) * double(x), f->width);
  const std::int32_t row = clampi(double(f->height) * double(y), f->height);
  const std::uint64_t index = std::uint64_t(row) * std::uint64_t(f->width) + std::uint64_t(col);
  if ((index + 1) * channels * cw > bytes) return false;
  const std::uint8_t* data = f->pixels->data();
  if (f->gl_type == kGlUShort || f->gl_type == kGlRgba16) {
    std::uint16_t v[3];
    // Copies three channels and leaves any alpha unread. memcpy is used because the byte buffer
    // promises no 16-bit alignment.
    std::memcpy(v, data + index * channels * 2, sizeof v);
    for (int k = 0; k < 3; ++k) out[k] = float(v[k]) / 65535.0f;
    return true;
  }
  float rgba[4];
  GetPixelRGBA(data, static_cast<long long>(index), f->gl_type, int(channels), rgba);
  for (int k = 0; k < 3; ++k) out[k] = rgba[k];
  return true;
}

std::string ProbeTierLabel(float s) {
  if (s >= 0.999999f) return "1/1";
  // Adding 0.5 before truncation rounds to the nearest whole: 0.25 gives 4.5, hence "1/4".
  return "1/" + std::to_string(int(1.0f / s + 0.5f));
}

std::string PipetteReadout(float r, float g, float b, float read_scale, bool valid) {
  if (!valid) return std::string();
  const char* label = "";
  if (r < 0.001f && g < 0.001f && b < 0.001f) {
    label = "Black (0.0)";
  } else if (r > 0.999f && g > 0.999f && b > 0.999f) {
    label = "White (1.0)";
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "R: %.4f\nG: %.4f\nB: %.4f\n%s", double(r), double(g), double(b), label);
  std::string text = buf;
  if (read_scale < 0.999999f) {
    // With an empty label the text already ends in a newline; after a label one is added so the
    // preview note gets its own line.
    if (text.empty() || text.back() != '\n') text += '\n';
    text += "preview (" + ProbeTierLabel(read_scale) + ")";
  }
  return text;
}

int PipetteTrackAt(const PipetteCompare& c, float x, float y) {
  if (!c.ab_on) return 0;
  const double th = double(c.angle) * 0.017453292;
  const double s = std::sin(th), co = std::cos(th);
  const double lo = std::min(s, 0.0) + std::min(co, 0.0);
  const double span = std::max(s, 0.0) + std::max(co, 0.0) - lo;
  // t runs from 0 to 1 across the unit square along the wipe direction. At 0 degrees t is x, at 90
  // degrees it is y, so x = 0.6 with a wipe of 0.5 lies on B. A finite angle gives a span of at
  // least 1; a NaN angle falls through to the code below.
  if (span > 0.0001) {
    const double t = (co * x + s * y - lo) / span;
    // 2.0 and -1.0 lie outside the range of t, which forces A alone or B alone whatever the
    // position.
    const double split = c.view == 0 ? 2.0 : (c.view == 2 ? -1.0 : double(c.wipe));
    return t > split ? 1 : 0;
  }
  if (c.view == 0) return 0;
  if (c.view == 2) return 1;
  return 0.0 > double(c.wipe) ? 1 : 0;
}

bool PipetteColorAt(const FrameData* a, const FrameData* b, float x, float y, float out[3], int kind,
                    const PipetteCompare& compare) {
  int track = PipetteTrackAt(compare, x, y);
  const FrameData* src = a;
  if (track == 1 && b && b->pixels && !b->pixels->empty()) src = b;
  float rgb[3];
  if (!ReadFramePixel(src, x, y, rgb, kind)) return false;
  // NaN is tested first, so a pixel holding both NaN and infinity turns black, not white.
  if (std::isnan(rgb[0]) || std::isnan(rgb[1]) || std::isnan(rgb[2])) {
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
  } else if (std::isinf(rgb[0]) || std::isinf(rgb[1]) || std::isinf(rgb[2])) {
    rgb[0] = rgb[1] = rgb[2] = 1.0f;
  }
  const GradingParams& grade = track == 1 ? gdata.grade_b : gdata.grade_a;
  const bool cdl_on = track == 1 ? gdata.cdl_b_on : gdata.cdl_a_on;
  const CdlLogic::Cdl* cdl = cdl_on ? (track == 1 ? &gdata.cdl_b : &gdata.cdl_a) : nullptr;
  CPUVec3 c = ApplyGradeStages(CPUVec3{rgb[0], rgb[1], rgb[2]}, grade, 0, 9, nullptr, cdl, false);
  // Views 1 to 3 spread one channel over all three as grey, 4 shows plain white and 5 shows Rec.
  // 709 luma. The luma weights add up to 1, so greys keep their value.
  switch (grade.mask) {
    case 1: c.y = c.z = c.x; break;
    case 2: c.x = c.z = c.y; break;
    case 3: c.x = c.y = c.z; break;
    case 4: c.x = c.y = c.z = 1.0f; break;
    case 5: {
      const float l = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
      c.x = c.y = c.z = l;
      break;
    }
    default: break;
  }
  out[0] = c.x;
  out[1] = c.y;
  out[2] = c.z;
  return true;
}
