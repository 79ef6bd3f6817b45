// The "set-review-context" request read against a playlist of three rows,
// and the reference frame lock's frame choice.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/compare/frame_lock.h"
#include "app/compare/review_context_store.h"
#include "app/compare/track_b_preload.h"

namespace {

using nlohmann::json;

// Refusal texts are compared whole, so both their wording and the order of the checks are fixed
// here: an artist of the wrong type is reported although index 9 is also out of range.
TEST(ReviewContextRequest, RefusalsInTheirOrderAndWhatIsKept) {
  const std::string s200(200, 'x');
  std::string multi;  // 200 two-byte characters
  // Each pass adds two bytes, so the text is 400 bytes but 200 characters. Its acceptance shows
  // that the limit counts characters, not bytes.
  for (int i = 0; i < 200; ++i) multi += "\xc3\xa9";
  const struct {
    const char* what;
    json request;
    std::int32_t on_screen;
    std::string refusal;  // "" accepted
    // Compared only for accepted requests; the -1 of the refused ones is a filler.
    std::int32_t row;
  } cases[] = {
      {"the row on screen by default", {{"shot", "sh010"}}, 1, "", 1},
      {"an explicit row", {{"artist", "Ann"}, {"index", 2}}, 0, "", 2},
      {"200 multi-byte characters fit", {{"shot", multi}}, 0, "", 0},
      {"200 plain characters fit", {{"project", s200}}, 0, "", 0},
      {"201 do not", {{"project", s200 + "y"}}, 0, "project: 200 characters at most", -1},
      {"201 multi-byte do not", {{"version", multi + "\xc3\xa9"}}, 0, "version: 200 characters at most", -1},
      {"not a text", {{"department", 3}}, 0, "department: a string", -1},
      {"the keys are checked before the index", {{"artist", true}, {"index", 9}}, 0, "artist: a string", -1},
      {"the first key in order refuses", {{"shot", 1}, {"project", 2}}, 0, "project: a string", -1},
      {"a fractional index", {{"index", 3.0}}, 0, "index: a row of the playlist", -1},
      {"a text index", {{"index", "1"}}, 0, "index: a row of the playlist", -1},
      {"an index past the end", {{"index", 3}}, 0, "index: no such row in the playlist", -1},
      {"a negative index", {{"index", -1}}, 0, "index: no such row in the playlist", -1},
      {"no row on screen", {{"shot", "a"}}, -1, "no shot on screen", -1},
      {"the row on screen beyond the playlist", {{"shot", "a"}}, 3, "no shot on screen", -1},
  };
  for (const auto& c : cases) {
    // The 3 is the number of rows, which makes 0 to 2 the valid indices; an index of 3 and a row
    // on screen of 3 are both one past the end.
    const ReviewContextRequest r = ParseSetReviewContext(c.request, c.on_screen, 3);
    EXPECT_EQ(r.ok, c.refusal.empty()) << c.what;
    EXPECT_EQ(r.refusal, c.refusal) << c.what;
    if (r.ok) EXPECT_EQ(r.row, c.row) << c.what;
  }

  const ReviewContextRequest r = ParseSetReviewContext({{"shot", "sh010"}, {"department", ""}}, 0, 1);
  ASSERT_TRUE(r.ok);
  // Slots 2 and 4 are shot and department, the two keys in the request. The flags are what tells a
  // field sent as empty from one that was not sent.
  const std::array<bool, 6> want{false, false, true, false, true, false};
  EXPECT_EQ(r.given, want) << "an empty text counts as given: it clears";
  EXPECT_EQ(r.texts.shot, "sh010");
  // With zero rows even row 0 on screen is out of range, so the request is refused before its lack
  // of keys could matter.
  EXPECT_EQ(ParseSetReviewContext(json::object(), 0, 0).refusal, "no shot on screen") << "an empty playlist";
}

// Laying goes field by field: the stored shot replaces "derived", while the empty stored
// department and artist let "comp" and "ann" through.
TEST(ReviewContextRequest, StoredFieldsWinOnlyWhenNotEmpty) {
  EssentialReviewContext stored;
  stored.shot = "given";
  EssentialReviewContext derived{"p", "sq", "derived", "v2", "comp", "ann"};
  const EssentialReviewContext laid = LayReviewContext(stored, derived);
  EXPECT_EQ(laid.shot, "given");
  EXPECT_EQ(laid.department, "comp");
  EXPECT_EQ(laid.artist, "ann");
}

TEST(FrameLock, LockedFrameIsShownOnlyOnItsClipAndClamped) {
  const struct {
    bool locked;
    const char* lock_clip;
    std::int32_t locked_frame;
    const char* clip;
    std::int32_t due, count, want;
  } cases[] = {
      {false, "/a.mov", 5, "/a.mov", 9, 24, 9},  {true, "/a.mov", 5, "/a.mov", 9, 24, 5},
      {true, "/a.mov", 5, "/b.mov", 9, 24, 9},   {true, "/a.mov", 99, "/a.mov", 9, 24, 23},
      {true, "/a.mov", -3, "/a.mov", 9, 24, 0},  {true, "/a.mov", 5, "/a.mov", 0, 0, 0},
      {true, "", 5, "", 9, 24, 9},
  };
  // The cases carry no label, so the inputs are streamed to tell which one failed.
  for (const auto& c : cases)
    EXPECT_EQ(FrameUnderLock(c.locked, c.lock_clip, c.locked_frame, c.clip, c.due, c.count), c.want)
        << c.locked << " " << c.lock_clip << " " << c.locked_frame << " " << c.clip;
}

// Two limits apply: total use must be below 92 % of max_bytes, and the bytes held for neighbours
// plus the new picks must stay within a tenth of it, here 100 MB.
TEST(TrackBNeighbourPreload, PlanKeepsWithinATenthOfTheBudget) {
  const std::uint64_t MB = 1 << 20;
  BPreloadInputs base;
  base.ab_mode = true;
  base.enabled = true;
  base.frames_b = 10;
  base.used_bytes = 100 * MB;
  base.max_bytes = 1000 * MB;
  base.frame_bytes = 30 * MB;
  base.candidates = {{}, {}};
  // Works on a copy of base, so a change made for one case cannot leak into the next.
  const auto with = [&](auto change) {
    BPreloadInputs in = base;
    change(in);
    return PlanTrackBNeighbourPreload(in);
  };
  using Picks = std::vector<std::size_t>;
  // Nothing is held yet, so two frames of 30 MB make 60 of the 100 MB and both fit.
  EXPECT_EQ(with([](BPreloadInputs&) {}), (Picks{0, 1})) << "next, then previous";
  EXPECT_EQ(with([](BPreloadInputs& in) { in.enabled = false; }), Picks{});
  EXPECT_EQ(with([](BPreloadInputs& in) { in.ab_mode = false; }), Picks{});
  EXPECT_EQ(with([](BPreloadInputs& in) { in.movie_b = true; }), Picks{}) << "movies have their own reader";
  EXPECT_EQ(with([](BPreloadInputs& in) { in.frames_b = 0; }), Picks{});
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.used_bytes = 920 * MB; }), Picks{}) << "92 % of the budget";
  // One MB below the mark is enough for both picks, so the limit is reached at exactly 920.
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.used_bytes = 919 * MB; }), (Picks{0, 1}));
  // The size of B's own frame is the estimate for a neighbour; at zero there is nothing to plan
  // with.
  EXPECT_EQ(with([](BPreloadInputs& in) { in.frame_bytes = 0; }), Picks{}) << "B's own frame not in RAM yet";
  // 100 MB is the tenth: 50 held + 30 fits once, not twice.
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.held_bytes = 50 * MB; }), (Picks{0}));
  // 71 + 30 = 101 MB, just over the tenth.
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.held_bytes = 71 * MB; }), Picks{});
  // An asked-for one counts against the tenth without being asked again.
  EXPECT_EQ(with([&](BPreloadInputs& in) {
              // 40 held + 30 already asked for + 30 new = 100 MB, so filling the tenth exactly is
              // still allowed.
              in.held_bytes = 40 * MB;
              in.candidates[0].requested = true;
            }),
            (Picks{1}));
  EXPECT_EQ(with([&](BPreloadInputs& in) {
              // Here the one asked for brings 50 to 80 MB, and another 30 would make 110.
              in.held_bytes = 50 * MB;
              in.candidates[0].requested = true;
            }),
            Picks{});
  // A refused one is skipped; the next still comes.
  EXPECT_EQ(with([](BPreloadInputs& in) { in.candidates[0].refused = true; }), (Picks{1}));
}

}  // namespace
