/*
 * Builds, draws and reports the menus that choose which version of a shot is on A or B. The lists
 * are made from EssentialMatrixFacts by functions that draw nothing, then kept between frames
 * until the facts, the row or the version change. A pick in a label's menu goes through the
 * callbacks installed by InstallAbLabelMenuActions and does nothing while they are empty, whereas
 * the compare menu requests numbered actions or calls the PlayerContext directly. Each menu also
 * records the items it draws, so that the JSON functions can tell what was shown.
 */
#include "app/compare/ab_label_menus.h"

#include <imgui.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/compare/ab_labels_overlay.h"
#include "app/compare/ab_true_difference_items.h"
#include "compare/ab_labels.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "ui/shell/overlay_controls.h"
#include "app/playback_globals.h"
#include "app/player_context.h"
#include "app/compare/track_b_media.h"
#include "compare/versions/version_matrix_state.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"

namespace {

std::size_t N(const EssentialMatrixFacts& f) { return f.versions.size(); }

// The lists in the facts may be shorter than the list of versions, so this and the next helpers
// read a missing entry as false or empty.
bool Here(const EssentialMatrixFacts& f, std::size_t i) { return i < f.here.size() && f.here[i]; }

bool HasPath(const EssentialMatrixFacts& f, std::size_t i) { return i < f.paths.size() && !f.paths[i].empty(); }

std::string At(const std::vector<std::string>& list, std::size_t i) { return i < list.size() ? list[i] : std::string(); }

std::string MenuLabel(const EssentialMatrixFacts& f, std::size_t i) {
  const std::string l = At(f.menu_labels, i);
  return l.empty() ? At(f.versions, i) : l;
}

AbLabelMenuActions& Actions() {
  static AbLabelMenuActions a;
  return a;
}

// The inputs a kept menu was built from. The facts are compared by address alone, so a change of
// their contents in place shows only through the revision.
struct MenuWatch {
  bool built = false;
  const EssentialMatrixFacts* facts = nullptr;
  std::int32_t row = -2;
  std::int32_t version = -2;
  std::uint64_t revision = 0;
  int settle_frame = -1;
};

std::vector<AbLabelMenuEntry> g_kept[2];
MenuWatch g_watch[2];

std::int32_t RowOfVersionIn(const EssentialMatrixFacts& f, std::int32_t i) { return EssentialRowOfVersion(f, i); }

DrawnMenu g_label_menu_drawn[2];
DrawnMenu g_compare_menu_drawn;

}  // namespace

// Take four versions with v at index 2: index 0 is in playlist row 4, index 1 is on this computer
// but in no row, index 3 is neither. The menu of A gives index 0 (kind 1, row 4), index 1 (kind 1,
// row -1) and the ticked index 2. The menu of B gives index 0 (kind 3, row 4) and index 3 (kind 4,
// row -1).
std::vector<AbLabelMenuEntry> AbLabelVersionMenu(const EssentialMatrixFacts& facts, int track, std::int32_t v,
                                                 const VersionRowOf& row_of) {
  std::vector<AbLabelMenuEntry> out;
  const std::int32_t n = static_cast<std::int32_t>(N(facts));
  if (v < 0 || v >= n) return out;
  // Gives -1 without asking row_of when the version has no path or no lookup was passed.
  const auto row = [&](std::int32_t i) { return HasPath(facts, size_t(i)) && row_of ? row_of(i) : -1; };
  if (track != 1) {
    if (n < 2) return out;
    bool other = false;
    for (std::int32_t i = 0; i < n; ++i) {
      AbLabelMenuEntry e;
      e.label = MenuLabel(facts, size_t(i));
      e.version_id = At(facts.version_ids, size_t(i));
      e.media_path = At(facts.paths, size_t(i));
      e.version_index = i;
      if (i == v) {
        e.on_a = true;
        e.kind = 0;
        e.row = -1;
      } else {
        const std::int32_t r = row(i);
        // A can show a version that is on this computer or in a row; others are left out of its
        // menu.
        if (!Here(facts, size_t(i)) && !(HasPath(facts, size_t(i)) && r >= 0)) continue;
        e.kind = 1;
        e.row = r;
        other = true;
      }
      out.push_back(std::move(e));
    }
    // A list with nothing but the ticked current version is emptied, so the popup shows its "No
    // other version" line instead.
    if (!other) out.clear();
    return out;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (i == v) continue;
    const std::int32_t r = row(i);
    const bool in_row = HasPath(facts, size_t(i)) && r >= 0;
    // A version on this computer but in no row is left out for B: there is no row to put on B, and
    // no need to request it.
    if (!in_row && Here(facts, size_t(i))) continue;
    AbLabelMenuEntry e;
    e.label = MenuLabel(facts, size_t(i));
    e.version_id = At(facts.version_ids, size_t(i));
    e.row = in_row ? r : -1;
    e.kind = in_row ? 3 : 4;
    out.push_back(std::move(e));
  }
  return out;
}

// Chooses like the B branch of AbLabelVersionMenu, but does not reject an unknown current version:
// with v at -1 nothing is skipped as current.
std::vector<OtherVersionForB> OtherVersionsForB(const EssentialMatrixFacts& facts, std::int32_t v,
                                                const VersionRowOf& row_of) {
  std::vector<OtherVersionForB> out;
  const std::int32_t n = static_cast<std::int32_t>(N(facts));
  for (std::int32_t i = 0; i < n; ++i) {
    if (i == v) continue;
    const std::int32_t r = HasPath(facts, size_t(i)) && row_of ? row_of(i) : -1;
    const bool in_row = HasPath(facts, size_t(i)) && r >= 0;
    if (!in_row && Here(facts, size_t(i))) continue;
    out.push_back({MenuLabel(facts, size_t(i)), At(facts.version_ids, size_t(i)), in_row ? r : -1, 1});
  }
  return out;
}

// Returns a reference into the kept list, which a later call for the same track may replace; copy
// it before running anything that could lead back here.
const std::vector<AbLabelMenuEntry>& AbLabelMenuOf(int track) {
  const int t = track == 1 ? 1 : 0;
  MenuWatch& w = g_watch[t];
  const std::int32_t row = g_current_playlist_idx.load();
  std::int32_t version = -1;
  const EssentialMatrixFacts* facts = EssentialFactsOfRow(row, version);
  const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
  const std::uint64_t revision = g_essential_facts.revision;
  const bool same = w.built && w.facts == facts && w.row == row && w.version == version && w.revision == revision;
  // A change is read again in the next frame too: the facts may catch up a
  // frame late.
  if (same && (w.settle_frame < 0 || w.settle_frame == frame)) return g_kept[t];
  // A change seen in frame 10 builds the list and notes 10, and more calls in frame 10 reuse it.
  // The first call in a later frame builds once more and sets -1, after which the list is kept
  // until the next change. Without an ImGui context the frame is -1, so that second build does not
  // happen.
  if (!same) w.settle_frame = frame;
  else w.settle_frame = -1;
  w.built = true;
  w.facts = facts;
  w.row = row;
  w.version = version;
  w.revision = revision;
  g_kept[t] = facts ? AbLabelVersionMenu(*facts, t, version,
                                         [facts](std::int32_t i) { return RowOfVersionIn(*facts, i); })
                    : std::vector<AbLabelMenuEntry>();
  return g_kept[t];
}

// Replaces the whole set, so a callback left empty in the new one is gone.
void InstallAbLabelMenuActions(AbLabelMenuActions actions) { Actions() = std::move(actions); }

// The ticked entry has kind 0 and falls through to the default, which does nothing.
void ActOnAbLabelEntry(const AbLabelMenuEntry& e, int track) {
  const AbLabelMenuActions& a = Actions();
  switch (e.kind) {
    case 1:
      // A version in a row is shown by its row; one that has only a file goes by its path.
      if (e.row >= 0 && a.show_row_on_a) a.show_row_on_a(e.row);
      else if (e.row < 0 && !e.media_path.empty() && a.show_path_on_a) a.show_path_on_a(e.media_path);
      break;
    case 2:
      if (a.request_version) a.request_version(e.version_id, 0);
      break;
    case 3:
      if (e.row >= 0 && a.put_row_on_b) a.put_row_on_b(e.row, "menu");
      break;
    case 4:
      if (a.request_version) a.request_version(e.version_id, 1);
      break;
    default: break;
  }
  (void)track;
}

void DrawAbLabelVersionMenus() {
  static const char* kIds[2] = {"##ab_label_menu_a", "##ab_label_menu_b"};
  const ImGuiIO& io = ImGui::GetIO();
  for (int t = 0; t < 2; ++t) {
    const AbLabelScreen& s = g_ab_label_screen[t];
    // The label is tested against its stored screen rectangle, edges included, because no ImGui
    // item stands for it here.
    const bool over = s.drawn && io.MousePos.x >= s.x0 && io.MousePos.x <= s.x1 && io.MousePos.y >= s.y0 &&
                      io.MousePos.y <= s.y1;
    if (over) {
      g_ab_label_interaction_time = ImGui::GetTime();
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // The position applies to the next window begun, which is this label's own popup just
        // below.
        ImGui::SetNextWindowPos(ImVec2(s.x0, s.y1 + 2.0f));
        ImGui::OpenPopup(kIds[t]);
      }
    }
    if (!ImGui::BeginPopup(kIds[t])) continue;
    g_ab_label_interaction_time = ImGui::GetTime();
    // A copy, because a pick may change the playlist row and have the kept list rebuilt while this
    // loop still holds references to its entries.
    const std::vector<AbLabelMenuEntry> entries = AbLabelMenuOf(t);
    if (entries.empty()) {
      ImGui::TextDisabled("No other version of this shot");
      RecordMenuItem(g_label_menu_drawn[t], "No other version of this shot", false, false);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const AbLabelMenuEntry& e = entries[i];
      // The index serves as the ID, so two versions with the same label do not collide.
      ImGui::PushID(static_cast<int>(i));
      const bool picked = ImGui::MenuItem(e.label.c_str(), nullptr, e.on_a, !e.on_a);
      RecordMenuItem(g_label_menu_drawn[t], e.label, e.on_a, !e.on_a);
      ImGui::PopID();
      if (picked) ActOnAbLabelEntry(e, t);
    }
    ImGui::EndPopup();
  }
}

void AddAbLabelOverlayControls(float scale) {
  for (const AbLabelScreen& s : g_ab_label_screen)
    if (s.drawn) OverlayAddRect(g_overlay_controls, kOverlayAbLabel, s.x0, s.y0, s.x1, s.y1, scale, kOverlayCursorHand);
}

// Draws the items of the compare menu into a menu the caller has already opened. The view items
// are ticked from the viewer's state and only request an action, so the tick follows once that
// state changes.
void DrawEssentialCompareMenu(PlayerContext& ctx) {
  DrawnMenu& menu = g_compare_menu_drawn;
  ViewerCompareState& vc = g_viewer_compare;
  const bool ab = g_ab_mode_on.load();
  // Draws one item with its current shortcut and records it for the JSON; the returned bool says
  // whether it was picked.
  const auto action_item = [&menu](const char* label, ActionID id, bool checked) {
    const std::string chord = GetShortcutString(id);
    const bool picked = ImGui::MenuItem(label, chord.empty() ? nullptr : chord.c_str(), checked);
    RecordMenuItem(menu, label, checked, true);
    return picked;
  };
  if (action_item("A Alone", 71, ab && vc.ab_view == 0)) RequestAction(71);
  if (action_item("Wipe", 73, ab && vc.ab_view == 1 && !vc.ab_difference)) RequestAction(73);
  if (action_item("B Alone", 72, ab && vc.ab_view == 2)) RequestAction(72);
  ImGui::MenuItem("Side by Side", nullptr, false, false);
  RecordMenuItem(menu, "Side by Side", false, false);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Not in the player yet");
  // Ticked only for the plain difference; with the true difference on, this item stays unticked
  // and a pick requests action 95.
  const bool diff_on = ab && vc.ab_view == 1 && vc.ab_difference && !vc.ab_true_difference;
  const bool diff_picked = action_item("Difference", 95, diff_on);
  // IsItemHovered speaks of the last item drawn, so this must stay ahead of the next item.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("A in gray, the pixels where A and B differ in color");
  // Picking the ticked item requests 73, the action of Wipe, so Difference works as a switch
  // between the two.
  if (diff_picked) RequestAction(diff_on ? 73 : 95);
  DrawAbTrueDifferenceItems(menu);
  ImGui::Separator();
  ImGui::TextDisabled("B");
  if (action_item("Previous Version", 75, false)) RequestAction(75);

  // The other versions of the shot on A, kept between frames.
  static std::vector<OtherVersionForB> others;
  // The keys of the kept list. The row starts at -2, which is no playlist row, so the first
  // drawing fills the list.
  static const EssentialMatrixFacts* others_facts = nullptr;
  static std::int32_t others_row = -2, others_idx = -2;
  static std::uint64_t others_stamp = 0;
  const std::int32_t row = g_current_playlist_idx.load();
  std::int32_t version = -1;
  const EssentialMatrixFacts* facts = EssentialFactsOfRow(row, version);
  if (facts != others_facts || row != others_row || version != others_idx ||
      g_essential_facts.revision != others_stamp) {
    others_facts = facts;
    others_row = row;
    others_idx = version;
    others_stamp = g_essential_facts.revision;
    others = facts ? OtherVersionsForB(*facts, version, [facts](std::int32_t i) { return RowOfVersionIn(*facts, i); })
                   : std::vector<OtherVersionForB>();
  }
  // BeginMenu returns false for a disabled or closed submenu, and EndMenu may be called only after
  // it returned true.
  const bool others_open = ImGui::BeginMenu("Other Version", !others.empty());
  RecordMenuItem(menu, "Other Version", false, !others.empty());
  if (others_open) {
    for (std::size_t i = 0; i < others.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const bool picked = ImGui::MenuItem(others[i].label.c_str());
      RecordMenuItem(menu, others[i].label, false, true);
      ImGui::PopID();
      if (!picked) continue;
      // An entry without a row is requested for track 1, which is B; one with a row is put on B at
      // once.
      if (others[i].row < 0) RequestBoardVersion(others[i].version_id, 1);
      else if (ctx.compare_row_as_b) ctx.compare_row_as_b(others[i].row, "menu");
    }
    ImGui::EndMenu();
  }

  std::vector<std::pair<std::int32_t, std::string>> shots;
  {
    // Row numbers and names are copied under the lock, so the drawing and the callback below run
    // without this block holding it.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const auto& rows = g_playlist.rows_unlocked();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (static_cast<std::int32_t>(i) != row) shots.emplace_back(static_cast<std::int32_t>(i), rows[i].display_name);
  }
  const bool several = g_playlist.size() > 1;
  const bool shots_open = ImGui::BeginMenu("A Shot of the Playlist", several);
  RecordMenuItem(menu, "A Shot of the Playlist", false, several);
  if (shots_open) {
    for (const auto& [r, name] : shots) {
      // The row number is the ID, which keeps rows with equal names apart.
      ImGui::PushID(r);
      const bool picked = ImGui::MenuItem(name.empty() ? "(unnamed)" : name.c_str());
      RecordMenuItem(menu, name, false, true);
      ImGui::PopID();
      if (picked && ctx.compare_row_as_b) ctx.compare_row_as_b(r, "menu");
    }
    ImGui::EndMenu();
  }
  const bool can_select = bool(ctx.compare_selection);
  if (ImGui::MenuItem("Compare the Selection", nullptr, false, can_select) && can_select) ctx.compare_selection();
  RecordMenuItem(menu, "Compare the Selection", false, can_select);
  const bool can_open = bool(ctx.choose_b_file);
  if (ImGui::MenuItem("Open a File...", nullptr, false, can_open) && can_open) ctx.choose_b_file();
  RecordMenuItem(menu, "Open a File...", false, can_open);
}

namespace {

nlohmann::json EntriesJson(const std::vector<AbLabelMenuEntry>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const AbLabelMenuEntry& e : list)
    out.push_back({{"label", e.label}, {"version_id", e.version_id}, {"row", e.row}, {"kind", e.kind}, {"on_a", e.on_a}});
  return out;
}

}  // namespace

// "A" and "B" hold what the label menus would list now, even when closed, while "open_a" and
// "open_b" come from the items recorded during drawing. Asking for the lists goes through the same
// kept copies and may rebuild them.
void AbLabelMenusStatusInto(nlohmann::json& viewport) {
  viewport["ab_label_menus"] = {{"A", EntriesJson(AbLabelMenuOf(0))},
                                {"B", EntriesJson(AbLabelMenuOf(1))},
                                {"open_a", DrawnMenuJson(g_label_menu_drawn[0])},
                                {"open_b", DrawnMenuJson(g_label_menu_drawn[1])}};
}

nlohmann::json EssentialCompareMenuJson() { return DrawnMenuJson(g_compare_menu_drawn); }

// Fills the label menus' callbacks for the running player; load_row is the caller's way to bring a
// playlist row onto A.
void InstallPlayerAbLabelMenuActions(std::function<void(std::int32_t row)> load_row) {
  AbLabelMenuActions a;
  // Another version on A keeps B where it is for the switch.
  const auto show_row = [load_row](std::int32_t row) {
    if (!load_row) return;
    // The pin is raised only around the load, and only when B holds a clip, then put back as it
    // was. This works only if load_row reads the pin before it returns.
    const bool was = g_track_b_pinned.load();
    if (TrackBHoldsClip()) g_track_b_pinned.store(true);
    load_row(row);
    g_track_b_pinned.store(was);
  };
  a.show_row_on_a = show_row;
  // A version on this computer but in no row joins the playlist first.
  a.show_path_on_a = [show_row](const std::string& path) {
    const std::int32_t row = PlaylistRowOfPath(path);
    if (row >= 0) {
      show_row(row);
      return;
    }
    // A new row is expected at the end: with 5 rows before, it is row 5. If the playlist did not
    // grow, nothing is shown.
    const std::size_t before = g_playlist.size();
    AddToPlaylist(path);
    if (g_playlist.size() > before) show_row(static_cast<std::int32_t>(before));
  };
  a.put_row_on_b = [](std::int32_t row, const std::string& reason) {
    // The context is fetched at the pick, not at installation, so a callback set in it later is
    // still found.
    PlayerContext& ctx = TimelinePanelContext();
    if (ctx.compare_row_as_b) ctx.compare_row_as_b(row, reason);
  };
  a.request_version = [](const std::string& id, int track) { return RequestBoardVersion(id, track); };
  InstallAbLabelMenuActions(std::move(a));
}

// Returns a function that looks up choose_b_folder each time it is called and does nothing while
// that is empty.
std::function<void()> ContextChooseBFolder() {
  return [] {
    PlayerContext& ctx = TimelinePanelContext();
    if (ctx.choose_b_folder) ctx.choose_b_folder();
  };
}
