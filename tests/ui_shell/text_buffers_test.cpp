// Copying texts into the fixed-size buffers of the text fields, and the
// callback that keeps a field's cursor, both on their own and in a field
// driven through a headless interface frame.
#include "ui/shell/text_buffers.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui_shell/headless_ui.h"

namespace {

// The copy takes the size from the array itself and keeps at most one byte less than that, so 128
// bytes hold 127 of text. It counts bytes and not characters, which can leave half a character at
// the end.
TEST(TextBuffers, CopyKeepsATerminatedTextCutByBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  };
  const std::string long_text(200, 'x');
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"short", "shot_010", "shot_010"},
      {"exactly the room", std::string(127, 'e'), std::string(127, 'e')},
      {"one byte over", std::string(128, 'o'), std::string(127, 'o')},
      {"200 bytes keep their first 127", long_text, long_text.substr(0, 127)},
      // "é" is two bytes; the cut falls after its first.
      {"cut inside a character", std::string(126, 'a') + "\xC3\xA9z", std::string(126, 'a') + "\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char buf[128];
    // Filled with a visible byte first, so that a terminator the copy forgot could not be there by
    // luck.
    std::memset(buf, '#', sizeof buf);
    CopyToBuf(buf, c.text.c_str());
    EXPECT_EQ(std::string(buf), c.want);
    EXPECT_EQ(buf[c.want.size()], '\0');
  }

  char buf[16] = "previous";
  // A null source leaves the old text as it was; it does not empty the buffer.
  CopyToBuf(buf, nullptr);
  EXPECT_STREQ(buf, "previous");

  // A buffer of one byte has room for the terminator alone.
  char one[1] = {'z'};
  CopyToBuf(one, "anything");
  EXPECT_EQ(one[0], '\0');

  // Copying a buffer's own tail into it is safe.
  char self[16] = "0123456789";
  // Source and destination overlap here, so the bytes must be moved in an order that does not
  // overwrite those still to be read.
  CopyToBuf(self, self + 4);
  EXPECT_STREQ(self, "456789");
}

// The callback is told where to write through UserData, a pointer to a 32-bit integer. The start
// value of -7 is no possible cursor, so it shows whether anything was written.
TEST(TextBuffers, CallbackCopiesTheCursorOnlyOnTheAlwaysEvent) {
  const ImGuiInputTextFlags others[] = {ImGuiInputTextFlags_CallbackCharFilter, ImGuiInputTextFlags_CallbackCompletion,
                                        ImGuiInputTextFlags_CallbackHistory, ImGuiInputTextFlags_CallbackEdit,
                                        ImGuiInputTextFlags_CallbackResize};
  for (ImGuiInputTextFlags event : others) {
    SCOPED_TRACE(event);
    std::int32_t cursor = -7;
    ImGuiInputTextCallbackData d;
    d.EventFlag = event;
    d.CursorPos = 5;
    d.UserData = &cursor;
    EXPECT_EQ(TextEditCallback(&d), 0);
    EXPECT_EQ(cursor, -7);
  }
  std::int32_t cursor = -7;
  ImGuiInputTextCallbackData d;
  d.EventFlag = ImGuiInputTextFlags_CallbackAlways;
  d.CursorPos = 5;
  // The selection ends differ from the cursor, so copying the wrong member would give 1 or 4
  // instead of 5.
  d.SelectionStart = 1;
  d.SelectionEnd = 4;
  d.UserData = &cursor;
  EXPECT_EQ(TextEditCallback(&d), 0);
  EXPECT_EQ(cursor, 5);
  d.UserData = nullptr;  // no int of the caller's: nothing to write
  EXPECT_EQ(TextEditCallback(&d), 0);
}

TEST(TextBuffers, AFieldKeepsItsCursorInBytesWhileActive) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  // Both variables live outside the frames, because the field writes to them in whichever frame it
  // is active.
  char buf[128] = "";
  std::int32_t cursor = -7;
  auto frame = [&](ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Notes", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    ImGui::InputTextMultiline("##NoteEdit", buf, sizeof buf, ImVec2(300, 100), ImGuiInputTextFlags_CallbackAlways,
                              &TextEditCallback, &cursor);
    ImGui::End();
    ImGui::Render();
  };
  // The mouse stays outside the 400 by 300 window, so the field is drawn but does not become
  // active.
  frame(ImVec2(700, 500), false);
  frame(ImVec2(700, 500), false);
  EXPECT_EQ(cursor, -7);  // not active: untouched

  // Hovering, pressing and releasing gives the field the focus, which it keeps after the release;
  // the text is empty, so its cursor is 0.
  frame(ImVec2(50, 40), false);
  frame(ImVec2(50, 40), true);
  frame(ImVec2(50, 40), false);
  EXPECT_EQ(cursor, 0);
  // The character goes in as a code point and is stored as UTF-8, so it moves the cursor by 2 and
  // the "1" after it makes 3.
  ImGui::GetIO().AddInputCharacter(0xE9);  // é, two bytes
  frame(ImVec2(50, 40), false);
  ImGui::GetIO().AddInputCharacter('1');
  frame(ImVec2(50, 40), false);
  EXPECT_STREQ(buf, "\xC3\xA9" "1");
  EXPECT_EQ(cursor, 3);
}

}  // namespace
