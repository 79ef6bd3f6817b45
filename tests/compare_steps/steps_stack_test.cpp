/*
 * Checks the stack of steps, where each step is a list of media rows and rows at the same index
 * form a line. Stacks are built with AddStep or FillFromShotSteps and then renamed, moved, sent to
 * and undone. Two indexes must follow their steps through this: current is the step shown, and
 * clock is the one holding the playlist on screen, or -1. A refused call has to say why and leave
 * the stack as it was. Align compares the steps line by line and records the content_generation it
 * read.
 */
#include "compare/steps/steps_stack.h"

#include <gtest/gtest.h>

using namespace StepsStack;

namespace {

// The row's name comes from its path, and Align reads shot tokens from it. An empty path makes a
// line without media. The source matters as well: "current" is what makes AddStep set the clock.
Step MakeStep(const std::string& name, std::vector<std::string> paths, const std::string& source = "api") {
  Step s{name, source, {}};
  for (const std::string& p : paths) s.rows.push_back(Row{p, FileName(p), 10, 1});
  return s;
}

std::vector<std::string> NamesOf(const Stack& s) {
  std::vector<std::string> out;
  for (const Step& st : s.steps) out.push_back(st.name);
  return out;
}

}  // namespace

TEST(StepsStackModel, AddRefusesBeyondTheLimitsAndLeavesTheStackAlone) {
  Stack s;
  std::string err;
  // Six equal names fill the stack to its limit and get numbered on the way.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(AddStep(s, MakeStep("S", {"/a.mov"}), err)) << err;
  EXPECT_EQ(NamesOf(s), (std::vector<std::string>{"S", "S 2", "S 3", "S 4", "S 5", "S 6"}));
  const std::uint64_t g = s.generation;
  EXPECT_FALSE(AddStep(s, MakeStep("x", {"/a.mov"}), err));
  EXPECT_EQ(err, "a stack holds 6 steps at most");
  EXPECT_EQ(s.steps.size(), 6u);
  EXPECT_EQ(s.generation, g);

  Stack t;
  EXPECT_FALSE(AddStep(t, MakeStep("Empty", {}), err));
  EXPECT_EQ(err, "the playlist of step \"Empty\" has no row");
  Step big = MakeStep("Big", {});
  // One row over the limit is refused, and the same step cut to exactly 5000 is accepted below.
  big.rows.resize(5001, Row{"/a", "a", 1, 1});
  EXPECT_FALSE(AddStep(t, big, err));
  EXPECT_EQ(err, "a step holds 5000 rows at most (5001 given)");
  big.rows.resize(5000);
  EXPECT_TRUE(AddStep(t, big, err));
}

// Names lose control characters and outer spaces and are then compared without case. " LAYOUT "
// becomes "LAYOUT 3" because "layout" and "Layout 2" are both taken. A name with nothing left
// becomes "Step" and its place in the stack, here 4.
TEST(StepsStackModel, NamesAreCleanedAndMadeUnique) {
  Stack s;
  std::string err;
  ASSERT_TRUE(AddStep(s, MakeStep("layout", {"/a"}), err));
  ASSERT_TRUE(AddStep(s, MakeStep("Layout", {"/a"}), err));
  ASSERT_TRUE(AddStep(s, MakeStep(" LAYOUT ", {"/a"}), err));
  ASSERT_TRUE(AddStep(s, MakeStep("\x01\x7f  ", {"/a"}), err));
  EXPECT_EQ(NamesOf(s), (std::vector<std::string>{"layout", "Layout 2", "LAYOUT 3", "Step 4"}));

  // A 64-byte clash keeps 62 bytes and " 2"; a cut inside a character drops it.
  Stack u;
  const std::string long_name(64, 'a');
  ASSERT_TRUE(AddStep(u, MakeStep(long_name, {"/a"}), err));
  ASSERT_TRUE(AddStep(u, MakeStep(long_name, {"/a"}), err));
  EXPECT_EQ(u.steps[1].name, std::string(62, 'a') + " 2");
  const std::string wide = std::string(61, 'b') + "\xC3\xA9" + "b";  // 64 bytes, é at 61..62
  ASSERT_TRUE(AddStep(u, MakeStep(wide, {"/a"}), err));
  ASSERT_TRUE(AddStep(u, MakeStep(wide, {"/a"}), err));
  // The suffix leaves room for 62 bytes, which would end after the first byte of é. That byte goes
  // too, leaving 61 bytes and " 2", 63 in all.
  EXPECT_EQ(u.steps[3].name, std::string(61, 'b') + " 2");
  EXPECT_LE(u.steps[3].name.size(), 64u);

  std::string reason;
  EXPECT_FALSE(RenameStep(s, 9, "x", reason));
  EXPECT_EQ(reason, "no step 9");
  EXPECT_FALSE(RenameStep(s, 0, " \x02 ", reason));
  EXPECT_EQ(reason, "a step's name cannot be empty");
  EXPECT_TRUE(RenameStep(s, 0, "layout", reason));  // its own name is no clash
  EXPECT_EQ(s.steps[0].name, "layout");
  // This clashes with "Step 4" despite the case, so it gets a number as well.
  EXPECT_TRUE(RenameStep(s, 0, "step 4", reason));
  EXPECT_EQ(s.steps[0].name, "step 4 2");
}

TEST(StepsStackModel, OnlyOneStepHoldsThePlaylistOnScreen) {
  Stack s;
  std::string err;
  ASSERT_TRUE(AddStep(s, MakeStep("Other", {"/a"}), err));
  ASSERT_TRUE(AddStep(s, MakeStep("Live", {"/a"}, "current"), err));
  EXPECT_EQ(s.clock, 1);
  // Adding a step does not change which one is shown.
  EXPECT_EQ(s.current, 0);
  EXPECT_FALSE(AddStep(s, MakeStep("Again", {"/a"}, "current"), err));
  EXPECT_EQ(err, "the playlist on screen is already step \"Live\"");
  // Removing the step that holds the playlist frees that role, so another "current" step can be
  // added after it.
  ASSERT_TRUE(RemoveStep(s, 1));
  EXPECT_EQ(s.clock, -1);
  ASSERT_TRUE(AddStep(s, MakeStep("Again", {"/a"}, "current"), err));
  EXPECT_EQ(s.clock, 1);
}

TEST(StepsStackModel, MoveAndRemoveKeepCurrentAndClockOnTheirSteps) {
  Stack s;
  std::string err;
  // B is the "current" step, so the clock starts at 1.
  for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(AddStep(s, MakeStep(n, {"/a"}, n[0] == 'B' ? "current" : "api"), err));
  s.current = 2;
  // A step moves by exactly one place, up or down, and not past either end.
  for (int bad : {0, 2, -2}) EXPECT_FALSE(MoveStep(s, 1, bad));
  EXPECT_FALSE(MoveStep(s, 0, -1));
  EXPECT_FALSE(MoveStep(s, 2, 1));
  EXPECT_FALSE(MoveStep(s, -1, 1));
  const std::uint64_t cg = s.content_generation;
  // B and C change places, so the clock follows B from 1 to 2 and current follows C from 2 to 1.
  ASSERT_TRUE(MoveStep(s, 1, 1));
  EXPECT_EQ(NamesOf(s), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(s.clock, 2);
  EXPECT_EQ(s.current, 1);
  // The order of the steps shows in the line marks, so a move must make an earlier alignment out
  // of date.
  EXPECT_GT(s.content_generation, cg);

  EXPECT_FALSE(RemoveStep(s, 3));
  s.current = 2;
  ASSERT_TRUE(RemoveStep(s, 2));  // the shown last step: the new last one is shown
  EXPECT_EQ(s.current, 1);
  EXPECT_EQ(s.clock, -1);
  ASSERT_TRUE(RemoveStep(s, 0));
  ASSERT_TRUE(RemoveStep(s, 0));
  // An empty stack keeps current at 0, so code that reads steps[current] has to check for steps
  // first.
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.clock, -1);
}

// A token is "sh" followed by digits, in any case, returned in lower case. A letter before it
// rules it out, as in "ash010", but a digit does not, as in "3sh12". The search goes on after a
// failed try: "x_shx12_sh7" gives "sh7".
TEST(StepsStackModel, ShotTokens) {
  struct Case {
    const char* text;
    const char* token;
  } cases[] = {{"sq010_SH0040_comp", "sh0040"}, {"sh010", "sh010"}, {"ash010", ""}, {"sq_sh_comp", ""},
               {"x_shx12_sh7", "sh7"},      {"3sh12", "sh12"},   {"sh", ""},      {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ShotToken(c.text), c.token) << c.text;
}

TEST(StepsStackModel, AlignmentMarksDifferingAndMissingLines) {
  Stack empty;
  const Alignment none = Align(empty);
  EXPECT_EQ(none.lines, 0);
  EXPECT_TRUE(none.marks.empty());

  Stack s;
  std::string err;
  ASSERT_TRUE(AddStep(s, MakeStep("Layout", {"/l/sq_sh010.mov", "/l/sq_sh020.mov", "/l/sq_sh030.mov"}), err));
  Step comp = MakeStep("Comp", {"/c/SQ_SH10.mov", "/c/sq_sh025.mov", "", "/c/sh040.mov", "/c/sh050.mov"});
  comp.rows[1].name = "";  // the file name is read then
  ASSERT_TRUE(AddStep(s, comp, err));
  const Alignment a = Align(s);
  EXPECT_EQ(a.lines, 5);
  EXPECT_EQ(a.differing, 1);
  EXPECT_EQ(a.missing, 3);
  // Comparing this number with the stack's shows whether an alignment still fits it.
  EXPECT_EQ(a.generation, s.content_generation);
  ASSERT_EQ(a.marks.size(), 4u);
  // Marks store lines from 0, while the text counts from 1.
  EXPECT_EQ(a.marks[0].line, 1);
  EXPECT_EQ(a.marks[0].tokens, (std::vector<std::string>{"sh020", "sh025"}));
  EXPECT_EQ(LineMarkText(s, a, 0), "");
  EXPECT_EQ(LineMarkText(s, a, 1), "Line 2: sh020 / sh025 differ");
  EXPECT_EQ(LineMarkText(s, a, 2), "Line 3: missing in Comp");
  EXPECT_EQ(LineMarkText(s, a, 3), "Line 4: missing in Layout");
  EXPECT_EQ(LineMarkText(s, a, 4), "Line 5: missing in Layout");

  // A line that differs and misses.
  ASSERT_TRUE(AddStep(s, MakeStep("Anim", {"/a/x.mov", "/a/y.mov", "/a/z.mov", "/a/sh041.mov"}), err));
  s.steps[0].rows.push_back(Row{"/l/sh040.mov", "sh040", 1, 1});
  const Alignment b = Align(s);
  // Layout and Comp both have sh040, which is listed once.
  EXPECT_EQ(LineMarkText(s, b, 3), "Line 4: sh040 / sh041 differ");
  EXPECT_EQ(LineMarkText(s, b, 4), "Line 5: missing in Layout, Anim");
  // Only the path is cleared. The row still has its name, but without a path it counts as missing.
  s.steps[1].rows[3].path.clear();
  EXPECT_EQ(LineMarkText(s, Align(s), 3), "Line 4: sh040 / sh041 differ; missing in Comp");
}

// Rows that name a step must all name the same one, and rows without a step word are ignored. The
// word may come from the path or, when that is empty, from the name.
TEST(StepsStackModel, SharedStepWordAndDefaultNames) {
  const auto syn = ShotSteps::DefaultSynonyms();
  std::vector<Row> lay = {{"/x/sq010_sh020_lay_v003.mov", "", 0, 1}, {"", "sq010-sh030-layout.mov", 0, 1},
                          {"/x/sq010_sh040_v001.mov", "", 0, 1}};
  EXPECT_EQ(SharedStepWord(lay, syn), "Layout");
  // A single row naming another step is enough to leave no shared word.
  lay.push_back({"/x/sh050_comp.mov", "", 0, 1});
  EXPECT_EQ(SharedStepWord(lay, syn), "");
  EXPECT_EQ(SharedStepWord({{"/x/a.mov", "", 0, 1}}, syn), "");
  // The shared word wins over the playlist's file name, and the folder is split off at backslashes
  // too.
  EXPECT_EQ(DefaultStepName({{"C:\\x\\sh1_cmp.mov", "", 0, 1}}, "/p/list.otio", syn, 3), "Comp");
  // Only the last extension is cut, and a leading dot, as in ".hidden", does not start one.
  EXPECT_EQ(DefaultStepName({{"/x/a.mov", "", 0, 1}}, "/p/dailies.v2.csv", syn, 3), "dailies.v2");
  EXPECT_EQ(DefaultStepName({{"/x/a.mov", "", 0, 1}}, "/p/.hidden", syn, 3), ".hidden");
  // With neither a shared word nor a file name, the number passed in makes the name.
  EXPECT_EQ(DefaultStepName({{"/x/a.mov", "", 0, 1}}, "", syn, 3), "Step 3");
}

// The playlist always gets a step, named after its rows' own step or "Step 1" without one. Other
// steps come from the names found, and at least one is needed. With eight names and H as the
// playlist's own, A to E take five places and H the sixth, so F and G are left out and left_out is
// 2.
TEST(StepsStackModel, FillFromTheStepsFoundByName) {
  const std::vector<Row> playlist = {{"/p/sh010_anim.mov", "sh010", 0, 1}, {"/p/sh020_anim.mov", "sh020", 0, 1},
                                     {"/p/sh030_anim.mov", "sh030", 0, 1}};
  struct Case {
    const char* what;
    std::vector<std::string> row_steps;
    std::vector<std::vector<FoundStep>> found;
    bool ok;
    std::string error;
    std::vector<std::string> names;
    int left_out;
  } cases[] = {
      {"nothing found", {"", "", ""}, {{}, {}, {}}, false, "no shot of the playlist has steps found by name", {}, 0},
      {"only the own step",
       {"Anim", "Anim", ""},
       {{{"Anim", "/a1", "a1", 0, 1}}, {{"Anim", "/a2", "a2", 0, 1}}, {}},
       false,
       "only one step (Anim) was found by name",
       {},
       0},
      {"own step and comp",
       {"Anim", "Anim", "Anim"},
       {{{"Anim", "/a1", "a1", 0, 1}, {"Comp", "/c1", "c1", 0, 1}},
        {{"Anim", "/a2", "a2", 0, 1}, {"Comp", "/c2", "c2", 0, 1}},
        {{"Anim", "/a3", "a3", 0, 1}}},
       true,
       "",
       {"Anim", "Comp"},
       0},
      {"no own step: the playlist comes first",
       {"", "", ""},
       {{{"Layout", "/l1", "l1", 0, 1}}, {{"Comp", "/c2", "c2", 0, 1}}, {}},
       true,
       "",
       {"Step 1", "Comp", "Layout"},
       0},
      {"eight names, the own step last",
       {"H", "H", "H"},
       {{{"A", "/1", "1", 0, 1}, {"B", "/1", "1", 0, 1}, {"C", "/1", "1", 0, 1}, {"D", "/1", "1", 0, 1},
         {"E", "/1", "1", 0, 1}, {"F", "/1", "1", 0, 1}, {"G", "/1", "1", 0, 1}, {"H", "/1", "1", 0, 1}},
        {},
        {}},
       true,
       "",
       {"A", "B", "C", "D", "E", "H"},
       2},
      {"counts differ", {"", ""}, {{}, {}, {}}, false, "the steps found are for 3 rows, the playlist has 3", {}, 0},
  };
  for (const Case& c : cases) {
    const FillResult r = FillFromShotSteps(playlist, c.row_steps, c.found);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(NamesOf(r.stack), c.names) << c.what;
    EXPECT_EQ(r.left_out, c.left_out) << c.what;
    if (r.ok) {
      // The playlist's own step is the one shown at first, and it has all of the playlist's rows.
      EXPECT_EQ(r.stack.current, r.stack.clock) << c.what;
      EXPECT_EQ(r.stack.steps[static_cast<std::size_t>(r.stack.clock)].rows.size(), playlist.size()) << c.what;
    }
  }
  // The found step whose versions stop early keeps only its rows up to the last with media.
  const FillResult r = FillFromShotSteps(playlist, {"Anim", "Anim", "Anim"},
                                         {{{"Comp", "/c1", "c1", 0, 1}}, {{"Comp", "/c2", "c2", 0, 1}}, {}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.stack.steps[1].source, "found by name");
  EXPECT_EQ(r.stack.steps[1].rows.size(), 2u);
  EXPECT_EQ(r.stack.steps[0].source, "current");
}

TEST(StepsStackModel, SendsAreCheckedPlacedAndTakenBack) {
  Stack s;
  std::string err;
  ASSERT_TRUE(AddStep(s, MakeStep("Live", {"/p0", "/p1"}, "current"), err));
  ASSERT_TRUE(AddStep(s, MakeStep("Comp", {"/c0", "/c1", "/c2"}), err));
  struct Refusal {
    int step;
    std::vector<SentRow> rows;
    const char* error;
  } refusals[] = {
      {0, {{0, "/x", "x", 1, 1}}, "\"Live\" is the playlist on screen"},
      {7, {{0, "/x", "x", 1, 1}}, "no step 7"},
      {1, {{0, "", "x", 1, 1}}, "no row with media to send"},
      {1, {{5000, "/x", "x", 1, 1}}, "line 5001 is out of range"},
  };
  for (const Refusal& r : refusals) {
    const std::uint64_t g = s.content_generation;
    const SendResult res = SendRowsToStep(s, r.step, r.rows, nullptr);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, r.error);
    EXPECT_EQ(s.content_generation, g);
  }
  SendUndo undo;
  SendResult res = SendRowsToStep(s, 1, {{10, "/n10", "n10", 5, 1}, {1, "/n1", "n1", 5, 1}, {1, "/n1b", "n1b", 5, 1}}, &undo);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.filled, 1);
  EXPECT_EQ(res.replaced, 1);
  ASSERT_EQ(s.steps[1].rows.size(), 11u);
  EXPECT_EQ(s.steps[1].rows[1].path, "/n1");  // the first row for a line wins
  for (int l = 3; l < 10; ++l) EXPECT_TRUE(s.steps[1].rows[static_cast<std::size_t>(l)].path.empty());
  EXPECT_TRUE(SendUndoApplies(s, undo));
  // The undo is tried on a copy because s must keep the sent rows for the next check.
  Stack copy = s;
  ASSERT_TRUE(UndoSend(copy, undo));
  // Undo also takes back the growth, from 11 rows to the 3 there were.
  EXPECT_EQ(copy.steps[1].rows.size(), 3u);
  EXPECT_EQ(copy.steps[1].rows[1].path, "/c1");
  // Another send over one of those lines: the first can no longer be taken back.
  ASSERT_TRUE(SendRowsToStep(s, 1, {{1, "/other", "o", 1, 1}}, nullptr).ok);
  EXPECT_FALSE(SendUndoApplies(s, undo));
  EXPECT_FALSE(UndoSend(s, undo));

  SendUndo made;
  res = SendRowsToNewStep(s, {{0, "/z", "z", 1, 1}}, "comp", &made);
  ASSERT_TRUE(res.ok);
  // A new step made by a send gets a unique name by the same rule: "comp" clashes with "Comp".
  EXPECT_EQ(s.steps[2].name, "comp 2");
  EXPECT_EQ(s.steps[2].source, "sent");
  EXPECT_TRUE(made.new_step);
  // Undoing a send that made a step removes the whole step.
  ASSERT_TRUE(UndoSend(s, made));
  EXPECT_EQ(s.steps.size(), 2u);
  // Four more steps bring the stack from two to its limit of six.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(AddStep(s, MakeStep("F", {"/f"}), err));
  res = SendRowsToNewStep(s, {{0, "/z", "z", 1, 1}}, "more", nullptr);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.error, "the stack is full: a stack holds 6 steps at most");
}
