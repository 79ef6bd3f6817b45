#include "app/essential/contact_sheet_note_look.h"

#include <gtest/gtest.h>

namespace {

CsNoteRgba Grey(float v, float a = 1) { return {v, v, v, a}; }

TEST(ContactSheetNoteLook, ContrastOfSrgbColours) {
  EXPECT_NEAR(CsNoteContrast(Grey(0), Grey(1)), 21.0f, 1e-3f);
  EXPECT_NEAR(CsNoteContrast(Grey(1), Grey(0)), 21.0f, 1e-3f);
  EXPECT_NEAR(CsNoteContrast(Grey(0.4f), Grey(0.4f)), 1.0f, 1e-6f);
  // Mid grey decodes to about 0.214 linear, not 0.5: 4.59 against black.
  EXPECT_NEAR(CsNoteContrast(Grey(0.5f), Grey(0)), (0.2140f + 0.05f) / 0.05f, 0.01f);
  EXPECT_NEAR(CsNoteRelativeLuminance({1, 0, 0, 1}), 0.2126f, 1e-4f);
  EXPECT_NEAR(CsNoteRelativeLuminance({0, 1, 0, 1}), 0.7152f, 1e-4f);
}

TEST(ContactSheetNoteLook, InkAndOutlineAgainstTheCanvas) {
  struct Case {
    const char* what;
    CsNoteRgba note, bg;
    CsNoteRgba ink, outline;
  };
  const Case cases[] = {
      {"white on a light canvas turns dark grey, outlined in white", Grey(1), Grey(0.9f), Grey(0.08f),
       {1, 1, 1, 0.8f}},
      {"white on a dark canvas stays, outlined in black", Grey(1), Grey(0.12f), Grey(1), {0, 0, 0, 0.8f}},
      {"red reads on a dark canvas and keeps its colour", {1, 0, 0, 1}, Grey(0.12f), {1, 0, 0, 1}, {1, 1, 1, 0.8f}},
      {"dark blue on a dark canvas turns light grey", {0, 0, 0.5f, 1}, Grey(0.12f), Grey(0.96f), {0, 0, 0, 0.8f}},
      {"yellow on a light canvas turns dark grey", {1, 1, 0, 1}, Grey(0.9f), Grey(0.08f), {1, 1, 1, 0.8f}},
      {"the grey keeps the note's alpha", {1, 1, 1, 0.5f}, Grey(0.9f), Grey(0.08f, 0.5f), {1, 1, 1, 0.4f}},
      {"invisible ink has an invisible outline", {1, 0, 0, 0}, Grey(0.12f), {1, 0, 0, 0}, {1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    const CsNoteRgba ink = CsNoteInk(c.note, c.bg);
    EXPECT_NEAR(ink.r, c.ink.r, 1e-6f) << c.what;
    EXPECT_NEAR(ink.g, c.ink.g, 1e-6f) << c.what;
    EXPECT_NEAR(ink.b, c.ink.b, 1e-6f) << c.what;
    EXPECT_NEAR(ink.a, c.ink.a, 1e-6f) << c.what;
    const CsNoteRgba o = CsNoteOutline(ink);
    EXPECT_NEAR(o.r, c.outline.r, 1e-6f) << c.what;
    EXPECT_NEAR(o.g, c.outline.g, 1e-6f) << c.what;
    EXPECT_NEAR(o.b, c.outline.b, 1e-6f) << c.what;
    EXPECT_NEAR(o.a, c.outline.a, 1e-6f) << c.what;
  }
  // The outline follows the plain weighted sum of the ink, not its decoded
  // light: green 0.6 weighs 0.43 (white outline), 0.64 weighs 0.458 (black).
  EXPECT_EQ(CsNoteOutline({0, 0.6f, 0, 1}).r, 1.0f);
  EXPECT_EQ(CsNoteOutline({0, 0.64f, 0, 1}).r, 0.0f);
}

TEST(ContactSheetNoteLook, FontSizeAndOutlineWidthFollowTheZoom) {
  struct Case {
    float zoom, font, outline;
  };
  // The font never drops below 6; the outline is a sixteenth of it, at least 1.
  const Case cases[] = {{1, 20, 1}, {0.15f, 6, 1}, {0.3f, 6, 1}, {0.5f, 10, 1}, {1.2f, 24, 2},
                        {2, 40, 3}, {5, 100, 6}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CsNoteFontSize(c.zoom), c.font) << c.zoom;
    EXPECT_FLOAT_EQ(CsNoteOutlineWidth(CsNoteFontSize(c.zoom)), c.outline) << c.zoom;
  }
}

TEST(ContactSheetNoteLook, BoxOfTheLinesAndWhichNoteAClickFalls) {
  const CsNoteBox three = CsNoteLinesBox(10, 20, {50, 80, 20}, 20);
  EXPECT_FLOAT_EQ(three.x0, 10);
  EXPECT_FLOAT_EQ(three.y0, 20);
  EXPECT_FLOAT_EQ(three.x1, 90);
  EXPECT_FLOAT_EQ(three.y1, 80);
  // A note with no text still stands one line high where it starts.
  const CsNoteBox none = CsNoteLinesBox(5, 5, {}, 40);
  EXPECT_FLOAT_EQ(none.x1, 5);
  EXPECT_FLOAT_EQ(none.y1, 45);

  const std::vector<CsNoteBox> boxes = {{0, 0, 100, 40}, {50, 20, 150, 60}, {300, 300, 320, 320}};
  struct Case {
    float x, y;
    int note;
  };
  const Case cases[] = {
      {10, 10, 0},    // only the first
      {60, 30, 1},    // both: the one drawn last lies on top
      {120, 50, 1},   // only the second
      {100, 10, -1},  // the right edge is outside
      {99.9f, 10, 0},
      {310, 310, 2},
      {200, 200, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CsNoteAt(boxes, c.x, c.y), c.note) << c.x << ", " << c.y;
  EXPECT_EQ(CsNoteAt({}, 0, 0), -1);
}

}  // namespace
