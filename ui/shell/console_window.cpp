/*
 * Feeds the shared console buffer and draws the window over it. DrawConsoleWindow drains the
 * inputs before it decides whether to show anything, so log lines and replies reach the buffer
 * even while the console is hidden. A command typed into the panel leaves through the submit
 * service, and its reply returns through take_replies in a following drain. The application's
 * callbacks sit in one static object; except for the submit hook, which looks them up when it
 * runs, they are read anew on each draw.
 */
#include "ui/shell/console_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ui/console_inbox.h"
#include "ui/shell/interface_level.h"

std::map<std::string, ConsoleViewState> g_console_views;
bool g_show_console = false;
bool g_console_focus_request = false;
bool g_console_opened_at_essential = false;

namespace {

// Before installation every callback is empty, which is why each use tests it first.
ConsoleWindowServices& Services() {
  static ConsoleWindowServices s;
  return s;
}

bool IsEssential() {
  const ConsoleWindowServices& s = Services();
  return s.essential_level ? s.essential_level() : g_ui_level.load() == 0;
}

bool Member(std::string_view word, std::initializer_list<std::string_view> list) {
  for (std::string_view w : list)
    if (w == word) return true;
  return false;
}

}  // namespace

void InstallConsoleWindowServices(ConsoleWindowServices services) { Services() = std::move(services); }

// Splits the text into lower-case ASCII words, then looks at each with its neighbours. "0 errors,
// 1 warning" gives 0, errors, 1, warning: "errors" is skipped after "0", so the result is Warning.
ConsoleKind ClassifyConsoleLogLine(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is emptied before the next word
      // starts.
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) return ConsoleKind::Info;
  // A warning is only remembered, because a later word may still make the line an error.
  bool warned = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && Member(words[i - 1], {"0", "no", "zero", "never", "without"})) continue;
    const std::string& w = words[i];
    if (Member(w, {"fail", "fails", "failed", "failure", "error", "errors", "fatal", "crash", "crashed", "corrupt",
                   "corrupted", "exception"}))
      return ConsoleKind::Error;
    if (Member(w, {"warn", "warning", "cannot", "unable", "denied", "refused", "timeout", "missing", "skipped",
                   "dropped", "aborted", "invalid", "rejected", "skipping", "fallback", "unavailable",
                   "unsupported"}))
      warned = true;
    // The apostrophe splits "can't" into "can" and "t", hence that pair.
    if (i + 1 < words.size()) {
      const std::string& n = words[i + 1];
      if ((w == "can" && n == "t") || (w == "not" && n == "found") || (w == "could" && n == "not") ||
          (w == "timed" && n == "out"))
        warned = true;
    }
  }
  return warned ? ConsoleKind::Warning : ConsoleKind::Info;
}

void AppendConsoleReply(ConsoleBuffer& buffer, const std::string& reply) {
  const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
  if (j.is_discarded()) {
    buffer.Append(ConsoleKind::Reply, reply);
    return;
  }
  // The order matters: operator[] on a const object needs the key to exist, so contains() comes
  // first.
  const bool error = j.is_object() && j.contains("status") && j["status"].is_string() && j["status"] == "error";
  const ConsoleKind kind = error ? ConsoleKind::ReplyError : ConsoleKind::Reply;
  // The replace handler keeps dump from throwing on invalid UTF-8.
  const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string time = ConsoleLocalTime();
  std::size_t start = 0, shown = 0, total = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    if (shown < kConsoleReplyLinesShown) {
      buffer.AppendOne(kind, text.substr(start, nl - start), time);
      ++shown;
    }
    // Counting goes on past the limit: a reply of 2,500 lines appends 2,000 and reports 500 more.
    ++total;
    start = nl + 1;
  }
  if (total > shown)
    buffer.AppendOne(kind, "... " + std::to_string(total - shown) + " more lines of this reply not shown", time);
}

void DrainConsoleInputs(ConsoleModel& model) {
  ConsoleWindowServices& s = Services();
  // An empty list is asked for again on the next drain. Sorting comes first because unique removes
  // only adjacent duplicates.
  if (model.command_names.empty() && s.command_names) {
    std::vector<std::string> names = s.command_names();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    model.command_names = std::move(names);
  }
  ConsoleInboxTake take = TakeConsoleInbox();
  for (const ConsoleRawLine& raw : take.lines) {
    // Decided on the whole text before it is split, so the lines of one message share a kind.
    const ConsoleKind kind = raw.trace ? ConsoleKind::Debug : ClassifyConsoleLogLine(raw.text);
    std::size_t start = 0;
    while (true) {
      const std::size_t nl = raw.text.find('\n', start);
      model.buffer.AppendOne(kind, raw.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start),
                             raw.time);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  // After the kept lines, so that the notice is not pushed out by them.
  if (take.dropped > 0) model.buffer.Append(ConsoleKind::Warning, ConsoleDroppedReport(take.dropped));
  if (s.take_replies)
    for (const std::string& reply : s.take_replies()) AppendConsoleReply(model.buffer, reply);
}

void DrawConsoleContent(const std::string& title) {
  ConsoleViewState& view = g_console_views[title];
  const ConsoleWindowServices& s = Services();
  ConsoleHooks hooks;
  hooks.send = [](const std::string& request) {
    const ConsoleWindowServices& sv = Services();
    return sv.submit ? sv.submit(request) : false;
  };
  hooks.copy = s.copy ? s.copy : [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); };
  hooks.history_changed = s.save_history;
  // Only the main window receives the toggle key; its copies keep the hook defaults.
  if (title == "Console") {
    hooks.toggle_key = s.toggle_key;
    hooks.toggle_ctrl = s.toggle_ctrl;
    hooks.toggle_shift = s.toggle_shift;
    hooks.toggle_alt = s.toggle_alt;
  }
  hooks.scale = s.scale ? s.scale() : 1.0f;
  DrawConsolePanel(g_console, view, hooks);
  if (view.close_requested) {
    // The view outlives the frame, so a request left set would close the window again as soon as
    // it reopened.
    view.close_requested = false;
    if (title == "Console") g_show_console = false;
  }
}

void DrawConsoleWindow() {
  DrainConsoleInputs(g_console);
  const ConsoleWindowServices& s = Services();
  const bool shown = g_show_console && (!IsEssential() || g_console_opened_at_essential);
  if (!shown) return;
  // In presentation the console shows only from a window of its own outside
  // the main one, which this interface (one viewport) never has.
  if (s.presentation && s.presentation()) return;
  const float scale = s.scale ? s.scale() : 1.0f;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(760.0f * scale, 400.0f * scale), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.65f),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  // Consumed only when the window is really drawn, so a request made during presentation waits. An
  // open modal keeps the window focus.
  if (g_console_focus_request) {
    g_console_focus_request = false;
    if (ImGui::GetTopMostPopupModal() == nullptr) ImGui::SetNextWindowFocus();
    g_console_views["Console"].focus_input = true;
  }
  if (ImGui::Begin("Console", &g_show_console)) DrawConsoleContent("Console");
  // ImGui requires End even when Begin returns false for a collapsed window.
  ImGui::End();
}

void ToggleConsoleWindow() {
  if (!IsEssential()) {
    g_show_console = !g_show_console;
    if (g_show_console) g_console_focus_request = true;
    return;
  }
  // A console left on from another level is hidden here, so the first toggle reveals it and only
  // the next one closes it.
  if (g_show_console && g_console_opened_at_essential) {
    g_show_console = false;
    return;
  }
  g_show_console = true;
  g_console_opened_at_essential = true;
  g_console_focus_request = true;
}
