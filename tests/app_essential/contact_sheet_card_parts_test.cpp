#include "app/essential/contact_sheet_card_parts.h"

#include <gtest/gtest.h>

namespace {

// Half the size per byte: easy widths to reckon with by hand.
float FakeWidth(const std::string& t, float size, bool) { return 0.5f * size * static_cast<float>(t.size()); }

ContactSheetCardModel Card(float w, float h, float zoom = 1) {
  ContactSheetCardModel m;
  m.card = {100, 200, 100 + w, 200 + h};
  m.zoom = zoom;
  m.show_badges = true;
  m.show_labels = true;
  return m;
}

TEST(ContactSheetCardParts, GradeButtonTurnsCompactOnNarrowCards) {
  // "Grade" at 11 px is 27.5 wide: 44 ungraded (+2x8), 54 graded (+10 for the dot).
  struct Case {
    float w;
    bool graded;
    bool compact;
    float width;
  } cases[] = {
      {88, false, false, 44}, {87, false, true, 14},  // exactly twice the full width keeps "Grade"
      {108, true, false, 54}, {107, true, true, 24},  // the dot's room counts on both sides of the rule
      {300, false, false, 44}, {20, false, true, 14},
  };
  for (const Case& c : cases) {
    ContactSheetCardModel m = Card(c.w, 120);
    m.graded = c.graded;
    const ContactSheetCardLayout L = PlanContactSheetCardParts(m, FakeWidth);
    SCOPED_TRACE(testing::Message() << "w " << c.w << " graded " << c.graded);
    EXPECT_EQ(L.grade_compact, c.compact);
    EXPECT_STREQ(L.grade_text, c.compact ? "G" : "Grade");
    EXPECT_FLOAT_EQ(L.grade.x1 - L.grade.x0, c.width);
    EXPECT_FLOAT_EQ(L.grade.y1 - L.grade.y0, 22);
    // Bottom-right corner, inset by the margin, never left of the card.
    EXPECT_FLOAT_EQ(L.grade.x0, 100 + std::max(0.0f, c.w - 6 - c.width));
    EXPECT_FLOAT_EQ(L.grade.y0, 200 + 120 - 6 - 22);
  }
}

TEST(ContactSheetCardParts, GradedButtonLeavesRoomForItsDot) {
  ContactSheetCardModel m = Card(300, 120);
  m.graded = true;
  const ContactSheetCardLayout L = PlanContactSheetCardParts(m, FakeWidth);
  // Text centred with the dot's room (10) taken off, the dot after it.
  EXPECT_FLOAT_EQ(L.grade_text_x, std::round((L.grade.x0 + L.grade.x1 - 27.5f - 10) / 2));
  EXPECT_FLOAT_EQ(L.dot_r, 2);
  EXPECT_FLOAT_EQ(L.dot_x, std::round(L.grade_text_x + 27.5f + 6 + 2));
  m.graded = false;
  EXPECT_FLOAT_EQ(PlanContactSheetCardParts(m, FakeWidth).dot_r, 0);
}

TEST(ContactSheetCardParts, StatusPillWidthFollowsTheWord) {
  // round(8 + 4 + word + 6 + 7 + 20) with the word at 10 px.
  struct Case {
    int status;
    float width;
  } cases[] = {{0, 80}, {1, 85}, {2, 105}, {7, 80}, {-1, 80}};
  for (const Case& c : cases) {
    ContactSheetCardModel m = Card(300, 160);
    m.status = c.status;
    const ContactSheetCardLayout L = PlanContactSheetCardParts(m, FakeWidth);
    EXPECT_TRUE(L.pill.drawn) << c.status;
    EXPECT_FLOAT_EQ(L.pill.x0, 106) << c.status;
    EXPECT_FLOAT_EQ(L.pill.y0, 206) << c.status;
    EXPECT_FLOAT_EQ(L.pill.x1 - L.pill.x0, c.width) << c.status;
    EXPECT_FLOAT_EQ(L.pill.y1 - L.pill.y0, 15) << c.status;
  }
  ContactSheetCardModel m = Card(300, 160);
  m.show_badges = false;
  EXPECT_FALSE(PlanContactSheetCardParts(m, FakeWidth).pill.drawn);
}

TEST(ContactSheetCardParts, LateTagSitsBesideThePillOrBelowIt) {
  // "LATE +3" is 35 wide at 10 px, so the tag is 47 x 12 and sits at
  // w - 53 from the left; beside a Pending pill (80) it needs w - 53 >= 92.
  struct Case {
    float w;
    bool badges;
    float x, y;
  } cases[] = {
      {145, true, 100 + 92, 206},     // just wide enough: beside the pill
      {144, true, 100 + 91, 224},     // one short: below it (6 + 15 + 3)
      {100, true, 100 + 47, 224},
      {100, false, 100 + 47, 206},    // no pill: always at the top
      {40, false, 100 + 6, 206},      // narrower than the tag: held at the margin
      {40, true, 100 + 6, 224},
  };
  for (const Case& c : cases) {
    ContactSheetCardModel m = Card(c.w, 120);
    m.show_badges = c.badges;
    m.tag_kind = 1;
    m.tag_text = "LATE +3";
    const ContactSheetCardLayout L = PlanContactSheetCardParts(m, FakeWidth);
    SCOPED_TRACE(testing::Message() << "w " << c.w << " badges " << c.badges);
    ASSERT_TRUE(L.tag.drawn);
    EXPECT_FLOAT_EQ(L.tag.x0, c.x);
    EXPECT_FLOAT_EQ(L.tag.y0, c.y);
    EXPECT_FLOAT_EQ(L.tag.x1 - L.tag.x0, 47);
    EXPECT_FLOAT_EQ(L.tag.y1 - L.tag.y0, 12);
  }
  ContactSheetCardModel m = Card(300, 120);
  m.tag_text = "LATE +3";  // kind 0: nothing drawn
  EXPECT_FALSE(PlanContactSheetCardParts(m, FakeWidth).tag.drawn);
}

TEST(ContactSheetCardParts, FrameOnlyForCurrentOrSelected) {
  struct Case {
    bool current, selected, labels;
    float ui_scale;
    bool drawn, accent;
    float bottom, thickness;
  } cases[] = {
      {false, false, true, 1, false, false, 0, 0},
      {true, false, true, 1, true, true, 320 + 8 + 12 + 8, 2},
      {true, true, false, 1, true, true, 320 + 8, 2},      // current wins over selected
      {false, true, true, 1.5f, true, false, 328 + 20, 4},  // scale 1.5 rounds to 2
      {false, true, false, 0, true, false, 328, 2},        // no scale known
      {false, true, false, 0.3f, true, false, 328, 2},     // at least one pixel per side
  };
  for (const Case& c : cases) {
    ContactSheetCardModel m = Card(200, 120);
    m.current = c.current;
    m.selected = c.selected;
    m.show_labels = c.labels;
    m.ui_scale = c.ui_scale;
    const ContactSheetCardLayout L = PlanContactSheetCardParts(m, FakeWidth);
    SCOPED_TRACE(testing::Message() << c.current << c.selected << c.labels << " scale " << c.ui_scale);
    EXPECT_EQ(L.frame.drawn, c.drawn);
    if (!c.drawn) continue;
    EXPECT_EQ(L.frame_accent, c.accent);
    EXPECT_FLOAT_EQ(L.frame.x0, 92);
    EXPECT_FLOAT_EQ(L.frame.y0, 192);
    EXPECT_FLOAT_EQ(L.frame.x1, 308);
    EXPECT_FLOAT_EQ(L.frame.y1, c.bottom);
    EXPECT_FLOAT_EQ(L.frame_thickness, c.thickness);
  }
}

TEST(ContactSheetCardParts, SizesFollowTheZoomAndLabelsSitBelow) {
  ContactSheetCardModel m = Card(400, 225, 2);
  m.version = "v003";
  ContactSheetCardLayout L = PlanContactSheetCardParts(m, FakeWidth);
  EXPECT_FLOAT_EQ(L.fs, 20);
  EXPECT_FLOAT_EQ(L.button_fs, 22);
  EXPECT_FLOAT_EQ(L.m, 12);
  EXPECT_FLOAT_EQ(L.pill.y1 - L.pill.y0, 30);
  EXPECT_FLOAT_EQ(L.grade.y1 - L.grade.y0, 44);
  EXPECT_TRUE(L.labels);
  EXPECT_FLOAT_EQ(L.label_y, 425 + 16);
  EXPECT_FLOAT_EQ(L.label_clip.y1, 441 + 24 + 8);
  EXPECT_FLOAT_EQ(L.version_x, 500 - 4 * 12);  // right-aligned
  // A zoom not above 0 sizes as 1.
  m.zoom = 0;
  L = PlanContactSheetCardParts(m, FakeWidth);
  EXPECT_FLOAT_EQ(L.fs, 10);
  EXPECT_FLOAT_EQ(L.e, 8);
  m.show_labels = false;
  EXPECT_FALSE(PlanContactSheetCardParts(m, FakeWidth).labels);
}

TEST(ContactSheetCardParts, LabelSplitsAtItsLastSeparator) {
  struct Case {
    const char* label;
    const char* name;
    const char* version;
  } cases[] = {
      {"A_010 \xC2\xB7 v003", "A_010", "v003"},
      {"seq \xC2\xB7 A_010 \xC2\xB7 v12", "seq \xC2\xB7 A_010", "v12"},
      {"plain_name.mov", "plain_name.mov", ""},
      {"a\xC2\xB7" "b", "a\xC2\xB7" "b", ""},  // no spaces round the dot: not a separator
      {"", "", ""},
      {"name \xC2\xB7 ", "name", ""},
  };
  for (const Case& c : cases) {
    const auto [name, version] = SplitContactSheetLabel(c.label);
    EXPECT_EQ(name, c.name) << c.label;
    EXPECT_EQ(version, c.version) << c.label;
  }
}

TEST(ContactSheetCardParts, TagKindFromItsText) {
  struct Case {
    const char* text;
    int kind;
  } cases[] = {{"LATE +4", 1}, {"MISSING f3-7", 2}, {"MISSING", 2}, {"UNREADABLE f12", 3},
               {"UNREADABLE", 3}, {"", 0}, {"late +4", 0}, {"X LATE", 0}};
  for (const Case& c : cases) EXPECT_EQ(ContactSheetTagKind(c.text), c.kind) << c.text;
}

}  // namespace
