/*
 * Runs the update's user side once a frame from DrawUpdateNotices. It takes over a finished check,
 * decides whether the bar shows, derives the phase from the downloader and the countdown, turns
 * the phase into words, draws the bar and the notes window, and last carries out one click. The
 * order matters: the phase needs this frame's visibility but the previous frame's bar rectangle,
 * and a click is judged against the phase just derived. The phase is worked out anew each frame;
 * the countdown's flags and deadline carry over.
 */
#include "app/update/update_notices.h"

#include <imgui.h>

#include <cmath>

#include "app/core/desktop_open.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/session_config_file.h"
#include "app/core/version.h"
#include "app/shell/debug_input.h"
#include "app/update/update_install.h"
#include "app/update/update_policy.h"
#include "media/redraw.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"

UpdateCheck::CheckSnapshot g_update_snapshot;
UpdateInstall::OneClickOffer g_update_one_click;
std::string g_update_installer_url;
int g_update_banner_show = 0;
int g_update_phase_last = 0;
int g_update_seconds_left = -1;
UpdateCountdown g_update_countdown;
UpdateWordsCache g_update_words;
std::string g_update_banner_primary;
UpdateBannerOut g_update_banner_last;
UpdateRect g_update_bar_last;
UpdateNotesWindowState g_update_notes_window;
UpdateNotesOut g_update_notes_last;
std::atomic<bool> g_update_download_may_run{false};
UpdateInstall::DownloadPlan g_update_download_plan;
int g_update_clicks_refused = 0;

namespace {

UpdateNoticesServices g_services;
std::uint64_t g_seen_generation = 0;
UpdateBannerModel g_banner_model;
float g_area[4] = {0, 0, 0, 0};

bool Ask(const std::function<bool()>& f) { return f && f(); }
void Redraw() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }

std::string UpdatesFolder() {
  const std::string dir = UpdatesDir();
  // An empty folder stays empty: adding the slash would turn it into the root directory.
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

template <typename T>
void Assign(T& field, const T& value) {
  if (!(field == value)) field = value;
}

// Logs once, and saves the set-aside version with every save.
void RegisterIgnoredVersionWriter() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSessionConfigWriter("update_ignored_version", [](nlohmann::json& doc, std::int32_t) {
    if (!g_update_ignored_version.empty()) doc["update_ignored_version"] = g_update_ignored_version;
  });
}

void OnCheckFinished() {
  using namespace UpdateCheck;
  const CheckSnapshot& s = g_update_snapshot;
  LogMsg(LogLine(s, g_update_policy, VestrelVersion::kBuild));
  if (s.phase != kAvailable) return;
  g_update_installer_url = UpdateInstall::ChooseInstallerUrl(s.entry.url, s.manifest_url, g_update_test_manifest);
  UpdateInstall::OneClickFacts f;
  // With the platform given as linux, DecideOneClick refuses at its first test, so the bar leads
  // to the download page; the reason goes to the log.
  f.platform = "linux";
  f.installer_url = g_update_installer_url;
  f.size = s.entry.size;
  f.sha256 = s.entry.sha256;
  f.test_manifest = g_update_test_manifest;
  f.test_manifest_local = g_update_test_manifest_local;
  g_update_one_click = UpdateInstall::DecideOneClick(f);
  LogMsg(UpdateInstall::OneClickLogLine(g_update_one_click));
}

// The tests are ordered by precedence: no update, an install already requested, the download's own
// state, a countdown that ran out, an install put off to the close, activity, and last the
// countdown itself.
int DerivePhase(bool available) {
  using namespace UpdateInstall;
  g_update_seconds_left = -1;
  if (!available) return kOffered;
  const DownloadSnapshot d = g_update_downloader.Get();
  if (d.phase == kDownloading || d.phase == kWaiting) {
    const bool may = !Ask(g_services.viewer_busy) && !Ask(g_services.session_runs);
    // exchange returns the old value, so the downloader is woken only when the permission changes,
    // not on every frame.
    if (g_update_download_may_run.exchange(may) != may) g_update_downloader.Wake();
  }
  if (g_update_install_requested) return kClosingToInstall;
  UpdateCountdown& c = g_update_countdown;
  switch (d.phase) {
    case kFailed: c = UpdateCountdown(); return kDownloadFailed;
    case kDownloading: return kDownloadingPhase;
    case kWaiting: return kWaitsForPlayback;
    case kReady: break;
    default:
      c.running = c.reached = false;
      c.at_close = false;
      return kOffered;
  }
  // reached stays set once the time ran out, so the install is not started again on later frames.
  if (c.reached) return kClosingToInstall;
  if (c.at_close) return kInstallsAtClose;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 m = io.MousePos;
  // The bar is drawn after this runs, so its rectangle is the previous frame's. A press on it does
  // not count as activity, or reaching for Restart Now would stop the countdown.
  const UpdateRect& bar = g_update_bar_last;
  const bool on_bar = bar.drawn && m.x >= bar.x0 && m.x < bar.x1 && m.y >= bar.y0 && m.y < bar.y1;
  const bool pressed = ImGui::IsAnyMouseDown() && !on_bar;
  const bool idle = !Ask(g_services.session_runs) && !Ask(g_services.viewer_busy) && !Ask(g_services.export_runs) &&
                    !io.WantTextInput && !pressed && !Ask(g_services.files_dragged) && g_update_banner_show == 1;
  const double now = ImGui::GetTime();
  if (!idle) {
    // Activity discards the countdown instead of pausing it: with 4 s left, a file drag stops it
    // and the next idle frame starts again from 10 s.
    c.running = false;
    return kReadyWaitsForIdle;
  }
  // The reasons to keep the session are asked only when a countdown would start. If there is one,
  // at_close makes later frames return before this point.
  if (!c.running) {
    const std::string why = UpdateKeepReason(UpdateSessionKeepFacts());
    if (!why.empty()) {
      g_update_keep_why = why;
      LogMsg("[Update] no countdown (" + why + "): the update installs at the close");
      c.at_close = true;
      return kInstallsAtClose;
    }
    g_update_keep_why.clear();
    c.running = true;
    c.deadline = now + 10.0;
  }
  if (now >= c.deadline) {
    c.reached = true;
    LogMsg("[Update] the countdown reached 0");
    BeginUpdateRestartAndInstall(false);
    return g_update_install_requested ? kClosingToInstall : kInstallsAtClose;
  }
  // Rounds up: 9.3 s left shows 10 and 0.2 s shows 1. now is below the deadline here, so 0 is not
  // shown.
  g_update_seconds_left = static_cast<int>(std::ceil(c.deadline - now));
  Redraw();
  return kCountdown;
}

void ApplyClick(int kind) {
  const UpdateCheck::CheckSnapshot& s = g_update_snapshot;
  // A click counts as a person's unless automation is at work; with a test manifest on this
  // machine injected clicks pass too, so a test can drive the download and install steps.
  const bool person = UpdatePersonsClick(g_debug_mouse_active, g_ipc_input_injected_frame, ImGui::GetFrameCount()) ||
                      (g_update_test_manifest && g_update_test_manifest_local);
  auto refused = [] {
    ++g_update_clicks_refused;
    LogMsg("[Update] an injected click was refused: nothing is downloaded nor installed without a person's click");
  };
  switch (kind) {
    case kUpdateDownloadPage:
      if (g_update_test_manifest)
        LogMsg("[Update] Download (test manifest): the page is not opened, it would be " + UpdateDownloadPageUrl());
      else
        OpenURLInBrowser(UpdateDownloadPageUrl());
      break;
    case kUpdateWhatsNew: {
      UpdateNotesWindowState& w = g_update_notes_window;
      w.open = true;
      w.focus = true;
      w.version = s.latest;
      w.notes_state = s.notes_state;
      w.notes_text = s.notes_text;
      w.notes_bytes = s.notes_bytes;
      w.notes_cut = s.notes_cut;
      w.shown_version = s.shown_version;
      break;
    }
    case kUpdateLater:
      g_update_ignored_version = s.latest;
      g_update_notes_window.open = false;
      g_update_downloader.Cancel();
      LogMsg("[Update] Later: " + s.latest + " set aside until a newer version");
      // The writer has to be registered before the save, or the version would not reach the file.
      RegisterIgnoredVersionWriter();
      SaveSessionConfigAuto();
      break;
    case kUpdateStart:
    case kUpdateTryAgain:
      if (!person) return refused();
      if (g_update_one_click.offered) StartUpdateDownload(s);
      break;
    case kUpdateRestartNow:
      if (!person) return refused();
      if ((g_update_phase_last == UpdateInstall::kCountdown || g_update_phase_last == UpdateInstall::kInstallsAtClose) &&
          !Ask(g_services.session_runs))
        BeginUpdateRestartAndInstall(true);
      else
        LogMsg("[Update] Restart and install refused: the installer is not ready, or a review session runs");
      break;
    case kUpdateNotNow:
      // While the installer stays ready, DerivePhase tests at_close before the idle checks and
      // returns kInstallsAtClose, so no new countdown begins.
      g_update_countdown.at_close = true;
      g_update_countdown.running = false;
      LogMsg("[Update] Not now: " + s.latest + " installs when the player closes");
      break;
    default: break;
  }
}

}  // namespace

void SetUpdateNoticesServices(UpdateNoticesServices services) { g_services = std::move(services); }

void SetUpdateWorkArea(float x, float y, float w, float h) {
  g_area[0] = x;
  g_area[1] = y;
  g_area[2] = w;
  g_area[3] = h;
}

std::string UpdateDownloadPageUrl() {
  // The host comes from the built-in manifest address, even under a test manifest, so the
  // environment cannot steer the page that opens.
  const UpdateCheck::UrlParts p = UpdateCheck::SplitUrl(UpdateCheck::kDefaultManifestUrl);
  return "https://" + p.base.host + "/download.html";
}

bool UpdatePersonsClick(bool debug_mouse_active, int injected_frame, int frame) {
  if (debug_mouse_active) return false;
  // A negative injected_frame means no injection. After one in frame 100, clicks in frames 100 to
  // 104 are refused and 105 is accepted.
  return injected_frame < 0 || frame - injected_frame >= 5;
}

void StartUpdateDownload(const UpdateCheck::CheckSnapshot& s) {
  using namespace UpdateInstall;
  DownloadPlan plan;
  plan.url = g_update_installer_url;
  plan.installer_path = UpdatesFolder() + InstallerFileName(plan.url, s.latest);
  plan.size = s.entry.size;
  plan.sha256 = s.entry.sha256;
  plan.waiter_source = GetExecutableDir() + "/VestrelUpdateWaiter.exe";
  plan.waiter_target = UpdatesFolder() + "VestrelUpdateWaiter.exe";
  g_update_download_plan = plan;
  // Set before Start, so the hook's first question gets the present state and not one left from an
  // earlier download.
  g_update_download_may_run.store(!Ask(g_services.session_runs) && !Ask(g_services.viewer_busy));
  DownloadHooks hooks;
  hooks.may_run = [] { return g_update_download_may_run.load(); };
  hooks.wake = [] { Redraw(); };
  hooks.on_start = [] {};
  hooks.poll_ms = 200;
  hooks.retry_ms = 1000;
  const std::string agent = std::string("VestrelReview/") + VestrelVersion::kBuild;
  RangeGetFn get = [agent](const std::string& url, std::uint64_t offset, const RangeSink& sink) {
    return RangeGetWithHttpTransport(url, offset, sink, agent);
  };
  if (g_update_downloader.Start(plan, get, hooks)) LogMsg("[Update] Update: the installer downloads from " + plan.url);
}

void DrawUpdateNotices() {
  using namespace UpdateCheck;
  RegisterIgnoredVersionWriter();
  DrawReleaseNotes();
  // Passing true clears the finished flag as it is read, so OnCheckFinished runs once per finished
  // check.
  if (g_update_checker.Read(&g_seen_generation, &g_update_snapshot, true)) OnCheckFinished();
  const CheckSnapshot& s = g_update_snapshot;
  const bool available = s.phase == kAvailable;
  g_update_banner_show = UpdateBannerShow(available, s.latest, g_update_ignored_version, Ask(g_services.session_runs));
  // Cleared each frame, so that a hidden bar cannot replay its last click below.
  g_update_banner_last = UpdateBannerOut();
  const int phase = DerivePhase(available);
  g_update_phase_last = phase;

  UpdateInstall::BannerWords words;
  if (g_update_banner_show == 1 || g_update_notes_window.open) {
    const UpdateInstall::DownloadSnapshot d = g_update_downloader.Get();
    // Rounds down: 3 of 8 bytes give 37. An unknown total gives 0, which also avoids dividing by
    // zero.
    const int percent = d.total == 0 ? 0 : d.received >= d.total ? 100 : static_cast<int>(d.received * 100 / d.total);
    UpdateWordsCache& c = g_update_words;
    const bool one_click = g_update_one_click.offered;
    // The words are rebuilt only when one of these values changes; a steady phase reuses the
    // cached strings.
    if (!c.valid || c.one_click != one_click || c.phase != phase || c.percent != percent || c.verdict != d.verdict ||
        c.seconds != g_update_seconds_left || c.error != d.text) {
      const std::string headline = one_click ? "Vestrel Review " + s.latest + " is available."
                                             : std::string("A new version of Vestrel Review is available");
      const std::string error = d.verdict == 2   ? std::string("its size is not the one announced")
                                : d.verdict == 3 ? std::string("its SHA-256 is not the one announced")
                                : d.text.empty() ? std::string("no answer from the server")
                                                 : d.text;
      c.valid = true;
      c.one_click = one_click;
      c.phase = phase;
      c.percent = percent;
      c.verdict = d.verdict;
      c.seconds = g_update_seconds_left;
      c.error = d.text;
      c.words = UpdateInstall::WordsFor(one_click, phase, percent, error, headline, g_update_seconds_left);
    }
    words = c.words;
  }
  const int primary_kind = UpdatePrimaryKind(words.primary);
  Assign(g_update_banner_primary, words.primary_label);
  Assign(g_update_notes_window.primary_label, words.primary_label);
  g_update_notes_window.primary_kind = primary_kind;

  const float scale = g_dpi_scale.load();
  if (g_update_banner_show == 1) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    UpdateBannerModel& m = g_banner_model;
    m.scale = scale;
    const bool known = g_area[2] > 0 && g_area[3] > 0;
    m.area_x = known ? g_area[0] : vp->WorkPos.x;
    m.area_y = known ? g_area[1] : vp->WorkPos.y;
    m.area_w = known ? g_area[2] : vp->WorkSize.x;
    m.area_h = known ? g_area[3] : vp->WorkSize.y;
    const auto& bar = g_essential_last.toolbar;
    // The toolbar's record counts only if it was drawn in this frame or the one before; an older
    // rectangle may describe a toolbar no longer there.
    const int age = ImGui::GetFrameCount() - bar.frame;
    UpdateBannerAreaBelowToolbar(m.area_y, m.area_h, bar.frame >= 0 && age >= 0 && age <= 1 && bar.shown,
                                 bar.rect.y1);
    Assign(m.version, s.latest);
    Assign(m.message, words.message);
    Assign(m.primary_label, words.primary_label);
    m.primary_kind = primary_kind;
    Assign(m.secondary_label, words.secondary_label);
    // The kind follows from the label, so the text Not Now must stay the same as in WordsFor.
    // Otherwise the button would act as Later, which sets the version aside and cancels the
    // download.
    m.secondary_kind = words.secondary_label == "Not Now" ? kUpdateNotNow : kUpdateLater;
    g_update_banner_last = DrawUpdateBanner(m);
    g_update_bar_last = g_update_banner_last.bar;
    if (g_update_banner_last.appearing) Redraw();
  } else {
    // Forgets the rectangle, so DerivePhase does not excuse presses where the bar used to be.
    g_update_bar_last = UpdateRect();
  }
  g_update_notes_last = DrawUpdateNotesWindow(g_update_notes_window, scale, UpdateDownloadPageUrl());
  const int clicked =
      g_update_notes_last.clicked != kUpdateNone ? g_update_notes_last.clicked : g_update_banner_last.clicked;
  if (clicked != kUpdateNone) {
    ApplyClick(clicked);
    Redraw();
  }
}
