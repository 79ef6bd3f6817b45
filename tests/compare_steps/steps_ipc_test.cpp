/*
 * Checks how the JSON of a "steps" command becomes a typed Request or a refusal. FieldsOf picks
 * the fields out of the JSON, and Parse checks them and fills either the Request or the error
 * text. The refusals are compared word for word, so a change of wording must be made here too.
 */
#include "compare/steps/steps_ipc.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace StepsIpc;

namespace {

// Text that is not valid JSON throws in json::parse and never reaches Parse, so the requests below
// must be well formed even when they are to be refused.
bool ParseText(const std::string& text, Request& out, std::string& error) {
  const json r = json::parse(text);
  return Parse(FieldsOf(r), out, error);
}

}  // namespace

// Parse does not see the stack, so a step index is checked against the fixed range 0..5. The
// "current" of a build is checked against the steps given with it: two steps allow 0..1. Types are
// not converted, so 1.5 and true are no integers. A "by" of 0 passes the range -1..1 and needs its
// own refusal. A name of only spaces and control characters counts as empty.
TEST(StepsCommandParse, Refusals) {
  struct Case {
    const char* request;
    const char* error;
  } cases[] = {
      {R"({"action":"Build"})",
       "unknown action \"Build\" (status, build, add, find-by-name, set-current, look, rename, remove, move, clear, "
       "display, send, undo)"},
      {R"({"action":7})", "action must be a string"},
      {R"({"action":"build"})", "steps must be an array of 1 to 6 steps"},
      {R"({"action":"build","steps":[]})", "steps must be an array of 1 to 6 steps"},
      {R"({"action":"build","steps":[{"current":true},{"current":true}]})",
       "the playlist on screen can be one step only"},
      {R"({"action":"build","steps":[{"current":true},{"rows":["/a"]},{"rows":["/a"]},{"rows":["/a"]},{"rows":["/a"]},{"rows":["/a"]},{"rows":["/a"]}]})",
       "steps must be an array of 1 to 6 steps"},
      {R"({"action":"build","steps":[{"current":true},{"rows":["/a"]}],"current":6})", "current 6 is not in 0..1"},
      {R"({"action":"build","steps":[{"current":false}]})", "current must be true"},
      {R"({"action":"build","steps":[{"rows":["a"],"playlist":"b"}]})",
       "a step is one of {\"current\": true}, {\"playlist\": \"<file>\"} or {\"rows\": [...]}"},
      {R"({"action":"build","steps":[{}]})",
       "a step is one of {\"current\": true}, {\"playlist\": \"<file>\"} or {\"rows\": [...]}"},
      {R"({"action":"build","steps":[3]})", "a step must be an object"},
      {R"({"action":"build","steps":[{"playlist":""}]})", "playlist is empty"},
      {R"({"action":"build","steps":[{"rows":[]}]})", "rows must be an array of 1 to 5000 media paths"},
      {R"({"action":"build","steps":[{"rows":[""]}]})", "each row must be a media path of 1 to 4096 bytes"},
      {R"({"action":"add"})", "give \"step\""},
      {R"({"action":"move","step":1,"by":0})", "by must be -1 or 1"},
      {R"({"action":"move","step":1,"by":2})", "by 2 is not in -1..1"},
      {R"({"action":"move","step":1})", "give \"by\""},
      {R"({"action":"set-current","step":9})", "step 9 is not in 0..5"},
      {R"({"action":"set-current","step":1.5})", "step must be an integer"},
      {R"({"action":"set-current","step":true})", "step must be an integer"},
      {R"({"action":"set-current","step":4294967296})", "step 1073741824 is not in 0..5"},
      {R"({"action":"remove"})", "give \"step\""},
      {R"({"action":"send","lines":[5000],"step":1})", "each line must be an integer in 0..4999"},
      {R"({"action":"send","lines":[],"step":1})", "lines must be an array of 1 to 5000 line numbers"},
      {R"({"action":"send","lines":[1],"value":"new","step":1})", "give step or value \"new\", not both"},
      {R"({"action":"send","lines":[1],"value":"old"})", "value must be \"new\" (a new step) or absent (step)"},
      {R"({"action":"look"})", "value must be \"stack\", \"wipe\" or \"difference\""},
      {R"({"action":"look","value":"grid"})", "value must be \"stack\", \"wipe\" or \"difference\""},
      {R"({"action":"display","value":"grid"})", "value must be \"stack\" or \"layout\""},
      {R"({"action":"rename","step":0,"name":" \u0001 "})", "give a \"name\" that is not empty"},
      {R"({"action":"rename","step":0})", "give a \"name\" that is not empty"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so an error left by one request cannot pass for the next one's.
    Request r;
    std::string error;
    EXPECT_FALSE(ParseText(c.request, r, error)) << c.request;
    EXPECT_EQ(error, c.error) << c.request;
  }
  Request r;
  std::string error;
  // Built here to get exactly 65 bytes, one over the limit.
  const std::string long_name = std::string(R"({"action":"rename","step":0,"name":")") + std::string(65, 'n') + "\"}";
  EXPECT_FALSE(ParseText(long_name, r, error));
  EXPECT_EQ(error, "name is longer than 64 bytes");
}

TEST(StepsCommandParse, Accepted) {
  Request r;
  std::string error;
  // A request without an action asks for the status.
  ASSERT_TRUE(ParseText(R"({"cmd":"steps"})", r, error)) << error;
  EXPECT_EQ(r.action, Action::kStatus);
  ASSERT_TRUE(ParseText(R"({"action":"build","steps":[{"rows":["/a","/b"],"name":"Anim"},{"current":true}],"current":1})",
                        r, error))
      << error;
  EXPECT_EQ(r.action, Action::kBuild);
  ASSERT_EQ(r.steps.size(), 2u);
  EXPECT_EQ(r.steps[0].rows, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(r.steps[0].name, "Anim");
  EXPECT_TRUE(r.steps[1].current);
  EXPECT_EQ(r.current, 1);
  ASSERT_TRUE(ParseText(R"({"action":"build","steps":[{"playlist":"/p.csv"}]})", r, error));
  // The same Request held 1 from the build before. Parse must put back the default, -1 for not
  // given, or an old value would leak into the next command.
  EXPECT_EQ(r.current, -1);
  EXPECT_EQ(r.steps[0].playlist, "/p.csv");
  ASSERT_TRUE(ParseText(R"({"action":"move","step":2,"by":-1})", r, error));
  EXPECT_EQ(r.by, -1);
  ASSERT_TRUE(ParseText(R"({"action":"display","value":"layout"})", r, error));
  // Values become their place in the list of choices: "stack" comes before "layout", so this is 1,
  // and "difference" is the third look, so 2.
  EXPECT_EQ(r.display, 1);
  ASSERT_TRUE(ParseText(R"({"action":"look","value":"difference"})", r, error));
  EXPECT_EQ(r.look, 2);
  ASSERT_TRUE(ParseText(R"({"action":"send","lines":[3,1],"value":"new","name":"Fix"})", r, error));
  EXPECT_TRUE(r.new_step);
  // The lines keep the order in which they were sent.
  EXPECT_EQ(r.lines, (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(r.name, "Fix");
  ASSERT_TRUE(ParseText(R"({"action":"rename","step":0,"name":"  Keep  "})", r, error));
  // The name comes back as given, outer spaces included, so whoever uses it has to clean it.
  EXPECT_EQ(r.name, "  Keep  ");
  // A field that Parse does not know is no error.
  ASSERT_TRUE(ParseText(R"({"action":"undo","extra":1})", r, error));
  EXPECT_EQ(r.action, Action::kUndo);
}
