/*
 * Draws the interface into a framebuffer that lasts between turns, repainting only rectangles
 * where this turn may differ from the last. InterfaceRedraw::Draw binds the framebuffer with
 * Begin, has ChangedRegions compare the new draw data with the copy in drawn_, then clears each
 * resulting rectangle and renders what ClippedDrawData::Build cuts out for it. End copies the
 * framebuffer to the window, and Take stores this turn's lists for the next comparison. That copy
 * must describe what the framebuffer holds; a turn drawn straight to the window discards it, so
 * the next one is drawn whole.
 */
#include "render/partial_redraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_impl_opengl3.h>

#include "render/gl_ext.h"

namespace {

// Starts inside out, so the first point sets all four sides and a box that got none is empty.
struct Box {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  void Add(const ImVec2& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool Empty() const { return x1 < x0 || y1 < y0; }
};

bool Once(const OnceCallbacks& once, ImDrawCallback cb) {
  return std::find(once.begin(), once.end(), cb) != once.end();
}

bool SameVertex(const ImDrawVert& a, const ImDrawVert& b) { return std::memcmp(&a, &b, sizeof(ImDrawVert)) == 0; }

bool SameClip(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// What one command's triangles may cover: their box within its clip.
template <class Vtx, class Idx>
Box CommandBox(const Vtx& vtx, const Idx& idx, int vtx_size, int idx_size, unsigned vtx_offset, unsigned idx_offset,
               unsigned count, const ImVec4& clip) {
  Box b;
  for (unsigned k = idx_offset; k < idx_offset + count && int(k) < idx_size; ++k) {
    const unsigned v = vtx_offset + unsigned(idx[k]);
    if (int(v) < vtx_size) b.Add(vtx[v].pos);
  }
  if (b.Empty()) return b;
  // A command wholly outside its clip ends inside out: x from 10 to 20 under a clip starting at 30
  // gives x0 = 30 and x1 = 20, which Empty reports.
  b.x0 = std::max(b.x0, clip.x);
  b.y0 = std::max(b.y0, clip.y);
  b.x1 = std::min(b.x1, clip.z);
  b.y1 = std::min(b.y1, clip.w);
  return b;
}

class Collect {
 public:
  Collect(const ImVec2& pos, const ImVec2& size) : pos_(pos), size_(size) {}
  // Whole pixels around the box, one more on each side against rounding,
  // inside the display.
  void Add(const Box& b) {
    if (b.Empty()) return;
    RedrawRect r;
    // Rounded relative to the display's corner, since that corner is pixel zero of the
    // framebuffer. With the corner at 0, a box from 10.3 to 20.6 becomes 9 to 22.
    r.x0 = std::max(0.0f, std::floor(b.x0 - pos_.x) - 1.0f);
    r.y0 = std::max(0.0f, std::floor(b.y0 - pos_.y) - 1.0f);
    r.x1 = std::min(std::floor(size_.x), std::ceil(b.x1 - pos_.x) + 1.0f);
    r.y1 = std::min(std::floor(size_.y), std::ceil(b.y1 - pos_.y) + 1.0f);
    if (r.Empty()) return;
    r.x0 += pos_.x;
    r.x1 += pos_.x;
    r.y0 += pos_.y;
    r.y1 += pos_.y;
    rects.push_back(r);
  }
  std::vector<RedrawRect> rects;

 private:
  ImVec2 pos_, size_;
};

// Strict comparisons: 0 to 10 and 10 to 20 share an edge but no pixel, so they may stay separate.
bool Overlap(const RedrawRect& a, const RedrawRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

RedrawRect Union(const RedrawRect& a, const RedrawRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Tests the triangle's bounding box with a pixel of slack, so it may keep a triangle that misses
// the rectangle; the command's clip cuts off the excess.
bool Touches(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, const RedrawRect& r) {
  const float x0 = std::min({a.pos.x, b.pos.x, c.pos.x}), x1 = std::max({a.pos.x, b.pos.x, c.pos.x});
  const float y0 = std::min({a.pos.y, b.pos.y, c.pos.y}), y1 = std::max({a.pos.y, b.pos.y, c.pos.y});
  return x1 >= r.x0 - 1.0f && x0 <= r.x1 + 1.0f && y1 >= r.y0 - 1.0f && y0 <= r.y1 + 1.0f;
}

std::uint64_t g_font_atlas_builds = 0;

}  // namespace

void NoteFontAtlasBuilt() { ++g_font_atlas_builds; }
std::uint64_t FontAtlasBuilds() { return g_font_atlas_builds; }

// Copies the buffers' contents rather than keeping pointers, since ImGui reuses its draw lists for
// the next frame. Null data leaves have false, which makes the next comparison ask for a whole
// drawing.
void DrawnLists::Take(const ImDrawData* d) {
  have = d != nullptr;
  lists.resize(d ? size_t(d->CmdListsCount) : 0);
  if (!d) return;
  display_pos = d->DisplayPos;
  display_size = d->DisplaySize;
  scale = d->FramebufferScale;
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList* l = d->CmdLists[i];
    List& o = lists[size_t(i)];
    o.name = l->_OwnerName ? l->_OwnerName : "";
    o.vtx.assign(l->VtxBuffer.Data, l->VtxBuffer.Data + l->VtxBuffer.Size);
    o.idx.assign(l->IdxBuffer.Data, l->IdxBuffer.Data + l->IdxBuffer.Size);
    o.cmds.resize(size_t(l->CmdBuffer.Size));
    for (int k = 0; k < l->CmdBuffer.Size; ++k) {
      const ImDrawCmd& c = l->CmdBuffer[k];
      o.cmds[size_t(k)] = {c.ClipRect, c.TextureId, c.VtxOffset, c.IdxOffset, c.ElemCount, c.UserCallback,
                           c.UserCallbackData};
    }
  }
}

bool ChangedRegions(const DrawnLists& before, const ImDrawData* now, ImTextureID atlas, const OnceCallbacks& once,
                    int max_rects, std::vector<RedrawRect>& out) {
  out.clear();
  if (!before.have || !now) return false;
  // Whole interface pixels are whole framebuffer pixels only at scale 1.
  if (now->FramebufferScale.x != 1.0f || now->FramebufferScale.y != 1.0f) return false;
  if (before.scale.x != now->FramebufferScale.x || before.scale.y != now->FramebufferScale.y ||
      before.display_pos.x != now->DisplayPos.x || before.display_pos.y != now->DisplayPos.y ||
      before.display_size.x != now->DisplaySize.x || before.display_size.y != now->DisplaySize.y)
    return false;
  if (int(before.lists.size()) != now->CmdListsCount) return false;
  // Lists are paired by position, so the names must agree in order. A window brought to the front
  // changes that order, and with it the blending wherever windows overlap.
  for (int i = 0; i < now->CmdListsCount; ++i) {
    const char* name = now->CmdLists[i]->_OwnerName;
    if (before.lists[size_t(i)].name != (name ? name : "")) return false;
  }
  Collect got(now->DisplayPos, now->DisplaySize);
  for (int i = 0; i < now->CmdListsCount; ++i) {
    const DrawnLists::List& o = before.lists[size_t(i)];
    const ImDrawList* n = now->CmdLists[i];
    const int ov = int(o.vtx.size()), oi = int(o.idx.size());
    const int nv = n->VtxBuffer.Size, ni = n->IdxBuffer.Size;
    auto old_box = [&](const DrawnLists::Cmd& c) {
      return CommandBox(o.vtx, o.idx, ov, oi, c.vtx_offset, c.idx_offset, c.count, c.clip);
    };
    auto new_box = [&](const ImDrawCmd& c) {
      return CommandBox(n->VtxBuffer, n->IdxBuffer, nv, ni, c.VtxOffset, c.IdxOffset, c.ElemCount, c.ClipRect);
    };
    // Pictures, at their old and new places, and the drawing a once-a-turn
    // callback reads back.
    for (const DrawnLists::Cmd& c : o.cmds)
      if (!c.callback && c.texture != atlas) got.Add(old_box(c));
    for (int k = 0; k < n->CmdBuffer.Size; ++k) {
      const ImDrawCmd& c = n->CmdBuffer[k];
      if (!c.UserCallback && c.TextureId != atlas) got.Add(new_box(c));
      if (c.UserCallback && Once(once, c.UserCallback)) {
        // The nearest drawing before the callback is what it reads back. Its box is added even
        // when unchanged, so that Build can find a rectangle holding it and keep the callback.
        for (int j = k - 1; j >= 0; --j)
          if (!n->CmdBuffer[j].UserCallback) {
            got.Add(new_box(n->CmdBuffer[j]));
            break;
          }
      }
    }
    // Equal counts and offsets let the code below pair commands and triangles by index. Sizes are
    // compared first, because the loop reads o.cmds at the new list's indices.
    bool same_shape = ov == nv && oi == ni && int(o.cmds.size()) == n->CmdBuffer.Size;
    for (int k = 0; same_shape && k < n->CmdBuffer.Size; ++k) {
      const DrawnLists::Cmd& a = o.cmds[size_t(k)];
      const ImDrawCmd& b = n->CmdBuffer[k];
      same_shape = a.vtx_offset == b.VtxOffset && a.idx_offset == b.IdxOffset && a.count == b.ElemCount &&
                   a.callback == b.UserCallback && a.data == b.UserCallbackData;
    }
    // Without a pairing, every drawing command of this list counts as changed; the other lists are
    // still compared on their own.
    if (!same_shape) {
      for (const DrawnLists::Cmd& c : o.cmds)
        if (!c.callback) got.Add(old_box(c));
      for (const ImDrawCmd& c : n->CmdBuffer)
        if (!c.UserCallback) got.Add(new_box(c));
      continue;
    }
    // A quick way out for an unchanged list. Clips and textures live in the commands and not in
    // these buffers, so equal bytes alone do not prove equal pixels.
    if (std::memcmp(o.vtx.data(), n->VtxBuffer.Data, size_t(nv) * sizeof(ImDrawVert)) == 0 &&
        std::memcmp(o.idx.data(), n->IdxBuffer.Data, size_t(ni) * sizeof(ImDrawIdx)) == 0) {
      bool cmds_same = true;
      for (int k = 0; cmds_same && k < n->CmdBuffer.Size; ++k)
        cmds_same = SameClip(o.cmds[size_t(k)].clip, n->CmdBuffer[k].ClipRect) &&
                    o.cmds[size_t(k)].texture == n->CmdBuffer[k].TextureId;
      if (cmds_same) continue;
    }
    // The same shape: the triangles that changed, old and new.
    for (int k = 0; k < n->CmdBuffer.Size; ++k) {
      const DrawnLists::Cmd& a = o.cmds[size_t(k)];
      const ImDrawCmd& b = n->CmdBuffer[k];
      if (b.UserCallback) continue;
      // A new clip can uncover or hide triangles that did not change themselves, so the whole
      // command counts.
      if (!SameClip(a.clip, b.ClipRect) || a.texture != b.TextureId) {
        got.Add(old_box(a));
        got.Add(new_box(b));
        continue;
      }
      // Old and new positions get a box each: a triangle moving from x 10..20 to 50..60 yields 9
      // to 21 and 49 to 61, without the gap between. All changed triangles of one command share
      // these boxes, so two that lie far apart also cover what is between them.
      Box bo, bn;
      for (unsigned t = b.IdxOffset; t + 3 <= b.IdxOffset + b.ElemCount && int(t + 3) <= ni; t += 3) {
        bool changed = false;
        for (unsigned e = 0; e < 3 && !changed; ++e) {
          const ImDrawIdx io = o.idx[t + e], in = n->IdxBuffer[int(t + e)];
          const unsigned vo = a.vtx_offset + io, vn = b.VtxOffset + in;
          // The range tests come before SameVertex so that it never reads past either buffer; a
          // vertex out of range counts as a change.
          changed = io != in || int(vo) >= ov || int(vn) >= nv || !SameVertex(o.vtx[vo], n->VtxBuffer[int(vn)]);
        }
        if (!changed) continue;
        for (unsigned e = 0; e < 3; ++e) {
          const unsigned vo = a.vtx_offset + o.idx[t + e], vn = b.VtxOffset + n->IdxBuffer[int(t + e)];
          if (int(vo) < ov) bo.Add(o.vtx[vo].pos);
          if (int(vn) < nv) bn.Add(n->VtxBuffer[int(vn)].pos);
        }
      }
      auto clipped = [](Box x, const ImVec4& c) {
        if (x.Empty()) return x;
        x.x0 = std::max(x.x0, c.x);
        x.y0 = std::max(x.y0, c.y);
        x.x1 = std::min(x.x1, c.z);
        x.y1 = std::min(x.y1, c.w);
        return x;
      };
      got.Add(clipped(bo, a.clip));
      got.Add(clipped(bn, b.ClipRect));
    }
  }
  // An empty result is still a success: nothing changed, and the framebuffer's pixels stand.
  out = std::move(got.rects);
  MergeRects(out, max_rects);
  return true;
}

void MergeRects(std::vector<RedrawRect>& rects, int max_rects) {
  // An empty rectangle must not reach Union, which would stretch to its corner: one at 0,0 joined
  // with x 100 to 110 would give 0 to 110.
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const RedrawRect& r) { return r.Empty(); }),
              rects.end());
  // Overlaps first: a pixel drawn in two passes would be blended twice.
  for (bool merged = true; merged;) {
    // Each union starts the search again, since the grown rectangle may now reach ones already
    // passed: x ranges 0 to 10, 30 to 40 and 5 to 35, on the same rows, first give 0 to 35 and
    // then 0 to 40. Every union removes a rectangle, so this ends.
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (Overlap(rects[i], rects[j])) {
          rects[i] = Union(rects[i], rects[j]);
          rects.erase(rects.begin() + long(j));
          merged = true;
          break;
        }
  }
  // At least one is allowed even for a max_rects of zero or less, so the body always has two
  // rectangles to pair.
  while (int(rects.size()) > std::max(1, max_rects)) {
    size_t bi = 0, bj = 1;
    float best = 1e30f;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        // The cost is the area the union adds. Two 10 by 10 squares at x 0 and 20 in one row give
        // 300 - 200 = 100; at x 0 and 100 they give 1100 - 200 = 900, so the near pair goes first.
        const float cost = Union(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
        if (cost < best) {
          best = cost;
          bi = i;
          bj = j;
        }
      }
    rects[bi] = Union(rects[bi], rects[bj]);
    rects.erase(rects.begin() + long(bj));
    // The union may now overlap others.
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t j = 0; j < rects.size(); ++j)
        if (j != bi && Overlap(rects[bi], rects[j])) {
          rects[bi] = Union(rects[bi], rects[j]);
          rects.erase(rects.begin() + long(j));
          // Erasing an earlier element moves the grown rectangle down by one.
          if (j < bi) --bi;
          merged = true;
          break;
        }
    }
  }
}

ClippedDrawData::ClippedDrawData() = default;
ClippedDrawData::~ClippedDrawData() = default;

ImDrawData* ClippedDrawData::Build(const ImDrawData* d, const RedrawRect& r, const OnceCallbacks& once) {
  data_ = *d;
  while (int(lists_.size()) < d->CmdListsCount) lists_.push_back(std::make_unique<ImDrawList>(nullptr));
  pointers_.clear();
  data_.TotalIdxCount = 0;
  data_.TotalVtxCount = 0;
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList* l = d->CmdLists[i];
    ImDrawList* o = lists_[size_t(i)].get();
    // The vertices are copied whole, so the indices and VtxOffset kept below still point at the
    // right ones.
    o->VtxBuffer = l->VtxBuffer;
    o->IdxBuffer.resize(0);
    o->CmdBuffer.resize(0);
    o->Flags = l->Flags;
    Box last_drawn;
    for (const ImDrawCmd& c : l->CmdBuffer) {
      if (c.UserCallback) {
        if (Once(once, c.UserCallback)) {
          // Only where the drawing it reads back is drawn this turn.
          if (last_drawn.Empty() || last_drawn.x0 < r.x0 - 1.0f || last_drawn.x1 > r.x1 + 1.0f ||
              last_drawn.y0 < r.y0 - 1.0f || last_drawn.y1 > r.y1 + 1.0f)
            continue;
        }
        // Callbacks outside the once list are kept in every rectangle, at their place between the
        // commands, since they may set state that the following commands need.
        ImDrawCmd k = c;
        k.IdxOffset = unsigned(o->IdxBuffer.Size);
        o->CmdBuffer.push_back(k);
        continue;
      }
      // Worked out before the clip test can skip the command, so that a callback after it is
      // judged against this drawing and not an earlier one.
      last_drawn = CommandBox(l->VtxBuffer, l->IdxBuffer, l->VtxBuffer.Size, l->IdxBuffer.Size, c.VtxOffset,
                              c.IdxOffset, c.ElemCount, c.ClipRect);
      ImVec4 clip(std::max(c.ClipRect.x, r.x0), std::max(c.ClipRect.y, r.y0), std::min(c.ClipRect.z, r.x1),
                  std::min(c.ClipRect.w, r.y1));
      if (clip.z <= clip.x || clip.w <= clip.y) continue;
      const int start = o->IdxBuffer.Size;
      for (unsigned t = c.IdxOffset; t + 3 <= c.IdxOffset + c.ElemCount && int(t + 3) <= l->IdxBuffer.Size; t += 3) {
        const unsigned a = c.VtxOffset + l->IdxBuffer[int(t)], b = c.VtxOffset + l->IdxBuffer[int(t + 1)],
                       e = c.VtxOffset + l->IdxBuffer[int(t + 2)];
        const int nv = l->VtxBuffer.Size;
        if (int(a) >= nv || int(b) >= nv || int(e) >= nv) continue;
        if (!Touches(l->VtxBuffer[int(a)], l->VtxBuffer[int(b)], l->VtxBuffer[int(e)], r)) continue;
        // These indices leave out c.VtxOffset, which the copied command still carries.
        o->IdxBuffer.push_back(l->IdxBuffer[int(t)]);
        o->IdxBuffer.push_back(l->IdxBuffer[int(t + 1)]);
        o->IdxBuffer.push_back(l->IdxBuffer[int(t + 2)]);
      }
      const int n = o->IdxBuffer.Size - start;
      if (n == 0) continue;
      // Kept triangles are packed together, so each command points at its own run: a first one
      // with two triangles gets offset 0 and count 6, and the next starts at 6.
      ImDrawCmd k = c;
      k.ClipRect = clip;
      k.IdxOffset = unsigned(start);
      k.ElemCount = unsigned(n);
      o->CmdBuffer.push_back(k);
    }
    data_.TotalIdxCount += o->IdxBuffer.Size;
    data_.TotalVtxCount += o->VtxBuffer.Size;
    pointers_.push_back(o);
  }
  data_.CmdLists = pointers_.data();
  data_.CmdListsCount = int(pointers_.size());
  return &data_;
}

// Remembers the draw target bound before, for End. Missing GL functions or an incomplete
// framebuffer set failed_, so later calls return false at once; a bad size fails only this call.
bool InterfaceFramebuffer::Begin(int width, int height) {
  fresh_ = false;
  if (failed_ || width <= 0 || height <= 0) return false;
  if (!glGenFramebuffers_ext || !glBindFramebuffer_ext || !glFramebufferTexture2D_ext || !glBlitFramebuffer_ext ||
      !glCheckFramebufferStatus_ext || !glGenTextures_ext || !glTexImage2D_ext) {
    failed_ = true;
    return false;
  }
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  target_ = GLuint(target);
  if (!fbo_ || width != w_ || height != h_) {
    Release();
    GLint old_tex = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_tex);
    glGenTextures_ext(1, &texture_);
    glBindTexture_ext(GL_TEXTURE_2D, texture_);
    // Unsized and given in the window's own byte order, so the framebuffer's
    // format is the window's: a renderer that compiles a shader for each
    // target format then draws into both with the same shaders.
    glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture_ext(GL_TEXTURE_2D, GLuint(old_tex));
    glGenFramebuffers_ext(1, &fbo_);
    glBindFramebuffer_ext(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D_ext(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (glCheckFramebufferStatus_ext(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glBindFramebuffer_ext(GL_FRAMEBUFFER, target_);
      Release();
      failed_ = true;
      return false;
    }
    w_ = width;
    h_ = height;
    fresh_ = true;
  }
  glBindFramebuffer_ext(GL_FRAMEBUFFER, fbo_);
  return true;
}

void InterfaceFramebuffer::End() {
  glBindFramebuffer_ext(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer_ext(GL_DRAW_FRAMEBUFFER, target_);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  // The scissor test also cuts blits, so left on it could copy only part of the interface.
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer_ext(0, 0, w_, h_, 0, 0, w_, h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer_ext(GL_FRAMEBUFFER, target_);
}

// Zeroes the names and the size so that the next Begin makes everything anew. failed_ stays as it
// is, so a failed setup is not tried again.
void InterfaceFramebuffer::Release() {
  if (fbo_ && glDeleteFramebuffers_ext) glDeleteFramebuffers_ext(1, &fbo_);
  if (texture_ && glDeleteTextures_ext) glDeleteTextures_ext(1, &texture_);
  fbo_ = texture_ = 0;
  w_ = h_ = 0;
}

void InterfaceRedraw::Draw(ImDrawData* data, int fw, int fh, const Turn& t, const OnceCallbacks& once,
                           bool use_framebuffer) {
  const bool into_fb = use_framebuffer && fb_.Begin(fw, fh);
  glViewport(0, 0, fw, fh);
  glClearColor(t.ground.x, t.ground.y, t.ground.z, 1.0f);
  static const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& state = t.state ? *t.state : none;
  const bool same_ground =
      t.ground.x == ground_.x && t.ground.y == ground_.y && t.ground.z == ground_.z && t.ground.w == ground_.w;
  // The comparison of lists runs last, after the cheaper tests. Those cover what the lists cannot
  // show: a fresh framebuffer, another background, a rebuilt atlas or a changed state.
  last_partial_ = into_fb && !fb_.fresh() && same_ground && t.atlas == atlas_ && t.atlas_builds == atlas_builds_ &&
                  state == state_ && ChangedRegions(drawn_, data, t.atlas, once, 8, rects_);
  if (last_partial_) {
    double area = 0;
    for (const RedrawRect& r : rects_) {
      const int x = int(r.x0 - data->DisplayPos.x), y = int(r.y0 - data->DisplayPos.y);
      const int w = int(r.x1 - r.x0), h = int(r.y1 - r.y0);
      glEnable(GL_SCISSOR_TEST);
      // GL counts rows from the bottom: in a framebuffer 720 high, y = 10 and h = 20 give a
      // scissor starting at 690.
      glScissor(x, fh - (y + h), w, h);
      // glClear obeys the scissor, so pixels outside keep the last turn's drawing. Without the
      // clear, translucent parts would blend over their old selves.
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      ImGui_ImplOpenGL3_RenderDrawData(clipped_.Build(data, r, once));
      area += double(w) * h;
    }
    last_share_ = fw > 0 && fh > 0 ? area / (double(fw) * fh) : 1.0;
  } else {
    rects_.clear();
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    last_share_ = 1.0;
  }
  if (!into_fb) {
    drawn_.have = false;
    return;
  }
  fb_.End();
  // Recorded after partial and whole turns alike, since both leave the framebuffer showing all of
  // data.
  drawn_.Take(data);
  state_ = state;
  ground_ = t.ground;
  atlas_ = t.atlas;
  atlas_builds_ = t.atlas_builds;
}
