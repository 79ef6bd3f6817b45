// The panels' title rows in the factory layout of a 1920 x 1080 window: a
// panel alone in its place puts its own tabs in its title row, with the pin
// and copy squares (and the timeline's one-line switch) at the row's right
// end, drawn with their icons; the timeline shows all its tabs, its track
// header's eye, sound and equalizer icons and, under the clip's pictures,
// the waveform row with its peak badge. Found through the status report,
// checked in the window read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-panel-title-row" / leaf).string();
}

// 48 frames of ffmpeg's numbered test picture with a steady stereo tone whose peak
// is 0.0891 (-21 dB), kept as 16-bit samples so the peak survives.
std::string ToneClip() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  e2e::FixtureLock lock(dir.string());
  const fs::path out = dir / "title_row_tone_21db.mov";
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = dir / ("title_row_tone_21db.tmp" + std::to_string(::getpid()) + ".mov");
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=size=320x180:rate=24:duration=2' -f lavfi -i "
      "'aevalsrc=0.0891251*sin(2*PI*500*t)|0.0891251*sin(2*PI*500*t):s=48000:d=2' -frames:v 48 -c:v libx264 -preset "
      "veryfast -pix_fmt yuv420p -c:a pcm_s16le -shortest '" +
      tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// A player on `clip` whose window fills a 1920 x 1080 screen at the Complete
// level, with no layout kept: the factory arrangement.
std::unique_ptr<e2e::Player> StartFactory1080(const std::string& root, const std::string& clip) {
  const fs::path profile = fs::path(root) / "home" / "config" / "vestrel-review";
  fs::remove_all(fs::path(root) / "home");
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false,)"
      << R"( "window": {"x": 0, "y": 0, "w": 1920, "h": 1080, "max_x": 0, "max_y": 0, "maximized": false}})"
      << "\n";
  return std::make_unique<e2e::Player>(root + "/run", (fs::path(root) / "home").string(), std::vector<std::string>{},
                                       std::vector<std::string>{clip}, true);
}

bool IsRect(const json& r) { return r.is_array() && r.size() == 4; }
double X0(const json& r) { return r[0].get<double>(); }
double Y0(const json& r) { return r[1].get<double>(); }
double X1(const json& r) { return r[2].get<double>(); }
double Y1(const json& r) { return r[3].get<double>(); }

const json* Square(const json& panel, const std::string& id) {
  for (const json& b : panel["title_buttons"])
    if (b["id"] == id) return &b;
  return nullptr;
}

bool PanelsUp(const json& s) {
  const json& d = s["density_ui"];
  if (!d.is_object() || d["panels"].size() != 3) return false;
  for (const json& p : d["panels"])
    if (!p.value("drawn", false) || !p.contains("tab_bar") || !IsRect(p["title_row"]) ||
        p["title_buttons"].size() < 2)
      return false;
  return true;
}

bool WaveUp(const json& s) {
  const json& t = s["timeline_ui"];
  return t.is_object() && t["waveform"]["a"].is_object() && IsRect(t["waveform"]["a"]["row"]) &&
         IsRect(t["waveform"]["a"]["label_rect"]) && IsRect(t["tracks"]["a"]["items"]["eye"]);
}

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

// Pixels inside the square (inset by 2) that differ clearly from the
// square's own top-left corner: an icon drawn there.
int InkIn(e2e::Player& p, const Shot& s, const json& r) {
  const int x0 = int(X0(r)) + 2, y0 = int(Y0(r)) + 2, x1 = int(X1(r)) - 2, y1 = int(Y1(r)) - 2;
  const e2e::Rgb ground = p.WindowPixel(s.rgb, s.w, int(X0(r)) + 1, int(Y0(r)) + 1);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += !e2e::Near(p.WindowPixel(s.rgb, s.w, x, y), ground, 40);
  return n;
}

TEST(PanelTitleRowE2E, TabsTakeTheTitleRowWithTheirPinAndCopySquaresAtItsRightEnd) {
  const std::string clip = ToneClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("squares");
  std::unique_ptr<e2e::Player> player = StartFactory1080(root, clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = p.StatusSettled([](const json& r) { return PanelsUp(r) ? r["density_ui"]["panels"] : json(); }, 40);
  ASSERT_TRUE(PanelsUp(s)) << s["density_ui"].dump();
  const json panels = s["density_ui"]["panels"];

  const char* pins[3] = {"##PinL", "##PinR", "##PinT"};
  const char* copies[3] = {"##CopyL", "##CopyR", "##CopyT"};
  Shot shot;
  for (int i = 0; i < 3 && !p.ReadWindow(shot.w, shot.h, shot.rgb); ++i) {
  }
  ASSERT_GT(shot.w, 0);
  for (int i = 0; i < 3; ++i) {
    const json& panel = panels[i];
    SCOPED_TRACE(panel["window"].get<std::string>());
    EXPECT_TRUE(panel["title_row_hidden"].get<bool>()) << panel.dump();
    const json row = panel["title_row"];
    const json* pin = Square(panel, pins[i]);
    const json* copy = Square(panel, copies[i]);
    ASSERT_NE(pin, nullptr) << panel.dump();
    ASSERT_NE(copy, nullptr) << panel.dump();
    const json pr = (*pin)["rect"], cr = (*copy)["rect"];
    // Squares as high as the row, copy at its right end, pin left of copy.
    for (const json* r : {&pr, &cr}) {
      EXPECT_NEAR(X1(*r) - X0(*r), Y1(*r) - Y0(*r), 0.5) << r->dump();
      EXPECT_NEAR(Y0(*r), Y0(row), 0.5);
      EXPECT_NEAR(Y1(*r), Y1(row), 0.5);
    }
    EXPECT_NEAR(X1(cr), X1(row), 0.5) << cr.dump() << " " << row.dump();
    EXPECT_LE(X1(pr), X0(cr));
    EXPECT_GE(X1(pr), X0(cr) - 4.0);
    // The panel's tabs stay clear of them: in the row left of the squares,
    // or (when they would not fit there) under the row.
    const json bar = panel["tab_bar"]["rect"];
    if (Y0(bar) < Y1(row) - 0.5) {
      EXPECT_LE(X1(bar), X0(pr)) << panel["tab_bar"].dump();
    } else {
      EXPECT_GE(Y0(bar), Y1(row)) << panel["tab_bar"].dump();
    }
    // Every label whole: the tabs end short of the bar's end (tabs that do
    // not fit are shrunk, cut labels and all, until they fill the bar).
    ASSERT_FALSE(panel["tab_bar"]["tabs"].empty());
    EXPECT_LT(X1(panel["tab_bar"]["tabs"].back()["rect"]), X1(bar) - 1.0) << panel["tab_bar"].dump();
    // Both drawn with their icons.
    EXPECT_TRUE((*pin)["icon"].get<bool>());
    EXPECT_TRUE((*copy)["icon"].get<bool>());
    EXPECT_GT(InkIn(p, shot, pr), 6) << "no pin icon at " << pr.dump();
    EXPECT_GT(InkIn(p, shot, cr), 6) << "no copy icon at " << cr.dump();
  }
  // The media panel's and the timeline's tabs fit in the row itself.
  for (int i : {0, 2}) {
    const json& panel = panels[i];
    EXPECT_NEAR(Y0(panel["tab_bar"]["rect"]), Y0(panel["title_row"]), 0.5) << panel.dump();
  }
  // The timeline's switch to one line is the third square, left of the pin.
  const json toggle = s["timeline_ui"]["one_line"]["toggle"];
  ASSERT_TRUE(IsRect(toggle)) << s["timeline_ui"]["one_line"].dump();
  const json tpin = (*Square(panels[2], "##PinT"))["rect"];
  EXPECT_LE(X1(toggle), X0(tpin));
  EXPECT_NEAR(Y0(toggle), Y0(tpin), 0.5);
  EXPECT_LE(X1(panels[2]["tab_bar"]["rect"]), X0(toggle));

  // The timeline's tabs, its identity kept behind the short title.
  EXPECT_EQ(panels[2]["window"], "Timeline & Version Board");
  EXPECT_EQ(panels[2]["title"], "Timeline");
  std::vector<std::string> labels, ids;
  for (const json& t : panels[2]["tab_bar"]["tabs"]) {
    labels.push_back(t["label"]);
    ids.push_back(t["id"]);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Timeline", "Contact Sheet", "Versions", "Export"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"Timeline", "Contact Sheet", "Version Board", "Export"}));

  // A click on the media panel's pin keeps it pressed.
  const json* lpin = Square(panels[0], "##PinL");
  EXPECT_FALSE((*lpin)["active"].get<bool>());
  ASSERT_TRUE(p.InjectClickRect((*lpin)["rect"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
    if (!PanelsUp(r)) return false;
    const json* b = Square(r["density_ui"]["panels"][0], "##PinL");
    return b && (*b)["active"].get<bool>();
  }, 20);
  const json* after = PanelsUp(s) ? Square(s["density_ui"]["panels"][0], "##PinL") : nullptr;
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE((*after)["active"].get<bool>());

  // The Contact Sheet tab shows the sheet in the panel.
  json tab;
  for (const json& t : panels[2]["tab_bar"]["tabs"])
    if (t["id"] == "Contact Sheet") tab = t["rect"];
  ASSERT_TRUE(p.InjectClickRect(tab));
  const json wr = panels[2]["window_rect"];
  auto sheet_in_panel = [wr](const json& r) {
    const json& bar = r["contact_sheet_ui"]["bar"];
    return bar.is_object() && IsRect(bar["rect"]) && Y0(bar["rect"]) >= Y0(wr) && Y1(bar["rect"]) <= Y1(wr);
  };
  s = p.RequestUntil({{"cmd", "status"}}, sheet_in_panel, 20);
  EXPECT_TRUE(sheet_in_panel(s)) << s["contact_sheet_ui"].dump();
}

TEST(PanelTitleRowE2E, FactoryTimelineShowsTheTrackIconsAndTheWaveformRow) {
  const std::string clip = ToneClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("waveform");
  std::unique_ptr<e2e::Player> player = StartFactory1080(root, clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, WaveUp, 40);
  ASSERT_TRUE(WaveUp(s)) << s["timeline_ui"].dump();
  const json t = s["timeline_ui"];
  EXPECT_TRUE(t["fit"]["audio_a"].get<bool>()) << t["fit"].dump();
  const json wave = t["waveform"]["a"];
  EXPECT_EQ(wave["label"], "\xE2\x88\x92" "21 dB") << wave.dump();
  EXPECT_GT(wave["drawn_l"].get<double>(), 0.5 * wave["half_h"].get<double>()) << wave.dump();

  Shot shot;
  for (int i = 0; i < 3; ++i) p.Request({{"cmd", "status"}});
  ASSERT_TRUE(p.ReadWindow(shot.w, shot.h, shot.rgb));
  e2e::SaveWindowPpm(p, std::string(VP_BINARY_DIR) + "/tests/panel_title_row_waveform.ppm");
  // The eye and the sound switch show their pictures (neither is struck
  // through: the track is shown and heard).
  const json items = t["tracks"]["a"]["items"];
  for (const char* name : {"eye", "hear"}) {
    ASSERT_TRUE(IsRect(items[name])) << name << " " << items.dump();
    EXPECT_GT(InkIn(p, shot, items[name]), 6) << "no " << name << " icon at " << items[name].dump();
  }
  // The equalizer switch is off (struck through) but shows its picture
  // beside the slash: more ink than the slash alone.
  ASSERT_TRUE(IsRect(items["equalizer"]));
  EXPECT_GT(InkIn(p, shot, items["equalizer"]), InkIn(p, shot, items["eye"]) / 3);
  // The badge carries text.
  EXPECT_GT(InkIn(p, shot, wave["label_rect"]), 4);
}

}  // namespace

namespace {

// Three frames with a second layer ("diffuse"), the middle one black: the
// technical check's banner ("black or empty") and the layers notice both
// come up.
std::string LayeredShotWithABlackFrame() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "banner_and_notice";
  fs::create_directories(dir);
  e2e::FixtureLock lock(dir.string());
  for (int n : {1, 2, 3}) {
    const fs::path out = dir / ("layered." + std::to_string(n) + ".exr");
    std::error_code ec;
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) continue;
    const fs::path part = dir / (".part" + std::to_string(::getpid()) + "." + std::to_string(n) + ".exr");
    std::string cmd = "oiiotool --create 320x180 6";
    if (n != 2) {
      cmd += " --fill:color=0.3,0.3,0.3,0.2,0.2,0.2 320x180+0+0";
      for (int b = 0; b < 2; ++b)
        if ((n >> b) & 1) cmd += " --fill:color=1,1,1,1,1,1 30x30+" + std::to_string(20 + 40 * b) + "+75";
    }
    cmd += " --chnames R,G,B,diffuse.R,diffuse.G,diffuse.B -d half -o '" + part.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    fs::rename(part, out, ec);
    if (ec) return {};
  }
  return (dir / "layered.1.exr").string();
}

// The notices block's rectangles ({"x", "y", "w", "h"}) as corners.
json Corners(const json& r) {
  if (!r.is_object()) return json();
  const double x = r.value("x", 0.0), y = r.value("y", 0.0);
  return json{x, y, x + r.value("w", 0.0), y + r.value("h", 0.0)};
}

bool Overlap(const json& a, const json& b) {
  return IsRect(a) && IsRect(b) && X0(a) < X1(b) && X1(a) > X0(b) && Y0(a) < Y1(b) && Y1(a) > Y0(b);
}

}  // namespace

TEST(ViewerNoticesE2E, TheTechnicalCheckBannerStaysClearOfTheNoticeCards) {
  const std::string first = LayeredShotWithABlackFrame();
  ASSERT_FALSE(first.empty()) << "oiiotool could not write the fixture";
  // The first start's 1280 x 720 window: the banner spans most of the viewer.
  e2e::Player p(Root("banner"), {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // Seeking through the shot puts every frame into the RAM cache, where the
  // check reads them.
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playback"].value("out_point", 0) == 2; }, 30);
  for (int f = 0; f < 3; ++f) ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", f}})["status"], "ok");
  auto both = [](const json& s) {
    const json& b = s["technical_check"]["banner"];
    const json& n = s["viewer_notices"];
    return b.is_object() && b.value("shown", false) && IsRect(b["rect"]) && n.is_object() &&
           n.value("shown", false) && (n["stack"].is_object() || n["pill_box"].is_object());
  };
  json s = p.StatusSettled(
      [&](const json& r) {
        return both(r) ? json{r["technical_check"]["banner"]["rect"], r["viewer_notices"]["stack"],
                              r["viewer_notices"]["pill_box"]}
                       : json();
      },
      40);
  ASSERT_TRUE(both(s)) << s["technical_check"].dump() << "\n" << s["viewer_notices"].dump();
  auto check = [](const json& st) {
    const json banner = st["technical_check"]["banner"]["rect"];
    const json& n = st["viewer_notices"];
    const json cards = Corners(n.value("pill", false) ? n["pill_box"] : n["stack"]);
    EXPECT_FALSE(Overlap(banner, cards)) << "banner " << banner.dump() << " over the notices " << cards.dump()
                                         << " " << n["count_text"];
  };
  check(s);
  // Folded into its pill ("1 notice"), the stack climbs to the top: the
  // banner still stays clear of it.
  ASSERT_TRUE(s["viewer_notices"]["collapse"].is_object()) << s["viewer_notices"].dump();
  ASSERT_TRUE(p.InjectClickRect(Corners(s["viewer_notices"]["collapse"])));
  s = p.StatusSettled(
      [&](const json& r) {
        return both(r) && r["viewer_notices"].value("pill", false)
                   ? json{r["technical_check"]["banner"]["rect"], r["viewer_notices"]["pill_box"]}
                   : json();
      },
      20);
  ASSERT_TRUE(both(s) && s["viewer_notices"].value("pill", false)) << s["viewer_notices"].dump();
  EXPECT_EQ(s["viewer_notices"]["count_text"], "1 notice");
  check(s);
}
