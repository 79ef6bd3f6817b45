/*
 * Grades float or byte pictures on the processor and turns them into RGBA bytes, with helpers for
 * reading pixels, resizing and measuring colour. Without a ColorTwin, a graded colour goes through
 * CleanBadRgb, ApplyGradeStages and PixelToBytes on both the float and the byte path, so the two
 * agree. With one, GradePixelsWithTwin runs stages 1 to 8 here and hands the display conversion to
 * the twin in blocks. Flips are dealt with before the widening to the pixel aspect, which comes
 * last. Graded colours are remembered within one picture on the float path, and across pictures in
 * the caller's ByteGradeMemo, which UseFor must match to the look before MapLine reads it.
 */
#include "color/cpu_grade.h"

#include "color/color_twin.h"
#include "color/hue_ranges.h"
#include "app/core/unit_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Mirrors the curve around zero, since std::pow gives NaN for a negative base with a fractional
// exponent: Spow(-0.25, 0.5) is -0.5.
float Spow(float x, float p) { return x < 0.0f ? -std::pow(-x, p) : std::pow(x, p); }

// Subtracting the floor wraps negatives upwards, so a hue of -0.25 turns becomes 0.75.
float Fract(float x) {
  if (std::fabs(x) >= 8388608.0f) return x;
  return x - std::floor(x);
}

// A set bit turns its stage off: stages_off = 4 skips stage 2 alone, and 0 runs them all.
bool StageOn(const GradingParams& g, int s) { return (g.stages_off & (1u << s)) == 0; }

// Pictures repeat their colours (8-bit sources, graphics, flat grounds): a
// colour graded once is looked up after. A direct-mapped table keyed by the
// colour's exact bits, so a hit gives what the grade itself would.
class GradedColourMemo {
 public:
  GradedColourMemo() : entries_(kSize) {}
  template <class Grade>
  void Apply(float* p, const Grade& grade) {
    // Keys are the raw bits, not float values, so 0.0 and -0.0 are separate colours and no
    // rounding tolerance can merge two near ones.
    std::uint32_t k[3];
    std::memcpy(k, p, sizeof k);
    // Runs of one colour do not touch the table at all.
    if (k[0] == last_.key[0] && k[1] == last_.key[1] && k[2] == last_.key[2]) {
      std::memcpy(p, last_.value, sizeof last_.value);
      return;
    }
    // The shift keeps the top 15 bits of the mixed hash, so the slot is 0 to 32767 and needs no
    // bounds check.
    const std::uint32_t slot =
        ((k[0] * 0x9E3779B1u) ^ (k[1] * 0x85EBCA77u) ^ (k[2] * 0xC2B2AE3Du)) >> (32 - kBits);
    Entry& e = entries_[slot];
    // The full key is compared, so two colours sharing a slot only push each other out and cost a
    // new grade; neither can receive the other's result.
    if (e.key[0] != k[0] || e.key[1] != k[1] || e.key[2] != k[2]) {
      const CPUVec3 c = grade(p);
      std::memcpy(e.key, k, sizeof k);
      e.value[0] = c.x;
      e.value[1] = c.y;
      e.value[2] = c.z;
    }
    std::memcpy(p, e.value, sizeof e.value);
    // Copied rather than pointed to, so the last colour survives when its slot is later
    // overwritten.
    last_ = e;
  }

 private:
  static constexpr int kBits = 15;
  // 32768 entries of 24 bytes take 768 KiB for each memo.
  static constexpr std::size_t kSize = std::size_t{1} << kBits;
  // A NaN key: the cleaned colours looked up are always finite.
  struct Entry {
    std::uint32_t key[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float value[3] = {0, 0, 0};
  };
  std::vector<Entry> entries_;
  Entry last_;
};

}  // namespace

// Sorts the channels with two comparisons and picks the matching hue offset on the way. Pure green
// (0, 1, 0) gives q0 = 1, q1 = q3 = 0 and q2 = -1/3, hence hue 1/3, saturation 1 and value 1. Hue
// is in turns, not degrees.
CPUVec3 rgb2hsv(CPUVec3 c) {
  // Keeps both divisions below defined: a grey has d = 0 and black has q0 = 0 as well, and both
  // then get saturation 0.
  const float e = 1e-10f;
  float px, py, pz, pw;
  if (c.y >= c.z) {
    px = c.y; py = c.z; pz = 0.0f; pw = -1.0f / 3.0f;
  } else {
    px = c.z; py = c.y; pz = -1.0f; pw = 2.0f / 3.0f;
  }
  float q0, q1, q2, q3;
  if (c.x >= px) {
    q0 = c.x; q1 = py; q2 = pz; q3 = px;
  } else {
    q0 = px; q1 = py; q2 = pw; q3 = c.x;
  }
  float d = q0 - std::min(q3, q1);
  return {std::fabs(q2 + (q3 - q1) / (6.0f * d + e)), d / (q0 + e), q0};
}

// Each channel reads the same trapezoid, shifted by a third of a turn. Hue 1/3 gives p = 0, 1, 0
// for red, green and blue, which is pure green again.
CPUVec3 hsv2rgb(CPUVec3 hsv) {
  const float offs[3] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  float out[3];
  for (int i = 0; i < 3; ++i) {
    float p = std::clamp(std::fabs(Fract(hsv.x + offs[i]) * 6.0f - 3.0f) - 1.0f, 0.0f, 1.0f);
    // Saturation blends from white to the pure hue before the value scales it, so at saturation 0
    // all three channels equal the value.
    out[i] = hsv.z * (1.0f - hsv.y + p * hsv.y);
  }
  return {out[0], out[1], out[2]};
}

void CleanBadRgb(float* rgb) {
  // One bad channel clears all three, since keeping the other two would leave a false tint. Alpha
  // is not touched.
  if (!std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) rgb[0] = rgb[1] = rgb[2] = 0.0f;
}

CPUVec3 ApplyGradeStages(CPUVec3 c, const GradingParams& g, int first, int last, const CurveLut* curves,
                         const CdlLogic::Cdl* cdl, bool fast_cdl, const CubeLut* view_lut) {
  first = std::max(first, 0);
  for (int s = first; s <= last && s < kColorStageCount; ++s) {
    // Tested before StageOn, so the CDL still runs when stage 9 itself is turned off.
    if (s == 9 && cdl) {
      float v[3] = {c.x, c.y, c.z};
      if (fast_cdl)
        CdlLogic::ApplyCdlInAcesCctFast(*cdl, v);
      else
        CdlLogic::ApplyCdlInAcesCct(*cdl, v);
      c = {v[0], v[1], v[2]};
    }
    if (!StageOn(g, s)) continue;
    switch (s) {
      case 0: c = ToLinearACEScg(c, g.input_space); break;
      case 1:
        // Temperature and tint are added, not multiplied, so they shift black too: a temperature
        // of 1 raises red by 0.15 and lowers blue by 0.15, and a positive tint lowers green.
        c.x += 0.15f * g.white_balance_temp;
        c.z -= 0.15f * g.white_balance_temp;
        c.y -= 0.15f * g.white_balance_tint;
        c.x += g.offset[0];
        c.y += g.offset[1];
        c.z += g.offset[2];
        break;
      case 2:
        c.x *= g.rgb[0];
        c.y *= g.rgb[1];
        c.z *= g.rgb[2];
        break;
      case 3: {
        if (g.exposure == 0.0f) break;  // times exactly 1
        // Exposure counts in stops: 1 doubles the colour and -1 halves it.
        float k = std::exp2(g.exposure);
        c.x *= k;
        c.y *= k;
        c.z *= k;
        break;
      }
      case 4: {
        // Neutral levels give every value back exactly: no pow per pixel.
        if (g.in_black == 0.0f && g.in_white == 1.0f && g.in_gamma == 1.0f && g.out_black == 0.0f &&
            g.out_white == 1.0f)
          break;
        // The floor keeps the divisor positive when the white input is at or below the black one.
        float d = std::max(g.in_white - g.in_black, 0.0001f);
        float ig = 1.0f / g.in_gamma;
        float span = g.out_white - g.out_black;
        // With input levels 0.1 to 0.9, gamma 2 and output 0 to 1, a value of 0.5 becomes 0.5
        // after the division and about 0.707 after the power. Spow lets values below the black
        // input pass without turning into NaN.
        auto lv = [&](float v) { return Spow((v - g.in_black) / d, ig) * span + g.out_black; };
        c = {lv(c.x), lv(c.y), lv(c.z)};
        break;
      }
      case 5: {
        // Contrast turns around 0.5, which it leaves in place: at contrast 2 and brightness 0,
        // 0.75 becomes 1.0 and 0.25 becomes 0.
        auto bc = [&](float v) { return (v - 0.5f) * g.contrast + 0.5f + g.brightness; };
        c = {bc(c.x), bc(c.y), bc(c.z)};
        break;
      }
      case 6:
        // Neutral settings skip the trip through HSV, which would not return every value exactly.
        // The hue ranges below are applied either way.
        if (g.hue != 0.0f || g.saturation != 1.0f) {
          CPUVec3 h = rgb2hsv(c);
          // Degrees become turns here, and Fract wraps the sum: hue 0.9 shifted by 90 degrees
          // gives 1.15, then 0.15.
          h.x = Fract(h.x + g.hue / 360.0f);
          h.y *= g.saturation;
          c = hsv2rgb(h);
        }
        HueRangesApplyRgb(g.hue_ranges, c.x, c.y, c.z);
        break;
      case 7: {
        // The baked table tells as much as comparing every curve per pixel.
        if (curves && (curves->neutral || curves->on == 0)) break;
        if (CurveSetIsIdentity(g.curves)) break;
        // Callers that pass no baked table get one from CurveLutOf; those grading whole pictures
        // bake once and pass it in.
        const CurveLut& lut = curves ? *curves : CurveLutOf(g.curves);
        if (lut.neutral || lut.on == 0) break;
        float* v[3] = {&c.x, &c.y, &c.z};
        // Bit k of `on` marks the channel whose curve does something. Values that are not finite
        // skip the lookup and stay as they are.
        for (int k = 0; k < 3; ++k)
          if ((lut.on & (1 << k)) && std::isfinite(*v[k])) *v[k] = CurveLutApply(lut, k, *v[k]);
        break;
      }
      case 8: {
        if (g.gamma == 1.0f) break;
        float p = 1.0f / g.gamma;
        c = {Spow(c.x, p), Spow(c.y, p), Spow(c.z, p)};
        break;
      }
      case 9:
        c = FromLinearACEScg(c, g.display_space);
        // The LUT sits inside stage 9, so turning that stage off leaves out the view LUT along
        // with the display conversion.
        if (view_lut) {
          float v[3] = {c.x, c.y, c.z};
          CubeLutApply(*view_lut, v);
          c = {v[0], v[1], v[2]};
        }
        break;
    }
  }
  return c;
}

void GradePixelsWithTwin(float* rgba, long long count, const GradingParams& g, const CurveLut* curves,
                         const ColorTwin& twin, const CdlLogic::Cdl* cdl, bool fast_cdl) {
  const long long kBlock = 4096;
  for (long long start = 0; start < count; start += kBlock) {
    long long n = std::min(kBlock, count - start);
    float* px = rgba + start * 4;
    bool input_on = StageOn(g, 0);
    for (long long i = 0; i < n; ++i) {
      float* p = px + i * 4;
      CleanBadRgb(p);
      // The twin may lack an input conversion; the built-in one then fills in per pixel. Otherwise
      // the whole block is converted after this loop, once its colours have been cleaned.
      if (input_on && !twin.HasInput()) {
        CPUVec3 c = ToLinearACEScg({p[0], p[1], p[2]}, g.input_space);
        p[0] = c.x; p[1] = c.y; p[2] = c.z;
      }
    }
    if (input_on && twin.HasInput()) twin.ToWorking(px, n);
    for (long long i = 0; i < n; ++i) {
      float* p = px + i * 4;
      // Ending at stage 8 with a null CDL keeps the CDL and the display conversion out of this
      // call; both follow below, in that order.
      CPUVec3 c = ApplyGradeStages({p[0], p[1], p[2]}, g, 1, 8, curves, nullptr, false);
      float v[3] = {c.x, c.y, c.z};
      if (cdl) {
        if (fast_cdl)
          CdlLogic::ApplyCdlInAcesCctFast(*cdl, v);
        else
          CdlLogic::ApplyCdlInAcesCct(*cdl, v);
      }
      p[0] = v[0]; p[1] = v[1]; p[2] = v[2];
    }
    // Runs on the finished block, so the channel views below show display values, not working
    // ones.
    if (StageOn(g, 9)) twin.ToDisplay(px, n);
    for (long long i = 0; i < n; ++i) {
      float* p = px + i * 4;
      float grey;
      switch (g.mask) {
        case 1: grey = p[0]; break;
        case 2: grey = p[1]; break;
        case 3: grey = p[2]; break;
        case 4: grey = p[3]; break;
        case 5: grey = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; break;
        // Never stored: the range test below lets through only masks 1 to 5.
        default: grey = NAN; break;
      }
      // A channel view is opaque, as on screen; otherwise the alpha stays
      // for the composite that follows.
      if (g.mask >= 1 && g.mask <= 5) {
        p[0] = p[1] = p[2] = grey;
        p[3] = 1.0f;
      }
    }
  }
}

namespace {

uint8_t ToByte(float v) {
  // The test fails only for NaN, which has to be caught before the cast, as converting NaN to an
  // integer is undefined.
  if (!(v == v)) return 0;
  // Clamping first keeps the cast in range. The cast truncates, so 0.5 becomes 127.5 and then 127.
  float s = std::clamp(v * 255.0f, 0.0f, 255.0f);
  return static_cast<uint8_t>(s);
}

// One pixel to bytes as ToByte does it: NaN and below 0 give 0 (the max
// with 0 takes the 0 for a NaN), above 1 gives 255, the rest truncated.
inline void PixelToBytes(const float* p, uint8_t* o, bool alpha_flag) {
#if defined(__SSE2__)
  if (!alpha_flag) {
    __m128 v = _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(255.0f));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i zero = _mm_setzero_si128();
    // The values are already within 0 to 255, so the saturating packs only narrow them. The four
    // bytes land in the low 32 bits with red first.
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(v), zero), zero));
    std::memcpy(o, &packed, 4);
    return;
  }
#endif
  if (alpha_flag) {
    // The colour is laid over black and comes out opaque: 1.0 at alpha 0.5 gives 127 with alpha
    // byte 255. A NaN alpha counts as opaque.
    float a = (p[3] == p[3]) ? std::clamp(p[3], 0.0f, 1.0f) : 1.0f;
    for (int c = 0; c < 3; ++c) o[c] = ToByte(p[c] * a);
    o[3] = 255;
  } else {
    for (int c = 0; c < 4; ++c) o[c] = ToByte(p[c]);
  }
}

float PixelAspectFactor(const FrameRowLook& row) {
  switch (row.pixel_aspect_choice) {
    case 2: return 1.33f;
    case 3: return 1.5f;
    case 4: return 2.0f;
    case 5: return row.pixel_aspect != 1.0f ? row.pixel_aspect : 1.0f;
    default: return 1.0f;
  }
}

// Widens the bytes to the row's pixel aspect.
void WidenToPixelAspect(const FrameRowLook& row, int w, int h, int& width, std::vector<uint8_t>& out) {
  // Only the width changes: 1440 pixels at 1.33 become 1915. Both `width` and `out` are replaced
  // together, so they keep describing the same picture.
  const int nw = static_cast<int>(std::lround(w * PixelAspectFactor(row)));
  if (nw > 0 && nw != w) {
    out = ResizeNN(out, w, h, nw, h);
    width = nw;
  }
}

}  // namespace

std::vector<uint8_t> ProcessFramePixelsRgba8(const float* frame, long long float_count, int& width, int& height,
                                             const FrameRowLook& row, bool grade_flag, bool alpha_flag,
                                             const ColorTwin* twin, const CubeLut* view_lut) {
  // A float count that does not match the size gives an empty result, with the size left as it
  // was.
  if (!frame || width < 1 || height < 1 || float_count != static_cast<long long>(width) * height * 4) return {};
  // The in-place version flips and grades its input, so the caller's frame is copied first.
  std::vector<float> px(frame, frame + float_count);
  std::vector<uint8_t> out;
  ProcessFramePixelsRgba8InPlace(px, width, height, row, grade_flag, alpha_flag, twin, out, view_lut);
  return out;
}

void ProcessFramePixelsRgba8InPlace(std::vector<float>& px, int& width, int& height, const FrameRowLook& row,
                                    bool grade_flag, bool alpha_flag, const ColorTwin* twin,
                                    std::vector<uint8_t>& out, const CubeLut* view_lut) {
  out.clear();
  if (width < 1 || height < 1 || px.size() != static_cast<size_t>(width) * height * 4) return;
  // Kept apart because `width` is an output too and may be widened at the end, while all the
  // indexing needs the source size.
  const int w = width, h = height;
  // Swapping stops at the middle: with 5 rows, 0 and 4 then 1 and 3 trade places and row 2 stays.
  // Pixels move as whole groups of four floats, so channel order holds.
  if (row.flip_h || row.flip_v) {
    // Rows swap in place; each row is reversed on its own.
    if (row.flip_v)
      for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(px.begin() + static_cast<std::ptrdiff_t>(size_t(y) * w * 4),
                         px.begin() + static_cast<std::ptrdiff_t>(size_t(y + 1) * w * 4),
                         px.begin() + static_cast<std::ptrdiff_t>(size_t(h - 1 - y) * w * 4));
    if (row.flip_h)
      for (int y = 0; y < h; ++y)
        for (int a = 0, b = w - 1; a < b; ++a, --b)
          std::swap_ranges(&px[(size_t(y) * w + a) * 4], &px[(size_t(y) * w + a) * 4] + 4, &px[(size_t(y) * w + b) * 4]);
  }
  const long long count = static_cast<long long>(w) * h;
  out.resize(static_cast<size_t>(count) * 4);
  const auto to_bytes = [alpha_flag](const float* p, uint8_t* o) { PixelToBytes(p, o, alpha_flag); };
  bool done = false;
  if (grade_flag) {
    GradingParams g = row.grade;
    // Channel views are switched off, so the output keeps its colour whatever mask the row
    // carries.
    g.mask = 0;
    CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
    // An identity CDL is passed as null, which spares each pixel the trip into ACEScct and back.
    const CdlLogic::Cdl* cdl = (row.has_cdl && row.cdl_on && !row.cdl.IsIdentity()) ? &row.cdl : nullptr;
    if (twin) {
      GradePixelsWithTwin(px.data(), count, g, &lut, *twin, cdl, true);
    } else {
      // Graded and turned into bytes in one pass over the picture.
      GradedColourMemo memo;
      // The memo is valid only because this result depends on the colour alone: the grade, curves,
      // CDL and LUT stay fixed for the whole call.
      const auto grade = [&](const float* p) {
        return ApplyGradeStages({p[0], p[1], p[2]}, g, 0, 9, &lut, cdl, true, view_lut);
      };
      for (long long i = 0; i < count; ++i) {
        float* p = &px[size_t(i) * 4];
        // Must come before the memo, whose empty entries carry a NaN key that an uncleaned pixel
        // could match.
        CleanBadRgb(p);
        memo.Apply(p, grade);
        to_bytes(p, &out[size_t(i) * 4]);
      }
      done = true;
    }
  }
  // Reached by ungraded pictures and by those the twin has graded in `px`.
  if (!done)
    for (long long i = 0; i < count; ++i) to_bytes(&px[size_t(i) * 4], &out[size_t(i) * 4]);
  WidenToPixelAspect(row, w, h, width, out);
}

// Zeroed slots would not do as an empty table: key 0 hashes to slot 0 and would be found there
// with value 0, so Clear has to run.
ByteGradeMemo::ByteGradeMemo() : slots_(std::size_t{1} << kBits) { Clear(); }

void ByteGradeMemo::Clear() {
  // Each slot starts with a key that hashes elsewhere, so no colour finds it.
  const std::uint32_t a = 0, b = 1;
  // Key 0 belongs in slot 0, so that slot gets key 1, which hashes to 20251, and the others get
  // key 0.
  for (std::size_t s = 0; s < slots_.size(); ++s)
    slots_[s] = std::uint64_t{Slot(a) != s ? a : b} << 32;
  // MapLine's shortcut for repeated colours bypasses the slots, so it has to be dropped with them.
  have_last_ = false;
}

void ByteGradeMemo::UseFor(const GradingParams& grade, const CdlLogic::Cdl* cdl, bool grade_flag, bool alpha_flag,
                           const CubeLut* view_lut) {
  // A view LUT is not copied, so nothing graded through one is kept.
  const bool same = filled_ && !view_lut && grade_flag == grade_flag_ && alpha_flag == alpha_flag_ &&
                    (!grade_flag || (GradesEqualBytes(grade, grade_) && (cdl != nullptr) == cdl_used_ &&
                                     (!cdl || *cdl == cdl_)));
  // The grade and CDL count only when grading is on, as plain byte conversion uses neither.
  if (same) return;
  Clear();
  // Stays false after a view LUT, so the next call clears the table even for the same look without
  // one.
  filled_ = !view_lut;
  grade_ = grade;
  cdl_used_ = cdl != nullptr;
  if (cdl) cdl_ = *cdl;
  grade_flag_ = grade_flag;
  alpha_flag_ = alpha_flag;
}

void ProcessFrameBytesRgba8(const std::uint8_t* src, int channels, int& width, int& height, const FrameRowLook& row,
                            bool grade_flag, bool alpha_flag, const ColorTwin* twin, ByteGradeMemo& memo,
                            std::vector<uint8_t>& out, const CubeLut* view_lut) {
  out.clear();
  // Bad input leaves `out` empty and the size unchanged.
  if (!src || width < 1 || height < 1 || (channels != 3 && channels != 4)) return;
  const int w = width, h = height;
  const size_t count = static_cast<size_t>(w) * h;
  const float* unit = UnitFloatOfByte();
  if (grade_flag && twin) {
    // The twin grades blocks of floats: they are made as the float path has them.
    std::vector<float> px(count * 4);
    for (size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = src + i * channels;
      px[i * 4] = unit[p[0]];
      px[i * 4 + 1] = unit[p[1]];
      px[i * 4 + 2] = unit[p[2]];
      px[i * 4 + 3] = channels == 4 ? unit[p[3]] : 1.0f;
    }
    ProcessFramePixelsRgba8InPlace(px, width, height, row, grade_flag, alpha_flag, twin, out, view_lut);
    return;
  }
  GradingParams g = row.grade;
  // Cleared before UseFor compares the grade, so a change of mask alone does not empty the memo.
  g.mask = 0;
  const CdlLogic::Cdl* cdl = (row.has_cdl && row.cdl_on && !row.cdl.IsIdentity()) ? &row.cdl : nullptr;
  memo.UseFor(g, cdl, grade_flag, alpha_flag, view_lut);
  CurveLut lut;
  // The curves are baked at the first colour the memo lacks; a picture found entirely in the memo
  // bakes nothing.
  bool baked = false;
  // A colour the memo lacks goes the float path's way, step for step.
  const auto compute = [&](std::uint32_t key) -> std::uint32_t {
    // Red is the lowest byte of the key: 0xFF0000FF is opaque red. PixelToBytes writes the answer
    // in the same byte order.
    float p[4] = {unit[key & 0xFF], unit[(key >> 8) & 0xFF], unit[(key >> 16) & 0xFF], unit[key >> 24]};
    if (grade_flag) {
      if (!baked) {
        lut = BakeCurveLut(g.curves, kCurveLutEntries);
        baked = true;
      }
      CleanBadRgb(p);
      const CPUVec3 c = ApplyGradeStages({p[0], p[1], p[2]}, g, 0, 9, &lut, cdl, true, view_lut);
      p[0] = c.x;
      p[1] = c.y;
      p[2] = c.z;
    }
    std::uint8_t o[4];
    PixelToBytes(p, o, alpha_flag);
    std::uint32_t v;
    std::memcpy(&v, o, 4);
    return v;
  };
  out.resize(count * 4);
  std::uint8_t* dst = out.data();
  for (int y = 0; y < h; ++y) {
    // The source is read only, so flips happen by choosing which row and direction to read, not by
    // moving pixels.
    const int sy = row.flip_v ? h - 1 - y : y;
    memo.MapLine(src + static_cast<size_t>(sy) * w * channels, channels, row.flip_h, w,
                 dst + static_cast<size_t>(y) * w * 4, compute);
  }
  WidenToPixelAspect(row, w, h, width, out);
}

void GetPixelRGBA(const void* buffer, long long index, unsigned gl_type, int channels, float out[4]) {
  // Counted in elements, not bytes: pixel 10 of a 3-channel buffer starts at element 30. The index
  // is not checked against the buffer.
  const long long base = index * channels;
  // Alpha is 1 unless a fourth channel replaces it. With fewer than three channels, the remaining
  // colour slots keep what the caller had in them.
  out[3] = 1.0f;
  if (gl_type == 0x140B) {
    const uint16_t* p = static_cast<const uint16_t*>(buffer) + base;
    for (int c = 0; c < channels && c < 4; ++c) out[c] = HalfToFloat(p[c]);
  } else if (gl_type == 0x1406) {
    const float* p = static_cast<const float*>(buffer) + base;
    for (int c = 0; c < channels && c < 4; ++c) out[c] = p[c];
  } else {
    const uint8_t* p = static_cast<const uint8_t*>(buffer) + base;
    for (int c = 0; c < channels && c < 4; ++c) out[c] = p[c] / 255.0f;
  }
}

std::vector<uint8_t> ResizeNN(const std::vector<uint8_t>& in, int w, int h, int nw, int nh) {
  if (in.empty() || w < 1 || h < 1 || nw < 1 || nh < 1 || in.size() < size_t(w) * h * 4) return {};
  std::vector<uint8_t> out(size_t(nw) * nh * 4);
  // Each output pixel maps back to a source pixel by its left edge: going from 2 to 3 pixels, the
  // steps 0, 0.67 and 1.33 read source pixels 0, 0 and 1.
  const float fy = float(h) / float(nh), fx = float(w) / float(nw);
  for (int j = 0; j < nh; ++j) {
    // The limit guards against rounding that would step past the last row.
    int sy = std::min(static_cast<int>(std::floor(fy * j)), h - 1);
    for (int i = 0; i < nw; ++i) {
      int sx = std::min(static_cast<int>(std::floor(fx * i)), w - 1);
      std::memcpy(&out[(size_t(j) * nw + i) * 4], &in[(size_t(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

ImageColorStats ComputeImageColorStats(const float* px, int w, int h) {
  ImageColorStats s;
  if (!px || w < 1 || h < 1) return s;
  double sr = 0, sg = 0, sb = 0, sl = 0, sl2 = 0, ssat = 0;
  int64_t n = 0, nsat = 0;
  for (long long i = 0; i < static_cast<long long>(w) * h; ++i) {
    const float* p = px + i * 4;
    // Nearly transparent pixels count in none of the figures, so an empty background does not pull
    // the means down.
    if (p[3] < 0.01f) continue;
    // Negative channels count as 0, and so does NaN, because std::max keeps its first argument
    // when the comparison fails.
    double r = std::max(0.0f, p[0]), g = std::max(0.0f, p[1]), b = std::max(0.0f, p[2]);
    double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    sr += r; sg += g; sb += b; sl += l; sl2 += l * l;
    ++n;
    double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    // In near-black pixels tiny differences make large ratios, so saturation leaves them out and
    // is averaged over its own count.
    if (mx > 0.02) {
      ssat += (mx - mn) / mx;
      ++nsat;
    }
  }
  if (n == 0) return s;
  s.count = n;
  s.mean_r = sr / n;
  s.mean_g = sg / n;
  s.mean_b = sb / n;
  s.mean_luma = sl / n;
  // Mean of the squares less the square of the mean: lumas 0 and 1 give 0.5 - 0.25, so a deviation
  // of 0.5. On flat pictures rounding can push the difference just below 0, where the root would
  // be NaN.
  s.luma_stddev = std::sqrt(std::max(0.0, sl2 / n - s.mean_luma * s.mean_luma));
  s.mean_saturation = nsat ? ssat / nsat : 0.0;
  return s;
}
