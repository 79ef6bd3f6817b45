// While a review plays, most of the window stays as it was: the picture, the
// playhead and a few readouts change from one turn to the next. A software
// renderer pays for every pixel it draws, so the interface is drawn into a
// framebuffer of its own that keeps the last turn's pixels (a window's back
// buffer need not keep them), and a turn may redraw only where it can
// differ from the last one drawn:
//  - where the interface's triangles changed, at their old and new places;
//  - wherever any texture but the font atlas is shown (the picture, the
//    thumbnails, the icons), since a texture can be written without the draw
//    data changing.
// Each such rectangle is cleared and every command that reaches it is drawn
// again, clipped to it, in the order of a whole drawing; the framebuffer is
// then copied whole to the window. UI thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Counts the rebuilds of the interface's font atlas (its texture is written
// again, maybe under the same name).
void NoteFontAtlasBuilt();
std::uint64_t FontAtlasBuilds();

// Interface coordinates, whole pixels; x1 and y1 are past the last pixel.
struct RedrawRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  float Area() const { return Empty() ? 0.0f : (x1 - x0) * (y1 - y0); }
};

// What one turn drew, kept to compare the next turn with.
struct DrawnLists {
  struct Cmd {
    ImVec4 clip;
    ImTextureID texture = nullptr;
    unsigned vtx_offset = 0, idx_offset = 0, count = 0;
    ImDrawCallback callback = nullptr;
    void* data = nullptr;
  };
  struct List {
    std::string name;
    std::vector<ImDrawVert> vtx;
    std::vector<ImDrawIdx> idx;
    std::vector<Cmd> cmds;
  };
  std::vector<List> lists;
  ImVec2 display_pos, display_size, scale;
  bool have = false;

  void Take(const ImDrawData* d);
};

// Callbacks that must run once a turn, right after the drawing before them
// (a read-back of what that drawing left): in a partial turn they run only in
// the rectangle that holds that drawing, which is always redrawn.
using OnceCallbacks = std::vector<ImDrawCallback>;

// The rectangles where `now` may differ from `before` (disjoint, at most
// `max_rects`, inside the display), with `atlas` the font texture. False
// when the whole window must be drawn: nothing drawn before, or lists
// added, removed or reordered, or another display rectangle or scale.
bool ChangedRegions(const DrawnLists& before, const ImDrawData* now, ImTextureID atlas, const OnceCallbacks& once,
                    int max_rects, std::vector<RedrawRect>& out);

// Grows overlapping rectangles into one until none overlap, then merges the
// pair that costs the least new area until at most `max_rects` remain.
void MergeRects(std::vector<RedrawRect>& rects, int max_rects);

// The part of a frame's draw data that draws inside one rectangle: every
// command clipped to it, with only the triangles that may touch it.
class ClippedDrawData {
 public:
  ClippedDrawData();
  ~ClippedDrawData();
  ImDrawData* Build(const ImDrawData* d, const RedrawRect& r, const OnceCallbacks& once);

 private:
  std::vector<std::unique_ptr<ImDrawList>> lists_;
  std::vector<ImDrawList*> pointers_;
  ImDrawData data_;
};

// The framebuffer the interface is drawn into, copied to the window after
// each drawing. Begin binds it (made or resized as needed); false when it
// cannot be made, and the caller draws to the window as before.
class InterfaceFramebuffer {
 public:
  bool Begin(int width, int height);
  // Copies it to the framebuffer bound at Begin (the window's) and binds
  // that again.
  void End();
  void Release();
  // Made or resized by the last Begin: its pixels are undefined.
  bool fresh() const { return fresh_; }

 private:
  unsigned fbo_ = 0, texture_ = 0, target_ = 0;
  int w_ = 0, h_ = 0;
  bool failed_ = false;
  bool fresh_ = false;
};

// One turn's drawing of the interface: into the framebuffer, whole or only
// where it changed, then copied to the window. Without a framebuffer it
// draws whole to the window, as a plain back end does.
class InterfaceRedraw {
 public:
  struct Turn {
    ImVec4 ground;                    // the colour under every window
    ImTextureID atlas = nullptr;      // the font texture
    std::uint64_t atlas_builds = 0;   // FontAtlasBuilds()
    const std::vector<std::uint8_t>* state = nullptr;  // what else the drawing reads (the viewer's state)
  };
  // `use_framebuffer` false draws whole to the window (before the first
  // picture is on screen, whose road the framebuffer's copy would lengthen).
  void Draw(ImDrawData* data, int width, int height, const Turn& turn, const OnceCallbacks& once,
            bool use_framebuffer = true);
  bool last_partial() const { return last_partial_; }
  double last_share() const { return last_share_; }  // of the window drawn by the last Draw
  const std::vector<RedrawRect>& last_rects() const { return rects_; }

 private:
  InterfaceFramebuffer fb_;
  DrawnLists drawn_;
  ClippedDrawData clipped_;
  std::vector<RedrawRect> rects_;
  std::vector<std::uint8_t> state_;
  ImVec4 ground_;
  ImTextureID atlas_ = nullptr;
  std::uint64_t atlas_builds_ = 0;
  bool last_partial_ = false;
  double last_share_ = 1.0;
};
