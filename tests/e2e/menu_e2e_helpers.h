// The main menu bar clicked as a user does, and a stand-in `zenity` for the
// native dialogs, shared by the tests that open menus and dialogs.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "player_harness.h"

namespace e2e {

// The stand-in helper: writes its arguments one a line to args.txt; answers
// the path in answer.txt, or stops with code 5 and no answer when fail.txt
// exists.
inline std::string FakeZenity(const std::string& bin) {
  std::filesystem::create_directories(bin);
  const std::string p = bin + "/zenity";
  std::ofstream(p) << "#!/bin/sh\n"
                   << "d=\"$(dirname \"$0\")\"\n"
                   << ": > \"$d/args.txt\"\n"
                   << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args.txt\"; done\n"
                   << "if [ -e \"$d/fail.txt\" ]; then exit 5; fi\n"
                   << "cat \"$d/answer.txt\"\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

inline std::pair<int, int> RectCentre(const nlohmann::json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Opens menu `title` with a click on its title and clicks `item` in it.
inline ::testing::AssertionResult ClickMenuItem(Player& p, const std::string& title, const std::string& item) {
  using nlohmann::json;
  json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains(title);
  }, 20);
  if (!s["main_menu"]["titles"].contains(title))
    return ::testing::AssertionFailure() << "no menu " << title << ": " << s["main_menu"].dump();
  const auto [tx, ty] = RectCentre(s["main_menu"]["titles"][title]);
  if (!p.ClickWindow(tx, ty, 1)) return ::testing::AssertionFailure() << "click on " << title << " failed";
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("open", "") == title && st["main_menu"]["items"].contains(item);
  }, 10);
  if (!s["main_menu"]["items"].contains(item))
    return ::testing::AssertionFailure() << title << " did not open with " << item << ": " << s["main_menu"].dump();
  const auto [ix, iy] = RectCentre(s["main_menu"]["items"][item]);
  if (!p.ClickWindow(ix, iy, 1)) return ::testing::AssertionFailure() << "click on " << item << " failed";
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
