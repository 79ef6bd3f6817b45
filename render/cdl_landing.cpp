/*
 * Puts finished CDL loads on their rows and reports how that went. PollCdlLoads drains the loader
 * into LandCdlResult, which reports a failed load at once or runs LandLocked, inside the row lock
 * when that hook is set. LandLocked finds the rows again, chooses a correction for each and stores
 * it with SetRowCdl. Automation requests are answered with an event, others with a notice.
 */
#include "render/cdl_landing.h"

#include "app/core/log.h"
#include "color/set_cdl.h"
#include "render/cdl_live.h"

#include <vector>

namespace {

void Say(const std::function<void(const std::string&)>& to, const std::string& text) {
  if (to)
    to(text);
  else
    LogMsg("[CDL] " + text);
}

void Failure(const CdlLoadResult& r, const std::string& text) {
  // The row number as it was requested, which may have shifted since; -1 when the request had
  // none.
  const int32_t row = r.request.rows.empty() ? -1 : r.request.rows.front();
  if (r.request.from_automation)
    Say(g_cdl_rows.send_event, CdlLogic::CdlLoadedEvent(row, false, CdlLogic::RowCdl{}, text));
  else
    Say(g_cdl_rows.notice, "Load CDL: " + text);
}

// `correction` points into the result's own list, so a Kept must not outlive the CdlLoadResult.
struct Kept {
  int32_t row;
  std::string shot;
  const CdlLogic::Correction* correction = nullptr;
};

void LandLocked(const CdlLoadResult& r) {
  const CdlLoadRequest& q = r.request;
  const int32_t n = g_cdl_rows.row_count ? g_cdl_rows.row_count() : 0;
  std::vector<std::string> paths;
  for (int32_t i = 0; i < n; ++i) paths.push_back(g_cdl_rows.row_path ? g_cdl_rows.row_path(i) : std::string());
  if (q.rows.empty()) return Failure(r, "the shot is no longer in the playlist");
  std::vector<Kept> kept;
  bool overtaken = false;
  for (size_t k = 0; k < q.rows.size(); ++k) {
    const std::string& asked = k < q.row_paths.size() ? q.row_paths[k] : std::string();
    int32_t found = -1;
    // The old number is tried first, so that with the same path on several rows the one asked for
    // wins. Otherwise the first row with that path is taken: asked as row 4 and now at 3, it is
    // found at 3.
    if (q.rows[k] >= 0 && q.rows[k] < n && paths[size_t(q.rows[k])] == asked) {
      found = q.rows[k];
    } else {
      for (int32_t i = 0; i < n && found < 0; ++i)
        if (paths[size_t(i)] == asked) found = i;
    }
    if (found < 0) continue;
    const auto tag = g_cdl_row_tag.find(paths[size_t(found)]);
    // A different tag under this path means that another change claimed it after the request, so
    // this result must not overwrite it. A path without a tag is free.
    if (tag != g_cdl_row_tag.end() && tag->second != q.tag) {
      overtaken = true;
      continue;
    }
    kept.push_back({found, g_cdl_rows.row_shot ? g_cdl_rows.row_shot(found) : std::string()});
  }
  if (kept.empty())
    return Failure(r, overtaken ? "a newer change of the shot's CDL came first" : "the shot is no longer in the playlist");
  const auto& corrections = r.file.corrections;
  // A requested id gives one correction to all rows, and so does a file with a single correction.
  // With several, each row takes the first whose id equals its shot, and a row without a match is
  // left unchanged.
  if (!q.want_id.empty()) {
    const CdlLogic::Correction* wanted = nullptr;
    for (const auto& c : corrections)
      if (!wanted && c.id == q.want_id) wanted = &c;
    if (!wanted) return Failure(r, r.file_name + ": the file has no correction \"" + q.want_id + "\"");
    for (Kept& k : kept) k.correction = wanted;
  } else if (corrections.size() == 1) {
    for (Kept& k : kept) k.correction = &corrections.front();
  } else {
    for (Kept& k : kept)
      for (const auto& c : corrections)
        if (!k.correction && !k.shot.empty() && c.id == k.shot) k.correction = &c;
  }
  size_t set = 0;
  for (const Kept& k : kept) {
    if (!k.correction) continue;
    CdlLogic::RowCdl c;
    c.present = true;
    c.on = q.on_given ? q.on : true;
    c.cdl = k.correction->cdl;
    c.id = k.correction->id;
    c.source = r.file_name;
    // Passes the request's own tag; 0 would draw a new one and make the request's remaining rows
    // of the same path look overtaken.
    SetRowCdl(k.row, c, q.tag);
    ++set;
  }
  if (q.from_automation) {
    // The event speaks for the first kept row alone and reads its CDL back from the row, while
    // success means that at least one row was set.
    const int32_t first = kept.front().row;
    if (set > 0) {
      const CdlLogic::RowCdl now = g_cdl_rows.row_cdl ? g_cdl_rows.row_cdl(first) : CdlLogic::RowCdl{};
      Say(g_cdl_rows.send_event, CdlLogic::CdlLoadedEvent(first, true, now, ""));
    } else {
      Say(g_cdl_rows.send_event,
          CdlLogic::CdlLoadedEvent(first, false, CdlLogic::RowCdl{},
                                   r.file_name + " has " + std::to_string(corrections.size()) +
                                       " corrections and none has the shot's id: give an id"));
    }
    return;
  }
  std::string text = "CDL " + r.file_name + ": ";
  // With 3 rows kept and 2 set, the text reads "2 of 3 shots (1 without a correction of their shot
  // id)".
  if (set == kept.size())
    text += std::to_string(set) + (set == 1 ? " shot" : " shots");
  else
    text += std::to_string(set) + " of " + std::to_string(kept.size()) + " shots (" +
            std::to_string(kept.size() - set) + " without a correction of their shot id)";
  Say(g_cdl_rows.notice, text);
}

}  // namespace

void LandCdlResult(const CdlLoadResult& r) {
  if (!r.ok) {
    LogMsg("[CDL] " + r.error);
    return Failure(r, r.error);
  }
  for (const std::string& note : r.file.notes) LogMsg("[CDL] " + r.file_name + ": " + note);
  if (g_cdl_rows.with_rows_locked)
    g_cdl_rows.with_rows_locked([&r] { LandLocked(r); });
  else
    LandLocked(r);
}

void PollCdlLoads() {
  if (!g_cdl_loader.slot().ready.load()) return;
  for (const CdlLoadResult& r : g_cdl_loader.Take()) LandCdlResult(r);
}
