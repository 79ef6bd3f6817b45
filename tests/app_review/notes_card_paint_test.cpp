// A notes card's drawn frames: strokes drawn on a tile where and as wide as
// the stroke mask puts them at the tile's size, and the erase from a card
// that Undo gives back only while nothing else changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/notes_card_paint.h"
#include "app/review/paint_input.h"
#include "fake_session_seat.h"
#include "playlist/playlist_manager.h"
#include "review/paint_mask.h"
#include "tests/ui_shell/headless_ui.h"

namespace {

// Type 0 is a brush line, 2 an arrow and 3 a shape, where shape_type 0 gives the rectangle and 1
// the circle. The colour is opaque red, so that the solid part of a stroke passes the alpha test
// in DrawnBox.
AnnotationStroke Stroke(int type, std::vector<StrokePoint> pts, float size, int shape_type = 0) {
  AnnotationStroke s;
  s.type = type;
  s.shape_type = shape_type;
  s.points = std::move(pts);
  s.size = size;
  s.color[0] = 1.0f;
  s.color[3] = 1.0f;
  return s;
}

// Starts inside out, so the first point sets all four sides. A box that met no point keeps x0
// greater than x1, which is how the tests recognise that nothing was drawn.
struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

// The box of what the tile drew for the stroke.
Box DrawnBox(const AnnotationStroke& s, ImVec2 origin, ImVec2 size, bool mh, bool mv) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  ImGui::NewFrame();
  ImGui::Begin("t");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The window has already put vertices of its own into this list; counting from here leaves them
  // out of the box.
  const int before = dl->VtxBuffer.Size;
  DrawNoteThumbnailStrokes(dl, {s}, origin, size, mh, mv);
  Box b;
  // The vertices are read straight from the draw list while the frame is still open, so nothing
  // has to be rendered.
  for (int i = before; i < dl->VtxBuffer.Size; ++i) {
    const ImVec2 p = dl->VtxBuffer[i].pos;
    // Anti-aliased edges add a fringe of one pixel outside the shape.
    if ((dl->VtxBuffer[i].col >> IM_COL32_A_SHIFT & 0xFF) < 0x80) continue;
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  ImGui::End();
  ImGui::EndFrame();
  return b;
}

// The box of the mask's pixels at least half covered, their outer edges.
Box MaskBox(const AnnotationStroke& s, const PaintPicture& pic) {
  // The mask covers a rectangle of its own: coverage is indexed from 0, and m.x and m.y move it
  // back into tile coordinates.
  const PaintMask m = PaintStrokeMask(s, pic, PaintClip{});
  Box b;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.coverage[size_t(y) * m.w + x] >= 0.5f) {
        b.x0 = std::min(b.x0, float(m.x + x));
        b.y0 = std::min(b.y0, float(m.y + y));
        // A pixel reaches from its number to the next one, so a lone covered pixel at 25 gives the
        // box 25 to 26. Without the 1 the right and bottom sides would fall a pixel short of the
        // drawn outline.
        b.x1 = std::max(b.x1, float(m.x + x + 1));
        b.y1 = std::max(b.y1, float(m.y + y + 1));
      }
  return b;
}

// Each stroke goes through the tile drawing and through the mask, and the two boxes must agree
// within 1.5 pixels. For the wide brush the points lie at x 25 and 145 and at y 62, and the width
// of 7.5 spans y from 58.25 to 65.75. Only the extent is compared, not the shape inside it.
TEST(NoteThumbnailStrokes, TileStrokesLieWhereTheStrokeMaskPutsThemAtTileSize) {
  // An origin other than zero, and different in x and y, makes a dropped or swapped offset
  // visible.
  const ImVec2 origin(10, 20), size(150, 84);
  const struct {
    const char* what;
    AnnotationStroke stroke;
    bool mh, mv;
  } cases[] = {
      {"a wide brush line", Stroke(0, {{0.1f, 0.5f}, {0.9f, 0.5f}}, 40), false, false},
      {"a thin brush keeps one pixel", Stroke(0, {{0.2f, 0.3f}, {0.2f, 0.8f}}, 2), false, false},
      {"mirrored both ways", Stroke(0, {{0.1f, 0.2f}, {0.3f, 0.2f}}, 20), true, true},
      {"a rectangle", Stroke(3, {{0.2f, 0.2f}, {0.6f, 0.7f}}, 16), false, false},
      {"a circle", Stroke(3, {{0.3f, 0.3f}, {0.7f, 0.7f}}, 16, 1), false, false},
      {"an arrow", Stroke(2, {{0.1f, 0.8f}, {0.7f, 0.3f}}, 16), true, false},
  };
  for (const auto& c : cases) {
    const Box drawn = DrawnBox(c.stroke, origin, size, c.mh, c.mv);
    const Box mask = MaskBox(c.stroke, NoteThumbnailPicture(origin, size, c.mh, c.mv));
    // Two empty boxes would hold the same starting values and pass the comparisons below, so an
    // empty mask has to stop the test here.
    ASSERT_LT(mask.x0, mask.x1) << c.what << ": the mask covers something";
    EXPECT_NEAR(drawn.x0, mask.x0, 1.5f) << c.what;
    EXPECT_NEAR(drawn.y0, mask.y0, 1.5f) << c.what;
    EXPECT_NEAR(drawn.x1, mask.x1, 1.5f) << c.what;
    EXPECT_NEAR(drawn.y1, mask.y1, 1.5f) << c.what;
  }
  // The width rule of the picture's larger side: 40 at 150 wide is 7.5 pixels.
  EXPECT_FLOAT_EQ(paintdetail::StrokeFullWidth(40, NoteThumbnailPicture(origin, size, false, false)), 7.5f);
  // A point at (0.1, 0.2) of a 150 by 84 tile at the corner, mirrored sideways.
  const PaintPt at = paintdetail::MapPoint(NoteThumbnailPicture(ImVec2(0, 0), size, true, false), 0.1f, 0.2f, true);
  // Mirroring turns 0.1 into 0.9, and 0.9 * 150 = 135. The vertical side is not mirrored, so y
  // stays 0.2 * 84 = 16.8.
  EXPECT_FLOAT_EQ(at.x, 135.0f);
  EXPECT_NEAR(at.y, 16.8f, 1e-4f);
}

// An arrow and a shape need two points and a brush at least one; a type that is not drawn gives
// nothing even with two points.
TEST(NoteThumbnailStrokes, StrokesWithoutEnoughPointsDrawNothing) {
  for (const AnnotationStroke& s : {Stroke(2, {{0.5f, 0.5f}}, 10), Stroke(3, {{0.5f, 0.5f}}, 10), Stroke(0, {}, 10),
                                    Stroke(7, {{0.1f, 0.1f}, {0.5f, 0.5f}}, 10)}) {
    const Box b = DrawnBox(s, ImVec2(0, 0), ImVec2(150, 84), false, false);
    EXPECT_GT(b.x0, b.x1) << "type " << s.type << " with " << s.points.size() << " points";
  }
}

PlaylistItem Row(const std::string& path) {
  PlaylistItem r;
  r.path = path;
  r.is_video = true;
  return r;
}

// Keeps two rows in the global playlist, the first with one stroke on each of frames 5 and 12. The
// playlist, the current row and the kept erase are globals, so they are reset both before and
// after a test.
struct CardErase : ::testing::Test {
  // Also called by hand between the cases of one test, so it must rebuild everything and not rely
  // on a fresh process.
  void SetUp() override {
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_paint_edit_target = 0;
    g_notes_card_erase = NotesCardErase{};
    g_playlist.push_back(Row("/m/sh010_v001.mov"));
    g_playlist.push_back(Row("/m/sh020_v001.mov"));
    g_playlist[0].annotations[12].strokes.push_back(Stroke(0, {{0.1f, 0.1f}, {0.2f, 0.2f}}, 5));
    g_playlist[0].annotations[5].strokes.push_back(Stroke(0, {{0.3f, 0.3f}, {0.4f, 0.4f}}, 5));
    g_current_playlist_idx = 0;
  }
  void TearDown() override {
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_notes_card_erase = NotesCardErase{};
  }
  // Indexing creates the frame's entry when there is none, so even a bare call changes the row.
  FrameAnnotation& At(size_t row, int frame) { return g_playlist[row].annotations[frame]; }
};

TEST_F(CardErase, UndoGivesTheErasedFrameBackOnlyWhileNothingElseChanged) {
  const struct {
    const char* what;
    // Runs between the erase and the undo and gets the fixture, so it can change frames through
    // At.
    std::function<void(CardErase&)> between;
    bool restored;
  } cases[] = {
      {"nothing between", [](CardErase&) {}, true},
      {"the viewport's other frame drawn on", [](CardErase& t) {
         t.At(0, 30).undo_stack.push_back({});
       }, false},
      {"another frame on screen with no history", [](CardErase&) {}, true},
      {"the row moved", [](CardErase&) { std::swap(g_playlist[0], g_playlist[1]); }, false},
      {"a second row of the same media", [](CardErase&) { g_playlist.push_back(Row("/m/sh010_v001.mov")); }, false},
      {"the frame drawn on again", [](CardErase& t) { t.At(0, 12).strokes.push_back(AnnotationStroke()); }, false},
      {"the frame's history changed", [](CardErase& t) { t.At(0, 12).undo_stack.push_back({}); }, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SetUp();
    // The screen frame hangs on the position in the table: case 1 shows frame 30, whose history it
    // changes, case 2 shows frame 40, which has none, and the others show 12. A case inserted
    // before these two would shift the numbers.
    const int screen = index == 2 ? 40 : (index == 1 ? 30 : 12);
    NotesCardEraseDrawing(0, 12, screen);
    ASSERT_TRUE(At(0, 12).strokes.empty()) << c.what;
    // The erase leaves the old strokes as one step in the frame's own undo history, and that step
    // is what the undo takes back.
    ASSERT_EQ(At(0, 12).undo_stack.size(), 1u) << c.what;
    EXPECT_EQ(g_notes_card_erase.path, "/m/sh010_v001.mov");
    c.between(*this);
    EXPECT_EQ(NotesCardUndoLast(screen), c.restored) << c.what;
    if (c.restored) {
      EXPECT_EQ(At(0, 12).strokes.size(), 1u) << c.what;
      EXPECT_EQ(At(0, 12).redo_stack.size(), 1u) << c.what << ": the empty list can be redone";
      EXPECT_FALSE(NotesCardUndoLast(screen)) << c.what << ": only once";
    }
    ++index;
  }
}

TEST_F(CardErase, NothingToEraseAndGuestsChangeNothing) {
  // A frame without an entry, a row past the end, a negative row and a frame with an empty stroke
  // list are all ignored. None of them may be kept as an erase, so the row stays at -1 and there
  // is nothing to undo.
  NotesCardEraseDrawing(0, 99, 12);
  NotesCardEraseDrawing(5, 12, 12);
  NotesCardEraseDrawing(-1, 12, 12);
  At(0, 7);  // an entry without strokes
  NotesCardEraseDrawing(0, 7, 12);
  EXPECT_EQ(g_notes_card_erase.row, -1);
  EXPECT_FALSE(NotesCardUndoLast(12));

  FakeSessionSeat seat;
  seat.facts.active = seat.facts.connected = seat.facts.sync_lock = true;
  // The last field is what differs between the two people: it is set for the host and not for
  // "me", the sender, who is thereby a guest.
  seat.people = {{"host", "Host", {}, true}, {"me", "Me", {}, false}};
  seat.facts.sender_id = "me";
  NotesCardEraseDrawing(0, 12, 12);
  EXPECT_EQ(At(0, 12).strokes.size(), 1u) << "a guest cannot erase from a card";
  EXPECT_TRUE(seat.sent.empty());
}

TEST_F(CardErase, ADriversEraseGoesToTheSessionAsTheFramesEmptyList) {
  FakeSessionSeat seat;
  seat.facts.active = seat.facts.connected = seat.facts.sync_lock = true;
  seat.facts.sender_id = "me";
  seat.people = {{"me", "Me", {}, true}};
  NotesCardEraseDrawing(0, 12, 12);
  // One erase sends one message, with the frame number and an empty stroke list marked final. The
  // undo sends a second one that carries the single stroke again.
  ASSERT_EQ(seat.sent.size(), 1u);
  EXPECT_EQ(seat.sent[0].frame, 12);
  EXPECT_TRUE(seat.sent[0].strokes.empty());
  EXPECT_TRUE(seat.sent[0].final);
  EXPECT_TRUE(NotesCardUndoLast(12));
  ASSERT_EQ(seat.sent.size(), 2u);
  EXPECT_EQ(seat.sent[1].strokes.size(), 1u);
}

}  // namespace
