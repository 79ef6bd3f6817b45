// The pure views of earlier reviews' notes: the cards of one row (chips,
// verdict, texts, thumbnails, replies, status line and the Show Older / Try
// Again buttons), the marks on a frame ruler, and the full-size picture over
// the window. Each draws its model and returns what the user asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "review/earlier_notes.h"
#include "review/earlier_thumbs.h"
#include "ui/shell/session_ui_rect.h"

struct ImFont;
struct ImDrawList;

struct EarlierNotesViewModel {
  float scale = 1.0f;
  ImFont* body_font = nullptr;
  ImFont* label_font = nullptr;
  const earlier_notes::RowNotes* row = nullptr;
  bool can_show_older = false;
  bool can_retry = false;
  std::function<earlier_notes::ThumbView(const std::string&)> thumb_for;
};

struct EarlierNotesViewOutput {
  bool show_older = false, try_again = false;
  std::string full_path, full_caption;
  std::string fixed_key, fixed_card_id;
  std::vector<SessionUiRect> fixed_rects;
  float scroll_shift = 0;
  std::string message;
  SessionUiRect message_rect, show_older_rect, try_again_rect;
  std::vector<SessionUiRect> card_rects, thumb_rects, replies_rects;
  int replies_drawn = 0;
  int cards_clipped = 0;
};

// The status line under the cards of a row (null: no record yet).
std::string EarlierNotesStatusMessage(const earlier_notes::RowNotes* row);
// "Earlier notes", with the count once a page came: "Earlier notes (12)",
// "Earlier notes (20+)" while more wait with the client.
std::string EarlierNotesTitle(const earlier_notes::RowNotes* row);

EarlierNotesViewOutput DrawEarlierNotesBody(const EarlierNotesViewModel& model, float width);

namespace EarlierNotesViewDetail {
void Wrapped(const std::string& text, float x, float width, std::uint32_t colour);
}

// Marks at first <= frame < first + count; true when one showed its tooltip.
bool DrawEarlierRulerMarks(ImDrawList* dl, const std::vector<earlier_notes::RulerMark>* marks, std::int64_t first,
                           std::int64_t count, double frames_per_width, float left, float width, float top,
                           float bottom, float scale, bool tooltips_allowed, std::vector<SessionUiRect>* rects);

struct EarlierFullPictureModel {
  float scale = 1.0f;
  int state = 0;  // 0 none, 1 loading, 2 ready, 3 failed
  std::uint32_t texture = 0;
  int width = 0, height = 0;
  std::string caption;
};

struct EarlierFullPictureOutput {
  bool close = false;
  bool open = true;
  SessionUiRect image_rect, close_rect;
};

// The picture fitted into the area, never enlarged: x, y, w, h.
struct EarlierFit {
  float x = 0, y = 0, w = 0, h = 0;
};
EarlierFit EarlierFullPictureFit(float area_cx, float area_cy, float area_w, float area_h, int width, int height);

// Drawn inside the full-window modal; a click anywhere or Escape closes it.
EarlierFullPictureOutput DrawEarlierFullPictureContent(const EarlierFullPictureModel& model);
