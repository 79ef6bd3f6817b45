// The "set-review-context" request read against a playlist of three rows,
// and the stored fields laid over the derived ones.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "compare/versions/review_context_store.h"

namespace {

using nlohmann::json;

TEST(ReviewContextRequest, RefusalsInTheirOrderAndWhatIsKept) {
  const std::string s200(200, 'x');
  // Each character takes two bytes, so this is 400 bytes long; accepting it shows that the limit
  // counts characters.
  std::string multi;  // 200 two-byte characters
  for (int i = 0; i < 200; ++i) multi += "\xc3\xa9";
  const struct {
    const char* what;
    json request;
    // The fallback row when the request has no index; -1 means that nothing is on screen.
    std::int32_t on_screen;
    std::string refusal;  // "" accepted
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
    // With three rows the valid indices are 0 to 2. An index of 3.0 is refused for its JSON type
    // before its range matters, which is why its refusal differs from that of a plain 3.
    const ReviewContextRequest r = ParseSetReviewContext(c.request, c.on_screen, 3);
    EXPECT_EQ(r.ok, c.refusal.empty()) << c.what;
    EXPECT_EQ(r.refusal, c.refusal) << c.what;
    // The row is compared only for accepted requests, so the -1 in the refused cases is never
    // checked.
    if (r.ok) {
      EXPECT_EQ(r.row, c.row) << c.what;
    }
  }

  const ReviewContextRequest r = ParseSetReviewContext({{"shot", "sh010"}, {"department", ""}}, 0, 1);
  ASSERT_TRUE(r.ok);
  // The flags follow the field order of the context: position 2 is the shot and position 4 the
  // department. A field absent from the request stays false, which tells it apart from one sent as
  // an empty text.
  const std::array<bool, 6> want{false, false, true, false, true, false};
  EXPECT_EQ(r.given, want) << "an empty text counts as given: it clears";
  EXPECT_EQ(r.texts.shot, "sh010");
  // Row 0 is on screen here, but with a playlist of zero rows it is already out of range.
  EXPECT_EQ(ParseSetReviewContext(json::object(), 0, 0).refusal, "no shot on screen") << "an empty playlist";
}

// The choice is made field by field: the stored shot replaces "derived", while the empty stored
// department and artist let "comp" and "ann" through.
TEST(ReviewContextRequest, StoredFieldsWinOnlyWhenNotEmpty) {
  EssentialReviewContext stored;
  stored.shot = "given";
  // The values are assigned by position, so reordering the struct's members would silently change
  // what this test checks.
  EssentialReviewContext derived{"p", "sq", "derived", "v2", "comp", "ann"};
  const EssentialReviewContext laid = LayReviewContext(stored, derived);
  EXPECT_EQ(laid.shot, "given");
  EXPECT_EQ(laid.department, "comp");
  EXPECT_EQ(laid.artist, "ann");
}

}  // namespace
