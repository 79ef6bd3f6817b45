// Note ranges: validity, bands on a strip, labels, content keys and the
// stepping between frames that carry drawings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "review/note_range.h"

namespace {

TEST(NoteRange, ValidityAndReadingFromAFile) {
  struct Case {
    const char* json;
    int32_t in, out;
  };
  // A missing note_out means a single frame, so 7 alone reads as 7 to 7. Bad input gives -1, -1 as
  // a pair, never half a range. The top frame 10000000 is included, and a number written as a
  // string is not converted.
  const std::vector<Case> cases = {
      {R"({"note_in": 10, "note_out": 20})", 10, 20},
      {R"({"note_in": 12, "note_out": 12})", 12, 12},
      {R"({"note_in": 7})", 7, 7},
      {R"({"note_in": 20, "note_out": 10})", -1, -1},
      {R"({"note_in": -3, "note_out": 10})", -1, -1},
      {R"({"note_in": -1})", -1, -1},
      {R"({"note_in": 0, "note_out": 10000001})", -1, -1},
      {R"({"note_in": 0, "note_out": 10000000})", 0, 10000000},
      {R"({"note_in": "10", "note_out": 20})", -1, -1},
      {R"({})", -1, -1},
  };
  for (const Case& c : cases) {
    const NoteRange r = NoteRange::FromVplJson(nlohmann::json::parse(c.json));
    EXPECT_EQ(r.note_in, c.in) << c.json;
    EXPECT_EQ(r.note_out, c.out) << c.json;
  }
  EXPECT_FALSE((NoteRange{-1, -1}.Usable()));
  // Frame 0 is a real frame; -1 is what stands for no range.
  EXPECT_TRUE((NoteRange{0, 0}.Usable()));
}

TEST(NoteRange, BandOnAStrip) {
  struct Case {
    const char* name;
    NoteRange r;
    int64_t frames;
    float min_width;
    bool valid;
    float left, right;
  };
  // A frame is 1000 / 100 = 10 wide and the last frame is included, so 10 to 20 spans 100 to 21 *
  // 10 = 210. For 90 to 99 the width of 100 is raised to 150 and the band moved back to end at
  // 1000, giving 850.
  const std::vector<Case> cases = {
      {"one frame", {0, 0}, 100, 0.0f, true, 0.0f, 10.0f},
      {"widened then shifted inside", {0, 0}, 100, 12.0f, true, 0.0f, 12.0f},
      {"clamped at the end", {95, 200}, 100, 0.0f, true, 950.0f, 1000.0f},
      {"widened then pushed back", {90, 99}, 100, 150.0f, true, 850.0f, 1000.0f},
      {"ten to twenty", {10, 20}, 100, 0.0f, true, 100.0f, 210.0f},
      {"starts past the end", {100, 120}, 100, 0.0f, false, 0.0f, 0.0f},
      {"no range", {-1, -1}, 100, 0.0f, false, 0.0f, 0.0f},
      {"no frames", {0, 5}, 0, 0.0f, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const NoteRange::Band b = NoteRange::BandFor(c.r, c.frames, 0.0f, 1000.0f, c.min_width);
    EXPECT_EQ(b.valid, c.valid) << c.name;
    EXPECT_FLOAT_EQ(b.left, c.left) << c.name;
    EXPECT_FLOAT_EQ(b.right, c.right) << c.name;
  }
  const NoteRange::Band moved = NoteRange::BandFor({10, 20}, 100, 50.0f, 1000.0f, 0.0f);
  EXPECT_FLOAT_EQ(moved.left, 150.0f) << "the strip's left edge counts";
  EXPECT_TRUE(NoteRange::BandFor({1, 2}, 100, 0.0f, 0.0f, 0.0f).valid == false) << "no width";
}

TEST(NoteRange, LabelsAndContentKeys) {
  EXPECT_EQ(NoteRange::Label(12, 12), "12");
  EXPECT_EQ(NoteRange::Label(12, 30), "12-30");
  // A reversed pair falls back to the first number, not to a swapped range.
  EXPECT_EQ(NoteRange::Label(30, 12), "30");
  EXPECT_EQ(NoteRange::Label(1010, 1020), "1010-1020");
  EXPECT_EQ(NoteRange::ContentKey("Fix the key", {}), "Fix the key");
  // The control character 0x1F keeps the note's text apart from the range, so changing either one
  // changes the key.
  EXPECT_EQ(NoteRange::ContentKey("Fix the key", {10, 20}), std::string("Fix the key\x1f") + "range 10-20");
  EXPECT_NE(NoteRange::ContentKey("Fix", {10, 20}), NoteRange::ContentKey("Fix", {10, 21}));
  EXPECT_EQ(NoteRange::ContentKey("Fix", {20, 10}), "Fix") << "a broken range adds nothing";
}

TEST(NoteRange, AnnotatedFramesAndTheirStepping) {
  FrameAnnotationMap m;
  AnnotationStroke s;
  s.points = {{0.1f, 0.1f, 1.0f}};
  for (int f : {20, 3, 10, 150, -2}) m[f].strokes = {s};
  m[7] = FrameAnnotation{};  // erased
  // Without a media length the frames -2 and 150 stay in; frame 7 is left out because its entry
  // has no strokes.
  EXPECT_EQ(MediaNoteFrames(m), (std::vector<int64_t>{-2, 3, 10, 20, 150}));
  std::vector<int64_t> listed;
  AppendAnnotatedFrames(m, 100, listed);
  // Sorted so that the comparison does not depend on the order of appending.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<int64_t>{3, 10, 20})) << "only frames inside the media";
  // The range start -1 is dropped and its end 20 merges with the drawing on frame 20.
  const std::vector<int64_t> targets = BuildNoteTargetFrames(-1, 20, 100, listed);
  EXPECT_EQ(targets, (std::vector<int64_t>{3, 10, 20}));
  EXPECT_EQ(BuildNoteTargetFrames(0, 99, 100, {50, 50, 120}), (std::vector<int64_t>{0, 50, 99}));
  struct Step {
    int64_t from;
    bool forward;
    int64_t want;
  };
  // Steps go to the next target strictly before or after, without wrapping. Past either end the
  // nearest target wins, even against the direction: back from 2 gives 3, and forward from 25
  // gives 20.
  for (const Step& st : std::vector<Step>{{7, true, 10}, {20, true, 20}, {2, false, 3}, {10, false, 3},
                                          {3, false, 3}, {25, true, 20}, {15, false, 10}, {10, true, 20}})
    EXPECT_EQ(NavigateNoteFrame(st.from, st.forward, targets), st.want) << st.from << (st.forward ? " forward" : " back");
  // With no targets the position stays where it was.
  EXPECT_EQ(NavigateNoteFrame(5, true, {}), 5);
}

}  // namespace
