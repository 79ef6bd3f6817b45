// The update's controller, once a frame on the UI thread: logs the check,
// decides the one-click offer and the bar's visibility, runs the phases of
// the download and the countdown, draws the bar and the notes window and
// carries out their clicks.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "app/update/release_notes.h"
#include "app/update/update_banner_view.h"
#include "app/update/update_download.h"
#include "app/update/update_manifest.h"
#include "app/update/update_words.h"

// What the controller asks of the main loop; main installs it. Empty
// functions count as false.
struct UpdateNoticesServices {
  std::function<bool()> session_runs;  // a live review session
  std::function<bool()> viewer_busy;   // plays, scrubs or seeks
  std::function<bool()> export_runs;
  std::function<bool()> files_dragged;
};
void SetUpdateNoticesServices(UpdateNoticesServices services);

struct UpdateCountdown {
  bool running = false;
  bool reached = false;
  bool at_close = false;
  double deadline = 0;
};

struct UpdateWordsCache {
  bool valid = false;
  bool one_click = false;
  int phase = 0;
  int percent = 0;
  int seconds = 0;
  int verdict = 0;
  std::string error;
  UpdateInstall::BannerWords words;
};

extern UpdateCheck::CheckSnapshot g_update_snapshot;
extern UpdateInstall::OneClickOffer g_update_one_click;
extern std::string g_update_installer_url;
extern int g_update_banner_show;
extern int g_update_phase_last;
extern int g_update_seconds_left;
extern UpdateCountdown g_update_countdown;
extern UpdateWordsCache g_update_words;
extern std::string g_update_banner_primary;
extern UpdateBannerOut g_update_banner_last;
extern UpdateRect g_update_bar_last;
extern UpdateNotesWindowState g_update_notes_window;
extern UpdateNotesOut g_update_notes_last;
extern std::atomic<bool> g_update_download_may_run;
extern UpdateInstall::DownloadPlan g_update_download_plan;
extern int g_update_clicks_refused;

// The download page on the download site.
std::string UpdateDownloadPageUrl();

// Whether a click counts as a person's: no automation mouse and no input
// injected in this frame or the four before it.
bool UpdatePersonsClick(bool debug_mouse_active, int injected_frame, int frame);

// The work area: below the menu bar and the top bar.
void SetUpdateWorkArea(float x, float y, float w, float h);
void DrawUpdateNotices();
void StartUpdateDownload(const UpdateCheck::CheckSnapshot& snapshot);
