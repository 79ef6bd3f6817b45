// The two views of an offered update: the slim bar at the top of the work
// area and the "What's new" window with the offered version's notes. Pure
// views: they draw a model and return the click and the rectangles drawn.
#pragma once

#include <cstdint>
#include <string>

#include "app/update/update_words.h"

struct UpdateBannerModel {
  float scale = 1;
  std::string version;
  float area_x = 0, area_y = 0, area_w = 0, area_h = 0;
  std::string message;
  std::string primary_label = "Download";
  int primary_kind = kUpdateDownloadPage;
  std::string secondary_label = "Later";
  int secondary_kind = kUpdateLater;
};

struct UpdateBannerOut {
  int clicked = kUpdateNone;
  UpdateRect bar, text, primary, whats_new, later;
  std::string message;
  bool appearing = false;
};

UpdateBannerOut DrawUpdateBanner(const UpdateBannerModel& model);

namespace update_banner_view_detail {
bool BarButton(const char* id, const char* label, const UpdateRect& rect, bool filled, float scale, float font_size);
}  // namespace update_banner_view_detail

struct UpdateNotesWindowState {
  bool open = false;
  bool focus = false;
  std::string version;
  int notes_state = 0;  // 1 fetched
  std::string notes_text;
  std::uint64_t notes_bytes = 0;
  bool notes_cut = false;
  std::string shown_version;
  std::string primary_label;
  int primary_kind = kUpdateNone;
};

struct UpdateNotesOut {
  int clicked = kUpdateNone;
  bool drawn = false;
  bool unavailable_shown = false;
  UpdateRect primary, later, link;
  std::string title;
};

// "What's new in Vestrel Review", with " 1.7" for a public shown version.
std::string UpdateNotesTitle(const std::string& shown_version);

UpdateNotesOut DrawUpdateNotesWindow(UpdateNotesWindowState& state, float scale, const std::string& download_page);
