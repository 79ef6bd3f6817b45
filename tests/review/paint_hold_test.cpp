// Held drawings: which frames hold strokes over later frames, and which
// strokes show on a frame.
#include <gtest/gtest.h>

#include "review/paint_hold.h"

namespace {

AnnotationStroke Held(const std::string& text, int hold) {
  AnnotationStroke s;
  s.type = 1;
  s.text = text;
  s.hold = hold;
  s.points.push_back({});
  return s;
}

std::string Texts(const std::vector<AnnotationStroke>& v) {
  std::string out;
  for (const AnnotationStroke& s : v) out += (out.empty() ? "" : ",") + s.text;
  return out;
}

}  // namespace

TEST(PaintHold, IndexAndStrokesShown) {
  FrameAnnotationMap map;
  map[10].strokes = {Held("a", 1), Held("b", 3)};
  map[12].strokes = {Held("c", 1)};
  map[4].strokes = {Held("d", 8)};
  map[2000].strokes = {Held("e", 999)};
  map[30];  // an empty entry
  // Only frames with a stroke held for more than one frame are indexed, in frame order, each with
  // its longest hold. Frame 10 therefore carries 3, while 12, whose stroke has a hold of 1, and
  // the empty 30 are left out.
  const std::vector<PaintHold::HeldFrame> held = PaintHold::IndexHeld(map);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0].frame, 4);
  EXPECT_EQ(held[0].hold, 8);
  EXPECT_EQ(held[1].frame, 10);
  EXPECT_EQ(held[1].hold, 3);
  EXPECT_EQ(held[2].frame, 2000);

  // A stroke on frame f with hold n shows on f to f + n - 1: d covers 4 to 11, b 10 to 12. Strokes
  // held from earlier frames come before the frame's own, so 12 gives b,c.
  const struct {
    int key;
    const char* want;
  } cases[] = {{3, ""},     {4, "d"},      {10, "d,a,b"}, {11, "d,b"}, {12, "b,c"}, {13, ""},
               {2998, "e"}, {2999, ""},    {30, ""},      {-5, ""}};
  for (const auto& c : cases) EXPECT_EQ(Texts(PaintHold::StrokesShownOn(map, held, c.key)), c.want) << c.key;
}
