// The contact sheet in the real player: six shots, each a flat colour of its
// own with its frame number coded in boxes along the top, laid out as cards
// in the "Contact Sheet 2D" window. The "contact_sheet_ui" block and the
// window read-back must agree: every card shows its own shot's colour, every
// card advances while the player plays, a card's status is set from its
// popup, a double-click loads the shot, and the quick grade darkens a card.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

const e2e::Rgb kColours[6] = {{200, 40, 40}, {40, 190, 60}, {50, 70, 210}, {220, 200, 40}, {200, 60, 200}, {40, 200, 210}};

std::string Hex(const e2e::Rgb& c) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%02x%02x%02x", c.r, c.g, c.b);
  return b;
}

// 48 frames at 24 fps, 320 x 180; the frame number in six boxes across the
// top band (white for a set bit), the lower two thirds flat.
std::string Shot(int i) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / ("csheet_shot" + std::to_string(i) + ".mp4");
  const e2e::FixtureLock fixture_lock(dir.string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  std::string vf = "format=yuv420p";
  for (int b = 0; b < 6; ++b) {
    const std::string box = "drawbox=x=" + std::to_string(20 + 48 * b) + ":y=8:w=40:h=40";
    vf += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
          std::to_string(1 << b) + "),2),1)'";
  }
  const fs::path tmp = dir / ("csheet_shot" + std::to_string(i) + ".tmp.mp4");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=" + Hex(kColours[i]) +
                          ":s=320x180:r=24' -vf \"" + vf + "\" -frames:v 48 -c:v libx264 -preset veryfast " +
                          "-pix_fmt yuv420p -g 12 '" + tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

const json* Card(const json& s, int index) {
  const json& b = s["contact_sheet_ui"];
  if (!b.is_object() || !b["cards"].is_array()) return nullptr;
  for (const json& c : b["cards"])
    if (c.value("index", -1) == index) return &c;
  return nullptr;
}

bool AllCardsShow(const json& s) {
  for (int i = 0; i < 6; ++i) {
    const json* c = Card(s, i);
    if (!c || (*c)["frame"].get<int>() < 0 || !(*c)["picture"].is_array()) return false;
  }
  return true;
}

// The colour of the picture's lower part, where no frame-number box lies.
e2e::Rgb CardColour(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, const json& card) {
  const json& r = card["picture"];
  const int x = int((r[0].get<double>() + r[2].get<double>()) / 2);
  const int y = int(r[1].get<double>() + 0.8 * (r[3].get<double>() - r[1].get<double>()));
  return p.WindowPixel(rgb, w, x, y);
}

int Distance(const e2e::Rgb& a, const e2e::Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A row's grade in the profile's last session, or null.
json SavedRowGrade(const std::string& root, int row) {
  std::ifstream in(fs::path(root) / "config" / "vestrel-review" / "session_config.json");
  json doc = json::parse(in, nullptr, false);
  if (!doc.is_object() || !doc["last_session"].is_object()) return nullptr;
  json& list = doc["last_session"]["playlist"];
  if (!list.is_array() || int(list.size()) <= row || !list[row]["grading"].is_object()) return nullptr;
  return list[row]["grading"];
}

// Rests the injected pointer on a rectangle of the quick grade until the
// window shows `tip` for it: the control is hovered, so the wheel reaches it.
bool HoverUntilTip(e2e::Player& p, const json& r, const std::string& tip) {
  if (!r.is_array()) return false;
  for (int attempt = 0; attempt < 6; ++attempt) {
    p.DebugMouse({{"x", 0.5 * (r[0].get<double>() + r[2].get<double>()) + (attempt % 2)},
                  {"y", 0.5 * (r[1].get<double>() + r[3].get<double>())}});
    const json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      const json& q = st["contact_sheet_ui"]["quick_grade"];
      return q.is_object() && q.value("tip", "") == tip;
    }, 3);
    const json& q = s["contact_sheet_ui"]["quick_grade"];
    if (q.is_object() && q.value("tip", "") == tip) return true;
  }
  return false;
}

TEST(ContactSheetE2E, CardsShowPlayTakeAStatusLoadAShotAndTakeAQuickGrade) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) {
    shots.push_back(Shot(i));
    ASSERT_FALSE(shots.back().empty()) << "ffmpeg could not make shot " << i;
  }
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return r["playback"].value("out_point", 0) > 0; }, 30);

  // A refused request changes nothing.
  json bad = p.Request({{"cmd", "contact-sheet"}, {"open", "yes"}, {"card_w", 300}});
  EXPECT_EQ(bad.value("status", ""), "error") << bad.dump();
  EXPECT_EQ(bad.value("reason", ""), "open must be true or false");

  json r = p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"mode", "synced"}, {"size", {1200, 700}},
                      {"zoom", 1}, {"card_w", 220}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_TRUE(r["open"].get<bool>());
  EXPECT_EQ(r["mode"], "synced");
  EXPECT_GE(r["workers"].get<int>(), 1);
  EXPECT_LE(r["active_workers"].get<int>(), r["workers"].get<int>());

  // --- Six cards, each with its own shot's picture ---
  json s = p.RequestUntil({{"cmd", "status"}}, AllCardsShow, 30);
  ASSERT_TRUE(AllCardsShow(s)) << s["contact_sheet_ui"].dump();
  const json& block = s["contact_sheet_ui"];
  EXPECT_EQ(block["cards"].size(), 6u);
  ASSERT_TRUE(block["grid"].is_object());
  EXPECT_EQ(block["grid"]["zoom"], 1.0);
  EXPECT_EQ(block["grid"]["col_w"], 244.0);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  std::vector<e2e::Rgb> before(6);
  // A status and a read-back taken together, again until the window shows
  // the frame the status describes: on a busy machine the read-back trails.
  json shown = s;
  for (int k = 0; k < 50; ++k) {
    shown = p.Request({{"cmd", "status"}});
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    bool all = AllCardsShow(shown);
    for (int i = 0; all && i < 6; ++i) all = Distance(CardColour(p, rgb, w, *Card(shown, i)), kColours[i]) < 90;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!AllCardsShow(shown)) shown = s;
  for (int i = 0; i < 6; ++i) {
    before[i] = CardColour(p, rgb, w, *Card(shown, i));
    int nearest = 0;
    for (int k = 1; k < 6; ++k)
      if (Distance(before[i], kColours[k]) < Distance(before[i], kColours[nearest])) nearest = k;
    EXPECT_EQ(nearest, i) << "card " << i << " shows " << e2e::Text(before[i]);
    EXPECT_LT(Distance(before[i], kColours[i]), 90) << "card " << i << " shows " << e2e::Text(before[i]);
  }

  // --- Multi-play: every card advances with the playhead ---
  std::vector<int> start(6);
  for (int i = 0; i < 6; ++i) start[i] = (*Card(s, i))["frame"].get<int>();
  ASSERT_EQ(p.Request({{"cmd", "play"}}).value("status", ""), "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    for (int i = 0; i < 6; ++i) {
      const json* c = Card(st, i);
      if (!c || (*c)["frame"].get<int>() == start[i] || (*c)["frame"].get<int>() < 0) return false;
    }
    return true;
  }, 30);
  for (int i = 0; i < 6; ++i) EXPECT_NE((*Card(s, i))["frame"].get<int>(), start[i]) << "card " << i << " stood still";
  json cs = p.Request({{"cmd", "contact-sheet"}});
  EXPECT_EQ(cs["cells"].size(), 6u) << cs.dump();
  EXPECT_GT(cs["produced"]["decoded"].get<int>(), 6);
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"].value("state", "") == "paused"; }, 10);

  // --- A card's status from its popup ---
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Card(st, 2) && (*Card(st, 2))["badge"].is_array(); }, 10);
  EXPECT_EQ((*Card(s, 2))["badge_text"], "[ Pending ]");
  ASSERT_TRUE(p.InjectClickRect((*Card(s, 2))["badge"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pop = st["contact_sheet_ui"]["status_popup"];
    return pop.is_object() && pop["items"]["approved"].is_array();
  }, 20);
  const json& pop = s["contact_sheet_ui"]["status_popup"];
  ASSERT_TRUE(pop.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(pop["row"], 2);
  ASSERT_TRUE(p.InjectClickRect(pop["items"]["approved"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 2) && (*Card(st, 2)).value("badge_text", "") == "[ Approved ]";
  }, 20);
  EXPECT_EQ((*Card(s, 2)).value("badge_text", ""), "[ Approved ]");
  EXPECT_EQ((*Card(s, 1)).value("badge_text", ""), "[ Pending ]");

  // --- A double-click loads the shot ---
  ASSERT_NE(s["playback"]["currentPlaylistIdx"], 4);
  const json pic = (*Card(s, 4))["picture"];
  const float cx = (pic[0].get<float>() + pic[2].get<float>()) / 2, cy = (pic[1].get<float>() + pic[3].get<float>()) / 2;
  bool loaded = false;
  // Two clicks within the double-click time: a loaded machine may stretch
  // the frames between them, so the pair is offered again.
  for (int attempt = 0; attempt < 4 && !loaded; ++attempt) {
    ASSERT_TRUE(p.DebugMouse({{"x", cx}, {"y", cy}}).value("status", "") == "ok");
    p.DebugMouse({{"down", true}});
    p.DebugMouse({{"down", false}});
    p.DebugMouse({{"down", true}});
    p.DebugMouse({{"down", false}});
    p.DebugMouse({{"release", true}});
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"]["currentPlaylistIdx"] == 4; }, 8);
    loaded = s["playback"]["currentPlaylistIdx"] == 4;
  }
  EXPECT_TRUE(loaded) << s["playback"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["selected_rows"], json::array({4}));

  // --- The selection bar marks the selected shot ---
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& sb = st["contact_sheet_ui"]["selection_bar"];
    return sb.is_object() && sb.value("drawn", false) && sb["items"]["not_approved"].is_array();
  }, 20);
  const json& sb = s["contact_sheet_ui"]["selection_bar"];
  ASSERT_TRUE(sb.is_object() && sb.value("drawn", false)) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(sb["lines"], 1);
  ASSERT_TRUE(p.InjectClickRect(sb["items"]["not_approved"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 4) && (*Card(st, 4)).value("badge_text", "") == "[ Not Approved ]";
  }, 20);
  EXPECT_EQ((*Card(s, 4)).value("badge_text", ""), "[ Not Approved ]");
  EXPECT_EQ((*Card(s, 2)).value("badge_text", ""), "[ Approved ]");

  // --- The quick grade darkens the card ---
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Card(st, 1) && (*Card(st, 1))["grade"].is_array(); }, 10);
  ASSERT_TRUE(p.InjectClickRect((*Card(s, 1))["grade"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& q = st["contact_sheet_ui"]["quick_grade"];
    return q.is_object() && q["fields"]["exposure"].is_array();
  }, 20);
  const json& q = s["contact_sheet_ui"]["quick_grade"];
  ASSERT_TRUE(q.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(q["item"], 1);
  EXPECT_EQ(q["skinned"], true);
  EXPECT_EQ(q["values"]["exposure"], 0.0);
  // Eighty notches of 0.05 stops down over the exposure field: -4 stops.
  ASSERT_TRUE(HoverUntilTip(p, q["fields"]["exposure"], "Exposure: drag, the wheel, or Ctrl+Click to type"));
  ASSERT_TRUE(e2e::WheelReady(p));
  ASSERT_EQ(p.DebugMouse({{"wheel", -80}}).value("status", ""), "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& qq = st["contact_sheet_ui"]["quick_grade"];
    return qq.is_object() && qq["values"]["exposure"].get<double>() < -3;
  }, 20);
  ASSERT_NEAR(s["contact_sheet_ui"]["quick_grade"]["values"]["exposure"].get<double>(), -4, 1e-4);
  e2e::Rgb graded;
  bool darker = false;
  for (int i = 0; i < 100 && !darker; ++i) {
    s = p.Request({{"cmd", "status"}});
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    if (!Card(s, 1)) continue;
    graded = CardColour(p, rgb, w, *Card(s, 1));
    darker = graded.g + 60 < before[1].g;
    if (!darker) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.2);
  }
  EXPECT_TRUE(darker) << "card 1 was " << e2e::Text(before[1]) << ", after the grade " << e2e::Text(graded);
  // The other cards keep their look.
  const e2e::Rgb other = CardColour(p, rgb, w, *Card(s, 3));
  EXPECT_LT(Distance(other, before[3]), 60) << e2e::Text(other);
}

}  // namespace

namespace {

TEST(ContactSheetE2E, LayoutViewFitsTheCardsIntoTheViewerAndGivesThePictureBack) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-layout").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json r = p.Request({{"cmd", "contact-sheet"}, {"layout_view", true}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["layout"].is_object() && AllCardsShow(st);
  }, 30);
  const json& b = s["contact_sheet_ui"];
  ASSERT_TRUE(b["layout"].is_object()) << b.dump();
  EXPECT_TRUE(b["layout_view"].get<bool>());
  EXPECT_EQ(b["layout"]["host"], "Viewport");
  EXPECT_GE(b["layout"]["cols"].get<int>() * b["layout"]["rows"].get<int>(), 6);
  // The panel window stays closed: the grid is the viewer's.
  EXPECT_TRUE(b["grid"].is_null());
  const json& area = b["layout"]["rect"];
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // A status and a read-back taken together, again until the window shows
  // the frame the status describes: on a busy machine the read-back trails.
  json seen = s;
  auto all_show = [&] {
    if (!AllCardsShow(seen)) return false;
    for (int i = 0; i < 6; ++i)
      if (Distance(CardColour(p, rgb, w, *Card(seen, i)), kColours[i]) >= 90) return false;
    return true;
  };
  for (int i = 0; i < 50 && !all_show(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = p.Request({{"cmd", "status"}});
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  }
  if (!AllCardsShow(seen)) seen = s;
  for (int i = 0; i < 6; ++i) {
    const json& pic = (*Card(s, i))["picture"];
    EXPECT_GE(pic[0].get<double>(), area[0].get<double>());
    EXPECT_LE(pic[3].get<double>(), area[3].get<double>());
    const e2e::Rgb c = CardColour(p, rgb, w, *Card(seen, i));
    EXPECT_LT(Distance(c, kColours[i]), 90) << "card " << i << " shows " << e2e::Text(c);
  }
  r = p.Request({{"cmd", "contact-sheet"}, {"layout_view", false}});
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["layout"].is_null() && st["contact_sheet_ui"]["cards"].empty();
  }, 20);
  EXPECT_TRUE(s["contact_sheet_ui"]["layout"].is_null());
  EXPECT_TRUE(s["contact_sheet_ui"]["cards"].empty());
}

}  // namespace

namespace {

TEST(ContactSheetE2E, CardSizeAndPositionsAreKeptForTheNextStart) {
  std::vector<std::string> shots;
  for (int i = 0; i < 3; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-kept").string();
  fs::remove_all(root);
  const std::string home = root + "/home";
  fs::create_directories(home);
  {
    e2e::Player p(root + "/first", home, {}, shots, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"card_w", 320}, {"size", {1200, 700}}})["status"], "ok");
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["contact_sheet_ui"]["cards"].size() == 3 && st["contact_sheet_ui"]["grid"].is_object() &&
             st["contact_sheet_ui"]["grid"]["card_w"] == 320.0;
    }, 30);
    ASSERT_EQ(s["contact_sheet_ui"]["grid"]["card_w"], 320.0) << s["contact_sheet_ui"].dump();
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0);
  }
  // The kept positions, one per shot, in the profile's configuration.
  json config;
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (e.path().filename() == "session_config.json") {
      std::ifstream in(e.path());
      config = json::parse(in, nullptr, false);
    }
  ASSERT_TRUE(config.is_object());
  EXPECT_EQ(config.value("contact_sheet_card_w", 0.0), 320.0);
  EXPECT_EQ(config["contact_sheet_positions"].size(), 3u) << config.dump();
  EXPECT_EQ(config.value("contact_sheet_layout_centered", false), true);
  e2e::Player p(root + "/second", home, {}, shots, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json r = p.Request({{"cmd", "contact-sheet"}});
  EXPECT_EQ(r["card_w"], 320.0) << r.dump();
  json s = p.Request({{"cmd", "status"}});
  EXPECT_EQ(s["contact_sheet_ui"]["card_w"], 320.0);
}

}  // namespace

namespace {

// The frame number a picture shows: the six boxes of its top band, white
// for a set bit (the shots above draw them at x = 20 + 48 b of 320, y 8..48 of 180).
int FrameCodeOf(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, const json& rect) {
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  const double pw = rect[2].get<double>() - x0, ph = rect[3].get<double>() - y0;
  int code = 0;
  for (int b = 0; b < 6; ++b) {
    const e2e::Rgb c = p.WindowPixel(rgb, w, int(x0 + (40.0 + 48 * b) / 320 * pw), int(y0 + 28.0 / 180 * ph));
    if (c.r + c.g + c.b > 3 * 128) code |= 1 << b;
  }
  return code;
}

std::vector<json> SlicesOf(const json& s, int row) {
  std::vector<json> out;
  const json& sb = s["contact_sheet_ui"]["storyboard"];
  if (!sb.is_object()) return out;
  for (const json& sl : sb["slices"])
    if (sl.value("row", -1) == row) out.push_back(sl);
  return out;
}

// Every slice of `rows` drawn with its picture, `n` per row.
bool SlicesShow(const json& s, int rows, int n) {
  for (int i = 0; i < rows; ++i) {
    const std::vector<json> sl = SlicesOf(s, i);
    if (static_cast<int>(sl.size()) != n) return false;
    for (const json& x : sl)
      if (x.value("shown", -1) != x.value("frame", -2)) return false;
  }
  return true;
}

// Opens the bar's View menu and chooses `item` of its "Slices per Clip".
void ChooseSlices(e2e::Player& p, const std::string& item) {
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& bar = st["contact_sheet_ui"]["bar"];
    return bar.is_object() && bar["controls"]["view"].is_array();
  }, 20);
  ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["bar"]["controls"]["view"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& m = st["contact_sheet_ui"]["menu_items"];
    return m.is_object() && m.value("Slices per Clip", json()).is_array();
  }, 20);
  const json& sub = s["contact_sheet_ui"]["menu_items"]["Slices per Clip"];
  ASSERT_TRUE(sub.is_array()) << s["contact_sheet_ui"].dump();
  const float mx = (sub[0].get<float>() + sub[2].get<float>()) / 2, my = (sub[1].get<float>() + sub[3].get<float>()) / 2;
  ASSERT_EQ(p.DebugMouse({{"x", mx}, {"y", my}}).value("status", ""), "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& m = st["contact_sheet_ui"]["menu_items"];
    return m.is_object() && m.value(item, json()).is_array();
  }, 20);
  const json& it = s["contact_sheet_ui"]["menu_items"][item];
  ASSERT_TRUE(it.is_array()) << s["contact_sheet_ui"].dump();
  // Along the submenu's own row first, so the pointer does not cross other items.
  const float ix = (it[0].get<float>() + it[2].get<float>()) / 2, iy = (it[1].get<float>() + it[3].get<float>()) / 2;
  p.DebugMouse({{"x", ix}, {"y", my}});
  ASSERT_TRUE(p.InjectClick(ix, iy));
}

TEST(ContactSheetE2E, StoryboardUnfoldsTheShotsIntoSlicesOfTheirOwnFrames) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-story").string();
  fs::remove_all(root);
  const std::string home = root + "/home";
  fs::create_directories(home);
  {
    e2e::Player p(root + "/first", home, {}, shots, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1400, 900}}, {"zoom", 1}, {"card_w", 320}})["status"],
              "ok");
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      const json& bar = st["contact_sheet_ui"]["bar"];
      return bar.is_object() && bar["segments"][1].is_array() && AllCardsShow(st);
    }, 30);
    ASSERT_TRUE(s["contact_sheet_ui"]["bar"].is_object()) << s["contact_sheet_ui"].dump();
    EXPECT_EQ(s["contact_sheet_ui"]["display"], "grid");
    EXPECT_TRUE(s["contact_sheet_ui"]["storyboard"].is_null());

    // --- All clips unfolded: head, middle and tail of each shot ---
    ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["bar"]["segments"][1]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["contact_sheet_ui"]["display"] == "storyboard_all" && SlicesShow(st, 3, 3);
    }, 40);
    ASSERT_EQ(s["contact_sheet_ui"]["display"], "storyboard_all");
    ASSERT_TRUE(SlicesShow(s, 3, 3)) << s["contact_sheet_ui"]["storyboard"].dump();
    EXPECT_TRUE(s["contact_sheet_ui"]["cards"].empty());
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    const int want3[3] = {0, 23, 47};
    const char* words[3] = {"In (Head)", "Mid", "Out (Tail)"};
    for (int i = 0; i < 3; ++i) {
      const std::vector<json> sl = SlicesOf(s, i);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sl[k]["frame"], want3[k]) << "shot " << i << " slice " << k;
        EXPECT_EQ(sl[k]["caption"], std::string(words[k]) + "  F:" + std::to_string(want3[k]));
        EXPECT_EQ(FrameCodeOf(p, rgb, w, sl[k]["rect"]), want3[k]) << "shot " << i << " slice " << k;
        const e2e::Rgb c = CardColour(p, rgb, w, json{{"picture", sl[k]["rect"]}});
        EXPECT_LT(Distance(c, kColours[i]), 90) << "shot " << i << " slice " << k << " shows " << e2e::Text(c);
      }
    }

    // --- Five slices per clip from the View menu (smaller, so all fit) ---
    ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"card_w", 220}})["status"], "ok");
    ChooseSlices(p, "5 Slices");
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["contact_sheet_ui"]["slices"] == 5 && SlicesShow(st, 2, 5);
    }, 40);
    ASSERT_EQ(s["contact_sheet_ui"]["slices"], 5);
    ASSERT_TRUE(SlicesShow(s, 2, 5)) << s["contact_sheet_ui"]["storyboard"].dump();
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    const int want5[5] = {0, 11, 23, 35, 47};
    for (int i = 0; i < 2; ++i) {
      const std::vector<json> sl = SlicesOf(s, i);
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(sl[k]["frame"], want5[k]);
        EXPECT_EQ(FrameCodeOf(p, rgb, w, sl[k]["rect"]), want5[k]) << "shot " << i << " slice " << k;
      }
    }

    // --- The active clip's slices; a click puts the playhead on one ---
    ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["bar"]["segments"][2]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["contact_sheet_ui"]["display"] == "storyboard_active" && SlicesShow(st, 1, 5) &&
             SlicesOf(st, 1).empty();
    }, 40);
    ASSERT_EQ(s["contact_sheet_ui"]["display"], "storyboard_active");
    const std::vector<json> act = SlicesOf(s, 0);
    ASSERT_EQ(act.size(), 5u) << s["contact_sheet_ui"]["storyboard"].dump();
    EXPECT_EQ(act[3]["caption"], "F: 35 (01:11)");
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    EXPECT_EQ(FrameCodeOf(p, rgb, w, act[3]["rect"]), 35);
    ASSERT_TRUE(p.InjectClickRect(act[3]["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"]["currentFrame"] == 35; }, 20);
    EXPECT_EQ(s["playback"]["currentFrame"], 35);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0);
  }
  // The storyboard and its variant are kept for the next start.
  json config;
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (e.path().filename() == "session_config.json") {
      std::ifstream in(e.path());
      config = json::parse(in, nullptr, false);
    }
  ASSERT_TRUE(config.is_object());
  EXPECT_EQ(config.value("contact_sheet_storyboard", false), true) << config.dump();
  EXPECT_EQ(config.value("contact_sheet_storyboard_mode", 0), 1);
  e2e::Player p(root + "/second", home, {}, shots, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  EXPECT_EQ(p.Request({{"cmd", "status"}})["contact_sheet_ui"]["display"], "storyboard_active");
}

TEST(ContactSheetE2E, AutoMatchBringsTheCardsToTheMastersLook) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-match").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& bar = st["contact_sheet_ui"]["bar"];
    return bar.is_object() && bar["controls"]["match_colors"].is_array() && AllCardsShow(st);
  }, 30);
  ASSERT_TRUE(s["contact_sheet_ui"]["bar"].is_object()) << s["contact_sheet_ui"].dump();
  ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["bar"]["controls"]["match_colors"]));
  // The dialog sizes itself over its first frames: its buttons are taken
  // once they stay put.
  json last;
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& m = st["contact_sheet_ui"]["auto_match"];
    if (!m.is_object() || !m["items"]["equalize_all"].is_array()) return false;
    const bool same = last == m["items"]["equalize_all"];
    last = m["items"]["equalize_all"];
    return same;
  }, 20);
  const json& m = s["contact_sheet_ui"]["auto_match"];
  ASSERT_TRUE(m.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(m["master"], 0);
  EXPECT_EQ(m["copy_only"], false);
  ASSERT_TRUE(p.InjectClickRect(m["items"]["equalize_all"]));
  // Every other shot takes on the master's red; the master keeps its own.
  auto nearest = [](const e2e::Rgb& c) {
    int n = 0;
    for (int k = 1; k < 6; ++k)
      if (Distance(c, kColours[k]) < Distance(c, kColours[n])) n = k;
    return n;
  };
  bool matched = false;
  std::vector<e2e::Rgb> seen(6);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  for (int attempt = 0; attempt < 100 && !matched; ++attempt) {
    s = p.Request({{"cmd", "status"}});
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    matched = s["contact_sheet_ui"]["auto_match"].is_null() && AllCardsShow(s);
    for (int i = 0; matched && i < 6; ++i) {
      seen[i] = CardColour(p, rgb, w, *Card(s, i));
      // The gains are kept within 0.25 .. 4: a blue shot turns red-purple, not red.
      matched = nearest(seen[i]) == 0 && seen[i].r > seen[i].g && seen[i].r > seen[i].b;
    }
    if (!matched) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.2);
  }
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(nearest(seen[i]) == 0) << "card " << i << " shows " << e2e::Text(seen[i]);
  std::string seen_text;
  for (const e2e::Rgb& c : seen) seen_text += e2e::Text(c) + " ";
  EXPECT_TRUE(matched) << seen_text;
  EXPECT_LT(Distance(seen[0], kColours[0]), 90) << e2e::Text(seen[0]);
  // The matched grades reach the profile: the blue shot's red gain rose.
  json blue;
  for (int i = 0; i < 50; ++i) {
    blue = SavedRowGrade(root, 2);
    if (blue.is_object() && blue["rgb"].is_array() && blue["rgb"][0].get<double>() > 1.01) break;
    p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.1);
  }
  ASSERT_TRUE(blue.is_object() && blue["rgb"].is_array()) << blue.dump();
  EXPECT_GT(blue["rgb"][0].get<double>(), 1.01) << blue.dump();
}

TEST(ContactSheetE2E, CardsOfTheShotOnScreenComeFromTheRamCacheAndTheTraceSamplesThem) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-ram").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220},
                       {"trace", {{"points", {{0.5, 0.8}, {0.05, 0.05}}}}}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, AllCardsShow, 30);
  ASSERT_TRUE(AllCardsShow(s));
  // The trace read back every card's picture: its lower part in the shot's
  // colour, its top-left corner the frame band's flat colour too.
  json r = p.Request({{"cmd", "contact-sheet"}, {"trace_read", true}});
  ASSERT_TRUE(r["trace"].is_array()) << r.dump();
  std::vector<bool> sampled(6, false);
  for (const json& e : r["trace"]) {
    const int card = e[2].get<int>();
    if (e.size() != 10 || card < 0 || card >= 6) continue;
    const json& bytes = e[7];
    ASSERT_EQ(bytes.size(), 6u) << e.dump();
    EXPECT_GT(e[8].get<int>(), 0);
    EXPECT_GT(e[9].get<int>(), 0);
    const e2e::Rgb low{bytes[0].get<int>(), bytes[1].get<int>(), bytes[2].get<int>()};
    const e2e::Rgb corner{bytes[3].get<int>(), bytes[4].get<int>(), bytes[5].get<int>()};
    EXPECT_LT(Distance(low, kColours[card]), 90) << "card " << card << " sampled " << e2e::Text(low);
    EXPECT_LT(Distance(corner, kColours[card]), 90) << "card " << card << " sampled " << e2e::Text(corner);
    sampled[card] = true;
  }
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(sampled[i]) << "card " << i << " was never sampled";
  // The shot on screen plays from the RAM cache: its card's frames come from
  // there rather than from a decode of their own.
  ASSERT_EQ(p.Request({{"cmd", "play"}}).value("status", ""), "ok");
  r = p.RequestUntil({{"cmd", "contact-sheet"}}, [](const json& cs) {
    if (!cs.is_object() || !cs["cells"].is_array()) return false;
    for (const json& c : cs["cells"])
      if (c.value("index", -1) == 0 && c.value("from_ram", 0) > 0) return true;
    return false;
  }, 30);
  ASSERT_TRUE(r.is_object() && r["cells"].is_array()) << p.Output();
  json first;
  for (const json& c : r["cells"])
    if (c.value("index", -1) == 0) first = c;
  ASSERT_TRUE(first.is_object()) << r.dump();
  EXPECT_GT(first.value("from_ram", 0), 0) << first.dump();
  EXPECT_GT(r["produced"]["from_ram"].get<int>(), 0);
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  // What came from the RAM cache shows the shot's own colour.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"].value("state", "") == "paused" && AllCardsShow(st); }, 10);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const e2e::Rgb c0 = CardColour(p, rgb, w, *Card(s, 0));
  EXPECT_LT(Distance(c0, kColours[0]), 90) << e2e::Text(c0);
}

}  // namespace

namespace {

TEST(ContactSheetE2E, StickyNotesSitOnTheCanvasFollowTheZoomAndAreCleared) {
  std::vector<std::string> shots;
  for (int i = 0; i < 2; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-notes").string();
  fs::remove_all(root);
  // Sticky notes belong to the classic theme.
  const std::string home = root + "-home";
  fs::remove_all(home);
  {
    const fs::path profile = fs::path(home) / "config" / "vestrel-review";
    fs::create_directories(profile);
    std::ofstream(profile / "session_config.json") << R"({"ui_level": "complete", "appearance": "classique"})";
  }
  e2e::Player p(root, home, {}, shots, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 1) && (*Card(st, 1))["frame"].get<int>() >= 0 && st["contact_sheet_ui"]["grid"].is_object();
  }, 30);
  ASSERT_TRUE(Card(s, 1)) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["skinned"], false);
  EXPECT_TRUE(s["contact_sheet_ui"]["notes"].empty());
  // Below the cards, on the bare canvas.
  const json& card = (*Card(s, 0))["card"];
  const float x = card[0].get<float>() + 40, y = card[3].get<float>() + 60;
  auto context_item = [&](const std::string& item) {
    p.DebugMouse({{"x", x}, {"y", y}});
    p.DebugMouse({{"right", true}});
    p.DebugMouse({{"right", false}});
    // The menu places itself over its first frames: its item is taken once it stays put.
    json last;
    json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& q) {
      const json& m = q["contact_sheet_ui"]["menu_items"];
      if (!m.is_object() || !m.value(item, json()).is_array()) return false;
      const bool same = last == m[item];
      last = m[item];
      return same;
    }, 20);
    const json& m = st["contact_sheet_ui"]["menu_items"];
    EXPECT_TRUE(m.is_object() && m.value(item, json()).is_array()) << st["contact_sheet_ui"].dump();
    if (m.is_object() && m.value(item, json()).is_array()) {
      EXPECT_TRUE(p.InjectClickRect(m[item]));
    }
  };
  context_item("Add Sticky Note Here");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["notes"].size() == 1; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"].dump();
  json note = s["contact_sheet_ui"]["notes"][0];
  EXPECT_EQ(note["text"], "New Note");
  const json& box = note["box"];
  EXPECT_NEAR(box[0].get<float>(), x, 2);
  EXPECT_NEAR(box[1].get<float>(), y, 2);
  EXPECT_NEAR(box[2].get<float>() - box[0].get<float>(), 180, 1);
  EXPECT_NEAR(box[3].get<float>() - box[1].get<float>(), 90, 1);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const e2e::Rgb paper = p.WindowPixel(rgb, w, int(box[0].get<float>() + 90), int(box[3].get<float>() - 8));
  EXPECT_LT(Distance(paper, {242, 217, 89}), 60) << e2e::Text(paper);

  // Typed text goes into the note.
  ASSERT_TRUE(p.InjectClick(box[2].get<float>() - 14, box[1].get<float>() + 16));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("editing", false);
  }, 20);
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"type_text", " fix"}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("text", "") == "New Note fix";
  }, 20);
  EXPECT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "New Note fix");

  // At half the zoom the note is half as big, in the same canvas place.
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 0.5}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && st["contact_sheet_ui"]["grid"].is_object() && st["contact_sheet_ui"]["grid"]["zoom"] == 0.5;
  }, 20);
  note = s["contact_sheet_ui"]["notes"][0];
  EXPECT_NEAR(note["box"][2].get<float>() - note["box"][0].get<float>(), 90, 1);
  EXPECT_NEAR(note["box"][3].get<float>() - note["box"][1].get<float>(), 45, 1);

  // Cleared from the context menu.
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 1}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["grid"].is_object() && st["contact_sheet_ui"]["grid"]["zoom"] == 1.0;
  }, 20);
  context_item("Clear All Drawings & Notes");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["notes"].empty(); }, 20);
  EXPECT_TRUE(s["contact_sheet_ui"]["notes"].empty());
}

// Whether some pixel within `r` of (x, y) is near the colour.
bool ColourNear(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, float x, float y, const e2e::Rgb& c,
                int r = 2) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (Distance(p.WindowPixel(rgb, w, int(x) + dx, int(y) + dy), c) < 40) return true;
  return false;
}

// Reads the window until the point does (or does not) show the colour: the
// status may tell of a change before the frame drawing it is on screen.
bool WindowTurns(e2e::Player& p, float x, float y, const e2e::Rgb& c, bool want, std::vector<unsigned char>& rgb,
                 int& w, double seconds = 10) {
  const auto t0 = std::chrono::steady_clock::now();
  int h = 0;
  do {
    if (p.ReadWindow(w, h, rgb) && ColourNear(p, rgb, w, x, y, c) == want) return true;
    p.Request({{"cmd", "status"}});
  } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds);
  return false;
}

// The bounding box of the pixels near `c` inside `r` ([x0, y0, x1, y1]);
// false when there are none.
bool FindColour(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, const json& r, const e2e::Rgb& c,
                float box[4]) {
  box[0] = box[1] = 1e9f, box[2] = box[3] = -1e9f;
  for (int y = int(r[1].get<double>()); y < int(r[3].get<double>()); ++y)
    for (int x = int(r[0].get<double>()); x < int(r[2].get<double>()); ++x)
      if (Distance(p.WindowPixel(rgb, w, x, y), c) < 40) {
        box[0] = std::min(box[0], float(x)), box[1] = std::min(box[1], float(y));
        box[2] = std::max(box[2], float(x + 1)), box[3] = std::max(box[3], float(y + 1));
      }
  return box[2] > box[0];
}

// Reads the window until the colour shows (or no longer shows) inside `r`.
bool SwatchTurns(e2e::Player& p, const json& r, const e2e::Rgb& c, bool want, std::vector<unsigned char>& rgb, int& w,
                 float box[4], double seconds = 10) {
  const auto t0 = std::chrono::steady_clock::now();
  int h = 0;
  do {
    if (p.ReadWindow(w, h, rgb) && FindColour(p, rgb, w, r, c, box) == want) return true;
    p.Request({{"cmd", "status"}});
  } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds);
  return false;
}

// In the classic theme the panel's tool row shows the paint toolbar as a
// plain titled window: only its rectangle is reported, so its controls are
// found from its layout and its swatches' colours in the window read-back.
TEST(ContactSheetE2E, ClassicThemePaintOverWindowPaintsUndoesAndClosesWithItsCloseBox) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) {
    shots.push_back(Shot(i));
    ASSERT_FALSE(shots.back().empty()) << "ffmpeg could not make shot " << i;
  }
  const fs::path base = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-classic";
  fs::remove_all(base);
  const fs::path profile = base / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json") << R"({"ui_level": "complete", "appearance": "classique"})";
  e2e::Player p((base / "run").string(), (base / "home").string(), {}, shots, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& b = st["contact_sheet_ui"];
    return AllCardsShow(st) && b["tool_row"].is_object() && b["tool_row"]["items"].contains("Paint Over");
  }, 30);
  ASSERT_TRUE(AllCardsShow(s)) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(s.value("theme", ""), "classique");
  const json& block = s["contact_sheet_ui"];
  EXPECT_EQ(block["skinned"], false);
  EXPECT_TRUE(block["bar"].is_null()) << "the skinned bar is drawn in the classic theme";
  ASSERT_TRUE(block["tool_row"].is_object()) << block.dump();
  for (const char* item : {"Tidy Up Grid", "Playback Order", "Apply Order to Playlist", "Reset Zoom/Pan", "Reflow Grid",
                           "Multi-Play", "Storyboard Mode", "Auto-Match Color", "Paint Over"})
    EXPECT_TRUE(block["tool_row"]["items"][item].is_array()) << item;
  const json sheet = block["window"];

  // "Paint Over" shows the plain window, centred over the sheet's bottom
  // edge; it sizes itself over its first frames, so its rectangle is taken
  // once it stays put.
  ASSERT_TRUE(p.InjectClickRect(block["tool_row"]["items"]["Paint Over"]));
  json last_rect;
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    if (!pb.is_object() || !pb["rect"].is_array()) return false;
    const bool same = pb["rect"] == last_rect;
    last_rect = pb["rect"];
    return same;
  }, 20);
  json bar = s["contact_sheet_ui"]["paint_bar"];
  ASSERT_TRUE(bar.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["paint"], true);
  EXPECT_EQ(bar["skinned"], false);
  EXPECT_TRUE(bar["controls"].is_object() && bar["controls"].empty()) << bar.dump();
  const json rect = bar["rect"];
  const float x0 = rect[0].get<float>(), y0 = rect[1].get<float>(), x1 = rect[2].get<float>(), y1 = rect[3].get<float>();
  EXPECT_NEAR((x0 + x1) / 2, (sheet[0].get<float>() + sheet[2].get<float>()) / 2, 2);
  EXPECT_NEAR(y1, sheet[3].get<float>() - 10, 2);

  // Its pixels: the cyan one of the six swatches lies in its rectangle
  // (the white and red ones share their colours with other parts of the
  // window, and its ground is the canvas's own in this theme). The swatch
  // also marks the row of controls.
  const e2e::Rgb cyan{0, 255, 255};
  int w = 0;
  std::vector<unsigned char> rgb;
  float sw[4];
  ASSERT_TRUE(SwatchTurns(p, rect, cyan, true, rgb, w, sw)) << "no cyan swatch in the toolbar";
  EXPECT_NEAR(sw[2] - sw[0], 16, 2);
  EXPECT_NEAR(sw[3] - sw[1], 16, 2);
  const float row_top = (sw[1] + sw[3]) / 2 - 8;

  // The shape button (fifth, 32 wide, 4 apart after the 10-pixel padding)
  // starts the rectangle and, clicked again, goes back to select.
  const float shape_x = x0 + 10 + 4 * 36 + 16, brush_x = x0 + 10 + 36 + 16, icon_y = row_top + 16;
  ASSERT_TRUE(p.InjectClick(shape_x, icon_y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "rectangle"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "rectangle");
  ASSERT_TRUE(p.InjectClick(shape_x, icon_y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "select"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "select");

  // A right click offers the circle from the shape's menu (the only popup
  // open; popups are listed under hashed names); the shape button
  // then goes back to select, and next starts the rectangle again.
  // Each step waits for drawn frames, so that the button sees the hover
  // before the press.
  const auto frames_pass = [&] {
    const int f0 = p.Request({{"cmd", "windows"}}).value("frame", 0);
    p.RequestUntil({{"cmd", "windows"}}, [&](const json& r) { return r.value("frame", 0) > f0 + 2; }, 10);
  };
  p.DebugMouse({{"x", shape_x}, {"y", icon_y}});
  frames_pass();
  p.DebugMouse({{"right", true}});
  frames_pass();
  p.DebugMouse({{"right", false}});
  json menu;
  json wins = p.RequestUntil({{"cmd", "windows"}}, [&](const json& r) {
    for (const json& m : r.value("popups", json::array()))
      if (m.value("drawn", false) && m["rect"].is_object()) {
        const json& r = m["rect"];
        menu = {r["x"], r["y"], r["x"].get<double>() + r["w"].get<double>(), r["y"].get<double>() + r["h"].get<double>()};
        return true;
      }
    return false;
  }, 20);
  p.DebugMouse({{"release", true}});
  ASSERT_TRUE(menu.is_array()) << wins.dump();
  // The menu opens at the pointer, over the toolbar: it must lie in front.
  ASSERT_TRUE(p.InjectClick(menu[0].get<float>() + 20,
                            menu[1].get<float>() + 0.72f * (menu[3].get<float>() - menu[1].get<float>())));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "circle"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "circle");
  ASSERT_TRUE(p.InjectClick(shape_x, icon_y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "select"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "select");
  ASSERT_TRUE(p.InjectClick(shape_x, icon_y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "rectangle"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "rectangle");

  // Cyan from its swatch, then the brush.
  ASSERT_TRUE(p.InjectClick((sw[0] + sw[2]) / 2, (sw[1] + sw[3]) / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& c = st["contact_sheet_ui"]["paint_bar"]["color"];
    return c.is_array() && c[0] == 0.0 && c[1] == 1.0 && c[2] == 1.0;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["color"], json({0.0, 1.0, 1.0, 1.0})) << s["contact_sheet_ui"]["paint_bar"].dump();
  ASSERT_TRUE(p.InjectClick(brush_x, icon_y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "brush"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "brush");

  // A cyan stroke on the bare canvas of the second row, under the fourth
  // card (the second row holds two cards only).
  const json card0 = (*Card(s, 0))["card"], card3 = (*Card(s, 3))["card"];
  const float sx0 = card3[0].get<float>() + 20, sx1 = sx0 + 160, sy = card0[3].get<float>() + 60;
  const float mx = (sx0 + sx1) / 2;
  ASSERT_TRUE(WindowTurns(p, mx, sy, cyan, false, rgb, w)) << "the canvas already holds cyan";
  ASSERT_TRUE(p.InjectDrag(sx0, sy, sx1, sy, 8));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["strokes"] == 1;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["strokes"], 1) << s["contact_sheet_ui"]["paint_bar"].dump();
  EXPECT_TRUE(WindowTurns(p, mx, sy, cyan, true, rgb, w)) << e2e::Text(p.WindowPixel(rgb, w, int(mx), int(sy)));
  EXPECT_FALSE(ColourNear(p, rgb, w, mx, sy + 30, cyan));

  // Undo: the second of the three buttons ending the row (clear is last,
  // 6 after redo; the window ends 10 past it).
  ASSERT_TRUE(p.InjectClick(x1 - 10 - 32 - 6 - 36 - 16, icon_y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["strokes"] == 0;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["strokes"], 0);
  EXPECT_EQ(s["contact_sheet_ui"]["paint_bar"]["redo_steps"], 1);
  EXPECT_TRUE(WindowTurns(p, mx, sy, cyan, false, rgb, w));

  // The close box at the right end of the title bar, which ends 8 above
  // the row of controls, hides the toolbar and uncovers the canvas.
  const float title_h = row_top - 8 - y0;
  ASSERT_GT(title_h, 10) << row_top;
  ASSERT_TRUE(p.InjectClick(x1 - title_h / 2 - 2, y0 + title_h / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["paint"] == false && st["contact_sheet_ui"]["paint_bar"].is_null();
  }, 20);
  EXPECT_EQ(s["contact_sheet_ui"]["paint"], false);
  EXPECT_TRUE(s["contact_sheet_ui"]["paint_bar"].is_null());
  float gone[4];
  EXPECT_TRUE(SwatchTurns(p, rect, cyan, false, rgb, w, gone)) << "the toolbar is still on screen";

  // The classic quick grade keeps its sliders, the gains in one colour
  // editor and the offsets in one three-value slider.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Card(st, 1) && (*Card(st, 1))["grade"].is_array(); }, 10);
  ASSERT_TRUE(p.InjectClickRect((*Card(s, 1))["grade"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& q = st["contact_sheet_ui"]["quick_grade"];
    return q.is_object() && q["fields"]["offset"].is_array();
  }, 20);
  const json q = s["contact_sheet_ui"]["quick_grade"];
  ASSERT_TRUE(q.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(q["skinned"], false);
  EXPECT_EQ(q["item"], 1);
  EXPECT_TRUE(q["rows"].empty()) << q["rows"].dump();
  std::vector<std::string> keys;
  for (auto it = q["fields"].begin(); it != q["fields"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"exposure", "gain", "gamma", "offset", "saturation", "wb_temp", "wb_tint"}));
  // A click near the exposure slider's left end: about -4.5 stops.
  const json& ex = q["fields"]["exposure"];
  ASSERT_TRUE(p.InjectClick(ex[0].get<float>() + 0.05f * (ex[2].get<float>() - ex[0].get<float>()),
                            (ex[1].get<float>() + ex[3].get<float>()) / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& qq = st["contact_sheet_ui"]["quick_grade"];
    return qq.is_object() && qq["values"]["exposure"].get<double>() < -3;
  }, 20);
  EXPECT_LT(s["contact_sheet_ui"]["quick_grade"]["values"]["exposure"].get<double>(), -3);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

TEST(ContactSheetE2E, PaintOverToolbarDrawsABrushStrokeThatFollowsTheZoomAndUndoes) {
  std::vector<std::string> shots;
  for (int i = 0; i < 2; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-paint").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& b = st["contact_sheet_ui"];
    return Card(st, 1) && (*Card(st, 1))["frame"].get<int>() >= 0 && b["grid"].is_object() && b["bar"].is_object() &&
           b["bar"]["controls"]["paint"].is_array();
  }, 30);
  ASSERT_TRUE(s["contact_sheet_ui"]["bar"].is_object()) << s["contact_sheet_ui"].dump();
  ASSERT_TRUE(s["contact_sheet_ui"]["bar"]["controls"]["paint"].is_array()) << s["contact_sheet_ui"]["bar"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["paint"], false);
  EXPECT_TRUE(s["contact_sheet_ui"]["paint_bar"].is_null());

  // The bar's "Paint" shows the toolbar.
  ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["bar"]["controls"]["paint"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["controls"]["brush"].is_array();
  }, 20);
  json bar = s["contact_sheet_ui"]["paint_bar"];
  ASSERT_TRUE(bar.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["paint"], true);
  EXPECT_EQ(s["contact_sheet_ui"]["paint_tool"], "select");
  EXPECT_EQ(bar["strokes"], 0);

  // The colour control opens its popover, whose cyan swatch sets the colour.
  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["color"]));
  json popover, last;
  p.RequestUntil({{"cmd", "windows"}}, [&](const json& r) {
    for (const json& m : r.value("popups", json::array()))
      if (m.value("drawn", false) && m["rect"].is_object()) {
        const json& q = m["rect"];
        const json now = {q["x"], q["y"], q["x"].get<double>() + q["w"].get<double>(), q["y"].get<double>() + q["h"].get<double>()};
        const bool same = now == last;
        last = now;
        if (same) popover = now;
        return same;
      }
    return false;
  }, 20);
  ASSERT_TRUE(popover.is_array()) << "the colour popover did not open";
  {
    int pw = 0;
    std::vector<unsigned char> prgb;
    float sw[4];
    // The swatches are the popover's last row (the picker above holds cyan too).
    const json row = {popover[0], popover[3].get<double>() - 36, popover[2], popover[3]};
    ASSERT_TRUE(SwatchTurns(p, row, {0, 255, 255}, true, prgb, pw, sw)) << "no cyan swatch in the popover";
    EXPECT_NEAR(sw[2] - sw[0], 20, 2);
    ASSERT_TRUE(p.InjectClick((sw[0] + sw[2]) / 2, (sw[1] + sw[3]) / 2));
  }
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["paint_bar"]["color"] == json({0.0, 1.0, 1.0, 1.0});
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["color"], json({0.0, 1.0, 1.0, 1.0}));
  // A click outside closes the popover (select is the tool already).
  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["select"]));
  const json wins = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) { return r.value("popups", json::array()).empty(); }, 20);
  ASSERT_TRUE(wins.value("popups", json::array()).empty()) << wins["popups"].dump();

  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["brush"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "brush"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "brush");
  bar = s["contact_sheet_ui"]["paint_bar"];
  const e2e::Rgb ink{int(std::lround(bar["color"][0].get<double>() * 255)), int(std::lround(bar["color"][1].get<double>() * 255)),
                     int(std::lround(bar["color"][2].get<double>() * 255))};
  const json& bgj = s["contact_sheet_ui"]["canvas_bg"];
  const e2e::Rgb bg{int(bgj[0].get<double>() * 255), int(bgj[1].get<double>() * 255), int(bgj[2].get<double>() * 255)};
  ASSERT_GT(Distance(ink, bg), 120) << e2e::Text(ink) << " on " << e2e::Text(bg);

  // A horizontal stroke on the bare canvas below the first row of cards.
  const json card0 = (*Card(s, 0))["card"];
  const float x0 = card0[0].get<float>() + 20, x1 = x0 + 200, y = card0[3].get<float>() + 60;
  const float mx = (x0 + x1) / 2;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  EXPECT_FALSE(ColourNear(p, rgb, w, mx, y, ink)) << "the canvas already holds the ink's colour";
  ASSERT_TRUE(p.InjectDrag(x0, y, x1, y, 8));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["strokes"] == 1;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["strokes"], 1) << s["contact_sheet_ui"]["paint_bar"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["paint_bar"]["undo_steps"], 1);
  EXPECT_TRUE(WindowTurns(p, mx, y, ink, true, rgb, w)) << e2e::Text(p.WindowPixel(rgb, w, int(mx), int(y)));
  // Nothing is drawn where the stroke did not pass.
  EXPECT_FALSE(ColourNear(p, rgb, w, mx, y + 30, ink));

  // At half the zoom the stroke keeps its canvas place: it moves with the cards.
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 0.5}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 0) && st["contact_sheet_ui"]["grid"].is_object() && st["contact_sheet_ui"]["grid"]["zoom"] == 0.5;
  }, 20);
  const json card0z = (*Card(s, 0))["card"];
  const float zx = card0z[0].get<float>() + 0.5f * (mx - card0[0].get<float>());
  const float zy = card0z[1].get<float>() + 0.5f * (y - card0[1].get<float>());
  ASSERT_GT(std::abs(zx - mx) + std::abs(zy - y), 20) << "the zoom did not move the canvas";
  EXPECT_TRUE(WindowTurns(p, zx, zy, ink, true, rgb, w)) << e2e::Text(p.WindowPixel(rgb, w, int(zx), int(zy)));
  EXPECT_FALSE(ColourNear(p, rgb, w, mx, y, ink));
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 1}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["grid"].is_object() && st["contact_sheet_ui"]["grid"]["zoom"] == 1.0;
  }, 20);

  // Undo takes the stroke away, redo brings it back.
  bar = s["contact_sheet_ui"]["paint_bar"];
  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["undo"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["strokes"] == 0;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["strokes"], 0);
  EXPECT_EQ(s["contact_sheet_ui"]["paint_bar"]["redo_steps"], 1);
  EXPECT_TRUE(WindowTurns(p, mx, y, ink, false, rgb, w));
  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["redo"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["strokes"] == 1;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["strokes"], 1);
  EXPECT_TRUE(WindowTurns(p, mx, y, ink, true, rgb, w));

  // Size is dragged and typed as the paint bar's settings are; Opacity typed
  // as a percentage.
  {
    const double size0 = bar["size"].get<double>();
    const json box = bar["controls"]["size"];
    ASSERT_TRUE(box.is_array()) << bar.dump();
    const int bx = static_cast<int>((box[0].get<double>() + box[2].get<double>()) / 2);
    const int by = static_cast<int>((box[1].get<double>() + box[3].get<double>()) / 2);
    ASSERT_TRUE(p.DragWindow(bx, by, bx + 30, by));
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return st["contact_sheet_ui"]["paint_bar"].value("size", 0.0) > size0 + 10;
    }, 20);
    EXPECT_GT(s["contact_sheet_ui"]["paint_bar"].value("size", 0.0), size0 + 10) << s["contact_sheet_ui"]["paint_bar"].dump();
    const struct {
      const char* control;
      const char* field;
      const char* typed;
      const char* key;
      double want;
    } typing[] = {{"size", "Size##CsPaint", "12", "size", 12.0}, {"opacity", "Opacity##CsPaint", "50", "opacity", 0.5}};
    for (const auto& t : typing) {
      const json r = bar["controls"][t.control];
      const int x = static_cast<int>((r[0].get<double>() + r[2].get<double>()) / 2);
      const int y = static_cast<int>((r[1].get<double>() + r[3].get<double>()) / 2);
      for (int i = 0; i < 4 && s["paint_over"].value("field", "") != t.field; ++i) {
        ASSERT_TRUE(p.DoubleClickWindow(x, y));
        s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["paint_over"].value("field", "") == t.field; }, 3);
      }
      ASSERT_EQ(s["paint_over"].value("field", ""), t.field) << "typing did not start";
      const long f0 = s["redraw"].value("frames", 0L);
      p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["redraw"].value("frames", 0L) >= f0 + 3; }, 10);
      ASSERT_TRUE(p.TypeText(t.typed));
      ASSERT_TRUE(p.PressKey(XK_Return));
      s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["paint_over"].value("field", "x").empty(); }, 10);
      EXPECT_NEAR(s["contact_sheet_ui"]["paint_bar"].value(t.key, -1.0), t.want, 1e-4) << t.control;
    }
  }

  // Clear removes it as one more undo step; the close control hides the toolbar.
  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["clear"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["strokes"] == 0;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_bar"]["strokes"], 0);
  EXPECT_EQ(s["contact_sheet_ui"]["paint_bar"]["undo_steps"], 2);
  EXPECT_EQ(s["contact_sheet_ui"]["paint_bar"]["redo_steps"], 0);
  EXPECT_TRUE(WindowTurns(p, mx, y, ink, false, rgb, w));
  ASSERT_TRUE(p.InjectClickRect(bar["controls"]["close"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["contact_sheet_ui"]["paint"] == false && st["contact_sheet_ui"]["paint_bar"].is_null();
  }, 20);
  EXPECT_EQ(s["contact_sheet_ui"]["paint"], false);
}

// Whether some pixel of the box [x0, y0, x1, y1] is near the colour.
bool BoxHolds(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, const json& box, const e2e::Rgb& c) {
  for (int y = int(box[1].get<float>()); y <= int(box[3].get<float>()); ++y)
    for (int x = int(box[0].get<float>()); x <= int(box[2].get<float>()); ++x)
      if (Distance(p.WindowPixel(rgb, w, x, y), c) < 40) return true;
  return false;
}

// Reads the window until the box does (or does not) hold the colour.
bool BoxTurns(e2e::Player& p, const json& box, const e2e::Rgb& c, bool want, double seconds = 10) {
  const auto t0 = std::chrono::steady_clock::now();
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  do {
    if (p.ReadWindow(w, h, rgb) && BoxHolds(p, rgb, w, box, c) == want) return true;
    p.Request({{"cmd", "status"}});
  } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds);
  return false;
}

e2e::Rgb Bytes(const json& c) {
  return {int(std::lround(c[0].get<double>() * 255)), int(std::lround(c[1].get<double>() * 255)),
          int(std::lround(c[2].get<double>() * 255))};
}

// In the skinned theme a note is outlined text in the paint colour, with no
// box: the Text Note tool writes one where it clicks and edits one it clicks
// inside; the context menu writes one where it was opened.
TEST(ContactSheetE2E, TextNotesAreWrittenInPlaceFollowTheZoomAndAreCleared) {
  std::vector<std::string> shots;
  for (int i = 0; i < 2; ++i) shots.push_back(Shot(i));
  ASSERT_FALSE(shots.back().empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-text-notes").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& b = st["contact_sheet_ui"];
    return Card(st, 1) && (*Card(st, 1))["frame"].get<int>() >= 0 && b["grid"].is_object() && b["bar"].is_object() &&
           b["bar"]["controls"]["paint"].is_array();
  }, 30);
  ASSERT_TRUE(s["contact_sheet_ui"]["bar"].is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["skinned"], true);
  EXPECT_TRUE(s["contact_sheet_ui"]["notes"].empty());

  ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["bar"]["controls"]["paint"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pb = st["contact_sheet_ui"]["paint_bar"];
    return pb.is_object() && pb["controls"]["text"].is_array();
  }, 20);
  ASSERT_TRUE(s["contact_sheet_ui"]["paint_bar"].is_object()) << s["contact_sheet_ui"].dump();
  ASSERT_TRUE(p.InjectClickRect(s["contact_sheet_ui"]["paint_bar"]["controls"]["text"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["paint_tool"] == "text"; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["paint_tool"], "text");
  const e2e::Rgb paint = Bytes(s["contact_sheet_ui"]["paint_bar"]["color"]);
  const e2e::Rgb bg = Bytes(s["contact_sheet_ui"]["canvas_bg"]);
  ASSERT_GT(Distance(paint, bg), 120) << e2e::Text(paint) << " on " << e2e::Text(bg);

  // A click on the bare canvas below the cards, near the middle (where the
  // zoom keeps it in sight), opens an empty note there.
  const json card0 = (*Card(s, 0))["card"];
  const float x = card0[0].get<float>() + 520, y = card0[3].get<float>() + 60;
  ASSERT_TRUE(p.InjectClick(x, y));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("editing", false);
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"].dump();
  json note = s["contact_sheet_ui"]["notes"][0];
  EXPECT_EQ(note["text"], "");
  EXPECT_NEAR(note["box"][0].get<float>(), x, 1.5);
  EXPECT_NEAR(note["box"][1].get<float>(), y, 1.5);

  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"type_text", "Grade"}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("text", "") == "Grade";
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "Grade") << s["contact_sheet_ui"]["notes"].dump();

  // A click elsewhere keeps the text and ends the edit; it writes no new note.
  ASSERT_TRUE(p.InjectClick(x - 300, y + 40));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && !n[0].value("editing", true);
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"]["notes"].dump();
  note = s["contact_sheet_ui"]["notes"][0];
  EXPECT_EQ(note["text"], "Grade");
  EXPECT_FALSE(note["editing"].get<bool>());
  // The paint colour reads on the canvas, so it is the ink; light ink gets a
  // black outline, dark ink a white one, 1 pixel wide at 20 pixels.
  const e2e::Rgb ink = Bytes(note["ink"]);
  EXPECT_LT(Distance(ink, paint), 3) << note.dump();
  EXPECT_EQ(note["ink"][3], 1.0);
  EXPECT_EQ(note["outline_px"], 1.0);
  const double weight = 0.2126 * note["ink"][0].get<double>() + 0.7152 * note["ink"][1].get<double>() +
                        0.0722 * note["ink"][2].get<double>();
  EXPECT_EQ(note["outline"][0], weight > 0.45 ? 0.0 : 1.0) << note.dump();
  EXPECT_NEAR(note["outline"][3].get<double>(), 0.8, 1e-6);
  const json box1 = note["box"];
  const float w1 = box1[2].get<float>() - box1[0].get<float>(), h1 = box1[3].get<float>() - box1[1].get<float>();
  EXPECT_GT(w1, 30) << box1.dump();
  EXPECT_NEAR(h1, 20, 0.5);
  // The text is in the window in the ink, and no paper lies under it: the
  // canvas colour shows within the box.
  EXPECT_TRUE(BoxTurns(p, box1, ink, true)) << box1.dump();
  EXPECT_TRUE(BoxTurns(p, box1, bg, true)) << box1.dump();

  // At zoom 1.5 the note keeps its canvas place and grows with the cards.
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 1.5}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 0) && st["contact_sheet_ui"]["notes"].size() == 1 && st["contact_sheet_ui"]["grid"].is_object() &&
           st["contact_sheet_ui"]["grid"]["zoom"] == 1.5 &&
           st["contact_sheet_ui"]["notes"][0]["box"][3].get<float>() - st["contact_sheet_ui"]["notes"][0]["box"][1].get<float>() > 25;
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["grid"]["zoom"], 1.5) << s["contact_sheet_ui"].dump();
  const json card0z = (*Card(s, 0))["card"];
  const json box2 = s["contact_sheet_ui"]["notes"][0]["box"];
  EXPECT_NEAR(box2[0].get<float>() - card0z[0].get<float>(), 1.5f * (box1[0].get<float>() - card0[0].get<float>()), 2);
  EXPECT_NEAR(box2[1].get<float>() - card0z[1].get<float>(), 1.5f * (box1[1].get<float>() - card0[1].get<float>()), 2);
  EXPECT_NEAR(box2[3].get<float>() - box2[1].get<float>(), 30, 0.5);
  EXPECT_NEAR(box2[2].get<float>() - box2[0].get<float>(), 1.5f * w1, 4);
  EXPECT_EQ(s["contact_sheet_ui"]["notes"][0]["outline_px"], 2.0);
  EXPECT_TRUE(BoxTurns(p, box2, ink, true)) << box2.dump();

  // A click inside the note edits it: the typing goes on after its text.
  ASSERT_TRUE(p.InjectClick((box2[0].get<float>() + box2[2].get<float>()) / 2, (box2[1].get<float>() + box2[3].get<float>()) / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("editing", false);
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"]["notes"].dump();
  ASSERT_TRUE(s["contact_sheet_ui"]["notes"][0]["editing"].get<bool>());
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"type_text", " ok"}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("text", "") == "Grade ok";
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "Grade ok") << s["contact_sheet_ui"]["notes"].dump();
  EXPECT_GT(s["contact_sheet_ui"]["notes"][0]["box"][2].get<float>(), box2[2].get<float>() + 10)
      << box2.dump() << " " << s["contact_sheet_ui"]["notes"].dump() << " " << s["contact_sheet_ui"]["grid"].dump();
  // A click inside the note being edited moves the cursor and keeps the
  // edit: at the text's left end, typing goes in front.
  ASSERT_TRUE(p.InjectClick(box2[0].get<float>() + 1, (box2[1].get<float>() + box2[3].get<float>()) / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.5);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"]["notes"].dump();
  EXPECT_TRUE(s["contact_sheet_ui"]["notes"][0]["editing"].get<bool>()) << "the click in the note ended its edit";
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"type_text", "A "}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("text", "") == "A Grade ok";
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "A Grade ok") << s["contact_sheet_ui"]["notes"].dump();
  ASSERT_TRUE(p.InjectClick(box2[0].get<float>() - 300, box2[3].get<float>() + 60));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && !n[0].value("editing", true);
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"]["notes"].dump();

  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 1}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 0) && st["contact_sheet_ui"]["grid"].is_object() && st["contact_sheet_ui"]["grid"]["zoom"] == 1.0 &&
           st["contact_sheet_ui"]["notes"].size() == 1;
  }, 20);
  const json box3 = s["contact_sheet_ui"]["notes"][0]["box"];
  auto context_item = [&](float mx, float my, const std::string& item) {
    p.DebugMouse({{"x", mx}, {"y", my}});
    p.DebugMouse({{"right", true}});
    p.DebugMouse({{"right", false}});
    json last;
    json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& q) {
      const json& m = q["contact_sheet_ui"]["menu_items"];
      if (!m.is_object() || !m.value(item, json()).is_array()) return false;
      const bool same = last == m[item];
      last = m[item];
      return same;
    }, 20);
    const json& m = st["contact_sheet_ui"]["menu_items"];
    EXPECT_TRUE(m.is_object() && m.value(item, json()).is_array()) << st["contact_sheet_ui"].dump();
    EXPECT_FALSE(m.contains("Add Sticky Note Here")) << "the skinned menu offers text notes";
    if (m.is_object() && m.value(item, json()).is_array()) {
      EXPECT_TRUE(p.InjectClickRect(m[item]));
    }
  };

  // The context menu opens a note where it was opened; left empty, it goes.
  const float mx = x - 250, my = y + 20;
  context_item(mx, my, "Add Text Note Here");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 2 && n[1].value("editing", false);
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 2u) << s["contact_sheet_ui"]["notes"].dump();
  EXPECT_NEAR(s["contact_sheet_ui"]["notes"][1]["box"][0].get<float>(), mx, 1.5);
  EXPECT_NEAR(s["contact_sheet_ui"]["notes"][1]["box"][1].get<float>(), my, 1.5);
  EXPECT_FALSE(s["contact_sheet_ui"]["notes"][0]["editing"].get<bool>());
  ASSERT_TRUE(p.InjectClick(mx + 200, my + 100));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["notes"].size() == 1; }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"]["notes"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "A Grade ok");

  // Escape cancels an edit: the note keeps the text it had before.
  const json kept = s["contact_sheet_ui"]["notes"][0]["box"];
  ASSERT_TRUE(p.InjectClick(kept[0].get<float>() + 10, (kept[1].get<float>() + kept[3].get<float>()) / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("editing", false);
  }, 20);
  ASSERT_TRUE(s["contact_sheet_ui"]["notes"][0]["editing"].get<bool>()) << s["contact_sheet_ui"]["notes"].dump();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"type_text", "zz"}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && n[0].value("text", "") == "A Grade okzz";
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "A Grade okzz");
  ASSERT_TRUE(p.PressKey(XK_Escape));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& n = st["contact_sheet_ui"]["notes"];
    return n.size() == 1 && !n[0].value("editing", true);
  }, 20);
  ASSERT_EQ(s["contact_sheet_ui"]["notes"].size(), 1u) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(s["contact_sheet_ui"]["notes"][0]["text"], "A Grade ok");
  EXPECT_FALSE(s["contact_sheet_ui"]["notes"][0]["editing"].get<bool>());

  // Cleared from the context menu: the note leaves the status and the window.
  context_item(x - 400, y + 80, "Clear All Drawings & Notes");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["contact_sheet_ui"]["notes"].empty(); }, 20);
  EXPECT_TRUE(s["contact_sheet_ui"]["notes"].empty()) << s["contact_sheet_ui"]["notes"].dump();
  EXPECT_TRUE(BoxTurns(p, box3, ink, false)) << box3.dump();
}

}  // namespace

namespace {

double Width(const json& r) { return r[2].get<double>() - r[0].get<double>(); }

// The middle of the pill's rounded left end: its fill, clear of icon and word.
e2e::Rgb PillFill(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, const json& pill) {
  return p.WindowPixel(rgb, w, int(pill[0].get<double>() + 3), int((pill[1].get<double>() + pill[3].get<double>()) / 2));
}

TEST(ContactSheetE2E, SkinnedCardsCarryTheirPillOnThePictureAndACompactGradeButtonWhenSmall) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) {
    shots.push_back(Shot(i));
    ASSERT_FALSE(shots.back().empty()) << "ffmpeg could not make shot " << i;
  }
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-skinned-parts").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  auto parts_at = [](double card_w) {
    return [card_w](const json& st) {
      if (!AllCardsShow(st)) return false;
      for (int i = 0; i < 6; ++i) {
        const json& c = *Card(st, i);
        if (!c["pill"].is_array() || !c["grade"].is_array() || std::abs(Width(c["thumb"]) - card_w) > 1) return false;
      }
      return true;
    };
  };
  json s = p.RequestUntil({{"cmd", "status"}}, parts_at(220), 30);
  ASSERT_TRUE(parts_at(220)(s)) << s["contact_sheet_ui"].dump();
  ASSERT_EQ(s["contact_sheet_ui"]["skinned"], true) << s.value("theme", "");
  EXPECT_EQ(s.value("theme", ""), "sombre");

  // The pill sits on the picture's top-left corner, the grade button in its
  // bottom-right one, both 6 pixels in; a wide card spells "Grade" out.
  for (int i = 0; i < 6; ++i) {
    const json& c = *Card(s, i);
    const json &t = c["thumb"], &pill = c["pill"], &g = c["grade"];
    SCOPED_TRACE("card " + std::to_string(i) + " " + c.dump());
    EXPECT_NEAR(pill[0].get<double>(), t[0].get<double>() + 6, 0.01);
    EXPECT_NEAR(pill[1].get<double>(), t[1].get<double>() + 6, 0.01);
    EXPECT_NEAR(pill[3].get<double>() - pill[1].get<double>(), 15, 0.01);
    EXPECT_EQ(c["badge"], pill);
    EXPECT_NEAR(g[2].get<double>(), t[2].get<double>() - 6, 0.01);
    EXPECT_NEAR(g[3].get<double>(), t[3].get<double>() - 6, 0.01);
    EXPECT_NEAR(g[3].get<double>() - g[1].get<double>(), 22, 0.01);
    EXPECT_LE(Width(g), Width(t) / 2);
  }
  const double full_grade = Width((*Card(s, 3))["grade"]);

  // The pending pill in the window has the theme's pending colour.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const e2e::Rgb kPending{0xFA, 0xCC, 0x15}, kApproved{0x22, 0xC5, 0x5E};
  const e2e::Rgb before = PillFill(p, rgb, w, (*Card(s, 3))["pill"]);
  EXPECT_LT(Distance(before, kPending), 40) << e2e::Text(before);

  // A click on the pill opens the status popup; the chosen status turns the pill green.
  ASSERT_TRUE(p.InjectClickRect((*Card(s, 3))["pill"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& pop = st["contact_sheet_ui"]["status_popup"];
    return pop.is_object() && pop["items"]["approved"].is_array();
  }, 20);
  const json pop = s["contact_sheet_ui"]["status_popup"];
  ASSERT_TRUE(pop.is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(pop["row"], 3);
  ASSERT_TRUE(p.InjectClickRect(pop["items"]["approved"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Card(st, 3) && (*Card(st, 3)).value("badge_text", "") == "[ Approved ]" &&
           st["contact_sheet_ui"]["status_popup"].is_null();
  }, 20);
  ASSERT_EQ((*Card(s, 3)).value("badge_text", ""), "[ Approved ]");
  EXPECT_EQ((*Card(s, 2)).value("badge_text", ""), "[ Pending ]");
  e2e::Rgb after{}, neighbour{};
  bool green = false;
  for (int k = 0; k < 50 && !green; ++k) {
    s = p.Request({{"cmd", "status"}});
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    if (!Card(s, 3) || !(*Card(s, 3))["pill"].is_array() || !Card(s, 2)) continue;
    after = PillFill(p, rgb, w, (*Card(s, 3))["pill"]);
    neighbour = PillFill(p, rgb, w, (*Card(s, 2))["pill"]);
    green = Distance(after, kApproved) < 40;
    if (!green) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.2);
  }
  EXPECT_TRUE(green) << "the approved pill reads " << e2e::Text(after);
  EXPECT_LT(Distance(neighbour, kPending), 40) << "the pending neighbour reads " << e2e::Text(neighbour);
  // The approved word is longer: the pill grew.
  EXPECT_GT(Width((*Card(s, 3))["pill"]), Width((*Card(s, 2))["pill"]));

  // The smallest card at zoom 1 is exactly twice the full button: it keeps "Grade".
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"card_w", 80}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, parts_at(80), 30);
  ASSERT_TRUE(parts_at(80)(s)) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(Width((*Card(s, 0))["grade"]), full_grade);
  // Zoomed out to half, the button would fill more than half the card: it
  // folds to its compact "G" form, 3 pixels (the margin at that zoom) in.
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"zoom", 0.5}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, parts_at(40), 30);
  ASSERT_TRUE(parts_at(40)(s)) << s["contact_sheet_ui"].dump();
  for (int i = 0; i < 6; ++i) {
    const json& c = *Card(s, i);
    SCOPED_TRACE("card " + std::to_string(i) + " " + c.dump());
    EXPECT_LT(Width(c["grade"]), 14);
    EXPECT_NEAR(c["grade"][2].get<double>(), c["thumb"][2].get<double>() - 3, 0.01);
    EXPECT_NEAR(c["grade"][3].get<double>() - c["grade"][1].get<double>(), 11, 0.01);
  }
  // The compact button still opens the quick grade of its own card.
  ASSERT_TRUE(p.InjectClickRect((*Card(s, 5))["grade"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& q = st["contact_sheet_ui"]["quick_grade"];
    return q.is_object() && q.value("item", -1) == 5;
  }, 20);
  EXPECT_EQ(s["contact_sheet_ui"]["quick_grade"].value("item", -1), 5) << s["contact_sheet_ui"].dump();
}

// The skinned quick grade: its eleven rows in order with their accents,
// each edited by the wheel, a drag or its reset; Copy and Paste carry the
// whole grade to another card, Reset brings a shot back to neutral, the
// viewer follows the shot on screen, and the grades reach the profile.
TEST(ContactSheetE2E, SkinnedQuickGradeRowsEditCopyPasteAndResetAndTheGradesAreSaved) {
  std::vector<std::string> shots;
  for (int i = 0; i < 6; ++i) {
    shots.push_back(Shot(i));
    ASSERT_FALSE(shots.back().empty()) << "ffmpeg could not make shot " << i;
  }
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-contact-sheet-quick-grade").string();
  fs::remove_all(root);
  e2e::Player p(root, shots);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "contact-sheet"}, {"open", true}, {"size", {1200, 700}}, {"zoom", 1}, {"card_w", 220}})["status"],
            "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return AllCardsShow(st) && (*Card(st, 0))["grade"].is_array() && (*Card(st, 2))["grade"].is_array();
  }, 30);
  ASSERT_TRUE(AllCardsShow(s)) << s["contact_sheet_ui"].dump();
  ASSERT_EQ(s["playback"]["currentPlaylistIdx"], 0);
  const json grade2 = (*Card(s, 2))["grade"];
  // The window grows to fit its rows on the frame after it first shows: its
  // rectangles count once two drawn frames report the same window.
  auto grade_of = [&](int item) {
    json last_rect;
    long last_frame = -1;
    return p.RequestUntil({{"cmd", "status"}}, [&, item](const json& st) {
      const json& q = st["contact_sheet_ui"]["quick_grade"];
      if (!q.is_object() || q.value("item", -1) != item || !q["fields"]["offset_b"].is_array() ||
          !q["copy"].is_array())
        return false;
      const long frame = st["redraw"].value("frames", -1L);
      const bool settled = frame > last_frame && last_frame >= 0 && q["rect"] == last_rect;
      last_rect = q["rect"];
      last_frame = frame;
      return settled;
    }, 20);
  };
  auto q_of = [](const json& st) -> const json& { return st["contact_sheet_ui"]["quick_grade"]; };
  auto value_until = [&](const char* key, double want) {
    json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& x) {
      const json& q = x["contact_sheet_ui"]["quick_grade"];
      return q.is_object() && std::abs(q["values"][key].get<double>() - want) < 1e-4;
    }, 20);
    return st;
  };

  // --- The rows of the shot on screen ---
  ASSERT_TRUE(p.InjectClickRect((*Card(s, 0))["grade"]));
  s = grade_of(0);
  ASSERT_TRUE(q_of(s).is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(q_of(s)["skinned"], true);
  const std::vector<std::vector<std::string>> want_rows = {
      {"exposure", "Exposure", "text_secondary"}, {"gamma", "Gamma", "text_secondary"},
      {"saturation", "Saturation", "text_secondary"}, {"wb_temp", "WB Temp", "text_secondary"},
      {"wb_tint", "WB Tint", "text_secondary"}, {"gain_r", "Gain R", "channel_r"},
      {"gain_g", "Gain G", "channel_g"}, {"gain_b", "Gain B", "channel_b"},
      {"offset_r", "Offset R", "channel_r"}, {"offset_g", "Offset G", "channel_g"},
      {"offset_b", "Offset B", "channel_b"}};
  const json rows = q_of(s)["rows"];
  ASSERT_EQ(rows.size(), want_rows.size()) << rows.dump();
  double last_y = -1;
  for (std::size_t k = 0; k < want_rows.size(); ++k) {
    SCOPED_TRACE(want_rows[k][1]);
    EXPECT_EQ(rows[k]["key"], want_rows[k][0]);
    EXPECT_EQ(rows[k]["label"], want_rows[k][1]);
    EXPECT_EQ(rows[k]["accent"], want_rows[k][2]);
    const json& f = q_of(s)["fields"][want_rows[k][0]];
    const json& r = q_of(s)["resets"][want_rows[k][0]];
    ASSERT_TRUE(f.is_array() && r.is_array());
    // One line per row, top to bottom, the reset to the right of its field.
    EXPECT_GT(f[1].get<double>(), last_y);
    last_y = f[1].get<double>();
    EXPECT_GE(r[0].get<double>(), f[2].get<double>());
  }
  // Every control lies inside the window at its first size: none is cut off.
  const json win = q_of(s)["rect"];
  ASSERT_TRUE(win.is_array());
  auto inside = [&](const json& r) {
    return r.is_array() && r[0] >= win[0] && r[1] >= win[1] && r[2] <= win[2] && r[3] <= win[3];
  };
  for (const char* k : {"copy", "paste", "reset"}) EXPECT_TRUE(inside(q_of(s)[k])) << k << " " << q_of(s).dump();
  for (const auto& w : want_rows) EXPECT_TRUE(inside(q_of(s)["resets"][w[0]])) << w[0];
  // Nothing copied yet: Paste changes nothing.
  EXPECT_EQ(q_of(s)["has_copied"], false);
  ASSERT_TRUE(p.InjectClickRect(q_of(s)["paste"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.5);
  EXPECT_EQ(q_of(s)["values"]["exposure"], 0.0) << q_of(s).dump();
  EXPECT_EQ(q_of(s)["values"]["gain_r"], 1.0);

  // --- The wheel: +1 stop on the shot on screen reaches the viewer ---
  ASSERT_TRUE(HoverUntilTip(p, q_of(s)["fields"]["exposure"], "Exposure: drag, the wheel, or Ctrl+Click to type"));
  ASSERT_TRUE(e2e::WheelReady(p));
  ASSERT_EQ(p.DebugMouse({{"wheel", 20}}).value("status", ""), "ok");
  s = value_until("exposure", 1.0);
  ASSERT_NEAR(q_of(s)["values"]["exposure"].get<double>(), 1.0, 1e-4) << q_of(s).dump();
  EXPECT_NEAR(s["color"]["grade"].value("exposure", 0.0), 1.0, 1e-4) << s["color"].dump();
  // The wheel stops at the field's end: 300 notches of 0.05 down from 1.
  ASSERT_EQ(p.DebugMouse({{"wheel", -300}}).value("status", ""), "ok");
  s = value_until("exposure", -14.0);
  ASSERT_NEAR(q_of(s)["values"]["exposure"].get<double>(), -14.0, 1e-3) << q_of(s).dump();
  ASSERT_EQ(p.DebugMouse({{"wheel", -300}}).value("status", ""), "ok");
  s = value_until("exposure", -20.0);
  ASSERT_NEAR(q_of(s)["values"]["exposure"].get<double>(), -20.0, 1e-4) << q_of(s).dump();
  ASSERT_EQ(p.DebugMouse({{"wheel", 420}}).value("status", ""), "ok");
  s = value_until("exposure", 1.0);
  ASSERT_NEAR(q_of(s)["values"]["exposure"].get<double>(), 1.0, 1e-3) << q_of(s).dump();

  // --- A drag to the right raises Gain R; its reset puts it back ---
  const json gain_r = q_of(s)["fields"]["gain_r"];
  const double gy = 0.5 * (gain_r[1].get<double>() + gain_r[3].get<double>());
  const double gx = 0.5 * (gain_r[0].get<double>() + gain_r[2].get<double>());
  ASSERT_TRUE(p.InjectDrag(gx, gy, gx + 60, gy, 6));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& q = st["contact_sheet_ui"]["quick_grade"];
    return q.is_object() && q["values"]["gain_r"].get<double>() > 1.2;
  }, 20);
  ASSERT_GT(q_of(s)["values"]["gain_r"].get<double>(), 1.2) << q_of(s).dump();
  EXPECT_EQ(q_of(s)["values"]["gain_g"], 1.0);
  EXPECT_GT(s["color"]["grade"]["rgb"][0].get<double>(), 1.2) << s["color"].dump();
  ASSERT_TRUE(HoverUntilTip(p, q_of(s)["resets"]["gain_r"], "Reset Gain R"));
  ASSERT_TRUE(p.InjectClickRect(q_of(s)["resets"]["gain_r"]));
  s = value_until("gain_r", 1.0);
  EXPECT_EQ(q_of(s)["values"]["gain_r"], 1.0) << q_of(s).dump();
  EXPECT_NEAR(q_of(s)["values"]["exposure"].get<double>(), 1.0, 1e-3);

  // --- Copy, then Paste on another card carries the whole grade ---
  ASSERT_TRUE(p.InjectClickRect(q_of(s)["copy"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& q = st["contact_sheet_ui"]["quick_grade"];
    return q.is_object() && q.value("has_copied", false);
  }, 20);
  ASSERT_EQ(q_of(s)["has_copied"], true) << q_of(s).dump();
  ASSERT_TRUE(p.InjectClickRect(grade2));
  s = grade_of(2);
  ASSERT_TRUE(q_of(s).is_object()) << s["contact_sheet_ui"].dump();
  EXPECT_EQ(q_of(s)["values"]["exposure"], 0.0);
  ASSERT_TRUE(p.InjectClickRect(q_of(s)["paste"]));
  s = value_until("exposure", 1.0);
  EXPECT_NEAR(q_of(s)["values"]["exposure"].get<double>(), 1.0, 1e-3) << q_of(s).dump();
  EXPECT_EQ(q_of(s)["values"]["gain_r"], 1.0);
  // Shot 2 is not on screen: the viewer keeps shot 0's grade.
  EXPECT_NEAR(s["color"]["grade"].value("exposure", 0.0), 1.0, 1e-3);

  // The grades reach the profile's last session.
  auto saved_exposure = [&](int row) {
    const json g = SavedRowGrade(root, row);
    return g.is_object() ? g.value("exposure", 0.0) : -99.0;
  };
  double saved = -99;
  for (int i = 0; i < 50 && std::abs(saved - 1.0) > 1e-3; ++i) {
    saved = saved_exposure(2);
    if (std::abs(saved - 1.0) > 1e-3) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.1);
  }
  EXPECT_NEAR(saved, 1.0, 1e-3) << "row 2's exposure in the profile of " << root;
  EXPECT_NEAR(saved_exposure(0), 1.0, 1e-3);

  // --- Reset: the shot's whole grade back to neutral, and saved so ---
  ASSERT_TRUE(HoverUntilTip(p, q_of(s)["reset"], "The shot's grade back to neutral"));
  ASSERT_TRUE(p.InjectClickRect(q_of(s)["reset"]));
  s = value_until("exposure", 0.0);
  const json& v = q_of(s)["values"];
  EXPECT_EQ(v["exposure"], 0.0) << v.dump();
  for (const char* k : {"gain_r", "gain_g", "gain_b", "gamma", "saturation"}) EXPECT_EQ(v[k], 1.0) << k;
  for (const char* k : {"wb_temp", "wb_tint", "offset_r", "offset_g", "offset_b"}) EXPECT_EQ(v[k], 0.0) << k;
  saved = -99;
  for (int i = 0; i < 50 && std::abs(saved) > 1e-6; ++i) {
    saved = saved_exposure(2);
    if (std::abs(saved) > 1e-6) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.1);
  }
  EXPECT_NEAR(saved, 0.0, 1e-6);
  EXPECT_NEAR(saved_exposure(0), 1.0, 1e-3);
}

}  // namespace
