// A turn that would put on screen exactly what is there already need not
// draw it again. A paused player wakes once a second (the wait's safety
// time-out), at the times its interface asked for, and for every frame a
// background fill puts into the cache; drawing the same picture again costs a
// software renderer tens of milliseconds of processor each time. A turn keeps
// the picture on screen only when its wait ended by those reasons alone
// (never by input, a command, a thumbnail or another worker's result, which
// may write textures), nothing was written to a texture the viewer shows,
// the window system asked for no redraw, and the interface's draw data with
// the viewer's grade state is byte for byte the last one drawn. UI thread
// only.
#pragma once

#include <cstdint>
#include <vector>

struct ImDrawData;
struct GLFWwindow;

struct TurnFacts {
  std::uint32_t wake_bits = 0;  // the reasons that ended the wait (RedrawLogic::WakeBit)
  bool playing = false;
  bool textures_written = false;  // an upload, or a drained frame that may be on screen
  bool exposed = false;           // the window system asked for a redraw
  int framebuffer_w = 0, framebuffer_h = 0;
};

class PresentSkip {
 public:
  // Decides for this turn from its facts and the bytes of what it would draw
  // (DrawBytes); remembers what is drawn.
  bool KeepOnScreen(const TurnFacts& facts, const std::vector<std::uint8_t>& draw_bytes);
  std::uint64_t kept() const { return kept_; }

 private:
  std::vector<std::uint8_t> last_;
  bool have_ = false;
  int last_w_ = 0, last_h_ = 0;
  std::uint64_t kept_ = 0;
};

// Notes the window system's requests to redraw the window (an exposed or
// resized window whose contents it did not keep); TakeWindowExposed reports
// and clears them.
void WatchWindowExposure(GLFWwindow* window);
bool TakeWindowExposed();

// The bytes of a frame's draw data (vertices, indices, commands with their
// textures, clips and callbacks, the display rectangle), then `extra`.
void DrawBytes(const ImDrawData* data, const std::vector<std::uint8_t>& extra, std::vector<std::uint8_t>& out);
