// The send-log window's pure parts: the button row in each state, the
// system line, the note's limits (the box's edit callback and the
// automation's note) and the "send-log" ask.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

#include "app/support/send_log_window.h"

namespace {

// Folder is offered only in the four failure states, and Send is off while sending and after a
// send. The second button reads "Don't Send" in one case alone, an idle window opened by a crash;
// once sending has begun, a crash report gets "Close" like a manual one.
TEST(SendLogButtons, RowInEachState) {
  struct Case {
    int state;
    SendLog::Reason reason;
    bool folder, send;
    int second;
    const char* label;
  };
  using R = SendLog::Reason;
  const std::vector<Case> cases = {
      {SendLog::kIdle, R::Manual, false, true, kSendLogClose, "Close"},
      {SendLog::kIdle, R::Crash, false, true, kSendLogDontSend, "Don't Send"},
      {SendLog::kSending, R::Manual, false, false, kSendLogClose, "Close"},
      {SendLog::kSending, R::Crash, false, false, kSendLogClose, "Close"},
      {SendLog::kSent, R::Manual, false, false, kSendLogClose, "Close"},
      {SendLog::kSent, R::Crash, false, false, kSendLogClose, "Close"},
      {SendLog::kTooLarge, R::Manual, true, true, kSendLogClose, "Close"},
      {SendLog::kRateLimited, R::Crash, true, true, kSendLogClose, "Close"},
      {SendLog::kServerError, R::Manual, true, true, kSendLogClose, "Close"},
      {SendLog::kOffline, R::Crash, true, true, kSendLogClose, "Close"},
  };
  for (const Case& c : cases) {
    const SendLogButtonRow row = SendLogButtonsFor(c.state, c.reason);
    SCOPED_TRACE(testing::Message() << "state " << c.state << " crash " << (c.reason == R::Crash));
    EXPECT_EQ(row.open_folder, c.folder);
    EXPECT_EQ(row.send_enabled, c.send);
    EXPECT_EQ(row.second, c.second);
    // The labels are C strings, so EXPECT_EQ would compare addresses and not the text.
    EXPECT_STREQ(row.second_label, c.label);
  }
}

TEST(SendLogSystemLine, BuildPartOnlyForThreeGroupsOfDigits) {
  // The third group is read as a number, so "0630" gives build 630, and "0000" below still gives
  // build 0 instead of dropping the part.
  EXPECT_EQ(SendLogSystemLine("1.0", "1.0.0630", "Debian 12"), "Version 1.0 (build 630) on Debian 12");
  EXPECT_EQ(SendLogSystemLine("1.0", "1.0.0000", "X"), "Version 1.0 (build 0) on X");
  EXPECT_EQ(SendLogSystemLine("1.0", "1.0", "X"), "Version 1.0 on X");
  EXPECT_EQ(SendLogSystemLine("1.0", "1.0.63a", "X"), "Version 1.0 on X");
  // Three groups are not enough: an empty one also drops the build part.
  EXPECT_EQ(SendLogSystemLine("1.0", "1..630", "X"), "Version 1.0 on X");
  EXPECT_EQ(SendLogSystemLine("1.0", "1.0.630.1", "X"), "Version 1.0 on X");
}

// Runs the box's edit callback over `text` in a buffer as large as the box's.
std::string Clamped(const std::string& text) {
  // The copy below has no bounds check, so `text` must stay under 32768 bytes for the final zero
  // to survive. The longest input here is 4003 four-byte characters, 16012 bytes.
  std::vector<char> buf(32768, '\0');
  std::memcpy(buf.data(), text.data(), text.size());
  ImGuiInputTextCallbackData data;
  data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  data.Buf = buf.data();
  data.BufSize = static_cast<int>(buf.size());
  data.BufTextLen = static_cast<int>(text.size());
  data.CursorPos = data.BufTextLen;
  EXPECT_EQ(send_log_view_detail::ClampNoteCallback(&data), 0);
  // The result is taken by BufTextLen, not up to a zero byte, so the callback must update the
  // length as well as the bytes.
  return std::string(data.Buf, static_cast<std::size_t>(data.BufTextLen));
}

std::string Times(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// The limit counts UTF-8 characters, not bytes: 4000 "é" are 8000 bytes and 4000 "😀" are 16000,
// and both stay whole. A cut by bytes would shorten them or split a character.
TEST(SendLogNote, BoxKeepsFourThousandCharactersWhole) {
  ImGuiContext* ctx = ImGui::CreateContext();
  EXPECT_EQ(Clamped(Times("a", 5000)), Times("a", 4000));
  EXPECT_EQ(Clamped(Times("é", 4001)), Times("é", 4000));
  EXPECT_EQ(Clamped(Times("😀", 4000)), Times("😀", 4000));
  EXPECT_EQ(Clamped(Times("😀", 4003)), Times("😀", 4000));
  EXPECT_EQ(Clamped("short é"), "short é");
  // The box's soft breaks are not characters of the note.
  const std::string wrapped = Times("ab\r\n", 1999) + Times("c", 10);
  // Each "ab\r\n" counts as 2, so 1999 of them make 3998, and the ten "c" bring it to 4008.
  EXPECT_EQ(SendLogNoteChars(wrapped.data(), wrapped.size()), 3998u + 10u);
  // After 3998 counted characters there is room for two "c"; the breaks stay in the text.
  EXPECT_EQ(Clamped(wrapped), Times("ab\r\n", 1999) + "cc");
  ImGui::DestroyContext(ctx);

  // The ImGui context is already gone here, so cutting the automation's note must work without
  // one.
  EXPECT_EQ(SendLogCutNote(Times("a", 5000)), Times("a", 4000));
  EXPECT_EQ(SendLogCutNote(Times("😀", 4000)).size(), 16000u);
  EXPECT_EQ(SendLogCutNote(Times("é", 4500)), Times("é", 4000));
  EXPECT_EQ(SendLogNoteChars("é", 2), 1u);
}

// include_crash has three values: -1 for absent or of a wrong type, 0 for false, 1 for true.
// has_note tells an empty note from no note. A wrong member is ignored without spoiling the
// others, and a request that is not an object reads as an empty one.
TEST(SendLogAsk, MembersOfTheRightTypeOnly) {
  using nlohmann::json;
  struct Case {
    json request;
    bool open;
    int include_crash;
    bool has_note;
    std::string note;
  };
  const std::vector<Case> cases = {
      {json::object(), false, -1, false, ""},
      {{{"open", true}, {"include_crash", false}, {"note", "hi"}}, true, 0, true, "hi"},
      {{{"include_crash", true}}, false, 1, false, ""},
      {{{"open", "yes"}, {"include_crash", "yes"}, {"note", 5}}, false, -1, false, ""},
      {{{"open", 1}, {"note", ""}}, false, -1, true, ""},
      {{{"other", true}}, false, -1, false, ""},
      {json::array({true}), false, -1, false, ""},
      {json("open"), false, -1, false, ""},
  };
  for (const Case& c : cases) {
    const SendLogIpcAsk a = SendLogParseIpcAsk(c.request);
    EXPECT_EQ(a.open, c.open) << c.request;
    EXPECT_EQ(a.include_crash, c.include_crash) << c.request;
    EXPECT_EQ(a.has_note, c.has_note) << c.request;
    EXPECT_EQ(a.note, c.note) << c.request;
  }
}

}  // namespace
