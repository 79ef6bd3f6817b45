// The contact sheet in the real player: six shots, each a flat colour of its
// own with its frame number coded in boxes along the top, laid out as cards
// in the "Contact Sheet 2D" window. The "contact_sheet_ui" block and the
// window read-back must agree: every card shows its own shot's colour, every
// card advances while the player plays, a card's status is set from its
// popup, a double-click loads the shot, and the quick grade darkens a card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  std::vector<e2e::Rgb> before(6);
  for (int i = 0; i < 6; ++i) {
    before[i] = CardColour(p, rgb, w, *Card(s, i));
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
  EXPECT_EQ(q["values"]["exposure"], 0.0);
  // A click near the slider's left end: about -4.5 stops.
  const json& ex = q["fields"]["exposure"];
  ASSERT_TRUE(p.InjectClick(ex[0].get<float>() + 0.05f * (ex[2].get<float>() - ex[0].get<float>()),
                            (ex[1].get<float>() + ex[3].get<float>()) / 2));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& qq = st["contact_sheet_ui"]["quick_grade"];
    return qq.is_object() && qq["values"]["exposure"].get<double>() < -3;
  }, 20);
  ASSERT_LT(s["contact_sheet_ui"]["quick_grade"]["values"]["exposure"].get<double>(), -3);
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
  for (int i = 0; i < 6; ++i) {
    const json& pic = (*Card(s, i))["picture"];
    EXPECT_GE(pic[0].get<double>(), area[0].get<double>());
    EXPECT_LE(pic[3].get<double>(), area[3].get<double>());
    const e2e::Rgb c = CardColour(p, rgb, w, *Card(s, i));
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
