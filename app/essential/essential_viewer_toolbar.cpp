/*
 * Draws the floating toolbar over the viewer and the line of shot and version text under it, once
 * per frame at the essential level. Each pass copies the loop's state, the kept preferences and
 * the shortcut texts into a model, draws it, then applies the returned choices to the loop state,
 * to the view or as requested actions. The toolbar comes first because the context line is placed
 * from the rectangle it reports. Both leave a record stamped with the frame number in
 * g_essential_last. Preferences are read from the session configuration on the first pass and
 * saved when they change.
 */
#include "app/essential/essential_viewer_toolbar.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include <imgui.h>

#include "app/core/session_config_file.h"
#include "render/grade_state.h"
#include "app/loop_state.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/prefs/session_config_keys.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_drawn.h"
#include "render/viewport_view.h"
#include "playlist/playlist_manager.h"
#include "ui/essential/viewer_toolbar.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/viewer_layout.h"

namespace {

constexpr int kToolbarView = 1, kContextLineView = 2;

// Fed into the model and replaced by the toolbar's output on every drawn frame; written to the
// configuration only when something changed.
EssentialToolbarPrefs g_essential_toolbar_prefs;
bool g_prefs_read = false;

// The View menu's items as last drawn, and when.
std::map<std::string, SessionUiRect> g_view_items;
// -1 until a menu item has been noted, which keeps the freshness test below false.
int g_view_items_frame = -1;

EssentialCompareMenuHooks g_compare_menu;

}  // namespace

void SetEssentialCompareMenuHooks(EssentialCompareMenuHooks hooks) { g_compare_menu = std::move(hooks); }

void DrawEssentialViewerToolbarFor(LoopState& st, PictureView* view, float x, float y, float w, float h,
                                   bool has_picture, bool fullscreen, std::function<void()> guides_items) {
  (void)h;
  // Returning here also leaves the records in g_essential_last untouched, so they keep the frame
  // number of their last drawing.
  if (g_ui_level.load() > 0) return;
  if (!g_prefs_read) {
    g_prefs_read = true;
    const nlohmann::json& doc = SessionConfigAtStart();
    if (doc.is_object() && doc.contains("essential_toolbar"))
      g_essential_toolbar_prefs = EssentialToolbarPrefsFromConfig(doc["essential_toolbar"]);
  }
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  // The model outlives the call while its callbacks capture st by reference and view by pointer,
  // so they have to be set again before each draw.
  static EssentialToolbarModel m;
  m.scale = s;
  m.top = y + (fullscreen ? std::round(36 * s) : 0.0f);
  m.centre_x = x + w * 0.5f;
  m.active_tool = st.active_tool;
  m.paint_allowed = PaintAllowedHere();
  m.has_picture = has_picture;
  m.ab_mode = st.ab_mode;
  m.before_after = g_ui_level_state.before_after;
  m.layers.clear();
  m.layer = 0;
  m.channel = g_channel_idx;
  m.fit = st.fit;
  m.zoom = st.zoom;
  m.steps_shown = g_viewer_layout == ViewLayout::kSteps;
  m.prefs = g_essential_toolbar_prefs;
  for (int i = 0; i < kEssentialToolCount; ++i) {
    const std::string chord = GetShortcutString(kEssentialToolActions[i]);
    m.tool_tips[i] = chord.empty() ? kEssentialToolLabels[i] : std::string(kEssentialToolLabels[i]) + " [" + chord + "]";
  }
  const std::string ab_chord = GetShortcutString(32);
  m.compare_tip = "Compare: A/B Mode, the wipe" + (ab_chord.empty() ? std::string() : " [" + ab_chord + "]");
  // Indexed by the toolbar's channel number, both for the chords shown and for the action
  // requested: channel 5 shows and requests action 65.
  const ActionID channel_actions[6] = {11, 12, 13, 14, 15, 65};
  for (int c = 0; c < 6; ++c) m.channel_chords[c] = GetShortcutString(channel_actions[c]);
  m.zoom_chord = GetShortcutString(77);
  m.fit_chord = GetShortcutString(66);
  m.presentation_chord = GetShortcutString(98);
  const int frame = ImGui::GetFrameCount();
  // Must be called straight after the menu item, because ImGui's item rectangle is that of the
  // last item submitted.
  const auto note = [frame](const char* label) {
    g_view_items[label] = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                           ImGui::GetItemRectMax().y, true};
    g_view_items_frame = frame;
  };
  m.note_item = note;
  m.guides_items = std::move(guides_items);
  // Horizontal flip lives in the loop state, vertical flip and rotation in the view, so without a
  // view the menu holds the first item only.
  m.flip_rotate_items = [&st, view, note] {
    if (ImGui::MenuItem("Flip Horizontal", nullptr, st.flip_h)) st.flip_h = !st.flip_h;
    note("Flip Horizontal");
    if (view) {
      if (ImGui::MenuItem("Flip Vertical", nullptr, view->flip_v)) view->flip_v = !view->flip_v;
      note("Flip Vertical");
      // Quarter turns from 0 to 3: a fourth step gives (3 + 1) % 4 = 0, upright again.
      if (ImGui::MenuItem("Rotate +90\xC2\xB0")) view->rotation = (view->rotation + 1) % 4;
      note("Rotate +90\xC2\xB0");
    }
  };
  // The drawing settings row: the paint bar inside the toolbar.
  const int tool = st.active_tool;
  const bool select_kept = tool == -1 && st.paint_keep_selection && CurrentThemeMode() != ThemeMode::Classic;
  // Folded by Escape until the tool changes.
  static bool row_folded = false;
  // Read only while the row is folded, and folding sets it first, so the start value is not
  // compared with a tool.
  static int row_folded_tool = -2;
  // Runs before settings_row_shown is worked out, so the row is back in the same frame that sees
  // the new tool: folded at tool 2, it opens at tool 3.
  if (row_folded && tool != row_folded_tool) row_folded = false;
  m.settings_row_shown = ((tool >= 0 && tool <= 3) || select_kept) && g_show_annotations_toolbar &&
                         m.paint_allowed && has_picture && !row_folded;
  const int playhead = st.playhead;
  m.settings_row = [playhead](ImVec2 origin) { return DrawEssentialPaintRow(origin, playhead); };
  m.compare_menu = [] {
    if (g_compare_menu.draw_items) g_compare_menu.draw_items();
  };
  const EssentialToolbarOutput out = DrawEssentialViewerToolbar(m);

  if (out.settings_row_fold) {
    row_folded = true;
    row_folded_tool = tool;
  }
  // -1 is a real choice, no tool; lower values leave the active tool alone.
  if (out.chosen_tool >= -1) st.active_tool = out.chosen_tool;
  if (out.compare_clicked) RequestAction(32);
  if (out.before_after_clicked) g_ui_level_state.before_after = !g_ui_level_state.before_after;
  if (out.channel_chosen >= 0 && out.channel_chosen < 6) RequestAction(channel_actions[out.channel_chosen]);
  // The viewer's own view is written back to the loop after the overlays.
  if (out.zoom_100) {
    st.zoom = 1.0f;
    st.fit = false;
    st.pan_x = st.pan_y = 0;
    if (view) {
      view->zoom = 1.0f;
      view->fit = false;
      view->pan = {0, 0};
    }
  }
  // Fit and pan change in both copies, while the zoom values stay as they were.
  if (out.fit_chosen) {
    st.fit = true;
    st.pan_x = st.pan_y = 0;
    if (view) {
      view->fit = true;
      view->pan = {0, 0};
    }
  }
  if (out.steps_chosen) AskViewerLayoutByHand(ViewLayout::kSteps);
  if (out.fullscreen_chosen) st.pending_fullscreen = fullscreen ? 0 : 1;
  if (out.presentation_chosen) RequestAction(98);
  // A drag of the grip is kept once it ends, when it moved the toolbar.
  static bool held = false;
  static EssentialToolbarPrefs before_drag;
  bool changed = out.prefs_changed;
  // On the first held frame the global still has the values from before this output, because it is
  // assigned further down; moving that assignment up would lose the starting point.
  if (out.grip_held && !held) before_drag = g_essential_toolbar_prefs;
  // Pressing and releasing the grip without moving it compares equal and saves nothing.
  if (!out.grip_held && held && !(out.prefs == before_drag)) changed = true;
  held = out.grip_held;
  g_essential_toolbar_prefs = out.prefs;
  if (changed)
    SaveSessionConfigMembers(nlohmann::json{{"essential_toolbar", EssentialToolbarPrefsToConfig(out.prefs)}});
  // Items noted in this frame or the one before count as fresh: at frame 100 a note from 99 is
  // reported, one from 98 is not.
  const bool items_fresh = g_view_items_frame >= 0 && g_view_items_frame >= frame - 1;
  nlohmann::json record = EssentialToolbarRecord(out, items_fresh ? &g_view_items : nullptr);
  record["compare_menu_items"] = g_compare_menu.items_json ? g_compare_menu.items_json() : nlohmann::json();
  g_essential_last.views[kToolbarView] = {frame, std::move(record)};
  g_essential_last.toolbar = {frame, out.bar.drawn, {out.bar.x0, out.bar.y0, out.bar.x1, out.bar.y1}};

  // The context line names the row on screen.
  EssentialContextLineModel c;
  c.scale = s;
  c.x = m.centre_x + out.prefs.offset[0];
  c.y = out.bar.y1 + std::round(4 * s);
  c.max_w = w;
  c.ab_mode = st.ab_mode;
  {
    // The rows are read through an unlocked accessor, so the lock covers the index check and the
    // copying of the texts; drawing happens after it is released.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const auto& rows = g_playlist.rows_unlocked();
    const std::int32_t row = g_current_playlist_idx.load();
    if (row >= 0 && static_cast<std::size_t>(row) < rows.size()) {
      c.shot = rows[static_cast<std::size_t>(row)].display_name;
      c.version = rows[static_cast<std::size_t>(row)].version_tag;
      if (!c.version.empty()) c.versions = {c.version};
      c.version_index = 0;
    }
  }
  const EssentialContextLineOutput line = DrawEssentialContextLine(c);
  g_essential_last.views[kContextLineView] = {frame, EssentialContextLineRecord(line)};
  g_essential_last.context_line = {frame, line.line.drawn, {line.line.x0, line.line.y0, line.line.x1, line.line.y1}};
}
