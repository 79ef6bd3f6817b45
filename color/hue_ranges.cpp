/*
 * Adjusts a colour by hue band, then by one overall lightness. HueRangesApplyRgb finds the
 * colour's angle around the grey axis, blends the settings of the two bands whose centres enclose
 * it, and turns and scales the colour on that plane. Band lightness follows, and the overall
 * lightness comes last. Neutral settings return early and leave the input untouched.
 */
#include "color/hue_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace HueRangeDetail {
const float kCentres[6] = {4.32516479f, 62.0047112f, 103.942093f, 184.325073f, 242.004654f, 283.942078f};
const float kSectorFactors[6] = {0.0173371676f, 0.0238450747f, 0.012440444f,
                                 0.0173371583f, 0.0238450505f, 0.0124404281f};
}  // namespace HueRangeDetail

bool HueRangeNeutral(const HueRange& r) { return r.hue == 0.0f && r.saturation == 1.0f && r.lightness == 0.0f; }

bool HueRangesNeutral(const HueRanges& h) {
  for (const HueRange& r : h.ranges)
    if (!HueRangeNeutral(r)) return false;
  return h.lightness == 0.0f;
}

namespace {

// Negative l scales towards black: -0.25 multiplies by 0.75. Positive l moves towards 1 or the
// largest channel, whichever is higher, so no channel is pulled down: l 0.5 turns (0.2, 0.4, 2)
// into (1.1, 1.2, 2).
void ApplyLightness(float& r, float& g, float& b, float l) {
  if (l < 0.0f) {
    float k = 1.0f + l;
    r *= k;
    g *= k;
    b *= k;
  } else if (l > 0.0f) {
    float w = std::max(1.0f, std::max(r, std::max(g, b)));
    r = r + l * (w - r);
    g = g + l * (w - g);
    b = b + l * (w - b);
  }
}

}  // namespace

void HueRangesApplyRgb(const HueRanges& h, float& r, float& g, float& b) {
  using namespace HueRangeDetail;
  if (HueRangesNeutral(h)) return;
  const float r0 = r, g0 = g, b0 = b;
  float a = ((r - g) + (r - b)) * 0.408248290463863f;
  float bp = (g - b) * 0.707106781186548f;
  float q = a * a + bp * bp;
  // Greys have no hue, and NaN or infinite input fails this test too; the bands are skipped but
  // the overall lightness still applies.
  if (q > 0.0f && q < 3.0e38f) {
    float hue = std::atan2(bp, a) * 57.2957795130823f;
    if (hue < 0.0f) hue += 360.0f;
    // Angles below the first centre belong to the sector that wraps from band 5 to band 0. Pure
    // red is at 0, becomes 360, and gets t of about 0.946 and s of about 0.992, so nearly all of
    // band 0.
    if (hue < kCentres[0]) hue += 360.0f;
    int k = 5;
    for (int i = 0; i < 5; ++i) {
      if (hue < kCentres[i + 1]) {
        k = i;
        break;
      }
    }
    int k1 = (k + 1) % 6;
    float t = std::min((hue - kCentres[k]) * kSectorFactors[k], 1.0f);
    float s = t * t * (3.0f - 2.0f * t);
    float w = 1.0f - s;
    const HueRange& A = h.ranges[k];
    const HueRange& B = h.ranges[k1];
    float dh = w * A.hue + s * B.hue;
    float ds = w * (A.saturation - 1.0f) + s * (B.saturation - 1.0f);
    float dl = w * A.lightness + s * B.lightness;
    if (dh != 0.0f || ds != 0.0f) {
      float rad = dh * 0.0174532925199433f;
      float c = std::cos(rad), sn = std::sin(rad);
      float na = (a * c - bp * sn) * (1.0f + ds);
      float nb = (a * sn + bp * c) * (1.0f + ds);
      float da = na - a, db = nb - bp;
      // Only the change is added back; its three parts cancel out, so r + g + b is kept apart from
      // rounding.
      r += 0.816496580927726f * da;
      g += 0.707106781186548f * db - 0.408248290463863f * da;
      b += -0.707106781186548f * db - 0.408248290463863f * da;
    }
    if (dl != 0.0f) {
      float mx = std::max(r0, std::max(g0, b0));
      float mn = std::min(r0, std::min(g0, b0));
      // Band lightness fades out towards grey, where hue means little: (0.8, 0.2, 0.2) gets 0.75
      // of it. The cap matters when a channel is negative.
      float sat = mx > mn ? std::min(1.0f, (mx - mn) / std::max(std::fabs(mx), std::fabs(mn))) : 0.0f;
      ApplyLightness(r, g, b, dl * sat);
    }
  }
  ApplyLightness(r, g, b, h.lightness);
}

std::string HueRangesSummary(const HueRanges& h) {
  std::string out;
  for (int i = 0; i < 6; ++i) {
    if (HueRangeNeutral(h.ranges[i])) continue;
    if (!out.empty()) out += ", ";
    out += HueRangeName(i);
  }
  if (h.lightness != 0.0f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "L %+.2f", h.lightness);
    if (!out.empty()) out += " \xC2\xB7 ";
    out += buf;
  }
  return out;
}
