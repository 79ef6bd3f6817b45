// Panel copies in windows of their own: the table of dockable views, the
// list of open copies, their window names and where a new copy opens. Pure
// code; the interface side (drawing the copies, reading the windows of the
// last frame) is in view_copy_windows.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DockView : std::int32_t {
  MediaSession = 0,
  Inspector = 1,
  Timeline = 2,
  ContactSheet = 3,
  ReviewSession = 4,
  SessionReview = 5,
  Chat = 6,
  Console = 7,
  Viewport = 8,
};

inline constexpr int kDockViewCount = 9;
inline constexpr int kMaxCopiesPerView = 4;

struct DockViewRow {
  const char* title;  // the panel window's name
  const char* key;    // automation key, also used in copy names
  bool copyable;
  float default_w, default_h;  // a copy's size at scale 1
  float min_w, min_h;
};

// The row of a view; views outside 0 to 8 get the viewport's row.
const DockViewRow& DockViewRowOf(DockView view);
// Exact, case-sensitive match of one of the nine keys; `view` is left alone otherwise.
bool DockViewFromKey(std::string_view key, DockView& view);
// "Console (Copy 2)".
std::string ViewCopyWindowName(DockView view, int number);
// The reverse of ViewCopyWindowName: a title of the table, " (Copy ", a
// number 1 to 4 in plain decimal and ")".
bool ParseViewCopyWindowName(std::string_view name, DockView& view, int& number);

struct WindowRect {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// True when `inner` lies wholly inside `outer`, edges included.
bool WindowRectInside(const WindowRect& inner, const WindowRect& outer);

struct ViewCopy {
  DockView view = DockView::MediaSession;
  std::int32_t number = 1;
  bool place_pending = true;  // position and size are applied at the next draw
  WindowRect rect;
};

class ViewCopySet {
 public:
  const std::vector<ViewCopy>& copies() const { return copies_; }
  int CountOf(DockView view) const;
  // The lowest of 1 to 4 that no open copy of `view` uses, 0 when none is free.
  int LowestFreeNumber(DockView view) const;
  ViewCopy& Append(const ViewCopy& copy);
  ViewCopy* Find(DockView view, int number);
  // Removes the first copy with that view and number; the others keep their order.
  bool Close(DockView view, int number);
  // Closes every copy; how many were open.
  int CloseAll();

 private:
  std::vector<ViewCopy> copies_;
};

extern ViewCopySet g_view_copies;
// The window name of a copy that takes the keyboard focus at its next draw.
extern std::string g_view_copy_focus_request;

// The panel's own window as the interface last drew it.
struct PanelWindowFacts {
  bool exists = false;
  bool active_recently = false;  // active this frame or the last
  bool hidden = false;
  bool collapsed = false;
  WindowRect rect;
};

struct CopyPlacement {
  WindowRect rect;
  bool from_original = false;
};

// Where copy `number` of `view` opens: near the panel's own window when it
// is on screen inside `area` (the main monitor's work area), else centred at
// the view's default size; `scale` is the interface scale.
CopyPlacement PlaceViewCopy(DockView view, int number, float scale, const WindowRect& area,
                            const PanelWindowFacts& original);

// Opens the next copy of `view` in `set`, placed by PlaceViewCopy, and logs
// it. The new copy's number, or 0 when none was opened (the viewer, a view
// outside the table, or four copies open).
int OpenViewCopyIn(ViewCopySet& set, DockView view, float scale, const WindowRect& area,
                   const PanelWindowFacts& original);
