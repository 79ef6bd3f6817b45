/*
 * Draws the main menu bar with its menus and carries out what the user picks, by changing the loop
 * state or global switches directly, leaving a request for the loop, or calling the function that
 * does the work. DrawMainMenuBar runs the menus in order, and each one draws its entries only
 * while it is open. As they are drawn, the helpers note titles, entries and shortcut texts in
 * g_building, which replaces g_record once the bar is finished. MainMenuStatusJson reports
 * g_record, so it never shows a half-built bar. Entries drawn by other modules get into the same
 * record through NoteMenuBarItem or a hook.
 */
#include "app/shell/main_menu_bar.h"

#include "playlist/export_with_images.h"

#include "app/grading/color_menu_extras.h"
#include "app/review/notes_panel.h"
#include "app/review/paint_bar_drawn.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "app/shell/clear_playlist.h"
#include "export/export_widgets.h"
#include "export/export_window_records.h"
#include "export/notes_export.h"
#include "app/timeline/timeline_window.h"
#include "ui/shell/theme_palette.h"
#include "app/core/desktop_open.h"
#include "app/core/profile.h"
#include "app/viewer/framing_guides.h"
#include "render/grade_drag.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/keymap/keymap_window.h"
#include "app/grading/ocio_color_menu.h"
#include "app/prefs/prefs_window.h"
#include "app/prefs/scopes_prefs.h"
#include "app/essential/contact_sheet.h"
#include "ui/shell/viewer_layout.h"
#include "app/playback_globals.h"
#include "media/memory_ledger.h"
#include "playlist/drops.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_ram_fit.h"
#include "playlist/recent_files.h"
#include "playlist/relink_window.h"
#include "playlist/timecode_rules.h"
#include "render/grading_shader.h"
#include "render/view_lut.h"
#include "ui/shell/about_popup.h"
#include "app/shell/dock_wiring.h"
#include "app/viewer/viewer_info_marks.h"
#include "app/prefs/panel_settings.h"
#include "ui/dock/dock_host.h"
#include "ui/dock/window_menu.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/main_menus.h"

namespace {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct MenuRecord {
  bool drawn = false;
  // ImGui's frame count when the bar was last completed, -1 before the first one. When the bar is
  // hidden only `drawn` changes, so this number tells how old the rectangles are.
  int frame = -1;
  Rect bar;
  std::string open;
  std::map<std::string, Rect> titles;
  // Holds entries of open menus only, while `titles` has the bar's titles on every drawn frame and
  // a submenu's title when its parent is open. The key is the label exactly as passed, including
  // any part after ###.
  std::map<std::string, Rect> items;
  std::map<std::string, std::string> shortcuts;  // the text beside an item, when it shows one
};

MenuRecord g_record;
MenuRecord g_building;

// ImGui remembers just the latest item, so this must be called before the next one is submitted.
Rect LastItem() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

// Records the entry whether or not it is enabled or chosen, and returns true on the frame it is
// chosen. An empty shortcut is passed as null and left out of the record.
bool Item(const char* label, bool ticked = false, bool enabled = true, const std::string& shortcut = std::string()) {
  const bool chosen = ImGui::MenuItem(label, shortcut.empty() ? nullptr : shortcut.c_str(), ticked, enabled);
  g_building.items[label] = LastItem();
  if (!shortcut.empty()) g_building.shortcuts[label] = shortcut;
  return chosen;
}

// The chords of an action as the keymap holds them now, so a rebound key
// shows its new text at once.
std::string Keys(ActionID id) { return GetShortcutString(id); }

// Actions the menus name that have no enumerator of their own.
constexpr ActionID kUndo = 46, kRedo = 47, kToggle3dLut = 59, kPrecacheWhole = 86, kOpenFile = 89;

// Where each title was while its menu was closed. An open menu's BeginMenu
// leaves its own window as the last item, so the title keeps that place (the
// bar does not move while one of its menus is open).
std::map<std::string, Rect> g_closed_titles;

bool Menu(const char* title) {
  const bool open = ImGui::BeginMenu(title);
  if (!open || !g_closed_titles.count(title)) g_closed_titles[title] = LastItem();
  g_building.titles[title] = g_closed_titles[title];
  // A submenu opened through this helper overwrites its parent: View with Guides open reports
  // "Guides". The recent lists call ImGui::BeginMenu directly, so there the value stays "File".
  if (open) g_building.open = title;
  return open;
}

}  // namespace

// Call it right after drawing the item and before another one. It is also handed to drawing code
// elsewhere as a callback, which is how those entries reach the record.
void NoteMenuBarItem(const std::string& label) { g_building.items[label] = LastItem(); }

namespace {

// The layout entries inside the open View menu.
void DrawViewerLayoutMenuItems() {
  using namespace ViewLayout;
  const ViewerLayoutContext ctx = ViewerLayoutContextNow();
  // Copied once, so a choice made halfway through the list does not change the ticks of the
  // entries after it in the same frame.
  const std::int32_t current = g_viewer_layout;
  if (ImGui::MenuItem("Contact Sheet Layout", nullptr, current == kContactSheet)) AskViewerLayoutByHand(kContactSheet);
  NoteMenuBarItem("Contact Sheet Layout");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("The contact sheet in the viewer, in place of the picture: every shot, playing with the playhead.");
  if (ImGui::MenuItem("Contact Sheet 2D", nullptr, g_show_contact_sheet)) {
    g_show_contact_sheet = !g_show_contact_sheet;
    // Notes that the sheet was opened by hand while at the essential level; hiding it leaves the
    // note as it is.
    if (g_show_contact_sheet && g_ui_level.load() <= 0) g_ui_level_book.opened_contact_sheet = true;
  }
  NoteMenuBarItem("Contact Sheet 2D");
  for (ViewerLayout l : {kEdit, kSteps}) {
    // An Edit layout that is not offered is left out altogether, whereas a layout that is refused
    // stays visible but greyed, with the reason as its tooltip.
    if (l == kEdit && !ctx.edit_offered) continue;
    // The layout on screen stays choosable: choosing it gives the picture back.
    const std::optional<std::string> reason = l == current ? std::nullopt : ViewerLayoutRefusal(l, ctx);
    if (ImGui::MenuItem(DisplayName(l), nullptr, current == l, !reason)) AskViewerLayoutByHand(l);
    NoteMenuBarItem(DisplayName(l));
    if (reason && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", reason->c_str());
  }
}

// Sends one path down the route of a file drop, with a null window and a count of one, so recent
// entries open by the same rules as dropped files.
void DropOne(const std::string& path) {
  const char* one[] = {path.c_str()};
  drop_callback(nullptr, 1, one);
}

void FileMenu(const MainMenuInputs& in) {
  if (!Menu("File")) return;
  if (Item("Open File or Sequence...", false, true, Keys(kOpenFile))) OpenFileOrSequenceFromMenu();
  if (Item("Open Folder...")) OpenFolderFromMenu();
  ImGui::Separator();
  if (ImGui::BeginMenu("Open Recent Media")) {
    if (g_recent_media.empty()) ImGui::MenuItem("No recent media", nullptr, false, false);
    // The loop walks a copy, so a pick that changes the recent list cannot upset the index or the
    // path reference in use.
    const std::deque<std::string> recent = g_recent_media;
    for (size_t i = 0; i < recent.size(); ++i) {
      // ImGui hides what follows ## but includes it in the identity. Two files named shot.mov in
      // different folders both read "shot.mov", yet end in ##recent_media0 and ##recent_media1 and
      // remain separate entries.
      const std::string label = std::filesystem::path(recent[i]).filename().string() + "##recent_media" +
                                std::to_string(i);
      if (ImGui::MenuItem(label.c_str())) DropOne(recent[i]);
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Open Recent Playlists")) {
    if (g_recent_playlists.empty()) ImGui::MenuItem("No recent playlists", nullptr, false, false);
    const std::deque<std::string> recent = g_recent_playlists;
    for (size_t i = 0; i < recent.size(); ++i) {
      const std::string label = RecentPlaylistLabel(recent[i], "", nullptr, false) + "##recent_playlist" +
                                std::to_string(i);
      if (ImGui::MenuItem(label.c_str())) DropOne(recent[i]);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", recent[i].c_str());
    }
    ImGui::EndMenu();
  }
  if (Item("Relink Missing Media...", false, !g_playlist.MissingRows().empty())) OpenRelinkWindow();
  ImGui::Separator();
  if (Item("Save Playlist", false, true, Keys(Act::SavePlaylist))) SavePlaylistNowOrChoose(nullptr, false, nullptr);
  if (Item("Save Playlist As...")) SavePlaylistAsDialog();
  if (Item("Export Playlist with Images...", false, !g_playlist.empty())) ExportPlaylistWithImagesDialog();
  if (Item("Clear Playlist")) ClearPlaylist();
  if (Item("Export Frames / Movie...", false, !g_playlist.empty())) g_show_export_dialog = true;
  // Has to follow the export entry directly, because it takes the last item's rectangle. The frame
  // number beside it lets a reader see that the rectangle is old once the menu has closed.
  g_export_menu_item_rect = ExportViewDetail::ExportUiLastItemRect();
  g_export_menu_item_frame = ImGui::GetFrameCount();
  {
    const bool rows = !g_playlist.empty();
    if (Item("Export Notes as PDF...", false, rows)) StartNotesFileExport(g_edit_target, kNotesPdf, std::string());
    if (Item("Export Notes as CSV...", false, rows)) StartNotesFileExport(g_edit_target, kNotesCsv, std::string());
    if (Item("Export Notes as HTML...", false, rows)) StartNotesFileExport(g_edit_target, kNotesHtml, std::string());
  }
  ImGui::Separator();
  if (Item("Open Terminal at Current Media")) {
    // The entry is enabled even without media; an empty path simply makes the choice do nothing.
    const std::string path = CurrentRowMediaPath();
    if (!path.empty()) OpenTerminalAt(path);
  }
  if (Item("Reveal Current Media in Explorer")) {
    const std::string path = CurrentRowMediaPath();
    if (!path.empty()) OpenExplorerAt(TerminalFolderFor(path));
  }
  ImGui::Separator();
  {
    Shortcut alt;
    alt.alt = true;
    // The entry is evaluated first so it is drawn in any case; the callback is then tested, since
    // calling an empty std::function throws.
    if (Item("Quit", false, true, ModifierPrefix(alt, UiModifierNames()) + "F4") && in.quit) in.quit();
  }
  ImGui::EndMenu();
}

// Undo and Redo work from the keyboard only, so they show disabled here.
void EditMenu() {
  if (!Menu("Edit")) return;
  Item("Undo", false, false, Keys(kUndo));
  Item("Redo", false, false, Keys(kRedo));
  ImGui::Separator();
  if (Item("Preferences...")) g_show_preferences = true;
  if (Item("Keyboard Mapping...")) OpenKeymapWindow();
  ImGui::EndMenu();
}

void ViewMenu(const MainMenuInputs& in) {
  LoopState& st = *in.st;
  const bool open = Menu("View");
  // Noted before the test of `open`, so the header is recorded while the menu is closed too.
  NoteViewMenuItem(kViewMenuHeader);
  if (!open) return;
  if (Item("Fit to Window", st.fit, true, Keys(Act::FitImage))) {
    st.fit = true;
    st.initial_fit = false;
    st.pan_x = st.pan_y = 0.0f;
  }
  // The exact comparison works because choosing the entry stores exactly 1.0f. A zoom of 0.99, or
  // fit mode at any zoom, shows no tick.
  if (Item("1:1 Scale", !st.fit && st.zoom == 1.0f, true, Keys(Act::Zoom100))) {
    st.fit = false;
    st.initial_fit = false;
    st.zoom = 1.0f;
    st.pan_x = st.pan_y = 0.0f;
  }
  ImGui::Separator();
  // Only a request is left here, 1 to enter and 0 to leave; the mode itself does not change while
  // the menu is being drawn. Presentation below works the same way.
  if (Item("Fullscreen", in.fullscreen, true, FullscreenShortcutString(!in.fullscreen))) st.pending_fullscreen = in.fullscreen ? 0 : 1;
  if (Item("Presentation Mode", in.presentation, true, Keys(Act::TogglePresentation))) st.presentation_request = in.presentation ? 0 : 1;
  ImGui::Separator();
  const bool paint_bar = Item("Paint Bar", g_show_annotations_toolbar, true, Keys(Act::TogglePaintTools));
  NoteViewMenuItem(kViewMenuPaintBar);
  // The switch is flipped after the note, so the note comes straight after the entry it describes.
  if (paint_bar) g_show_annotations_toolbar = !g_show_annotations_toolbar;
  ImGui::Separator();
  DrawViewerLayoutMenuItems();
  ImGui::Separator();
  if (Menu("Guides")) {
    DrawGuidesMenuItems();
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (Item("Info Bar Under the Image", g_show_info_bar)) ToggleInfoBar();
  ImGui::Separator();
  DrawViewModeMenus();
  ImGui::EndMenu();
}

// Hands DrawPlaybackMenu a copy of the playback state and takes the changes over only when it
// returns true. The in and out points, the frame count and the precache flag are input only;
// precaching is switched through its hook.
void PlaybackMenu(const MainMenuInputs& in) {
  if (!Menu("Playback")) return;
  LoopState& st = *in.st;
  PlaybackMenuState s;
  s.playing = st.playing;
  s.reverse = st.reverse;
  s.playhead = st.playhead;
  s.in_point = st.in_point;
  s.out_point = st.out_point;
  s.frame_count = in.frame_count;
  s.loop = st.loop;
  s.continuous = g_continuous_playback.load();
  s.dont_wait_incomplete = g_dont_wait_incomplete_shots.load();
  s.precache_whole = g_precache_whole_playlist;
  PlaybackMenuHooks hooks;
  hooks.toggle_precache = [] { TogglePrecacheWholePlaylist(); };
  hooks.shortcut = [](PlaybackMenuEntry e) {
    switch (e) {
      case PlaybackMenuEntry::PlayPause: return Keys(Act::PlayPause);
      case PlaybackMenuEntry::PlayReverse: return Keys(Act::PlayReverse);
      case PlaybackMenuEntry::PreviousFrame: return Keys(Act::PrevFrame);
      case PlaybackMenuEntry::NextFrame: return Keys(Act::NextFrame);
      case PlaybackMenuEntry::GoToIn: return Keys(Act::SetIn);  // no action of its own
      case PlaybackMenuEntry::GoToOut: return Keys(Act::SetOut);
      case PlaybackMenuEntry::Loop: return Keys(Act::ToggleLoop);
      case PlaybackMenuEntry::Precache: return Keys(kPrecacheWhole);
      default: return std::string();
    }
  };
  // Does for entries drawn inside DrawPlaybackMenu what Item does here, so it must be called right
  // after each entry.
  hooks.note_item = [](const char* label, const std::string& shortcut) {
    g_building.items[label] = LastItem();
    if (!shortcut.empty()) g_building.shortcuts[label] = shortcut;
  };
  if (DrawPlaybackMenu(s, hooks)) {
    st.playing = s.playing;
    st.reverse = s.reverse;
    if (s.playhead != st.playhead) {
      st.playhead = s.playhead;
      // With 100 frames a playhead of 120 becomes 99 and -3 becomes 0. The empty case is kept
      // apart because the upper limit would be -1, below the lower one, which std::clamp does not
      // allow.
      if (in.frame_count > 0) st.playhead = std::clamp<std::int32_t>(st.playhead, 0, std::int32_t(in.frame_count - 1));
      else st.playhead = 0;
    }
    st.loop = s.loop;
    g_continuous_playback.store(s.continuous);
    g_dont_wait_incomplete_shots.store(s.dont_wait_incomplete);
  }
  ImGui::EndMenu();
}

void ColorMenu() {
  if (!Menu("Color")) return;
  if (Item("Display Transform (View LUT)", gdata.lut3d_on, true, GetShortcutStringAtLevel(kToggle3dLut))) gdata.lut3d_on = !gdata.lut3d_on;
  if (ImGui::IsItemHovered()) {
    std::string tip =
        "The display transform: the 3D LUT (.cube) applied last, after the display space.\n"
        "Off: the picture without the LUT, to compare with it. The grade and the input and\n"
        "display spaces apply either way.\n"
        "The same switch as Inspector > Color & Image > Enable 3D LUT.";
    // The switch can be used with no LUT loaded, so the tooltip explains why nothing changes in
    // the picture.
    if (!gdata.lut3d_texture) tip += "\nNo LUT loaded: nothing to apply yet (Load .cube LUT in the Inspector).";
    ImGui::SetTooltip("%s", tip.c_str());
  }
  // The dialog opens on the next frame, where the loop looks for the request.
  if (Item("Load .cube LUT...")) g_trigger_load_lut = true;
  ImGui::Separator();
  DrawOcioColorMenuItems(NoteMenuBarItem);
  ImGui::Separator();
  if (Menu("Color Space")) {
    // Any edit target other than 1 is treated as 0, so the two combos receive no other value.
    DrawInputSpaceCombo(g_edit_target == 1 ? 1 : 0, NoteMenuBarItem);
    DrawDisplayTransformCombo(g_edit_target == 1 ? 1 : 0, NoteMenuBarItem);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (Item("Scopes", g_scopes_prefs.open)) SetScopesOpen(!g_scopes_prefs.open);
  DrawColorMenuExtras(NoteMenuBarItem);
  ImGui::EndMenu();
}

void OpenHelpPage(const HelpLinks::HelpPage& page) {
  OpenURLInBrowser(HelpLinks::ResolveHelpPage(page, FindResourcePath, HelpLinks::IsFileOnDisk));
}

// Empty until SetHelpMenuLogItems supplies a drawer; while empty, the Help menu leaves out both
// the entries and their separator.
std::function<void()> g_help_log_items;

void HelpMenu() {
  if (!Menu("Help")) return;
  // Inside an open menu the current window is the menu's own popup, so this is the rectangle of
  // the dropped-down list and not of the title in the bar.
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  g_help_menu_rect = {pos.x, pos.y, pos.x + size.x, pos.y + size.y, ImGui::GetFrameCount()};
  if (Item("User Guide")) OpenHelpPage(HelpLinks::kUserGuide);
  if (Item("API Documentation")) OpenHelpPage(HelpLinks::kApiGuide);
  ImGui::Separator();
  if (g_help_log_items) {
    g_help_log_items();
    ImGui::Separator();
  }
  if (Item("About...")) g_show_about_popup = true;
  ImGui::EndMenu();
}

void WindowMenu(const MainMenuInputs& in) {
  if (!Menu("Window")) return;
  // Read before the two level entries, so the rest of this menu keeps to the old level on the
  // frame the level is switched.
  const bool essential = g_ui_level.load() <= 0;
  if (Item("Essential", essential)) SetUiLevel(0);
  if (Item("Complete", !essential)) SetUiLevel(1);
  ImGui::Separator();
  DrawWindowMenuPanelItems();
  {
    // One identity, "Version Board", in every theme; the skinned look says "Versions".
    const bool classic = CurrentThemeMode() == ThemeMode::Classic;
    // The status record uses the whole label as its key: "Version Board" in the Classic theme,
    // "Versions###Version Board" otherwise.
    if (Item(classic ? "Version Board" : "Versions###Version Board", g_show_matrix_view))
      g_show_matrix_view = !g_show_matrix_view;
  }
  // At the essential level the top bar counts as open only once opened there.
  const bool top_ticked = g_show_top_bar && (!essential || g_ui_level_book.opened_top_bar);
  if (Item("Review Session", top_ticked)) {
    if (top_ticked) {
      g_show_top_bar = false;
    } else {
      g_show_top_bar = true;
      if (essential) g_ui_level_book.opened_top_bar = true;
    }
  }
  WindowMenuServices services = PlayerWindowMenuServices();
  LoopState* st = in.st;
  // The player's services are completed with the comparison mode of this loop. The lambdas hold
  // the LoopState pointer by value, so that state must outlive them, but `in` need not.
  services.ab_mode = [st] { return st->ab_mode; };
  services.set_ab_mode = [st](bool on) { st->ab_mode = on; };
  DrawWindowMenuCopiesAndLayouts(services);
  ImGui::EndMenu();
}

}  // namespace

HelpMenuRect g_help_menu_rect;

void SetHelpMenuLogItems(std::function<void()> draw) { g_help_log_items = std::move(draw); }

// Returns the bar's height, or 0 when none is drawn. The early return on a null `st` is what
// allows the menus to dereference it unchecked.
float DrawMainMenuBar(const MainMenuInputs& in) {
  // Cleared before the early returns, so a hidden bar is reported as not drawn while the rest of
  // the last record remains.
  g_record.drawn = false;
  if (in.fullscreen || !in.st) return 0.0f;
  if (!ImGui::BeginMainMenuBar()) return 0.0f;
  g_building = MenuRecord{};
  FileMenu(in);
  EditMenu();
  ViewMenu(in);
  PlaybackMenu(in);
  ColorMenu();
  WindowMenu(in);
  HelpMenu();
  // Called while the bar is still open, with the x where the menus end, so the group is drawn in
  // the bar to the right of Help.
  if (in.right_group) in.right_group(ImGui::GetCursorPosX());
  // Must be read before EndMainMenuBar, while the bar is still ImGui's current window.
  const float h = ImGui::GetWindowSize().y;
  {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    g_building.bar = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  ImGui::EndMainMenuBar();
  g_building.drawn = true;
  g_building.frame = ImGui::GetFrameCount();
  g_record = std::move(g_building);
  return h;
}

nlohmann::json MainMenuStatusJson() {
  auto rects = [](const std::map<std::string, Rect>& m) {
    // Starting from an object makes an empty map come out as {} and not as null.
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, r] : m) j[k] = {r.x0, r.y0, r.x1, r.y1};
    return j;
  };
  return {{"drawn", g_record.drawn},
          {"frame", g_record.frame},
          {"open", g_record.open},
          {"bar", {g_record.bar.x0, g_record.bar.y0, g_record.bar.x1, g_record.bar.y1}},
          {"titles", rects(g_record.titles)},
          {"items", rects(g_record.items)},
          {"shortcuts", g_record.shortcuts}};
}
