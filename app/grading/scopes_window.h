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

// Draws the Scopes window while it is open, takes the newest results and
// tells the capture whether a scope is on screen.
void DrawScopesWindow(bool playlist_empty);

// What the Scopes window drew last, stamped with the interface frame.
extern ScopesViewOutput g_scopes_last;
extern std::int32_t g_scopes_last_frame;
