// The skinned view of the "Cache & Performance" tab: five stacked cards
// drawn from a CacheInspectorModel, returning the user's intents and the
// rectangles of everything drawn. UI thread, inside the tab's body.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/inspector/cache_inspector_model.h"
#include "app/inspector/cache_inspector_plan.h"
#include "app/inspector/cache_inspector_texts.h"
#include "app/prefs/prefs_window.h"
#include "ui/shell/session_ui_rect.h"

struct CacheInspectorViewState {
  PrefsViewState prefs_view;
  float settings_body_h = 0.0f;
};

struct CacheInspectorOut {
  std::int32_t tier_request = -1;
  bool open_global_settings = false;
  std::int32_t health = 3;
  CiPlan plan;
  std::array<SessionUiRect, kCiElementCount> rects{};
  std::array<SessionUiRect, 5> tier_rects{};
  std::vector<CiNotice> notices;
  std::int32_t fold_toggle = -1;
  std::array<SessionUiRect, kCiCardCount> card_rects{};
  std::array<SessionUiRect, kCiCardCount> card_head_rects{};
  bool prefs_changed = false;
  PrefsValues prefs;
  bool save_config = false;
  bool clear_disk_cache = false;
  std::vector<std::pair<std::string, SessionUiRect>> settings_rows;
  std::array<SessionUiRect, kCiDetailCount> detail_rects{};
  std::array<std::string, kCiDetailCount> detail_values{};
  bool scrolls = false;
  // The captions under the RAM, VRAM and disk meters as drawn.
  std::array<std::string, 3> meter_captions{};

  CacheInspectorOut() { plan.meters_side_by_side = true; }
};

CacheInspectorOut DrawCacheInspector(CacheInspectorViewState& state, const CacheInspectorModel& model,
                                     const CacheInspectorMetrics& metrics);

namespace cache_inspector_view_detail {
float MonoWidth(const CiFonts& fonts, const std::string& text);
float MonoHeight(const CiFonts& fonts, const std::string& text, float width);
void MonoBlock(const CiFonts& fonts, const std::string& text, ThemeRole role, float min_height);
bool CardHead(const CiFonts& fonts, const char* id, const char* title, const char* tooltip, bool open, float arrow_w,
              float scale, SessionUiRect& rect);
void PutLast(CacheInspectorOut& out, std::int32_t element);
}  // namespace cache_inspector_view_detail
