// The soft line breaks of the wrapped text fields: where they go, that
// taking them out gives the text back, and how a cursor maps across them.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "tests/ui_shell/headless_ui.h"
#include "ui/shell/wrapped_text_view.h"

namespace {

TEST(WrappedText, SoftBreaksWrapWordsAndComeOutAgain) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const float size = font->FontSize;
  const float char_w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "a").x;
  const std::string text = "aaaa bbbb cccc\nddddddddddddddddddd é";
  const std::string shown = SoftWrapText(text, char_w * 10.5f, font, size);
  EXPECT_EQ(SoftUnwrapText(shown), text);
  EXPECT_NE(shown, text);
  // Every line fits, but a word longer than the line, which is cut.
  std::size_t start = 0;
  while (start < shown.size()) {
    std::size_t end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    std::string line = shown.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str()).x, char_w * 10.5f + 0.5f) << line;
    start = end + 1;
  }
  // A wide enough field adds nothing; real "\r" bytes are dropped.
  EXPECT_EQ(SoftWrapText(text, 10000, font, size), text);
  EXPECT_EQ(SoftWrapText("a\rb", 10000, font, size), "ab");
  EXPECT_EQ(SoftWrapText("", 100, font, size), "");
}

std::string g_copied;

TEST(WrappedText, CopyTakesTheSoftBreaksOut) {
  uitest::HeadlessUi ui(ImVec2(400, 300));
  ImGuiIO& io = ImGui::GetIO();
  io.SetClipboardTextFn = [](void*, const char* text) { g_copied = text; };
  io.KeyMap[ImGuiKey_A] = 'A';
  io.KeyMap[ImGuiKey_C] = 'C';
  const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen";
  std::string shown;
  for (int frame = 0; frame < 8; ++frame) {
    io.KeyCtrl = frame >= 3 && frame <= 6;
    io.KeysDown['A'] = frame == 4;
    io.KeysDown['C'] = frame == 6;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(120, 200));
    ImGui::Begin("w");
    if (frame == 1) ImGui::SetKeyboardFocusHere();
    DrawWrappedSelectableText("##t", text);
    if (frame == 0) shown = SoftWrapText(text, 100, ImGui::GetFont(), ImGui::GetFontSize());
    ImGui::End();
    ImGui::Render();
  }
  EXPECT_NE(shown.find("\r\n"), std::string::npos) << shown;
  EXPECT_EQ(g_copied, text);
  // Outside the fields the clipboard gets the text as it is given.
  ImGui::SetClipboardText("a\r\nb");
  EXPECT_EQ(g_copied, "a\r\nb");
}

TEST(WrappedText, CursorsMapAcrossSoftBreaks) {
  const std::string shown = "ab \r\ncd\nef";
  EXPECT_EQ(SoftWrapRealOffset(shown, 3), 3);
  EXPECT_EQ(SoftWrapRealOffset(shown, 5), 3);
  EXPECT_EQ(SoftWrapRealOffset(shown, 6), 4);
  EXPECT_EQ(SoftWrapShownOffset(shown, 3), 5);
  EXPECT_EQ(SoftWrapShownOffset(shown, 4), 6);
  EXPECT_EQ(SoftWrapShownOffset(shown, 100), static_cast<int>(shown.size()));
  EXPECT_EQ(SoftUnwrapText(shown), "ab cd\nef");
}

}  // namespace
