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

namespace {

// Runs frames of one wrapped field 120 wide; `before` sets the input of each frame.
struct FieldRun {
  uitest::HeadlessUi ui{ImVec2(400, 300)};
  WrappedInputState state;
  void Frame(std::string& text, const std::function<void(int, ImGuiIO&)>& before, int frame) {
    ImGuiIO& io = ImGui::GetIO();
    before(frame, io);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(160, 200));
    ImGui::Begin("w");
    WrappedInputMultiline("##f", text, state, ImVec2(140, 120), nullptr, false);
    ImGui::End();
    ImGui::Render();
  }
};

TEST(WrappedText, AFieldTakesTextAtItsEndWhateverItsLength) {
  // One word longer than many lines, and a note longer than any fixed buffer.
  for (const size_t length : {size_t(600), size_t(40 * 1024)}) {
    FieldRun run;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_End] = 300;
    std::string text(length, 'x');
    for (int frame = 0; frame < 12; ++frame)
      run.Frame(text, [](int f, ImGuiIO& in) {
        // Activated by a click in the field's middle, as a user does.
        in.MousePos = ImVec2(70, 80);
        in.MouseDown[0] = f == 2;
        in.KeyCtrl = f == 5;
        in.KeysDown[300] = f == 5;
        if (f == 8) in.AddInputCharactersUTF8("!?");
      }, frame);
    EXPECT_NE(run.state.shown.find("\r\n"), std::string::npos) << length;
    ASSERT_EQ(text.size(), length + 2);
    EXPECT_EQ(text.substr(length), "!?") << length;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "no soft break turned into a line break";
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
}

TEST(WrappedText, AClickAtALinesEndTypesBeforeItsSoftBreak) {
  FieldRun run;
  std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  std::string first_line;
  for (int frame = 0; frame < 10; ++frame)
    run.Frame(text, [&](int f, ImGuiIO& in) {
      // Far right of the first line, inside the field.
      in.MousePos = ImVec2(130, 33);
      in.MouseDown[0] = f == 3;
      if (f == 6) in.AddInputCharactersUTF8("Z");
    }, frame);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  EXPECT_NE(text.find('Z'), std::string::npos) << text;
  EXPECT_EQ(SoftUnwrapText(run.state.shown), text);
}

}  // namespace

namespace {

TEST(WrappedText, EditsAcrossSoftBreaksChangeOnlyTheRealText) {
  struct Case {
    const char* what;
    std::string before, after, real;
    int cursor;
  };
  const std::vector<Case> cases = {
      {"typed at a line's end", "ab \r\ncd", "ab Z\r\ncd", "ab Zcd", 4},
      {"typed inside the soft break", "ab \r\ncd", "ab \rZ\ncd", "ab Zcd", 4},
      {"typed at the next line's start", "ab \r\ncd", "ab \r\nZcd", "ab Zcd", 4},
      {"backspace at the next line's start", "ab x\r\ncd", "ab x\rcd", "ab cd", 3},
      {"delete at a line's end", "ab x\r\ncd", "ab x\ncd", "ab xd", 4},
      {"a real line break typed", "ab \r\ncd", "ab \r\n\ncd", "ab \ncd", 4},
      {"a selection over a break deleted", "ab x\r\ncd", "ab d", "ab d", 3},
      {"a two-byte character before the break", "a\xC3\xA9\r\ncd", "a\xC3\xA9\rcd", "acd", 1},
  };
  for (const Case& c : cases) {
    int cursor = -1;
    EXPECT_EQ(SoftWrapEditedText(c.before, c.after, &cursor), c.real) << c.what;
    EXPECT_EQ(cursor, c.cursor) << c.what;
  }
}

}  // namespace
