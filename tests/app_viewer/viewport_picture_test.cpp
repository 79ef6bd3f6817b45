// Which shown frame goes to the track's texture: a changed one, or a real
// frame over its placeholder.
#include <gtest/gtest.h>

#include "app/viewer/viewport_picture.h"

namespace {

TEST(PictureUpload, OnlyAChangedFrameOrARealOneOverAPlaceholder) {
  struct Case {
    int index;
    bool placeholder;
    int last;
    bool last_placeholder;
    bool upload;
  };
  const Case cases[] = {
      {5, false, 5, false, false},  // paused: once
      {5, false, 5, true, true},    // the real frame replaces its placeholder
      {5, true, 5, false, false},   // never the other way round
      {5, true, 5, true, false},
      {6, false, 5, false, true},
      {5, false, -1, false, true},  // a switch forgot the last upload
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureNeedsUpload(c.index, c.placeholder, c.last, c.last_placeholder), c.upload)
        << c.index << " " << c.placeholder << " " << c.last << " " << c.last_placeholder;
}

}  // namespace
