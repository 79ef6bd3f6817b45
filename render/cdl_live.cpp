/*
 * Changes the CDL of rows and decides which CDL the viewer applies to tracks A and B. SetRowCdl is
 * the write path: it claims the row's path, stores the value and raises g_cdl_generation.
 * CdlRefreshLive compares that counter and other state with what it last saw, and recomputes the
 * values in gdata only on a difference. The g_cdl_rows hooks may be unset, so they are tested
 * before use.
 */
#include "render/cdl_live.h"

#include "color/cdl_loader.h"
#include "color/input_space_detect.h"
#include "render/grading_shader.h"

#include <algorithm>

CdlRowAccess g_cdl_rows;
uint64_t g_cdl_generation = 0;
bool g_cdl_following = false;
CdlLogic::Cdl g_cdl_driver[2];
bool g_cdl_driver_has[2] = {false, false};

namespace {
int32_t Count() { return g_cdl_rows.row_count ? g_cdl_rows.row_count() : 0; }
int32_t Current() { return g_cdl_rows.current_row ? g_cdl_rows.current_row() : -1; }
bool Call(const std::function<bool()>& f) { return f && f(); }
}  // namespace

void SetRowCdl(int32_t row, const CdlLogic::RowCdl& cdl, uint64_t tag) {
  if (row < 0 || row >= Count() || !g_cdl_rows.row_cdl || !g_cdl_rows.store_row_cdl) return;
  // Tag 0 stands for a direct change and draws a new number, so that a load requested earlier
  // finds a foreign tag in LandLocked and gives way.
  if (tag == 0) tag = ++g_cdl_load_tag;
  // Claimed before the comparison below, so that setting an equal value still overtakes older
  // loads.
  if (g_cdl_rows.row_path) g_cdl_row_tag[g_cdl_rows.row_path(row)] = tag;
  CdlLogic::RowCdl before = g_cdl_rows.row_cdl(row);
  if (!CdlLogic::RowCdlChanged(before, cdl)) return;
  g_cdl_rows.store_row_cdl(row, cdl);
  ++g_cdl_generation;
  if (g_cdl_rows.regrade_thumbnails) g_cdl_rows.regrade_thumbnails(row);
  if (g_cdl_rows.autosave) g_cdl_rows.autosave();
  if (g_cdl_rows.request_redraw) g_cdl_rows.request_redraw();
}

void ToggleShownCdl() {
  int32_t row = Current();
  if (row < 0 || row >= Count() || !g_cdl_rows.row_cdl) return;
  CdlLogic::RowCdl c = g_cdl_rows.row_cdl(row);
  if (!c.present) return;
  c.on = !c.on;
  SetRowCdl(row, c, 0);
}

std::vector<int32_t> CdlMenuRows() {
  std::vector<int32_t> rows;
  const int32_t n = Count();
  if (g_cdl_rows.current_pick)
    for (int32_t r : g_cdl_rows.current_pick())
      if (r >= 0 && r < n) rows.push_back(r);
  // The current row stands in only when the pick yields no valid row.
  if (rows.empty() && Current() >= 0 && Current() < n) rows.push_back(Current());
  // unique drops only neighbouring duplicates, hence the sort: {5, 2, 5} becomes {2, 5}.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void CdlRefreshLive() {
  bool follow = false;
  if (g_cdl_following) {
    if (Call(g_cdl_rows.session_active)) {
      // The driver's CDLs are followed only in a locked session in which this side is not the
      // pilot.
      follow = Call(g_cdl_rows.session_locked) && !Call(g_cdl_rows.am_pilot);
    } else {
      g_cdl_following = false;
      // Once the session has ended the driver's CDLs are forgotten, and the raised generation
      // makes the comparison below fail, so the rows' own values return.
      g_cdl_driver_has[0] = g_cdl_driver_has[1] = false;
      ++g_cdl_generation;
    }
  }
  // Everything that should trigger a recompute has to be in this key. The contents of g_cdl_driver
  // are not, so a change to them must raise g_cdl_generation. The all-ones start values make the
  // first call compute.
  struct Key {
    uint64_t generation = ~0ull, rows = ~0ull;
    int32_t current = -3;
    bool b = false, follow = false;
    std::string b_path;
    bool operator==(const Key& o) const {
      return generation == o.generation && rows == o.rows && current == o.current && b == o.b &&
             follow == o.follow && b_path == o.b_path;
    }
  };
  static Key seen;
  Key now{g_cdl_generation, g_cdl_rows.rows_generation ? g_cdl_rows.rows_generation() : 0, Current(),
          gdata.ab_mode == 1, follow, g_track_b_name_path};
  if (now == seen) return;
  seen = now;
  CdlLogic::RowCdl a, b;
  const CdlLogic::RowCdl* row_a = nullptr;
  const CdlLogic::RowCdl* row_b = nullptr;
  const int32_t n = Count();
  if (now.current >= 0 && now.current < n && g_cdl_rows.row_cdl) {
    a = g_cdl_rows.row_cdl(now.current);
    row_a = &a;
  }
  // The first row with track B's path supplies its CDL; row_b stays null when none matches or B is
  // not shown.
  if (now.b && !g_track_b_name_path.empty() && g_cdl_rows.row_path && g_cdl_rows.row_cdl) {
    for (int32_t r = 0; r < n; ++r)
      if (g_cdl_rows.row_path(r) == g_track_b_name_path) {
        b = g_cdl_rows.row_cdl(r);
        row_b = &b;
        break;
      }
  }
  CdlLogic::ViewerCdls v = CdlLogic::DecideViewerCdls(row_a, row_b, now.b, follow, g_cdl_driver_has[0],
                                                      g_cdl_driver[0], g_cdl_driver_has[1], g_cdl_driver[1]);
  gdata.cdl_a_on = v.a_on;
  gdata.cdl_a = v.a;
  gdata.cdl_b_on = v.b_on;
  gdata.cdl_b = v.b;
}
