// The export watermark window and the output-settings window in the real
// player, reached from the Export tab's cards and driven by clicks on the
// rectangles "export_tab" reports: the preview draws the mark where the
// cells put it (read back from the window), the chips add tokens, "Cancel"
// and Escape leave the card as it was and "Done" writes it; a card's
// settings window edits that output's job, its watermark through the same
// window, and writes it on OK.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_tab_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace export_tab_e2e;

json Mark(const json& t) { return t.value("watermark_window", json::object()); }

// A part of the open watermark window.
std::function<json(const json&)> InMark(const std::string& key) {
  return [key](const json& t) { return Mark(t).value("open", false) ? Mark(t)[key] : json(); };
}

std::function<json(const json&)> Chip(const std::string& token) {
  return [token](const json& t) {
    for (const json& c : Mark(t).value("tokens", json::array()))
      if (c.value("token", "") == token) return c["rect"];
    return json();
  };
}

std::function<json(const json&)> Cell(size_t i) {
  return [i](const json& t) {
    const json cells = Mark(t).value("cells", json::array());
    return cells.size() == 9 ? cells[i] : json();
  };
}

// Pixels of a rectangle much brighter than the preview's own fill, which is
// read just inside its left edge, half way down (no mark nor label there).
int BrightIn(e2e::Player& p, const json& preview, const json& rect) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return -1;
  const auto lum = [&](int x, int y) {
    const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
    return (c.r + c.g + c.b) / 3;
  };
  const int fill = lum(preview[0].get<int>() + 6, (preview[1].get<int>() + preview[3].get<int>()) / 2);
  int n = 0;
  for (int y = rect[1].get<int>(); y < rect[3].get<int>(); ++y)
    for (int x = rect[0].get<int>(); x < rect[2].get<int>(); ++x)
      if (x >= 0 && y >= 0 && x < w && y < h && lum(x, y) > fill + 60) ++n;
  return n;
}

// The mark's rectangle moved to the preview's opposite corner.
json Mirrored(const json& preview, const json& mark) {
  const double w = mark[2].get<double>() - mark[0].get<double>(), h = mark[3].get<double>() - mark[1].get<double>();
  const double x0 = preview[0].get<double>() + (preview[2].get<double>() - mark[2].get<double>());
  const double y0 = preview[1].get<double>() + (preview[3].get<double>() - mark[3].get<double>());
  return json::array({x0, y0, x0 + w, y0 + h});
}

}  // namespace

TEST(ExportWatermarkWindowE2E, EditsACardOnDoneOnlyAndTheOutputSettingsEditOneJob) {
  const std::string root =
      e2e::FreshDir((fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-export-watermark-window").string());
  const std::string home = root + "/shared";
  TallTimeline(home);
  const std::string clip = e2e::FrameCodedClip("export_mark_window.mp4", 640, 360, "24", 3);
  ASSERT_FALSE(clip.empty());
  e2e::Player p(root + "/run", home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(30));
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playlist"].size() == 1; }, 30);

  // The tab, and a JPEG output in it.
  ASSERT_TRUE(ClickTab(p, [](const json& t) { return t.value("tab", json()); }));
  ASSERT_TRUE(ClickTab(p, [](const json& t) { return t.value("open", false) ? t["add_card"] : json(); }));
  ASSERT_TRUE(ClickTab(p, [](const json& t) {
    for (const json& e : t.value("add_menu", json::array()))
      if (e.value("preset", "") == "jpg_review") return e["rect"];
    return json();
  }));
  json tab = TabUntil(p, [](const json& t) { return t.value("cards", json::array()).size() == 1; });
  ASSERT_EQ(tab["outputs"].size(), 1u) << tab.dump();
  const json untouched = tab["outputs"][0]["watermark"];
  EXPECT_FALSE(untouched.value("enabled", true));
  EXPECT_EQ(untouched.value("position", ""), "bottom_right");
  EXPECT_FALSE(Mark(tab).value("open", true));

  const auto open_window = [&] {
    EXPECT_TRUE(ClickTab(p, [](const json& t) {
      return t.value("cards", json::array()).size() == 1 ? t["cards"][0]["watermark"]["edit"] : json();
    }));
    return TabUntil(p, [](const json& t) { return Mark(t).value("open", false); });
  };
  tab = open_window();
  json m = Mark(tab);
  ASSERT_TRUE(m.value("open", false)) << tab.dump();
  EXPECT_EQ(m.value("card", -1), 0);
  EXPECT_TRUE(m.value("allowed", false));
  EXPECT_EQ(m["watermark"], untouched);
  EXPECT_EQ(m.value("preview_text", "").rfind("Recipient \xC2\xB7 20", 0), 0u) << m.dump();
  EXPECT_TRUE(m["marks"].empty()) << "off";
  EXPECT_EQ(m["tokens"].size(), 9u);
  EXPECT_EQ(m.value("opacity_text", ""), "55 %");
  EXPECT_EQ(m.value("size_text", ""), "3 % of height");

  // On: one mark at the bottom right, light on the preview's fill.
  ASSERT_TRUE(ClickTab(p, InMark("toggle")));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["marks"].size() == 1; });
  m = Mark(tab);
  ASSERT_EQ(m["marks"].size(), 1u) << m.dump();
  EXPECT_TRUE(m["watermark"].value("enabled", false));
  const json preview = m["preview"];
  json mark = m["marks"][0];
  EXPECT_GT(mark[0].get<double>(), (preview[0].get<double>() + preview[2].get<double>()) / 2);
  EXPECT_GT(mark[1].get<double>(), (preview[1].get<double>() + preview[3].get<double>()) / 2);
  EXPECT_GT(BrightIn(p, preview, mark), 20) << "no text drawn in " << mark.dump();
  EXPECT_EQ(BrightIn(p, preview, Mirrored(preview, mark)), 0) << "text where the mark is not";

  // A chip adds its token, and the preview fills it from the clip on screen.
  ASSERT_TRUE(ClickTab(p, Chip("clip")));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["watermark"].value("text", "").find("{clip}") != std::string::npos; });
  m = Mark(tab);
  EXPECT_EQ(m["watermark"].value("text", ""), "{recipient} \xC2\xB7 {date} \xC2\xB7 CONFIDENTIAL {clip}");
  const std::string shown = m.value("preview_text", "");
  EXPECT_EQ(shown.substr(shown.size() - std::string(" export_mark_window").size()), " export_mark_window") << shown;

  // The top-left cell moves the mark there.
  ASSERT_TRUE(ClickTab(p, Cell(0)));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["watermark"].value("position", "") == "top_left"; });
  m = Mark(tab);
  ASSERT_EQ(m["marks"].size(), 1u);
  mark = m["marks"][0];
  EXPECT_LT(mark[0].get<double>(), (preview[0].get<double>() + preview[2].get<double>()) / 2);
  EXPECT_LT(mark[3].get<double>(), (preview[1].get<double>() + preview[3].get<double>()) / 2);
  EXPECT_GT(BrightIn(p, preview, mark), 20);

  // Cancel: the card keeps its watermark.
  ASSERT_TRUE(ClickTab(p, InMark("cancel")));
  tab = TabUntil(p, [](const json& t) { return !Mark(t).value("open", true); });
  EXPECT_FALSE(Mark(tab).value("open", true));
  EXPECT_EQ(tab["outputs"][0]["watermark"], untouched);
  EXPECT_FALSE(tab["cards"][0]["watermark"].value("on", true));

  // Escape: the same.
  tab = open_window();
  ASSERT_TRUE(ClickTab(p, InMark("tiled")));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["watermark"].value("position", "") == "tiled"; });
  EXPECT_EQ(Mark(tab)["watermark"].value("position", ""), "tiled");
  ASSERT_TRUE(p.PressKey(XK_Escape));
  tab = TabUntil(p, [](const json& t) { return !Mark(t).value("open", true); });
  EXPECT_FALSE(Mark(tab).value("open", true));
  EXPECT_EQ(tab["outputs"][0]["watermark"], untouched);

  // Done writes the working copy into the card.
  tab = open_window();
  ASSERT_TRUE(ClickTab(p, InMark("toggle")));
  ASSERT_TRUE(ClickTab(p, InMark("tiled")));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["marks"].size() > 3; });
  EXPECT_GT(Mark(tab)["marks"].size(), 3u) << "tiled draws many";
  const json slider = Mark(tab)["opacity"];
  const float y = 0.5f * (slider[1].get<float>() + slider[3].get<float>());
  ASSERT_TRUE(p.InjectDrag(slider[0].get<float>() + 2, y, slider[0].get<float>() - 100, y));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["watermark"].value("opacity", 0) == 10; });
  EXPECT_EQ(Mark(tab).value("opacity_text", ""), "10 %");
  ASSERT_TRUE(ClickTab(p, InMark("done")));
  tab = TabUntil(p, [](const json& t) { return !Mark(t).value("open", true); });
  json written = tab["outputs"][0]["watermark"];
  EXPECT_TRUE(written.value("enabled", false)) << written.dump();
  EXPECT_EQ(written.value("position", ""), "tiled");
  EXPECT_EQ(written.value("opacity", 0), 10);
  EXPECT_TRUE(tab.value("dirty", false));
  EXPECT_TRUE(tab["cards"][0]["watermark"].value("on", false));

  // The card's settings: one output's job, its watermark through the same
  // window, kept until OK.
  ASSERT_TRUE(ClickTab(p, [](const json& t) { return CardBody(t, 0); }));
  tab = TabUntil(p, [](const json& t) { return t["output_settings"].value("open", false); });
  json os = tab["output_settings"];
  ASSERT_TRUE(os.value("open", false)) << tab.dump();
  EXPECT_EQ(os.value("index", -1), 0);
  EXPECT_EQ(os.value("export_label", ""), "OK");
  EXPECT_EQ(os["job"].value("format", ""), "jpg");
  ASSERT_TRUE(os["watermark"].is_object()) << os.dump();
  EXPECT_TRUE(os["watermark"].value("on", false));
  ASSERT_TRUE(ClickTab(p, [](const json& t) {
    return t["output_settings"].value("open", false) ? t["output_settings"]["watermark"]["edit"] : json();
  }));
  tab = TabUntil(p, [](const json& t) { return Mark(t).value("open", false); });
  EXPECT_EQ(Mark(tab).value("card", 0), -1);
  EXPECT_EQ(Mark(tab)["watermark"], written);
  ASSERT_TRUE(ClickTab(p, Cell(4)));
  ASSERT_TRUE(ClickTab(p, Chip("studio")));
  tab = TabUntil(p, [](const json& t) { return Mark(t)["watermark"].value("text", "").find("{studio}") != std::string::npos; });
  ASSERT_TRUE(ClickTab(p, InMark("done")));
  tab = TabUntil(p, [](const json& t) {
    return !Mark(t).value("open", true) && t["output_settings"]["job"]["watermark"].value("position", "") == "center";
  });
  EXPECT_EQ(tab["output_settings"]["job"]["watermark"].value("position", ""), "center") << tab.dump();
  EXPECT_EQ(tab["outputs"][0]["watermark"], written) << "the card waits for OK";
  ASSERT_TRUE(ClickTab(p, [](const json& t) {
    return t["output_settings"].value("open", false) ? t["output_settings"]["buttons"]["export"] : json();
  }));
  tab = TabUntil(p, [](const json& t) { return !t["output_settings"].value("open", true); });
  EXPECT_FALSE(tab["output_settings"].value("open", true));
  EXPECT_EQ(tab["outputs"][0]["watermark"].value("position", ""), "center");
  EXPECT_NE(tab["outputs"][0]["watermark"].value("text", "").find("{studio}"), std::string::npos);
  EXPECT_EQ(tab["outputs"][0].value("preset", ""), "jpg_review");
}
