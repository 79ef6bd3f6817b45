/*
 * Fits control points with cubic splines and bakes the master curve followed by each channel curve
 * into a table of differences between output and input. CurveLutOf rebakes when the set's bytes
 * change; BakeCurveLut builds the splines with CurveSplineOf and samples them with
 * CurveSplineEval. CurveLutApply then encodes a linear value, adds the interpolated difference and
 * decodes the sum. Beyond the table both sides continue in a straight line, so the baked end
 * slopes matter as much as the samples.
 */
#include "color/tone_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The end points move only vertically, and a non-finite coordinate leaves that axis as it was. An
// inner point keeps 0.01 from its neighbours: between 0.2 and 0.5, a requested 0.6 becomes 0.49.
// False means nothing changed.
bool CurveMovePoint(ToneCurve& c, int index, float new_x, float new_y) {
  if (index < 0 || index >= c.count || index >= 16) return false;
  CurvePoint p = c.points[index];
  float y = p.y;
  if (std::isfinite(new_y)) y = std::clamp(new_y, 0.0f, 1.0f);
  float x = p.x;
  bool inner = index > 0 && index < c.count - 1;
  if (inner && std::isfinite(new_x)) {
    float lo = c.points[index - 1].x + 0.01f;
    float hi = c.points[index + 1].x - 0.01f;
    x = new_x;
    if (x < lo)
      x = lo;
    else if (x > hi)
      x = hi;
  }
  if (x == p.x && y == p.y) return false;
  c.points[index] = {x, y};
  return true;
}

// A count outside 2 to 16 is clamped for the arrays but can never yield an identity spline.
CurveSpline CurveSplineOf(const ToneCurve& c) {
  CurveSpline s;
  int n = c.count;
  bool too_many = n > 16;
  if (n > 16) n = 16;
  if (n < 2) n = 2;
  s.count = n;
  s.identity = !too_many && c.count >= 2;
  for (int k = 0; k < n; ++k) {
    s.x[k] = c.points[k].x;
    s.y[k] = c.points[k].y;
    if (c.points[k].x != c.points[k].y) s.identity = false;
  }
  double d[16] = {};
  for (int k = 0; k + 1 < n; ++k) {
    double h = s.x[k + 1] - s.x[k];
    d[k] = h > 0 ? (s.y[k + 1] - s.y[k]) / h : 0.0;
  }
  s.m[0] = d[0];
  s.m[n - 1] = d[n - 2];
  // Secants of opposite sign give a flat tangent, so a peak stays at its point; slopes 2 and 0.5
  // give 1.25.
  for (int k = 1; k + 1 < n; ++k) s.m[k] = (d[k - 1] * d[k] <= 0) ? 0.0 : (d[k - 1] + d[k]) / 2.0;
  for (int k = 0; k + 1 < n; ++k) {
    if (d[k] == 0.0) {
      s.m[k] = 0.0;
      s.m[k + 1] = 0.0;
      continue;
    }
    double a = s.m[k] / d[k], b = s.m[k + 1] / d[k];
    double q = a * a + b * b;
    // Tangents too steep for their segment would overshoot, so the pair is scaled back to radius
    // 3: ratios 4 and 3 have length 5 and become 2.4 and 1.8.
    if (q > 9.0) {
      double t = 3.0 / std::sqrt(q);
      s.m[k] = t * a * d[k];
      s.m[k + 1] = t * b * d[k];
    }
  }
  return s;
}

namespace {

int IntervalOf(const CurveSpline& s, double x) {
  int last = s.count - 2;
  for (int k = 0; k <= last; ++k)
    if (s.x[k + 1] > x) return k;
  return last;
}

// Derivative of the cubic that CurveSplineEval computes; outside 0 to 1 it matches that function's
// straight extensions.
double SplineSlope(const CurveSpline& s, double x) {
  if (s.identity) return 1.0;
  if (x <= 0) return s.m[0];
  if (x >= 1) return s.m[s.count - 1];
  int k = IntervalOf(s, x);
  double h = s.x[k + 1] - s.x[k];
  if (h <= 0) return 0.0;
  double t = (x - s.x[k]) / h;
  return ((6 * t * t - 6 * t) * s.y[k] + (3 * t * t - 4 * t + 1) * h * s.m[k] + (6 * t - 6 * t * t) * s.y[k + 1] +
          (3 * t * t - 2 * t) * h * s.m[k + 1]) /
         h;
}

bool CurveIsIdentityPoints(const ToneCurve& c) {
  if (c.count < 2 || c.count > 16) return false;
  for (int k = 0; k < c.count; ++k)
    if (c.points[k].x != c.points[k].y) return false;
  return true;
}

}  // namespace

double CurveSplineEval(const CurveSpline& s, double x) {
  if (s.identity) return x;
  int last = s.count - 1;
  if (x <= 0) return s.y[0] + s.m[0] * x;
  if (x >= 1) return s.y[last] + s.m[last] * (x - 1);
  int k = IntervalOf(s, x);
  double h = s.x[k + 1] - s.x[k];
  if (h <= 0) return s.y[k + 1];
  double t = (x - s.x[k]) / h;
  double t2 = t * t, t3 = t2 * t;
  double v = (2 * t3 - 3 * t2 + 1) * s.y[k] + (t3 - 2 * t2 + t) * h * s.m[k] + (3 * t2 - 2 * t3) * s.y[k + 1] +
             (t3 - t2) * h * s.m[k + 1];
  double lo = std::min(s.y[k], s.y[k + 1]), hi = std::max(s.y[k], s.y[k + 1]);
  return std::clamp(v, lo, hi);
}

bool CurveSetIsIdentity(const CurveSet& set) {
  for (const ToneCurve& c : set.curves)
    if (!ToneCurveIsIdentity(c)) return false;
  return true;
}

CurveLut BakeCurveLut(const CurveSet& set, int entries) {
  CurveLut lut;
  int n, w;
  float top;
  if (entries > 8192) {
    n = 8192;
    w = 12288;
    top = static_cast<float>(12287.0 / 8191.0);
  } else if (entries >= 3) {
    n = entries;
    // The extra half covers inputs above 1: 1024 entries give a width of 1536 and a top of
    // 1535/1023, about 1.5.
    w = n + (n - 1 + 1) / 2;  // n + ceil((n - 1) / 2)
    top = static_cast<float>(double(w - 1) / double(n - 1));
  } else {
    n = 2;
    w = 3;
    top = 2.0f;
  }
  lut.size = n;
  lut.width = w;
  lut.top = top;
  lut.table.assign(static_cast<size_t>(w) * 4, 0.0f);
  bool all_identity = true;
  for (const ToneCurve& c : set.curves)
    if (!CurveIsIdentityPoints(c)) all_identity = false;
  if (all_identity) return lut;
  lut.neutral = false;
  bool master_id = CurveIsIdentityPoints(set.curves[0]);
  for (int c = 0; c < 3; ++c)
    if (!(master_id && CurveIsIdentityPoints(set.curves[c + 1]))) lut.on |= 1 << c;
  CurveSpline M = CurveSplineOf(set.curves[0]);
  CurveSpline C[3] = {CurveSplineOf(set.curves[1]), CurveSplineOf(set.curves[2]), CurveSplineOf(set.curves[3])};
  const double step = 1.0 / double(n - 1);
  for (int i = 0; i < w; ++i) {
    double x = i * step;
    double u;
    // Entry n - 1 is pinned to exactly 1, since i * step may round to a neighbouring value.
    if (i == n - 1) {
      x = 1.0;
      u = M.identity ? 1.0 : M.y[M.count - 1];
    } else {
      if (i == w - 1) x = top;
      u = CurveSplineEval(M, x);
    }
    for (int c = 0; c < 3; ++c)
      lut.table[static_cast<size_t>(i) * 4 + c] = static_cast<float>(CurveSplineEval(C[c], u) - x);
  }
  double m_lo = M.identity ? 1.0 : M.m[0];
  double m_hi = M.identity ? 1.0 : M.m[M.count - 1];
  double u0 = CurveSplineEval(M, 0.0), utop = CurveSplineEval(M, top);
  for (int c = 0; c < 3; ++c) {
    // Chain rule: the channel's slope at the master's output times the master's own; 0.5 times 2
    // gives 1.
    lut.lo[c] = static_cast<float>(SplineSlope(C[c], u0) * m_lo);
    lut.hi[c] = static_cast<float>(SplineSlope(C[c], utop) * m_hi);
  }
  return lut;
}

const CurveLut& CurveLutOf(const CurveSet& set) {
  struct Cache {
    CurveSet set;
    CurveLut lut = BakeCurveLut(CurveSet{}, kCurveLutEntries);
  };
  thread_local Cache cache;
  // Compares bytes, so a change in an unused point costs a rebake but never returns a stale table.
  if (std::memcmp(&cache.set, &set, sizeof(CurveSet)) != 0) {
    cache.set = set;
    cache.lut = BakeCurveLut(set, kCurveLutEntries);
  }
  return cache.lut;
}

float LinToAcesCct(float v) {
  return v <= 0.0078125f ? 10.5402377416545f * v + 0.0729055341958355f : (std::log2(v) + 9.72f) / 17.52f;
}

float AcesCctToLin(float y) {
  return y <= 0.155251141552511f ? (y - 0.0729055341958355f) / 10.5402377416545f
                                 : std::exp2(17.52f * y - 9.72f);
}

float CurveLutApply(const CurveLut& lut, int c, float v) {
  if (lut.width < 2 || static_cast<int>(lut.table.size()) < lut.width * 4) return v;
  const int n = lut.size, w = lut.width;
  auto T = [&](int i) { return lut.table[static_cast<size_t>(i) * 4 + c]; };
  float x = LinToAcesCct(v);
  float y;
  if (x < 0.0f) {
    // The stored slope is that of the whole curve; 1 is taken off because x is already added.
    y = x + T(0) + (lut.lo[c] - 1.0f) * x;
  } else if (x > lut.top) {
    y = x + T(w - 1) + (lut.hi[c] - 1.0f) * (x - lut.top);
  } else {
    float t = x * float(n - 1);
    // At x == top the floor can reach w - 1; the limit keeps T(i + 1) inside the table.
    int i = std::min(static_cast<int>(std::floor(t)), w - 2);
    y = x + T(i) + (t - float(i)) * (T(i + 1) - T(i));
  }
  return AcesCctToLin(y);
}
