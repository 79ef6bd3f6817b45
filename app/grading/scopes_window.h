// The main loop's side of the scopes: the capture callback placed right after
// the viewer picture, the picture pixel and visible columns sampled for the
// scope readout, and the Scopes window itself. UI thread, one call each per
// frame.
#pragma once

#include <cstdint>
#include <memory>

#include "render/scopes_view.h"

struct FrameData;

// The frame of track A on screen this pass (null when none).
void NoteShownFrameA(const std::shared_ptr<FrameData>& frame);
const std::shared_ptr<FrameData>& ShownFrameA();
// The colour of the shown picture A at (u, v) (0..1, flips already applied)
// as the viewer shows it, graded; false without a decoded frame there.
bool ShownPictureColourAt(float u, float v, float out_rgb[3], int reader_kind);

// Called inside the viewer window right after the picture item was drawn:
// hands the picture to the capture when a scope is on screen, and samples
// the hovered pixel and the visible columns.
void ScopesAfterViewerPicture(bool flip_h, bool flip_v);

// A panel drawn in this frame that shows measurements of the picture (the
// colour panel's histograms and scope block) asks for these scope bits; the
// request lasts for the frame.
void RequestScopesForPanel(std::uint32_t bits);

// When the capture needs a turn of its own (GLFW seconds), or -1 for none: a
// readback in flight is collected a sixtieth of a second later, a changed
// picture is taken once the rate limit allows. While playing, every turn
// brings a new picture anyway and the capture rides on those turns.
struct CaptureWakeFacts {
  double now = 0.0;
  bool playing = false;
  bool busy = false;             // a readback in flight or the worker computing
  bool picture_changed = false;  // the picture differs from the last one captured
  double last_capture = -1e30;
  double hz_max = 15.0;
};
double CaptureWakeAt(const CaptureWakeFacts& f);

// Draws the Scopes window while it is open, takes the newest results and
// tells the capture whether a scope is on screen.
void DrawScopesWindow(bool playlist_empty);

// What the Scopes window drew last, stamped with the interface frame.
extern ScopesViewOutput g_scopes_last;
extern std::int32_t g_scopes_last_frame;
