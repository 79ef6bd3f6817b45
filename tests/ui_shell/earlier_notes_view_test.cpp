// The earlier notes' views: the status line and title of a row, the cards
// drawn in a headless frame (chips, tiles, buttons, clipped cards), the ruler
// marks kept to the frames drawn, and the full picture's fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_ui.h"
#include "ui/shell/earlier_notes_view.h"

namespace en = earlier_notes;

namespace {

// Checks the earlier notes' views from the outside: each test fills a plain row or a set of
// numbers by hand, calls the view function and compares the texts, rectangles or sizes it gives
// back. The drawing tests run real Dear ImGui frames in a headless context, which has to exist
// before the first NewFrame. A row reaches the body through a view model that holds a pointer to
// it, so the row must outlive the draw. CardOf builds such a row's cards, with numbered picture
// paths.
en::Card CardOf(const std::string& id, bool done, int thumbs) {
  en::Card c;
  c.id = id;
  c.done = done;
  c.text = "note " + id;
  c.meta_line = "v2";
  for (int i = 0; i < thumbs; ++i) c.thumbnails.push_back(en::Thumb{"/p" + std::to_string(i) + ".png", true, i, "frame 1"});
  return c;
}

TEST(EarlierNotesView, StatusLineAndTitleOfARow) {
  en::RowNotes r;
  struct Case {
    bool in_flight, answered;
    int state;
    std::string asked, message;
  };
  // Every case carries the error text "down", yet only state 2 shows it. While a request is in
  // flight the asked cursor picks the text: empty means the first load, "p2" means a further page.
  const std::vector<Case> cases = {
      {true, false, 0, "", "Loading earlier notes..."},
      {false, true, 2, "", "Vestrel could not read the earlier notes: down"},
      {false, true, 3, "", "Vestrel's answer could not be read."},
      {false, false, 1, "", "Vestrel did not answer."},
      {true, true, 0, "p2", "Loading older notes..."},
      {false, true, 0, "", "No earlier notes for this shot."},
      {false, false, 0, "", ""},
  };
  // No row at all reads as a first load, not as an empty result.
  EXPECT_EQ(EarlierNotesStatusMessage(nullptr), "Loading earlier notes...");
  for (const Case& c : cases) {
    r.in_flight = c.in_flight;
    r.answered = c.answered;
    r.state = c.state;
    r.asked_cursor = c.asked;
    r.error_text = "down";
    EXPECT_EQ(EarlierNotesStatusMessage(&r), c.message) << c.message;
  }
  r = en::RowNotes();
  EXPECT_EQ(EarlierNotesTitle(&r), "Earlier notes");
  r.answered = true;
  // Twenty cards with a next cursor give "20+", since more may follow. Once a total is set it wins
  // over the count of cards held, so 12 is shown although 20 are loaded.
  r.cards.resize(20);
  r.next_cursor = "p2";
  EXPECT_EQ(EarlierNotesTitle(&r), "Earlier notes (20+)");
  r.has_total = true;
  r.total = 12;
  EXPECT_EQ(EarlierNotesTitle(&r), "Earlier notes (12)");
}

TEST(EarlierNotesView, CardsTilesAndButtonsOfOneFrame) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  en::RowNotes r;
  r.key = "en-1";
  r.answered = true;
  r.revision = 1;
  r.cards = {CardOf("a", false, 3), CardOf("b", true, 1)};
  r.next_cursor = "p2";
  EarlierNotesViewModel m;
  m.row = &r;
  m.can_show_older = en::CanShowOlder(r);
  int asked = 0;
  // Each tile reports its picture as missing, so no texture is needed. The counter runs over both
  // frames: 3 + 1 tiles drawn twice make 8.
  m.thumb_for = [&](const std::string&) {
    ++asked;
    en::ThumbView v;
    v.missing = true;
    return v;
  };
  EarlierNotesViewOutput out;
  // The output is replaced on each pass, so the rectangles checked below are those of the second
  // frame alone.
  for (int frame = 0; frame < 2; ++frame) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("##earlier_test");
    // 200 wide: two tiles a row, so the three thumbnails take two rows.
    out = DrawEarlierNotesBody(m, 220);
    ImGui::End();
    ImGui::EndFrame();
  }
  ASSERT_EQ(out.card_rects.size(), 2u);
  EXPECT_EQ(out.thumb_rects.size(), 4u);
  // Tiles are listed card by card: indexes 0 to 2 belong to card "a" and 3 to card "b".
  EXPECT_GT(out.thumb_rects[2].y0, out.thumb_rects[0].y0) << "the third tile starts a second row";
  EXPECT_FLOAT_EQ(out.thumb_rects[1].y0, out.thumb_rects[0].y0);
  EXPECT_EQ(asked, 8);  // every visible tile, both frames
  ASSERT_EQ(out.fixed_rects.size(), 2u);
  EXPECT_TRUE(out.fixed_rects[0].drawn);
  EXPECT_FALSE(out.fixed_rects[1].drawn) << "a done card has no status button";
  EXPECT_TRUE(out.show_older_rect.drawn);
  EXPECT_FALSE(out.try_again_rect.drawn);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(out.cards_clipped, 0);

  // A failed row offers Try Again in place of Show Older.
  r.state = 1;
  // The model sees the new state through its row pointer, but the two button flags are plain
  // values and must be worked out again after the row changes.
  m.can_show_older = en::CanShowOlder(r);
  m.can_retry = en::CanRetry(r);
  ImGui::NewFrame();
  ImGui::Begin("##earlier_test");
  out = DrawEarlierNotesBody(m, 220);
  ImGui::End();
  ImGui::EndFrame();
  EXPECT_EQ(out.message, "Vestrel did not answer.");
  EXPECT_TRUE(out.try_again_rect.drawn);
  EXPECT_FALSE(out.show_older_rect.drawn);
}

TEST(EarlierNotesView, RulerMarksOutsideTheRangeAreSkipped) {
  uitest::HeadlessUi ui(ImVec2(400, 200));
  ImGui::NewFrame();
  ImGui::Begin("##ruler_test");
  // The range is 48 frames from 1001, so 1001 and 1048 are its two ends, and 1000 and 1049 lie one
  // frame outside.
  const std::vector<en::RulerMark> marks = {{1000, "a"}, {1001, "b"}, {1048, "c"}, {1049, "d"}};
  std::vector<SessionUiRect> rects;
  const bool tip = DrawEarlierRulerMarks(ImGui::GetWindowDrawList(), &marks, 1001, 48, 48, 100, 480, 10, 30, 1.0f,
                                         false, &rects);
  EXPECT_FALSE(tip);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].x0, 98);  // frame 1001 at the left edge, half width 2
  // 480 pixels over 48 frames make 10 a frame, so frame 1048 sits 47 frames, or 470 pixels, from
  // the left edge at 100.
  EXPECT_FLOAT_EQ(rects[1].x0, 100 + 470 - 2);
  rects.clear();
  // Zero frames to a width leave no scale to place marks by, so the call must add nothing. The
  // list is emptied first so that the earlier two marks don't count.
  EXPECT_FALSE(DrawEarlierRulerMarks(ImGui::GetWindowDrawList(), &marks, 0, 10, 0, 0, 100, 0, 10, 1, true, &rects));
  EXPECT_TRUE(rects.empty()) << "no frames per width";
  ImGui::End();
  ImGui::EndFrame();
}

TEST(EarlierNotesView, FullPictureFitsItsAreaAndIsNeverEnlarged) {
  // A 4,000 x 500 picture loaded at 1,920 x 240 in a 1,920 x 1,080 window:
  // the area is 1,856 wide, so it shows 1,856 x 232.
  const EarlierFit f = EarlierFullPictureFit(960, 500, 1856, 992, 1920, 240);
  EXPECT_FLOAT_EQ(f.w, 1856);
  EXPECT_FLOAT_EQ(f.h, 232);
  // The first two arguments are the centre: 960 less half of 1,856 is 32. Width sets the scale
  // here, as 232 is well under the 992 available.
  EXPECT_FLOAT_EQ(f.x, 32);
  const EarlierFit small = EarlierFullPictureFit(960, 500, 1856, 992, 100, 50);
  EXPECT_FLOAT_EQ(small.w, 100);
  EXPECT_FLOAT_EQ(small.h, 50);
  // An area without width gives a picture without width.
  EXPECT_FLOAT_EQ(EarlierFullPictureFit(960, 500, 0, 992, 100, 50).w, 0);
}

}  // namespace
