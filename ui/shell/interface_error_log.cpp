/*
 * Passes Dear ImGui's end-of-frame repairs to the log. RecoverInterfaceErrors has the library
 * close what was left open, RecoveryMessage formats each report, and HandleInterfaceError adds the
 * window's name and logs lines not yet seen.
 */
#include "ui/shell/interface_error_log.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/core/log.h"

namespace {

// Process lifetime, never cleared: a fault repeated every frame logs once.
std::set<std::string>& Seen() {
  static std::set<std::string>* seen = new std::set<std::string>();
  return *seen;
}

void RecoveryMessage(void* /*user_data*/, const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 1023 characters.
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  HandleInterfaceError(buf);
}

}  // namespace

std::string InterfaceErrorLine(const char* window_name, const std::string& message) {
  std::string line = "[ImGui] In window '";
  line += window_name != nullptr ? window_name : "-";
  line += "': ";
  line += message;
  // Keeps each report on one log line.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

bool RememberInterfaceError(std::set<std::string>& seen, const std::string& line) {
  // Once full, even new lines are refused, which bounds both memory and log.
  if (seen.size() >= kInterfaceErrorLinesKept) return false;
  return seen.insert(line).second;
}

void HandleInterfaceError(const char* message) {
  // Without a context or current window the name is null, shown as "-".
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const char* window = g != nullptr && g->CurrentWindow != nullptr ? g->CurrentWindow->Name : nullptr;
  const std::string line = InterfaceErrorLine(window, message != nullptr ? message : "");
  if (RememberInterfaceError(Seen(), line)) LogMsg(line);
}

void RecoverInterfaceErrors() {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGui::ErrorCheckEndFrameRecover(&RecoveryMessage, nullptr);
}
