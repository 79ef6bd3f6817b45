// Panel copies: the view keys and copy names, the numbering of copies and
// where a new copy opens for hidden and visible panels, near the work
// area's edges and at extreme interface scales.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/log.h"
#include "ui/shell/view_copies.h"

namespace {

// Matching is on the whole key with its exact case and word order: "Inspector", the prefix "media"
// and "console " with a blank are all refused, while "review-session" and "session-review" lead to
// two different views.
TEST(ViewCopies, KeysMatchExactly) {
  const struct {
    const char* key;
    bool found;
    DockView view;
  } cases[] = {
      {"media-session", true, DockView::MediaSession}, {"inspector", true, DockView::Inspector},
      {"timeline", true, DockView::Timeline},          {"contact-sheet", true, DockView::ContactSheet},
      {"review-session", true, DockView::ReviewSession}, {"session-review", true, DockView::SessionReview},
      {"chat", true, DockView::Chat},                  {"console", true, DockView::Console},
      {"viewport", true, DockView::Viewport},          {"Inspector", false, DockView::Chat},
      {"media", false, DockView::Chat},                {"console ", false, DockView::Chat},
      {"", false, DockView::Chat},
  };
  for (const auto& k : cases) {
    // Reset to Chat in each pass. The refused rows want Chat, so they fail if a refusal writes
    // some other view; for the "chat" row itself only the return value tells anything.
    DockView v = DockView::Chat;
    EXPECT_EQ(DockViewFromKey(k.key, v), k.found) << k.key;
    EXPECT_EQ(v, k.view) << k.key << ": a refused key leaves the view alone";
  }
  // This flag is why the name loop below skips the viewport, the parser refuses "Viewport (Copy
  // 1)" and opening a copy of it returns 0.
  EXPECT_FALSE(DockViewRowOf(DockView::Viewport).copyable);
  EXPECT_TRUE(DockViewRowOf(DockView::Console).copyable);
}

TEST(ViewCopies, WindowNamesRoundTrip) {
  EXPECT_EQ(ViewCopyWindowName(DockView::Timeline, 3), "Timeline & Version Board (Copy 3)");
  // The name builder does not refuse odd input: a view value past the table takes the Media &
  // Session title and the number is printed as it comes. Range checks are left to the parser.
  EXPECT_EQ(ViewCopyWindowName(static_cast<DockView>(12), -2), "Media & Session (Copy -2)");
  for (int v = 0; v < kDockViewCount; ++v) {
    if (!DockViewRowOf(static_cast<DockView>(v)).copyable) continue;
    for (int n = 1; n <= kMaxCopiesPerView; ++n) {
      // Both start at values the loop never expects, a view it skips and a number below 1, so a
      // parser that returns true without writing its outputs is caught.
      DockView view = DockView::Viewport;
      int number = 0;
      const std::string name = ViewCopyWindowName(static_cast<DockView>(v), n);
      ASSERT_TRUE(ParseViewCopyWindowName(name, view, number)) << name;
      EXPECT_EQ(static_cast<int>(view), v);
      EXPECT_EQ(number, n);
    }
  }
  // Each name breaks a rule of the format: a number outside 1 to 4, a sign or a leading zero, no
  // number, no closing bracket, text after it, a title that differs in case or by a letter, or a
  // view without copies.
  for (const char* bad : {"Console (Copy 0)", "Console (Copy 5)", "Console (Copy 12)", "Console (Copy 1", "Console",
                          "console (Copy 1)", "Console (Copy 1) ", "Consoles (Copy 1)", "Console (Copy +1)", "Console (Copy 03)",
                          "Console (Copy )", "Viewport (Copy 1)", ""}) {
    DockView view = DockView::Chat;
    int number = 7;
    EXPECT_FALSE(ParseViewCopyWindowName(bad, view, number)) << bad;
  }
}

TEST(ViewCopies, NumbersAreReusedAndCapped) {
  // One set runs through the whole test, so each expected number depends on the opens and closes
  // before it.
  ViewCopySet set;
  const WindowRect area{0, 0, 1920, 1080};
  // Copy numbers start at 1, which leaves 0 free to mean that nothing was opened.
  EXPECT_EQ(OpenViewCopyIn(set, DockView::Viewport, 1.0f, area, {}), 0);
  EXPECT_EQ(OpenViewCopyIn(set, static_cast<DockView>(9), 1.0f, area, {}), 0);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(OpenViewCopyIn(set, DockView::Console, 1.0f, area, {}), n);
  EXPECT_EQ(OpenViewCopyIn(set, DockView::Console, 1.0f, area, {}), 0) << "a fifth copy is refused";
  EXPECT_EQ(OpenViewCopyIn(set, DockView::Timeline, 1.0f, area, {}), 1) << "another view counts on its own";
  EXPECT_TRUE(set.Close(DockView::Console, 2));
  EXPECT_FALSE(set.Close(DockView::Console, 2));
  EXPECT_EQ(set.CountOf(DockView::Console), 3);
  EXPECT_EQ(OpenViewCopyIn(set, DockView::Console, 1.0f, area, {}), 2) << "the lowest free number again";
  // Closing keeps the others in their order; new copies go to the end.
  std::vector<int> order;
  // Packs view and number into one integer: Console is 7 and Timeline 2, so 73 is Console copy 3.
  // Numbers stop at 4, so two copies cannot share a code.
  for (const ViewCopy& c : set.copies()) order.push_back(static_cast<int>(c.view) * 10 + c.number);
  // Console 1 to 4 and Timeline 1 were opened, then Console 2 was closed and opened again, so 72
  // stands last though its number is low.
  EXPECT_EQ(order, (std::vector<int>{71, 73, 74, 21, 72}));
  EXPECT_EQ(set.CloseAll(), 5);
  EXPECT_EQ(set.CloseAll(), 0);

  ViewCopySet gaps;
  for (int n : {1, 2, 3}) ASSERT_EQ(OpenViewCopyIn(gaps, DockView::Timeline, 1.0f, area, {}), n);
  ASSERT_TRUE(gaps.Close(DockView::Timeline, 2));
  // Copies 1 and 3 are open. Counting the copies and adding one would give 3, which is taken, so
  // the numbers have to be searched for a gap.
  EXPECT_EQ(gaps.LowestFreeNumber(DockView::Timeline), 2);
}

// Facts of a panel that counts as visible: it exists, was active recently and is not collapsed.
// Facts left at their defaults, {} in the calls, stand for a hidden panel.
PanelWindowFacts Shown(float x, float y, float w, float h) {
  PanelWindowFacts f;
  f.exists = true;
  f.active_recently = true;
  f.rect = {x, y, w, h};
  return f;
}

TEST(ViewCopies, Placement) {
  const WindowRect full{0, 0, 1920, 1080};
  PanelWindowFacts collapsed = Shown(100, 100, 500, 300);
  collapsed.collapsed = true;
  PanelWindowFacts stale = Shown(100, 100, 500, 300);
  stale.active_recently = false;
  // A hidden panel's copy is centred: Console is 760 x 400 at scale 1, so x = (1920 - 760) / 2 =
  // 580 and y = (1080 - 400) / 2 = 340. Copy 2 lies 30 further on both axes.
  const struct {
    const char* what;
    DockView view;
    int number;
    // Held between 0.5 and 4 before use. At 6 the 760 x 400 panel would be 3040 x 1600, so it is
    // cut to the area less a margin of 96 on each side: 1920 - 192 = 1728 by 1080 - 192 = 888.
    float scale;
    // In the 600 wide area x may run from 24 to 600 - 24 - 500 = 76. Copy 2 of a panel at 50 fits
    // neither at 110 nor at -10, so it takes one of the steps that fit, 24 or 54; copy 3 takes the
    // other. The y axis has room and steps on as usual, to 160 and 190.
    WindowRect area;
    // The panel's centre decides whether its place is used: at x 1800 and 500 wide the centre is
    // 2050, outside 1920, so the copy opens as for a hidden panel. At 1400 the centre is 1650; a
    // step right would end at 1930, so the copy steps left to 1370.
    PanelWindowFacts original;
    WindowRect want;
    bool from_original;
  } cases[] = {
      {"hidden panel: centred at the default size", DockView::Console, 1, 1.0f, full, {}, {580, 340, 760, 400}, false},
      {"second copy of a hidden panel: one step on", DockView::Console, 2, 1.0f, full, {}, {610, 370, 760, 400}, false},
      {"a collapsed panel counts as hidden", DockView::Console, 1, 1.0f, full, collapsed, {580, 340, 760, 400}, false},
      {"a panel not drawn lately counts as hidden", DockView::Console, 1, 1.0f, full, stale, {580, 340, 760, 400}, false},
      {"visible panel: one step right and down", DockView::Console, 1, 1.0f, full, Shown(100, 100, 500, 300),
       {130, 130, 500, 300}, true},
      {"visible panel: kept at the smallest size", DockView::Console, 1, 1.0f, full, Shown(100, 100, 200, 100),
       {130, 130, 420, 200}, true},
      {"near the right and bottom edges: one step back", DockView::Console, 1, 1.0f, full,
       Shown(1400, 760, 500, 300), {1370, 730, 500, 300}, true},
      {"panel centre outside the area: default placement", DockView::Console, 1, 1.0f, full,
       Shown(1800, 100, 500, 300), {580, 340, 760, 400}, false},
      {"neither step fits: cycles through the steps that fit (k=2)", DockView::Console, 2, 1.0f, {0, 0, 600, 1080},
       Shown(50, 100, 500, 300), {24, 160, 500, 300}, true},
      {"neither step fits: cycles through the steps that fit (k=3)", DockView::Console, 3, 1.0f, {0, 0, 600, 1080},
       Shown(50, 100, 500, 300), {54, 190, 500, 300}, true},
      {"scale 0.25 counts as 0.5 (step 15, margin 12)", DockView::Console, 2, 0.25f, full, {}, {785, 455, 380, 200},
       false},
      {"scale 6 counts as 4: capped at the largest size", DockView::Console, 1, 6.0f, full, {}, {96, 96, 1728, 888},
       false},
      {"no work area: 1280 x 720 at the scale", DockView::Chat, 1, 1.0f, {0, 0, 0, 0}, {}, {465, 135, 350, 450},
       false},
  };
  for (const auto& k : cases) {
    const CopyPlacement p = PlaceViewCopy(k.view, k.number, k.scale, k.area, k.original);
    EXPECT_EQ(p.from_original, k.from_original) << k.what;
    EXPECT_FLOAT_EQ(p.rect.x, k.want.x) << k.what;
    EXPECT_FLOAT_EQ(p.rect.y, k.want.y) << k.what;
    EXPECT_FLOAT_EQ(p.rect.w, k.want.w) << k.what;
    EXPECT_FLOAT_EQ(p.rect.h, k.want.h) << k.what;
  }
}

// The sink is a plain function and cannot capture the test's vector, so it finds it through this
// pointer. While it is null, lines are dropped.
std::vector<std::string>* g_lines = nullptr;
void Keep(std::string&& line, bool, const char*) {
  if (g_lines) g_lines->push_back(line);
}

TEST(ViewCopies, OpeningLogsWhereTheCopyWent) {
  std::vector<std::string> lines;
  g_lines = &lines;
  // Registering can hand over earlier lines at once, so g_lines is set before and the vector
  // cleared after. At the end the sink is removed before the pointer is cleared and the local
  // vector goes away.
  logdetail::SetConsoleSink(&Keep);
  lines.clear();  // the lines kept before the sink was registered
  ViewCopySet set;
  OpenViewCopyIn(set, DockView::Console, 1.0f, {0, 0, 1920, 1080}, {});
  OpenViewCopyIn(set, DockView::Console, 1.0f, {0, 0, 1920, 1080}, Shown(100, 100, 500, 300));
  logdetail::SetConsoleSink(nullptr);
  g_lines = nullptr;
  std::vector<std::string> window;
  // Keeps the text from "[Window]" on, so whatever the logger puts in front does not matter.
  for (const std::string& l : lines)
    if (l.find("[Window]") != std::string::npos) window.push_back(l.substr(l.find("[Window]")));
  ASSERT_EQ(window.size(), 2u);
  EXPECT_EQ(window[0], "[Window] New window Console (Copy 1) at 580,340 760x400 (default size)");
  // Copy 2 goes two steps from the visible panel, 100 + 2 * 30 = 160 on both axes, and takes its
  // 500 x 300 size.
  EXPECT_EQ(window[1], "[Window] New window Console (Copy 2) at 160,160 500x300 (from the original)");
  ASSERT_EQ(set.copies().size(), 2u);
  // Opening only records where the copy goes; no window is drawn in this test, so the placement is
  // still waiting.
  EXPECT_TRUE(set.copies()[0].place_pending);
}

// A shared edge still counts as inside. One unit more does not: 90 + 11 = 101 passes the width of
// 100, and 40 + 11 = 51 the height of 50.
TEST(ViewCopies, WindowRectInsideCountsEdges) {
  const WindowRect m{0, 0, 100, 50};
  EXPECT_TRUE(WindowRectInside({0, 0, 100, 50}, m));
  EXPECT_TRUE(WindowRectInside({10, 10, 20, 20}, m));
  EXPECT_FALSE(WindowRectInside({-1, 0, 20, 20}, m));
  EXPECT_FALSE(WindowRectInside({90, 0, 11, 20}, m));
  EXPECT_FALSE(WindowRectInside({0, 40, 10, 11}, m));
}

}  // namespace
