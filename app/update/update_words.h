// The pure rules of the update bar: the words and buttons for the state of
// the update, the installer URL a manifest may hand us, whether the
// one-click update is offered, whether the bar shows, and the bar's layout.
// No state, no interface calls; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace UpdateInstall {

// The state of the update as the interface shows it.
enum Phase : int {
  kOffered = 0, kDownloadingPhase = 1, kWaitsForPlayback = 2, kReadyPhase = 3, kDownloadFailed = 4,
  kClosingToInstall = 5, kReadyWaitsForIdle = 6, kCountdown = 7, kInstallsAtClose = 8
};

struct BannerWords {
  std::string message;
  int primary = 0;  // 0 none, 1 download page, 2 update, 3 restart now, 4 try again
  std::string primary_label;
  int secondary = 0;  // 0 "Later", 1 "Not Now"
  std::string secondary_label = "Later";
};

BannerWords WordsFor(bool one_click, int phase, int percent, const std::string& error, const std::string& headline,
                     int seconds);

struct OneClickOffer {
  bool offered = false;
  std::string reason;
};

struct OneClickFacts {
  std::string platform = "linux";
  std::string installer_url;
  std::uint64_t size = 0;
  std::string sha256;
  bool test_manifest = false;
  bool test_manifest_local = false;
  // Only a Windows build establishes these three.
  bool installed_program_folder = false;
  bool waiter_next_to_player = false;
  bool profile_inside_installation = false;
};
// First failing rule wins; the reason says why (or "offered").
OneClickOffer DecideOneClick(const OneClickFacts& facts);
// "[Update] one click: offered" or "... not offered (REASON)".
std::string OneClickLogLine(const OneClickOffer& offer);

// The installer URL we may download for the block's "url", empty when none.
std::string ChooseInstallerUrl(const std::string& url, const std::string& manifest_url, bool test_manifest);

}  // namespace UpdateInstall

// Button kinds a click returns.
enum UpdateButton : int {
  kUpdateNone = 0, kUpdateDownloadPage = 1, kUpdateWhatsNew = 2, kUpdateLater = 3, kUpdateStart = 4,
  kUpdateRestartNow = 5, kUpdateTryAgain = 6, kUpdateNotNow = 7
};
int UpdatePrimaryKind(int primary);
int UpdateSecondaryKind(int secondary);

// 0 hidden, 1 shown, 2 held back while a live session runs.
int UpdateBannerShow(bool available, const std::string& latest, const std::string& set_aside, bool session_runs);

// "banner"."show" words.
const char* UpdateBannerShowWord(int show);

struct UpdateRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
};

struct UpdateBannerLayoutIn {
  float scale = 1;
  float area_x = 0, area_y = 0, area_w = 0, area_h = 0;
  float message_w = 0, primary_label_w = 0, whats_new_label_w = 0, secondary_label_w = 0;
  bool has_primary = false;
};
struct UpdateBannerLayout {
  float pad = 0, gap = 0, height = 0, inset = 0, margin = 0;
  UpdateRect bar, text, primary, whats_new, later;
};
// Label widths as measured; everything rounded to whole pixels.
UpdateBannerLayout PlanUpdateBanner(const UpdateBannerLayoutIn& in);

// The bar's area: an area that begins above the Essential toolbar's bottom
// edge (when that was drawn lately) begins at that edge, at least 1 pixel high.
void UpdateBannerAreaBelowToolbar(float& y, float& h, bool toolbar_drawn, float toolbar_bottom);

// Words of the send phase for "one_click"."phase".
const char* UpdatePhaseWord(int phase);
