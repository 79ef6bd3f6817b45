// The contact-sheet canvas: cards laid out in the "Contact Sheet 2D" window
// or fitted into the viewer, their pictures from the rings, the status popup,
// clicks, double-clicks and drags, and the last-drawn record the status
// block reads. UI thread only.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/essential/contact_sheet.h"
#include "app/essential/contact_sheet_card_parts.h"
#include "app/essential/contact_sheet_storyboard.h"
#include "app/essential/contact_sheet_paint.h"
#include "app/essential/contact_sheet_quick_grade.h"
#include "app/essential/contact_sheet_views.h"
#include "app/core/log.h"
#include "render/grade_state.h"
#include "color/grading_params.h"
#include "app/playback_globals.h"
#include "app/prefs/session_config_keys.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_reorder.h"
#include "playlist/row_status.h"
#include "render/grading_shader.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/theme_palette.h"

namespace {

// Space between cards and above the first row, in canvas units before zoom. A slot's x is kGap / 2
// + column * (card width + kGap), its y kTop + row * (0.5625 * card width + label band + kGap);
// dragging, resizing and the grid lines all rely on these two formulas.
constexpr float kGap = 24.0f;
constexpr float kTop = 24.0f;
// Indexed by a row's status value: 0, 1, 2. The popup passes its loop index on as the status, so
// this order can't change alone.
const char* const kStatusWords[3] = {"Pending", "Approved", "Not Approved"};

// A rectangle in screen coordinates for the status block. While drawn is false, J turns it into
// null rather than into a rectangle of zeros.
struct UiRect {
  bool drawn = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
UiRect Rect(const CsRect& r) { return {true, r.x0, r.y0, r.x1, r.y1}; }
UiRect Rect(ImVec2 a, ImVec2 b) { return {true, a.x, a.y, b.x, b.y}; }
nlohmann::json J(const UiRect& r) {
  if (!r.drawn) return nullptr;
  return nlohmann::json::array({r.x0, r.y0, r.x1, r.y1});
}

// What one card looked like the last time it was drawn. frame_shown stays -1 when no picture was
// there to draw, and parts is true only when the pill and grade button were laid out, which the
// clean viewer layout leaves out.
struct UiCard {
  int frame_drawn = -1;
  int frame_shown = -1;
  bool scrubbing = false;
  bool parts = false;
  UiRect thumb, cell, picture, ground, pill, badge, grade, card;
  std::string badge_text, state, tag, label;
  int wanted = -1;
};

// The last-drawn record of the whole sheet. Each group carries the ImGui frame it was written in,
// and the status block reports a group only while that frame is recent, so nothing here needs
// clearing when a panel closes.
struct UiRecord {
  std::map<int, UiCard> cards;
  int grid_frame = -1;
  float zoom = 1, pan_x = 0, pan_y = 0, col_w = 0, row_h = 0, card_w = 0, label = 0;
  int cols = 0;
  std::vector<float> lines_x, lines_y;
  int layout_frame = -1;
  CsLayoutFit fit;
  UiRect layout_rect;
  std::string host;
  int popup_frame = -1;
  int popup_row = -1;
  UiRect popup_items[3];
  float bg[4] = {0, 0, 0, 1};
  UiRect window;
  int window_frame = -1;
  int bar_frame = -1;
  bool sel_drawn = false;
  int sel_lines = 0;
  UiRect sel_rect, sel_items[6];
  UiRect bar, more;
  UiRect controls[8];
  // Ids of the controls that didn't fit and went into the "..." menu. The ids are the same as the
  // indexes of controls and kBarKeys.
  std::vector<int> in_more;
  float bar_h = 0;
  UiRect segments[3];
  // The classic theme's tool row and its items by label.
  int row_frame = -1;
  UiRect row;
  std::map<std::string, UiRect> row_items;
  // The bar's open menus: item label to rectangle, for automation.
  int menu_frame = -1;
  std::map<std::string, UiRect> menu_items;
};
UiRecord g_ui;

int g_status_popup_row = -1;
bool g_status_popup_open_now = false;
std::map<std::string, int> g_last_scrubbed;  // by path
// The grid that g_cs_positions was last laid out for. DrawCanvas needs it to work out which slot a
// kept position meant before the card size or label band changed.
CsGridInput g_prev_grid;
bool g_has_prev_grid = false;
// Path of the card being dragged, empty when there is no drag. It also works as a switch: while it
// is set, kept positions aren't converted to a new card size, g_prev_grid isn't updated and the
// view isn't saved.
std::string g_drag_path;
// Where each moving card stood when the drag began, by path. On release these are the places given
// to the cards that get pushed out of a slot.
std::map<std::string, std::pair<float, float>> g_drag_old;
// Selection changes that a press asks for but which wait for the release, so that a press that
// turns into a drag can cancel them. -1 means none.
int g_pending_deselect = -1, g_pending_single = -1;

bool Recent(int frame) { return frame >= 0 && ImGui::GetFrameCount() - frame <= 2; }

// The item just drawn inside one of the canvas's menus.
void NoteMenuItem(const char* label) {
  // The first item noted in a frame empties the map, so items of a menu that has closed in the
  // meantime don't linger beside those of the one now open.
  if (g_ui.menu_frame != ImGui::GetFrameCount()) {
    g_ui.menu_frame = ImGui::GetFrameCount();
    g_ui.menu_items.clear();
  }
  g_ui.menu_items[label] = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// Storyboard choices: 0 the grid, 1 all clips unfolded, 2 the active clip.
int ViewChoice() { return !g_cs_temporal_mode ? 0 : g_cs_storyboard_mode == 1 ? 2 : 1; }
void SetViewChoice(int choice) {
  g_cs_temporal_mode = choice != 0;
  // Going back to the grid leaves the storyboard variant as it was, so switching the storyboard on
  // again through the classic theme's check box returns to the same variant.
  if (choice != 0) g_cs_storyboard_mode = choice == 2 ? 1 : 0;
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

// "Slices per Clip" and its counts (only while the storyboard is on).
void SlicesMenu() {
  if (!g_cs_temporal_mode) return;
  // The entry itself is on screen whether or not its submenu is open, so its rectangle is noted
  // before the early return. ImGui wants EndMenu only when BeginMenu returned true.
  const bool open = ImGui::BeginMenu("Slices per Clip");
  NoteMenuItem("Slices per Clip");
  if (!open) return;
  for (int n : CsSliceCounts()) {
    char b[48];
    if (n == 3) std::snprintf(b, sizeof b, "3 Slices (Head / Mid / Tail)");
    else std::snprintf(b, sizeof b, "%d Slices", n);
    if (ImGui::MenuItem(b, nullptr, g_cs_temporal_slices == n)) g_cs_temporal_slices = n;
    NoteMenuItem(b);
  }
  ImGui::EndMenu();
}

std::string FileName(const std::string& path) {
  const std::size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

// Font size that follows the zoom between two limits. For the name label (12, 8.4, 14.4, 0.7,
// 1.2), zoom 1 gives 12, zoom 0.5 gives 8.4 and zoom 2 gives 14.4. The limits equal base * at_low
// and base * at_high, so the size doesn't jump where they set in.
float FontFor(float zoom, float base, float low, float high, float at_low, float at_high) {
  if (zoom <= at_low) return low;
  if (zoom > at_high) return high;
  return base * zoom;
}

// A row keeps its own settings once it has been on screen; only a grade
// that changes the picture marks its card as graded.
bool RowGraded(const PlaylistItem& row) {
  if (!row.has_saved_settings) return false;
  // Relies on the ColorStage values from WhiteBalance to Gamma being consecutive; a stage placed
  // outside that range isn't looked at.
  for (int st = static_cast<int>(ColorStage::WhiteBalance); st <= static_cast<int>(ColorStage::Gamma); ++st)
    if (!ColorStageIsNeutral(row.grading, static_cast<ColorStage>(st))) return true;
  return false;
}

void SetRowGrade(int row, const GradingParams& grade) {
  {
    // The index is checked under the same lock that covers the write, since callers work from an
    // earlier copy of the rows and the playlist may have become shorter. A row that is gone is
    // left out silently.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || row >= static_cast<int>(g_playlist.size())) return;
    g_playlist[static_cast<std::size_t>(row)].grading = grade;
    // Without this flag RowGraded would report the row as ungraded whatever its grade holds.
    g_playlist[static_cast<std::size_t>(row)].has_saved_settings = true;
  }
  // The row on screen: the viewer's live grade follows in the same frame.
  if (row == g_current_playlist_idx.load()) {
    gdata.grade_a = grade;
    g_grading_set_externally.store(true);
  }
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

}  // namespace

// Makes the file-local SetRowGrade reachable from outside, for instance for the auto-match, so
// that each grade change takes the same path through the lock, the live viewer grade and the
// redraw.
void ContactSheetSetRowGrade(int row, const GradingParams& grade) { SetRowGrade(row, grade); }

namespace {

// What DrawCanvas works out once for a pass and all cards share. shared_u is the pointer's place
// across the hovered picture, 0 at its left edge and 1 at its right, and has a meaning only while
// shared_scrub is true.
struct CardContext {
  const ContactSheetHost* host;
  const std::vector<PlaylistItem>* rows;
  CsGridInput grid;
  int columns = 1;
  bool in_viewer = false;
  int current = -1;
  int shared_scrub_u_frame = -1;
  bool shared_scrub = false;
  float shared_u = 0;
  ImDrawList* dl = nullptr;
  CsRect clip;
};

void DrawWaitingSign(ImDrawList* dl, const CsRect& r, float zoom) {
  float d, rad;
  if (zoom <= 0) d = 9, rad = 2.5f;
  else if (zoom < 0.5f) d = 4.5f, rad = 1.25f;
  else d = 9 * std::min(zoom, 2.0f), rad = 2.5f * std::min(zoom, 2.0f);
  const float w = r.x1 - r.x0, h = r.y1 - r.y0;
  // A card too narrow for the three dots gets them squeezed in: 20 pixels wide at zoom 1 is less
  // than the 23 needed, so the spacing becomes 5 and the radius about 1.7.
  if (w < 2 * d + 2 * rad) d = w / 4, rad = d / 3;
  if (h < 2 * rad) rad = h / 2;
  const ImVec4 a = ThemeVec4(ThemeRole::accent);
  const ImU32 col = ImGui::GetColorU32(ImVec4(a.x, a.y, a.z, 140.0f / 255.0f));
  const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  for (int i = -1; i <= 1; ++i) dl->AddCircleFilled(ImVec2(cx + i * d, cy), rad, col, 12);
}

// Draws one card in a fixed order: place it, skip it if out of sight, pick the wanted frame F,
// ready its ring, choose the best picture the ring holds, paint, then submit the buttons and
// handle selection and dragging. The status record is filled along the way.
void DrawCard(CardContext& cx, int i) {
  const PlaylistItem& row = (*cx.rows)[static_cast<std::size_t>(i)];
  const ContactSheetHost& host = *cx.host;
  const float W = cx.grid.card_w, z = cx.grid.zoom;
  std::pair<float, float> pos;
  // The viewer and the reflowing grid derive the place from the row index; only the free layout
  // reads kept positions, and a row without one isn't drawn.
  if (cx.in_viewer || g_cs_reflow_grid) {
    pos = CsGridSlot(i, cx.columns, W, cx.grid.gap, cx.grid.top, cx.grid.label);
  } else {
    const auto it = g_cs_positions.find(row.path);
    if (it == g_cs_positions.end()) return;
    pos = it->second;
  }
  const CsCellLayout cell = LayoutContactSheetCell(cx.grid, pos.first, pos.second);
  // Cards outside the canvas leave before their ring is prepared, so they ask for no frames and
  // count no draws. Their status record isn't renewed either and soon drops out of the reply.
  // PushID comes after this return, which keeps it paired with the PopID at the end.
  if (cell.outer.x1 < cx.clip.x0 || cell.outer.x0 > cx.clip.x1 || cell.outer.y1 < cx.clip.y0 ||
      cell.outer.y0 > cx.clip.y1)
    return;
  ImDrawList* dl = cx.dl;
  ImGui::PushID(i);
  const int count = row.duration_frames;
  const bool playing = host.playing && *host.playing;
  const int playhead = host.playhead ? *host.playhead : 0;
  const double row_rate = CsRateOfChoice(row.target_fps_idx, row.custom_fps);
  const double head_rate = cx.current >= 0 && cx.current < static_cast<int>(cx.rows->size())
                               ? CsRateOfChoice((*cx.rows)[cx.current].target_fps_idx, (*cx.rows)[cx.current].custom_fps)
                               : 24.0;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool over_picture = ImGui::IsWindowHovered() && mouse.x >= cell.picture.x0 && mouse.x < cell.picture.x1 &&
                            mouse.y >= cell.picture.y0 && mouse.y < cell.picture.y1;
  int F = 0;
  bool scrub = false, hover_scrub = false;
  if (g_cs_multi_play_sync) {
    // Aligned, the playhead is converted using the clip's length and both rates. Otherwise the
    // frame number is taken as it is and held inside the clip: playhead 250 on a 100-frame clip
    // shows frame 99.
    if (g_align_start_frames.load()) F = CsCardFrameOfPlayhead(playhead, count, row_rate, head_rate);
    else F = count > 0 ? std::clamp(playhead, 0, count - 1) : std::max(0, playhead);
    if (!playing && cx.shared_scrub && count > 0) {
      // The fraction is applied to each clip's own length, so at 0.5 a 48-frame clip shows frame
      // 24 and a 100-frame clip frame 50. At the right edge the product equals count, hence the
      // limit of count - 1.
      int f = std::min(count - 1, std::max(0, static_cast<int>(std::floor(count * cx.shared_u))));
      g_last_scrubbed[row.path] = f;
      const int step = CsScrubStep(count, row.is_video);
      // Rounded down to a multiple of the step, so that small pointer moves keep asking for the
      // same frame: with a step of 4, frame 50 becomes 48. The remembered frame above keeps its
      // exact value.
      F = f / step * step;
      scrub = true;
    }
  } else {
    if (over_picture && count > 0) {
      // The divisor is at least 1, so a picture squeezed to no width can't cause a division by
      // zero.
      const float u = std::clamp((mouse.x - cell.picture.x0) / std::max(1.0f, cell.picture.x1 - cell.picture.x0), 0.0f, 1.0f);
      F = std::min(count - 1, static_cast<int>(std::floor(count * u)));
      g_last_scrubbed[row.path] = F;
      hover_scrub = true;
      // Without multi-play the frame comes from the first of these that applies: the pointer over
      // the picture, the frame last scrubbed on this path, the playhead for the row on screen, and
      // the middle of the clip for the others.
      scrub = true;
    } else if (const auto it = g_last_scrubbed.find(row.path); it != g_last_scrubbed.end()) {
      F = it->second;
    } else {
      F = i == cx.current ? playhead : count / 2;
    }
    // A remembered frame can lie beyond the end if the row's length has changed since, and the
    // playhead can too, so the result is brought back into the clip.
    if (count > 0) F = std::clamp(F, 0, count - 1);
  }
  CsPrepareArgs pa;
  pa.row = &row;
  pa.card_index = i;
  pa.card_w = cell.card.x1 - cell.card.x0;
  pa.card_h = cell.card.y1 - cell.card.y0;
  pa.cards = static_cast<int>(cx.rows->size());
  pa.wanted = F;
  // Without multi-play a card stands still while the viewer plays, so its ring isn't told that it
  // is playing.
  pa.playing = playing && g_cs_multi_play_sync;
  pa.scrub = scrub;
  pa.reverse = host.reverse;
  pa.playhead = playhead;
  pa.in = std::max(0, host.in_point);
  // No out point means the clip's last frame; with an unknown length of 0 this gives -1.
  pa.out = host.out_point >= 0 ? host.out_point : count - 1;
  pa.playhead_rate = head_rate;
  ContactSheetRing& ring = ContactSheetPrepareCell(pa);
  // Both lists follow the order of ring.slots, so the slot number that ChooseCardFrame returns can
  // index the slots directly.
  std::vector<int> frames, missing;
  for (const ContactSheetSlot& s : ring.slots) {
    frames.push_back(s.frame);
    missing.push_back(s.missing_before);
  }
  const CsFrameChoice choice =
      ChooseCardFrame(F, ring.frame_count, frames, missing, ring.failed_frames.count(F) > 0, ring.stuck, scrub);
  const ContactSheetSlot* slot = choice.slot >= 0 ? &ring.slots[choice.slot] : nullptr;
  // Called for each card that gets this far, also when there is nothing to show: frame -1, texture
  // 0 and ordinal 0 then stand for no picture.
  ContactSheetCountDraw(ring, i, F, slot ? choice.frame : -1, choice.state, choice.lag, slot ? slot->texture : 0,
                        slot ? slot->ordinal : 0, ImGui::GetFrameCount(), playhead);

  const bool selected = g_cs_selected_indices.count(i) > 0 || g_cs_selected_idx == i;
  const bool is_current = i == cx.current;
  const bool clean = cx.in_viewer && g_cs_layout_clean;
  UiCard& rec = g_ui.cards[i];
  // Starts from an empty record, so parts that aren't drawn this time, such as a badge that was
  // switched off, don't keep last frame's rectangle.
  rec = UiCard{};
  rec.frame_drawn = ImGui::GetFrameCount();
  rec.cell = Rect(cell.slot);
  rec.picture = Rect(cell.picture);
  rec.thumb = Rect(cell.card);
  rec.wanted = F;
  rec.scrubbing = hover_scrub || (scrub && over_picture);
  rec.state = CsCardStateName(choice.state);
  // Work is left for the workers: the next pass must come to post it.
  if (choice.state != kCsExact && choice.state != kCsUnreadable)
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
  rec.label = ring.label;
  const bool skinned = ContactSheetNotesSkinned();
  if (!clean) {
    // The skinned ground follows the card rather than the cell: at zoom 1 it reaches 8 pixels
    // beyond each side, and with labels on another 12 + 8 at the bottom, 28 in all, to take in the
    // label line.
    CsRect ground = cell.outer;
    float radius = 5.0f;
    if (skinned) {
      const float e = std::round(8 * z);
      ground = {cell.card.x0 - e, cell.card.y0 - e, cell.card.x1 + e,
                cell.card.y1 + e + (g_cs_show_labels ? std::round(12 * z) + e : 0.0f)};
      radius = std::round(10 * z);
    }
    dl->AddRectFilled(ImVec2(ground.x0, ground.y0), ImVec2(ground.x1, ground.y1),
                      ThemeU32(selected ? ThemeRole::sheet_card_bg_selected
                                        : is_current ? ThemeRole::sheet_card_bg_current : ThemeRole::sheet_card_bg),
                      radius);
    rec.ground = Rect(ground);
  }
  const ImVec2 c0(cell.card.x0, cell.card.y0), c1(cell.card.x1, cell.card.y1);
  if (slot && slot->texture) {
    // The picture can be smaller than the card when the shapes differ; the card's background is
    // then painted first so that the bars beside it aren't see-through.
    if (cell.picture.x0 > cell.card.x0 || cell.picture.y0 > cell.card.y0)
      dl->AddRectFilled(c0, c1, ThemeU32(ThemeRole::sheet_thumb_bg));
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(slot->texture)),
                 ImVec2(cell.picture.x0, cell.picture.y0), ImVec2(cell.picture.x1, cell.picture.y1));
    rec.frame_shown = choice.frame;
  } else {
    dl->AddRectFilled(c0, c1, ThemeU32(ThemeRole::sheet_thumb_bg));
  }
  std::string tag;
  ThemeRole tag_role = ThemeRole::sheet_badge_error;
  if (choice.state == kCsUnreadable) {
    // Diagonal hatching, 12 pixels apart. It starts one card height to the left so that the upper
    // left corner is covered too. Both ends are clamped in x and their y is worked out from the
    // clamped x, which keeps the slope: on a 90-high card the line starting at -78 runs from 78
    // above the bottom edge to the top edge, 12 pixels further right.
    for (float x = cell.card.x0 - (cell.card.y1 - cell.card.y0); x < cell.card.x1; x += 12)
      dl->AddLine(ImVec2(std::max(x, cell.card.x0), cell.card.y1 - (std::max(x, cell.card.x0) - x)),
                  ImVec2(std::min(x + (cell.card.y1 - cell.card.y0), cell.card.x1),
                         cell.card.y1 - (std::min(x + (cell.card.y1 - cell.card.y0), cell.card.x1) - x)),
                  ThemeU32(ThemeRole::sheet_missing_hatch), 2.0f);
    const auto it = ring.failed_frames.find(F);
    char b[64];
    // The number from the file name is preferred when the failure recorded one; otherwise the tag
    // gives the frame counted within the clip.
    if (it != ring.failed_frames.end() && it->second.first >= 0) std::snprintf(b, sizeof b, "UNREADABLE f%d", it->second.first);
    else std::snprintf(b, sizeof b, "UNREADABLE %d", F);
    tag = b;
  } else if (choice.state == kCsWaiting) {
    // LATE and MISSING are left out while a paused card is being scrubbed, since the picture is
    // expected to trail the pointer then. During playback they show even with the pointer on the
    // card.
    DrawWaitingSign(dl, cell.card, z);
  } else if (playing || !scrub) {
    if (choice.state == kCsLate) {
      dl->AddRectFilled(c0, c1, ThemeU32(ThemeRole::sheet_cell_veil));
      char b[32];
      std::snprintf(b, sizeof b, "LATE +%d", choice.lag);
      tag = b;
      tag_role = ThemeRole::sheet_badge_warn;
    } else if (choice.state == kCsMissing) {
      if (slot) dl->AddRectFilled(c0, c1, ThemeU32(ThemeRole::sheet_cell_veil));
      char b[48];
      // The gap lies just before the file that is shown: with file frame 1010 and 3 missing before
      // it, the tag reads "MISSING f1007-1009".
      if (slot && slot->file_frame >= 0 && slot->missing_before > 0)
        std::snprintf(b, sizeof b, "MISSING f%d-%d", slot->file_frame - slot->missing_before, slot->file_frame - 1);
      else std::snprintf(b, sizeof b, "MISSING");
      tag = b;
    }
  }
  // Recorded before the clean layout and the skin decide whether it is painted, so the status
  // block reports the tag even when the card doesn't show it.
  rec.tag = tag;
  // The skinned parts draw the tag themselves.
  if (!tag.empty() && !clean && !skinned) {
    ImFont* font = ImGui::GetFont();
    const float fs = FontFor(z, 12, 9.6f, 16.8f, 0.8f, 1.4f);
    const ImVec2 ts = font->CalcTextSizeA(fs, 1e9f, 0, tag.c_str());
    const ImVec2 t0(cell.card.x0 + 4, cell.card.y0 + 4);
    dl->AddRectFilled(t0, ImVec2(t0.x + ts.x + 8, t0.y + ts.y + 4), ThemeU32(tag_role), 3.0f);
    dl->AddText(font, fs, ImVec2(t0.x + 4, t0.y + 2), ThemeU32(ThemeRole::sheet_badge_text), tag.c_str());
    dl->AddRect(c0, c1, ThemeU32(ThemeRole::sheet_badge_outline), 0, 0, 2.0f);
  }
  if (hover_scrub && count > 0) {
    // The line stands at the start of the frame's share of the width: frame 0 at the left edge,
    // frame 50 of 100 in the middle.
    const float x = cell.picture.x0 + float(F) / count * (cell.picture.x1 - cell.picture.x0);
    dl->AddLine(ImVec2(x, cell.picture.y0), ImVec2(x, cell.picture.y1), ThemeU32(ThemeRole::sheet_scrub_line), 2.0f);
  }
  if (!clean && skinned) {
    // An unknown status value is shown as Pending; without this check kStatusWords would be read
    // out of bounds.
    const int status = row.status >= 0 && row.status <= 2 ? row.status : 0;
    ContactSheetCardModel cm;
    cm.regular_font = ImGui::GetFont();
    cm.label_font = g_section_label_font;
    cm.card = cell.card;
    cm.zoom = z;
    cm.ui_scale = g_dpi_scale.load();
    cm.status = status;
    cm.current = is_current;
    cm.selected = selected;
    cm.graded = RowGraded(row);
    cm.show_badges = g_cs_show_status_tags;
    cm.show_labels = g_cs_show_labels;
    cm.tag_kind = ContactSheetTagKind(tag);
    cm.tag_text = tag;
    std::tie(cm.name, cm.version) = SplitContactSheetLabel(ring.label);
    char gid[32];
    std::snprintf(gid, sizeof gid, "##grade_btn_%d", i);
    cm.grade_id = gid;
    const ContactSheetCardPartsResult parts = DrawContactSheetCardParts(cm);
    if (parts.pill_clicked) {
      // Only a request. Opened here, inside PushID(i), the popup would get an id that the
      // BeginPopup in StatusPopup doesn't look for.
      g_status_popup_row = i;
      g_status_popup_open_now = true;
    }
    if (parts.grade_clicked) g_cs_color_popup_item_idx = i;
    const auto pr = [](const CsPartRect& r) { return r.drawn ? UiRect{true, r.x0, r.y0, r.x1, r.y1} : UiRect{}; };
    rec.badge = rec.pill = pr(parts.layout.pill);
    rec.grade = pr(parts.layout.grade);
    rec.badge_text = std::string("[ ") + kStatusWords[status] + " ]";
    rec.parts = true;
  } else if (!clean) {
    ImFont* font = ImGui::GetFont();
    if (g_cs_show_labels) {
      dl->AddText(font, FontFor(z, 12, 8.4f, 14.4f, 0.7f, 1.2f), ImVec2(cell.picture.x0, cell.card.y1 + 4 * z),
                  ThemeU32(ThemeRole::sheet_label_text), ring.label.c_str());
    }
    const int status = row.status >= 0 && row.status <= 2 ? row.status : 0;
    const std::string badge = std::string("[ ") + kStatusWords[status] + " ]";
    rec.badge_text = badge;
    // The badge opens the status popup; it is submitted before the card's
    // own button so that it takes the pointer first.
    const float bfs = FontFor(z, 11, 7.7f, 12.1f, 0.7f, 1.1f);
    const ImVec2 bsz = font->CalcTextSizeA(bfs, 1e9f, 0, badge.c_str());
    const ImVec2 b0(cell.picture.x0, cell.card.y1 + 20 * z);
    if (g_cs_show_status_tags) {
      const ThemeRole role = status == 1 ? ThemeRole::review_approved_bg
                             : status == 2 ? ThemeRole::review_not_approved_bg : ThemeRole::review_pending_bg;
      dl->AddText(font, bfs, b0, ThemeU32(role), badge.c_str());
      ImGui::SetCursorScreenPos(b0);
      // ImGui asserts on an invisible button of zero size, so at a tiny zoom each side is kept at
      // 1 pixel or more.
      if (ImGui::InvisibleButton("##cs_status_pill", ImVec2(std::max(1.0f, bsz.x), std::max(1.0f, bsz.y)))) {
        g_status_popup_row = i;
        g_status_popup_open_now = true;
      }
      rec.badge = rec.pill = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    // Grade button at the card's top right.
    const ImVec2 gsz(46 * z, 18 * z);
    const ImVec2 g0(cell.card.x1 - gsz.x, cell.card.y0);
    ImGui::SetCursorScreenPos(g0);
    char gid[32];
    std::snprintf(gid, sizeof gid, "##grade_btn_%d", i);
    const bool graded = RowGraded(row);
    // Submitted before the card's own button, like the badge, so that a click here opens the quick
    // grade instead of selecting or dragging the card.
    if (ImGui::InvisibleButton(gid, ImVec2(std::max(1.0f, gsz.x), std::max(1.0f, gsz.y)))) {
      g_cs_color_popup_item_idx = i;
    }
    const bool gh = ImGui::IsItemHovered(), ga = ImGui::IsItemActive();
    rec.grade = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ThemeRole gr = graded ? (ga ? ThemeRole::sheet_grade_on_active : gh ? ThemeRole::sheet_grade_on_hover : ThemeRole::sheet_grade_on)
                                : (ga ? ThemeRole::sheet_grade_off_active : gh ? ThemeRole::sheet_grade_off_hover : ThemeRole::sheet_grade_off);
    dl->AddRectFilled(g0, ImVec2(g0.x + gsz.x, g0.y + gsz.y), ThemeU32(gr), 3 * z);
    if (gh) dl->AddRect(g0, ImVec2(g0.x + gsz.x, g0.y + gsz.y), ThemeU32(ThemeRole::sheet_grade_border), 3 * z);
    // The button is 46 * zoom wide, so the full word appears from a zoom of about 0.57 upwards;
    // below that only the letter fits.
    const char* gtext = gsz.x >= 26 ? "Grade" : "G";
    const float gfs = std::max(7.0f, 11 * z);
    const ImVec2 gts = font->CalcTextSizeA(gfs, 1e9f, 0, gtext);
    dl->AddText(font, gfs, ImVec2(g0.x + (gsz.x - gts.x) / 2, g0.y + (gsz.y - gts.y) / 2),
                ThemeU32(ThemeRole::sheet_grade_text), gtext);
    // The frame.
    if (selected) dl->AddRect(c0, c1, ThemeU32(ThemeRole::sheet_selected_outline), 4, 0, 2);
    else if (is_current) dl->AddRect(c0, c1, ThemeU32(ThemeRole::sheet_current_outline), 4, 0, 2);
    else dl->AddRect(c0, c1, ThemeU32(ThemeRole::sheet_cell_border), 4, 0, 1);
    rec.parts = true;
  }
  // The card's own button over the card and its label band.
  const ImVec2 i0(cell.card.x0 - 4, cell.card.y0 - 4);
  const ImVec2 i1(cell.card.x1 + 4, cell.label.y1 + 4);
  ImGui::SetCursorScreenPos(i0);
  ImGui::InvisibleButton("##card_interact", ImVec2(i1.x - i0.x, i1.y - i0.y));
  rec.card = Rect(i0, i1);
  const ImGuiIO& io = ImGui::GetIO();
  // The selection changes on the press, except where the press may be the start of a group drag.
  // Ctrl or Shift adds an unselected card at once but removes a selected one only on release; a
  // plain press on one of several selected cards keeps the group until the release.
  if (ImGui::IsItemActivated()) {
    if (io.KeyCtrl || io.KeyShift) {
      if (g_cs_selected_indices.count(i)) g_pending_deselect = i;
      else g_cs_selected_indices.insert(i);
    } else if (g_cs_selected_indices.count(i) && g_cs_selected_indices.size() > 1) {
      g_pending_single = i;
    } else {
      g_cs_selected_indices = {i};
    }
    g_cs_selected_idx = i;
  }
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && host.load_row) {
    // The row is loaded before the playhead is written, so the frame the card showed wins over any
    // position that loading may set. Playback stops so that this frame stays on screen.
    host.load_row(i);
    if (host.playhead) *host.playhead = F;
    if (host.playing) *host.playing = false;
    LogMsg("[ContactSheet] loaded " + row.path + " at frame " + std::to_string(F));
  }
  if (!cx.in_viewer && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    // The first pass of a drag. ImGui reports dragging only once the pointer has moved past its
    // threshold, so a plain click doesn't reach this.
    if (g_drag_path.empty()) {
      g_drag_path = row.path;
      // With reflow left on, DrawCanvas would put each card back into its grid slot on the next
      // pass and undo the movement.
      g_cs_reflow_grid = false;
      // The press has become a drag, so the selection change it had put off is dropped and the
      // whole group stays selected.
      g_pending_deselect = g_pending_single = -1;
      g_drag_old.clear();
      // Grabbing a selected card takes the whole selection along. An unselected one moves alone,
      // added below in both cases.
      if (selected) {
        for (int s : g_cs_selected_indices)
          if (s >= 0 && s < static_cast<int>(cx.rows->size())) {
            const std::string& p = (*cx.rows)[static_cast<std::size_t>(s)].path;
            if (g_cs_positions.count(p)) g_drag_old[p] = g_cs_positions[p];
          }
      }
      if (g_cs_positions.count(row.path)) g_drag_old[row.path] = g_cs_positions[row.path];
    }
    if (g_drag_path == row.path && z > 0)
      for (auto& [p, old] : g_drag_old) {
        // Pointer movement is in screen pixels, positions are in canvas units: 30 pixels at zoom
        // 1.5 move the card by 20.
        g_cs_positions[p].first += io.MouseDelta.x / z;
        g_cs_positions[p].second += io.MouseDelta.y / z;
      }
  }
  // The release applies what the press left pending. After a drag both values are already -1, so
  // the selection stays as it was.
  if (ImGui::IsItemDeactivated()) {
    if (g_pending_deselect == i) {
      g_cs_selected_indices.erase(i);
    } else if (g_pending_single == i) {
      g_cs_selected_indices = {i};
    }
    g_pending_deselect = g_pending_single = -1;
    if (g_drag_path == row.path) {
      // Column and row distance of the slots in canvas units. A card 240 wide with a label band of
      // 60 and a gap of 24 gives B = 264 and D = 135 + 60 + 24 = 219.
      const float B = W + cx.grid.gap, D = 0.5625f * W + cx.grid.label + cx.grid.gap;
      for (auto& [p, old] : g_drag_old) {
        auto& at = g_cs_positions[p];
        // Snaps to the nearest slot. With those distances, a card dropped at x 300, y 200 goes to
        // column 1 and row 1, which is 276, 243.
        const float nx = cx.grid.gap / 2 + std::round((at.first - cx.grid.gap / 2) / B) * B;
        const float ny = cx.grid.top + std::round((at.second - cx.grid.top) / D) * D;
        // A card already in the dropped card's slot takes its old place.
        for (auto& [q, qpos] : g_cs_positions)
          if (!g_drag_old.count(q) && std::fabs(qpos.first - nx) <= 1 && std::fabs(qpos.second - ny) <= 1) qpos = old;
        // Written after the search for an occupant. Cards of the dragged group are left out of
        // that search, so they don't push each other away while they are being placed.
        at = {nx, ny};
      }
      // Emptying the path ends the drag: from the next pass on, kept positions may be converted
      // again and the new layout may be saved.
      g_drag_path.clear();
      g_drag_old.clear();
    }
  }
  ImGui::PopID();
}

// Called after the cards and outside their id scopes, so OpenPopup and BeginPopup see the same id.
// The row is kept in g_status_popup_row, as the click that chose it belongs to an earlier pass.
void StatusPopup(const std::vector<PlaylistItem>& rows) {
  if (g_status_popup_open_now) {
    ImGui::OpenPopup("StatusPopup");
    g_status_popup_open_now = false;
  }
  if (!ImGui::BeginPopup("StatusPopup")) return;
  const int i = g_status_popup_row;
  g_ui.popup_frame = ImGui::GetFrameCount();
  g_ui.popup_row = i;
  const int current = i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(i)].status : -1;
  for (int s = 0; s < 3; ++s) {
    // Choosing the status the row already has changes nothing and writes no log line.
    if (ImGui::MenuItem(kStatusWords[s], nullptr, current == s) && i >= 0 && current != s) {
      SetPlaylistRowsStatus({i}, s);
      LogMsg(std::string("[ContactSheet] ") + FileName(rows[static_cast<std::size_t>(i)].path) + " marked " +
             kStatusWords[s]);
    }
    g_ui.popup_items[s] = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  ImGui::EndPopup();
}

const char* const kBarKeys[8] = {"display", "size", "multi_play", "auto_reflow", "order", "view", "match_colors", "paint"};

// Carries out one order action: 1 puts the cards into slots in playlist order, 2 closes the gaps
// while keeping the order in which the cards now lie, and 3 leaves the cards alone and moves the
// playlist's rows into that order.
void ApplyOrder(int action, const std::vector<PlaylistItem>& rows, int columns) {
  // Has to be the same label band as in DrawCanvas, or the rows written here would miss the slots
  // the canvas draws.
  const float L = g_cs_show_labels || g_cs_show_status_tags ? 60.0f : 12.0f;
  if (action == 1) {
    for (std::size_t k = 0; k < rows.size(); ++k)
      g_cs_positions[rows[k].path] = CsGridSlot(static_cast<int>(k), columns, g_cs_card_base_w, kGap, kTop, L);
    return;
  }
  // One position for each row, in row order, because the reading order comes back as indexes into
  // rows. A row without a kept position counts as lying at 0, 0.
  std::vector<std::pair<float, float>> pos;
  for (const PlaylistItem& r : rows) {
    const auto it = g_cs_positions.find(r.path);
    pos.push_back(it == g_cs_positions.end() ? std::pair<float, float>{0, 0} : it->second);
  }
  const std::vector<int> order = CsReadingOrder(pos);
  if (action == 2) {
    for (std::size_t k = 0; k < order.size(); ++k)
      g_cs_positions[rows[static_cast<std::size_t>(order[k])].path] =
          CsGridSlot(static_cast<int>(k), columns, g_cs_card_base_w, kGap, kTop, L);
  } else if (action == 3) {
    // The lock is taken only to apply; rows are moved by path, as they are now.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::string& path = rows[static_cast<std::size_t>(order[k])].path;
      // Rows before k are already in their final place, so the search starts at k. That also lets
      // a path that occurs twice find its next copy. For a, b, c with the cards reading c, a, b,
      // the first step moves c from 2 to 0 and the other two are then already right.
      for (std::size_t j = k; j < g_playlist.size(); ++j)
        if (g_playlist[j].path == path) {
          if (j != k) {
            // Each move shifts the rows in between, so the current index is corrected after every
            // single move; correcting it once at the end would need the whole chain.
            g_playlist.MoveRow(j, k);
            // The row on screen stays on its media.
            g_current_playlist_idx.store(CurrentAfterMove(g_current_playlist_idx.load(), static_cast<int32_t>(j),
                                                          static_cast<int32_t>(k)));
          }
          break;
        }
    }
    g_playlist.NotifyPlaylistReordered();
    LogMsg("[ContactSheet] the playlist now follows the cards' reading order");
  }
}

const char* const kMultiPlayTip =
    "Every card plays with the playhead, at a resolution chosen for the card.\nA card that cannot show the playhead's "
    "frame says so: LATE, MISSING, UNREADABLE.\nPaused, hovering a card scrubs every card together.";

const char* const kSegmentLabels[3] = {"Grid##CsDisplay", "Storyboard: all clips##CsDisplay",
                                       "Storyboard: active clip##CsDisplay"};

// The bar along the panel's top: the grid or storyboard segment, size,
// multi-play, auto-reflow, the order and view menus and colour matching.
// and the paint toolbar switch.
float DrawBar(const std::vector<PlaylistItem>& rows, float width) {
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImGuiStyle& st = ImGui::GetStyle();
  const float fh = ImGui::GetFrameHeight();
  CsBarInput in;
  in.available = width;
  in.scale = 1;
  float combo = 0;
  // As wide as the longest size label, so the bar doesn't shift when another size is chosen.
  for (const CsCardSize& c : CsCardSizes()) combo = std::max(combo, ImGui::CalcTextSize(c.label).x);
  combo += fh + 2 * st.FramePadding.x;
  float seg_w[3];
  in.widths[0] = 0;
  for (int k = 0; k < 3; ++k) {
    // The last argument of CalcTextSize leaves out the part after "##", which is only an id and
    // isn't shown.
    seg_w[k] = std::round(ImGui::CalcTextSize(kSegmentLabels[k], nullptr, true).x + 2 * 12);
    in.widths[0] += seg_w[k];
  }
  in.widths[6] = std::round(ImGui::CalcTextSize("Match colors...").x + 2 * st.FramePadding.x);
  in.widths[7] = std::round(ImGui::CalcTextSize("Paint").x + 2 * st.FramePadding.x);
  in.widths[1] = std::round(ImGui::CalcTextSize("Size").x + 8 + combo);
  in.widths[2] = std::round(ImGui::CalcTextSize("Multi-Play").x + fh + st.ItemInnerSpacing.x);
  in.widths[3] = std::round(ImGui::CalcTextSize("Auto-Reflow").x + fh + st.ItemInnerSpacing.x);
  in.widths[4] = std::round(ImGui::CalcTextSize("Order").x + 6 + 7 + 24);
  in.widths[5] = std::round(ImGui::CalcTextSize("View").x + 6 + 7 + 24);
  const ContactSheetBarPlan plan = PlanContactSheetBar(in);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(o, ImVec2(o.x + width, o.y + plan.bar_h), ThemeU32(ThemeRole::panel_bg));
  dl->AddLine(ImVec2(o.x, o.y + plan.bar_h - 1), ImVec2(o.x + width, o.y + plan.bar_h - 1), ThemeU32(ThemeRole::separator));
  g_ui.bar_frame = ImGui::GetFrameCount();
  g_ui.bar = Rect(o, ImVec2(o.x + width, o.y + plan.bar_h));
  g_ui.bar_h = plan.bar_h;
  g_ui.in_more.clear();
  for (int id : plan.more)
    if (in.widths[id] > 0) g_ui.in_more.push_back(id);
  // Cleared first, so a control that moved into the "..." menu reports null rather than the place
  // it had before.
  for (UiRect& r : g_ui.controls) r = UiRect{};
  for (UiRect& r : g_ui.segments) r = UiRect{};
  // Menu items only note the action; it is carried out once the whole bar has been drawn.
  int order_action = 0;
  // The items are shared by the Order button's popup and the submenu under "...", so both offer
  // the same actions. The view items below are shared in the same way.
  auto order_items = [&] {
    if (ImGui::MenuItem("Playback Order")) order_action = 1;
    NoteMenuItem("Playback Order");
    if (ImGui::MenuItem("Tidy Up Grid")) order_action = 2;
    NoteMenuItem("Tidy Up Grid");
    if (ImGui::MenuItem("Apply Order to Playlist")) order_action = 3;
    NoteMenuItem("Apply Order to Playlist");
  };
  auto view_items = [&] {
    if (ImGui::MenuItem("Reset Zoom & Pan (1:1)")) g_cs_zoom = 1, g_cs_pan[0] = g_cs_pan[1] = 0;
    if (ImGui::MenuItem("Fit All in View")) g_cs_zoom = 0.8f, g_cs_pan[0] = g_cs_pan[1] = 20;
    if (ImGui::MenuItem("Show Name & Version Labels", nullptr, g_cs_show_labels)) g_cs_show_labels = !g_cs_show_labels;
    if (ImGui::MenuItem("Show Approval Status Badges", nullptr, g_cs_show_status_tags))
      g_cs_show_status_tags = !g_cs_show_status_tags;
    SlicesMenu();
  };
  for (const CsBarItem& it : plan.items) {
    if (in.widths[it.id] <= 0) continue;
    const ImVec2 p0(o.x + std::round(it.x), o.y + std::round(it.y));
    ImGui::SetCursorScreenPos(ImVec2(p0.x, p0.y + std::round((it.height - fh) / 2)));
    if (it.id == 0) {
      // Each segment's share of the width follows its label.
      float x = p0.x;
      // If the plan gives the segments less than their natural width, each shrinks in proportion,
      // and the last one takes what is left so that rounding leaves no gap. Natural widths 60, 150
      // and 170 in 285 pixels have a scale of 0.75 and become 45, 113 and 127.
      const float scale = it.width / std::max(1.0f, in.widths[0]);
      for (int k = 0; k < 3; ++k) {
        const float sw = k == 2 ? p0.x + it.width - x : std::round(seg_w[k] * scale);
        // Kept in a variable because the click below can change the choice; testing it again for
        // the pop would leave ImGui's style stack unbalanced.
        const bool on = ViewChoice() == k;
        ImGui::SetCursorScreenPos(ImVec2(x, p0.y + std::round((it.height - fh) / 2)));
        if (on) ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::accent));
        if (ImGui::Button(kSegmentLabels[k], ImVec2(sw, fh))) SetViewChoice(k);
        if (on) ImGui::PopStyleColor();
        g_ui.segments[k] = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        x += sw;
      }
    } else if (it.id == 6) {
      if (ImGui::Button("Match colors...##CsMatch", ImVec2(it.width, fh))) OpenContactSheetAutoMatch();
    } else if (it.id == 7) {
      // Read before the button for the same reason: the click toggles the setting between push and
      // pop.
      const bool on = g_show_cs_paint_tools;
      if (on) ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::accent));
      if (ImGui::Button("Paint##CsPaint", ImVec2(it.width, fh))) ToggleContactSheetPaintTools();
      if (on) ImGui::PopStyleColor();
    } else if (it.id == 1) {
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Size");
      ImGui::SameLine(0, 8);
      ImGui::SetNextItemWidth(combo);
      char preview[32];
      const char* label = nullptr;
      // Looks for a preset with exactly this width. A width read from the kept view may match none
      // of them, and the box then shows the number itself, such as "250px".
      for (const CsCardSize& c : CsCardSizes())
        if (c.width == g_cs_card_base_w) label = c.label;
      if (!label) std::snprintf(preview, sizeof preview, "%.0fpx", g_cs_card_base_w), label = preview;
      if (ImGui::BeginCombo("##CsSize", label)) {
        for (const CsCardSize& c : CsCardSizes())
          if (ImGui::Selectable(c.label, c.width == g_cs_card_base_w)) g_cs_card_base_w = c.width;
        ImGui::EndCombo();
      }
    } else if (it.id == 2) {
      ImGui::Checkbox("Multi-Play##CsMultiPlay", &g_cs_multi_play_sync);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kMultiPlayTip);
    } else if (it.id == 3) {
      ImGui::Checkbox("Auto-Reflow##CsAutoReflow", &g_cs_reflow_grid);
    } else if (it.id == 4 || it.id == 5) {
      const char* text = it.id == 4 ? "Order" : "View";
      const char* popup = it.id == 4 ? "##CsOrderMenu" : "##CsViewMenu";
      // Unlike the other controls, these two buttons fill the full height of their item, so the
      // centring set above is undone.
      ImGui::SetCursorScreenPos(p0);
      if (ImGui::Button((std::string(text) + (it.id == 4 ? "##CsOrder" : "##CsView")).c_str(), ImVec2(it.width, it.height)))
        ImGui::OpenPopup(popup);
      if (ImGui::BeginPopup(popup)) {
        if (it.id == 4) order_items();
        else view_items();
        ImGui::EndPopup();
      }
    }
    g_ui.controls[it.id] = Rect(p0, ImVec2(p0.x + it.width, p0.y + it.height));
  }
  g_ui.more = UiRect{};
  // The button appears only when something was left out. Its menu offers the same controls as the
  // bar, written as menu items and submenus.
  if (!g_ui.in_more.empty()) {
    const ImVec2 m0(o.x + plan.more_x, o.y + plan.more_y);
    ImGui::SetCursorScreenPos(m0);
    if (ImGui::Button("...##CsBarMore", ImVec2(plan.more_w, plan.more_h))) ImGui::OpenPopup("##CsBarMoreMenu");
    g_ui.more = Rect(m0, ImVec2(m0.x + plan.more_w, m0.y + plan.more_h));
    if (ImGui::BeginPopup("##CsBarMoreMenu")) {
      for (int id : g_ui.in_more) {
        if (id == 0) {
          const char* words[3] = {"Grid", "Storyboard: all clips", "Storyboard: active clip"};
          for (int k = 0; k < 3; ++k)
            if (ImGui::MenuItem(words[k], nullptr, ViewChoice() == k)) SetViewChoice(k);
          ImGui::Separator();
        }
        if (id == 6 && ImGui::MenuItem("Match colors...")) OpenContactSheetAutoMatch();
        if (id == 7 && ImGui::MenuItem("Paint", nullptr, g_show_cs_paint_tools)) ToggleContactSheetPaintTools();
        if (id == 1 && ImGui::BeginMenu("Size")) {
          for (const CsCardSize& c : CsCardSizes())
            if (ImGui::MenuItem(c.label, nullptr, c.width == g_cs_card_base_w)) g_cs_card_base_w = c.width;
          ImGui::EndMenu();
        }
        if (id == 2 && ImGui::MenuItem("Multi-Play", nullptr, g_cs_multi_play_sync)) g_cs_multi_play_sync = !g_cs_multi_play_sync;
        if (id == 3 && ImGui::MenuItem("Auto-Reflow", nullptr, g_cs_reflow_grid)) g_cs_reflow_grid = !g_cs_reflow_grid;
        if (id == 4 && ImGui::BeginMenu("Order")) {
          order_items();
          ImGui::EndMenu();
        }
        if (id == 5 && ImGui::BeginMenu("View")) {
          view_items();
          ImGui::EndMenu();
        }
      }
      ImGui::EndPopup();
    }
  }
  if (order_action) ApplyOrder(order_action, rows, CsGridColumns(width, g_cs_card_base_w, kGap));
  // The controls were placed by absolute position, which leaves the cursor wherever the last one
  // ended. Going back to the start and submitting one item of the bar's size gives the layout the
  // right extent.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(width, plan.bar_h));
  return plan.bar_h;
}

// The classic theme's band along the panel's top, in place of the bar: the
// order actions, zoom reset, the grid and play switches, colour matching
// and the paint toolbar switch, as plain buttons and check boxes.
void DrawClassicToolRow(const std::vector<PlaylistItem>& rows, float width) {
  const float s = 1;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float font = ImGui::GetFontSize();
  // With a 13-pixel font the band is 8 + 13 + 24 = 45 pixels high.
  const float row_h = 8 * s + font + 24 * s;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(o, ImVec2(o.x + width, o.y + row_h), ThemeU32(ThemeRole::sheet_toolbar_bg));
  dl->AddLine(ImVec2(o.x, o.y + row_h - 1), ImVec2(o.x + width, o.y + row_h - 1), ThemeU32(ThemeRole::sheet_toolbar_line));
  g_ui.row_frame = ImGui::GetFrameCount();
  g_ui.row = Rect(o, ImVec2(o.x + width, o.y + row_h));
  g_ui.row_items.clear();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(7 * s, 4 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6 * s, 4 * s));
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::sheet_toolbar_btn));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ThemeVec4(ThemeRole::sheet_toolbar_btn_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ThemeVec4(ThemeRole::sheet_toolbar_btn_active));
  // The items stay on one line; in a narrow panel those at the right are cut off rather than drawn
  // outside the band.
  ImGui::PushClipRect(o, ImVec2(o.x + width, o.y + row_h), true);
  ImGui::SetCursorScreenPos(ImVec2(o.x + 8 * s, o.y + std::round((row_h - ImGui::GetFrameHeight()) / 2)));
  bool first = true;
  // Records the item submitted last, so it must directly follow that item. In particular it can't
  // come after the next SameLine and button.
  auto note = [&](const char* label) {
    g_ui.row_items[label] = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  };
  auto next = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  int order_action = 0;
  const char* orders[3] = {"Tidy Up Grid", "Playback Order", "Apply Order to Playlist"};
  // The buttons stand in a different order from ApplyOrder's action numbers; this array translates
  // between them.
  const int order_ids[3] = {2, 1, 3};
  for (int k = 0; k < 3; ++k) {
    next();
    if (ImGui::Button(orders[k])) order_action = order_ids[k];
    note(orders[k]);
  }
  next();
  if (ImGui::Button("Reset Zoom/Pan")) g_cs_zoom = 1, g_cs_pan[0] = g_cs_pan[1] = 0;
  note("Reset Zoom/Pan");
  next();
  ImGui::Checkbox("Reflow Grid", &g_cs_reflow_grid);
  note("Reflow Grid");
  next();
  ImGui::Checkbox("Multi-Play", &g_cs_multi_play_sync);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kMultiPlayTip);
  note("Multi-Play");
  next();
  // A local copy, so that a change can be noticed and a redraw requested. Only the on/off switch
  // is written, and the storyboard variant stays as it was.
  bool storyboard = g_cs_temporal_mode;
  if (ImGui::Checkbox("Storyboard Mode", &storyboard)) {
    g_cs_temporal_mode = storyboard;
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  note("Storyboard Mode");
  next();
  if (ImGui::Button("Auto-Match Color")) OpenContactSheetAutoMatch();
  note("Auto-Match Color");
  next();
  const bool on = g_show_cs_paint_tools;
  if (on) ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::sheet_toolbar_btn_on));
  if (ImGui::Button("Paint Over")) ToggleContactSheetPaintTools();
  if (on) ImGui::PopStyleColor();
  note("Paint Over");
  ImGui::PopClipRect();
  // The counts must match the three colours and two style variables pushed above. The paint
  // button's extra colour has already been popped.
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  if (order_action) ApplyOrder(order_action, rows, CsGridColumns(width, g_cs_card_base_w, kGap));
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(width, row_h));
}

// Below the bar while cards are selected: the count, a status for all of
// them, the playlist put in their reading order, and deselect.
void DrawSelectionBar(const std::vector<PlaylistItem>& rows, float width) {
  // Reset before the early return below, so that without a selection the status block reports the
  // bar as not drawn.
  g_ui.sel_drawn = false;
  g_ui.sel_lines = 0;
  g_ui.sel_rect = UiRect{};
  for (UiRect& r : g_ui.sel_items) r = UiRect{};
  std::vector<int32_t> sel;
  // The selection is a set of row numbers and may still hold some that are past the end of a
  // shortened playlist; these are left out of both the count and the actions.
  for (int i : g_cs_selected_indices)
    if (i >= 0 && i < static_cast<int>(rows.size())) sel.push_back(i);
  if (sel.empty()) return;
  const std::string count = CsSelectionText(static_cast<int>(sel.size()));
  const char* labels[6] = {count.c_str(), "Approved", "Pending", "Not Approved", "Apply Order to Playlist", "Deselect All"};
  float natural[6];
  // Widths the planner starts from: the count is plain text, while the five buttons get 20 pixels
  // for their sides.
  for (int k = 0; k < 6; ++k) natural[k] = std::round(ImGui::CalcTextSize(labels[k]).x + (k ? 20 : 0));
  const CsSelectionPlan plan = PlanContactSheetSelectionBar(width, 1, natural);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(o, ImVec2(o.x + width, o.y + plan.bar_h), ThemeU32(ThemeRole::panel_bg));
  dl->AddRectFilled(o, ImVec2(o.x + width, o.y + plan.bar_h), ThemeU32A(ThemeRole::accent, 26));
  dl->AddLine(ImVec2(o.x, o.y + plan.bar_h - 1), ImVec2(o.x + width, o.y + plan.bar_h - 1), ThemeU32(ThemeRole::separator));
  const ThemeRole bg[3] = {ThemeRole::review_approved_bg, ThemeRole::review_pending_bg, ThemeRole::review_not_approved_bg};
  // The bar shows Approved, Pending, Not Approved, while the status values are 1, 0, 2. Item kinds
  // 1 to 3 index this array after subtracting 1.
  const int status_of[3] = {1, 0, 2};
  for (const CsSelPlanItem& it : plan.items) {
    const ImVec2 a(o.x + it.x, o.y + it.y), b(a.x + it.width, a.y + it.height);
    g_ui.sel_items[it.kind] = Rect(a, b);
    const ImVec2 ts = ImGui::CalcTextSize(labels[it.kind]);
    // A label that doesn't fit is set 10 pixels from the left instead of centred, so that the clip
    // rectangle cuts off its end and not both sides.
    const ImVec2 tp(it.clipped ? a.x + 10 : a.x + (it.width - ts.x) / 2, a.y + (it.height - ts.y) / 2);
    if (it.kind == 0) {
      dl->AddText(ImVec2(a.x, tp.y), ThemeU32(ThemeRole::text), labels[0]);
      continue;
    }
    ImGui::SetCursorScreenPos(a);
    ImGui::PushID(it.kind);
    const bool pressed = ImGui::InvisibleButton("##CsSel", ImVec2(std::max(1.0f, it.width), it.height));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    dl->PushClipRect(a, b, true);
    if (it.kind <= 3) {
      dl->AddRectFilled(a, b, ThemeU32(bg[it.kind - 1]), it.height / 2);
      dl->AddText(tp, ThemeU32(ThemeRole::text), labels[it.kind]);
      if (pressed) SetPlaylistRowsStatus(sel, status_of[it.kind - 1]);
    } else if (it.kind == 4) {
      if (hovered) dl->AddRectFilled(a, b, ThemeU32(ThemeRole::tool_bg_hover), 8);
      dl->AddRect(a, b, ThemeU32(ThemeRole::border), 8);
      dl->AddText(tp, ThemeU32(ThemeRole::text_secondary), labels[4]);
      if (hovered && it.clipped) ImGui::SetTooltip("%s", labels[4]);
      if (pressed) ApplyOrder(3, rows, CsGridColumns(width, g_cs_card_base_w, kGap));
    } else {
      dl->AddText(tp, ThemeU32(hovered ? ThemeRole::text : ThemeRole::accent), labels[5]);
      if (pressed) {
        // The other actions work on sel, which is a separate list, so clearing the set here
        // doesn't disturb the rest of this loop. The bar disappears with the next pass.
        g_cs_selected_indices.clear();
        g_cs_selected_idx = -1;
      }
    }
    dl->PopClipRect();
  }
  g_ui.sel_drawn = true;
  g_ui.sel_lines = plan.lines;
  g_ui.sel_rect = Rect(o, ImVec2(o.x + width, o.y + plan.bar_h));
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(width, plan.bar_h));
}

void SectionLabel(const char* text) { ImGui::TextDisabled("%s", text); }

// The menu on a right click in the canvas. It also gets the column count and the placement of the
// current pass, as ordering needs the one and adding a note at the pointer the other.
void ContextMenu(const ContactSheetHost& host, const std::vector<PlaylistItem>& rows, int columns,
                 const CsCanvasPlace& place) {
  if (ImGui::IsWindowHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
    ImGui::OpenPopup("ContactSheetContextMenu");
  if (!ImGui::BeginPopup("ContactSheetContextMenu")) return;
  // Read while the menu is open: choosing an item closes it at once.
  const ImVec2 opened_at = ImGui::GetMousePosOnOpeningCurrentPopup();
  SectionLabel("CONTACT SHEET & STORYBOARD");
  if (host.in_viewer) {
    if (ImGui::MenuItem("Back to the Picture")) SetContactSheetLayoutView(false);
    if (ImGui::MenuItem("Pictures Only (no borders, no info)", nullptr, g_cs_layout_clean))
      g_cs_layout_clean = !g_cs_layout_clean;
  }
  if (ImGui::MenuItem("Multi-Play Synchronized Scrubbing", nullptr, g_cs_multi_play_sync))
    g_cs_multi_play_sync = !g_cs_multi_play_sync;
  bool align = g_align_start_frames.load();
  if (ImGui::MenuItem("Align Start Frames", nullptr, align)) g_align_start_frames.store(!align);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("On: every card starts with the playhead's first frame.\nOff: every card shows its frame of the "
                      "playhead's frame number.");
  const bool playing = host.playing && *host.playing;
  // MenuItem stands first in the condition so that the entry is drawn even when the host gave no
  // play flag to switch.
  if (ImGui::MenuItem(playing ? "Pause All" : "Play All") && host.playing) *host.playing = !playing;
  ImGui::Separator();
  SectionLabel("STORYBOARD & DISPLAY MODES");
  if (ImGui::MenuItem("Standard Contact Sheet Grid", nullptr, ViewChoice() == 0)) SetViewChoice(0);
  if (ImGui::MenuItem("Storyboard: All Clips Unfolded (In / Mid / Out)", nullptr, ViewChoice() == 1)) SetViewChoice(1);
  if (ImGui::MenuItem("Storyboard: Active Clip Slices", nullptr, ViewChoice() == 2)) SetViewChoice(2);
  SlicesMenu();
  ImGui::Separator();
  SectionLabel("GRID & LAYOUT");
  if (ImGui::MenuItem("Auto-Reflow Grid", nullptr, g_cs_reflow_grid)) g_cs_reflow_grid = !g_cs_reflow_grid;
  if (ImGui::MenuItem("Tidy Up Grid (Align)")) {
    // Unlike "Tidy Up Grid" in the bar, which keeps the reading order of the cards, this forgets
    // all kept positions; the next pass of the canvas fills them again from the playlist order.
    g_cs_reflow_grid = true;
    g_cs_positions.clear();
  }
  if (ImGui::MenuItem("Auto-Match Color to Master...")) OpenContactSheetAutoMatch();
  ImGui::Separator();
  SectionLabel("CARD DISPLAY & SIZING");
  if (ImGui::BeginMenu("Thumbnail Size")) {
    for (const CsCardSize& c : CsCardSizes())
      if (ImGui::MenuItem(c.label, nullptr, c.width == g_cs_card_base_w)) g_cs_card_base_w = c.width;
    ImGui::EndMenu();
  }
  if (ImGui::MenuItem("Show Name & Version Labels", nullptr, g_cs_show_labels)) g_cs_show_labels = !g_cs_show_labels;
  if (ImGui::MenuItem("Show Approval Status Badges", nullptr, g_cs_show_status_tags))
    g_cs_show_status_tags = !g_cs_show_status_tags;
  ImGui::Separator();
  SectionLabel("ANNOTATIONS & PAINT OVER");
  if (ImGui::MenuItem("Clear All Drawings & Notes", nullptr, false,
                      !g_cs_canvas_notes.empty() || !g_cs_canvas_drawings.strokes.empty())) {
    ClearContactSheetCanvas();
  }
  NoteMenuItem("Clear All Drawings & Notes");
  const bool skinned_notes = ContactSheetNotesSkinned();
  const char* note_label = skinned_notes ? "Add Text Note Here" : "Add Sticky Note Here";
  // With the skinned notes the entry is greyed out while another note is being edited. Sticky
  // notes have no such limit.
  const bool add_note = ImGui::MenuItem(note_label, nullptr, false, !skinned_notes || !ContactSheetNoteBeingEdited());
  NoteMenuItem(note_label);
  if (add_note) {
    const ImVec2 at = opened_at;
    const float z = place.zoom > 0 ? place.zoom : 1.0f;
    // Turns the screen point back into canvas units: take off the origin and the pan, then divide
    // by the zoom. With origin 100, pan 50 and zoom 2, a click at 350 lands at 100. The result is
    // independent of the view, so the note stays with the canvas when it is panned or zoomed.
    const float cx = (at.x - place.origin_x - place.pan_x) / z, cy = (at.y - place.origin_y - place.pan_y) / z;
    const float yellow[4] = {0.95f, 0.85f, 0.35f, 0.95f};
    if (skinned_notes) {
      NewContactSheetTextNote(cx, cy);
    } else {
      AddContactSheetStickyNote(cx, cy, "New Note", yellow);
    }
  }
  ImGui::Separator();
  SectionLabel("SELECTION & STATUS");
  // Status values for the three labels below, which aren't listed in the order of the values.
  const int marks[3] = {1, 0, 2};
  const char* mark_labels[3] = {"Mark Selected as Approved", "Mark Selected as Pending", "Mark Selected as Not Approved"};
  for (int k = 0; k < 3; ++k)
    if (ImGui::MenuItem(mark_labels[k], nullptr, false, !g_cs_selected_indices.empty())) {
      std::vector<int32_t> sel;
      for (int i : g_cs_selected_indices)
        if (i >= 0 && i < static_cast<int>(rows.size())) sel.push_back(i);
      SetPlaylistRowsStatus(sel, marks[k]);
    }
  if (ImGui::MenuItem("Select All Clips"))
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) g_cs_selected_indices.insert(i);
  if (ImGui::MenuItem("Deselect All")) {
    g_cs_selected_indices.clear();
    g_cs_selected_idx = -1;
  }
  if (!host.in_viewer) {
    ImGui::Separator();
    SectionLabel("CANVAS VIEW");
    if (ImGui::MenuItem("Reset Zoom & Pan (1:1)")) g_cs_zoom = 1, g_cs_pan[0] = g_cs_pan[1] = 0;
    if (ImGui::MenuItem("Fit All in View")) g_cs_zoom = 0.8f, g_cs_pan[0] = g_cs_pan[1] = 20;
    if (ImGui::MenuItem("Playback Order")) ApplyOrder(1, rows, columns);
  }
  ImGui::EndPopup();
}

// One pass of the canvas: copy the rows, settle zoom, pan and card size, bring the kept positions
// up to date, look for a shared scrub, draw the cards or the storyboard, then the popup, strokes,
// notes and menus. The panel and the viewer both use it and differ mainly in how the grid is set
// up.
void DrawCanvas(const ContactSheetHost& host, const char* host_name) {
  // The rows are read from a copy taken under the playlist's lock: nothing
  // is held while the cards draw.
  const std::vector<PlaylistItem> rows = g_playlist.GetItemsCopyForViews();
  const int current = g_current_playlist_idx.load();
  // In the viewer the cards are drawn into the viewer's own window, so that
  // its overlay controls drawn afterwards stay on top.
  const bool child = !host.in_viewer;
  // Scrolling by wheel is off because the wheel zooms, and moving is off because dragging on the
  // canvas has to move cards and not the window.
  if (child)
    ImGui::BeginChild("ContactSheetCanvas", ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::GetContentRegionAvail();
  if (size.x < 50 || size.y < 50) {
    // EndChild belongs to BeginChild whatever that returned, so the early way out needs it as
    // well.
    if (child) ImGui::EndChild();
    return;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 bg = ThemeVec4(ThemeRole::sheet_canvas_bg);
  g_ui.bg[0] = bg.x, g_ui.bg[1] = bg.y, g_ui.bg[2] = bg.z, g_ui.bg[3] = bg.w;
  dl->AddRectFilled(o, ImVec2(o.x + size.x, o.y + size.y), ThemeU32(ThemeRole::sheet_canvas_bg));
  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::IsWindowHovered();
  const float L = g_cs_show_labels || g_cs_show_status_tags ? 60.0f : 12.0f;

  CardContext cx;
  cx.host = &host;
  cx.rows = &rows;
  cx.in_viewer = host.in_viewer;
  cx.current = current;
  cx.dl = dl;
  cx.clip = {o.x, o.y, o.x + size.x, o.y + size.y};
  CsGridInput& grid = cx.grid;
  grid.origin_x = o.x;
  grid.origin_y = o.y;
  grid.width = size.x;
  grid.height = size.y;
  grid.cards = static_cast<int>(rows.size());
  grid.gap = kGap;
  grid.top = kTop;
  // In the viewer the grid is fitted to the area: zoom is 1 and the margins serve as pan. The
  // panel's own zoom, pan and kept positions are neither used nor changed.
  if (host.in_viewer) {
    grid.label = g_cs_layout_clean ? 0.0f : L;
    const CsLayoutFit fit = FitContactSheetLayout(static_cast<int>(rows.size()), size.x, size.y, kGap, grid.label);
    grid.card_w = fit.card_w;
    grid.zoom = 1;
    grid.pan_x = fit.margin_x;
    // Slots begin kTop below the origin, but the fit counts half a gap around each card, as it
    // does sideways. Taking off 24 and adding 12 puts the first card 12 below the margin.
    grid.pan_y = fit.margin_y - kTop + kGap / 2;
    cx.columns = fit.columns;
    g_ui.layout_frame = ImGui::GetFrameCount();
    g_ui.fit = fit;
    g_ui.layout_rect = Rect(o, ImVec2(o.x + size.x, o.y + size.y));
    g_ui.host = host_name;
  } else {
    // A zoom set from outside is applied once, around the middle of the canvas, and then reset to
    // -1. With a centre of 400, pan 0 and a step from zoom 1 to 2, the pan becomes 400 - 400 * 2 =
    // -400, and canvas point 400 is still in the middle.
    if (g_cs_ipc_zoom > 0) {
      const float nz = std::clamp(g_cs_ipc_zoom, 0.15f, 5.0f);
      for (int a = 0; a < 2; ++a) {
        const float c = (a == 0 ? size.x : size.y) / 2;
        g_cs_pan[a] = std::clamp(c - (c - g_cs_pan[a]) / g_cs_zoom * nz, -20000.0f, 20000.0f);
      }
      g_cs_zoom = nz;
      g_cs_ipc_zoom = -1;
    }
    if (hovered && (ImGui::IsMouseDragging(ImGuiMouseButton_Middle) ||
                    (io.KeyAlt && ImGui::IsMouseDragging(ImGuiMouseButton_Left)))) {
      g_cs_pan[0] = std::clamp(g_cs_pan[0] + io.MouseDelta.x, -20000.0f, 20000.0f);
      g_cs_pan[1] = std::clamp(g_cs_pan[1] + io.MouseDelta.y, -20000.0f, 20000.0f);
    }
    if (hovered && io.MouseWheel != 0) {
      // One wheel notch changes the zoom by 12 percent, held between 0.15 and 5.
      const float nz = std::clamp(g_cs_zoom * (1 + 0.12f * io.MouseWheel), 0.15f, 5.0f);
      const float px = io.MousePos.x - o.x, py = io.MousePos.y - o.y;
      // Keeps the canvas point under the pointer where it is: pointer at 200, pan 0 and zoom going
      // from 1 to 1.12 give a pan of 200 - 224 = -24. Both lines divide by the old zoom, so
      // g_cs_zoom must be assigned after them.
      g_cs_pan[0] = px - (px - g_cs_pan[0]) / g_cs_zoom * nz;
      g_cs_pan[1] = py - (py - g_cs_pan[1]) / g_cs_zoom * nz;
      g_cs_zoom = nz;
    }
    grid.label = L;
    grid.card_w = g_cs_card_base_w;
    grid.zoom = g_cs_zoom;
    grid.pan_x = g_cs_pan[0];
    grid.pan_y = g_cs_pan[1];
    // Computed from the width without the zoom, so zooming enlarges the sheet but doesn't move
    // cards to other rows.
    cx.columns = CsGridColumns(size.x, grid.card_w, kGap);
    // Kept positions follow their slot when the card size changes.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      const std::string& p = rows[static_cast<std::size_t>(i)].path;
      auto it = g_cs_positions.find(p);
      // With reflow on, each position is rewritten on every pass; with it off, only rows that have
      // none yet get their slot. Because positions are kept up to date here, a drag that turns
      // reflow off starts from where the cards are.
      if (g_cs_reflow_grid || it == g_cs_positions.end()) {
        g_cs_positions[p] = CsGridSlot(i, cx.columns, grid.card_w, kGap, kTop, L);
      } else if (g_drag_path.empty() && g_has_prev_grid) {
        // Reads column and row from the old distances and places the card at the same slot of the
        // new grid. Going from width 240 to 320, x 276 is column 1 of a 264 grid and becomes 12 +
        // 344 = 356. During a drag this must not run, as it would snap the moving card back into a
        // slot on each pass.
        const float ob = g_prev_grid.card_w + g_prev_grid.gap;
        const float od = 0.5625f * g_prev_grid.card_w + g_prev_grid.label + g_prev_grid.gap;
        const float col = std::round((it->second.first - g_prev_grid.gap / 2) / ob);
        const float rw = std::round((it->second.second - g_prev_grid.top) / od);
        it->second = {kGap / 2 + col * (grid.card_w + kGap), kTop + rw * (0.5625f * grid.card_w + L + kGap)};
      }
    }
    // During a drag the positions weren't converted in this pass, so the grid they belong to is
    // still the earlier one.
    if (g_drag_path.empty()) {
      g_prev_grid = grid;
      g_has_prev_grid = true;
    }
    // Grid lines.
    g_ui.lines_x.clear();
    g_ui.lines_y.clear();
    const float B = (grid.card_w + kGap) * grid.zoom, D = (0.5625f * grid.card_w + L + kGap) * grid.zoom;
    if (B > 2 && D > 2) {
      // The first line at or right of the left edge: with pan -100 and a distance of 264, one step
      // is added and the line stands at 164. The lines run midway between the cards, since each
      // card starts half a gap after its column.
      const float x_first = o.x + grid.pan_x + std::ceil(-grid.pan_x / B) * B;
      for (float x = x_first; x < o.x + size.x && g_ui.lines_x.size() < 512; x += B) {
        dl->AddLine(ImVec2(x, o.y), ImVec2(x, o.y + size.y), ThemeU32(ThemeRole::sheet_grid), 1);
        g_ui.lines_x.push_back(x);
      }
      // Rows start at kTop, so their lines begin half a gap higher, at 12 canvas units, and pass
      // between the rows.
      const float y0 = o.y + grid.pan_y + (kTop - kGap / 2) * grid.zoom;
      const float y_first = y0 + std::ceil((o.y - y0) / D) * D;
      for (float y = y_first; y < o.y + size.y && g_ui.lines_y.size() < 512; y += D) {
        dl->AddLine(ImVec2(o.x, y), ImVec2(o.x + size.x, y), ThemeU32(ThemeRole::sheet_grid), 1);
        g_ui.lines_y.push_back(y);
      }
    }
    g_ui.grid_frame = ImGui::GetFrameCount();
    g_ui.zoom = grid.zoom;
    g_ui.pan_x = grid.pan_x;
    g_ui.pan_y = grid.pan_y;
    g_ui.cols = cx.columns;
    g_ui.col_w = grid.card_w + kGap;
    g_ui.row_h = 0.5625f * grid.card_w + L + kGap;
    g_ui.card_w = grid.card_w;
    g_ui.label = L;
  }
  // Shared scrub: paused, multi-play on, the pointer over some card's picture.
  if (g_cs_multi_play_sync && hovered && !g_cs_temporal_mode && !(host.playing && *host.playing)) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      std::pair<float, float> pos;
      if (host.in_viewer || g_cs_reflow_grid) pos = CsGridSlot(i, cx.columns, grid.card_w, kGap, kTop, grid.label);
      else if (auto it = g_cs_positions.find(rows[static_cast<std::size_t>(i)].path); it != g_cs_positions.end())
        pos = it->second;
      else continue;
      // Must use the same position rule and layout as DrawCard, so that the picture tested here is
      // the one the user sees. The first match ends the search.
      const CsCellLayout c = LayoutContactSheetCell(grid, pos.first, pos.second);
      if (io.MousePos.x >= c.picture.x0 && io.MousePos.x < c.picture.x1 && io.MousePos.y >= c.picture.y0 &&
          io.MousePos.y < c.picture.y1) {
        cx.shared_scrub = true;
        cx.shared_u = std::clamp((io.MousePos.x - c.picture.x0) / std::max(1.0f, c.picture.x1 - c.picture.x0), 0.0f, 1.0f);
        break;
      }
    }
  }
  const CsPaintPlace paint_place{grid.origin_x, grid.origin_y, grid.zoom, grid.pan_x, grid.pan_y,
                                 o.x, o.y, o.x + size.x, o.y + size.y};
  // The toolbar lives beside the panel: in the viewer the cards keep the pointer.
  if (!host.in_viewer) ContactSheetPaintInput(paint_place);
  dl->PushClipRect(o, ImVec2(o.x + size.x, o.y + size.y), true);
  if (g_cs_temporal_mode) {
    CsStoryboardDraw sd;
    sd.host = &host;
    sd.rows = &rows;
    sd.grid = grid;
    sd.columns = cx.columns;
    sd.current = current;
    sd.dl = dl;
    sd.clip = cx.clip;
    DrawContactSheetStoryboard(sd);
  } else {
    int dragged = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      // Compared by path, as the drag is remembered by path and not by row number. The card is
      // held back here and drawn after all others.
      if (!g_drag_path.empty() && rows[static_cast<std::size_t>(i)].path == g_drag_path) {
        dragged = i;
        continue;
      }
      DrawCard(cx, i);
    }
    // The dragged card lies on top.
    if (dragged >= 0) DrawCard(cx, dragged);
  }
  dl->PopClipRect();
  if (rows.empty()) {
    const char* t = "The playlist is empty: add shots to see them here as cards.";
    const ImVec2 ts = ImGui::CalcTextSize(t);
    dl->AddText(ImVec2(o.x + (size.x - ts.x) / 2, o.y + (size.y - ts.y) / 2), ThemeU32(ThemeRole::sheet_label_text), t);
  }
  StatusPopup(rows);
  DrawContactSheetCanvasStrokes(paint_place);
  const CsCanvasPlace place{grid.origin_x, grid.origin_y, grid.zoom, grid.pan_x, grid.pan_y};
  // Notes and strokes are drawn after the cards with the same origin, zoom and pan, so they lie on
  // top and move together with them.
  DrawContactSheetCanvasNotes(place);
  ContextMenu(host, rows, cx.columns, place);
  DrawContactSheetAutoMatch();
  if (child) ImGui::EndChild();
  DrawContactSheetQuickColorGrade(rows, ImVec2(o.x + size.x, o.y + size.y));
}

// Every change of a kept setting reaches the session configuration once
// the user lets go (never in the middle of a drag).
nlohmann::json g_kept_last;  // what the file holds now, as far as we know

// The kept settings in the form in which they are saved, so that a change can be found by
// comparing two JSON values.
nlohmann::json KeptViewNow() {
  CsSavedView v;
  v.card_w = g_cs_card_base_w;
  v.labels = g_cs_show_labels;
  v.badges = g_cs_show_status_tags;
  v.storyboard = g_cs_temporal_mode;
  v.storyboard_mode_1 = g_cs_storyboard_mode == 1;
  return CsSavedViewMembers(v, g_cs_reflow_grid, g_cs_positions);
}

void SaveKeptViewIfChanged() {
  nlohmann::json& last = g_kept_last;
  // Positions change on every pass of a drag; the comparison resumes after the drop, so a whole
  // drag is written once.
  if (!g_drag_path.empty()) return;
  const nlohmann::json now = KeptViewNow();
  // If the kept view was never read, the first state seen becomes the basis for comparison and
  // isn't written.
  if (last.is_null()) {
    last = now;
    return;
  }
  if (now == last) return;
  last = now;
  SaveSessionConfigMembers(now);
}

}  // namespace

void ReadContactSheetKeptView(const nlohmann::json& config) {
  const CsSavedView v = CsReadSavedView(config);
  g_cs_card_base_w = v.card_w;
  g_cs_show_labels = v.labels;
  g_cs_show_status_tags = v.badges;
  g_cs_temporal_mode = v.storyboard;
  g_cs_storyboard_mode = v.storyboard_mode_1 ? 1 : 0;
  // A missing member or one of another type leaves the current reflow setting unchanged.
  if (config.is_object() && config.contains("contact_sheet_reflow_grid") && config["contact_sheet_reflow_grid"].is_boolean())
    g_cs_reflow_grid = config["contact_sheet_reflow_grid"].get<bool>();
  g_cs_positions = CsReadSavedPositions(config);
  // Taken last, from the settings as they now are, so that merely reading them doesn't look like a
  // change and cause a write on the first pass.
  g_kept_last = KeptViewNow();
}

namespace {

// The bar and the canvas in the current window; in the layout view only
// where the sheet went.
void DrawSheetBody(const ContactSheetHost& host, const char* host_name) {
  // While the sheet is in the viewer the panel shows just this text. The drag state and the
  // last-drawn record exist once, so two canvases drawn in the same frame would overwrite each
  // other's.
  if (g_cs_layout_view) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextWrapped("The contact sheet is in the viewer. %s, or View > Contact Sheet Layout, shows the picture again.",
                       "The layout key");
    ImGui::PopTextWrapPos();
    return;
  }
  // A copy, because this path draws into a panel whatever the caller's flag says.
  ContactSheetHost h = host;
  h.in_viewer = false;
  const std::vector<PlaylistItem> rows = g_playlist.GetItemsCopyForViews();
  // The classic theme has one tool row and no selection bar; the bar fields then grow old and the
  // status block reports both bars as null.
  if (CurrentThemeMode() == ThemeMode::Classic) {
    DrawClassicToolRow(rows, ImGui::GetContentRegionAvail().x);
  } else {
    DrawBar(rows, ImGui::GetContentRegionAvail().x);
    DrawSelectionBar(rows, ImGui::GetContentRegionAvail().x);
  }
  DrawCanvas(h, host_name);
  SaveKeptViewIfChanged();
}

}  // namespace

void DrawContactSheetInPanel(const ContactSheetHost& host, const char* host_name) { DrawSheetBody(host, host_name); }

void DrawContactSheetWindow(const ContactSheetHost& host) {
  // At the essential level only once it was opened there.
  if (!g_show_contact_sheet || (g_ui_level.load() <= 0 && !g_ui_level_book.opened_contact_sheet)) return;
  // Size and place are forced for the requested number of frames and then left to the user again.
  // Otherwise the size is only a first-time default.
  if (g_cs_ipc_place_frames > 0) {
    ImGui::SetNextWindowSize(ImVec2(g_cs_ipc_window_size[0], g_cs_ipc_window_size[1]), ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    --g_cs_ipc_place_frames;
  } else {
    ImGui::SetNextWindowSize(ImVec2(1200, 800), ImGuiCond_FirstUseEver);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool shown = ImGui::Begin("Contact Sheet 2D", &g_show_contact_sheet, ImGuiWindowFlags_NoCollapse);
  // Popped straight after Begin: the window itself has no padding, but popups and menus opened
  // inside keep the usual one.
  ImGui::PopStyleVar();
  if (shown) {
    g_ui.window_frame = ImGui::GetFrameCount();
    const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    g_ui.window = Rect(p, ImVec2(p.x + s.x, p.y + s.y));
    DrawSheetBody(host, "Contact Sheet 2D");
  }
  // Read before End, after which these calls would refer to another window. End itself is needed
  // even when Begin returned false, for example for a collapsed window.
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  ImGui::End();
  // Drawn after End with the sheet's place and size, as it is positioned in relation to the panel
  // rather than inside its content.
  if (shown && !g_cs_layout_view) DrawContactSheetPaintOverToolbar(wp.x, wp.y, ws.x, ws.y);
}

bool DrawContactSheetInViewer(const ContactSheetHost& host) {
  if (!g_cs_layout_view) return false;
  ContactSheetHost h = host;
  h.in_viewer = true;
  DrawCanvas(h, "Viewport");
  SaveKeptViewIfChanged();
  return true;
}

// Combines the current settings with what g_ui recorded while drawing. Parts that weren't drawn
// within the last two frames come back as null, which lets a caller tell a closed bar or menu from
// an empty one.
nlohmann::json ContactSheetUiStatusBlock() {
  using nlohmann::json;
  json b = json::object();
  b["skinned"] = ContactSheetNotesSkinned();
  b["display"] = !g_cs_temporal_mode ? "grid" : g_cs_storyboard_mode == 1 ? "storyboard_active" : "storyboard_all";
  b["card_w"] = g_cs_card_base_w;
  b["labels"] = g_cs_show_labels;
  b["badges"] = g_cs_show_status_tags;
  b["multi_play"] = g_cs_multi_play_sync;
  b["auto_reflow"] = g_cs_reflow_grid;
  b["paint"] = g_show_cs_paint_tools;
  b["slices"] = g_cs_temporal_slices;
  b["selected"] = g_cs_selected_indices.size();
  b["selected_rows"] = json(std::vector<int>(g_cs_selected_indices.begin(), g_cs_selected_indices.end()));
  b["open"] = g_show_contact_sheet;
  b["window"] = Recent(g_ui.window_frame) ? J(g_ui.window) : json(nullptr);
  if (Recent(g_ui.bar_frame)) {
    json controls = json::object();
    for (int k = 0; k < 8; ++k) controls[kBarKeys[k]] = J(g_ui.controls[k]);
    json in_more = json::array();
    for (int id : g_ui.in_more) in_more.push_back(id >= 0 && id < 8 ? kBarKeys[id] : "");
    b["bar"] = {{"rect", J(g_ui.bar)}, {"more", J(g_ui.more)}, {"controls", controls}, {"in_more", in_more},
                {"height", g_ui.bar_h},
                {"segments", json::array({J(g_ui.segments[0]), J(g_ui.segments[1]), J(g_ui.segments[2])})}};
  } else {
    b["bar"] = nullptr;
  }
  if (Recent(g_ui.row_frame)) {
    json items = json::object();
    for (const auto& [k, r] : g_ui.row_items) items[k] = J(r);
    b["tool_row"] = {{"rect", J(g_ui.row)}, {"items", items}};
  } else {
    b["tool_row"] = nullptr;
  }
  // Tied to the bar's frame because the two are drawn one after the other. With the bar up and
  // nothing selected, the block is present and its drawn member is false.
  if (Recent(g_ui.bar_frame)) {
    const char* keys[6] = {"text", "approved", "pending", "not_approved", "apply_order", "deselect_all"};
    json items = json::object();
    for (int k = 0; k < 6; ++k) items[keys[k]] = J(g_ui.sel_items[k]);
    b["selection_bar"] = {{"drawn", g_ui.sel_drawn}, {"rect", J(g_ui.sel_rect)},
                          {"lines", g_ui.sel_drawn ? g_ui.sel_lines : 0}, {"items", items}};
  } else {
    b["selection_bar"] = nullptr;
  }
  json cards = json::array();
  for (const auto& [i, c] : g_ui.cards) {
    // Cards that scrolled out of sight or whose row is gone still have an entry in the map; their
    // age keeps them out of the reply.
    if (!Recent(c.frame_drawn)) continue;
    json o = {{"index", i},          {"thumb", J(c.thumb)},     {"frame", c.frame_shown},
              {"scrubbing", c.scrubbing}, {"cell", J(c.cell)}, {"picture", J(c.picture)},
              {"ground", J(c.ground)}, {"wanted", c.wanted},   {"state", c.state},
              {"tag", c.tag},          {"label", c.label}};
    // In the clean layout these members are absent altogether, whereas a card with parts whose
    // badge is switched off has them as null.
    if (c.parts) {
      o["pill"] = J(c.pill);
      o["badge"] = J(c.badge);
      o["grade"] = J(c.grade);
      o["card"] = J(c.card);
      o["badge_text"] = c.badge_text;
    }
    cards.push_back(std::move(o));
  }
  b["cards"] = std::move(cards);
  if (Recent(g_ui.grid_frame)) {
    b["grid"] = {{"zoom", g_ui.zoom},   {"scroll", {g_ui.pan_x, g_ui.pan_y}}, {"cols", g_ui.cols},
                 {"col_w", g_ui.col_w}, {"row_h", g_ui.row_h},               {"card_w", g_ui.card_w},
                 {"lines_x", g_ui.lines_x}, {"lines_y", g_ui.lines_y}};
  } else {
    b["grid"] = nullptr;
  }
  b["layout_view"] = g_cs_layout_view;
  if (Recent(g_ui.layout_frame)) {
    b["layout"] = {{"host", g_ui.host},
                   {"rect", J(g_ui.layout_rect)},
                   {"cols", g_ui.fit.columns},
                   {"rows", g_ui.fit.rows},
                   {"card_w", g_ui.fit.card_w},
                   {"grid", {(kGap + g_ui.fit.card_w) * g_ui.fit.columns,
                             (0.5625f * g_ui.fit.card_w + g_ui.label + kGap) * g_ui.fit.rows}},
                   {"offset", {g_ui.fit.margin_x, g_ui.fit.margin_y}},
                   {"scroll", 0}};
  } else {
    b["layout"] = nullptr;
  }
  b["storyboard"] = ContactSheetStoryboardStatus();
  b["auto_match"] = ContactSheetAutoMatchStatus();
  if (Recent(g_ui.menu_frame)) {
    json items = json::object();
    for (const auto& [k, r] : g_ui.menu_items) items[k] = J(r);
    b["menu_items"] = items;
  } else {
    b["menu_items"] = nullptr;
  }
  b["paint_bar"] = ContactSheetPaintBarStatus();
  b["paint_tool"] = ContactSheetPaintToolName(g_cs_paint_tool);
  b["notes"] = ContactSheetNotesStatus();
  b["canvas_bg"] = {g_ui.bg[0], g_ui.bg[1], g_ui.bg[2], g_ui.bg[3]};
  if (Recent(g_ui.popup_frame)) {
    b["status_popup"] = {{"row", g_ui.popup_row},
                         {"items", {{"pending", J(g_ui.popup_items[0])},
                                    {"approved", J(g_ui.popup_items[1])},
                                    {"not_approved", J(g_ui.popup_items[2])}}}};
  } else {
    b["status_popup"] = nullptr;
  }
  b["quick_grade"] = ContactSheetQuickGradeStatus();
  return b;
}
