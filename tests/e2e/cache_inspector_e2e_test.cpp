// The cache inspector in the real player: the "Cache & Performance" tab of
// the Inspector & Tools panel draws its cards for the clip on screen, the
// status reports what it drew, and its tier segments, fold heads, RAM
// buttons and "Global settings..." button do what they say.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each leaf names a separate working folder, so runs don't read each other's leftovers unless a
// test hands them the same home on purpose.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "cache_inspector" / leaf).string();
}

// Gives a null value when the panels, the tab bar or the label are missing, so callers test
// is_array() before using the result. The label must match exactly.
json TabRect(const json& s, const std::string& label) {
  if (!s.contains("density_ui") || !s["density_ui"].contains("panels")) return nullptr;
  for (const json& panel : s["density_ui"]["panels"])
    if (panel.value("view", "") == "inspector" && panel.contains("tab_bar"))
      for (const json& t : panel["tab_bar"]["tabs"])
        if (t.value("label", "") == label) return t["rect"];
  return nullptr;
}

// The pointer goes into `s` itself, so it holds only while that status is alive and not assigned
// anew. nullptr means the cards aren't drawn in this window, which the tests use as "the tab isn't
// in front".
const json* View(const json& s) {
  if (!s.contains("inspector_cache_ui")) return nullptr;
  const json& views = s["inspector_cache_ui"]["views"];
  for (const json& v : views)
    if (v.value("window", "") == "Inspector & Tools") return &v;
  return nullptr;
}

// Null both when the tab isn't drawn and when the element has no rectangle, so one is_array() test
// covers the two cases.
json ElementRect(const json& s, const std::string& key) {
  const json* v = View(s);
  return v ? (*v)["rects"][key] : json();
}

// Rest the pointer on the target, wait for frames drawn so (the panel lays
// itself out a little differently under it), then click where it is now.
bool HoverThenClick(e2e::Player& p, const std::function<json(const json&)>& rect_of) {
  // The wait can end without the rectangle turning up, which is why the reply is tested again
  // below.
  json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return rect_of(s).is_array(); }, 15);
  const json r = rect_of(st);
  if (!r.is_array()) return false;
  // Rectangles in the status are corners [x0, y0, x1, y1]: [100, 40, 180, 60] puts the pointer at
  // (140, 50).
  p.DebugMouse({{"x", 0.5 * (r[0].get<double>() + r[2].get<double>())},
                {"y", 0.5 * (r[1].get<double>() + r[3].get<double>())}});
  // The count comes from the status read before the pointer moved. At 100 the wait below ends at
  // 103 or later, by when the rectangle is read from a layout drawn since.
  const long frame = st["redraw"].value("frames", 0L);
  json now = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    return s["redraw"].value("frames", 0L) > frame + 2 && rect_of(s).is_array();
  }, 15);
  return p.InjectClickRect(rect_of(now));
}

// The windows reply gives rectangles as objects with x, y, w and h, unlike the corner arrays of
// the status. A missing one reads as -1, so the "greater than" waits keep waiting instead of
// throwing.
double Num(const json& rect, const char* k) { return rect.is_object() ? rect.value(k, -1.0) : -1.0; }

// A 1920x1080 window whose right-hand panel is dragged out to `width`, so
// the cards have room for their widest layout.
void WidenInspector(e2e::Player& p, double width) {
  // ASSERT_* returns from the function it stands in, so this helper has to return void; a failure
  // here ends the helper and not the test that called it.
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1920, 1080));
  json w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
    // The resize is done only when the dock has followed the window. Measuring earlier would give
    // grip coordinates of the old layout.
    return r.contains("dock") && Num(r["dock"]["space"], "w") > 1800 && Num(r["dock"]["regions"]["right"], "w") > 0;
  }, 20);
  const json right = w["dock"]["regions"]["right"], centre = w["dock"]["regions"]["centre"];
  ASSERT_TRUE(right.is_object()) << w["dock"].dump();
  // The grip is the middle of the gap between the two regions: a centre at x 300, 900 wide, and a
  // right region at 1204 give (300 + 900 + 1204) / 2 = 1202.
  const int grip_x = int((Num(centre, "x") + Num(centre, "w") + Num(right, "x")) / 2);
  const int mid_y = int(Num(centre, "y") + Num(centre, "h") / 2);
  // The panel's right edge stays where it is, so the drop point is measured back from it: a panel
  // at 1500, 420 wide, ends at 1920, and for a width of 900 the grip goes to 1020.
  const int to_x = int(Num(right, "x") + Num(right, "w") - width);
  ASSERT_TRUE(p.DragWindow(grip_x, mid_y, to_x, mid_y));
  w = p.RequestUntil({{"cmd", "windows"}}, [width](const json& r) {
    // The grip's middle, not the panel's edge, lands on the drop point, so the width may come out
    // a few pixels short; 10 are allowed.
    return Num(r["dock"]["regions"]["right"], "w") >= width - 10;
  }, 15);
  ASSERT_GE(Num(w["dock"]["regions"]["right"], "w"), width - 10) << w["dock"].dump();
}

// Wheels the tab body until the rectangle `rect_of` finds stands wholly
// inside the panel.
bool ScrollIntoView(e2e::Player& p, const std::function<json(const json&)>& rect_of) {
  // Each step measures panel and target afresh, wheels one notch and waits for the redraw. The
  // limit of 60 ends the loop for a target that can never fit.
  for (int step = 0; step < 60; ++step) {
    json panel;
    const json w = p.Request({{"cmd", "windows"}});
    for (const json& v : w["views"])
      if (v.value("view", "") == "inspector") panel = v["rect"];
    if (!panel.is_object()) return false;
    const json st = p.Request({{"cmd", "status"}});
    const json r = rect_of(st);
    // A target without a rectangle ends the search at once; it isn't looked for by scrolling. It
    // must therefore be reported even while it lies outside the visible part.
    if (!r.is_array()) return false;
    // The band that counts as visible starts 80 below the panel's top and ends 4 above its bottom:
    // a panel at y 100, 800 high, gives 180 to 896. A target taller than the band never passes.
    const double top = Num(panel, "y") + 80, bottom = Num(panel, "y") + Num(panel, "h") - 4;
    if (r[1].get<double>() >= top && r[3].get<double>() <= bottom) return true;
    // Recorded on the last step so that the caller's bare "false" comes with the two rectangles.
    if (step == 59) ADD_FAILURE() << "still at " << r.dump() << " in the panel " << panel.dump();
    const long frame = st["redraw"].value("frames", 0L);
    // The pointer is put in the middle of the panel so the wheel reaches it. A target above the
    // band gets +1 and comes down, one below it gets -1 and comes up.
    p.DebugMouse({{"x", Num(panel, "x") + Num(panel, "w") / 2},
                  {"y", Num(panel, "y") + Num(panel, "h") / 2},
                  {"wheel", r[1].get<double>() < top ? 1.0 : -1.0}});
    // Without this wait the next step would measure the old position and wheel once too often.
    p.RequestUntil({{"cmd", "status"}}, [frame](const json& s) { return s["redraw"].value("frames", 0L) > frame + 2; },
                   10);
  }
  return false;
}

// Returns the last status read, with or without the cards, so callers check View() on it. If the
// tab is already in front nothing is clicked.
json OpenCacheTab(e2e::Player& p) {
  p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return r["top_bar"].value("shown", false); }, 20);
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return TabRect(s, "Cache & Performance").is_array(); }, 30);
  // A click that doesn't bring the tab to the front is tried again, up to four times, with the
  // tab's place looked up anew for each.
  for (int attempt = 0; attempt < 4 && View(st) == nullptr; ++attempt) {
    EXPECT_TRUE(HoverThenClick(p, [](const json& s) { return TabRect(s, "Cache & Performance"); }));
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return View(s) != nullptr; }, 15);
  }
  return st;
}

// Pixels clearly lighter than the card's dark ground inside [x0, y0, x1, y1].
int TextPixels(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int h, const json& r) {
  // No rectangle counts as no text, so the callers' "more than" checks fail instead of reading a
  // null value.
  if (!r.is_array()) return 0;
  int n = 0;
  // The rectangle is cut to the window, since it may reach past the edges, and its right and
  // bottom ends are left out: [-5, 10, 20, 30] reads x 0 to 19 and y 10 to 29.
  for (int y = std::max(0, int(r[1].get<double>())); y < std::min(h, int(r[3].get<double>())); ++y)
    for (int x = std::max(0, int(r[0].get<double>())); x < std::min(w, int(r[2].get<double>())); ++x) {
      const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
      // All three channels have to pass, so a strong colour such as (255, 80, 80) isn't counted as
      // text while a grey of 121 is.
      if (c.r > 120 && c.g > 120 && c.b > 120) ++n;
    }
  return n;
}

// A file that can't be opened gives an empty string, which the caller's non-throwing parse then
// turns into something that isn't an object.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Uses the error-code overloads, so a missing root or an unreadable folder ends the walk without
// an exception. The result is then an empty path; with several files of the name, the first one
// met is returned.
fs::path FindUnder(const fs::path& root, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path();
  return {};
}

TEST(CacheInspectorE2E, CardsShowTheClipAndTheTierSegmentsSetItsTier) {
  const std::string clip = e2e::FrameCodedClip("cache_inspector_48f.mp4", 320, 240, "24", 48);
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("cards"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("status", ""), "ok");
  // At 900 the tier control is drawn as segments and not as a combo, which the segment checks and
  // clicks below depend on.
  WidenInspector(p, 900);

  // Nothing of the inspector is drawn until its tab comes to the front.
  json st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(View(st), nullptr) << st["inspector_cache_ui"].dump();

  st = OpenCacheTab(p);
  ASSERT_NE(View(st), nullptr) << st["inspector_cache_ui"].dump();
  // The cards are drawn for the clip on screen, at the complete level.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    // The value is a string even without a clip, so its type alone isn't enough; the placeholder
    // text has to be gone too.
    const json* v = View(s);
    return v && (*v)["cards"]["details"].is_array() && (*v)["detail_values"]["clip_in_ram"].is_string() &&
           (*v)["detail_values"]["clip_in_ram"].get<std::string>() != "No clip on screen";
  }, 20);
  ASSERT_NE(View(st), nullptr);
  // A copy, because `st` is assigned again further down and the pointer from View() would not
  // survive that.
  const json view = *View(st);
  EXPECT_TRUE(st["inspector_cache_ui"].value("skinned", false));
  EXPECT_TRUE(st["inspector_cache_ui"].value("complete", false));
  for (const char* key : {"clip_title", "health", "decode_a", "cadence", "resolution", "tier", "memory_title",
                          "meter_ram", "meter_vram", "meter_disk", "memory_free", "memory_computer", "memory_limit",
                          "memory_limit_auto", "memory_limit_minus", "memory_limit_plus", "global_settings",
                          "global_summary"})
    EXPECT_TRUE(view["rects"][key].is_array()) << key << ": " << view["rects"].dump();
  // Not on the complete level: the footer; never without A/B: decode B.
  EXPECT_TRUE(view["rects"]["memory_footer"].is_null());
  EXPECT_TRUE(view["rects"]["decode_b"].is_null());
  for (const char* card : {"clip", "memory", "global_settings", "settings", "details"})
    EXPECT_TRUE(view["cards"][card].is_array()) << card;
  // The cards stack in their order.
  EXPECT_LT(view["cards"]["clip"][3].get<double>(), view["cards"]["memory"][1].get<double>() + 1);
  // Index 3 is a card's bottom and index 1 the next one's top. The 1 added allows for rounding: a
  // bottom at 300 passes with a top at 299.5.
  EXPECT_LT(view["cards"]["memory"][3].get<double>(), view["cards"]["settings"][1].get<double>() + 1);
  EXPECT_LT(view["cards"]["details"][3].get<double>(), view["cards"]["global_settings"][1].get<double>() + 1);
  // The clicks below pick segments by index, 1 and 4, so the count is settled first.
  ASSERT_EQ(view["tiers"].size(), 5u);
  for (const json& t : view["tiers"]) EXPECT_TRUE(t.is_array());
  // The default is the failing answer, so a status without this field doesn't pass unnoticed.
  EXPECT_FALSE(view.value("tier_combo", true));
  // 48 frames in the clip; the settings rows drawn are reported by label.
  const std::string in_ram = view["detail_values"]["clip_in_ram"].get<std::string>();
  // Only the total is compared, as the number of frames in front of it depends on how far the
  // caching has got.
  EXPECT_NE(in_ram.find(" / 48 frames"), std::string::npos) << in_ram;
  EXPECT_TRUE(view["detail_values"]["decode_threads"].is_string());
  std::vector<std::string> rows;
  for (const json& r : view["settings"]) rows.push_back(r.value("label", ""));
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Look-ahead (frames, paused)"), rows.end()) << view["settings"].dump();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "When Decoding Is Too Slow"), rows.end()) << view["settings"].dump();

  // The default of -1 makes a missing field fail here.
  EXPECT_GE(view.value("fold", -1), 0);
  EXPECT_LE(view.value("fold", -1), 1) << "a wide panel keeps the decode values and the summary inline";
  // The window shows text where the status says the title and a detail are.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // `view` still fits the picture because nothing has scrolled since it was taken.
  EXPECT_GT(TextPixels(p, rgb, w, h, view["rects"]["clip_title"]), 10) << view["rects"]["clip_title"].dump();
  auto threads_rect = [](const json& s) {
    const json* v = View(s);
    return v ? (*v)["details"]["decode_threads"] : json();
  };
  ASSERT_TRUE(ScrollIntoView(p, threads_rect));
  // Scrolling moved the row, so its rectangle has to come from a new status that matches the new
  // picture.
  st = p.Request({{"cmd", "status"}});
  rgb.clear();
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  EXPECT_GT(TextPixels(p, rgb, w, h, threads_rect(st)), 5) << threads_rect(st).dump();
  // Back up to the tier segments.
  auto tier_rect = [](const json& s) { return ElementRect(s, "tier"); };
  ASSERT_TRUE(ScrollIntoView(p, tier_rect));

  // The "1/2" segment sets the clip's tier; "Smart RAM-Fit" gives it back.
  const int before = st["inspector_cache_ui"].value("clip_tier", -1);
  // If the tier were 1 already, the wait after the click would succeed without the click having
  // done anything.
  ASSERT_NE(before, 1);
  ASSERT_TRUE(HoverThenClick(p, [](const json& s) {
    const json* v = View(s);
    // The segment's index is also the value expected in clip_tier: 1 here, 4 for the last one.
    return v ? (*v)["tiers"][1] : json();
  }));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["inspector_cache_ui"].value("clip_tier", -1) == 1;
  }, 15);
  EXPECT_EQ(st["inspector_cache_ui"].value("clip_tier", -1), 1);
  ASSERT_TRUE(HoverThenClick(p, [](const json& s) {
    const json* v = View(s);
    return v ? (*v)["tiers"][4] : json();
  }));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["inspector_cache_ui"].value("clip_tier", -1) == 4;
  }, 15);
  EXPECT_EQ(st["inspector_cache_ui"].value("clip_tier", -1), 4);
  EXPECT_TRUE(p.Running());
}

TEST(CacheInspectorE2E, FoldHeadsAreKeptAndGlobalSettingsOpensThePreferencesPage) {
  const std::string clip = e2e::FrameCodedClip("cache_inspector_48f.mp4", 320, 240, "24", 48);
  ASSERT_FALSE(clip.empty());
  // One profile for two runs.
  const fs::path home = Root("fold_home");
  // The profile must start empty, or a fold kept from an earlier execution would break the check
  // that nothing is folded yet. Only the first run is preceded by this; the second needs what the
  // first one saved.
  fs::remove_all(home);
  e2e::Player p(Root("fold_run1"), home.string(), {}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("status", ""), "ok");
  WidenInspector(p, 700);
  json st = OpenCacheTab(p);
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json* v = View(s);
    return v && (*v)["card_heads"]["details"].is_array();
  }, 20);
  ASSERT_NE(View(st), nullptr);
  EXPECT_TRUE(st["inspector_cache_ui"]["folded"].empty());
  auto details_head = [](const json& s) {
    const json* v = View(s);
    return v ? (*v)["card_heads"]["details"] : json();
  };
  ASSERT_TRUE(ScrollIntoView(p, details_head));

  // Folding the Details card drops its rows and is kept in the configuration.
  ASSERT_TRUE(HoverThenClick(p, [](const json& s) {
    const json* v = View(s);
    return v ? (*v)["card_heads"]["details"] : json();
  }));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json* v = View(s);
    // Waits for the list and for the drawn rows together, since one status may show the new list
    // with the card still as it was last drawn.
    return s["inspector_cache_ui"]["folded"] == json::array({"details"}) && v && (*v)["details"]["ui_fps"].is_null();
  }, 15);
  ASSERT_EQ(st["inspector_cache_ui"]["folded"], json::array({"details"})) << st["inspector_cache_ui"].dump();
  EXPECT_TRUE((*View(st))["detail_values"]["ui_fps"].is_null());
  // The head stays when the rows go, which leaves something to click to unfold the card.
  EXPECT_TRUE((*View(st))["card_heads"]["details"].is_array());
  const fs::path config = FindUnder(home, "session_config.json");
  ASSERT_FALSE(config.empty());
  // With exceptions turned off, a broken or empty file gives a discarded value, and the
  // is_object() check reports it as an ordinary failure.
  const json saved = json::parse(ReadFile(config), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["cache_inspector"]["folded"], json::array({"details"})) << saved.dump();

  // The memory limit's minus asks for one GB less (plus for one more at 1 GB).
  const json ram = p.Request({{"cmd", "ram-info"}});
  const int limit = ram.value("ram_limit_gb", 0), most = std::max(ram.value("available_ram_gb", 0), 1);
  // With only 1 GB to choose from, neither button could change the limit.
  ASSERT_GE(most, 2) << ram.dump();
  const int c = std::max(limit, 1);
  // A limit of 6 with 16 available wants 5; a limit of 20 is first brought down to 16 and wants
  // 15. A limit of 0 counts as 1 and wants 1, which still differs from 0.
  int want = std::min(most, std::max(1, std::min(most, c) - 1));
  const char* button = "memory_limit_minus";
  // True only for a limit of 1, where minus has nowhere to go: the target becomes 2 and the plus
  // button is used.
  if (want == limit) {
    want = std::min(most, std::min(most, c) + 1);
    button = "memory_limit_plus";
  }
  ASSERT_NE(want, limit);
  ASSERT_TRUE(ScrollIntoView(p, [button](const json& s) { return ElementRect(s, button); }));
  ASSERT_TRUE(HoverThenClick(p, [button](const json& s) { return ElementRect(s, button); }));
  const json after = p.RequestUntil({{"cmd", "ram-info"}}, [want](const json& r) {
    return r.value("ram_limit_gb", 0) == want;
  }, 15);
  EXPECT_EQ(after.value("ram_limit_gb", 0), want) << button;
  // "Global settings..." opens the Preferences window on its cache page.
  auto global_rect = [](const json& s) {
    const json* v = View(s);
    return v ? (*v)["cards"]["global_settings"] : json();
  };
  // It is the card's rectangle that is scrolled to and clicked, so the click lands in the middle
  // of the card.
  ASSERT_TRUE(ScrollIntoView(p, global_rect));
  ASSERT_TRUE(HoverThenClick(p, [](const json& s) {
    const json* v = View(s);
    return v ? (*v)["cards"]["global_settings"] : json();
  }));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["preferences"].value("open", false) && s["preferences"].value("page", "") == "cache";
  }, 15);
  EXPECT_TRUE(st["preferences"].value("open", false));
  EXPECT_EQ(st["preferences"].value("page", ""), "cache");
  p.Request({{"cmd", "quit"}});
  // The first player has to be gone before the second starts on the same home folder.
  p.WaitExit(20);

  // A new start reads the fold back.
  e2e::Player again(Root("fold_run2"), home.string(), {}, {clip}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  st = again.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    // The tab isn't opened in this run: the folded list is expected in the status without the
    // cards being drawn. The contains() test covers a status that comes before the section exists.
    return s.contains("inspector_cache_ui") && s["inspector_cache_ui"]["folded"] == json::array({"details"});
  }, 20);
  EXPECT_EQ(st["inspector_cache_ui"]["folded"], json::array({"details"}));
}

}  // namespace

TEST(CacheInspectorE2E, ASpillFolderOfAnotherUserIsRefusedAndTheCardSaysSo) {
  // Another user made the spill folder first in the temporary folder.
  const std::string root = Root("spill-foreign");
  const std::string home = root + "-home";
  const std::string tmp = root + "-tmp";
  fs::remove_all(tmp);
  // The name carries the user's id and has to equal the one the player builds; the folder check on
  // the status below would show a difference.
  const fs::path spill = fs::path(tmp) / ("VestrelCache-" + std::to_string(::getuid()));
  fs::create_directories(spill);
  ::chmod(spill.c_str(), 0700);
  ASSERT_EQ(::geteuid(), 0u) << "handing a folder to another user needs root, as CI runs";
  // Ownership is what the test is about: 65534 is not the id 0 that the line above has made sure
  // of, while the mode stays at 0700.
  ASSERT_EQ(::chown(spill.c_str(), 65534, 65534), 0);
  const std::string clip = e2e::FrameCodedClip("cache_inspector_48f.mp4", 320, 240, "24", 48);
  ASSERT_FALSE(clip.empty());
  // The user has the disk cache on; the folder it would use is not theirs.
  fs::remove_all(home);
  // An output stream doesn't create folders, so the path has to exist before the file is written.
  fs::create_directories(fs::path(home) / "config" / "vestrel-review");
  // The stream is a temporary that closes at the end of this statement, so the settings are on
  // disk before the player starts and reads them.
  std::ofstream(fs::path(home) / "config" / "vestrel-review" / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, "disk_cache_enabled": true})" << "\n";
  // TMPDIR leads the player to the prepared folder instead of the system's own temporary one.
  e2e::Player p(root, home, {"TMPDIR=" + tmp}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(st["memory"]["disk_cache"]["folder"], spill.string()) << st["memory"].dump().substr(0, 400);
  // Read from a single status with no waiting, so the refusal has to be settled by the time the
  // player answers requests.
  EXPECT_EQ(st["memory"]["disk_cache"]["refused"], "the folder belongs to another user");
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("status", ""), "ok");
  WidenInspector(p, 900);
  st = OpenCacheTab(p);
  ASSERT_NE(View(st), nullptr) << st["inspector_cache_ui"].dump();
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json* v = View(s);
    return v && (*v)["rects"]["meter_disk"].is_array();
  }, 20);
  const json* v = View(st);
  ASSERT_NE(v, nullptr);
  // The caption is "Folder refused: " followed by the same reason the status gives under
  // disk_cache.
  EXPECT_EQ((*v)["meter_captions"]["disk"], "Folder refused: the folder belongs to another user") << v->dump();
  EXPECT_TRUE((*v)["rects"]["meter_disk"].is_array()) << (*v)["rects"].dump();
  // A failed ASSERT skips this, which does no harm to the next run because the folder is also
  // removed at the start.
  fs::remove_all(tmp);
}

TEST(CacheInspectorE2E, TheProxyResolutionControlKeepsInsideItsCard) {
  const std::string clip = e2e::FrameCodedClip("cache_inspector_48f.mp4", 320, 240, "24", 48);
  ASSERT_FALSE(clip.empty());
  // Wide (the five segments) and narrow (the combo with its label): both keep
  // clear of the card's right padding.
  for (const int width : {900, 300}) {
    // Each width gets its own player and folder, so the panel width of the first round can't carry
    // over to the second.
    e2e::Player p(Root("tier-" + std::to_string(width)), {clip});
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("status", ""), "ok");
    WidenInspector(p, width);
    json st = OpenCacheTab(p);
    ASSERT_NE(View(st), nullptr) << st["inspector_cache_ui"].dump();
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
      const json* v = View(s);
      return v && (*v)["rects"]["tier"].is_array() && (*v)["cards"]["clip"].is_array();
    }, 20);
    const json* v = View(st);
    ASSERT_NE(v, nullptr);
    const json tier = (*v)["rects"]["tier"], card = (*v)["cards"]["clip"];
    // 500 merely separates the two widths tried: 900 expects segments and 300 the combo.
    EXPECT_EQ((*v).value("tier_combo", false), width < 500) << width;
    // Index 2 is the right edge: with the card ending at 880, the control may reach 870 at most.
    EXPECT_LE(tier[2].get<double>(), card[2].get<double>() - 10)
        << width << ": tier " << tier.dump() << " card " << card.dump();
  }
}
