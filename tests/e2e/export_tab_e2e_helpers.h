// Driving the Export tab of the timeline panel through the rectangles its
// "export_tab" status block reports, and the profile that shows its cards
// whole. Shared by the e2e tests of the tab and of the windows it opens.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "player_harness.h"

namespace export_tab_e2e {

using nlohmann::json;

inline json Tab(const json& st) { return st.contains("export_tab") ? st["export_tab"] : json::object(); }

inline json TabUntil(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return Tab(p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return pred(Tab(st)); }, seconds));
}

// Clicks what `pick` finds in the block once two drawn frames agree on it.
inline ::testing::AssertionResult ClickTab(e2e::Player& p, const std::function<json(const json&)>& pick) {
  const json st = p.StatusSettled([&](const json& s) { return pick(Tab(s)); }, 30);
  const json r = pick(Tab(st));
  if (!r.is_array()) return ::testing::AssertionFailure() << "not drawn: " << Tab(st).dump();
  if (!p.InjectClickRect(r)) return ::testing::AssertionFailure() << "click failed at " << r.dump();
  return ::testing::AssertionSuccess();
}

// The card's rows under its title strip, clear of its switch, link and cross.
inline json CardBody(const json& tab, size_t i) {
  if (!tab.contains("cards") || tab["cards"].size() <= i) return nullptr;
  json r = tab["cards"][i]["rect"];
  if (!r.is_array()) return nullptr;
  const double top = r[1].get<double>();
  r[1] = top + 60;
  r[3] = top + 80;
  return r;
}

inline std::string Profile(const std::string& home) { return home + "/config/vestrel-review"; }

// A large window with a tall bottom panel, so the tab's cards show whole.
inline void TallTimeline(const std::string& home) {
  std::filesystem::create_directories(Profile(home));
  std::ofstream(Profile(home) + "/session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false,)"
      << R"( "window": {"x": 0, "y": 0, "w": 1920, "h": 1080, "max_x": 0, "max_y": 0, "maximized": false}})" << "\n";
  std::ofstream(Profile(home) + "/imgui.ini") << "[VestrelDock][Layout]\nSplit=bottom,460\n\n";
  std::ofstream(Profile(home) + "/layout_migrated_v9.txt") << "migrated_v9";
}

}  // namespace export_tab_e2e
