// The Export tab of the timeline panel in the real player, driven by clicks
// on the rectangles "export_tab" reports: a new recipe over two ticked clips
// with PNG plates and watermarked JPEG stills; two outputs with one path are
// blocked; the run asks for the recipient and queues 2 x 2 tasks that the
// queue window shows; the files are named per clip, the JPEGs watermarked
// and the PNGs clean; the saved recipe is back after a restart and
// "Duplicate" edits a copy; a save over a file in place of the recipes
// folder fails with its reason. The recipient's name is in no log line and
// no status text.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "export_tab_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace export_tab_e2e;

// The test passes its own leaf, so the config and exported files of one test stay apart from those
// of the others.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-export-tab" / leaf).string();
}

// A single request with no condition to wait for. It suits a baseline or a last look; state that
// is still changing is read through TabUntil.
json Status(e2e::Player& p) { return p.Request({{"cmd", "status"}}, 20); }

// Waits until the player has drawn `n` more frames.
void WaitFrames(e2e::Player& p, long long n) {
  // The counter is read first and the target is relative to it: at 120 with n = 3, the wait ends
  // once 123 or more is reported. The 0LL default keeps the value 64 bits wide.
  const long long at = Status(p)["redraw"].value("frames", 0LL);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + n; }, 10);
}

// Picks a preset from the "Add Output" popup.
::testing::AssertionResult AddOutput(e2e::Player& p, const std::string& preset) {
  // The count taken here is what the last step compares with, so the helper works for a second
  // output too: with one present, it waits for two.
  const size_t before = TabUntil(p, [](const json& t) { return t.value("open", false); })["outputs"].size();
  auto ok = ClickTab(p, [](const json& t) { return t.value("add_card", json()); });
  if (!ok) return ok;
  // Until the popup lists the preset, the pick yields null rather than a rectangle, which ClickTab
  // reports as "not drawn" if it stays that way.
  ok = ClickTab(p, [&](const json& t) {
    for (const json& e : t.value("add_menu", json::array()))
      if (e.value("preset", "") == preset) return e["rect"];
    return json();
  });
  if (!ok) return ok;
  const json t = TabUntil(p, [&](const json& x) { return x["outputs"].size() == before + 1; });
  // The wait above has a time limit, so the count is tested again, and a failure carries the whole
  // block.
  if (t["outputs"].size() != before + 1) return ::testing::AssertionFailure() << t.dump();
  return ::testing::AssertionSuccess();
}

// Opens output i's settings from its card, puts `path` in "Save to" and
// presses OK.
::testing::AssertionResult SetPath(e2e::Player& p, size_t i, const std::string& path) {
  auto ok = ClickTab(p, [&](const json& t) { return CardBody(t, i); });
  if (!ok) return ok;
  // Gives the path field only while the window is open for output i. The -1 default matches no
  // output, so a path cannot be typed into the settings of another card. The OK step below uses it
  // again as its guard.
  const auto field = [&](const json& t) {
    const json o = t.value("output_settings", json::object());
    return o.value("open", false) && o.value("index", -1) == int(i) ? o["save_to"]["field"] : json();
  };
  ok = ClickTab(p, field);
  if (!ok) return ok;
  // Lets the UI draw a few frames so that the click has put the focus in the field before any key
  // arrives.
  WaitFrames(p, 3);
  // Selects the present text so that the path replaces it. Output 1 in the recipe test relies on
  // this: it is given the PNG path first and the JPEG path later, and without the selection the
  // two could run together.
  p.PressKeyHolding(XK_Control_L, XK_a);
  p.TypeText(path);
  WaitFrames(p, 2);
  // The button reported as "export" is the one that confirms the output's settings here, not the
  // one that starts a run.
  ok = ClickTab(p, [&](const json& t) { return field(t).is_array() ? t["output_settings"]["buttons"]["export"] : json(); });
  if (!ok) return ok;
  // Waits for both effects of OK: the path in the recipe's output and the window closed. The size
  // is tested first so that outputs[i] is not read past the end, and a missing "open" counts as
  // still open.
  const json t = TabUntil(p, [&](const json& x) {
    return x["outputs"].size() > i && x["outputs"][i].value("output", "") == path &&
           !x["output_settings"].value("open", true);
  });
  if (t["outputs"].size() <= i || t["outputs"][i].value("output", "") != path)
    return ::testing::AssertionFailure() << "the path did not arrive: " << t.dump();
  return ::testing::AssertionSuccess();
}

// The files of one folder, sorted.
std::vector<std::string> FilesIn(const fs::path& dir) {
  // The error_code overloads do not throw, so a missing folder gives an empty list and the
  // caller's size check fails instead. Directory order is unspecified; sorting makes the first
  // entry the same on each run.
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The bytes are packed as RGB, row by row without padding: pixel (x, y) starts at (y * w + x) * 3.
// After a failed load rgb is empty.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

Picture Load(const fs::path& p) {
  Picture pic;
  int n = 0;
  // The final 3 asks stb for three channels whatever the file holds, so PNG and JPEG share one
  // layout. n receives the file's own channel count, which is not needed.
  unsigned char* data = stbi_load(p.string().c_str(), &pic.w, &pic.h, &n, 3);
  if (!data) return pic;
  // The size_t cast makes the whole product size_t arithmetic; a 640 x 360 frame takes 691200
  // bytes. The pixels are copied so that stb's buffer can be freed here.
  pic.rgb.assign(data, data + size_t(pic.w) * pic.h * 3);
  stbi_image_free(data);
  return pic;
}

// Pixels of the bottom-right corner (where the watermark sits) far lighter
// than the frame's blue (red about 32): the watermark's white text at 55 %.
int BrightInCorner(const Picture& pic) {
  // Covers the lowest quarter and the right half: for 640 x 360 that is y 270 to 359 and x 320 to
  // 639, or 28800 pixels.
  int n = 0;
  for (int y = pic.h * 3 / 4; y < pic.h; ++y)
    for (int x = pic.w / 2; x < pic.w; ++x) {
      const unsigned char* px = &pic.rgb[(size_t(y) * pic.w + x) * 3];
      // White at 55 % over a red of 32 gives about 0.55 * 255 + 0.45 * 32 = 155, well above 110,
      // while the bare frame stays far below. Blue is not tested because the frame itself is blue.
      if (px[0] > 110 && px[1] > 110) ++n;
    }
  return n;
}

// The studio's PNG preset, saved as a user preset before the player starts.
void PngPreset(const std::string& home) {
  // The file's stem, plates_png, is the preset name that AddOutput later looks for in the menu.
  fs::create_directories(Profile(home) + "/export_presets");
  std::ofstream(Profile(home) + "/export_presets/plates_png.json") << R"({"format": "png", "color": 0})" << "\n";
}

}  // namespace

// One long scenario whose steps build on each other: the outputs feed the run, the same recipe is
// then saved and duplicated, and the second player reads what the first one left in the shared
// home.
TEST(ExportTabE2E, ARecipeOverTwoTickedClipsWritesPlatesAndWatermarkedStills) {
  const std::string root = e2e::FreshDir(Root("recipe"));
  const std::string home = root + "/shared";
  const std::string out = root + "/out";
  // Just the top folder is made here; the png and jpg folders with their clip subfolders have to
  // come from the export.
  fs::create_directories(out);
  TallTimeline(home);
  PngPreset(home);
  const std::string a = e2e::FrameCodedClip("export_tab_north.mp4", 640, 360, "24", 3);
  const std::string b = e2e::FrameCodedClip("export_tab_south.mp4", 640, 360, "24", 3);
  ASSERT_FALSE(a.empty() || b.empty());
  // Held by pointer so that the test can end this player and start another. The run folder is its
  // own, while home is shared by both runs.
  auto p = std::make_unique<e2e::Player>(root + "/run1", home, std::vector<std::string>{},
                                         std::vector<std::string>{a, b}, true);
  ASSERT_TRUE(p->Connect(30));
  // Both clips must be in the playlist first, as the ticked rows and file counts checked below
  // depend on them.
  json st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playlist"].size() == 2; }, 30);
  ASSERT_EQ(st["playlist"].size(), 2u);

  // The tab, by its own rectangle.
  ASSERT_TRUE(ClickTab(*p, [](const json& t) { return t.value("tab", json()); }));
  json tab = TabUntil(*p, [](const json& t) { return t.value("open", false); });
  ASSERT_TRUE(tab.value("open", false)) << tab.dump();
  EXPECT_EQ(tab.value("recipe", ""), "New Recipe");
  EXPECT_EQ(tab["ticked"], json::array({0, 1}));
  EXPECT_EQ(tab.value("blocker", ""), "Add an output: each one is a file per clip.");
  EXPECT_EQ(tab.value("run_label", ""), "Export 0 files");
  ASSERT_EQ(tab["sources"]["rows"].size(), 2u);

  ASSERT_TRUE(AddOutput(*p, "plates_png"));
  ASSERT_TRUE(AddOutput(*p, "jpg_review"));
  tab = TabUntil(*p, [](const json& t) { return t["cards"].size() == 2; });
  EXPECT_EQ(tab["outputs"][0].value("format", ""), "png");
  EXPECT_EQ(tab["outputs"][1].value("format", ""), "jpg");
  EXPECT_TRUE(tab.value("dirty", false));
  // Neither output has a path yet; the message names the first.
  EXPECT_EQ(tab.value("blocker", ""), "plates_png: No path: choose where the files go.");
  // The fallback is the opposite of the expected value, so a missing key fails the check instead
  // of passing it. Many checks below do the same.
  EXPECT_FALSE(tab["cards"][0]["watermark"].value("allowed", true));
  EXPECT_EQ(tab["cards"][0]["watermark"].value("line", ""), "Plates stay clean");

  // One path for both: blocked.
  const std::string png_path = out + "/png/<clip>/";
  const std::string jpg_path = out + "/jpg/<clip>/";
  ASSERT_TRUE(SetPath(*p, 0, png_path));
  // The formats differ, yet an equal path is enough to block the run.
  ASSERT_TRUE(SetPath(*p, 1, png_path));
  tab = TabUntil(*p, [](const json& t) { return !t.value("run_enabled", true); });
  EXPECT_EQ(tab.value("blocker", ""), "plates_png and jpg_review write the same files: give one another path.");
  ASSERT_TRUE(SetPath(*p, 1, jpg_path));

  // The JPEG's watermark on, with the default text.
  ASSERT_TRUE(ClickTab(*p, [](const json& t) { return t["cards"].size() == 2 ? t["cards"][1]["watermark"]["toggle"] : json(); }));
  tab = TabUntil(*p, [](const json& t) { return t["outputs"][1]["watermark"].value("enabled", false); });
  // The bytes C2 B7 are a middle dot in UTF-8. The recipe keeps the tokens in braces unfilled.
  EXPECT_EQ(tab["outputs"][1]["watermark"].value("text", ""), "{recipient} \xC2\xB7 {date} \xC2\xB7 CONFIDENTIAL");
  EXPECT_TRUE(tab.value("run_enabled", false)) << tab.dump();
  EXPECT_EQ(tab.value("run_label", ""), "Export 4 files");
  EXPECT_EQ(tab.value("total_line", ""), "2 clips \xC3\x97 2 outputs = 4 files");

  // The run asks who receives it.
  ASSERT_TRUE(ClickTab(*p, [](const json& t) { return t.contains("buttons") ? t["buttons"]["run"] : json(); }));
  tab = TabUntil(*p, [](const json& t) { return t.value("recipient_popup", json()).is_object(); });
  ASSERT_TRUE(tab["recipient_popup"].is_object()) << tab.dump();
  EXPECT_FALSE(tab["recipient_popup"].value("entered", true));
  WaitFrames(*p, 3);
  ASSERT_TRUE(p->TypeText("Acme Post"));
  // The status tells that something was entered but not what, so the wait is on that flag before
  // OK is clicked.
  tab = TabUntil(*p, [](const json& t) {
    return t.value("recipient_popup", json()).is_object() && t["recipient_popup"].value("entered", false);
  });
  ASSERT_TRUE(ClickTab(*p, [](const json& t) {
    return t.value("recipient_popup", json()).is_object() ? t["recipient_popup"]["ok"] : json();
  }));
  tab = TabUntil(*p, [](const json& t) { return t.value("message", "") == "4 exports queued"; });
  EXPECT_EQ(tab.value("message", ""), "4 exports queued");
  EXPECT_TRUE(tab["recipient_popup"].is_null());

  // The queue window shows the four and they all finish.
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json q = s["export_ui"]["queue"];
    // The window must be open with exactly four rows before their states count; an empty list
    // would otherwise pass the loop as finished.
    if (!q.value("open", false) || q["rows"].size() != 4) return false;
    for (const json& r : q["rows"])
      if (r.value("state", "") != "done") return false;
    return true;
  }, 180);
  ASSERT_EQ(st["export_ui"]["queue"]["rows"].size(), 4u) << st["export_ui"].dump();
  for (const json& r : st["export_ui"]["queue"]["rows"]) EXPECT_EQ(r.value("state", ""), "done") << r.dump();

  // One folder per clip and format, the clip's frames in it.
  for (const char* clip : {"export_tab_north", "export_tab_south"}) {
    const std::vector<std::string> pngs = FilesIn(fs::path(out) / "png" / clip);
    const std::vector<std::string> jpgs = FilesIn(fs::path(out) / "jpg" / clip);
    // Each clip has three frames, so four tasks write twelve files. These two asserts also stop
    // the test before an empty list is indexed.
    ASSERT_EQ(pngs.size(), 3u) << clip;
    ASSERT_EQ(jpgs.size(), 3u) << clip;
    EXPECT_EQ(pngs[0].rfind(clip, 0), 0u) << pngs[0];
    EXPECT_EQ(pngs[0].substr(pngs[0].size() - 4), ".png");
    EXPECT_EQ(jpgs[0].substr(jpgs[0].size() - 4), ".jpg");
    const Picture png = Load(fs::path(out) / "png" / clip / pngs[0]);
    const Picture jpg = Load(fs::path(out) / "jpg" / clip / jpgs[0]);
    // An image that did not load has no bright pixels and would pass the clean plate check, so the
    // width is asserted first.
    ASSERT_EQ(png.w, 640);
    ASSERT_EQ(jpg.w, 640);
    EXPECT_EQ(BrightInCorner(png), 0) << clip << ": a plate carries a mark";
    EXPECT_GT(BrightInCorner(jpg), 40) << clip << ": no watermark";
  }

  // Saved under a name of its own.
  ASSERT_TRUE(ClickTab(*p, [](const json& t) { return t.contains("buttons") ? t["buttons"]["save"] : json(); }));
  ASSERT_TRUE(ClickTab(*p, [](const json& t) {
    return t.value("save_popup", json()).is_object() ? t["save_popup"]["field"] : json();
  }));
  WaitFrames(*p, 3);
  p->PressKeyHolding(XK_Control_L, XK_a);
  ASSERT_TRUE(p->TypeText("Client delivery"));
  WaitFrames(*p, 2);
  ASSERT_TRUE(ClickTab(*p, [](const json& t) {
    return t.value("save_popup", json()).is_object() ? t["save_popup"]["ok"] : json();
  }));
  tab = TabUntil(*p, [](const json& t) { return t.value("message", "") == "Recipe saved: Client delivery"; });
  EXPECT_EQ(tab.value("message", ""), "Recipe saved: Client delivery");
  EXPECT_EQ(tab.value("recipe", ""), "Client delivery");
  EXPECT_FALSE(tab.value("dirty", true));
  EXPECT_EQ(tab["saved"], json::array({"Client delivery"}));
  EXPECT_TRUE(fs::exists(Profile(home) + "/export_recipes/Client delivery.json"));

  // Duplicate: the tab edits the copy.
  ASSERT_TRUE(ClickTab(*p, [](const json& t) { return t.contains("buttons") ? t["buttons"]["duplicate"] : json(); }));
  tab = TabUntil(*p, [](const json& t) { return t.value("recipe", "") == "Client delivery copy"; });
  EXPECT_EQ(tab.value("recipe", ""), "Client delivery copy");
  EXPECT_EQ(tab.value("message", ""), "Duplicated: Client delivery copy");
  // The copy joins the saved list at once, without a click on save, and is still there after the
  // restart below.
  EXPECT_EQ(tab["saved"], json::array({"Client delivery", "Client delivery copy"}));
  EXPECT_EQ(tab.value("selected", -1), 1);

  // The name typed in the prompt is nowhere but in the pictures.
  st = Status(*p);
  EXPECT_EQ(st.dump().find("Acme"), std::string::npos);
  // Log and output belong to this player, so they are searched before it is destroyed.
  EXPECT_EQ(p->Log().find("Acme"), std::string::npos);
  EXPECT_EQ(p->Output().find("Acme"), std::string::npos);

  // After a restart the chooser offers both, and the first is loaded.
  p.reset();
  // Assignment alone would start the new player before destroying the old one, hence the reset
  // first. With a new run folder, the recipes can come just from the shared home.
  p = std::make_unique<e2e::Player>(root + "/run2", home, std::vector<std::string>{}, std::vector<std::string>{a, b},
                                    true);
  ASSERT_TRUE(p->Connect(30));
  ASSERT_TRUE(ClickTab(*p, [](const json& t) { return t.value("tab", json()); }));
  tab = TabUntil(*p, [](const json& t) { return t.value("open", false); });
  EXPECT_EQ(tab["saved"], json::array({"Client delivery", "Client delivery copy"}));
  EXPECT_EQ(tab.value("recipe", ""), "Client delivery");
  EXPECT_EQ(tab.value("selected", -1), 0);
  ASSERT_EQ(tab["outputs"].size(), 2u);
  // The path comes back with its <clip> placeholder, not with the folder of a clip it was run on.
  EXPECT_EQ(tab["outputs"][0].value("output", ""), png_path);
  EXPECT_EQ(tab["outputs"][1].value("output", ""), jpg_path);
  EXPECT_TRUE(tab["outputs"][1]["watermark"].value("enabled", false));
}

TEST(ExportTabE2E, ASaveOverAFileInPlaceOfTheRecipesFolderFails) {
  const std::string root = e2e::FreshDir(Root("save-fails"));
  const std::string home = root + "/shared";
  TallTimeline(home);
  // A regular file with the folder's name stops the folder from being created, whatever
  // permissions the test runs with.
  std::ofstream(Profile(home) + "/export_recipes") << "a file, not a folder\n";
  const std::string a = e2e::FrameCodedClip("export_tab_north.mp4", 640, 360, "24", 3);
  ASSERT_FALSE(a.empty());
  e2e::Player p(root + "/run", home, {}, {a}, true);
  ASSERT_TRUE(p.Connect(30));
  ASSERT_TRUE(ClickTab(p, [](const json& t) { return t.value("tab", json()); }));
  ASSERT_TRUE(AddOutput(p, "jpg_review"));
  ASSERT_TRUE(ClickTab(p, [](const json& t) { return t.contains("buttons") ? t["buttons"]["save"] : json(); }));
  ASSERT_TRUE(ClickTab(p, [](const json& t) {
    return t.value("save_popup", json()).is_object() ? t["save_popup"]["ok"] : json();
  }));
  const json tab = TabUntil(p, [](const json& t) { return t.value("message", "").rfind("Cannot save", 0) == 0; });
  EXPECT_EQ(tab.value("message", "").rfind("Cannot save the recipe: cannot write ", 0), 0u) << tab.dump();
  // A failed save must lose nothing: the recipe keeps its name, its unsaved state and its output,
  // and the file in the way is left in place.
  EXPECT_EQ(tab.value("recipe", ""), "New Recipe");
  EXPECT_TRUE(tab.value("dirty", false));
  EXPECT_EQ(tab["outputs"].size(), 1u);
  EXPECT_TRUE(tab["saved"].empty());
  EXPECT_TRUE(fs::is_regular_file(Profile(home) + "/export_recipes"));
}

TEST(ExportTabE2E, ACardsWatermarkLinkEditsThatCardOnlyOnDone) {
  const std::string root = e2e::FreshDir(Root("watermark"));
  const std::string home = root + "/shared";
  TallTimeline(home);
  const std::string a = e2e::FrameCodedClip("export_tab_north.mp4", 640, 360, "24", 3);
  ASSERT_FALSE(a.empty());
  e2e::Player p(root + "/run", home, {}, {a}, true);
  ASSERT_TRUE(p.Connect(30));
  ASSERT_TRUE(ClickTab(p, [](const json& t) { return t.value("tab", json()); }));
  ASSERT_TRUE(AddOutput(p, "jpg_review"));
  const std::string text = "{recipient} \xC2\xB7 {date} \xC2\xB7 CONFIDENTIAL";
  const auto window = [](const json& t) { return t.value("watermark_window", json::object()); };
  const auto chip = [&](const std::string& token) {
    // The token is captured by value because the returned lambda outlives the parameter; window is
    // a local of the test and may be held by reference.
    return [&, token](const json& t) {
      const json w = window(t);
      if (!w.value("open", false)) return json();
      for (const json& c : w["tokens"])
        if (c.value("token", "") == token) return c["rect"];
      return json();
    };
  };
  const auto edit = [](const json& t) { return t["cards"].size() == 1 ? t["cards"][0]["watermark"]["edit"] : json(); };

  // A chip edits the window's copy; Cancel leaves the card as it was.
  ASSERT_TRUE(ClickTab(p, edit));
  json tab = TabUntil(p, [&](const json& t) { return window(t).value("open", false); });
  ASSERT_TRUE(window(tab).value("open", false)) << tab.dump();
  EXPECT_EQ(window(tab).value("card", -1), 0);
  EXPECT_TRUE(window(tab).value("allowed", false));
  ASSERT_TRUE(ClickTab(p, chip("studio")));
  tab = TabUntil(p, [&](const json& t) { return window(t)["watermark"].value("text", "") == text + " {studio}"; });
  EXPECT_EQ(window(tab)["watermark"].value("text", ""), text + " {studio}");
  // The window already shows the added token while the card's output still has the old text, which
  // shows that the window edits a copy.
  EXPECT_EQ(tab["outputs"][0]["watermark"].value("text", ""), text);
  ASSERT_TRUE(ClickTab(p, [&](const json& t) { return window(t).value("open", false) ? window(t)["cancel"] : json(); }));
  tab = TabUntil(p, [&](const json& t) { return !window(t).value("open", true); });
  EXPECT_FALSE(window(tab).value("open", true));
  EXPECT_EQ(tab["outputs"][0]["watermark"].value("text", ""), text);

  // Escape leaves it too.
  ASSERT_TRUE(ClickTab(p, edit));
  ASSERT_TRUE(ClickTab(p, chip("clip")));
  // Waits until the edit has landed, so that Escape has something to discard. The text has no
  // {studio}: the reopened window started from the card, not from the cancelled copy.
  TabUntil(p, [&](const json& t) { return window(t)["watermark"].value("text", "") == text + " {clip}"; });
  ASSERT_TRUE(p.PressKey(XK_Escape));
  tab = TabUntil(p, [&](const json& t) { return !window(t).value("open", true); });
  EXPECT_FALSE(window(tab).value("open", true));
  EXPECT_EQ(tab["outputs"][0]["watermark"].value("text", ""), text);

  // Done writes it into the card.
  ASSERT_TRUE(ClickTab(p, edit));
  ASSERT_TRUE(ClickTab(p, chip("clip")));
  TabUntil(p, [&](const json& t) { return window(t)["watermark"].value("text", "") == text + " {clip}"; });
  ASSERT_TRUE(ClickTab(p, [&](const json& t) { return window(t).value("open", false) ? window(t)["done"] : json(); }));
  // The window closing and the card changing are awaited together, so the check below does not
  // read the card too early.
  tab = TabUntil(p, [&](const json& t) {
    return !window(t).value("open", true) && t["outputs"][0]["watermark"].value("text", "") == text + " {clip}";
  });
  EXPECT_EQ(tab["outputs"][0]["watermark"].value("text", ""), text + " {clip}");
  EXPECT_TRUE(tab.value("dirty", false));
}
