/*
 * Checks the banner that lists suspect frames of a clip, from the numbers in file names to clicks
 * on a drawn banner. The drawn test fills a RAMCache with flat frames, passes it in a feed and
 * draws until the results are in g_tc_lines, then takes the places to click from
 * g_tc_banner_frame. The check works on between draws, so the feed must be emptied and the check
 * idle before the cache is destroyed.
 */
#include "app/viewer/technical_check_banner.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>

#include "media/frame_data.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"
#include "ui_shell/headless_ui.h"

namespace {

TEST(TechnicalCheckBanner, FileNumbersAndLineTargets) {
  // Gaps in the numbering are kept. The list ends at the first name without a number, so a plain
  // name in front leaves it empty even if numbered files follow.
  EXPECT_EQ(TcFileNumbers({"/s/a.1001.exr", "/s/a.1002.exr", "/s/a.1005.exr"}),
            (std::vector<std::int32_t>{1001, 1002, 1005}));
  EXPECT_EQ(TcFileNumbers({"/s/a.1001.exr", "/s/plate.exr", "/s/a.1003.exr"}), (std::vector<std::int32_t>{1001}));
  EXPECT_TRUE(TcFileNumbers({"/s/plate.exr", "/s/a.1002.exr"}).empty());
  TcProblem p;
  struct Case {
    std::int32_t frame;
    std::int64_t frames;
    std::int32_t want;
  } cases[] = {{3, 10, 3}, {12, 10, 9}, {-4, 10, 0}, {0, 0, -1}, {5, -2, -1}};
  // A frame outside the clip is clamped to its ends, 12 of 10 giving 9 and -4 giving 0. A clip
  // without frames has no target, which is -1.
  for (const Case& c : cases) {
    p.frame = c.frame;
    EXPECT_EQ(TcLineTarget(p, c.frames), c.want) << c.frame << " of " << c.frames;
  }
}

// A complete 8 x 8 movie frame of three bytes a pixel, every byte being v, so black or grey
// depends on v alone.
SharedFrame Flat(int index, std::uint8_t v) {
  SharedFrame f = MakeFrame();
  f->id = FrameID("/shots/flash.mov", index, 0);
  f->state = FrameData::kComplete;
  f->width = f->height = 8;
  f->has_alpha = false;
  f->from_movie = true;
  f->pixels = std::make_shared<PixelBuffer>(8 * 8 * 3, v);
  f->byte_count = f->pixels->size();
  return f;
}

// Frames alternate black and grey: every black frame is a line, and every
// grey one between two blacks is unlike both neighbours, so the banner has
// more lines than it shows.
TEST(TechnicalCheckBanner, ShowsFiveLinesAndCountsTheRestThenCloses) {
  uitest::HeadlessUi ui(ImVec2(1280, 720));
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  // Even frames are black and odd ones grey: five blacks and four greys, each grey between two
  // blacks, make nine lines.
  for (int i = 0; i < 9; ++i) cache.put(FrameID("/shots/flash.mov", i), Flat(i, i % 2 ? 128 : 0));
  TechnicalCheckFeed feed;
  feed.cache = &cache;
  feed.clip = "/shots/flash.mov";
  feed.frames = 9;
  feed.movie = true;
  // No line leads to -1, so a click that did nothing shows up.
  std::int32_t went = -1;
  feed.go_to_frame = [&](std::int32_t f) { went = f; };
  // One whole ImGui frame. The host window fills the display from (0, 0), so the banner's
  // rectangles can be used directly as mouse positions.
  auto draw = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 720));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    DrawTechnicalCheckBanner(feed, {0, 0, 1280, 720}, 1.0f);
    ImGui::End();
    ImGui::Render();
  };
  // The results arrive over several draws. The time limit turns a check that never finishes into a
  // failed assertion instead of an endless loop.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_tc_lines.size() < 9 && std::chrono::steady_clock::now() < end) {
    draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(g_tc_lines.size(), 9u);  // the numbers start at the track's first number, 1001 here
  EXPECT_EQ(g_tc_lines[0].text, "Frame 1001: black or empty");
  EXPECT_EQ(g_tc_lines[1].text, "Frame 1002: unlike both neighbors (a broken frame?)");
  draw();
  ASSERT_TRUE(g_tc_banner_frame.shown);
  EXPECT_EQ(g_tc_banner_frame.lines.size(), 5u);
  EXPECT_EQ(g_tc_banner_frame.more, 4);
  const ScreenRect box = g_tc_banner_frame.box;
  // Centred in the window: (1280 - 620) / 2 = 330.
  EXPECT_FLOAT_EQ(box.x1 - box.x0, 620.0f);
  EXPECT_FLOAT_EQ(box.x0, 330.0f);
  EXPECT_FLOAT_EQ(box.y0, 36.0f);

  // A click on the third line goes to its frame.
  const ScreenRect line = g_tc_banner_frame.lines[2];
  ImGuiIO& io = ImGui::GetIO();
  // Hover, press and release each need a frame of their own, since ImGui takes in the mouse state
  // once per NewFrame.
  io.MousePos = ImVec2((line.x0 + line.x1) / 2, (line.y0 + line.y1) / 2);
  draw();
  io.MouseDown[0] = true;
  draw();
  io.MouseDown[0] = false;
  draw();
  // The callback gets the zero-based frame index, not the number shown in the text.
  EXPECT_EQ(went, 2);

  // The cross dismisses the result until another shot is watched.
  const ScreenRect close = g_tc_banner_frame.close;
  io.MousePos = ImVec2((close.x0 + close.x1) / 2, (close.y0 + close.y1) / 2);
  draw();
  io.MouseDown[0] = true;
  draw();
  io.MouseDown[0] = false;
  draw();
  // One frame more, because the banner was still up when the release was handled.
  draw();
  EXPECT_TRUE(g_tc_dismissed);
  EXPECT_FALSE(g_tc_banner_frame.shown);
  feed.clip = "/shots/other.mov";
  draw();
  EXPECT_FALSE(g_tc_dismissed);
  EXPECT_TRUE(g_tc_lines.empty());
  // Nothing of this cache is read once the test's cache goes.
  feed.cache = nullptr;
  feed.clip.clear();
  feed.frames = 0;
  draw();
  // This loop only sleeps, as the check finishes on its own. The check outlives the test while the
  // cache is a local, so returning earlier could leave it reading a destroyed cache.
  const auto idle_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!TechnicalCheckInstance().Read().idle && std::chrono::steady_clock::now() < idle_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(TechnicalCheckInstance().Read().idle);
}

}  // namespace
