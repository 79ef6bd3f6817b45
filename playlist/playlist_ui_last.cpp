/*
 * Keeps a record of what each playlist window drew last, and turns those records, the filter, the
 * search text and the state of the three confirm questions into one JSON block for the automation
 * status. Drawing code fetches its window's record with PlaylistUiLastHere and fills it as it
 * draws; PlaylistUiStatusBlock reads it afterwards and draws nothing. The two sides meet in the
 * plain globals defined here, which carry no lock, so writer and reader have to run on the same
 * thread. Age is measured in interface frames, which lets a window that stopped drawing fall out
 * of the report by itself.
 */
#include "playlist/playlist_ui_last.h"

#include <algorithm>

#include "playlist/playlist_pick.h"
#include "playlist/row_probes.h"

std::vector<PlaylistUiLast> g_playlist_ui_last;
PlaylistAddMenuLast g_playlist_add_menu_last;
int32_t g_playlist_filter = 0;
int32_t g_playlist_ui_shown = 0;
int32_t g_playlist_ui_total = 0;
bool g_playlist_ui_drag_allowed = true;
PlaylistConfirmOut g_playlist_remove_confirm_out;
int32_t g_playlist_remove_shots = 0;
PlaylistConfirmOut g_playlist_open_confirm_out;
std::vector<std::string> g_playlist_open_folders;
std::vector<std::string> g_playlist_open_ask;
PlaylistConfirmOut g_playlist_clear_confirm_out;
int32_t g_playlist_clear_rows = 0;
std::string g_playlist_search;

namespace {
// Indexed by the filter value and also used as the JSON keys of the chip and radio rectangles, so
// the order must match both. It is not the order of the row status: filter 2 is not_approved and 3
// is approved, while a row's status is 2 for not approved and 1 for approved.
const char* kFilterWords[] = {"all", "pending", "not_approved", "approved"};
}

// Null stands for "not drawn", so a reader can tell a control that was absent from one that
// happens to have a rectangle of zeros.
nlohmann::json SessionUiRectToJson(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return nlohmann::json::array({r.x0, r.y0, r.x1, r.y1});
}

// A value outside 1 to 3 falls back to index 0, so 7 or -1 reads as "all" instead of running past
// the table.
std::string PlaylistFilterWord(int32_t filter) { return kFilterWords[(filter >= 1 && filter <= 3) ? filter : 0]; }

// The reference points into the global vector. A later call may erase or append records and leave
// it dangling, so a caller must finish with it before another window asks for its own.
PlaylistUiLast& PlaylistUiLastHere(const std::string& window, int64_t frame) {
  auto& list = g_playlist_ui_last;
  // Pruning comes before the search. At frame 10 a record from frame 7 is 3 frames old and stays;
  // one from frame 6 goes.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const PlaylistUiLast& r) { return frame - r.frame > 3; }),
             list.end());
  for (auto& r : list) {
    if (r.window != window) continue;
    // The first call of a new frame wipes the record, so controls no longer drawn do not linger
    // with old rectangles. A second call in the same frame returns what has been filled in so far.
    if (r.frame != frame) {
      r = PlaylistUiLast();
      r.window = window;
      r.frame = frame;
    }
    return r;
  }
  PlaylistUiLast fresh;
  fresh.window = window;
  fresh.frame = frame;
  list.push_back(std::move(fresh));
  return list.back();
}

nlohmann::json PlaylistUiStatusBlock(const PlaylistUiFacts& facts) {
  nlohmann::json b = nlohmann::json::object();
  b["skinned"] = facts.skinned;
  b["filter"] = PlaylistFilterWord(g_playlist_filter);
  b["shown"] = g_playlist_ui_shown;
  b["total"] = g_playlist_ui_total;
  b["drag_allowed"] = g_playlist_ui_drag_allowed;
  b["continuous"] = facts.continuous;
  b["auto_detect"] = facts.auto_detect;
  nlohmann::json sel = nlohmann::json::object();
  sel["picked"] = CurrentPlaylistPick().rows;
  sel["remove_confirm"] = nullptr;
  // The shot count outlives the question, so the block is written only while the question is open;
  // otherwise the key stays null. The other two questions work alike.
  if (g_playlist_remove_confirm_out.open)
    sel["remove_confirm"] = {{"shots", g_playlist_remove_shots},
                             {"remove", SessionUiRectToJson(g_playlist_remove_confirm_out.confirm)},
                             {"cancel", SessionUiRectToJson(g_playlist_remove_confirm_out.cancel)}};
  sel["open_confirm"] = nullptr;
  if (g_playlist_open_confirm_out.open)
    sel["open_confirm"] = {{"folders", static_cast<int64_t>(g_playlist_open_folders.size())},
                           {"open", SessionUiRectToJson(g_playlist_open_confirm_out.confirm)},
                           {"cancel", SessionUiRectToJson(g_playlist_open_confirm_out.cancel)}};
  sel["clear_confirm"] = nullptr;
  if (g_playlist_clear_confirm_out.open)
    sel["clear_confirm"] = {{"rows", g_playlist_clear_rows},
                            {"clear", SessionUiRectToJson(g_playlist_clear_confirm_out.confirm)},
                            {"cancel", SessionUiRectToJson(g_playlist_clear_confirm_out.cancel)}};
  b["selection"] = std::move(sel);
  b["search_text"] = g_playlist_search;
  // One frame of slack lets a status taken just before the menu is redrawn still see it: at frame
  // 50 a menu drawn at 49 is reported, one from 48 is null.
  if (facts.frame - g_playlist_add_menu_last.frame <= 1) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [words, rect] : g_playlist_add_menu_last.entries)
      entries.push_back({{"words", words}, {"rect", SessionUiRectToJson(rect)}});
    b["add_menu"] = {{"entries", std::move(entries)}};
  } else {
    b["add_menu"] = nullptr;
  }
  const RowProbeProgress probes = RowProbesNow();
  b["row_probes"] = {{"total", probes.total},
                     {"done", probes.done},
                     {"running", probes.running},
                     {"cancelled", probes.cancelled},
                     {"line", RowProbeLine(probes)}};
  nlohmann::json views = nlohmann::json::array();
  for (const PlaylistUiLast& r : g_playlist_ui_last) {
    // The age test is repeated here because pruning happens only when some window draws; with none
    // drawing, old records would stay in the list.
    if (facts.frame - r.frame > 3) continue;
    nlohmann::json v = {{"window", r.window}, {"skinned", r.skinned}, {"radios", r.radios}};
    if (r.radios) {
      nlohmann::json rb = nlohmann::json::object();
      for (int i = 0; i < 4; ++i) rb[kFilterWords[i]] = SessionUiRectToJson(r.radio_rects[i]);
      v["radio_buttons"] = std::move(rb);
    }
    // For a plain window these keys are missing altogether. A null inside this block means the
    // skinned window did not draw that part.
    if (r.skinned) {
      const PlaylistHeaderOutput& h = r.header;
      v["header"] = {{"title", r.title},
                     {"summary", r.summary},
                     {"title_own_line", h.title_own_line},
                     {"add_compact", h.add_compact},
                     {"box", SessionUiRectToJson(h.header_rect)},
                     {"add", SessionUiRectToJson(h.add_rect)},
                     {"save", SessionUiRectToJson(h.save_rect)},
                     {"more", SessionUiRectToJson(h.more_rect)},
                     {"open_play", SessionUiRectToJson(h.open_rect)},
                     {"add_open", h.add_menu_open},
                     {"save_open", h.save_menu_open},
                     {"more_open", h.more_menu_open}};
      v["search"] = SessionUiRectToJson(r.search);
      nlohmann::json chips = nlohmann::json::object();
      for (int i = 0; i < 4; ++i) chips[kFilterWords[i]] = SessionUiRectToJson(r.chips.chip_rects[i]);
      v["chips"] = std::move(chips);
      v["chips_inline"] = r.chips_inline;
      v["count"] = SessionUiRectToJson(r.chips.label_rect);
      v["drop"] = SessionUiRectToJson(r.drop);
      if (r.footer_drawn) {
        const PlaylistFooterOutput& f = r.footer;
        // The segments run pending, approved, not approved. The status buttons below use another
        // order: not approved, pending, approved.
        v["footer"] = {{"box", SessionUiRectToJson(f.footer_rect)},
                       {"bar", SessionUiRectToJson(f.bar_rect)},
                       {"segments",
                        {SessionUiRectToJson(f.segment_rects[0]), SessionUiRectToJson(f.segment_rects[1]),
                         SessionUiRectToJson(f.segment_rects[2])}},
                       {"counts", SessionUiRectToJson(f.counts_rect)},
                       {"ram_fit", SessionUiRectToJson(f.ram_rect)},
                       {"unmeasured", SessionUiRectToJson(f.unmeasured_rect)},
                       {"lines", f.lines}};
      } else {
        v["footer"] = nullptr;
      }
    }
    // Both arms of the conditional need one type, hence the explicit json around nullptr.
    v["empty_state"] = r.empty_state ? nlohmann::json{{"hint", r.empty_hint}, {"lockup", r.empty_lockup}}
                                     : nlohmann::json(nullptr);
    v["row_probes"] = r.probes.drawn ? nlohmann::json{{"box", SessionUiRectToJson(r.probes)},
                                                      {"cancel", SessionUiRectToJson(r.probes_cancel)},
                                                      {"line", r.probes_line}}
                                     : nlohmann::json(nullptr);
    v["ram_fit_banner"] = r.banner.drawn ? nlohmann::json{{"box", SessionUiRectToJson(r.banner)},
                                                           {"apply", SessionUiRectToJson(r.banner_apply)},
                                                           {"ignore", SessionUiRectToJson(r.banner_ignore)}}
                                         : nlohmann::json(nullptr);
    if (r.status_drawn) {
      v["status_buttons"] = {{"box", SessionUiRectToJson(r.status_box)},
                             {"not_approved", SessionUiRectToJson(r.status_buttons[0])},
                             {"pending", SessionUiRectToJson(r.status_buttons[1])},
                             {"approved", SessionUiRectToJson(r.status_buttons[2])},
                             {"summary", SessionUiRectToJson(r.status_summary_rect)},
                             {"summary_text", r.status_summary},
                             {"bar", SessionUiRectToJson(r.status_bar)},
                             {"enabled", r.status_enabled},
                             {"current", r.status_current},
                             {"selected", r.status_selected},
                             {"labels", r.status_labels},
                             {"tooltips", r.status_tooltips}};
    } else {
      v["status_buttons"] = nullptr;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const PlaylistUiRowLast& row : r.rows) {
      nlohmann::json o = {{"index", row.index},
                          {"status", row.status},
                          {"box", SessionUiRectToJson(row.box)},
                          {"playing", row.playing},
                          {"drawn", row.drawn},
                          {"thumb_ready", row.thumb_ready}};
      if (r.skinned) {
        o["pill"] = SessionUiRectToJson(row.pill);
        o["thumb"] = SessionUiRectToJson(row.thumb);
        o["pill_words"] = row.pill_words;
        // A negative fill means no RAM bar and becomes null, while 0 stays a number: the bar is
        // there and empty.
        o["ram_bar"] = row.ram_bar >= 0.0f ? nlohmann::json(row.ram_bar) : nlohmann::json(nullptr);
        o["lines"] = {row.lines[0], row.lines[1], row.lines[2]};
      }
      rows.push_back(std::move(o));
    }
    v["rows"] = std::move(rows);
    views.push_back(std::move(v));
  }
  b["views"] = std::move(views);
  return b;
}
