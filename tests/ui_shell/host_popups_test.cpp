// A window that appears on the frame a modal first shows goes behind the
// modal; the plain BeginPopupModal of this Dear ImGui aborts there instead.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "tests/ui_shell/headless_ui.h"
#include "ui/shell/host_popups.h"

namespace {

TEST(ModalPopup, AWindowAppearingOnTheModalsFirstFrameGoesBehindIt) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  for (int frame = 0; frame < 4; ++frame) {
    ImGui::NewFrame();
    if (frame == 1) ImGui::OpenPopup("Question");
    bool shown = false;
    if (BeginModalPopup("Question", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      shown = true;
      ImGui::TextUnformatted("Sure?");
      ImGui::EndPopup();
    }
    EXPECT_EQ(shown, frame >= 1) << frame;
    if (frame >= 1) {
      ImGui::Begin("Appears with it");
      ImGui::TextUnformatted("a notice");
      ImGui::End();
    }
    ImGui::Render();
  }
  // The modal stays in front of the window that appeared with it.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  int modal_at = -1, other_at = -1;
  for (int i = 0; i < g.Windows.Size; ++i) {
    if (std::string(g.Windows[i]->Name).find("Question") != std::string::npos) modal_at = i;
    if (std::string(g.Windows[i]->Name) == "Appears with it") other_at = i;
  }
  ASSERT_GE(modal_at, 0);
  ASSERT_GE(other_at, 0);
  EXPECT_GT(modal_at, other_at);
}

}  // namespace
