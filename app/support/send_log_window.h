// The "Send log to the Vestrel team" window: which files go, a note, the
// Send button and what came back; the per-frame notices that open it for a
// crash offer, log finished uploads and carry out the user's choice; the
// Help menu's three log items and the automation ask "send-log".
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/support/send_log_sender.h"
#include "ui/shell/wrapped_text_view.h"

struct ImGuiInputTextCallbackData;

inline constexpr std::size_t kSendLogNoteBytes = 16000;

struct SendLogWindowState {
  bool open = false;
  bool bring_to_front = false;
  SendLog::Reason reason = SendLog::Reason::Manual;
  std::vector<SendLog::FileItem> files;
  bool include_crash = false;
  std::string system_line;
  char note[kSendLogNoteBytes + 1] = {};
  int injected_sends_refused = 0;
  WrappedInputState note_view;
};

struct SendLogRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
};

enum SendLogAction : int { kSendLogNone = 0, kSendLogSend = 1, kSendLogDontSend = 2, kSendLogClose = 3, kSendLogOpenFolder = 4 };

struct SendLogWindowOut {
  int action = kSendLogNone;
  bool drawn = false;
  bool crash_question = false;
  bool memory_note = false;
  std::string message;
  SendLogRect send, dont_send, close, open_folder, crash_box, note;
  SendLogRect window;  // the whole window, title bar included
  bool send_enabled = false;
};

// The buttons of the row for a state: the second is "Don't Send" (2) or
// "Close" (3).
struct SendLogButtonRow {
  bool open_folder = false;
  bool send_enabled = false;
  int second = kSendLogClose;
  const char* second_label = "Close";
};
SendLogButtonRow SendLogButtonsFor(int state, SendLog::Reason reason);
bool SendLogErrorState(int state);

// "Version 1.0 (build 630) on <os>"; the build part only for three groups
// of digits.
std::string SendLogSystemLine(const std::string& public_version, const std::string& full_version,
                              const std::string& os);
// Characters of a note (a byte that is not a continuation byte starts one);
// the soft breaks of the note box do not count.
std::size_t SendLogNoteChars(const char* text, std::size_t bytes);
// The first 4,000 characters and at most 16,000 bytes, characters whole.
std::string SendLogCutNote(const std::string& note);

extern SendLogWindowState g_send_log_window;
extern SendLogWindowOut g_send_log_last;
extern std::string g_send_log_os;

void OpenSendLogWindow(SendLog::Reason reason);
void DrawSendLogNotices();
SendLogWindowOut DrawSendLogWindow(SendLogWindowState& state, const SendLog::SendResult& result, float scale,
                                   bool input_injected);

namespace send_log_view_detail {
int ClampNoteCallback(ImGuiInputTextCallbackData* data);
}  // namespace send_log_view_detail

// Inside the open Help menu: "What's New...", "Send Log to the Vestrel
// Team..." and "Open Log Folder".
void DrawHelpLogItems();

struct SendLogIpcAsk {
  bool open = false;
  int include_crash = -1;
  bool has_note = false;
  std::string note;
};
SendLogIpcAsk SendLogParseIpcAsk(const nlohmann::json& request);
// Opens, ticks and fills the window as asked, then asks for a redraw.
void ApplySendLogIpcAsk(const SendLogIpcAsk& ask);
