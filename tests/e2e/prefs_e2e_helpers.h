// The Preferences window as "status" reports it, opened and scrolled the
// way a user does (the Edit menu, the wheel).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "player_harness.h"

namespace prefse2e {

using nlohmann::json;

inline const json& Prefs(const json& status) {
  static const json none = json::object();
  return status.contains("preferences") ? status["preferences"] : none;
}

inline bool Drawn(const json& status) { return Prefs(status).value("drawn", false); }

// The row labelled `label` as last drawn, or null.
inline json Row(const json& status, const std::string& label) {
  if (!Drawn(status)) return nullptr;
  for (const json& row : Prefs(status)["rows"])
    if (row.value("label", "") == label) return row;
  return nullptr;
}

// Edit > Preferences... with injected clicks; the status once the window
// is drawn.
inline json OpenPreferences(e2e::Player& p) {
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Edit");
  }, 20);
  EXPECT_TRUE(p.InjectClickRect(s["main_menu"]["titles"]["Edit"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("open", "") == "Edit" && st["main_menu"]["items"].contains("Preferences...");
  }, 15);
  EXPECT_TRUE(p.InjectClickRect(s["main_menu"]["items"]["Preferences..."])) << s["main_menu"].dump();
  return p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Drawn(st); }, 15);
}

// Scrolls the page body with the wheel until the row lies wholly inside it.
inline json Reveal(e2e::Player& p, json status, const std::string& label) {
  for (int i = 0; i < 30 && !Row(status, label).value("visible", false); ++i) {
    const json w = Prefs(status)["window"];
    const json row = Row(status, label);
    const float x = (w[0].get<float>() + w[2].get<float>() + 272.0f) / 2;
    const float y = (w[1].get<float>() + w[3].get<float>()) / 2;
    const bool below = !row.is_null() && row["rect"][1].get<float>() > y;
    p.DebugMouse({{"x", x}, {"y", y}, {"wheel", below ? -1.0 : 1.0}});
    const int frame = Prefs(status).value("frame", 0);
    status = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return Drawn(st) && Prefs(st).value("frame", 0) > frame + 1;
    }, 10);
  }
  p.DebugMouse({{"release", true}});
  return status;
}

}  // namespace prefse2e
