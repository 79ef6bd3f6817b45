// The About popup: which build runs, its colour pipeline and library
// versions, the system facts for support, and the way to the licence notices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/core/system_info.h"

namespace VestrelVersion {
// "Version 1.0 (build 630)" from "1.0" and "1.0.0630"; the build part only
// when the full version is three dot-separated numbers.
std::string AboutVersionText(const std::string& short_version, const std::string& full_version);
}  // namespace VestrelVersion

// UI thread only.
extern bool g_show_about_popup;
extern SystemInfo g_about_system_info;
extern bool g_about_recentre;
extern double g_about_copied_at;

struct AboutPopupSources {
  std::string short_version;
  std::string full_version;
  std::function<SystemInfo()> collect;
  std::function<AboutColorState()> colour;
  std::function<std::string()> release_notes;  // empty when there are none
  std::function<void(const std::string&)> copy_to_clipboard;
};
void SetAboutPopupSources(AboutPopupSources sources);

// The "Copy System Info" label at `now` after a copy at `copied_at` (<0 none).
const char* AboutCopyLabel(double now, double copied_at);

// Draws the popup while it is open; once per frame.
void DrawAboutPopup(std::uint32_t icon_texture, double now);
