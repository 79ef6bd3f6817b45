// The pure views of note images: a wrapping row of tiles under a note (with
// a remove cross on hover) and the modal viewer of one image at full size,
// with the sizes they plan. Shared by the note fields of every panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/shell/session_ui_rect.h"

// One tile, built fresh every frame. `state`: 0 loading, 1 ready, 2 missing,
// 3 unreadable.
struct NoteAttachmentTile {
  const char* name = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t texture = 0;
  int32_t state = 0;
};

// What a drawn row of tiles asks for.
struct NoteAttachmentRowOut {
  int32_t openIndex = -1;
  int32_t removeIndex = -1;
  std::vector<SessionUiRect> imageRects;
  std::vector<SessionUiRect> crossRects;
  SessionUiRect textRect;
};

struct NoteAttachmentViewerModel {
  bool openRequest = false;
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t texture = 0;
  bool failed = false;
};

struct NoteAttachmentViewerOut {
  bool shown = false;
  bool closed = false;
  SessionUiRect window, picture, close;
};

namespace NoteImageRowPlan {
struct Sizes {
  float tile_h = 84, tile_max_w = 150, gap = 8, scale = 1;
};
Sizes SizesAt(float scale);
// A tile's width for an image of width x height in tiles of the given sizes.
float TileWidth(int32_t width, int32_t height, const Sizes& s);
// The picture drawn in it: false when the image's size is unknown.
bool PictureSize(int32_t width, int32_t height, const Sizes& s, float* w, float* h);
// The viewer's picture box for an image within an area; at least 64 a side.
void ViewerBox(int32_t width, int32_t height, float area_w, float area_h, float* w, float* h);
}  // namespace NoteImageRowPlan

// Draws the tiles at the cursor of the current window and fills `out`; the
// text (a refusal) goes under them in the warning colour.
void DrawNoteAttachmentRow(const std::vector<NoteAttachmentTile>& tiles, const std::string& text, float scale,
                           NoteAttachmentRowOut& out, float width, bool crosses);

// The modal viewer; call once per frame while it is open.
NoteAttachmentViewerOut DrawNoteAttachmentViewer(const NoteAttachmentViewerModel& model);

// The last drawn item clipped to the window's clip rectangle; not drawn when
// nothing of it shows.
SessionUiRect NoteDropRectOfLastItem();
