// The essential level's floating toolbar and context line over the viewer.
#pragma once

struct LoopState;
struct PictureView;

// Inside the "Viewport" window, once per frame; nothing at the complete level.
void DrawEssentialViewerToolbarFor(LoopState& st, PictureView* view, float x, float y, float w, float h,
                                   bool has_picture, bool fullscreen);
