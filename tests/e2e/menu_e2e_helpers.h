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

// Rests the pointer on (x, y) for a few drawn frames, so that a window
// which opened a frame before cannot take the click that follows.
inline bool RestPointerOn(Player& p, int x, int y) {
  using nlohmann::json;
  if (!p.MovePointer(x, y)) return false;
  const long at = p.Request({{"cmd", "status"}})["main_menu"].value("frame", 0L);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["main_menu"].value("frame", 0L) >= at + 3; }, 10);
  return true;
}

// Opens menu `title` with a click on its title and clicks `item` in it. A
// click on the title that the player has drawn frames past without opening
// the menu (a window that had just opened took it to focus) is given once
// more; it is never given again on a clock, which on a busy machine would
// close a menu that opened late.
inline ::testing::AssertionResult ClickMenuItem(Player& p, const std::string& title, const std::string& item) {
  using nlohmann::json;
  json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains(title);
  }, 20);
  if (!s["main_menu"]["titles"].contains(title))
    return ::testing::AssertionFailure() << "no menu " << title << ": " << s["main_menu"].dump();
  const auto [tx, ty] = RectCentre(s["main_menu"]["titles"][title]);
  // A menu still closing from the last choice would take the click on the
  // title as a close: the click waits for no menu to be open.
  p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["main_menu"].value("open", "x").empty(); }, 10);
  const auto opened = [&](const json& st) {
    return st["main_menu"].value("open", "") == title && st["main_menu"]["items"].contains(item);
  };
  if (!RestPointerOn(p, tx, ty)) return ::testing::AssertionFailure() << "pointer move to " << title << " failed";
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Counted after the click returns: its press and release are then queued
    // to the player, and frames drawn past that have seen them.
    if (!p.ClickWindow(tx, ty, 1)) return ::testing::AssertionFailure() << "click on " << title << " failed";
    const long clicked_at = p.Request({{"cmd", "status"}})["main_menu"].value("frame", 0L);
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return opened(st) || (st["main_menu"].value("open", "x").empty() &&
                            st["main_menu"].value("frame", 0L) >= clicked_at + 4);
    }, 20);
    if (opened(s)) break;
  }
  if (!opened(s))
    return ::testing::AssertionFailure() << title << " did not open with " << item << ": " << s["main_menu"].dump();
  const auto [ix, iy] = RectCentre(s["main_menu"]["items"][item]);
  if (!RestPointerOn(p, ix, iy) || !p.ClickWindow(ix, iy, 1))
    return ::testing::AssertionFailure() << "click on " << item << " failed";
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
