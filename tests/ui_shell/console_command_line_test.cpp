/*
 * Tests what happens to a typed console line before anything is sent. ConsoleParseLine turns text
 * into a JSON request or an error. ConsoleSubmit builds on such requests and keeps a pending
 * question in ConsolePrompt, so the meaning of a line depends on the one before it. Completion and
 * the history keys edit the input text in place and use the lists held in ConsoleModel.
 */
#include "ui/shell/console_command_line.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const std::string kOneObject = "the arguments are one JSON object, e.g. seek {\"frame\": 120}";

// The result is 0 for a blank line, 1 for a request and 2 for a refusal with an error text.
TEST(ConsoleParseLine, ReadsTheThreeFormsAndRefusesTheRest) {
  struct Case {
    std::string line;
    int result;
    std::string request_or_error;
  };
  // The limits are traced by the longer cases. A refused name of 65 letters is quoted as 61 plus
  // "...", 64 in all. The line length is checked before trimming: 8191 spaces are just blank, but
  // "status" with 8186 spaces makes 8192 bytes and is refused. The error position counts from 1 at
  // the opening brace, which puts the stray closing brace of {"frame": } at byte 11.
  const std::vector<Case> cases = {
      {"  status ", 1, R"({"cmd":"status"})"},
      {"seek {\"frame\": 120}", 1, R"({"cmd":"seek","frame":120})"},
      {"seek{\"frame\":120}", 1, R"({"cmd":"seek","frame":120})"},
      {"{\"cmd\": \"seek\", \"frame\": 120}", 1, R"({"cmd":"seek","frame":120})"},
      {" \t ", 0, ""},
      {"seek 120", 2, kOneObject},
      {"seek [1]", 2, kOneObject},
      {"seek {\"cmd\": \"play\"}", 2, "leave \"cmd\" out of the object: the command is the first word"},
      {"seek {\"frame\": }", 2, "invalid JSON at byte 11 of the arguments"},
      {"{\"frame\": 1}", 2, "a request object needs a \"cmd\" string, e.g. {\"cmd\": \"status\"}"},
      {"{\"cmd\": \"\"}", 2, "a request object needs a \"cmd\" string, e.g. {\"cmd\": \"status\"}"},
      {"Status", 2, "not a command name: \"Status\" (a command is lower-case letters, digits and \"-\"; Tab lists them)"},
      {"set_tool", 2,
       "not a command name: \"set_tool\" (a command is lower-case letters, digits and \"-\"; Tab lists them)"},
      {std::string(65, 'a'), 2,
       "not a command name: \"" + std::string(61, 'a') +
           "...\" (a command is lower-case letters, digits and \"-\"; Tab lists them)"},
      {" ! ", 2, "\"!\" alone sends nothing: !<command> sends the command without asking first"},
      {std::string(8191, ' ') , 0, ""},
      {"status" + std::string(8186, ' '), 2, "the line is longer than 8191 bytes"},
  };
  for (const Case& c : cases) {
    ConsoleRequest r;
    std::string error;
    ASSERT_EQ(ConsoleParseLine(c.line, r, error), c.result) << c.line.substr(0, 80);
    if (c.result == 1) {
      // Comparing parsed values keeps key order and spacing out of the test.
      EXPECT_EQ(json::parse(r.request), json::parse(c.request_or_error)) << c.line;
      EXPECT_EQ(r.command, json::parse(c.request_or_error)["cmd"]);
    }
    if (c.result == 2) {
      EXPECT_EQ(error, c.request_or_error) << c.line.substr(0, 80);
    }
  }
  ConsoleRequest r;
  std::string error;
  // The leading "!" sets force and is not part of the command, even with a space after it.
  EXPECT_EQ(ConsoleParseLine("! quit", r, error), 1);
  EXPECT_TRUE(r.force);
  EXPECT_EQ(r.command, "quit");
}

TEST(ConsoleSubmit, AsksBeforeConfirmedCommandsAndTakesTheAnswer) {
  ConsolePrompt prompt;
  ConsoleStep s = ConsoleSubmit(prompt, "quit");
  EXPECT_EQ(s.kind, ConsoleStep::Ask);
  EXPECT_EQ(s.message,
            "quit closes the player. Send it? Type y to send, anything else to cancel (!quit sends it without asking).");
  EXPECT_TRUE(prompt.pending);
  // The answer is trimmed and matched in any case. Sending uses the request kept from the question
  // and clears the pending state.
  s = ConsoleSubmit(prompt, " YeS ");
  EXPECT_EQ(s.kind, ConsoleStep::Send);
  EXPECT_EQ(json::parse(s.request), (json{{"cmd", "quit"}}));
  EXPECT_FALSE(prompt.pending);

  ConsoleSubmit(prompt, "screenshot {\"path\": \"/tmp/a.png\"}");
  // While a question is pending an empty line is an answer, and it cancels. Further down, with
  // nothing pending, the same empty line gives None.
  s = ConsoleSubmit(prompt, "");
  EXPECT_EQ(s.kind, ConsoleStep::Cancel);
  EXPECT_EQ(s.message, "screenshot not sent");
  EXPECT_FALSE(prompt.pending);

  s = ConsoleSubmit(prompt, "!quit");
  EXPECT_EQ(s.kind, ConsoleStep::Send);
  EXPECT_FALSE(prompt.pending);
  // Refused because the argument is not a JSON object; a refusal leaves no question behind, so the
  // next lines are read afresh.
  EXPECT_EQ(ConsoleSubmit(prompt, "seek 1").kind, ConsoleStep::Refuse);
  EXPECT_EQ(ConsoleSubmit(prompt, "").kind, ConsoleStep::None);
  EXPECT_EQ(ConsoleSubmit(prompt, "status").kind, ConsoleStep::Send);
}

TEST(ConsoleCompletion, CompletesTheCommandWordAndListsChoices) {
  ConsoleModel m;
  m.command_names = {"export", "export-notes", "export-recipe", "seek", "status"};
  bool jump = false;
  std::string text;
  // The return value tells whether the text was changed. With no word to complete, all the names
  // are listed and the text stays empty.
  EXPECT_FALSE(ConsoleComplete(m, text, jump));
  EXPECT_EQ(text, "");
  EXPECT_EQ(m.buffer.lines.back().text, "5 commands: export export-notes export-recipe seek status");
  EXPECT_TRUE(jump);

  // Several names match, so the word grows to their longest common start, "export", and the
  // choices are listed too. Leading spaces are dropped.
  text = "  exp";
  EXPECT_TRUE(ConsoleComplete(m, text, jump));
  EXPECT_EQ(text, "export");
  EXPECT_EQ(m.buffer.lines.back().text, "3 commands: export export-notes export-recipe");

  // One match completes the whole word; the "!" is kept and the space after it removed.
  text = "! sta";
  EXPECT_TRUE(ConsoleComplete(m, text, jump));
  EXPECT_EQ(text, "!status");

  const std::size_t lines = m.buffer.lines.size();
  text = "seek {";
  EXPECT_FALSE(ConsoleComplete(m, text, jump));
  EXPECT_EQ(m.buffer.lines.size(), lines);  // only the command word is completed

  text = " zz";
  EXPECT_FALSE(ConsoleComplete(m, text, jump));
  EXPECT_EQ(m.buffer.lines.back().text, "no command starts with \"zz\"");
  EXPECT_EQ(m.buffer.lines.back().kind, ConsoleKind::Note);
}

// The first Up puts the unsent text aside, and Down past the newest entry brings it back. A cursor
// of -1 means the history is not being walked; a key with nowhere to go returns false.
TEST(ConsoleHistoryKeys, UpAndDownWalkTheHistoryAndComeBack) {
  ConsoleModel m;
  std::string text = "typed";
  EXPECT_FALSE(ConsoleHistoryKey(m, true, text));
  m.history.Add("one");
  m.history.Add("two");
  EXPECT_TRUE(ConsoleHistoryKey(m, true, text));
  EXPECT_EQ(text, "two");
  EXPECT_TRUE(ConsoleHistoryKey(m, true, text));
  EXPECT_EQ(text, "one");
  EXPECT_FALSE(ConsoleHistoryKey(m, true, text));  // at the oldest
  EXPECT_TRUE(ConsoleHistoryKey(m, false, text));
  EXPECT_EQ(text, "two");
  EXPECT_TRUE(ConsoleHistoryKey(m, false, text));
  EXPECT_EQ(text, "typed");
  EXPECT_EQ(m.history.cursor, -1);
  EXPECT_FALSE(ConsoleHistoryKey(m, false, text));
}

}  // namespace
