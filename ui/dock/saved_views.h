// The player's own section of the layout text, "[VestrelReview][Views]":
// which optional views are open and which panel copies exist, so that a
// layout file brings them back with the panels' places. Also the pending
// layout (a layout file applied at the next frame) and the keeper that
// holds the docked layout aside while the panels are overlays (auto-hidden
// or full screen). UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/shell/view_copies.h"

namespace saved_layout {

struct SavedViewCopy {
  DockView view = DockView::MediaSession;
  std::int32_t index = 1;
};

// -1 not given, 0 off, 1 on.
struct SavedViews {
  std::int32_t contact_sheet = -1;
  std::int32_t session_review = -1;
  std::int32_t chat = -1;
  std::int32_t console = -1;
  std::int32_t version_board = -1;
  std::int32_t media_session_off = -1;
  std::int32_t inspector_off = -1;
  bool copies_given = false;  // the list below replaces the open copies, even empty
  std::vector<SavedViewCopy> copies;
};

// The seven keys of the section and the members they name, in order.
const std::vector<std::pair<std::string, std::int32_t SavedViews::*>>& SavedViewsKeys();

inline constexpr const char* kViewsHeader = "[VestrelReview][Views]";

std::string ViewsSectionText(const SavedViews& views);
void ReadViewsLine(SavedViews& views, std::string_view line);
// `layout` with every old Views section removed and `section` appended.
std::string WithViewsSection(const std::string& layout, const std::string& section);
// Window names of older versions replaced by today's.
std::string UpgradeLayoutText(std::string text);

struct ViewsAccess {
  std::function<SavedViews()> now;
  std::function<void(const SavedViews&)> apply;
};
ViewsAccess& ViewsAccessSlot();

struct ViewsReading {
  SavedViews views;
  bool open = false;
};
ViewsReading& ViewsReadingSlot();

// A whole layout text waiting for the next frame; empty when none.
std::string& PendingLayoutSlot();

struct DockedLayoutKeeper {
  std::string text;
  std::string ini_filename;
  bool holding = false;
  bool rebuild_asked = false;
};

std::string CurrentViewsSection();
// Stores the callbacks and registers the section's settings handler (once
// per interface context).
void RegisterViewsHandler(ViewsAccess access);
std::string LayoutToSave(const DockedLayoutKeeper& keeper);
// Once per frame before the dock space: `active` while the panels are
// overlays. True when the caller must rebuild the docked layout.
bool UpdateDockedLayoutKeeper(DockedLayoutKeeper& keeper, bool& was_active, bool active, bool rebuild);

}  // namespace saved_layout
