/*
 * Exercises the playlist window's decisions as plain functions of their inputs, with no window or
 * decoder: row measures, the frame a thumbnail shows or asks for, which rows a search leaves, how
 * many rows hold unsaved work, and the bar under a thumbnail. Most tests run a table of cases and
 * name the failing one in the message. The requests for thumbnails are the exception, as they are
 * remembered between calls, so that test answers what it asks.
 */
#include <gtest/gtest.h>

#include "playlist/playlist_item.h"
#include "playlist/playlist_window.h"
#include "playlist/row_layout.h"
#include "playlist/row_reorder.h"

TEST(RowLayout, CompactPillBelowAndTag) {
  const float L = 16, pill = 110, tag = 70;
  // Wide: not compact, pill beside the text, thumbnail 63 x 112 at scale 1.
  PlaylistRowLayout w = PlanPlaylistRowLayout(600, 1, L, pill, tag);
  EXPECT_FALSE(w.compact);
  EXPECT_TRUE(w.pill_beside);
  EXPECT_FALSE(w.use_tag);
  EXPECT_EQ(w.thumb_h, 63);
  EXPECT_EQ(w.thumb_w, 112);
  // This adds up to 166: padding 8, then 22 and 12 before the thumbnail, its width of 112, and a
  // gap of 12.
  EXPECT_EQ(w.text_x, 8 + 22 + 12 + 112 + 12);
  EXPECT_EQ(w.text_block_h, 13 + 12 + 11 + 8);
  // The text block is 44 high, less than the thumbnail's 63, so the thumbnail sets the row height:
  // 16 + 63 = 79.
  EXPECT_EQ(w.row_h, 2 * 8 + 63);
  EXPECT_EQ(w.pitch, w.row_h + 2);
  // Just below 120 + 108 + 23 L the rows turn compact and the thumbnail shrinks.
  const float edge = 120 + 108 + 23 * L;
  EXPECT_FALSE(PlanPlaylistRowLayout(edge, 1, L, pill, tag).compact);
  const PlaylistRowLayout c = PlanPlaylistRowLayout(edge - 1, 1, L, pill, tag);
  EXPECT_TRUE(c.compact);
  EXPECT_EQ(c.thumb_w, 112);  // the base width shrinks only below 120 + 108 + 10 L
  // Shrinking starts at 388, and this row is 20 narrower, so the base width falls from 120 to 100
  // and the height to 52.5, rounded to 53.
  EXPECT_EQ(PlanPlaylistRowLayout(120 + 108 + 10 * L - 20, 1, L, pill, tag).thumb_h, std::round(63 * 100.0f / 120));
  EXPECT_EQ(PlanPlaylistRowLayout(250, 1, L, pill, tag).thumb_h, std::round(63 * 64.0f / 120));  // at least 64 wide
  // Narrower: the pill goes below the text; narrower still, the tag replaces it.
  const PlaylistRowLayout below = PlanPlaylistRowLayout(360, 1, L, pill, tag);
  EXPECT_FALSE(below.pill_beside);
  EXPECT_FALSE(below.use_tag);
  // Below the text the pill adds a gap of 4 and its height of 26. The taller of that stack and the
  // thumbnail decides the row's height.
  EXPECT_EQ(below.row_h, std::round(2 * 8 + std::max(below.text_block_h + 4 + 26, below.thumb_h)));
  const PlaylistRowLayout tagged = PlanPlaylistRowLayout(200, 1, L, pill, tag);
  EXPECT_TRUE(tagged.use_tag);
  // The tag brings its own box, 70 + 14 = 84 wide, in place of the pill's.
  EXPECT_EQ(tagged.pill_w, tag + 14);
  EXPECT_EQ(tagged.pill_h, 15);
  // Twice the scale doubles the fixed lengths.
  const PlaylistRowLayout big = PlanPlaylistRowLayout(2000, 2, L, 2 * pill, 2 * tag);
  EXPECT_EQ(big.thumb_h, 126);
  EXPECT_EQ(big.pad, 16);
}

TEST(RowLayout, ThumbnailFrameChoice) {
  struct Case {
    const char* what;
    PlaylistThumbFacts f;
    int32_t frame;
    bool scrubbing;
  };
  auto facts = [](int32_t frames, bool current, bool hovered, float x, bool stored, int32_t at, int32_t cur,
                  int32_t cur_frames) {
    PlaylistThumbFacts f;
    f.frames = frames;
    f.is_current = current;
    f.hovered = hovered;
    f.mouse_x = x;
    // A width of 100 makes the mouse position read as a percentage: 50 is half way, so frame 120
    // of 240.
    f.thumb_w = 100;
    f.has_stored = stored;
    f.stored = at;
    f.current_frame = cur;
    f.current_frames = cur_frames;
    return f;
  };
  // The current row's playhead is scaled when the loaded clip has another length: frame 30 of 50
  // becomes 60 of 100, and 90 of 50 would give 180, so it is held at 99. A stored frame is limited
  // in the same way, 120 in a clip of 10 frames becoming 9.
  const Case cases[] = {
      {"hover at the middle of 240", facts(240, false, true, 50, false, 0, 0, 0), 120, true},
      {"hover past the right edge", facts(240, false, true, 130, false, 0, 0, 0), 239, true},
      {"stored frame once the mouse left", facts(240, false, false, 0, true, 120, 0, 0), 120, false},
      {"stored beyond a shorter clip", facts(10, false, false, 0, true, 120, 0, 0), 9, false},
      {"other row: the middle", facts(240, false, false, 0, false, 0, 0, 0), 120, false},
      {"unknown length asks frame 0", facts(0, false, true, 50, false, 0, 0, 0), 0, false},
      {"current row follows the playhead", facts(100, true, false, 0, false, 0, 30, 100), 30, false},
      {"scaled to another clip's length", facts(100, true, false, 0, false, 0, 30, 50), 60, false},
      {"clamped to the last frame", facts(100, true, false, 0, false, 0, 90, 50), 99, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the wanted value, so a case in which the function leaves the flag
    // unwritten fails.
    bool scrub = !c.scrubbing;
    EXPECT_EQ(PlaylistThumbFrame(c.f, &scrub), c.frame) << c.what;
    EXPECT_EQ(scrub, c.scrubbing) << c.what;
  }
}

TEST(RowLayout, MovieFramesSnapToAStep) {
  // The steps fit the whole part of frames / 100: 2 for 240 frames, 3 for 399 and 10 for 1000. The
  // frame is rounded down to a multiple of it, so 125 with step 3 gives 123.
  EXPECT_EQ(PlaylistThumbAskFrame(120, 240, true), 120);
  EXPECT_EQ(PlaylistThumbAskFrame(121, 240, true), 120);
  EXPECT_EQ(PlaylistThumbAskFrame(125, 399, true), 123);  // step 3
  EXPECT_EQ(PlaylistThumbAskFrame(537, 1000, true), 530);  // step 10
  EXPECT_EQ(PlaylistThumbAskFrame(999, 1000, true), 990);
  EXPECT_EQ(PlaylistThumbAskFrame(5, 6, false), 5);       // sequences ask the frame itself
  // Without a known length there is no step to work out, and the frame is asked as it is.
  EXPECT_EQ(PlaylistThumbAskFrame(7, 0, true), 7);
  std::set<int32_t> asked;
  for (int32_t f = 0; f < 1000; ++f) asked.insert(PlaylistThumbAskFrame(f, 1000, true));
  // A mouse drawn across all 1000 frames causes 100 different requests, which bounds the decoding
  // for one movie.
  EXPECT_EQ(asked.size(), 100u);
}

TEST(RowLayout, AskedOnceUntilAnswered) {
  // Open requests outlive a test, so the count is compared with its value at the start and not
  // with zero.
  const size_t before = PlaylistThumbAskedCount();
  EXPECT_TRUE(PlaylistThumbAskOnce("/a.mov", 3, 0));
  EXPECT_FALSE(PlaylistThumbAskOnce("/a.mov", 3, 0));
  EXPECT_TRUE(PlaylistThumbAskOnce("/a.mov", 3, 1));  // another layer
  // An answer closes just the request with the same path, frame and layer, after which it may be
  // asked again. A request without an answer would block its thumbnail for good.
  PlaylistThumbAnswered("/a.mov", 3, 0);
  EXPECT_TRUE(PlaylistThumbAskOnce("/a.mov", 3, 0));
  PlaylistThumbAnswered("/a.mov", 3, 0);
  PlaylistThumbAnswered("/a.mov", 3, 1);
  EXPECT_EQ(PlaylistThumbAskedCount(), before);
}

TEST(RowShown, SearchAndFilter) {
  auto row = [](const char* name, const char* path, int32_t status) {
    PlaylistItem r;
    r.display_name = name;
    r.path = path;
    r.status = status;
    return r;
  };
  // The three rows carry statuses 1, 0 and 2, and the filter numbers differ from them: filter 1
  // shows status 0, filter 2 shows status 2 and filter 3 shows status 1.
  const PlaylistItem a = row("sh010_comp", "/show/plates/a.mov", 1);
  const PlaylistItem b = row("hero", "/show/Plates/hero.mov", 0);
  const PlaylistItem c = row("SH020", "/other/c.mov", 2);
  struct Case {
    const char* search;
    int32_t filter;
    bool a, b, c;
  };
  // The search looks in the name and the path without regard to ASCII case: SH0 finds two names,
  // and /plates/ also finds the row whose folder is spelt Plates. Search and filter must both
  // hold, and an unknown filter such as 9 hides nothing.
  for (const Case& k : {Case{"", 0, true, true, true}, Case{"SH0", 0, true, false, true},
                        Case{"/plates/", 0, true, true, false}, Case{"", 1, false, true, false},
                        Case{"", 2, false, false, true}, Case{"", 3, true, false, false},
                        Case{"plates", 3, true, false, false}, Case{"nothing", 0, false, false, false},
                        Case{"", 9, true, true, true}}) {
    // The query is folded once here and then used for all rows; PlaylistRowShown expects it in
    // that form.
    const std::string q = PlaylistSearchQuery(k.search);
    EXPECT_EQ(PlaylistRowShown(a, q, k.filter), k.a) << k.search << " " << k.filter;
    EXPECT_EQ(PlaylistRowShown(b, q, k.filter), k.b) << k.search << " " << k.filter;
    EXPECT_EQ(PlaylistRowShown(c, q, k.filter), k.c) << k.search << " " << k.filter;
  }
  EXPECT_EQ(PlaylistSearchQuery("AbC/Ä"), "abc/Ä");  // ASCII letters only
}

TEST(ClearQuestion, RowsWithUnsavedWork) {
  std::vector<PlaylistItem> rows(3);
  rows[0].path = "/a.mov";
  rows[1].path = "/b.mov";
  rows[2].path = "/c.mov";
  // A path alone is no work. A row counts once it has a status other than 0 or notes, and then
  // only if the playlist has unsaved changes.
  EXPECT_EQ(RowsWithUnsavedWork(rows, true), 0);  // nothing decided, no notes
  rows[1].status = 2;
  EXPECT_EQ(RowsWithUnsavedWork(rows, true), 1);
  EXPECT_EQ(RowsWithUnsavedWork(rows, false), 0);  // saved: nothing would be lost
  rows[2].notes = "fix the sky";
  EXPECT_EQ(RowsWithUnsavedWork(rows, true), 2);
}

// The bar under a row's thumbnail: the scrub's place while scrubbing, else
// the part of the clip in RAM for a measured row of the fit that does not stream.
TEST(RowLayout, ThumbnailBarScrubOrRamResidency) {
  // For a row that is not being scrubbed the fraction is resident / frames: 60 of 240 gives 0.25,
  // and 300 of 240 is held at 1. With 0 frames resident the bar is still there but empty, which
  // differs from no bar at all. A clip of unknown length gets no bar, since there is nothing to
  // divide by.
  struct Case {
    bool scrubbing;
    int32_t shown, frames;
    bool in_fit, streamed, measured;
    int32_t resident;
    bool filled, scrub;
    float fraction;
  } cases[] = {
      {true, 120, 240, false, false, false, 0, true, true, 0.5f},
      {true, 0, 240, true, false, true, 240, true, true, 0.0f},  // the scrub wins over the RAM fill
      {false, 0, 240, true, false, true, 60, true, false, 0.25f},
      {false, 0, 240, true, false, true, 300, true, false, 1.0f},  // at most all
      {false, 0, 240, true, false, true, 0, true, false, 0.0f},
      {false, 0, 240, false, false, true, 60, false, false, 0.0f},  // not in the fit
      {false, 0, 240, true, true, true, 60, false, false, 0.0f},   // streamed
      {false, 0, 240, true, false, false, 60, false, false, 0.0f},  // not measured
      {false, 0, 0, true, false, true, 0, false, false, 0.0f},      // no known length
      {true, 3, 0, true, false, true, 0, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    const PlaylistThumbBar b =
        PlaylistThumbBarFor(c.scrubbing, c.shown, c.frames, c.in_fit, c.streamed, c.measured, c.resident);
    EXPECT_EQ(b.filled, c.filled) << c.scrubbing << " " << c.resident << "/" << c.frames;
    EXPECT_EQ(b.scrub, c.scrub) << c.resident << "/" << c.frames;
    // The fraction comes from a division, so it is compared with a tolerance for rounding.
    EXPECT_FLOAT_EQ(b.fraction, c.fraction) << c.resident << "/" << c.frames;
  }
}
