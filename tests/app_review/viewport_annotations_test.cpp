// The side a point of the picture belongs to agrees with the wipe the
// picture is drawn with, for every flip, quarter turn and many angles; the
// frames warmed ahead follow the loop modes; the drawn geometry is cut at
// the wipe with colours interpolated; authors keep their tag colour.
#include "app/review/viewport_annotations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/review/ab_draw_clip.h"
#include "compare/ab_labels.h"

TEST(StrokeTrackAt, AgreesWithTheWipeEverywhere) {
  int b_points = 0, a_points = 0;
  for (int flips = 0; flips < 4; ++flips) {
    const bool fh = flips & 1, fv = flips & 2;
    for (int rotation = 0; rotation < 4; ++rotation) {
      for (float angle = -90.0f; angle <= 405.0f; angle += 22.5f) {
        for (float swipe : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
          for (int i = 0; i <= 8; ++i) {
            for (int j = 0; j <= 8; ++j) {
              const float x = i / 8.0f + 0.01f, y = j / 8.0f + 0.013f;
              const StrokeTrack st = StrokeTrackAt(true, 1, x, y, swipe, angle, fh, fv, rotation);
              const float t = ViewportWipeT(x, y, angle, fh, fv, rotation);
              ASSERT_NEAR(st.t, t, 1e-5f) << fh << fv << " rot " << rotation << " angle " << angle;
              ASSERT_EQ(st.track, t > swipe ? 1 : 0) << fh << fv << " rot " << rotation << " angle " << angle;
              (st.track ? b_points : a_points)++;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(a_points, 1000);
  EXPECT_GT(b_points, 1000);
  // At angle 0 without flips, B lies right of the divider; flipped, left.
  EXPECT_EQ(StrokeTrackAt(true, 1, 0.7f, 0.5f, 0.5f, 0.0f, false, false, 0).track, 1);
  EXPECT_EQ(StrokeTrackAt(true, 1, 0.7f, 0.5f, 0.5f, 0.0f, true, false, 0).track, 0);
  // At 90 degrees B is below.
  EXPECT_EQ(StrokeTrackAt(true, 1, 0.2f, 0.9f, 0.5f, 90.0f, false, false, 0).track, 1);
  // The B-alone view files everything under B.
  EXPECT_EQ(StrokeTrackAt(true, 2, 0.0f, 0.0f, 1.0f, 0.0f, false, false, 0).track, 1);
}

TEST(WarmUpFrames, WalkAheadThroughTheLoopModes) {
  struct Case {
    const char* what;
    std::int32_t frame, count;
    std::int64_t in, out;
    bool reverse;
    int loop_mode;
    bool loops;
    std::vector<std::int32_t> want;
  };
  const Case cases[] = {
      {"forward", 3, 30, 0, -1, false, 1, true, {4, 5, 6, 7, 8, 9, 10, 11}},
      {"reverse", 9, 30, 0, -1, true, 1, true, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"wraps to the in point", 27, 30, 5, -1, false, 1, true, {28, 29, 5, 6, 7, 8, 9, 10}},
      {"reverse wraps to the out point", 6, 30, 5, 20, true, 1, true, {5, 20, 19, 18, 17, 16, 15, 14}},
      {"ping-pong turns", 18, 30, 0, 20, false, 3, true, {19, 20, 19, 18, 17, 16, 15, 14}},
      {"no loop stops at the end", 27, 30, 0, -1, false, 0, false, {28, 29}},
      {"out point past the end is the last frame", 28, 30, 0, 99, false, 0, false, {29}},
      {"outside in to out", 2, 30, 5, 20, false, 1, true, {}},
      {"in equals out", 5, 30, 5, 5, false, 1, true, {}},
      {"no frames", 0, 0, 0, -1, false, 1, true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WarmUpFrames(c.frame, c.count, c.in, c.out, c.reverse, c.loop_mode, c.loops), c.want) << c.what;
}

TEST(AuthorTagColour, OwnColourElseTheSamePaletteEntryForTheSameName) {
  PaintAuthor::Author own{"Ada", 0x123456};
  EXPECT_EQ(AuthorTagColour(own), 0x123456u);
  const PaintAuthor::Author a{"Grace", -1}, b{"Grace", -1};
  EXPECT_EQ(AuthorTagColour(a), AuthorTagColour(b));
  const std::uint32_t palette[] = {0xe6194b, 0x3cb44b, 0xffe119, 0x4363d8, 0xf58231, 0x42d4f4, 0xf032e6, 0xbfef45};
  EXPECT_NE(std::find(std::begin(palette), std::end(palette), AuthorTagColour(a)), std::end(palette));
}

TEST(AbSideHalfPlane, SidesSplitAtTheSwipe) {
  // A 200 x 100 picture at (50, 10), the divider at 0.25 across: x = 100.
  const AbHalfPlane a = AbSideHalfPlane(false, 50, 10, 200, 100, 0.25f, 0.0f, false, false, 0);
  const AbHalfPlane b = AbSideHalfPlane(true, 50, 10, 200, 100, 0.25f, 0.0f, false, false, 0);
  auto val = [](const AbHalfPlane& h, float x, float y) { return h.a * x + h.b * y + h.c; };
  EXPECT_GT(val(a, 90, 50), 0);
  EXPECT_LT(val(a, 110, 50), 0);
  EXPECT_LT(val(b, 90, 50), 0);
  EXPECT_GT(val(b, 110, 50), 0);
  EXPECT_NEAR(val(b, 100, 50), 0, 1e-3) << "the boundary is the divider, in pixels";
  EXPECT_NEAR(val(b, 101, 50), 1, 1e-3) << "one pixel on is one unit";
  // Flipped: B is on the left.
  const AbHalfPlane bf = AbSideHalfPlane(true, 50, 10, 200, 100, 0.25f, 0.0f, true, false, 0);
  EXPECT_GT(val(bf, 60, 50), 0);
  EXPECT_LT(val(bf, 220, 50), 0);
  // A picture of no size keeps everything.
  const AbHalfPlane none = AbSideHalfPlane(true, 0, 0, 0, 100, 0.5f, 0.0f, false, false, 0);
  EXPECT_GT(val(none, -1e6f, 5), 0);
}

namespace {

struct Ui {
  Ui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
  }
  ~Ui() {
    ImGui::EndFrame();
    ImGui::DestroyContext();
  }
};

// The area of the list's triangles whose vertices all satisfy `keep`.
float Area(const ImDrawList* l) {
  float sum = 0;
  for (const ImDrawCmd& cmd : l->CmdBuffer) {
    for (unsigned i = cmd.IdxOffset; i + 2 < cmd.IdxOffset + cmd.ElemCount; i += 3) {
      const ImVec2 p = l->VtxBuffer[cmd.VtxOffset + l->IdxBuffer[i]].pos;
      const ImVec2 q = l->VtxBuffer[cmd.VtxOffset + l->IdxBuffer[i + 1]].pos;
      const ImVec2 r = l->VtxBuffer[cmd.VtxOffset + l->IdxBuffer[i + 2]].pos;
      sum += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
  }
  return sum;
}

}  // namespace

TEST(AbClipDrawnSince, CutsOnlyWhatWasDrawnSinceTheMark) {
  Ui ui;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(255, 255, 255, 255));  // before the mark
  const AbDrawMark mark = AbDrawMarkOf(list);
  // A 100 x 20 rectangle from x 20 to 120, red on the left, blue on the right.
  list->AddRectFilledMultiColor(ImVec2(20, 0), ImVec2(120, 20), IM_COL32(255, 0, 0, 255), IM_COL32(0, 0, 255, 255),
                                IM_COL32(0, 0, 255, 255), IM_COL32(255, 0, 0, 255));
  EXPECT_NEAR(Area(list), 100 + 2000, 1e-2);
  // Keep x <= 70.
  AbClipDrawnSince(list, mark, AbHalfPlane{-1.0f, 0.0f, 70.0f});
  EXPECT_NEAR(Area(list), 100 + 1000, 1e-2) << "half the rectangle, the earlier one whole";
  bool mid = false;
  for (const ImDrawVert& v : list->VtxBuffer) {
    if (std::fabs(v.pos.x - 70.0f) < 1e-3f) {
      mid = true;
      EXPECT_NEAR(int(v.col & 0xFF), 128, 1) << "red halfway";
      EXPECT_NEAR(int(v.col >> 16 & 0xFF), 128, 1) << "blue halfway";
    }
  }
  EXPECT_TRUE(mid) << "new vertices on the cut";
  for (int i = mark.indices; i < list->IdxBuffer.Size; ++i)
    EXPECT_LE(list->VtxBuffer[list->CmdBuffer.back().VtxOffset + list->IdxBuffer[i]].pos.x, 70.0f + 1e-3f);

  // A mark past the end leaves the list alone.
  const int before = list->IdxBuffer.Size;
  AbClipDrawnSince(list, AbDrawMark{before + 3, 0}, AbHalfPlane{-1.0f, 0.0f, 0.0f});
  EXPECT_EQ(list->IdxBuffer.Size, before);
}
