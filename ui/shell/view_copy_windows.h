// The interface side of panel copies: the interface scale, the main
// monitor's work area, what the last frames drew of a window, opening a copy
// where its panel stands and drawing every open copy each frame. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/shell/interface_level.h"
#include "ui/shell/view_copies.h"

// The work area of the main monitor; without windows of their own outside
// the main window, the main window's work area.
WindowRect MainMonitorWorkRect();

// The named window as the interface last drew it (nothing before the first frame).
PanelWindowFacts UiWindowFactsByName(const std::string& name);
// True when the window was active in the last frame or the one before and
// is not hidden.
bool UiWindowDrawnRecently(const PanelWindowFacts& facts);

// The view's own panel window was drawn in the last frame, shown and not
// collapsed; `rect` is then its rectangle.
bool ViewOriginalOnScreen(DockView view, WindowRect& rect);

// Opens the next copy of `view` beside its panel (see OpenViewCopyIn).
int OpenViewCopy(DockView view);

// A copy drawn by the last frames, or its stored rectangle.
struct ViewCopyFacts {
  ViewCopy copy;
  std::string name;
  bool drawn = false;
  WindowRect rect;
};
std::vector<ViewCopyFacts> ViewCopiesNow();

struct UiPopupFacts {
  std::string name;
  bool drawn = false;
  WindowRect rect;
};
// Open popups that have a window, in the order they were opened.
std::vector<UiPopupFacts> UiOpenPopups();

struct UiHovered {
  std::string window;  // empty when none
  std::uint32_t id = 0;
  bool wheel_ready = false;  // a wheel turn would edit the control under the pointer
};
UiHovered UiHoveredNow();
std::int64_t UiFrameCount();

// What a copy of `view` shows inside its window; the owning panel installs
// it. `window_name` is the copy's window name.
using ViewCopyContent = std::function<void(const std::string& window_name)>;
void SetViewCopyContent(DockView view, ViewCopyContent content);

// Draws every open copy as a window of its own, once per frame after the
// panels. While the main window is in full screen the copies, which all
// live on it, are skipped (neither drawn nor closed).
void DrawViewCopies(bool main_fullscreen);
