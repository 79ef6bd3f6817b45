/*
 * Tests the data behind the console, without drawing. ConsoleBuffer holds capped lines with rising
 * ids, and ConsoleKindCounter follows those ids to keep its counts in step through Sync.
 * ConsoleHistory holds the entered commands, which are filtered on their way to and from the
 * session JSON. Masking and ConsoleApplyStep cover what may be shown of a line and what is logged
 * when it is not sent.
 */
#include "ui/shell/console_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

TEST(ConsoleBuffer, CutsLongLinesOnAWholeCharacter) {
  ConsoleBuffer b;
  std::string e;
  // Each character is 2 bytes, 3000 in all, over the 2048 limit. Less 3 for the dots leaves 2045,
  // which would split a character, so 2044 bytes are kept and the line ends up 2047 long.
  for (int i = 0; i < 1500; ++i) e += "\xC3\xA9";
  b.AppendOne(ConsoleKind::Info, e, "10:00:00");
  EXPECT_EQ(b.lines.back().text.size(), 2047u);
  EXPECT_EQ(b.lines.back().text.substr(2044), "...");
  EXPECT_EQ(b.lines.back().text.substr(0, 2044), e.substr(0, 2044));
  b.AppendOne(ConsoleKind::Info, std::string(2048, 'a'), "10:00:00");
  EXPECT_EQ(b.lines.back().text, std::string(2048, 'a'));
  // Only one trailing carriage return is removed.
  b.AppendOne(ConsoleKind::Info, "x\r\r", "10:00:00");
  EXPECT_EQ(b.lines.back().text, "x\r");
}

TEST(ConsoleBuffer, AppendSplitsLinesAndDropsTheOldestAtTheCap) {
  ConsoleBuffer b;
  b.max_lines = 3;
  // The final newline starts one more, empty line, so this makes three lines with ids 1 to 3. The
  // next append gets id 4 and pushes out id 1.
  b.Append(ConsoleKind::Note, "a\nb\n");
  ASSERT_EQ(b.lines.size(), 3u);
  EXPECT_EQ(b.lines[2].text, "");
  EXPECT_EQ(b.lines[0].time, b.lines[2].time);
  b.Append(ConsoleKind::Note, "c");
  EXPECT_EQ(b.lines.front().id, 2u);
  EXPECT_EQ(b.lines.back().id, 4u);
  EXPECT_EQ(b.next_id, 5u);
}

TEST(ConsoleKindCounter, FollowsAddedAndDroppedLinesFromItsClearPoint) {
  ConsoleBuffer b;
  b.max_lines = 4;
  ConsoleKindCounter c;
  b.AppendOne(ConsoleKind::Error, "e", "t");
  b.AppendOne(ConsoleKind::Reply, "r", "t");
  b.AppendOne(ConsoleKind::InputError, "w", "t");
  // Counts change only on Sync, which has to be called after the buffer does.
  c.Sync(b);
  EXPECT_EQ(c.counts[0], 1u);
  EXPECT_EQ(c.counts[4], 2u);  // kinds above Command count as commands
  b.AppendOne(ConsoleKind::Info, "i", "t");
  b.AppendOne(ConsoleKind::Info, "j", "t");  // drops line 1, the error
  c.Sync(b);
  EXPECT_EQ(c.counts[0], 0u);
  EXPECT_EQ(c.counts[2], 2u);
  EXPECT_EQ(c.mirror.size(), 4u);
  // The clear point is an inclusive line id. Ids 2 to 5 remain, and only id 5, the second Info
  // line, still counts. Setting the field changes no count until Recount.
  c.counted_from = 5;
  c.Recount();
  EXPECT_EQ(c.counts[2], 1u);
  EXPECT_EQ(c.counts[4], 0u);
}

TEST(ConsoleHistory, TrimsSkipsRepeatsAndKeepsTheNewest) {
  ConsoleHistory h;
  // Add ends any walk through the history, even when the blank line itself is not kept.
  h.cursor = 3;
  h.Add("   ");
  EXPECT_TRUE(h.entries.empty());
  EXPECT_EQ(h.cursor, -1);
  h.Add("status");
  h.Add("  status \t");
  EXPECT_EQ(h.entries, std::vector<std::string>{"status"});
  // With "status" that makes 102 entries against a cap of 100, so "status" and "seek 0" drop out.
  for (int i = 0; i < 101; ++i) h.Add("seek " + std::to_string(i));
  EXPECT_EQ(h.entries.size(), 100u);
  EXPECT_EQ(h.entries.front(), "seek 1");
}

TEST(ConsoleHistory, TheSessionKeepsNoSecretsNoForcedLinesNoControls) {
  ConsoleHistory h;
  for (const char* line : {"status", "!quit", "login {\"Password\": \"x\"}", "send recipient", "tab\there",
                           "join eyJhbGciOiJIUzI1"})
    h.Add(line);
  // Put in directly, so the control character reaches the session filter without passing through
  // Add. A tab, by contrast, is kept.
  h.entries.push_back("bell\x07");
  EXPECT_EQ(ConsoleSessionToJson(h), (json{{"history", {"status", "tab\there"}}}));

  // A history that is not an array empties the list, and in an array the items that are not
  // strings are skipped. Of 150 entries the newest 100 stay, "seek 50" to "seek 149".
  ConsoleSessionFromJson(json{{"history", "status"}}, h);
  EXPECT_TRUE(h.entries.empty());
  ConsoleSessionFromJson(json{{"history", {1, "status", nullptr}}}, h);
  EXPECT_EQ(h.entries, std::vector<std::string>{"status"});
  json many = json::array();
  for (int i = 0; i < 150; ++i) many.push_back("seek " + std::to_string(i));
  ConsoleSessionFromJson(json{{"history", many}}, h);
  ASSERT_EQ(h.entries.size(), 100u);
  EXPECT_EQ(h.entries.front(), "seek 50");
  EXPECT_EQ(h.cursor, -1);
}

TEST(ConsoleMasking, SecretMembersAndTokensNeverShow) {
  // Member names match whole and in any case, so "keys" and "monkey" stay as they are. A string
  // value keeps its quotes around the stars, other values are replaced whole. The value's end is
  // found by reading the JSON: an escaped quote, or a brace inside a string, does not end it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(login {"user": "ann", "password": "hunter2"})", R"(login {"user": "ann", "password": "***"})"},
      {R"({"cmd":"x","passwd":"a\"b","code":123456})", R"({"cmd":"x","passwd":"***","code":***})"},
      {R"(x {"Secret": {"a": [1, "}"]}, "n": 1})", R"(x {"Secret": ***, "n": 1})"},
      {R"(export {"recipient": "Jo Smith", "key" : true})", R"(export {"recipient": "***", "key" : ***})"},
      {R"(s {"keys": "kept", "monkey": "kept"})", R"(s {"keys": "kept", "monkey": "kept"})"},
      {R"(join {"url": "wss://h/?t=abc"})", R"(join {"url": "wss://h/?t=[redacted]"})"},
      {"status", "status"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ConsoleMaskSecrets(in), out) << in;
}

TEST(ConsoleApplyStep, SaysWhyALineWasNotSent) {
  ConsoleModel m;
  ConsoleHooks hooks;
  std::vector<std::string> sent;
  ConsoleStep send{ConsoleStep::Send, "seek", "{\"cmd\":\"seek\"}", ""};
  ConsoleApplyStep(m, hooks, send);  // no hook
  hooks.send = [&sent](const std::string& r) {
    sent.push_back(r);
    // The request is already in the list here, so the first call returns true and the second
    // false.
    return sent.size() < 2;
  };
  ConsoleApplyStep(m, hooks, send);
  ConsoleApplyStep(m, hooks, send);  // refused by the dispatcher
  ConsoleApplyStep(m, hooks, {ConsoleStep::Refuse, "", "", "bad"});
  ConsoleApplyStep(m, hooks, {ConsoleStep::Ask, "quit", "", "ask?"});
  // The accepted send adds no line. The four are the send without a hook, the one turned down, the
  // Refuse and the Ask.
  ASSERT_EQ(m.buffer.lines.size(), 4u);
  EXPECT_EQ(m.buffer.lines[0].text, "seek not sent: too many requests are waiting for the dispatcher");
  EXPECT_EQ(m.buffer.lines[0].kind, ConsoleKind::InputError);
  EXPECT_EQ(m.buffer.lines[1].kind, ConsoleKind::InputError);
  EXPECT_EQ(m.buffer.lines[2].kind, ConsoleKind::InputError);
  EXPECT_EQ(m.buffer.lines[3].kind, ConsoleKind::Note);
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
