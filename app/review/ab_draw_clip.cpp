/*
 * Cuts triangles already written to an ImGui draw list along a straight line. The caller takes a
 * mark with AbDrawMarkOf, draws, then hands the mark and a half-plane from AbSideHalfPlane to
 * AbClipDrawnSince. The clip rewrites the indices after the mark and appends vertices for cut
 * edges; it removes no vertex. It ends by resetting the list's write state, so drawing can go on
 * afterwards.
 */
#include "app/review/ab_draw_clip.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "compare/ab_labels.h"

namespace {

ImU32 LerpColour(ImU32 p, ImU32 q, float t) {
  ImU32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float((p >> shift) & 0xFF), b = float((q >> shift) & 0xFF);
    const float v = std::clamp(std::round(a + (b - a) * t), 0.0f, 255.0f);
    out |= static_cast<ImU32>(v) << shift;
  }
  return out;
}

ImDrawVert Lerp(const ImDrawVert& p, const ImDrawVert& q, float t) {
  ImDrawVert v;
  v.pos = ImVec2(p.pos.x + (q.pos.x - p.pos.x) * t, p.pos.y + (q.pos.y - p.pos.y) * t);
  v.uv = ImVec2(p.uv.x + (q.uv.x - p.uv.x) * t, p.uv.y + (q.uv.y - p.uv.y) * t);
  v.col = LerpColour(p.col, q.col, t);
  return v;
}

}  // namespace

// Marks the last command, not the next one, because ImGui can extend the current command with the
// new indices.
AbDrawMark AbDrawMarkOf(const ImDrawList* list) {
  return {list->IdxBuffer.Size, list->CmdBuffer.Size > 0 ? list->CmdBuffer.Size - 1 : 0};
}

void AbClipDrawnSince(ImDrawList* list, AbDrawMark mark, AbHalfPlane hp) {
  if (mark.indices < 0 || mark.indices >= list->IdxBuffer.Size) return;
  if (mark.command < 0 || mark.command >= list->CmdBuffer.Size) return;
  // The loop writes into the buffer it reads from and may write more than it has read: a triangle
  // cut to a quad turns 3 indices into 6. Hence the copy.
  const std::vector<ImDrawIdx> old(list->IdxBuffer.Data + mark.indices, list->IdxBuffer.Data + list->IdxBuffer.Size);
  list->IdxBuffer.resize(mark.indices);
  auto side = [&](const ImDrawVert& v) { return hp.a * v.pos.x + hp.b * v.pos.y + hp.c; };
  for (int ci = mark.command; ci < list->CmdBuffer.Size; ++ci) {
    ImDrawCmd& cmd = list->CmdBuffer[ci];
    // The marked command may hold indices from before the mark; those stay as they are.
    const int begin = std::max<int>(static_cast<int>(cmd.IdxOffset), mark.indices);
    const int end = static_cast<int>(cmd.IdxOffset + cmd.ElemCount);
    const int written_from = list->IdxBuffer.Size;
    for (int i = begin; i + 2 < end; i += 3) {
      const ImDrawIdx idx[3] = {old[i - mark.indices], old[i + 1 - mark.indices], old[i + 2 - mark.indices]};
      ImDrawVert v[3];
      float d[3];
      int inside = 0;
      for (int k = 0; k < 3; ++k) {
        v[k] = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[k])];
        d[k] = side(v[k]);
        inside += d[k] >= 0.0f ? 1 : 0;
      }
      if (inside == 3) {
        for (ImDrawIdx k : idx) list->IdxBuffer.push_back(k);
        continue;
      }
      if (inside == 0) continue;
      ImDrawVert poly[4];
      int n = 0;
      // Walks the edges, keeping inside corners and adding a point where the sign changes.
      // Distances 3 and -1 give t = 3 / 4. The signs differ there, so the divisor is not zero.
      for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        if (d[k] >= 0.0f) poly[n++] = v[k];
        if ((d[k] >= 0.0f) != (d[j] >= 0.0f)) poly[n++] = Lerp(v[k], v[j], d[k] / (d[k] - d[j]));
      }
      if (n <= 2) continue;
      // Indices count from the command's VtxOffset, not from the start of the vertex buffer.
      const unsigned first = static_cast<unsigned>(list->VtxBuffer.Size) - cmd.VtxOffset;
      if (first + static_cast<unsigned>(n) - 1 > 65535u) {
        // No room for new vertices under 16-bit indices: whole or nothing.
        const float cx = (v[0].pos.x + v[1].pos.x + v[2].pos.x) / 3.0f;
        const float cy = (v[0].pos.y + v[1].pos.y + v[2].pos.y) / 3.0f;
        if (hp.a * cx + hp.b * cy + hp.c >= 0.0f)
          for (ImDrawIdx k : idx) list->IdxBuffer.push_back(k);
        continue;
      }
      for (int k = 0; k < n; ++k) list->VtxBuffer.push_back(poly[k]);
      for (int k = 1; k + 1 < n; ++k) {
        list->IdxBuffer.push_back(static_cast<ImDrawIdx>(first));
        list->IdxBuffer.push_back(static_cast<ImDrawIdx>(first + k));
        list->IdxBuffer.push_back(static_cast<ImDrawIdx>(first + k + 1));
      }
    }
    // A command begun before the mark keeps its offset, and its count then covers the old indices
    // plus the clipped ones.
    if (static_cast<int>(cmd.IdxOffset) >= mark.indices) cmd.IdxOffset = static_cast<unsigned>(written_from);
    cmd.ElemCount = static_cast<unsigned>(list->IdxBuffer.Size) - cmd.IdxOffset;
  }
  list->_VtxWritePtr = list->VtxBuffer.Data + list->VtxBuffer.Size;
  list->_IdxWritePtr = list->IdxBuffer.Data + list->IdxBuffer.Size;
  list->_VtxCurrentIdx = static_cast<unsigned>(list->VtxBuffer.Size) - list->CmdBuffer.back().VtxOffset;
}

AbHalfPlane AbSideHalfPlane(bool b_side, float x, float y, float w, float h, float swipe, float angle, bool flip_h,
                            bool flip_v, int rotation) {
  // Written as negations so that NaN is caught too; the default half-plane (0, 0, 1) keeps every
  // point.
  if (!(w > 0.0f) || !(h > 0.0f)) return {};
  const float t00 = ViewportWipeT(0, 0, angle, flip_h, flip_v, rotation);
  const float t10 = ViewportWipeT(1, 0, angle, flip_h, flip_v, rotation);
  const float t01 = ViewportWipeT(0, 1, angle, flip_h, flip_v, rotation);
  const float gx = (t10 - t00) / w, gy = (t01 - t00) / h;
  const float len = std::sqrt(gx * gx + gy * gy);
  if (!(len >= 1e-12f)) return {};
  const float k = (b_side ? 1.0f : -1.0f) / len;
  // Dividing by the length makes the result a signed distance in pixels. With t going from 0 to 1
  // over x = 100 to 300 and swipe 0.5, side B gets a = 1, c = -200, so it keeps x >= 200.
  return {gx * k, gy * k, k * (t00 - swipe - gx * x - gy * y)};
}
