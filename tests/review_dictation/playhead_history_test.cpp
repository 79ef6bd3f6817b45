/*
 * Checks a bounded record of which frame was on screen when, and the lookup that gives a time its
 * frame. NoteShown adds entries in time order, ShownAt answers with the newest entry at or before
 * the time asked, and Clear empties the record.
 */
#include <gtest/gtest.h>

#include <limits>

#include "review/dictation/playhead_history.h"

using Playhead::PlayheadHistory;

TEST(PlayheadHistory, APhraseFindsTheFrameOnScreenWhenItBegan) {
  PlayheadHistory h;
  // Row 0 plays frames 10, 11, 12 at 100, 200, 300; row 2 frame 5 from 400.
  Playhead::NoteShown(h, 100, 0, 10, 1010);
  Playhead::NoteShown(h, 150, 0, 10, 1010);  // the same frame again: no entry
  Playhead::NoteShown(h, 200, 0, 11, 1011);
  Playhead::NoteShown(h, 300, 0, 12, 1012);
  Playhead::NoteShown(h, 250, 0, 13, 1013);  // earlier than the newest: ignored
  Playhead::NoteShown(h, 400, 2, 5, 5);
  EXPECT_EQ(h.count, 4u);
  const struct {
    std::int64_t at;
    bool found;
    std::int32_t row, media, shown;
  } cases[] = {
      {99, false, 0, 0, 0}, {100, true, 0, 10, 1010}, {199, true, 0, 10, 1010}, {200, true, 0, 11, 1011},
      {350, true, 0, 12, 1012}, {400, true, 2, 5, 5}, {1000000, true, 2, 5, 5},
  };
  for (const auto& c : cases) {
    // Equality counts as found: 199 still gives the entry of 100, while 200 gives the next one.
    // Before the first entry there is no answer.
    const auto e = Playhead::ShownAt(h, c.at);
    ASSERT_EQ(e.has_value(), c.found) << c.at;
    if (!c.found) continue;
    EXPECT_EQ(e->row, c.row) << c.at;
    EXPECT_EQ(e->media_frame, c.media) << c.at;
    EXPECT_EQ(e->shown_frame, c.shown) << c.at;
  }
  Playhead::Clear(h);
  EXPECT_FALSE(Playhead::ShownAt(h, 1000000).has_value());
}

TEST(PlayheadHistory, KeepsTheNewest4096Entries) {
  PlayheadHistory h;
  // Stamps run from 1000 to 5999, so 904 entries are pushed out and the oldest left is frame 904
  // at 1904.
  for (std::int32_t i = 0; i < 5000; ++i) Playhead::NoteShown(h, 1000 + i, 1, i, i);
  EXPECT_EQ(h.count, Playhead::kHistorySize);
  EXPECT_FALSE(Playhead::ShownAt(h, 1000 + 5000 - 4096 - 1).has_value());  // older than the oldest kept
  EXPECT_EQ(Playhead::ShownAt(h, 1000 + 5000 - 4096)->media_frame, 5000 - 4096);
  EXPECT_EQ(Playhead::ShownAt(h, 1000 + 4999)->media_frame, 4999);
  EXPECT_EQ(Playhead::ShownNumber(1001, 30), 1031);
  // The sum would pass the 32-bit maximum by 28, so it stops at the maximum.
  EXPECT_EQ(Playhead::ShownNumber(std::numeric_limits<std::int32_t>::max() - 2, 30), std::numeric_limits<std::int32_t>::max());
}
