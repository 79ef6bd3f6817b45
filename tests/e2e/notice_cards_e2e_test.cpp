// The viewer's notice cards as a user meets them: grading a 16-bit picture
// held in an 8-bit cache puts a precision card in the viewer's top-right
// corner whose "16-bit Half" button changes the cache and so ends the
// notice; a media notice's card collapses to a pill, opens again from it and
// goes on "Dismiss". Each step is checked in "status" and on screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

fs::path Root(const std::string& leaf) { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf; }

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double cx() const { return x + w / 2; }
  double cy() const { return y + h / 2; }
  double x1() const { return x + w; }
  double y1() const { return y + h; }
};

Box BoxOf(const json& r) {
  if (!r.is_object()) return {};
  return {r.value("x", 0.0), r.value("y", 0.0), r.value("w", 0.0), r.value("h", 0.0)};
}

json Notices(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return pred(s.value("viewer_notices", json())); },
                        seconds)
      .value("viewer_notices", json());
}

struct Window {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  e2e::Rgb At(e2e::Player& p, double x, double y) const { return p.WindowPixel(rgb, w, int(x), int(y)); }
};

bool WaitWindow(e2e::Player& p, Window& win, const std::function<bool(const Window&)>& pred, double seconds) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    if (p.ReadWindow(win.w, win.h, win.rgb) && win.w > 0 && pred(win)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool Overlap(const Box& a, const Box& b) { return a.x < b.x1() && b.x < a.x1() && a.y < b.y1() && b.y < a.y1(); }

TEST(NoticeCardsE2E, PrecisionCardActsAndMediaCardCollapses) {
  const fs::path dir = Root("notice_cards");
  fs::create_directories(dir);
  // A 16-bit picture, and a file no decoder reads.
  const fs::path deep = dir / "deep16.tif";
  const std::string make = "oiiotool --pattern fill:color=0.2,0.4,0.6 320x240 3 -d uint16 -o '" + deep.string() +
                           "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path bad = dir / "not_a_picture.exr";
  {
    std::ofstream out(bad, std::ios::binary);
    for (int i = 0; i < 4096; ++i) out.put(char((i * 53 + 7) & 0xFF));
  }
  e2e::Player p(Root("notice_cards_run").string(), {deep.string()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // Ungraded, the 8-bit cache is no problem: no notice.
  json n = Notices(p, [](const json& v) { return v.is_object() && v.value("frame", 0) > 0; });
  ASSERT_TRUE(n.is_object()) << n.dump();
  EXPECT_EQ(n["notices"], json::array()) << n.dump();

  // A grade on the deep picture: the precision card, top right, clear of the headline.
  ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 1.0}})["status"], "ok");
  n = Notices(p, [](const json& v) { return v["notices"] == json({"precision"}) && !v["cards"].empty(); });
  ASSERT_EQ(n["notices"], json({"precision"})) << n.dump();
  EXPECT_TRUE(n["skinned"].get<bool>());
  EXPECT_EQ(n["count_text"], "1 notice");
  EXPECT_FALSE(n["pill"].get<bool>());
  const Box viewer = BoxOf(n["viewport"]), stack = BoxOf(n["stack"]), header = BoxOf(n["header"]);
  ASSERT_GT(viewer.w, 0) << n.dump();
  EXPECT_DOUBLE_EQ(stack.x1(), viewer.x1() - 16);
  EXPECT_GE(stack.y, viewer.y + 16);
  EXPECT_LE(stack.y1(), viewer.y1() - 16);
  EXPECT_DOUBLE_EQ(header.y, stack.y);
  if (n["obstacles"]["headline"].is_object()) {
    EXPECT_FALSE(Overlap(BoxOf(n["obstacles"]["headline"]), stack));
  }
  const json card = n["cards"][0];
  EXPECT_EQ(card["kind"], "precision");
  EXPECT_TRUE(card["warn"].get<bool>());
  ASSERT_EQ(card["buttons"].size(), 2u) << card.dump();
  EXPECT_EQ(card["buttons"][0]["label"], "16-bit Half");
  EXPECT_EQ(card["buttons"][1]["label"], "32-bit Float");
  const Box box = BoxOf(card["box"]), half = BoxOf(card["buttons"][0]["rect"]), flt = BoxOf(card["buttons"][1]["rect"]);
  // The last button ends 12 px in from the card's right edge, the first before it.
  EXPECT_DOUBLE_EQ(flt.x1(), box.x1() - 12);
  EXPECT_LT(half.x1(), flt.x);
  EXPECT_DOUBLE_EQ(half.y, flt.y);

  // On screen: the card's fill, and the primary button's fill unlike it.
  const double fx = box.x + 4, fy = box.cy();
  Window win;
  e2e::Rgb fill{}, primary{};
  ASSERT_TRUE(WaitWindow(
      p, win,
      [&](const Window& w) {
        fill = w.At(p, fx, fy);
        primary = w.At(p, flt.x + 3, flt.cy());
        return !e2e::Near(fill, primary, 20);
      },
      10))
      << "card fill " << e2e::Text(fill) << " primary " << e2e::Text(primary);

  // "16-bit Half": the cache holds 16 bits, so the notice ends and the card goes.
  ASSERT_TRUE(p.InjectClick(float(half.cx()), float(half.cy())));
  n = Notices(p, [](const json& v) { return v["notices"].empty(); }, 15);
  EXPECT_EQ(n["notices"], json::array()) << n.dump();
  EXPECT_TRUE(n["cards"].empty());
  EXPECT_TRUE(WaitWindow(p, win, [&](const Window& w) { return !e2e::Near(w.At(p, fx, fy), fill, 6); }, 10))
      << "the card is still drawn: " << e2e::Text(win.At(p, fx, fy));

  // A media notice: "Collapse" folds it to the pill, the pill opens it again.
  p.Request({{"cmd", "open"}, {"path", bad.string()}});
  n = Notices(p, [](const json& v) { return v["notices"] == json({"media"}) && !v["cards"].empty(); });
  ASSERT_EQ(n["notices"], json({"media"})) << n.dump();
  EXPECT_EQ(n["cards"][0]["buttons"][0]["label"], "Dismiss");
  // Clicked once the card has settled where it stays: the same button in two
  // reads some frames apart.
  json settled = n["collapse"];
  for (int i = 0; i < 50; ++i) {
    const long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
    p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["redraw"].value("frames", 0L) >= at + 3; }, 5);
    const json now = p.Request({{"cmd", "status"}})["viewer_notices"]["collapse"];
    if (now == settled) break;
    settled = now;
  }
  const Box collapse = BoxOf(settled);
  ASSERT_GT(collapse.w, 0) << n.dump();
  ASSERT_TRUE(p.InjectClick(float(collapse.cx()), float(collapse.cy())));
  n = Notices(p, [](const json& v) { return v.value("pill", false); }, 10);
  ASSERT_TRUE(n.value("pill", false)) << n.dump();
  EXPECT_TRUE(n["collapsed"].get<bool>());
  EXPECT_FALSE(n["folded_for_room"].get<bool>());
  EXPECT_TRUE(n["cards"].empty());
  EXPECT_TRUE(n["header"].is_null());
  const Box pill = BoxOf(n["pill_box"]);
  ASSERT_GT(pill.w, 0) << n.dump();
  EXPECT_DOUBLE_EQ(pill.x1(), viewer.x1() - 16);
  // The pill's rounded fill, where the card was not: its middle differs from
  // the viewer just left of it.
  EXPECT_TRUE(WaitWindow(
      p, win, [&](const Window& w) { return !e2e::Near(w.At(p, pill.x + pill.h / 2, pill.cy()), w.At(p, pill.x - 6, pill.cy()), 6); },
      10))
      << e2e::Text(win.At(p, pill.x + pill.h / 2, pill.cy())) << " beside " << e2e::Text(win.At(p, pill.x - 6, pill.cy()));

  ASSERT_TRUE(p.InjectClick(float(pill.cx()), float(pill.cy())));
  n = Notices(p, [](const json& v) { return !v.value("pill", true) && !v["cards"].empty(); }, 10);
  ASSERT_FALSE(n["cards"].empty()) << n.dump();
  EXPECT_TRUE(n["opened"].get<bool>());
  EXPECT_FALSE(n["collapsed"].get<bool>());

  // "Dismiss" ends it.
  const Box dismiss = BoxOf(n["cards"][0]["buttons"][0]["rect"]);
  ASSERT_TRUE(p.InjectClick(float(dismiss.cx()), float(dismiss.cy())));
  n = Notices(p, [](const json& v) { return v["notices"].empty(); }, 10);
  EXPECT_EQ(n["notices"], json::array()) << n.dump();
  EXPECT_FALSE(n["opened"].get<bool>());
}

}  // namespace
