// The auto-match dialog of the contact sheet: every chosen shot takes the
// master's grade, corrected from the two thumbnails' colour statistics so
// that its exposure, white balance, contrast and saturation come near the
// master's look.
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/essential/contact_sheet_color_match.h"
#include "app/essential/contact_sheet_views.h"
#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "playlist/playlist_manager.h"

namespace {

// Set by OpenContactSheetAutoMatch and consumed in DrawContactSheetAutoMatch. ImGui ties a popup's
// id to the id stack it is opened in, so a menu or bar button elsewhere can't open the dialog
// itself; OpenPopup has to run in the same place as BeginPopupModal.
bool g_open_now = false;
int g_frame = -1;
// Screen rectangles of the dialog's controls, refilled on each pass that draws it. The status call
// hands them out only while g_frame is recent.
std::map<std::string, CsRect> g_items;

CsRect ItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

// The statistics of the row's float thumbnail; none when it has none of
// the size it claims.
std::optional<ImageColorStats> Measure(const PlaylistItem& row) {
  // Multiplied as long long so that a large size can't overflow int. Four values are expected per
  // pixel: a 160 x 90 thumbnail must hold 57600 of them, or the row counts as not measured.
  const long long n = static_cast<long long>(row.thumbnail_width) * row.thumbnail_height;
  if (n <= 0 || row.thumbnail_pixels.size() != static_cast<std::size_t>(n) * 4) return std::nullopt;
  const ImageColorStats s = ComputeImageColorStats(row.thumbnail_pixels.data(), row.thumbnail_width, row.thumbnail_height);
  if (s.count <= 0) return std::nullopt;
  return s;
}

}  // namespace

int ContactSheetAutoMatch(int master, const std::vector<int>& targets) {
  // Views get rows without their kept pictures: the measuring is done on
  // the playlist's own rows, under its lock, and the grades applied after.
  struct Target {
    int index;
    std::optional<ImageColorStats> stats;
  };
  std::vector<Target> todo;
  GradingParams master_grade;
  std::string master_path;
  std::optional<ImageColorStats> ms;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const int n = static_cast<int>(g_playlist.size());
    if (n == 0) return 0;
    // A master outside the playlist falls back to row 0, and row 0 then drops out of the targets
    // below.
    if (master < 0 || master >= n) master = 0;
    const PlaylistItem& m = g_playlist[static_cast<std::size_t>(master)];
    master_grade = m.grading;
    master_path = m.path;
    // In copy-only mode nothing is measured, so the matcher gets null for both sets of statistics.
    // The same happens to a single row whose thumbnail can't be measured.
    if (!g_cs_automatch_copy_only) ms = Measure(m);
    for (int t : targets) {
      if (t < 0 || t >= n || t == master) continue;
      Target x{t, std::nullopt};
      if (!g_cs_automatch_copy_only) x.stats = Measure(g_playlist[static_cast<std::size_t>(t)]);
      todo.push_back(x);
    }
  }
  int matched = 0, copied = 0;
  // The lock is released by now. ContactSheetSetRowGrade takes it again for each row and checks
  // the index against the playlist as it is then.
  for (const Target& t : todo) {
    const CsColorMatch r = CsMatchGradeToMaster(master_grade, ms ? &*ms : nullptr, t.stats ? &*t.stats : nullptr,
                                                g_cs_automatch_copy_only);
    ContactSheetSetRowGrade(t.index, r.grade);
    RefreshContactSheetRowThumbnails(t.index);
    (r.matched ? matched : copied)++;
  }
  std::string line = "[ContactSheet] Auto-Match Color: " + std::to_string(matched) + " clip(s) matched to " + master_path;
  if (copied > 0) line += ", " + std::to_string(copied) + " given the master's grade (no thumbnail measured yet)";
  LogMsg(line);
  if (!todo.empty()) SaveSessionConfigAuto();
  // Rows that only received a copy of the grade are logged but not counted here, so 0 doesn't mean
  // that nothing changed.
  return matched;
}

void OpenContactSheetAutoMatch() { g_open_now = true; }

void DrawContactSheetAutoMatch() {
  if (g_open_now) {
    ImGui::OpenPopup("AutoMatchColorModal");
    g_open_now = false;
  }
  if (!ImGui::BeginPopupModal("AutoMatchColorModal", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  g_frame = ImGui::GetFrameCount();
  g_items.clear();
  const std::vector<PlaylistItem> rows = g_playlist.GetItemsCopyForViews();
  ImGui::TextUnformatted("Auto-Match Color to Master Reference");
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
  ImGui::TextWrapped("Measures each clip's thumbnail and sets exposure, white balance, saturation and contrast so it "
                     "matches the master's look.");
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  if (ImGui::RadioButton("Match the look (measured)", !g_cs_automatch_copy_only)) g_cs_automatch_copy_only = false;
  g_items["measured"] = ItemRect();
  if (ImGui::RadioButton("Copy the master's grade values", g_cs_automatch_copy_only)) g_cs_automatch_copy_only = true;
  g_items["copy_only"] = ItemRect();
  const int n = static_cast<int>(rows.size());
  // Brought into range before it is used as an index, since rows may have gone since the last
  // pass. With no rows it stays 0, and the preview below is empty instead of reading row 0.
  if (g_cs_automatch_ref_idx < 0 || g_cs_automatch_ref_idx >= n) g_cs_automatch_ref_idx = 0;
  const char* preview = n > 0 ? rows[static_cast<std::size_t>(g_cs_automatch_ref_idx)].path.c_str() : "";
  if (ImGui::BeginCombo("Master Reference", preview)) {
    for (int i = 0; i < n; ++i) {
      // Two rows can share a path and so a label; the row index keeps their ImGui ids apart.
      ImGui::PushID(i);
      if (ImGui::Selectable(rows[static_cast<std::size_t>(i)].path.c_str(), i == g_cs_automatch_ref_idx))
        g_cs_automatch_ref_idx = i;
      g_items["master_" + std::to_string(i)] = ItemRect();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  g_items["master"] = ItemRect();
  bool close = false;
  if (ImGui::Button("Equalize All Clips")) {
    std::vector<int> all;
    for (int i = 0; i < n; ++i) all.push_back(i);
    // The list includes the master itself; ContactSheetAutoMatch skips it.
    ContactSheetAutoMatch(g_cs_automatch_ref_idx, all);
    close = true;
  }
  g_items["equalize_all"] = ItemRect();
  ImGui::SameLine();
  if (ImGui::Button("Equalize Selected Clips")) {
    ContactSheetAutoMatch(g_cs_automatch_ref_idx, std::vector<int>(g_cs_selected_indices.begin(), g_cs_selected_indices.end()));
    close = true;
  }
  g_items["equalize_selected"] = ItemRect();
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) close = true;
  g_items["cancel"] = ItemRect();
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

nlohmann::json ContactSheetAutoMatchStatus() {
  using nlohmann::json;
  // A dialog drawn up to two frames ago still counts as open, so a status request that comes
  // between two draws isn't answered with null.
  if (g_frame < 0 || ImGui::GetFrameCount() - g_frame > 2) return nullptr;
  json items = json::object();
  for (const auto& [k, r] : g_items) items[k] = json::array({r.x0, r.y0, r.x1, r.y1});
  return {{"master", g_cs_automatch_ref_idx}, {"copy_only", g_cs_automatch_copy_only}, {"items", items}};
}
