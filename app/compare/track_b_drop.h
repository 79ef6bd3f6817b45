// Drops onto track B: files dropped on the empty B side of the picture, and
// playlist rows dragged onto that side or onto the timeline's track-B row;
// with the record of where B was last loaded from for the status reply.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "compare/track_b_drop.h"

class RAMCache;

// Written by the viewer in each frame it draws the empty-B invitation in the
// main window; cleared at the start of every interface frame.
extern ViewportBHint g_viewport_b_hint;
void ClearViewportBHint();

// Interface frame in which a dragged playlist row last hovered a B target.
extern int64_t g_row_over_b_frame;
// The row B was last loaded from (-1 none) and how ("picture_b",
// "track_b_row", "menu", "selection", ...).
extern int32_t g_track_b_from_row;
extern std::string g_track_b_from_row_how;

bool DropPointOnEmptyViewportB(float x, float y);
// A screen point well inside the empty B side (for drops sent over
// automation); false when the invitation is not on screen.
bool EmptyViewportBDropPoint(float* x, float* y);

// 0 none, 1 the timeline's track-B row, 2 the picture's B side.
enum class RowDropTarget : int { None = 0, TrackBRow = 1, PictureB = 2 };

struct ImVec2;
// Drop target for a dragged playlist row over rect [x0,y0,x1,y1], highlighted
// as the polygon `points` when it has more than two; the row on delivery,
// else -1.
int32_t AcceptPlaylistRowAsB(const char* id, float x0, float y0, float x1, float y1, RowDropTarget target,
                             const ImVec2* points, int count);

// The viewer's turn after the invitation: a row dragged onto B's side of the
// picture is put on B.
void PictureBRowDropStep(RAMCache& cache, const std::function<void(bool)>& ab_mode);

// The "from_playlist" member of the status reply's "track_b" object.
nlohmann::json TrackBFromPlaylistJson(RAMCache* cache);
