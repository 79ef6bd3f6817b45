// app/prefs holds Preferences, the session configuration and the settings the
// panels keep. It may use app/routes, app/keymap, the loop's state, app/core
// and the libraries below app.
//
// The Preferences window: a searchable navigation column and one page at a
// time. Its controller reads the live settings, lets a page edit a copy,
// applies the edits at once and saves the session configuration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/prefs/prefs_values.h"
#include "ui/shell/session_ui_rect.h"
#include "ui/shell/theme_palette.h"

struct PlayerContext;

// The window's own state, kept between frames.
struct PrefsViewState {
  PrefsPage page = PrefsPage::General;
  char search[128] = {};
  std::string last_search;
  bool scroll_to_match = false;
  float match_y = 0.0f;
  bool match_found = false;
  bool match_exact = false;
  std::int32_t scroll_tries = 0;
  float card_top_y = 0.0f;
  bool focus_request = false;
  bool confirm_reset = false;
  // Edit buffers and the value each was last filled from; the 0x01 start
  // never equals a real value, so the first frame fills them.
  char ruffle_path_edit[1024] = {};
  std::string ruffle_path_shown = "\x01";
  char user_name_edit[256] = {};
  std::string user_name_shown = "\x01";
  char user_email_edit[256] = {};
  std::string user_email_shown = "\x01";
  // The identity fields as last drawn (x0, y0, x1, y1) and that frame.
  float identity_name_rect[4] = {};
  float identity_email_rect[4] = {};
  int identity_frame = -1;
  std::array<std::array<char, 256>, 6> info_slot_edit = {};
  std::array<std::string, 6> info_slot_shown = {"\x01", "\x01", "\x01", "\x01", "\x01", "\x01"};
  std::string disk_cleared_message;
  double disk_cleared_at = 0.0;
  // Watermark controls.
  char watermark_text_edit[128] = {};
  std::string watermark_text_shown = "\x01";
  std::int32_t preset_index = -1;
  char preset_name_edit[64] = {};
  std::string preset_message;
};

extern bool g_show_preferences;
extern bool g_show_watermark_settings_window;
extern PrefsViewState g_prefs_view;
// The Session Review window's open flag; the main loop has no such window
// in this build, so the flag is only counted.
extern bool g_show_session_review;
extern int g_session_review_requests;
void OpenTrackerWindowFromPreferences();

namespace PrefsViewDetail {

// Keeps the last item's rectangle and the frame, for the "identity" status.
void NoteIdentityField(float rect[4], int& frame);

struct Page {
  PrefsViewState* view = nullptr;
  PrefsValues* values = nullptr;
  const PrefsModel* model = nullptr;
  PrefsOutput* out = nullptr;
  float scale = 1.0f;
};

void RowGap(float scale);
void Hint(const char* text);
// The width left on the line, inside an open card's right padding.
float Avail();
void BeginCard(Page& p, const char* id, const char* title);
void EndCard();
bool ToggleRow(Page& p, const char* label, bool* value, const char* help, bool enabled, const char* tooltip);
bool ComboRow(Page& p, const char* label, const char* combo_id, int* current, const char* const* items, int count,
              const char* help, bool enabled, const char* tooltip);
// Search test and highlight of the last drawn item; also records the row's
// rectangle for the status reply.
void Mark(PrefsViewState& view, const char* label, float scale);
// Rows other views draw with these widgets are taken back out of the
// window's own record: the count before drawing, then the rows since.
std::size_t MarkedRowCount();
std::vector<std::pair<std::string, SessionUiRect>> TakeMarkedRows(std::size_t from);

void PageGeneral(Page& p);
void PagePlayback(Page& p);
void PageAppearance(Page& p);
void PageInfoBar(Page& p);
void PageColor(Page& p);
void PageCache(Page& p);
void PageWatermark(Page& p);

// A label with its value on the right and a bar of two parts below.
void Meter(Page& p, const char* label, const std::string& value, float used, ThemeRole used_role, float extra,
           ThemeRole extra_role, const std::string& hint, const char* tooltip);
void CacheRamLimitRow(Page& p);
void CacheVramRingLimitRow(Page& p);
void CachePrecisionRow(Page& p);
void CacheLoadAlphaRow(Page& p);
void PageTrackers(Page& p);
void PageSessions(Page& p);

// The RAM meter's two parts: track B's clip (only in A/B, never more than
// the whole) and the rest, track A's.
struct RamMeterSplit {
  std::int64_t a_bytes = 0;
  std::int64_t b_bytes = 0;
};
RamMeterSplit RamMeterSplitOf(std::int64_t total, std::int64_t track_b, bool ab_mode);
void DiskCacheRows(Page& p);

// The two parts of a meter's bar after the limits: used, then extra.
struct MeterParts {
  float used = 0.0f;
  float extra = 0.0f;
};
MeterParts MeterPartsOf(float used, float extra);

}  // namespace PrefsViewDetail

// The pages this build draws, in page order; the others hold settings
// whose owners are not in the player yet.
bool PrefsPageDrawn(PrefsPage page);

void DrawPreferencesSidebar(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, PrefsOutput& out);
// Once a frame on the UI thread; the loop's context holds the RAM cache, the
// pool, the pictures on screen and their upload marks.
void DrawPreferencesWindow(PlayerContext& ctx);

// "preferences" of the status reply: open, page, search, the listed pages,
// and the rectangles of the navigation items, rows and footer buttons as
// last drawn.
nlohmann::json PreferencesStatusJson();
