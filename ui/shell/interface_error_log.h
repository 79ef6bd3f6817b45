// Dear ImGui's recoverable errors (a window, child, group, ID, style or tab
// bar left open by the interface code) turned into log lines, each distinct
// line once per run, instead of an assertion at the end of the frame.
#pragma once

#include <cstddef>
#include <set>
#include <string>

// At most this many distinct lines are remembered, and so logged.
inline constexpr std::size_t kInterfaceErrorLinesKept = 256;

// "[ImGui] In window 'NAME': MESSAGE" ("-" without a window), line feeds as
// spaces.
std::string InterfaceErrorLine(const char* window_name, const std::string& message);

// True when `line` is to be logged: not seen before while fewer than
// kInterfaceErrorLinesKept are remembered (it is then remembered).
bool RememberInterfaceError(std::set<std::string>& seen, const std::string& line);

// The handler: builds the line for the window being built now and logs it
// once. UI thread.
void HandleInterfaceError(const char* message);

// Closes what the frame left open, logging each repair through the handler.
// Once per frame, right before ImGui::Render().
void RecoverInterfaceErrors();
