/*
 * Lands finished CDL loads on a fake playlist and checks the rows, notices and events that result.
 * Rows puts callbacks over its own vectors into the global g_cdl_rows, so these are valid only
 * while that object lives, and each test installs its own. Result builds a load and stamps its tag
 * on the media paths in g_cdl_row_tag. LandCdlResult uses the stamp to refuse outdated loads,
 * finds rows by path, picks a correction for each and answers with a notice, or with an event when
 * automation asked.
 */
#include "render/cdl_landing.h"

#include "color/cdl_loader.h"
#include "render/cdl_live.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

struct Rows {
  std::vector<std::string> paths, shots;
  std::vector<CdlLogic::RowCdl> cdls;
  std::vector<std::string> events, notices;
  int locked = 0;
  // Sizes cdls and shots from paths, so paths must be filled before this call.
  void Install() {
    cdls.assign(paths.size(), CdlLogic::RowCdl{});
    shots.resize(paths.size());
    g_cdl_rows = CdlRowAccess{};
    g_cdl_rows.row_count = [this] { return int32_t(paths.size()); };
    g_cdl_rows.current_row = [] { return 0; };
    g_cdl_rows.row_path = [this](int32_t r) { return paths[size_t(r)]; };
    g_cdl_rows.row_cdl = [this](int32_t r) { return cdls[size_t(r)]; };
    g_cdl_rows.store_row_cdl = [this](int32_t r, const CdlLogic::RowCdl& c) { cdls[size_t(r)] = c; };
    g_cdl_rows.row_shot = [this](int32_t r) { return shots[size_t(r)]; };
    // Runs fn at once on the calling thread, so a test can look at the rows as soon as
    // LandCdlResult returns.
    g_cdl_rows.with_rows_locked = [this](const std::function<void()>& fn) {
      ++locked;
      fn();
    };
    g_cdl_rows.send_event = [this](const std::string& l) { events.push_back(l); };
    g_cdl_rows.notice = [this](const std::string& t) { notices.push_back(t); };
  }
};

CdlLogic::Correction Corr(const std::string& id, double slope_r) {
  CdlLogic::Correction c;
  c.id = id;
  c.cdl.slope[0] = slope_r;
  return c;
}

// A finished load of `file` meant for `rows` (index and media path), its
// tag the latest of those paths.
CdlLoadResult Result(const std::vector<std::pair<int32_t, std::string>>& rows,
                     const std::vector<CdlLogic::Correction>& corrections, bool automation = false,
                     const std::string& want = "") {
  CdlLoadResult r;
  r.ok = true;
  r.file_name = "grades.ccc";
  r.file.corrections = corrections;
  r.request.tag = ++g_cdl_load_tag;
  r.request.want_id = want;
  r.request.from_automation = automation;
  for (const auto& [row, path] : rows) {
    r.request.rows.push_back(row);
    r.request.row_paths.push_back(path);
    // The stamp makes any earlier result for the same path outdated from this moment, before
    // either has landed.
    g_cdl_row_tag[path] = r.request.tag;
  }
  return r;
}

TEST(CdlLanding, RowFoundAgainByPathAndGoneRowReported) {
  Rows pl;
  pl.paths = {"/b.exr", "/a.exr"};
  pl.Install();
  LandCdlResult(Result({{0, "/a.exr"}}, {Corr("x", 1.5)}));  // moved from 0 to 1
  EXPECT_TRUE(pl.cdls[1].present);
  EXPECT_EQ(pl.cdls[1].source, "grades.ccc");
  EXPECT_EQ(pl.cdls[1].cdl.slope[0], 1.5);
  EXPECT_FALSE(pl.cdls[0].present);
  EXPECT_EQ(pl.notices.back(), "CDL grades.ccc: 1 shot");
  EXPECT_GE(pl.locked, 1);
  LandCdlResult(Result({{0, "/gone.exr"}}, {Corr("x", 1.5)}));
  EXPECT_EQ(pl.notices.back(), "Load CDL: the shot is no longer in the playlist");
}

TEST(CdlLanding, NewerChangeWins) {
  Rows pl;
  pl.paths = {"/a.exr"};
  pl.Install();
  CdlLoadResult first = Result({{0, "/a.exr"}}, {Corr("x", 1.5)});
  // Building the second result already restamps /a.exr, so the first is refused even though it
  // lands first.
  CdlLoadResult second = Result({{0, "/a.exr"}}, {Corr("x", 0.5)});
  LandCdlResult(first);
  EXPECT_FALSE(pl.cdls[0].present);
  EXPECT_EQ(pl.notices.back(), "Load CDL: a newer change of the shot's CDL came first");
  LandCdlResult(second);
  EXPECT_EQ(pl.cdls[0].cdl.slope[0], 0.5);
}

TEST(CdlLanding, PickingTheCorrection) {
  Rows pl;
  pl.paths = {"/a.exr", "/b.exr", "/c.exr"};
  pl.Install();
  // The third row's empty shot id matches no correction, which gives the count of one row without.
  pl.shots = {"sh010", "sh020", ""};
  // One correction: every row gets it, whatever its id.
  LandCdlResult(Result({{0, "/a.exr"}, {1, "/b.exr"}}, {Corr("other", 1.2)}));
  EXPECT_TRUE(pl.cdls[0].present && pl.cdls[1].present);
  EXPECT_EQ(pl.notices.back(), "CDL grades.ccc: 2 shots");
  // Three corrections: by shot id; the rows without one are counted.
  LandCdlResult(Result({{0, "/a.exr"}, {2, "/c.exr"}}, {Corr("sh020", 1.1), Corr("sh010", 1.3), Corr("z", 1)}));
  // The id decides, not the order in the file: sh010 takes the second correction, 1.3.
  EXPECT_EQ(pl.cdls[0].cdl.slope[0], 1.3);
  EXPECT_EQ(pl.cdls[0].id, "sh010");
  EXPECT_FALSE(pl.cdls[2].present);
  EXPECT_EQ(pl.notices.back(), "CDL grades.ccc: 1 of 2 shots (1 without a correction of their shot id)");
  // A wanted id the file lacks.
  LandCdlResult(Result({{1, "/b.exr"}}, {Corr("sh020", 1.1), Corr("sh010", 1.3)}, false, "A"));
  // A wanted id has no fallback: sh020 is both this row's shot and in the file, yet nothing is
  // applied, and the slope stays at the 1.2 of the first load.
  EXPECT_EQ(pl.notices.back(), "Load CDL: grades.ccc: the file has no correction \"A\"");
  EXPECT_EQ(pl.cdls[1].cdl.slope[0], 1.2);  // as it was
}

TEST(CdlLanding, AutomationLoadsAnswerWithEvents) {
  Rows pl;
  pl.paths = {"/a.exr"};
  pl.Install();
  // With three corrections, no wanted id and an empty shot id on the row, nothing can decide, so
  // the load is refused.
  CdlLoadResult r = Result({{0, "/a.exr"}}, {Corr("p", 1), Corr("q", 1), Corr("r", 1)}, true);
  LandCdlResult(r);
  ASSERT_EQ(pl.events.size(), 1u);
  EXPECT_EQ(json::parse(pl.events[0]),
            (json{{"event", "cdl-loaded"},
                  {"ok", false},
                  {"reason", "grades.ccc has 3 corrections and none has the shot's id: give an id"},
                  {"row", 0}}));
  LandCdlResult(Result({{0, "/a.exr"}}, {Corr("p", 1), Corr("q", 1.25)}, true, "q"));
  const json ok = json::parse(pl.events.back());
  EXPECT_TRUE(ok["ok"].get<bool>());
  EXPECT_EQ(ok["cdl"]["id"], "q");
  EXPECT_EQ(ok["cdl"]["slope"][0], 1.25);
  // The failed load names no row, so its event carries row -1 and the loader's error text
  // unchanged.
  CdlLoadResult bad;
  bad.ok = false;
  bad.error = "a.cdl: line 4: ColorCorrection: two SOPNode";
  bad.request.from_automation = true;
  LandCdlResult(bad);
  EXPECT_EQ(json::parse(pl.events.back()),
            (json{{"event", "cdl-loaded"}, {"ok", false}, {"reason", bad.error}, {"row", -1}}));
  EXPECT_TRUE(pl.notices.empty());
}

}  // namespace
