/*
 * Turns raw samples into a smooth polyline with an optional width per point. SmoothBrushPath drops
 * near duplicates, takes the pieces from PieceOfPath in order, and lets AppendQuad flatten them
 * into one list. The order matters: AppendQuad expects its start to be already in the list and
 * uses the previous chord's direction to judge turns across a joint.
 */
#include "review/paint_smoothing.h"

#include <algorithm>
#include <cmath>

namespace paintdetail {

namespace {

PaintPt Mid(PaintPt a, PaintPt b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }
float Len(PaintPt a, PaintPt b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

bool PaintNearSame(PaintPt a, PaintPt b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy <= 1e-6f;
}

void AppendQuad(std::vector<PaintPt>& out, PaintPt& direction, PaintPt a, PaintPt b, PaintPt c, float tolerance,
                std::vector<float>* params) {
  const float tol = std::max(0.05f, tolerance);
  // The control legs are at least as long as the curve, so they give an upper bound for its
  // length. Legs of 10 pixels in total at tolerance 0.5 give 10 / 0.0625 = 160 samples.
  const double q = std::ceil((double(Len(a, b)) + double(Len(b, c))) / (double(tol) * 0.125));
  // A NaN length falls through both tests to the smallest count.
  const int n = q >= 8192.0 ? 8192 : (q > 2.0 ? static_cast<int>(q) : 2);
  PaintPt e = a;   // last emitted
  PaintPt s = a;   // previous sample
  int s_index = 0;
  float run_len = 0.0f;  // path length since e
  for (int j = 1; j <= n; ++j) {
    PaintPt p;
    if (j == n) {
      p = c;
    } else {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      const float u = 1.0f - t;
      p = {u * u * a.x + 2.0f * u * t * b.x + t * t * c.x, u * u * a.y + 2.0f * u * t * b.y + t * t * c.y};
    }
    const float d = Len(s, p);
    if (d == 0.0f) {
      if (j == n) break;
      continue;
    }
    const float run = run_len + d;
    bool turned = false;
    // A turn of more than 0.07 radians, about 4 degrees, from the last emitted chord ends the run
    // early, so bends get more points.
    if (!(direction.x == 0.0f && direction.y == 0.0f) && !(p.x == e.x && p.y == e.y)) {
      const float vx = p.x - e.x, vy = p.y - e.y;
      const float cross = direction.x * vy - direction.y * vx;
      const float dot = direction.x * vx + direction.y * vy;
      turned = std::fabs(std::atan2(cross, dot)) > 0.07f;
    }
    if (run <= tol && !turned) {
      s = p;
      s_index = j;
      run_len = run;
      continue;
    }
    // The previous sample is emitted, since p is the one that broke a limit. With no length
    // pending, s is still e and would be repeated.
    if (run_len > 0.0f) {
      out.push_back(s);
      if (params) params->push_back(static_cast<float>(s_index) / static_cast<float>(n));
      direction = {s.x - e.x, s.y - e.y};
      e = s;
      run_len = d;
    } else {
      run_len = run;
    }
    s = p;
    s_index = j;
  }
  out.push_back(c);
  if (params) params->push_back(1.0f);
  direction = {c.x - e.x, c.y - e.y};
}

PaintPiece PieceOfPath(const std::vector<PaintPt>& p, const std::vector<float>* widths, std::size_t i) {
  const std::size_t n = p.size();
  PaintPiece k;
  const bool w = widths && widths->size() == n;
  auto wm = [&](std::size_t j) { return ((*widths)[j] + (*widths)[j + 1]) * 0.5f; };
  if (i == 0) {
    k.a = p[0];
    k.c = Mid(p[0], p[1]);
    k.b = Mid(k.a, k.c);
    if (w) {
      k.wa = (*widths)[0];
      k.wc = wm(0);
      k.wb = (k.wa + k.wc) * 0.5f;
    }
  } else if (i + 1 >= n) {
    k.a = Mid(p[n - 2], p[n - 1]);
    k.c = p[n - 1];
    k.b = Mid(k.a, k.c);
    if (w) {
      k.wa = wm(n - 2);
      k.wc = (*widths)[n - 1];
      k.wb = (k.wa + k.wc) * 0.5f;
    }
  } else {
    // Neighbouring pieces meet at a midpoint and run along the same segment there, so the joint
    // has no corner. Points (0,0), (4,0), (4,4) give a middle piece from (2,0) to (4,2) with
    // control (4,0).
    k.a = Mid(p[i - 1], p[i]);
    k.b = p[i];
    k.c = Mid(p[i], p[i + 1]);
    if (w) {
      k.wa = wm(i - 1);
      k.wb = (*widths)[i];
      k.wc = wm(i);
    }
  }
  return k;
}

std::vector<PaintPt> SmoothBrushPath(const std::vector<PaintPt>& points, float tolerance,
                                     const std::vector<float>* widths_in, std::vector<float>* widths_out) {
  const bool use_w = widths_in && widths_out && widths_in->size() == points.size();
  std::vector<PaintPt> out;
  if (points.empty()) {
    if (use_w) widths_out->clear();
    return out;
  }
  std::vector<PaintPt> kept;
  std::vector<float> kept_w;
  kept.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The comparison is with the last kept point, so slow drift still adds a point once it exceeds
    // 0.001 in total.
    if (!kept.empty() && PaintNearSame(kept.back(), points[i])) continue;
    kept.push_back(points[i]);
    if (use_w) kept_w.push_back((*widths_in)[i]);
  }
  if (kept.size() <= 2) {
    if (use_w) *widths_out = kept_w;
    return kept;
  }
  std::vector<float> params;
  std::vector<float> out_w;
  out.push_back(kept[0]);
  if (use_w) out_w.push_back(kept_w[0]);
  PaintPt direction{0.0f, 0.0f};
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const PaintPiece k = PieceOfPath(kept, use_w ? &kept_w : nullptr, i);
    params.clear();
    AppendQuad(out, direction, k.a, k.b, k.c, tolerance, use_w ? &params : nullptr);
    // Widths use the same weights as the points, so both lists stay in step; without widths,
    // params is empty and nothing runs here.
    for (float t : params) {
      const float u = 1.0f - t;
      out_w.push_back(u * u * k.wa + 2.0f * u * t * k.wb + t * t * k.wc);
    }
  }
  if (use_w) *widths_out = std::move(out_w);
  return out;
}

}  // namespace paintdetail
