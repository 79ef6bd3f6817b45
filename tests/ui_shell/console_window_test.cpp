/*
 * Tests the console window's logic without drawing it. Log lines come through a global inbox and
 * replies through installed services; DrainConsoleInputs moves both into the model's buffer, where
 * each line gets a kind. ConsoleEnter takes the other direction, from typed line to echo, history
 * and send hook. Services, inbox and window flags are global, so the tests that install services
 * put empty ones back at the end.
 */
#include "ui/shell/console_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "ui/console_inbox.h"

namespace {

// Words count only as a whole, so "terrorism" is no error, and a negation such as "no", "0",
// "never" or "without" cancels the word it precedes. "not found" is itself a warning, and an error
// word wins over a warning word in the same line.
TEST(ConsoleClassify, WholeWordsAndTheNegatedWordSkipped) {
  const std::vector<std::pair<std::string, ConsoleKind>> cases = {
      {"no errors found", ConsoleKind::Info},
      {"0 failures", ConsoleKind::Info},
      {"Failed to open file", ConsoleKind::Error},
      {"could not open", ConsoleKind::Warning},
      {"can't open", ConsoleKind::Warning},
      {"Timed out", ConsoleKind::Warning},
      {"terrorism", ConsoleKind::Info},
      {"file not found", ConsoleKind::Warning},
      {"missing frame, then a crash", ConsoleKind::Error},
      {"--- ...", ConsoleKind::Info},
      {"never crashed without warning", ConsoleKind::Info},
  };
  for (const auto& [line, kind] : cases) EXPECT_EQ(ClassifyConsoleLogLine(line), kind) << line;
}

TEST(ConsoleReplies, IndentedJsonErrorsAndPlainText) {
  ConsoleBuffer b;
  AppendConsoleReply(b, R"({"status":"error","reason":"no"})");
  // The JSON is printed with one member per line, which gives four lines here. Keys come out
  // sorted, so "reason" precedes "status". An error status marks every line of the reply, brackets
  // included.
  ASSERT_EQ(b.lines.size(), 4u);
  EXPECT_EQ(b.lines[0].text, "{");
  EXPECT_EQ(b.lines[1].text, "  \"reason\": \"no\",");
  for (const ConsoleLine& l : b.lines) EXPECT_EQ(l.kind, ConsoleKind::ReplyError);
  AppendConsoleReply(b, "not json");
  EXPECT_EQ(b.lines.back().text, "not json");
  EXPECT_EQ(b.lines.back().kind, ConsoleKind::Reply);

  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 2498; ++i) big.push_back(i);  // 2,500 lines with the brackets
  ConsoleBuffer c;
  AppendConsoleReply(c, big.dump());
  // The first 2000 lines are kept and one notice is added for the other 2500 - 2000 = 500.
  ASSERT_EQ(c.lines.size(), 2001u);
  EXPECT_EQ(c.lines.back().text, "... 500 more lines of this reply not shown");
}

TEST(ConsoleDrain, LogLinesByKindRepliesAfterThemAndTheDroppedNotice) {
  ConsoleModel m;
  std::vector<std::string> replies = {R"({"status":"ok","cmd":"status"})"};
  ConsoleWindowServices s;
  // Taking the replies leaves the list empty, so a later drain does not show them again.
  s.take_replies = [&replies] { return std::exchange(replies, {}); };
  s.command_names = [] { return std::vector<std::string>{"seek", "play", "seek"}; };
  InstallConsoleWindowServices(s);
  // Empties the global inbox, so lines left by earlier tests cannot shift the indexes below.
  TakeConsoleInbox();
  AppendConsoleLine({"decode error\nsecond", false, "01:02:03"});
  AppendConsoleLine({"an error traced", true, "01:02:04"});
  DrainConsoleInputs(m);
  // The names are sorted and the repeated one removed, whatever order the service gives.
  EXPECT_EQ(m.command_names, (std::vector<std::string>{"play", "seek"}));
  ASSERT_GE(m.buffer.lines.size(), 4u);
  EXPECT_EQ(m.buffer.lines[0].kind, ConsoleKind::Error);
  EXPECT_EQ(m.buffer.lines[0].time, "01:02:03");
  EXPECT_EQ(m.buffer.lines[1].text, "second");
  // "second" has no error word of its own; it takes the kind of the message it was split from.
  EXPECT_EQ(m.buffer.lines[1].kind, ConsoleKind::Error);
  // The true flag makes the line Debug, even though its text contains "error".
  EXPECT_EQ(m.buffer.lines[2].kind, ConsoleKind::Debug);
  EXPECT_EQ(m.buffer.lines[3].text, "{");
  EXPECT_EQ(m.buffer.lines[3].kind, ConsoleKind::Reply);

  for (int i = 0; i < 10005; ++i) AppendConsoleLine({"line " + std::to_string(i), false, "00:00:00"});
  ConsoleModel n;
  DrainConsoleInputs(n);
  // The oldest 5 never arrived; the notice, last, takes the place of one more.
  EXPECT_EQ(n.buffer.lines.front().text, "line 6");
  EXPECT_EQ(n.buffer.lines.back().text,
            "[Console] 5 log lines dropped while the interface was not drawn (the log file has them)");
  // The installed functions refer to locals of this test and must be gone before it ends.
  InstallConsoleWindowServices({});
}

TEST(ConsoleToggle, EssentialLevelOpensAConsoleNotOpenedThere) {
  ConsoleWindowServices s;
  bool essential = false;
  s.essential_level = [&essential] { return essential; };
  InstallConsoleWindowServices(s);
  g_show_console = false;
  g_console_opened_at_essential = false;
  ToggleConsoleWindow();
  EXPECT_TRUE(g_show_console);
  EXPECT_TRUE(g_console_focus_request);
  // The level changes while the console is open, so the next toggle has to bring it up at this
  // level before another one can close it.
  essential = true;
  g_console_focus_request = false;
  ToggleConsoleWindow();  // open, but not opened at this level: opens instead
  EXPECT_TRUE(g_show_console);
  EXPECT_TRUE(g_console_opened_at_essential);
  EXPECT_TRUE(g_console_focus_request);
  ToggleConsoleWindow();
  EXPECT_FALSE(g_show_console);
  InstallConsoleWindowServices({});
  g_console_opened_at_essential = false;
  g_console_focus_request = false;
}

TEST(ConsolePanelActions, EnterEchoesMaskedKeepsMaskedAndSends) {
  ConsoleModel m;
  ConsoleViewState v;
  ConsoleHooks hooks;
  std::vector<std::string> sent;
  int saves = 0;
  hooks.send = [&sent](const std::string& r) {
    sent.push_back(r);
    return true;
  };
  hooks.history_changed = [&saves] { ++saves; };
  // The line is trimmed and masked for both the echo and the history, while the hook gets the real
  // values.
  ConsoleEnter(m, v, hooks, "  session-join {\"token\": \"abc\", \"password\": \"pw\"} ");
  ASSERT_EQ(m.buffer.lines.size(), 1u);
  EXPECT_EQ(m.buffer.lines[0].text, "> session-join {\"token\": \"***\", \"password\": \"***\"}");
  EXPECT_EQ(m.buffer.lines[0].kind, ConsoleKind::Command);
  EXPECT_EQ(m.history.entries, std::vector<std::string>{"session-join {\"token\": \"***\", \"password\": \"***\"}"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0])["password"], "pw");  // the request itself is whole
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(v.jump_to_end);

  // The answer to a question is echoed but not kept.
  ConsoleEnter(m, v, hooks, "quit");
  EXPECT_TRUE(v.prompt.pending);
  // Cleared by hand to show that ConsoleEnter asks for the focus again.
  v.focus_input = false;
  ConsoleEnter(m, v, hooks, "");
  EXPECT_EQ(m.buffer.lines.back().text, "quit not sent");
  EXPECT_EQ(m.history.entries.back(), "quit");
  // One save for "quit" itself and none for the answer.
  EXPECT_EQ(saves, 2);
  EXPECT_TRUE(v.focus_input);
  const std::size_t lines = m.buffer.lines.size();
  // With no question pending a blank line is not even echoed.
  ConsoleEnter(m, v, hooks, "   ");
  EXPECT_EQ(m.buffer.lines.size(), lines);
}

TEST(ConsolePanelActions, SelectionCopyAndClear) {
  ConsoleBuffer b;
  for (int i = 1; i <= 10; ++i) b.AppendOne(ConsoleKind::Info, "l" + std::to_string(i), "t");
  ConsoleViewState v;
  ConsoleClickLine(v, 5, true);  // Shift before any click selects the line
  EXPECT_EQ(v.sel_first, 5u);
  EXPECT_EQ(v.sel_last, 5u);
  ConsoleClickLine(v, 9, true);
  EXPECT_EQ(v.sel_first, 5u);
  EXPECT_EQ(v.sel_last, 9u);
  std::strcpy(v.filter_buf, "");
  v.filter = " L";  // trimmed, any case
  EXPECT_EQ(ConsoleCopyText(b, v), "l5\nl6\nl7\nl8\nl9\n");
  v.filter = "l1";
  EXPECT_EQ(ConsoleCopyText(b, v), "");  // nothing selected is visible
  // A plain click moves the anchor and shrinks the selection to that one line.
  ConsoleClickLine(v, 2, false);
  EXPECT_EQ(v.sel_anchor, 2u);
  EXPECT_EQ(v.sel_last, 2u);
  v.filter.clear();
  v.counter.Sync(b);
  // Clearing drops the selection and moves the start of the view past the present lines. With
  // nothing selected, copying takes all the visible lines, here just the one added afterwards.
  ConsoleClearView(b, v);
  EXPECT_EQ(v.counter.counts[2], 0u);
  EXPECT_EQ(ConsoleCopyText(b, v), "");
  b.AppendOne(ConsoleKind::Warning, "new", "t");
  v.counter.Sync(b);
  EXPECT_EQ(v.counter.counts[1], 1u);
  EXPECT_EQ(ConsoleCopyText(b, v), "new\n");
  // The switches are indexed by kind like the counts, and 1 is Warning.
  v.shown[1] = false;
  EXPECT_FALSE(ConsoleLineVisible(v, b.lines.back()));
}

}  // namespace
