/*
 * DrawEssentialPanel recognises the current dock window by its title and draws the shots list, the
 * inspector or the transport into it, but only at interface level 0 or below. The panels share one
 * pattern: fill a static model from the playlist and playback state, draw it, apply the returned
 * output, then leave a record with the frame count in g_essential_last. The transport also draws
 * the status row and the finish banner, which are placed from the strip's rectangles and so must
 * come after it. Finishing a review is handed to hooks installed from outside. Where both locks
 * matter, the version matrix lock comes before the playlist's.
 */
#include "app/review/earlier_notes_app.h"
#include "app/essential/essential_panels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "compare/versions/essential_facts.h"
#include "app/essential/essential_inspector.h"
#include "app/loop_state.h"
#include "compare/versions/version_matrix_state.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/playback_globals.h"
#include "app/player_context.h"
#include "media/decode_speed.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_pick.h"
#include "playlist/playlist_window.h"
#include "playlist/row_removal.h"
#include "playlist/row_reorder.h"
#include "playlist/row_status.h"
#include "app/review/note_band.h"
#include "playlist/timecode_rules.h"
#include "ui/dock/dock_host.h"
#include "ui/essential/shots_panel.h"
#include "ui/essential/status_row.h"
#include "ui/essential/transport_view.h"
#include "ui/shell/essential_last.h"
#include "ui/timeline/timeline_sizes.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/notifications.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

bool g_essential_shots_to_review = false;
FinishReviewBannerLast g_finish_review_banner_last;

namespace {

// Either hook may be left empty: without ask a finish request does nothing, and without idle the
// review counts as idle, so the banner can still appear.
EssentialFinishReviewHooks g_finish_hooks;

void AskFinishReview(std::int32_t pending) {
  if (g_finish_hooks.ask) g_finish_hooks.ask(pending);
}

bool FinishReviewIdle() { return !g_finish_hooks.idle || g_finish_hooks.idle(); }

const char* const kViewTitles[3] = {"Media & Session", "Inspector & Tools", "Timeline & Version Board"};

// Slots of g_essential_last.views.
constexpr int kShotsView = 0, kTransportView = 3, kStatusRowView = 4;

float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0 ? s : 1.0f;
}

// The root window is used because the panel may be drawn inside a child window, whose own name
// differs. ImGui takes a window's identity from what follows "###", so a decorated caption still
// matches by its ending: "Shots###Media & Session" belongs to view 0. The length test keeps the
// compare position from going below zero.
bool IsWindowOfView(int view) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (!w) return false;
  const std::string title = kViewTitles[view];
  const std::string name = w->RootWindow ? w->RootWindow->Name : w->Name;
  return name == title || (name.size() > title.size() + 3 && name.compare(name.size() - title.size() - 3, std::string::npos,
                                                                          "###" + title) == 0);
}

// The player context's own loader takes precedence; the playlist window's service is used only
// when the context has none. With neither, the call does nothing.
void LoadRow(PlayerContext& ctx, std::int32_t row) {
  if (ctx.load_row) {
    ctx.load_row(row);
    return;
  }
  const PlaylistRowServices& sv = PlaylistWindowServices();
  if (sv.load_row) sv.load_row(row);
}

// The row on screen, when it is a playlist row.
std::int32_t ShotOnScreen(std::size_t rows) {
  const std::int32_t c = g_current_playlist_idx.load();
  return c >= 0 && static_cast<std::size_t>(c) < rows ? c : -1;
}

// ---- Shots list -----------------------------------------------------------

void FillEssentialShotNames(EssentialShot& sh, const EssentialMatrixFacts* facts, std::int32_t version,
                            const std::string& display_name, const std::string& version_tag,
                            const std::string& tracker_shot, const std::string& tracker_task) {
  if (!facts) {
    FillEssentialShotNamesFrom(sh, nullptr, version, display_name, version_tag, tracker_shot, tracker_task);
    return;
  }
  // The static is overwritten from the given facts on each call, which lets its strings and lists
  // reuse their storage from row to row. It is filled only for the length of the call, so its
  // address must not be kept.
  static EssentialShotFacts f;
  f.sequence = facts->sequence;
  f.shot = facts->shot;
  f.step = facts->department;
  f.versions = facts->versions;
  f.menu_labels = facts->menu_labels;
  FillEssentialShotNamesFrom(sh, &f, version, display_name, version_tag, tracker_shot, tracker_task);
}

// Finds or adds the playlist row of the path, marks that version active in the matrix, and loads
// the row last, so the matrix already agrees when the new shot comes up.
void PutEssentialVersionOnScreen(PlayerContext& ctx, const std::string& path) {
  if (path.empty()) return;
  std::int32_t row = PlaylistRowOfPath(path);
  if (row < 0) {
    const std::size_t before = g_playlist.size();
    AddToPlaylist(path);
    // Exactly one new row is expected, because the row is then taken to be the last one. If the
    // size did not grow by one there is no row to show, and the notice names just the file:
    // "a/b/shot.mov" is cut to "shot.mov".
    if (g_playlist.size() != before + 1) {
      const std::size_t cut = path.find_last_of("/\\");
      ShowMediaNotice((cut == std::string::npos ? path : path.substr(cut + 1)) +
                      ": not in the playlist yet -- the shot on screen stays");
      return;
    }
    row = static_cast<std::int32_t>(g_playlist.size() - 1);
  }
  {
    // Paths from the playlist and from the matrix may differ only in the direction of their
    // slashes, so both sides are brought to forward slashes before the compare.
    const auto slashes = [](std::string p) {
      std::replace(p.begin(), p.end(), '\\', '/');
      return p;
    };
    const std::string want = slashes(path);
    bool changed = false;
    std::lock_guard<std::mutex> lock(g_matrix_mut);
    for (auto& [sk, seq] : g_matrix)
      for (auto& [shk, shot] : seq.shots)
        for (auto& [dk, dep] : shot.departments)
          for (std::size_t i = 0; i < dep.versions.size(); ++i)
            if (slashes(dep.versions[i].item.path) == want && dep.active != static_cast<std::int32_t>(i)) {
              dep.active = static_cast<std::int32_t>(i);
              changed = true;
            }
    // Raised while the lock is still held, and only for a real change, so readers comparing
    // generations do not refresh for nothing.
    if (changed) g_matrix_generation.fetch_add(1);
  }
  // Choosing the version already on screen does not load it again.
  if (row != g_current_playlist_idx.load()) LoadRow(ctx, row);
}

// A version that is here or already has a playlist row goes on screen by its path. Otherwise it is
// requested by its id, and the shot on screen stays for now. An index outside the list, or the
// current version, does nothing.
void ChooseEssentialVersion(PlayerContext& ctx, const EssentialMatrixFacts& facts, std::int32_t index,
                            std::int32_t current) {
  const std::int32_t holder = EssentialRowOfVersion(facts, index);
  if (index < 0 || static_cast<std::size_t>(index) >= facts.paths.size() || index == current) return;
  const std::size_t i = static_cast<std::size_t>(index);
  const bool here = i < facts.here.size() && facts.here[i];
  if (here || (!facts.paths[i].empty() && holder >= 0))
    PutEssentialVersionOnScreen(ctx, facts.paths[i]);
  else if (i < facts.version_ids.size())
    RequestBoardVersion(facts.version_ids[i], 0);
}

// Draws the list from a snapshot in which entry i of model.shots stands for playlist row i. The
// output speaks in those row numbers, which is why they are checked against the snapshot's size
// before use.
void DrawEssentialShotsPanel(PlayerContext& ctx) {
  static EssentialShotsModel model;
  static EssentialShotsOutput out;
  // Kept between frames because the view reports the row only on the frame the menu is opened,
  // while the popup goes on drawing for that row until it closes.
  static std::int32_t menu_row = -1;
  model.scale = Scale();
  model.heading_font = DefaultBrandLockupFonts().semibold;
  model.label_font = g_section_label_font;
  model.current_row = g_current_playlist_idx.load();
  model.to_review_only = g_essential_shots_to_review;
  KeepPickOnTheShotFollowed();
  {
    // The facts refresh once a frame and take the matrix lock, which comes
    // before the playlist's: refresh them before it is held.
    std::int32_t unused = -1;
    EssentialFactsOfRow(-1, unused);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::vector<PlaylistItem>& rows = g_playlist.rows_unlocked();
    model.shots.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const PlaylistItem& r = rows[i];
      EssentialShot& sh = model.shots[i];
      sh.status = r.status;
      sh.thumbnail = r.thumbnail_texture;
      // Until a thumbnail has a size the entry is given 16:9, which also avoids a division by
      // zero.
      sh.aspect = r.thumbnail_width > 0 && r.thumbnail_height > 0
                      ? static_cast<float>(r.thumbnail_width) / static_cast<float>(r.thumbnail_height)
                      : 1.7777778f;
      std::int32_t version = -1;
      const EssentialMatrixFacts* facts = EssentialFactsOfRow(static_cast<std::int32_t>(i), version);
      FillEssentialShotNames(sh, facts, version, r.display_name, r.version_tag, r.x_tracking.shot_name,
                             r.x_tracking.task);
      // Picks are kept by path, so they stay with their shots when rows move; two rows of the same
      // path show as picked together.
      sh.picked = g_playlist_picked_set.count(r.path) > 0;
    }
  }
  DrawEssentialShotsInto(model, out);

  // The dragged row is picked first and moved after, while its number still refers to the order
  // that was drawn.
  if (out.drag_row >= 0) PickDraggedPlaylistRow(out.drag_row);
  if (out.move_from >= 0) MovePlaylistRowTo(out.move_from, out.move_to, PlaylistWindowServices().request_mutex);
  if (out.filter == 0 || out.filter == 1) g_essential_shots_to_review = out.filter == 1;
  if (out.pick_row >= 0 && static_cast<std::size_t>(out.pick_row) < model.shots.size()) {
    // The mask tells the pick which rows the filter leaves visible. Without the filter all rows
    // take part.
    std::vector<bool> mask(model.shots.size(), true);
    if (g_essential_shots_to_review)
      for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = EssentialShotToReview(model.shots[i].status);
    PickPlaylistRow(out.pick_row, mask, out.pick_ctrl, out.pick_shift);
    // Only a plain click loads the shot. With Ctrl or Shift the click changes the selection and
    // leaves the screen as it is.
    if (!out.pick_ctrl && !out.pick_shift && out.pick_row != g_current_playlist_idx.load()) LoadRow(ctx, out.pick_row);
  }
  if (out.status_row >= 0 && static_cast<std::size_t>(out.status_row) < model.shots.size() && out.status_value >= 0 &&
      out.status_value <= 2)
    SetEssentialShotStatus(out.status_row, out.status_value);
  if (out.version_row >= 0 && out.version_index >= 0) {
    std::int32_t version = -1;
    const EssentialMatrixFacts* facts = EssentialFactsOfRow(out.version_row, version);
    if (facts) {
      // Copied because the choice can add a playlist row and change the matrix, while the pointer
      // refers to the shared facts behind EssentialFactsOfRow.
      const EssentialMatrixFacts copy = *facts;
      ChooseEssentialVersion(ctx, copy, out.version_index, version);
    }
  }

  const ImGuiWindowFlags popup_flags = 0;
  // ImGui popups are opened by an id and drawn by a separate BeginPopup on later frames too.
  // Opening and drawing both happen here at the same level of the id stack, so the ids agree.
  if (out.add_clicked) ImGui::OpenPopup("##EssentialAdd");
  if (out.menu_row >= 0) {
    menu_row = out.menu_row;
    ImGui::OpenPopup("##EssentialRowMenu");
  }
  if (out.empty_menu) ImGui::OpenPopup("##EssentialEmptyMenu");
  bool any_open = out.status_popup_open || out.version_popup_open;
  // The output is static, so this flag is lowered on each frame before the popup below may raise
  // it again.
  out.add_menu_open = false;
  if (ImGui::BeginPopup("##EssentialAdd", popup_flags)) {
    out.add_menu_open = true;
    any_open = true;
    DrawPlaylistAddMenuItems(false, true);
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##EssentialRowMenu", popup_flags)) {
    any_open = true;
    DrawPlaylistRowMenuFor(menu_row);
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##EssentialEmptyMenu", popup_flags)) {
    any_open = true;
    DrawPlaylistAddMenuItems(false, false);
    ImGui::EndPopup();
  }
  // This only raises the flag: a frame without an open popup leaves its value alone.
  if (any_open) g_left_popup_open_cache = true;
  g_essential_last.views[kShotsView] = {ImGui::GetFrameCount(), EssentialShotsRecord(out)};
}

// ---- Transport and status row --------------------------------------------

int g_essential_bracket_drag = 0;

// The loop setting lives in three places: the mode, a plain on/off value and the transport's own
// state. Changing it through here keeps them in step. Mode 0 is off and other modes count as
// looping.
void SetLoop(LoopState* st, int mode) {
  g_loop_mode.store(mode);
  g_loop_playback.store(mode != 0);
  if (st) st->loop = mode != 0;
}

// Stops first, so playback does not carry on from the frame being set. Only the lower end is
// clamped here; callers limit the upper end themselves.
void StopAndSeek(PlayerContext& ctx, LoopState* st, std::int64_t frame) {
  if (ctx.playing) *ctx.playing = false;
  if (st) st->playing = false;
  if (ctx.current_frame) *ctx.current_frame = static_cast<std::int32_t>(std::max<std::int64_t>(0, frame));
}

// A text without a shortcut is returned unchanged. If the chord for an action were "I", "Set In
// Point" would become "Set In Point [I]".
std::string WithChord(const std::string& text, ActionID action) {
  const std::string chord = action == kNoAction ? std::string() : GetShortcutString(action);
  return chord.empty() ? text : text + " [" + chord + "]";
}

void DrawStatusRowAndBanner(PlayerContext& ctx, const EssentialTransportOutput& strip, float centre_x) {
  static EssentialStatusRowModel model;
  std::int32_t rows = 0, decided_status = -1;
  std::vector<std::int32_t> statuses;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    // The statuses are copied out so that the counting and drawing below run without the playlist
    // lock.
    for (const PlaylistItem& r : g_playlist.rows_unlocked()) statuses.push_back(r.status);
    rows = static_cast<std::int32_t>(statuses.size());
    const std::int32_t c = ShotOnScreen(statuses.size());
    // decided_status is read under the same lock as the statuses, while the row is known to exist.
    if (c >= 0) decided_status = g_playlist.rows_unlocked()[static_cast<std::size_t>(c)].decided_status;
  }
  model.scale = Scale();
  model.heading_font = DefaultBrandLockupFonts().semibold;
  model.label_font = g_section_label_font;
  model.pending_count = static_cast<std::int32_t>(std::count(statuses.begin(), statuses.end(), 0));
  model.approved_count = static_cast<std::int32_t>(std::count(statuses.begin(), statuses.end(), 1));
  model.not_approved_count = static_cast<std::int32_t>(std::count(statuses.begin(), statuses.end(), 2));
  const std::int32_t current = ShotOnScreen(statuses.size());
  model.has_shot = current >= 0;
  // Status 0 is Pending, 1 Approved and 2 Not approved, as in the three counts above. Without a
  // shot the value 0 is only a filler, and has_shot tells the view so.
  model.shot_status = model.has_shot ? statuses[static_cast<std::size_t>(current)] : 0;
  const std::int32_t next = model.has_shot ? EssentialNextShot() : -1;
  model.has_next = next >= 0;
  model.not_approved_key = GetShortcutString(91);
  model.pending_key = GetShortcutString(92);
  model.approved_key = GetShortcutString(93);
  // Who decided is not recorded in this build: the keys' hint stands.
  model.hint = EssentialStatusHint(
      EssentialStatusKeysHint(model.not_approved_key, model.pending_key, model.approved_key), model.shot_status,
      decided_status, std::string());
  model.centre_x = centre_x;
  model.finish = EssentialFinishOffered(rows, model.pending_count, model.has_shot, model.has_next);
  // Only the height comes from the strip; the horizontal position stays where the window's layout
  // has it.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, strip.status_y));
  const EssentialStatusRowOutput out = DrawEssentialStatusRow(model);

  // The row number was worked out before drawing, so a click acts on the shot whose status was
  // shown.
  if (out.chosen_status >= 0 && model.has_shot) SetEssentialShotStatus(current, out.chosen_status);
  if (out.next_clicked && next >= 0) LoadRow(ctx, next);
  if (out.finish_clicked) AskFinishReview(model.pending_count);

  // The current note's frame band along the top of the strip (slot 2).
  if (strip.strip_drawn) {
    // The band keeps at least 2 pixels of width and 4 of height, so a one-frame note on a long
    // clip stays visible. At scale 1 its height is 5 pixels; at 0.5 the rounding gives 3 and the
    // minimum raises it to 4.
    const float s = Scale();
    const NoteRange::Band band = NoteRange::BandFor(CurrentNoteRange(), ctx.timeline_frames, strip.bar.x0,
                                                    strip.bar.x1 - strip.bar.x0, std::max(2.0f, 2 * s));
    DrawNoteBand(ctx, ImGui::GetWindowDrawList(), band, strip.bar.y0,
                 strip.bar.y0 + std::max(4.0f, std::round(5 * s)), 2, false);
  }

  // The strip's outline tells the shot's status.
  int outline = kThemeRoleCount;
  if (strip.strip_drawn && model.has_shot) {
    const ThemeRole role = model.shot_status == 1   ? ThemeRole::review_approved_bg
                           : model.shot_status == 2 ? ThemeRole::review_not_approved_bg
                                                    : ThemeRole::review_pending_bg;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(strip.bar.x0 - 1, strip.bar.y0 - 1), ImVec2(strip.bar.x1 + 1, strip.bar.y1 + 1),
                                        ThemeU32(role), std::round(4 * Scale()), 0, std::max(1.0f, Scale()));
    outline = static_cast<int>(role);
  }

  // Finish banner above the strip while nothing is Pending.
  static bool dismissed = false;
  // A dismissal lasts until a shot is Pending again or the playlist is emptied. The banner can
  // then return once the last decision is made.
  if (rows == 0 || model.pending_count > 0) dismissed = false;
  if (g_enable_chat_notifications.load() && rows > 0 && model.pending_count == 0 && FinishReviewIdle() &&
      !dismissed) {
    const float s = Scale();
    // The pivot of 0.5 and 1 places the window by the middle of its bottom edge, so it is centred
    // over the strip and grows upwards from just above the ruler, whatever size its content needs.
    ImGui::SetNextWindowPos(ImVec2((strip.bar.x0 + strip.bar.x1) * 0.5f, strip.ruler.y0 - std::round(8 * s)),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeVec4(ThemeRole::field_bg));
    ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(ThemeRole::field_border));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
    const ImGuiWindowFlags f = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                               ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                               ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                               ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
    // End and the two style pops stand outside this block because ImGui wants them even when Begin
    // returns false.
    if (ImGui::Begin("##finish_review_banner", nullptr, f)) {
      ImGui::TextUnformatted("Every shot has a decision.");
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::primary_bg));
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::primary_fg));
      const bool finish = ImGui::Button("Finish Review##banner");
      ImGui::PopStyleColor(2);
      FinishReviewBannerLast& last = g_finish_review_banner_last;
      // The item rectangle functions refer to the last item submitted, so each button's rectangle
      // must be read before the next button is made.
      last.button = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                     ImGui::GetItemRectMax().y};
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Save, publish every decision and note, then close or keep working");
      ImGui::SameLine();
      if (ImGui::SmallButton("\xC3\x97##finish_review_banner_close")) dismissed = true;
      last.close = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                    ImGui::GetItemRectMax().y};
      const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
      last.window = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y};
      // Tells readers how old the rectangles are, since they keep their last values while the
      // banner is hidden.
      last.frame = ImGui::GetFrameCount();
      // Acted on only after both buttons and the window have been recorded for this frame.
      if (finish) AskFinishReview(model.pending_count);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
  }
  g_essential_last.views[kStatusRowView] = {
      ImGui::GetFrameCount(),
      EssentialStatusRowRecord(out, model.pending_count, model.approved_count, model.not_approved_count, model.finish,
                               outline)};
}

// Reads the clip's position and loop state, draws the strip with its buttons, and turns clicks
// into keyboard actions or direct seeks. The status row is drawn last because it is placed from
// the strip's output.
void DrawEssentialTransportPanel(PlayerContext& ctx) {
  static EssentialTransportModel model;
  const TimelinePanelInputs& in = TimelinePanelInputsNow();
  LoopState* st = in.loop;
  const std::int64_t frames = std::max<std::int64_t>(0, ctx.frames_a);
  const float s = Scale();
  // In and out kept inside the clip.
  if (st && frames > 0) {
    const EssentialInOut io = NormaliseEssentialInOut(st->in_point, st->out_point, frames);
    st->in_point = io.in;
    st->out_point = io.out;
  }
  const double rate = in.fps > 0 ? in.fps : 24.0;
  const std::int32_t frame = ctx.current_frame ? *ctx.current_frame : 0;
  // Turns a frame counted from 0 into the number on show, within 32 bits. With a start number of
  // 1001, a clip of 100 frames runs from 1001 to 1100.
  const auto shown = [&](std::int64_t f) {
    return std::clamp<std::int64_t>(f + in.start_number, INT32_MIN, INT32_MAX);
  };
  model.scale = s;
  model.label_font = g_section_label_font;
  model.heading_font = DefaultBrandLockupFonts().semibold;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  model.centre_x = vp->Pos.x + vp->Size.x * 0.5f;
  model.right_reserve = 0;
  model.frame_count = static_cast<std::int32_t>(std::min<std::int64_t>(frames, INT32_MAX));
  model.current_frame = frame;
  model.show_thumbnails = frames > 0 && ctx.track_thumbs_shown && ctx.track_thumbs_shown();
  if (ctx.draw_track_a_thumbs)
    model.thumbnail_strip = [&ctx](ImDrawList* dl, float x0, float y0, float x1, float y1, float l, float r) {
      ctx.draw_track_a_thumbs(ctx, dl, x0, y0, x1, y1, l, r);
    };
  // Without frames there is no position: the counter reads 0 / 0, not the
  // first number of a shot that is not there.
  model.number_text = frames > 0 ? std::to_string(shown(frame)) : "0";
  model.last_number_text = frames > 0 ? std::to_string(shown(frames - 1)) : "0";
  model.timecode_text = FrameToTimecode(frames > 0 ? shown(frame) : 0, rate);
  char fps[32];
  std::snprintf(fps, sizeof fps, "%.2f fps", rate);
  model.fps_text = fps;
  model.counter_tooltip = "Frame " + model.number_text + " of " + model.last_number_text + " \xC2\xB7 " + model.timecode_text;
  model.playing = ctx.playing ? *ctx.playing : false;
  const int loop_mode = g_loop_mode.load();
  const bool audio_on = st ? st->audio_enabled : true;
  const int volume = static_cast<int>(std::round(std::clamp(st ? st->volume : 1.0f, 0.0f, 1.0f) * 100));
  // The entries follow the order of the buttons, the same order in which out.clicked is read
  // below. Inserting or moving one means changing both.
  model.tooltips = {WithChord("Set In Point", 3),
                    WithChord("Previous Media / Go to Start", 39),
                    "Go to the First Frame (In point)",
                    WithChord("Step Backward (1 Frame)", 2),
                    WithChord("Play / Pause", 0),
                    WithChord("Step Forward (1 Frame)", 1),
                    "Go to the Last Frame (Out point)",
                    WithChord("Next Media / Go to End", 41),
                    WithChord("Set Out Point", 4),
                    WithChord(std::string("Loop Mode: ") + EssentialLoopWord(loop_mode), 42) + "\nRight-click for options",
                    WithChord(std::string(audio_on ? "Mute" : "Unmute") + " Audio", 43) + "\nVolume " +
                        std::to_string(volume) + " %: right-click to change it"};
  // Cleared first because the model is static; otherwise the bar would go on showing cached frames
  // of an earlier clip.
  model.cached_frames.clear();
  if (frames > 0 && ctx.ram_cache && !ctx.clip_key_a.empty()) model.cached_frames = ctx.ram_cache->get_cached_frames(ctx.clip_key_a, ctx.layer);
  model.in_point = st ? static_cast<std::int32_t>(st->in_point) : 0;
  // Without a loop state the range is the whole clip. An empty clip then gives -1, which
  // StopAndSeek raises to 0.
  model.out_point = st ? static_cast<std::int32_t>(st->out_point) : model.frame_count - 1;
  model.lock_in_out = g_lock_in_out;
  model.bracket_drag = &g_essential_bracket_drag;
  model.resolution_tooltip = EssentialResolutionTooltip(st ? st->proxy_idx : 4, g_slow_decode_tier.load());
  model.loop_mode = loop_mode;
  model.audio_on = audio_on;
  model.first_number = in.start_number;
  model.rate = rate;
  model.loop_menu = [st] {
    for (int m = 0; m < 4; ++m)
      if (ImGui::MenuItem(EssentialLoopMenuItem(m), nullptr, g_loop_mode.load() == m)) SetLoop(st, m);
  };
  // The state keeps volume from 0 to 1 and the slider works in percent, so 0.25 appears as 25 and
  // is divided by 100 on the way back. The clamp catches values typed outside the slider's range.
  model.volume_menu = [st] {
    if (!st) return;
    float v = st->volume * 100.0f;
    if (ImGui::SliderFloat("##essential_volume", &v, 0.0f, 100.0f, "%.0f %%")) st->volume = std::clamp(v / 100.0f, 0.0f, 1.0f);
  };
  // The strip and its status row need their height: a bottom band too low
  // for them grows once, as if its splitter had been dragged.
  const float need = EssentialTimelineLayoutFor(false, 0, s).total_h + std::round(4 * s);
  const float room = ImGui::GetContentRegionAvail().y;
  // The half pixel of slack keeps rounding from asking for growth again on each frame. If 120
  // pixels are needed and 100 are free in a band 200 high, the band becomes 220.
  if (room + 0.5f < need) {
    SetDockBottomHeight(DockRegionRect(DockRegion::Bottom).h + (need - room));
    // The new height takes effect in a later layout, so another frame is asked for even when
    // playback is stopped.
    RedrawLogic::AskAnimationFrame("panel");
  }
  // The numbers are captured by value because the lambda stays in the static model after this
  // call. The span is at least 1, so a clip of one frame does not give a width of zero frames.
  model.earlier_marks = [first = in.start_number, frames, s](ImDrawList* dl, float x0, float w, float top,
                                                            float bottom, std::vector<SessionUiRect>& rects) {
    DrawEarlierRulerMarks(dl, EarlierRulerMarks(), first, frames, std::max<std::int64_t>(1, frames - 1), x0, w, top,
                          bottom, s, true, &rects);
  };
  const EssentialTransportOutput out = DrawEssentialTransport(model);

  // The buttons run the keyboard's code where they have an action.
  const auto& c = out.clicked;
  // Clicked entries 2, 3, 5 and 6 seek directly, and 9 steps the loop mode; the others go through
  // the key actions.
  if (c[0]) RequestAction(3);
  if (c[1]) RequestAction(39);
  if (c[2]) StopAndSeek(ctx, st, model.in_point);
  if (c[3]) StopAndSeek(ctx, st, std::max(0, frame - 1));
  if (c[4]) RequestAction(0);
  // On an empty clip the limit is -1, which StopAndSeek brings back to 0; on the last frame the
  // step stays where it is.
  if (c[5]) StopAndSeek(ctx, st, std::min<std::int64_t>(frames - 1, frame + 1));
  if (c[6]) StopAndSeek(ctx, st, model.out_point);
  if (c[7]) RequestAction(41);
  if (c[8]) RequestAction(4);
  if (c[9]) SetLoop(st, NextEssentialLoopMode(loop_mode));
  if (c[10]) RequestAction(43);
  // A negative value means no seek, and the frame already on screen is not requested again. The
  // target is stored before the flag, so whoever sees the flag reads the new frame.
  if (out.seek_frame >= 0 && ctx.current_frame && *ctx.current_frame != out.seek_frame) {
    *ctx.current_frame = out.seek_frame;
    g_streaming_target_frame.store(out.seek_frame);
    g_streaming_seek_requested.store(true);
  }
  // Neither bracket can cross the other: with in at 10 and out at 50, dragging in to 60 stops at
  // 50. The out point below is held against the in point as just updated.
  if (st && out.in_point >= 0) st->in_point = std::min<std::int64_t>(out.in_point, st->out_point);
  if (st && out.out_point >= 0) st->out_point = std::max<std::int64_t>(out.out_point, st->in_point);

  g_essential_last.views[kTransportView] = {ImGui::GetFrameCount(),
                                            EssentialTransportRecord(out, model.number_text, model.timecode_text)};
  DrawStatusRowAndBanner(ctx, out, model.centre_x);
}

}  // namespace

// True means the window's content has been drawn here. False leaves it to the caller, either
// because the interface level is above 0 or because the current window is not the one asked for.
bool DrawEssentialPanel(int view, PlayerContext& ctx) {
  if (g_ui_level.load() > 0) return false;
  if (view < 0 || view > 2 || !IsWindowOfView(view)) return false;
  if (view == 2) {
    DrawEssentialTransportPanel(ctx);
    return true;
  }
  if (view == 1) {
    DrawEssentialInspectorFor(ctx);
    return true;
  }
  DrawEssentialShotsPanel(ctx);
  return true;
}

// Searches forward only and does not wrap, so the last row gives -1. Rows without a path are
// skipped: from row 1 of four, with an empty path at row 2, the result is 3.
std::int32_t EssentialNextShot() {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const std::vector<PlaylistItem>& rows = g_playlist.rows_unlocked();
  const std::int32_t c = g_current_playlist_idx.load();
  if (c < 0 || static_cast<std::size_t>(c) + 1 >= rows.size()) return -1;
  // The filter belongs to the essential level's list, so at higher levels a filter left on does
  // not make rows disappear from the search.
  const bool filter = g_ui_level.load() <= 0 && g_essential_shots_to_review;
  for (std::size_t i = static_cast<std::size_t>(c) + 1; i < rows.size(); ++i) {
    if (rows[i].path.empty()) continue;
    if (filter && !EssentialShotToReview(rows[i].status)) continue;
    return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Replaces the whole set, so a hook left empty in the new one is switched off and not carried
// over.
void SetEssentialFinishReviewHooks(EssentialFinishReviewHooks hooks) { g_finish_hooks = std::move(hooks); }
