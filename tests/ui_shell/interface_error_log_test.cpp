// Dear ImGui's recoverable errors as log lines: the line's form, one line
// per distinct message, the cap on what is remembered, and a frame that
// leaves windows open repaired and logged once.
#include "ui/shell/interface_error_log.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "ui_shell/headless_ui.h"

namespace {

// Collects the console log's lines through a sink and checks what is logged when Dear ImGui frames
// are left unbalanced. Capture appends to g_lines and LinesWith searches it, both under the mutex.
// The list is not cleared between tests, so each test uses window names of its own and searches
// for those.
std::mutex g_lines_mut;
std::vector<std::string> g_lines;

void Capture(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(line));
}

// Returns copies, so the caller can compare them after the lock is released.
std::vector<std::string> LinesWith(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  std::vector<std::string> out;
  for (const std::string& l : g_lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

TEST(InterfaceErrorLog, LineNamesTheWindowAndHasNoLineFeeds) {
  EXPECT_EQ(InterfaceErrorLine("Inspector & Tools", "Missing EndChild()"),
            "[ImGui] In window 'Inspector & Tools': Missing EndChild()");
  EXPECT_EQ(InterfaceErrorLine(nullptr, "No window"), "[ImGui] In window '-': No window");
  // Each line feed becomes one space, the last one included, hence the space at the end.
  EXPECT_EQ(InterfaceErrorLine("A\nB", "one\ntwo\n"), "[ImGui] In window 'A B': one two ");
}

TEST(InterfaceErrorLog, EachDistinctLineOnceAndAtMost256) {
  std::set<std::string> seen;
  EXPECT_TRUE(RememberInterfaceError(seen, "a"));
  EXPECT_FALSE(RememberInterfaceError(seen, "a"));
  EXPECT_TRUE(RememberInterfaceError(seen, "b"));
  // "a" and "b" are in already, so the 253 lines from 2 to 254 bring the set to 255, one short of
  // the cap.
  for (int i = 2; i < 255; ++i) ASSERT_TRUE(RememberInterfaceError(seen, "line " + std::to_string(i)));
  ASSERT_EQ(seen.size(), 255u);
  EXPECT_TRUE(RememberInterfaceError(seen, "the 256th"));
  // A full set answers false for a new line just as for a repeated one.
  EXPECT_FALSE(RememberInterfaceError(seen, "the 257th"));
  EXPECT_FALSE(RememberInterfaceError(seen, "a"));
  EXPECT_EQ(seen.size(), kInterfaceErrorLinesKept);
}

TEST(InterfaceErrorLog, FramesLeavingWindowsOpenAreRepairedAndLoggedOnce) {
  logdetail::SetConsoleSink(&Capture);
  uitest::CreateHeadlessContext(ImVec2(800, 600));

  // Leaves two faults in one frame, an open window and a pushed colour. The repair has to come
  // before Render, which ends the frame and expects the windows closed.
  auto frame = [](const char* left_open) {
    ImGui::NewFrame();
    ImGui::Begin(left_open);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
    ImGui::Text("no End() follows");
    RecoverInterfaceErrors();
    ImGui::Render();
  };
  // Three equal frames must give one line per fault; the copy's different name makes its lines
  // distinct, so they are logged as well.
  for (int i = 0; i < 3; ++i) frame("Error log test panel");
  frame("Error log test panel (Copy 2)");
  ImGui::DestroyContext();
  logdetail::SetConsoleSink(nullptr);

  // The closing quote is part of the search, which keeps the "(Copy 2)" lines out of this count.
  const std::vector<std::string> first = LinesWith("for 'Error log test panel'");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "[ImGui] In window 'Error log test panel': Recovered from missing End() for 'Error log test panel'");
  EXPECT_EQ(LinesWith("for 'Error log test panel (Copy 2)'").size(), 1u);
  EXPECT_EQ(LinesWith("missing PopStyleColor() in 'Error log test panel'").size(), 1u);
  EXPECT_EQ(LinesWith("missing PopStyleColor() in 'Error log test panel (Copy 2)'").size(), 1u);
}

TEST(InterfaceErrorLog, NothingToRepairWithoutAContextOrAFault) {
  RecoverInterfaceErrors();  // no context: nothing happens
  logdetail::SetConsoleSink(&Capture);
  uitest::CreateHeadlessContext(ImVec2(800, 600));
  ImGui::NewFrame();
  ImGui::Begin("Balanced error log panel");
  ImGui::End();
  RecoverInterfaceErrors();
  ImGui::Render();
  ImGui::DestroyContext();
  // The sink is removed once the context is gone, so lines logged by later tests do not reach
  // Capture.
  logdetail::SetConsoleSink(nullptr);
  EXPECT_TRUE(LinesWith("Balanced error log panel").empty());
}

}  // namespace
