/*
 * Draws one sequence of the version matrix as a scrolling ImGui table and turns clicks on its
 * cells into playlist loads, seeks or version requests. DrawVersionBoardContent works in two
 * passes: it picks the sequence and fills a model of shots, departments and cells from the matrix
 * and the playlist, then paints that model and hands the drawn cells to CellActions. Cells lie in
 * one flat array, and the playlist rows and screen rectangles use the same index. What was drawn
 * is left in g_vb_ui, from which VersionBoardUiStatusBlock answers later.
 */
#include "app/compare/version_board.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/player_context.h"
#include "app/playback_globals.h"
#include "app/core/rect_json.h"
#include "playlist/media_identity.h"
#include "ui/shell/interface_level.h"
#include "media/movie_thread_a.h"
#include "media/sequence_store.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "ui/panels/status_icons.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

VersionBoardUiNote g_vb_ui;

namespace {

ImU32 Role(ThemeRole r) { return ThemeU32(r); }

const char* BoardLabel(const char* key) {
  // The view's header words.
  static const std::pair<const char*, const char*> kLabels[] = {{"D\xC3\xA9partement", "Department"},
                                                                {"Version Board", "Versions"}};
  for (const auto& [from, to] : kLabels)
    if (std::string(from) == key) return to;
  return key;
}

// Compares paths as plain strings, without normalizing them, so a path spelled another way does
// not match.
bool HoldsPath(const MatrixShot& shot, const std::string& path) {
  for (const auto& [dk, d] : shot.departments)
    for (const auto& v : d.versions)
      if (v.item.path == path) return true;
  return false;
}

bool Pending(const std::string& id) { return !id.empty() && g_version_requests.pending.count(id) > 0; }

// The first row wins when a path is in the playlist twice. An empty path gives -1 at once, or a
// version without a path would match a row without one.
int RowOfPath(const std::vector<std::string>& rows, const std::string& path) {
  if (path.empty()) return -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == path) return int(i);
  return -1;
}

// Loads a version's media on track A: its row, or a new row for its path.
// False when the playlist did not grow.
bool LoadVersionRow(PlayerContext& ctx, const MatrixVersion& v, int row) {
  if (row < 0) {
    // The old size serves as the new row's index: with 5 rows, a successful add puts the version
    // in row 5. If the size has not grown, nothing is loaded.
    const size_t before = g_playlist.size();
    AddToPlaylist(v.item.path);
    if (g_playlist.size() <= before) return false;
    row = int(before);
  }
  if (ctx.load_row) ctx.load_row(row);
  GiveRowTheIdsOfBoardVersion(v.id);
  return true;
}

// Refers to the ImGui item submitted last, which must be the cell's button: the hover tests and
// the context menu depend on it. `row` is the version's playlist row or -1; a version with neither
// a row nor a file here can only be requested. `v` is the caller's copy, while `dept` is the live
// department that the menu changes.
void CellActions(PlayerContext& ctx, const std::string& shot, MatrixDepartment& dept, const MatrixVersion& v,
                 int row, bool pressed, int current_row) {
  if (ImGui::IsItemHovered()) {
    std::string tip = "Shot: " + shot + "\nPath: " + v.item.path;
    if (!v.id.empty()) tip = "ID: " + v.id + "\n" + tip;
    SetTooltipInHost("%s", tip.c_str());
  }
  // The test for a real row is needed because both indices can be -1, when the version is not in
  // the playlist and nothing is current.
  const bool is_current = row >= 0 && row == current_row;
  if (row >= 0 || v.available) {
    std::string why;
    const auto& hooks = CurrentVersionPlayHooks();
    // Without a hook nothing is blocked. A refusal stops loads of other versions but not the
    // actions on the current one.
    const bool blocked = hooks.may_switch_rows && !hooks.may_switch_rows(why);
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      if (is_current) {
        if (ctx.playing) *ctx.playing = true;
      } else if (!blocked) {
        // The flag is set before the load so that it is in place when load_row runs; the old value
        // returns when the playlist did not take the version.
        const bool before = g_start_playing_after_load.load();
        g_start_playing_after_load.store(true);
        if (!LoadVersionRow(ctx, v, row)) g_start_playing_after_load.store(before);
      }
    } else if (pressed && ImGui::GetIO().MouseClickedCount[ImGuiMouseButton_Left] < 2) {
      if (is_current) {
        if (ctx.playing) *ctx.playing = false;
        g_start_playing_after_load.store(false);
        PlaylistItem item;
        // A negative in frame becomes 0, and a row that can no longer be copied also leaves the
        // seek at 0.
        int32_t in = 0;
        if (g_playlist.GetItemCopyForViews(size_t(row), item)) in = std::max(0, item.in_frame);
        if (ctx.current_frame) *ctx.current_frame = in;
        // The target goes in before the request, so a thread that sees the request finds the new
        // frame and not an older one.
        g_streaming_target_frame.store(in);
        g_streaming_seek_requested.store(true);
      } else if (!blocked) {
        const bool before = g_start_playing_after_load.load();
        g_start_playing_after_load.store(false);
        if (!LoadVersionRow(ctx, v, row)) g_start_playing_after_load.store(before);
      }
    }
  } else if (pressed) {
    RequestBoardVersion(v.id, 0);
  }
  const std::string popup = "##matrix_menu_" + shot;
  if (ImGui::BeginPopupContextItem(popup.c_str())) {
    for (size_t i = 0; i < dept.versions.size(); ++i) {
      const MatrixVersion& w = dept.versions[i];
      // The index after ## keeps the ImGui ids apart when two versions have the same label; ImGui
      // does not show that part.
      const std::string label = VersionBoardLabel(w, Pending(w.id)) + "##v" + std::to_string(i);
      const bool active = int32_t(i) == dept.active;
      if (ImGui::MenuItem(label.c_str(), nullptr, active) && !active) {
        dept.active = int32_t(i);
        g_matrix_generation.fetch_add(1);
        if (PlaylistRowOfPath(w.item.path) < 0 && !w.available) RequestBoardVersion(w.id, 0);
      }
    }
    ImGui::EndPopup();
  }
}

}  // namespace

// Shots sh010, sh020 and sh030 with playlist rows for sh020, sh010 and sh020 again give sh020,
// sh010, sh030. The set keeps the repeated row from adding its shot twice.
std::vector<std::string> VersionBoardShotOrder(const MatrixSequence& seq, const std::vector<std::string>& row_paths) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& p : row_paths)
    for (const auto& [hk, shot] : seq.shots)
      if (HoldsPath(shot, p)) {
        if (seen.insert(hk).second) out.push_back(hk);
        break;
      }
  for (const auto& [hk, shot] : seq.shots)
    if (seen.insert(hk).second) out.push_back(hk);
  return out;
}

// Shots with {anim, comp} and {comp, light}, in that order, give anim, comp, light. A shot key
// that the sequence lacks is skipped.
std::vector<std::string> VersionBoardDepartmentOrder(const MatrixSequence& seq, const std::vector<std::string>& shots) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& s : shots) {
    const auto it = seq.shots.find(s);
    if (it == seq.shots.end()) continue;
    for (const auto& [dk, d] : it->second.departments)
      if (seen.insert(dk).second) out.push_back(dk);
  }
  return out;
}

// Pending is tested first, so a requested version reads as downloading whatever `available` says.
std::string VersionBoardLabel(const MatrixVersion& v, bool pending) {
  if (pending) return v.name + " (downloading)";
  return v.available ? v.name : v.name + " (not here)";
}

// Null for a department with no versions. With 3 versions, an `active` of 5 or -1 shows version 0.
// The pointer goes into the department's own vector and holds only until that vector changes.
const MatrixVersion* VersionBoardShown(const MatrixDepartment& d) {
  if (d.versions.empty()) return nullptr;
  const size_t i = d.active >= 0 && size_t(d.active) < d.versions.size() ? size_t(d.active) : 0;
  return &d.versions[i];
}

void DrawVersionBoardContent(PlayerContext& ctx) {
  if (g_matrix.empty()) {
    ImGui::TextUnformatted("No version board data loaded. Drop sequence files or use IPC 'build-matrix'.");
    return;
  }
  // Every writer of the matrix runs on this thread: the grid reads it unlocked.
  const std::vector<std::string> rows = PlaylistRowPaths();
  const int current_row = g_current_playlist_idx.load();
  const std::string current_path =
      current_row >= 0 && size_t(current_row) < rows.size() ? rows[size_t(current_row)] : std::string();
  MatrixSequence* seq = nullptr;
  for (auto& [sk, s] : g_matrix)
    for (const auto& [hk, shot] : s.shots)
      if (!seq && !current_path.empty() && HoldsPath(shot, current_path)) seq = &s;
  // With nothing current, or a current file outside the matrix, the board falls back to the first
  // sequence.
  if (!seq) {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    if (!g_matrix.empty()) seq = &g_matrix.begin()->second;
  }
  if (!seq) {
    ImGui::TextUnformatted("No version board sequence loaded.");
    return;
  }
  const int32_t frames = g_is_video.load() ? int32_t(ctx.timeline_frames) : int32_t(g_sequence_store_a.Size());
  if (frames != 0 && ctx.draw_playback_toolbar) ctx.draw_playback_toolbar(ctx, float(frames));

  VersionBoardModel m;
  m.scale = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  m.label_font = g_section_label_font;
  m.shots = VersionBoardShotOrder(*seq, rows);
  m.departments = VersionBoardDepartmentOrder(*seq, m.shots);
  const size_t ns = m.shots.size(), nd = m.departments.size();
  // Cells start as not present and rows as -1, so a shot without a given department stays an empty
  // place. With 3 shots, department 1 and shot 2 meet at index 1 * 3 + 2 = 5.
  m.cells.assign(ns * nd, VersionBoardCellModel{});
  std::vector<int> cell_rows(ns * nd, -1);
  for (size_t r = 0; r < nd; ++r)
    for (size_t c = 0; c < ns; ++c) {
      const auto& depts = seq->shots[m.shots[c]].departments;
      const auto d = depts.find(m.departments[r]);
      if (d == depts.end()) continue;
      const MatrixVersion* v = VersionBoardShown(d->second);
      if (!v) continue;
      VersionBoardCellModel& cell = m.cells[r * ns + c];
      const bool pending = Pending(v->id);
      cell.present = true;
      cell.label = VersionBoardLabel(*v, pending);
      // An empty placeholder means that the file is available; the drawing below then writes
      // "Loading..." until a thumbnail exists.
      cell.placeholder = v->available ? std::string() : (pending ? "Downloading..." : "Not here");
      cell.current = !current_path.empty() && v->item.path == current_path;
      const int row = RowOfPath(rows, v->item.path);
      cell_rows[r * ns + c] = row;
      cell.status = v->item.status;
      if (row >= 0) {
        std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
        // `rows` is a copy made before this lock was taken, so the index is tested again before
        // use.
        if (size_t(row) < g_playlist.size()) {
          const PlaylistItem& it = g_playlist[size_t(row)];
          cell.status = it.status;
          cell.thumbnail = it.thumbnail_texture;
          // Without a thumbnail of its own, the row lends the first non-zero texture from layer 0
          // of its timeline thumbnails.
          if (!cell.thumbnail) {
            const auto layer = it.timeline_thumbnails.find(0);
            if (layer != it.timeline_thumbnails.end())
              for (const auto& [f, tex] : layer->second)
                if (tex) {
                  cell.thumbnail = tex;
                  break;
                }
          }
        }
      }
    }

  const float s = m.scale;
  const auto px = [s](float v) { return std::round(v * s); };
  VersionBoardTableOut out;
  out.columns = int32_t(ns + 1);
  out.dept_width = px(160);
  out.shot_width = px(200);
  out.label_size = px(12);
  out.cell_pad_y = px(6);
  out.label_size_again = out.label_size;
  out.headers.assign(ns + 1, SessionUiRect{});
  out.depts.assign(nd, SessionUiRect{});
  out.cells.assign(ns * nd, SessionUiRect{});
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, 6.0f));
  if (ImGui::BeginTable("MatrixTableHorizontal", int(ns + 1),
                        ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV,
                        ImVec2(0, ImGui::GetContentRegionAvail().y))) {
    out.drawn = true;
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableSetupColumn(BoardLabel("D\xC3\xA9partement"), ImGuiTableColumnFlags_WidthFixed, out.dept_width);
    for (const std::string& shot : m.shots)
      ImGui::TableSetupColumn(shot.c_str(), ImGuiTableColumnFlags_WidthFixed, out.shot_width);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    if (m.label_font) ImGui::PushFont(m.label_font);
    for (size_t c = 0; c <= ns; ++c) {
      // ImGui returns false for a column scrolled out of view; its rectangle then keeps its
      // default value.
      if (!ImGui::TableSetColumnIndex(int(c))) continue;
      ImGui::PushStyleColor(ImGuiCol_Text, Role(c == 0 ? ThemeRole::text_muted : ThemeRole::text_secondary));
      ImGui::TextUnformatted(c == 0 ? BoardLabel("D\xC3\xA9partement") : m.shots[c - 1].c_str());
      ImGui::PopStyleColor();
      SessionUiLastItemRect(out.headers[c]);
    }
    if (m.label_font) ImGui::PopFont();
    const float p = px(6), thumb_h = px(80), line = std::max(px(15), out.label_size);
    // The three paddings lie above the thumbnail, between it and the label line, and below the
    // label. At scale 1 the card is 15 + 80 + 3 * 6 = 113 pixels high.
    const float card_h = line + thumb_h + 3 * p;
    for (size_t r = 0; r < nd; ++r) {
      ImGui::TableNextRow();
      if (ImGui::TableSetColumnIndex(0)) {
        ImGui::PushStyleColor(ImGuiCol_Text, Role(ThemeRole::text_secondary));
        ImGui::TextUnformatted(m.departments[r].c_str());
        ImGui::PopStyleColor();
        SessionUiLastItemRect(out.depts[r]);
      }
      for (size_t c = 0; c < ns; ++c) {
        const VersionBoardCellModel& cell = m.cells[r * ns + c];
        if (!ImGui::TableSetColumnIndex(int(c + 1)) || !cell.present) continue;
        const float w = ImGui::GetContentRegionAvail().x;
        const ImVec2 o = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float border = std::max(std::round(s), 1.0f) * (cell.current ? 2.0f : 1.0f);
        dl->AddRectFilled(o, ImVec2(o.x + w, o.y + card_h), Role(ThemeRole::sheet_card_bg), px(8));
        // The max keeps the right edge from passing the left one in a very narrow column.
        const ImVec2 t0(o.x + p, o.y + p), t1(o.x + p + std::max(0.0f, w - 2 * p), o.y + p + thumb_h);
        if (cell.thumbnail) {
          dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(cell.thumbnail)), t0, t1);
        } else {
          dl->AddRectFilled(t0, t1, Role(ThemeRole::matrix_thumb_bg), px(4));
          const std::string ph = cell.placeholder.empty() ? std::string("Loading...") : cell.placeholder;
          const ImVec2 ts = ImGui::CalcTextSize(ph.c_str());
          dl->AddText(ImVec2((t0.x + t1.x - ts.x) / 2, (t0.y + t1.y - ts.y) / 2), Role(ThemeRole::matrix_load_text),
                      ph.c_str());
        }
        const float ly = o.y + 2 * p + thumb_h;
        const ImVec2 ls = ImGui::CalcTextSize(cell.label.c_str());
        dl->AddText(ImVec2(o.x + p, ly + (line - ls.y) / 2), Role(ThemeRole::text), cell.label.c_str());
        // The review status pill at the right of the label line.
        const char* word = cell.status == 1 ? "Approved" : cell.status == 2 ? "Not Approved" : "Pending";
        // Word, background and text colour each test the status for 1, then 2, and take the rest
        // as pending; a new status value needs a branch in all three.
        const ThemeRole bg = cell.status == 1   ? ThemeRole::review_approved_bg
                             : cell.status == 2 ? ThemeRole::review_not_approved_bg
                                                : ThemeRole::review_pending_bg;
        const ThemeRole fg = cell.status == 1   ? ThemeRole::review_approved_text
                             : cell.status == 2 ? ThemeRole::review_not_approved_text
                                                : ThemeRole::review_pending_text;
        const float text_size = px(10), icon = 0.8f * text_size, gap = px(4), side = px(7), pill_h = px(15);
        ImFont* font = ImGui::GetFont();
        const ImVec2 ws = font->CalcTextSizeA(text_size, 1e9f, 0.0f, word);
        // At scale 1, a word 40 pixels wide gives 7 + 8 + 4 + 40 + 7 = 66 pixels. The pill is then
        // measured back from the card's right padding.
        const float pill_w = side + icon + gap + ws.x + side;
        const ImVec2 p0(o.x + w - p - pill_w, ly + (line - pill_h) / 2), p1(o.x + w - p, p0.y + pill_h);
        dl->AddRectFilled(p0, p1, Role(bg), pill_h / 2);
        DrawStatusIcon(dl, ImVec2(p0.x + side, p0.y + (pill_h - icon) / 2), icon, Role(fg), cell.status);
        dl->AddText(font, text_size, ImVec2(p0.x + side + icon + gap, p0.y + (pill_h - ws.y) / 2), Role(fg), word);
        dl->AddRect(o, ImVec2(o.x + w, o.y + card_h), Role(cell.current ? ThemeRole::accent : ThemeRole::border),
                    px(8), 0, border);
        const std::string id = "##btn_matrix_" + m.shots[c] + "_" + m.departments[r];
        // The painting above goes through the draw list and does not move the cursor, so the
        // button lands exactly on the card. ImGui asserts on a button of zero width, hence the
        // minimum of 1.
        const bool pressed = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(1.0f, w), card_h));
        SessionUiLastItemRect(out.cells[r * ns + c]);
        // The reference must be to the live department, since the context menu writes its
        // `active`. The cell was marked present because this key was found, so the lookup is not
        // meant to insert.
        MatrixDepartment& dept = seq->shots[m.shots[c]].departments[m.departments[r]];
        if (const MatrixVersion* v = VersionBoardShown(dept)) {
          const MatrixVersion copy = *v;  // the actions may change the department
          CellActions(ctx, m.shots[c], dept, copy, cell_rows[r * ns + c], pressed, current_row);
        }
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  // Stamped even when BeginTable returned false; `drawn` tells the two cases apart. The early
  // returns above leave the old note to age out.
  g_vb_ui.frame = ImGui::GetFrameCount();
  g_vb_ui.table = std::move(out);
}

nlohmann::json VersionBoardUiStatusBlock() {
  // A board drawn in frame 100 is reported in frames 100 to 102 and gives null from 103 on.
  if (g_vb_ui.frame < 0 || ImGui::GetFrameCount() - g_vb_ui.frame > 2) return nullptr;
  const auto rects = [](const std::vector<SessionUiRect>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const SessionUiRect& r : v) a.push_back(SessionUiRectJson(r.drawn, r.x0, r.y0, r.x1, r.y1));
    return a;
  };
  const VersionBoardTableOut& t = g_vb_ui.table;
  return nlohmann::json{{"frozen", {t.frozen_columns, t.frozen_rows}},
                        {"headers", rects(t.headers)},
                        {"depts", rects(t.depts)},
                        {"cells", rects(t.cells)}};
}
