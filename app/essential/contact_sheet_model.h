// The contact sheet's pure parts: card cell geometry, the grid and the
// layout-view fit, the decode tier of a card, the frames a card wants, the
// frame a card shows and why, the order in which workers take frames, the
// card label and the "contact-sheet" request reader. No window, no GL.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct CsRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct CsGridInput {
  float origin_x = 0, origin_y = 0;
  float width = 0, height = 0;
  float zoom = 1;
  float pan_x = 0, pan_y = 0;
  int cards = 0;
  float card_w = 220;  // W
  float gap = 24;      // G
  float top = 24;      // T
  float label = 60;    // L
  float aspect = 16.0f / 9.0f;  // R
};

struct CsCellLayout {
  CsRect slot, card, picture, outer, label;
};

// The card's top-left corner (x, y) is in canvas units.
CsCellLayout LayoutContactSheetCell(const CsGridInput& in, float x, float y);

// Columns of the free canvas: at least one.
int CsGridColumns(float canvas_width, float card_w, float gap);
// The grid slot of card i, canvas units.
std::pair<float, float> CsGridSlot(int index, int columns, float card_w, float gap, float top, float label);

// The layout view's fit of n cards into the viewer.
struct CsLayoutFit {
  int columns = 1, rows = 1;
  float card_w = 48;
  float margin_x = 0, margin_y = 0;
};
CsLayoutFit FitContactSheetLayout(int n, float width, float height, float gap, float label);

// Decode tier of a card q = min(card h / source h, card w / source w).
float CsTierForRatio(float q);
// The memory share lowers the tier: 48 bytes a pixel for twelve frames.
float CsTierWithinShare(float tier, int source_w, int source_h, std::uint64_t share_bytes);

// Frames the card asks for, most wanted first, at most 12.
struct CsWantInput {
  int wanted = 0;          // a
  int count = 0;           // frames of the row; 0 unknown
  bool is_movie = true;
  bool scrub = false;      // the scrub pattern
  bool playing = false;
  bool reverse = false;
  int playhead = 0;
  int in = 0, out = -1;    // the playhead's range
  double row_rate = 24, playhead_rate = 24;
};
std::vector<int> CsWantedFrames(const CsWantInput& in);
// The card's frame of playhead frame p (start frames aligned).
int CsCardFrameOfPlayhead(int p, int count, double row_rate, double playhead_rate);
// The scrub step of a movie: 3 below 400 frames, count / 100 otherwise.
int CsScrubStep(int count, bool is_movie);

// Card states.
enum CsCardState : int { kCsExact = 0, kCsLate = 1, kCsMissing = 2, kCsUnreadable = 3, kCsWaiting = 4 };
const char* CsCardStateName(int state);

struct CsFrameChoice {
  int slot = -1;   // the slot shown, -1 none
  int frame = -1;  // the frame shown
  int state = kCsWaiting;
  int lag = 0;
};
// slot_frames: the frame of each slot (-1 empty); missing_before: the missing
// count recorded for each slot's file; stuck: nothing shown for long.
CsFrameChoice ChooseCardFrame(int wanted, int count, const std::vector<int>& slot_frames,
                              const std::vector<int>& missing_before, bool failed, bool stuck, bool scrubbing);

// The order in which workers claim frames: each batch's k-th wanted frame
// before any batch's (k+1)-th. Returns (batch, frame) of the first pick not
// in `claimed` (batch index, frame), or (-1, -1).
std::pair<int, int> CsPickJob(const std::vector<std::vector<int>>& wanted_per_batch,
                              const std::set<std::pair<int, int>>& claimed);

// The trace's picture samples: for each (u, v) the mean R, G, B of the 3 x 3
// pixels around (u x width, v x height), kept inside the picture. RGBA8 rows.
std::vector<std::uint8_t> CsTraceSamples(const std::vector<std::uint8_t>& rgba, int width, int height,
                                         const std::vector<std::pair<float, float>>& points);

// "name · version" from the row's file name, its shot name and version text.
std::string ContactSheetCellLabel(const std::string& file_name, const std::string& version, bool is_movie,
                                  const std::string& shot_name, const std::string& version_name);

struct CsCardSize {
  float width;
  const char* label;
};
const std::vector<CsCardSize>& CsCardSizes();

// One parsed "contact-sheet" request.
struct ContactSheetRequest {
  bool has_open = false, open = false;
  bool has_mode = false, synced = false;
  bool has_card_w = false;
  float card_w = 0;
  bool has_reflow = false, reflow = false;
  bool has_size = false;
  float width = 0, height = 0;
  bool has_zoom = false;
  float zoom = 1;
  bool reset = false;
  int trace = 0;  // 0 none, 1 start, 2 stop
  std::vector<std::pair<float, float>> trace_points;
  std::int64_t trace_max_events = 200000;
  bool trace_read = false;
  bool has_layout_view = false, layout_view = false;
  bool has_layout_clean = false, layout_clean = false;
  bool press_layout_key = false;
  std::string type_text;
};
// False with the refusal text in `error`; nothing of a refused request counts.
bool ParseContactSheetRequest(const nlohmann::json& request, ContactSheetRequest& out, std::string& error);

// Frame rate of a row's (or the session's) rate choice.
double CsRateOfChoice(int choice, float custom);

// The bar along the panel's top: which controls fit, which go to "More".
// Control ids: 0 view segment, 1 size, 2 multi-play, 3 auto-reflow, 4 order,
// 5 view menu, 6 match colours, 7 paint.
struct CsBarInput {
  float available = 0;
  float scale = 1;
  float widths[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // control 1: label + gap + combo
};
struct CsBarItem {
  int id = 0;
  float x = 0, width = 0, y = 0, height = 0;
};
struct ContactSheetBarPlan {
  int level = 0;
  bool overflow = false;
  std::vector<CsBarItem> items;
  std::vector<int> more;
  float more_x = 0, more_y = 0, more_w = 0, more_h = 0;
  float padding = 10, control_h = 36, bar_h = 56;
};
ContactSheetBarPlan PlanContactSheetBar(const CsBarInput& in);

// Order actions over kept positions: reading order (rows within 10 units
// count as one, ordered by x).
std::vector<int> CsReadingOrder(const std::vector<std::pair<float, float>>& positions);

// The selection bar's flow layout: kinds 0 count text, 1 approved, 2 pending,
// 3 not approved, 4 apply order, 5 deselect all (right-aligned on its line).
struct CsSelPlanItem {
  int kind = 0;
  float x = 0, y = 0, width = 0, height = 0;
  int line = 0;
  bool clipped = false;
};
struct CsSelectionPlan {
  std::vector<CsSelPlanItem> items;
  int lines = 1;
  float bar_h = 0;
};
CsSelectionPlan PlanContactSheetSelectionBar(float available, float scale, const float natural[6]);
// "1 shot selected", "3 shots selected".
std::string CsSelectionText(int count);

// The contact sheet's kept view in the session configuration.
struct CsSavedView {
  float card_w = 220;
  bool labels = true, badges = true, storyboard = false, storyboard_mode_1 = false;
};
CsSavedView CsReadSavedView(const nlohmann::json& config);
// Kept card positions by clip path; positions kept before cards were
// centred in their slot ("contact_sheet_layout_centered" missing or false)
// move 12 units left.
std::map<std::string, std::pair<float, float>> CsReadSavedPositions(const nlohmann::json& config);
// The members written back.
nlohmann::json CsSavedViewMembers(const CsSavedView& view, bool reflow,
                                  const std::map<std::string, std::pair<float, float>>& positions);
