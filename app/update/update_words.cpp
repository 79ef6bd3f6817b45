/*
 * Holds the update bar's decisions that need no drawing: its words for a phase, whether one click
 * is offered, which address the installer may come from, whether the bar shows and where its parts
 * lie. The functions keep no state and work from their arguments, so the controller can call them
 * on any frame. WordsFor gives its buttons small numbers, which UpdatePrimaryKind and
 * UpdateSecondaryKind turn into click kinds; the two sides have to agree.
 */
#include "app/update/update_words.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/core/update_check.h"

namespace UpdateInstall {

BannerWords WordsFor(bool one_click, int phase, int percent, const std::string& error, const std::string& headline,
                     int seconds) {
  BannerWords w;
  const std::string pct = std::to_string(std::clamp(percent, 0, 100)) + " %";
  const std::string secs = std::to_string(std::max(0, seconds));
  // Without one click the phase is ignored: the bar only leads to the download page.
  if (!one_click) {
    w.message = headline;
    w.primary = 1;
    w.primary_label = "Download";
    return w;
  }
  switch (phase) {
    case kOffered:
      w.message = headline;
      w.primary = 2;
      w.primary_label = "Update";
      break;
    case kDownloadingPhase: w.message = "Downloading the update... " + pct; break;
    case kWaitsForPlayback: w.message = "The download waits for the playback to stop (" + pct + ")"; break;
    case kReadyPhase:
    case kReadyWaitsForIdle:
      w.message = "The update is ready: it installs once the player is idle";
      w.secondary = 1;
      w.secondary_label = "Not Now";
      break;
    case kDownloadFailed:
      w.message = "The update could not be downloaded: " + error;
      w.primary = 4;
      w.primary_label = "Try Again";
      break;
    case kClosingToInstall: w.message = "Closing to install the update..."; break;
    case kCountdown:
      w.message = "Restarting to install in " + secs + " s";
      w.primary = 3;
      w.primary_label = "Restart Now";
      w.secondary = 1;
      w.secondary_label = "Not Now";
      break;
    case kInstallsAtClose:
      w.message = "The update installs when you close Vestrel Review";
      w.primary = 3;
      w.primary_label = "Restart Now";
      break;
    default: break;
  }
  return w;
}

namespace {
bool Hex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (const char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
}  // namespace

// The tests run in order and the first that fails gives the logged reason, so later facts matter
// only once the earlier ones hold.
OneClickOffer DecideOneClick(const OneClickFacts& f) {
  auto no = [](const std::string& why) { return OneClickOffer{false, why}; };
  if (f.platform != "windows") return no("not on Windows: the download page");
  if (f.test_manifest && !f.test_manifest_local) return no("the test manifest is not on this machine");
  if (!f.test_manifest && !f.installed_program_folder)
    return no("not an installed player (no installation's bin folder)");
  if (f.installer_url.empty()) return no("the manifest gives no installer we may download");
  // The upper bound is 1 GiB inclusive: 1073741824 passes and 1073741825 does not.
  if (f.size < 1 || f.size > 1073741824ull) return no("the manifest gives no usable size");
  if (!Hex64(f.sha256)) return no("the manifest gives no SHA-256");
  if (!f.waiter_next_to_player) return no(std::string("no ") + "VestrelUpdateWaiter.exe" + " next to the player");
  if (f.profile_inside_installation) return no("the profile is in the installation's folder");
  return {true, "offered"};
}

std::string OneClickLogLine(const OneClickOffer& o) {
  return o.offered ? "[Update] one click: offered" : "[Update] one click: not offered (" + o.reason + ")";
}

std::string ChooseInstallerUrl(const std::string& url, const std::string& manifest_url, bool test_manifest) {
  using namespace UpdateCheck;
  if (url.empty()) return std::string();
  // An address starting with // names its own host, so it is judged as a full address and not
  // joined to the manifest's origin.
  if (url[0] != '/' || url.compare(0, 2, "//") == 0) {
    const UrlParts parts = SplitUrl(url);
    if (!parts.ok) return std::string();
    // The manifest's own origin is accepted before the https rule is reached; a test manifest may
    // not name another origin at all.
    if (SameOrigin(url, manifest_url)) return url;
    if (test_manifest) return std::string();
    return parts.base.scheme == "https" ? url : std::string();
  }
  const UrlParts m = SplitUrl(manifest_url);
  return m.ok ? m.origin + url : std::string();
}

}  // namespace UpdateInstall

int UpdatePrimaryKind(int primary) {
  switch (primary) {
    case 2: return kUpdateStart;
    case 3: return kUpdateRestartNow;
    case 4: return kUpdateTryAgain;
    default: return kUpdateDownloadPage;
  }
}

int UpdateSecondaryKind(int secondary) { return secondary == 1 ? kUpdateNotNow : kUpdateLater; }

int UpdateBannerShow(bool available, const std::string& latest, const std::string& set_aside, bool session_runs) {
  if (!available) return 0;
  if (!set_aside.empty()) {
    const auto aside = UpdateCheck::ParseVersion(set_aside);
    const auto now = UpdateCheck::ParseVersion(latest);
    // A version set aside hides itself and older ones: with 1.0.7 aside, 1.0.7 stays hidden and
    // 1.0.8 shows. Text that does not parse hides the bar too.
    if (!aside || !now || !UpdateCheck::IsNewer(*now, *aside)) return 0;
  }
  return session_runs ? 2 : 1;
}

const char* UpdateBannerShowWord(int show) {
  return show == 1 ? "shown" : show == 2 ? "held_by_session" : "hidden";
}

// At scale 1 in an area 800 wide from x 0, a message of 300 and labels of 50, 70 and 30 give
// buttons of 70, 90 and 50, a span of 226 with two gaps. The bar is 24 + 300 + 8 + 226 = 558 wide
// and starts at 121.
UpdateBannerLayout PlanUpdateBanner(const UpdateBannerLayoutIn& in) {
  const float s = in.scale > 0 ? in.scale : 1.0f;
  UpdateBannerLayout L;
  L.pad = std::round(12 * s);
  L.gap = std::round(8 * s);
  L.height = std::round(26 * s);
  L.inset = std::round(3 * s);
  L.margin = std::round(16 * s);
  const float message_w = std::ceil(in.message_w);
  const float primary_w = in.has_primary ? std::round(in.primary_label_w + 20 * s) : 0.0f;
  const float whats_w = std::round(in.whats_new_label_w + 20 * s);
  const float later_w = std::round(in.secondary_label_w + 20 * s);
  const int present = (in.has_primary ? 1 : 0) + 2;
  const float span = primary_w + whats_w + later_w + L.gap * std::max(0, present - 1);
  const float avail = std::max(0.0f, in.area_w - 2 * L.margin);
  // Only the text gives way when room is short: in an area 500 wide the same labels leave 468 - 24
  // - 8 - 226 = 210 for it.
  const float text_w = std::max(0.0f, std::min(message_w, avail - 2 * L.pad - L.gap - span));
  const float bar_w = std::min(2 * L.pad + text_w + L.gap + span, avail);
  const float x0 = std::round(in.area_x + (in.area_w - bar_w) / 2);
  const float y0 = std::round(in.area_y + 2 * s);
  L.bar = {x0, y0, x0 + bar_w, y0 + L.height, true};
  L.text = {x0 + L.pad, y0, x0 + L.pad + text_w, y0 + L.height, true};
  float x = x0 + L.pad + text_w + L.gap;
  // Each call moves x on, so the order of the calls below is the order on screen; an absent
  // primary leaves no hole.
  auto place = [&](UpdateRect& r, float w) {
    r = {x, y0 + L.inset, x + w, y0 + L.height - L.inset, true};
    x += w + L.gap;
  };
  if (in.has_primary) place(L.primary, primary_w);
  place(L.whats_new, whats_w);
  place(L.later, later_w);
  return L;
}

void UpdateBannerAreaBelowToolbar(float& y, float& h, bool toolbar_drawn, float toolbar_bottom) {
  if (!toolbar_drawn || y >= toolbar_bottom) return;
  // Uses the old y, so it must come before y changes: y 30, h 700 and a toolbar ending at 70 give
  // h 660 and y 70.
  h = std::max(1.0f, h - (toolbar_bottom - y));
  y = toolbar_bottom;
}

const char* UpdatePhaseWord(int phase) {
  switch (phase) {
    case UpdateInstall::kOffered: return "offer";
    case UpdateInstall::kDownloadingPhase: return "downloading";
    case UpdateInstall::kWaitsForPlayback: return "paused";
    case UpdateInstall::kReadyPhase: return "ready";
    case UpdateInstall::kDownloadFailed: return "failed";
    case UpdateInstall::kClosingToInstall: return "closing";
    case UpdateInstall::kReadyWaitsForIdle: return "waiting";
    case UpdateInstall::kCountdown: return "countdown";
    case UpdateInstall::kInstallsAtClose: return "deferred";
    default: return "none";
  }
}
