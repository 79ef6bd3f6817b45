// Where the kept-notes toast sits in its area.
#include <gtest/gtest.h>

#include "playlist/media_notes_toast.h"

TEST(MediaNotesToastPlace, CentredAboveTheBottomAndKeptInside) {
  struct Case {
    const char* what;
    float scale;
    float area[4];
    float w, h;
    float want[4];
  };
  // First case: left is (1000 - 200) / 2 = 400 and top is 600 - 16 - 40 = 544. Third: 130 - 16 -
  // 40 = 74 lies above the area, so top becomes 100 and the toast runs past the bottom. Fourth:
  // centring gives -90, so left becomes 10.
  const Case cases[] = {
      {"centred, 16 above the bottom", 1, {0, 0, 1000, 600}, 200, 40, {400, 544, 600, 584}},
      {"scale 2: 32 above", 2, {100, 50, 1100, 650}, 200, 40, {500, 578, 700, 618}},
      {"shorter than the toast: at its top", 1, {0, 100, 1000, 130}, 200, 40, {400, 100, 600, 140}},
      {"wider than the area: the left edge wins", 1, {10, 0, 110, 600}, 300, 40, {10, 544, 310, 584}},
  };
  for (const Case& c : cases) {
    MediaNotesToastModel m;
    m.scale = c.scale;
    for (int i = 0; i < 4; ++i) m.area[i] = c.area[i];
    float out[4];
    MediaNotesToastPlace(m, c.w, c.h, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.want[i]) << c.what << " [" << i << "]";
  }
}
