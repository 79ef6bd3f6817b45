/*
 * Runs the "send log" window from opening to upload. OpenSendLogWindow fills the shared
 * g_send_log_window with the file list, the system line and an empty note; DrawSendLogNotices then
 * draws it each frame. DrawSendLogWindow closes the window or reports an action but uploads
 * nothing itself: DrawSendLogNotices reads that action and calls Send, which builds the job and
 * hands it to g_send_log_sender. The sender's result comes back through the next draws as message,
 * colour and button states. Notes set by typing or by automation pass through SendLogCutNote
 * before SetNote stores them.
 */
#include "app/support/send_log_window.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/core/desktop_open.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/source_revision.h"
#include "app/core/system_info.h"
#include "app/core/version.h"
#include "app/review/paint_session.h"
#include "app/shell/debug_input.h"
#include "app/shell/main_menu_bar.h"
#include "app/update/release_notes.h"
#include "media/redraw.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

SendLogWindowState g_send_log_window;
// What the latest draw reported, reset to defaults on a frame where the window is closed, so old
// rectangles do not linger.
SendLogWindowOut g_send_log_last;
// Filled by OpenSendLogWindow and read again by Send, so the upload names the same system as the
// line in the window.
std::string g_send_log_os;

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80: 0xA9 is one,
// while 0xC3 and plain ASCII are not.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reads the item submitted last, so it has to be called directly after the widget it measures.
SendLogRect LastRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y, true};
}

// Turns a std::exception from the lookup into an empty path, so the window's callers get a string
// instead of a throw in the middle of a frame.
std::string ProfileDir() {
  try {
    return GetUserDataDir();
  } catch (const std::exception&) {
    return std::string();
  }
}

void Redraw() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Input); }

const char* ReasonWord(SendLog::Reason r) { return r == SendLog::Reason::Crash ? "crash" : "manual"; }

// Clears the whole buffer first and copies at most kSendLogNoteBytes. The array is one byte longer
// than that, so the final zero survives and strlen on the note stays valid.
void SetNote(SendLogWindowState& st, const std::string& text) {
  std::memset(st.note, 0, sizeof st.note);
  std::memcpy(st.note, text.data(), std::min(text.size(), kSendLogNoteBytes));
}

}  // namespace

// Relies on the order of SendState: the values from kTooLarge (3) to kOffline (9) are the
// failures, so a new failure state has to fall inside that range.
bool SendLogErrorState(int state) { return state >= SendLog::kTooLarge && state <= SendLog::kOffline; }

// Send stays enabled after a failure, so the user can try again. "Don't Send" is offered only
// while a crash offer is still unanswered: a crash report in state kOffline gets the folder
// button, Send and "Close".
SendLogButtonRow SendLogButtonsFor(int state, SendLog::Reason reason) {
  SendLogButtonRow row;
  row.open_folder = SendLogErrorState(state);
  row.send_enabled = state != SendLog::kSending && state != SendLog::kSent;
  if ((state == SendLog::kIdle) && reason == SendLog::Reason::Crash) {
    row.second = kSendLogDontSend;
    row.second_label = "Don't Send";
  }
  return row;
}

// Splits the full version at its dots and uses the last group as the build number. "1.0.0630"
// gives three digit groups and so "(build 630)"; "1.0" or "1.0.x" gives no build part.
std::string SendLogSystemLine(const std::string& pub, const std::string& full, const std::string& os) {
  std::string build;
  std::size_t groups = 0;
  bool digits = !full.empty();
  std::string last;
  std::size_t start = 0;
  while (digits) {
    const std::size_t dot = full.find('.', start);
    const std::string g = full.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // An empty group, as in "1..3" or after a trailing dot, also ends the digit check.
    if (g.empty() || !std::all_of(g.begin(), g.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      digits = false;
    ++groups;
    last = g;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (digits && groups == 3) {
    // Leading zeros are dropped, but a group of zeros alone has no other digit to start from and
    // becomes "0".
    const std::size_t nz = last.find_first_not_of('0');
    build = " (build " + (nz == std::string::npos ? std::string("0") : last.substr(nz)) + ")";
  }
  return "Version " + pub + build + " on " + os;
}

std::size_t SendLogNoteChars(const char* text, std::size_t bytes) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    if (text[i] == '\r') {
      // A carriage return and the line feed right after it are skipped together as one soft break;
      // a line feed on its own is counted as a character.
      if (i + 1 < bytes && text[i + 1] == '\n') ++i;
      continue;
    }
    if (!Continuation(text[i])) ++n;
  }
  return n;
}

// Stops at the lead byte of character 4,001, so the cut falls between characters. Well-formed
// UTF-8 needs at most 4 bytes each, and 4,000 times 4 is exactly the 16,000 byte limit, so the
// byte limit bites only on malformed text with surplus continuation bytes.
std::string SendLogCutNote(const std::string& note) {
  std::size_t chars = 0, i = 0;
  for (; i < note.size(); ++i) {
    if (!Continuation(note[i])) {
      if (chars == SendLog::kNoteChars) break;
      ++chars;
    }
  }
  std::size_t end = std::min(i, kSendLogNoteBytes);
  while (end > 0 && end < note.size() && Continuation(note[end])) --end;
  return note.substr(0, end);
}

namespace send_log_view_detail {

// Applies the 4,000 character limit inside the text box while it is being edited, skipping soft
// breaks just as SendLogNoteChars does. Text goes from the end of the buffer, so a paste in the
// middle pushes out the tail of the note. The loop ends after DeleteChars because the buffer
// length has changed.
int ClampNoteCallback(ImGuiInputTextCallbackData* data) {
  std::size_t chars = 0;
  for (int i = 0; i < data->BufTextLen; ++i) {
    const char c = data->Buf[i];
    if (c == '\r') {
      if (i + 1 < data->BufTextLen && data->Buf[i + 1] == '\n') ++i;
      continue;
    }
    if (Continuation(c)) continue;
    if (chars == SendLog::kNoteChars) {
      data->DeleteChars(i, data->BufTextLen - i);
      break;
    }
    ++chars;
  }
  return 0;
}

}  // namespace send_log_view_detail

void OpenSendLogWindow(SendLog::Reason reason) {
  FlushLog();
  const SystemInfo info = CollectSystemInfo();
  g_send_log_os = info.os + (info.os_version.empty() ? std::string() : " " + info.os_version);
  const std::string line = SendLogSystemLine(VestrelVersion::kPublic, VestrelVersion::kBuild, g_send_log_os);
  g_send_log_sender.ResetIfIdle();
  std::vector<SendLog::FileItem> files = SendLog::CollectFiles(ProfileDir());
  SendLogWindowState& st = g_send_log_window;
  // An open crash window is only brought forward, even when the request is a manual one, so its
  // files, tick and note survive. In the other cases the window is refilled and the note emptied,
  // including a manual window that is already open.
  if (st.open && st.reason == SendLog::Reason::Crash) {
    st.bring_to_front = true;
  } else {
    st.open = true;
    st.bring_to_front = true;
    st.reason = reason;
    st.files = std::move(files);
    // The crash report starts ticked only when the window was opened for a crash; a manual send
    // has to opt in.
    st.include_crash = reason == SendLog::Reason::Crash;
    st.system_line = line;
    SetNote(st, std::string());
  }
  Redraw();
}

// Draws one frame and returns what was shown and chosen. It changes only the window state it is
// given and leaves uploads, folders and markers to the caller. A closed window returns defaults,
// with no action and no drawn rectangles.
SendLogWindowOut DrawSendLogWindow(SendLogWindowState& st, const SendLog::SendResult& result, float scale,
                                   bool injected) {
  SendLogWindowOut out;
  if (!st.open) return out;
  const float s = scale > 0 ? scale : 1.0f;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Size and position apply only when ImGui has no saved placement for the window. At scale 1.5
  // the first size is 780 by 690.
  ImGui::SetNextWindowSize(ImVec2(520 * s, 460 * s), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_FirstUseEver,
                          ImVec2(0.5f, 0.5f));
  if (st.bring_to_front) {
    st.bring_to_front = false;
    ImGui::SetNextWindowFocus();
  }
  const int state = result.state;
  const bool busy = state == SendLog::kSending || state == SendLog::kSent;
  const SendLogButtonRow row = SendLogButtonsFor(state, st.reason);
  bool open = true;
  // ImGui takes the window's identity from the part after "###", so the visible title can change
  // without losing the saved placement.
  if (ImGui::Begin("Send log to the Vestrel team###SendLog", &open, ImGuiWindowFlags_NoCollapse)) {
    out.drawn = true;
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    out.window = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y, true};
    const ImGuiStyle& style = ImGui::GetStyle();
    if (st.reason == SendLog::Reason::Crash) {
      ImGui::TextWrapped("Vestrel Review closed unexpectedly. Send the report?");
      ImGui::Spacing();
      out.crash_question = true;
    }
    ImGui::TextWrapped("These files will be sent to the Vestrel team:");
    // Adds up the files that would go: the crash report counts only while its box is ticked, and
    // the line below the note shows the sum.
    std::uint64_t total = 0;
    for (const SendLog::FileItem& f : st.files) {
      const std::string line = f.name + "  " + SendLog::SizeText(f.size);
      if (f.kind == "crash") {
        ImGui::Checkbox("Include the crash report", &st.include_crash);
        out.crash_box = LastRect();
        ImGui::Indent();
        if (!st.include_crash) ImGui::BeginDisabled();
        ImGui::TextUnformatted(line.c_str());
        if (!st.include_crash) ImGui::EndDisabled();
        // The length test keeps the subtraction in range. The match is case-sensitive and needs at
        // least one character before ".dmp".
        if (f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".dmp") == 0) {
          ImGui::TextDisabled("Contains part of the player's memory (file paths possible).");
          out.memory_note = true;
        }
        ImGui::Unindent();
        if (st.include_crash) total += f.size;
      } else {
        ImGui::BulletText("%s", line.c_str());
        total += f.size;
      }
    }
    ImGui::BulletText("Version and system: %s", st.system_line.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted("What happened? (optional)");
    out.message = SendLog::MessageFor(result);
    const bool show_id = state == SendLog::kSent && !result.report_id.empty();
    // Reserves room under the note box for the counter line and the button row, plus two text
    // lines for a message and one field for the report id. This is why the message is fetched
    // before the box is laid out.
    float below = ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y;
    if (!out.message.empty()) below += 2 * ImGui::GetTextLineHeightWithSpacing();
    if (show_id) below += ImGui::GetFrameHeightWithSpacing();
    const float height = std::max(2 * ImGui::GetFrameHeight(), ImGui::GetContentRegionAvail().y - below);
    // Editing happens on a copy; the fixed buffer changes only when the box reports an edit, and
    // then through the cut.
    std::string note = st.note;
    if (WrappedInputMultiline("##send_log_note", note, st.note_view, ImVec2(-1.0f, height),
                              send_log_view_detail::ClampNoteCallback, busy))
      SetNote(st, SendLogCutNote(note));
    out.note = LastRect();
    char counter[160];
    std::snprintf(counter, sizeof counter, "%zu / %zu characters    Total: %s",
                  SendLogNoteChars(st.note, std::strlen(st.note)), SendLog::kNoteChars, SendLog::SizeText(total).c_str());
    ImGui::TextDisabled("%s", counter);
    if (!out.message.empty()) {
      const ThemeRole role = state == SendLog::kSent      ? ThemeRole::success_text
                             : state == SendLog::kSending ? ThemeRole::text_secondary
                                                          : ThemeRole::error_text;
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(role));
      ImGui::TextWrapped("%s", out.message.c_str());
      ImGui::PopStyleColor();
    }
    if (show_id) {
      char id[40] = {};
      // Copies at most 39 bytes into a zeroed array of 40, so the text is terminated even when the
      // id is longer.
      std::strncpy(id, result.report_id.c_str(), 39);
      ImGui::SetNextItemWidth(160 * s);
      ImGui::InputText("##send_log_id", id, sizeof id, ImGuiInputTextFlags_ReadOnly);
    }
    if (row.open_folder) {
      if (ImGui::Button("Open Log Folder")) out.action = kSendLogOpenFolder;
      out.open_folder = LastRect();
      ImGui::SameLine();
    }
    const float send_w = ImGui::CalcTextSize("Send").x + 2 * style.FramePadding.x;
    const float second_w = ImGui::CalcTextSize(row.second_label).x + 2 * style.FramePadding.x;
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Right-aligns Send and the second button: with a right edge of 500, widths of 50 and 60 and
    // spacing of 8, they start at 382. The maximum keeps them from sliding over "Open Log Folder"
    // in a narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - send_w - style.ItemSpacing.x - second_w));
    out.send_enabled = row.send_enabled;
    if (!row.send_enabled) ImGui::BeginDisabled();
    if (ImGui::Button("Send")) {
      // A click during injected input is counted and dropped, so automation can fill in the window
      // but not send from it.
      if (injected) ++st.injected_sends_refused;
      else out.action = kSendLogSend;
    }
    if (!row.send_enabled) ImGui::EndDisabled();
    out.send = LastRect();
    ImGui::SameLine();
    if (ImGui::Button(row.second_label)) out.action = row.second;
    (row.second == kSendLogDontSend ? out.dont_send : out.close) = LastRect();
  }
  // ImGui needs End after each Begin, even when Begin returned false, so this stays outside the
  // block.
  ImGui::End();
  if (out.action == kSendLogDontSend || out.action == kSendLogClose) st.open = false;
  // The title bar's close box counts as the second button would: "Don't Send" for an unanswered
  // crash offer, otherwise "Close". A button pressed in the same frame takes precedence.
  if (!open && out.action == kSendLogNone) {
    st.open = false;
    out.action = st.reason == SendLog::Reason::Crash && state == SendLog::kIdle ? kSendLogDontSend : kSendLogClose;
  }
  return out;
}

namespace {

// Builds the job from the window as it stands at the click. The URL is set first because the token
// is chosen for that URL.
void Send(const SendLogWindowState& st) {
  FlushLog();
  SendLog::Job job;
  job.url = SendLog::EndpointUrl();
  job.bearer = SendLogStationToken(job.url);
  job.meta.version = VestrelVersion::kBuild;
  std::string rev = VestrelSource::kRevision;
  while (!rev.empty() && std::isspace(static_cast<unsigned char>(rev.back()))) rev.pop_back();
  while (!rev.empty() && std::isspace(static_cast<unsigned char>(rev.front()))) rev.erase(rev.begin());
  job.meta.build = rev.empty() ? std::string("unknown") : rev;
  job.meta.platform = "linux";
  job.meta.os = g_send_log_os;
  std::string locale;
  // The first variable that is set and not empty wins, in the POSIX order of precedence for
  // message locales.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  job.meta.locale = SendLog::NormalizeLocale(locale);
  const SessionFacts session = PaintSessionSeat().Facts();
  job.meta.session_id = session.active ? session.session_id : std::string();
  job.meta.reason = st.reason;
  for (const SendLog::FileItem& f : st.files)
    if (st.include_crash || f.kind != "crash") job.files.push_back(f);
  job.note = st.note;
  // The log line carries the reason, the file count and the URL; the bearer and the note text are
  // kept out of it.
  LogMsg(std::string("[SendLog] sending (") + ReasonWord(st.reason) + ", " + std::to_string(job.files.size()) +
         " file(s)) to " + job.url);
  g_send_log_sender.Start(job, SendLog::RealTransport, [] {}, [] { Redraw(); });
}

}  // namespace

// Per-frame entry point. The finished upload is fetched and logged before the check for a closed
// window, so a result is still logged when the user has closed the window meanwhile.
void DrawSendLogNotices() {
  if (g_send_log_offer_pending) {
    // Cleared before opening, so one pending offer opens the window once.
    g_send_log_offer_pending = false;
    OpenSendLogWindow(SendLog::Reason::Crash);
  }
  bool done = false;
  const SendLog::SendResult finished = g_send_log_sender.Result(&done, nullptr, true);
  if (done) LogMsg(SendLog::LogLine(finished, g_send_log_window.reason));
  SendLogWindowState& st = g_send_log_window;
  if (!st.open) {
    g_send_log_last = SendLogWindowOut();
    return;
  }
  const int frame = ImGui::GetFrameCount();
  // Input counts as injected for five frames: after an injection in frame 100, frames 100 to 104
  // are refused and 105 is accepted. A negative frame means there was none.
  const bool injected =
      g_debug_mouse_active || (g_ipc_input_injected_frame >= 0 && frame - g_ipc_input_injected_frame < 5);
  const bool crash_window = st.reason == SendLog::Reason::Crash;
  g_send_log_last = DrawSendLogWindow(st, g_send_log_sender.Result(), g_dpi_scale.load(), injected);
  const int action = g_send_log_last.action;
  // Send, Don't Send and Close (1 to 3) all answer the crash offer, so the marker is written and
  // the pending value cleared to do this once. Opening the folder (4) is no answer and leaves the
  // offer standing.
  if (crash_window && action >= kSendLogSend && action <= kSendLogClose && !g_send_log_offered.empty()) {
    SendLog::WriteOfferMarker(ProfileDir(), g_send_log_offered);
    g_send_log_offered.clear();
  }
  if (action == kSendLogDontSend) LogMsg("[SendLog] crash report not sent (Don't send)");
  if (action == kSendLogOpenFolder) OpenExplorerAt(ProfileDir());
  if (action == kSendLogSend) Send(st);
  if (action != kSendLogNone) Redraw();
}

void DrawHelpLogItems() {
  if (ImGui::MenuItem("What's New...")) OpenReleaseNotesFromMenu();
  NoteMenuBarItem("What's New...");
  // ImGui still reports the rectangle of the item just submitted, so it has to be read before the
  // next menu item.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  g_release_notes_item_rect = {a.x, a.y, b.x, b.y, true};
  g_release_notes_item_frame = ImGui::GetFrameCount();
  if (ImGui::MenuItem("Send Log to the Vestrel Team...")) OpenSendLogWindow(SendLog::Reason::Manual);
  NoteMenuBarItem("Send Log to the Vestrel Team...");
  if (ImGui::MenuItem("Open Log Folder")) OpenExplorerAt(ProfileDir());
  NoteMenuBarItem("Open Log Folder");
}

// Fields of the wrong type are ignored rather than converted: {"open": 1} leaves open false.
// include_crash stays -1 when not given, which ApplySendLogIpcAsk reads as "leave the tick alone".
SendLogIpcAsk SendLogParseIpcAsk(const nlohmann::json& request) {
  SendLogIpcAsk ask;
  if (!request.is_object()) return ask;
  if (const auto it = request.find("open"); it != request.end() && it->is_boolean()) ask.open = it->get<bool>();
  if (const auto it = request.find("include_crash"); it != request.end() && it->is_boolean())
    ask.include_crash = it->get<bool>() ? 1 : 0;
  if (const auto it = request.find("note"); it != request.end() && it->is_string()) {
    ask.has_note = true;
    ask.note = it->get<std::string>();
  }
  return ask;
}

void ApplySendLogIpcAsk(const SendLogIpcAsk& ask) {
  // Opening comes first because it resets the tick and the note; values applied earlier would be
  // wiped.
  if (ask.open) OpenSendLogWindow(SendLog::Reason::Manual);
  if (ask.include_crash >= 0) g_send_log_window.include_crash = ask.include_crash == 1;
  if (ask.has_note) SetNote(g_send_log_window, SendLogCutNote(ask.note));
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
}
