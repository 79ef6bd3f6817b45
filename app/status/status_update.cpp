/*
 * Builds the status blocks for updates, release notes, log sending, the user's identity and the
 * theme button, plus the reply to the send-log command. Each builder reads globals that the
 * windows, the update checker, the downloader and the log sender keep up to date, and turns them
 * into words, numbers and rectangles. Registration only stores the builders, so values are read
 * when a block is built. SendLogIpcReply is the exception to plain reading: it applies the request
 * first and then reports through the same send-log builder.
 */
#include "app/status/status_update.h"

#include <imgui.h>

#include <cstdlib>
#include <cstring>

#include "app/core/profile_identity.h"
#include "app/core/rect_json.h"
#include "app/core/text.h"
#include "app/prefs/prefs_settings.h"
#include "app/prefs/prefs_window.h"
#include "app/review/frame_drawings.h"
#include "app/shell/main_menu_bar.h"
#include "app/status/status_reply.h"
#include "app/support/send_log_window.h"
#include "app/update/update_install.h"
#include "app/update/update_notices.h"
#include "app/update/update_policy.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_style.h"

using nlohmann::json;

namespace {

json Rect(const UpdateRect& r) { return SessionUiRectJson(r.drawn, r.x0, r.y0, r.x1, r.y1); }
json Rect(const SendLogRect& r) { return SessionUiRectJson(r.drawn, r.x0, r.y0, r.x1, r.y1); }

int FrameNow() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

// Recorded in this frame or the one before.
json RecentRect(const UpdateRect& r, int frame) {
  // At frame 100 only records from 99 and 100 count. A record numbered ahead of the counter has a
  // negative age and is turned down as well.
  const int age = FrameNow() - frame;
  return SessionUiRectJson(r.drawn && frame >= 0 && age >= 0 && age <= 1, r.x0, r.y0, r.x1, r.y1);
}

// Null lets a reader tell "no value" from a real string.
json TextOrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// Phases without a case of their own, including ones added later, read as "idle".
const char* DownloadWord(int phase) {
  switch (phase) {
    case UpdateInstall::kDownloading: return "running";
    case UpdateInstall::kWaiting: return "paused";
    case UpdateInstall::kReady: return "ready";
    case UpdateInstall::kFailed: return "failed";
    case UpdateInstall::kCancelled: return "cancelled";
    default: return "idle";
  }
}

const char* VerdictWord(int verdict) {
  switch (verdict) {
    case 1: return "ok";
    case 2: return "size_mismatch";
    case 3: return "hash_mismatch";
    default: return "none";
  }
}

// The address the checker reports comes first, then the environment variable, then the built-in
// default. A variable set to an empty string counts as unset.
std::string ManifestUrlInUse(const UpdateCheck::CheckSnapshot& s) {
  if (!s.manifest_url.empty()) return s.manifest_url;
  const char* env = std::getenv("VESTREL_UPDATE_MANIFEST_URL");
  return env && *env ? std::string(env) : std::string(UpdateCheck::kDefaultManifestUrl);
}

}  // namespace

std::string MaskedEmail(const std::string& email) {
  if (email.empty()) return email;
  // Steps over UTF-8 continuation bytes (10xxxxxx) so a first character of several bytes stays
  // whole: "é" is C3 A9, so `first` ends at 2. Cutting inside it would leave invalid UTF-8, which
  // the JSON library by default refuses to write out.
  std::size_t first = 1;
  while (first < email.size() && (static_cast<unsigned char>(email[first]) & 0xC0) == 0x80) ++first;
  // Without an "@" nothing follows the stars, so "bob" becomes "b***".
  const std::size_t at = email.find('@');
  return email.substr(0, first) + "***" + (at == std::string::npos ? std::string() : email.substr(at));
}

json UpdateStatusJson() {
  using namespace UpdateCheck;
  // The checker's fields below are taken from this one copy, so phase, version and error belong to
  // the same reading.
  const CheckSnapshot s = g_update_checker.Snapshot();
  json b = json::object();
  b["state"] = PhaseWord(s.phase);
  // A failed check counts as checked too; "state" and "error" tell it apart from a successful one.
  b["checked"] = s.phase == kUpToDate || s.phase == kAvailable || s.phase == kFailed;
  b["latest"] = TextOrNull(s.latest);
  b["available"] = s.phase == kAvailable;
  b["ignored"] = TextOrNull(g_update_ignored_version);
  b["policy"] = PolicyWord(g_update_policy);
  b["setting"] = g_check_for_updates.load();
  b["manifest_url"] = ManifestUrlInUse(s);
  b["test_manifest"] = g_update_test_manifest;
  b["error"] = s.error;

  const UpdateBannerOut& bar = g_update_banner_last;
  b["banner"] = {{"show", UpdateBannerShowWord(g_update_banner_show)},
                 {"text", bar.message},
                 {"rect", Rect(bar.bar)},
                 {"download", Rect(bar.primary)},
                 {"whats_new", Rect(bar.whats_new)},
                 {"later", Rect(bar.later)},
                 {"primary", g_update_banner_primary},
                 {"secondary", g_update_words.valid ? g_update_words.words.secondary_label : std::string("Later")}};

  const UpdateNotesWindowState& nw = g_update_notes_window;
  const UpdateNotesOut& no = g_update_notes_last;
  // A notes state other than 1 or 2 reads as "none".
  b["notes"] = {{"state", s.notes_state == 1 ? "loaded" : s.notes_state == 2 ? "unavailable" : "none"},
                {"bytes", s.notes_bytes},
                {"cut", s.notes_cut},
                {"window_open", nw.open},
                {"title", no.title},
                {"unavailable_shown", no.unavailable_shown},
                {"download", Rect(no.primary)},
                {"later", Rect(no.later)},
                {"link", Rect(no.link)}};
  // The same setting as "setting" above, given as a word.
  b["choice"] = g_check_for_updates.load() ? "ask" : "never";

  const UpdateInstall::DownloadSnapshot d = g_update_downloader.Get();
  // Guards against a zero total, and caps at 100 when more arrives than announced. The division
  // rounds down: 150 of 400 gives 37 and 999 of 1000 gives 99, so 100 appears only once the full
  // size is in.
  const std::uint64_t percent = d.total == 0 ? 0 : d.received >= d.total ? 100 : d.received * 100 / d.total;
  json download = {{"state", DownloadWord(d.phase)}, {"received", d.received}, {"total", d.total},
                   {"percent", percent},            {"verdict", VerdictWord(d.verdict)}, {"error", d.text},
                   {"requests", d.requests},        {"restarts", d.restarts},  {"pauses", d.pauses},
                   {"reused", d.reused},            {"may_run", g_update_download_may_run.load()}};
  // The phase is reported only while an update is available, so one left from earlier doesn't
  // show. A negative seconds value means no countdown is running and becomes null; 0 is still a
  // real value.
  b["one_click"] = {{"offered", g_update_one_click.offered},
                    {"reason", g_update_one_click.reason},
                    {"installer_url", g_update_installer_url},
                    {"phase", s.phase == kAvailable ? UpdatePhaseWord(g_update_phase_last) : "none"},
                    {"download", download},
                    {"clicks_refused", g_update_clicks_refused},
                    {"install_requested", g_update_install_requested},
                    {"countdown", g_update_seconds_left >= 0 ? json(g_update_seconds_left) : json(nullptr)},
                    {"deferred", g_update_countdown.at_close},
                    {"session_kept_why", g_update_keep_why},
                    {"close_unattended", g_update_close_unattended},
                    {"review_unsaved", g_update_review_unsaved_at_close}};
  const UpdateInstall::InstallResult& li = g_update_last_install;
  // Without a valid record the whole entry is null, rather than an object with default numbers.
  b["last_install"] =
      li.valid ? json{{"result", li.result}, {"exit_code", li.exit_code}, {"version", li.version}} : json(nullptr);
  return b;
}

json ReleaseNotesStatusJson() {
  const InstalledNotes::Notes& notes = CurrentNotes();
  const ReleaseNotesOut& last = g_release_notes_last;
  const HelpMenuRect& menu = g_help_menu_rect;
  json b = json::object();
  b["window_open"] = g_release_notes_window.open;
  b["drawn"] = last.drawn;
  b["title"] = last.title;
  // Tied to the window being open, so the flag has no effect on the report once the window is
  // closed.
  b["opened_by_itself"] = g_release_notes_window.open && g_release_notes_window.opened_by_itself;
  b["auto_opens"] = g_release_notes_auto_opens;
  b["notes_version"] = notes.version;
  b["lines"] = InstalledNotes::ItemCount(notes);
  b["text"] = InstalledNotes::PlainText(notes);
  // These two rects rely on their own drawn flag; unlike the two menu rects below, their age is
  // not checked.
  b["window"] = Rect(last.window);
  b["close"] = Rect(last.close);
  // The menu record is repacked as an UpdateRect with its drawn flag set to true, so the frame
  // number alone decides whether it is reported.
  b["help_menu"] = RecentRect({menu.x0, menu.y0, menu.x1, menu.y1, true}, menu.frame);
  b["menu_item"] = RecentRect(g_release_notes_item_rect, g_release_notes_item_frame);
  return b;
}

json SendLogStatusJson() {
  int requests = 0;
  const SendLog::SendResult r = g_send_log_sender.Result(nullptr, &requests, false);
  const SendLogWindowState& w = g_send_log_window;
  const SendLogWindowOut& o = g_send_log_last;
  json files = json::array();
  for (const SendLog::FileItem& f : w.files) files.push_back({{"part", f.kind}, {"name", f.name}, {"bytes", f.size}});
  const char* test_url = std::getenv("VESTREL_SEND_LOG_URL");
  json b = json::object();
  b["window_open"] = w.open;
  b["reason"] = w.reason == SendLog::Reason::Crash ? "crash" : "manual";
  // True only while the window is open, whereas "reason" keeps its value after closing.
  b["crash_question"] = w.open && w.reason == SendLog::Reason::Crash;
  b["files"] = files;
  b["include_crash"] = w.include_crash;
  // The note is a C string, so the buffer must stay null-terminated for strlen to stop inside it.
  b["note_chars"] = SendLogNoteChars(w.note, std::strlen(w.note));
  b["state"] = SendLog::StateWord(r.state);
  b["message"] = SendLog::MessageFor(r);
  b["report_id"] = TextOrNull(r.report_id);
  b["http_status"] = r.http_status;
  b["error"] = r.error;
  b["attempts"] = r.attempts;
  b["requests"] = requests;
  b["injected_sends_refused"] = w.injected_sends_refused;
  b["bytes"] = r.bytes;
  b["offers_log_folder"] = SendLogErrorState(r.state);
  // Only whether a station token exists is reported; the token itself stays out of the reply.
  b["anonymous"] = SendLogStationToken(SendLog::EndpointUrl()).empty();
  // Says that a test address is set without giving it; an empty variable counts as not set.
  b["test_url"] = test_url != nullptr && *test_url != '\0';
  b["send"] = Rect(o.send);
  b["dont_send"] = Rect(o.dont_send);
  b["close"] = Rect(o.close);
  b["open_folder"] = Rect(o.open_folder);
  b["crash_box"] = Rect(o.crash_box);
  b["send_enabled"] = o.send_enabled;
  b["window"] = Rect(o.window);
  b["note_box"] = Rect(o.note);
  return b;
}

json IdentityStatusJson() {
  // The profile_* entries show what is stored, while "name" and "email" show what IdentityInUse
  // settles on, with the system login name as one of its inputs. Both addresses pass through
  // MaskedEmail before they enter the block.
  const ProfileIdentity in_use = IdentityInUse(g_profile_identity, "", "", SystemLoginName());
  const PrefsViewState& v = g_prefs_view;
  const int age = FrameNow() - v.identity_frame;
  // Allows an age of two frames, one more than RecentRect, and also needs the preferences window
  // to be flagged open.
  const bool visible = g_show_preferences && v.identity_frame >= 0 && age >= 0 && age <= 2;
  // Expects a pointer to four floats in the order x0, y0, x1, y1.
  auto field = [visible](const float* r) { return SessionUiRectJson(visible, r[0], r[1], r[2], r[3]); };
  return {{"profile_name", g_profile_identity.name},
          {"profile_email", MaskedEmail(g_profile_identity.email)},
          {"name", in_use.name},
          {"email", MaskedEmail(in_use.email)},
          {"name_field", field(v.identity_name_rect)},
          {"email_field", field(v.identity_email_rect)}};
}

json ClassiqueModeButtonStatusJson() {
  const ThemeButtonRecord& b = g_theme_button;
  // The button is reported only in the Classic theme, with a valid rectangle and no skip pending;
  // otherwise the block is null.
  if (CurrentThemeMode() != ThemeMode::Classic || !b.rect_valid || b.skip_once) return nullptr;
  // "window_buttons" holds just a left and a right x, not a rectangle. The margin is the gap
  // between the two: buttons starting at 900 and an edge at 880 give 20, and an overlap would give
  // a negative number.
  return {{"rect", json::array({b.min_x, b.min_y, b.max_x, b.max_y})},
          {"window_buttons", json::array({b.title_buttons_left, b.title_buttons_right})},
          {"margin_to_window_buttons", b.title_buttons_left - b.max_x},
          {"rule", "linux_macos"}};
}

json SendLogIpcReply(const SendLogIpcAsk& ask) {
  // Has to run before the status is built, so the reply shows the window as the request left it.
  ApplySendLogIpcAsk(ask);
  return {{"cmd", "send-log"}, {"status", "ok"}, {"send_log", SendLogStatusJson()}};
}

void RegisterUpdateStatusBlocks(StatusBlockBuilders& blocks) {
  blocks.Set("update", [] { return UpdateStatusJson(); });
  blocks.Set("release_notes", [] { return ReleaseNotesStatusJson(); });
  blocks.Set("send_log", [] { return SendLogStatusJson(); });
  blocks.Set("identity", [] { return IdentityStatusJson(); });
  blocks.Set("classique_mode_button", [] { return ClassiqueModeButtonStatusJson(); });
}
