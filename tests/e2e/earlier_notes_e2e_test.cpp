// Earlier reviews' notes in the running player: the test is the pipeline
// client (it adds the shot with "x_tracking"), answers the player's
// "earlier-notes-request" with cards whose pictures it wrote, and checks the
// essential inspector's cards, the transport's ruler marks, the full
// picture, the older page, the refused answers, the time-out and the
// forgetting on a cleared playlist or a new client; and, at the complete
// level, a notes card's fold with the marks on the timeline's ruler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-earlier-notes" / leaf).string();
}

fs::path Pictures() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "earlier_notes"; }

// A flat picture made by ffmpeg (PNG or JPEG by the name's extension).
std::string Picture(const std::string& name, const std::string& colour, int w, int h) {
  const fs::path dir = Pictures();
  fs::create_directories(dir);
  const e2e::FixtureLock lock(dir.string());
  const fs::path out = dir / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour + ":s=" + std::to_string(w) +
                          "x" + std::to_string(h) + " -frames:v 1 '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return out.string();
}

// A named pipe dressed as a picture: the loader must never open it.
std::string Fifo() {
  const fs::path dir = Pictures();
  fs::create_directories(dir);
  const e2e::FixtureLock lock(dir.string());
  const fs::path p = dir / "pipe.png";
  std::error_code ec;
  if (!fs::is_fifo(p, ec)) {
    fs::remove(p, ec);
    ::mkfifo(p.c_str(), 0600);
  }
  return p.string();
}

const json* Inspector(const json& st) {
  if (!st.contains("ui_level_ui") || !st["ui_level_ui"]["essential"].is_object()) return nullptr;
  const json& v = st["ui_level_ui"]["essential"]["inspector"];
  return v.is_object() ? &v : nullptr;
}

json Earlier(const json& st) {
  const json* i = Inspector(st);
  return i ? (*i)["earlier"] : json();
}

json Transport(const json& st) {
  if (!st.contains("ui_level_ui") || !st["ui_level_ui"]["essential"].is_object()) return json();
  return st["ui_level_ui"]["essential"]["transport"];
}

float Mid(const json& rect, int axis) { return 0.5f * (rect[axis].get<float>() + rect[axis + 2].get<float>()); }

bool Ok(const json& r) { return r.value("status", "") == "ok"; }

// Wheels the inspector until the rectangle `pick` finds lies wholly inside
// its scrolling body; the status that shows it, null when it never does.
json Reveal(e2e::Player& p, const std::function<json(const json&)>& pick) {
  for (int step = 0; step < 40; ++step) {
    const json st = p.Request({{"cmd", "status"}});
    const json* i = Inspector(st);
    if (!i || !(*i)["scroll"].is_array()) return nullptr;
    const json body = (*i)["scroll"];
    const json r = pick(st);
    if (!r.is_array()) return nullptr;
    const double top = body[1].get<double>(), bottom = body[3].get<double>();
    if (r[1].get<double>() >= top && r[3].get<double>() <= bottom) return st;
    const long frame = st["redraw"].value("frames", 0L);
    p.DebugMouse({{"x", Mid(body, 0)}, {"y", Mid(body, 1)}, {"wheel", r[1].get<double>() < top ? 1.0 : -1.0}});
    p.RequestUntil({{"cmd", "status"}}, [frame](const json& s) { return s["redraw"].value("frames", 0L) > frame + 2; },
                   10);
  }
  return nullptr;
}

bool ClickInInspector(e2e::Player& p, const std::function<json(const json&)>& pick) {
  const json st = Reveal(p, pick);
  return st.is_object() && p.InjectClickRect(pick(st));
}

bool IsRequest(const json& e, const std::string& key, const std::string& cursor) {
  return e.value("event", "") == "earlier-notes-request" && e.value("key", "") == key &&
         e.value("cursor", "?") == cursor;
}

// Clicks the folded section's head, once it stays put, until the player
// asks for the first page; that request, null when none came.
json OpenSection(e2e::Player& p) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const json st = p.StatusSettled([](const json& s) { return Earlier(s)["head"]; });
    if (Earlier(st).value("status_line", "") != "") break;  // open already
    if (!ClickInInspector(p, [](const json& s) { return Earlier(s)["head"]; })) continue;
    const json e = p.WaitEvent([](const json& ev) { return ev.value("event", "") == "earlier-notes-request"; }, 8);
    if (e.is_object()) return e;
  }
  return nullptr;
}

class EarlierNotesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = e2e::FixtureClip();
    red_ = Picture("red_300x150.png", "0xff0000", 300, 150);
    blue_ = Picture("blue_120x90.jpg", "0x0000ff", 120, 90);
    ASSERT_FALSE(clip_.empty());
    ASSERT_FALSE(red_.empty());
    ASSERT_FALSE(blue_.empty());
    fifo_ = Fifo();
  }

  json Status(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
    return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
  }

  // The player at the essential level with the clip added by the pipeline
  // client, its earlier-notes section open and the first request received.
  std::unique_ptr<e2e::Player> StartAndOpen(const std::string& leaf, json* request) {
    const std::string root = Root(leaf);
    fs::remove_all(root);
    auto p = std::make_unique<e2e::Player>(root, std::vector<std::string>{});
    if (!p->Connect(30)) return nullptr;
    e2e::MoveResizeWindow(p->pid(), 0, 0, 1600, 1000);
    if (!Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "essential"}}))) return nullptr;
    const json add = p->Request({{"cmd", "playlist-add"},
                                 {"path", clip_},
                                 {"x_tracking", {{"shot_id", "S010"}, {"shot_name", "sh010"}, {"version_id", "v3"}}}});
    if (!Ok(add)) return nullptr;
    // Paused on the first frame, whenever the load lands.
    json st = Status(*p, [&p](const json& s) {
      if (s["playback"].value("currentFrame", -1) != 0 || s["playback"].value("state", "") == "playing") {
        p->Request({{"cmd", "pause"}});
        p->Request({{"cmd", "seek"}, {"frame", 0}});
      }
      const json e = Earlier(s);
      return e.is_object() && e["head"].is_array() && s["playback"].value("currentPlaylistIdx", -1) == 0 &&
             s["playback"].value("currentFrame", -1) == 0 && s["playback"].value("state", "") != "playing" &&
             Transport(s).is_object() &&
             !Transport(s)["ticks"].empty();
    });
    if (!Earlier(st).is_object()) return nullptr;
    first_number_ = std::stoi(Transport(st).value("number_text", "0"));
    p->events().clear();
    *request = OpenSection(*p);
    return p;
  }

  // Three cards: an open one of v2 with two thumbnails and two replies, a
  // done correction, and a note of the version on screen.
  json FirstPage(const std::string& key) const {
    const int f = first_number_;
    return {{"cmd", "earlier-notes"},
            {"key", key},
            {"row", 0},
            {"cursor", ""},
            {"next_cursor", "p2"},
            {"cards",
             {{{"id", "n1"},
               {"kind", "note"},
               {"version", "v2"},
               {"verdict", "Not Approved"},
               {"category", "Comp"},
               {"category_color", "#20c040"},
               {"author", "Ann"},
               {"created_at", "2024-03-01T14:05:07Z"},
               {"text", "Fix the sky"},
               {"thumbnails", {{{"path", red_}, {"frame", f + 10}}, {{"path", blue_}, {"frame", f + 30}}}},
               {"replies",
                {{{"author", "Bo"}, {"created_at", "2024-03-02"}, {"text", "On it"}},
                 {{"author", "Ann"}, {"text", "Thanks"}}}}},
              {{"id", "n2"},
               {"kind", "correction"},
               {"version", "v1"},
               {"done", true},
               {"text", "Grain too strong"},
               {"thumbnails", {{{"path", red_}, {"frame", f + 20}}}}},
              {{"id", "n3"},
               {"kind", "note"},
               {"version", "v3"},
               {"verdict", "Pending"},
               {"text", "Same version"},
               {"thumbnails", {{{"path", fifo_}, {"frame", f + 40}}}}}}}};
  }

  std::string clip_, red_, blue_, fifo_;
  int first_number_ = 0;
};

TEST_F(EarlierNotesE2E, CardsMarksFullPictureOlderPagesAndRefusedAnswers) {
  json request;
  auto p = StartAndOpen("main", &request);
  ASSERT_TRUE(p);
  ASSERT_TRUE(request.is_object()) << "no earlier-notes-request";
  EXPECT_EQ(request["key"], "en-1");
  EXPECT_EQ(request["row"], 0);
  EXPECT_EQ(request["cursor"], "");
  EXPECT_EQ(request["limit"], 20);
  EXPECT_EQ(request["x_tracking"]["shot_id"], "S010");
  json st = Status(*p, [](const json& s) { return Earlier(s).value("status_line", "") == "Loading earlier notes..."; });
  EXPECT_EQ(Earlier(st)["status_line"], "Loading earlier notes...");

  json reply = p->Request(FirstPage("en-1"));
  EXPECT_EQ(reply, json({{"status", "ok"}, {"cmd", "earlier-notes"}, {"key", "en-1"}, {"kept", true}, {"cards", 3}}));

  // The cards, their tiles, one replies toggle and a status chip on each
  // card that is not done; the two thumbnails that loaded show their colour
  // and the pipe shows "missing" without holding the others back.
  st = Status(*p, [](const json& s) {
    const json e = Earlier(s);
    return e.is_object() && e["cards"].size() == 3 && Transport(s)["earlier_marks"].size() == 2;
  });
  json e = Earlier(st);
  ASSERT_EQ(e["cards"].size(), 3u) << e.dump();
  EXPECT_EQ(e["title"], "Earlier notes (3+)");
  EXPECT_EQ(e["status_line"], "");
  EXPECT_TRUE(e["show_older"].is_array());
  // With the last card in view every card is drawn: four tiles, one
  // replies toggle, a status chip on each card that is not done.
  {
    const json shown = Reveal(*p, [](const json& s) { return Earlier(s)["cards"][2]; });
    ASSERT_TRUE(shown.is_object());
    const json all = Earlier(shown);
    EXPECT_EQ(all["thumbs"].size(), 4u);
    EXPECT_EQ(all["replies"].size(), 1u);
    EXPECT_EQ(all["fix_tags"].size(), 2u);
  }
  st = Reveal(*p, [](const json& s) { return Earlier(s)["thumbs"][0]; });
  ASSERT_TRUE(st.is_object());
  e = Earlier(st);
  EXPECT_TRUE(e["try_again"].is_null());
  // Marks only for the open card of v2: at its two frames, left to right on the strip.
  const json marks = Transport(st)["earlier_marks"];
  const json bar = Transport(st)["bar"];
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_LT(Mid(marks[0], 0), Mid(marks[1], 0));
  const float bar_w = bar[2].get<float>() - bar[0].get<float>();
  EXPECT_NEAR(Mid(marks[0], 0), bar[0].get<float>() + bar_w * 10.0f / 47.0f, 2.5f);
  EXPECT_NEAR(Mid(marks[1], 0), bar[0].get<float>() + bar_w * 30.0f / 47.0f, 2.5f);

  const json tile = e["thumbs"][0];
  e2e::Rgb got;
  for (int tries = 0; tries < 200; ++tries) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    st = p->Request({{"cmd", "status"}});
    ASSERT_TRUE(p->ReadWindow(w, h, rgb));
    got = p->WindowPixel(rgb, w, int(Mid(tile, 0)), int(Mid(tile, 1)));
    if (e2e::Near(got, {255, 0, 0}, 40)) break;
  }
  ASSERT_TRUE(e2e::Near(got, {255, 0, 0}, 40)) << "red tile shows " << e2e::Text(got);
  {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p->ReadWindow(w, h, rgb));
    e = Earlier(st);
    // The category stripe down the first card's left edge.
    const json card = e["cards"][0];
    const e2e::Rgb stripe = p->WindowPixel(rgb, w, int(card[0].get<float>()) + 1, int(Mid(card, 1)));
    EXPECT_TRUE(e2e::Near(stripe, {0x20, 0xc0, 0x40}, 40)) << "stripe " << e2e::Text(stripe);
    const e2e::Rgb jpeg = p->WindowPixel(rgb, w, int(Mid(e["thumbs"][1], 0)), int(Mid(e["thumbs"][1], 1)));
    EXPECT_TRUE(e2e::Near(jpeg, {0, 0, 255}, 48)) << "blue tile " << e2e::Text(jpeg);
  }

  // The replies open under their toggle.
  ASSERT_TRUE(ClickInInspector(*p, [](const json& s) { return Earlier(s)["replies"][0]; }));
  st = Status(*p, [](const json& s) { return Earlier(s).value("replies_shown", 0) == 2; });
  EXPECT_EQ(Earlier(st)["replies_shown"], 2);

  // A click on the red thumbnail opens it at full size, at the PNG's own size.
  ASSERT_TRUE(ClickInInspector(*p, [](const json& s) { return Earlier(s)["thumbs"][0]; }));
  st = Status(*p, [](const json& s) {
    const json f = s["ui_level_ui"]["earlier_full_picture"];
    return f.is_object() && f.value("state", "") == "ready" && f["picture"].is_array();
  });
  json full = st["ui_level_ui"]["earlier_full_picture"];
  ASSERT_TRUE(full.is_object()) << "no full picture";
  EXPECT_EQ(full["state"], "ready");
  EXPECT_EQ(full["width"], 300);
  EXPECT_EQ(full["height"], 150);
  EXPECT_NEAR(full["picture"][2].get<float>() - full["picture"][0].get<float>(), 300.0f, 1.0f);
  {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p->ReadWindow(w, h, rgb));
    const e2e::Rgb mid = p->WindowPixel(rgb, w, int(Mid(full["picture"], 0)), int(Mid(full["picture"], 1)));
    EXPECT_TRUE(e2e::Near(mid, {255, 0, 0}, 40)) << "full picture " << e2e::Text(mid);
  }
  ASSERT_TRUE(p->PressKey(XK_Escape));
  st = Status(*p, [](const json& s) { return s["ui_level_ui"]["earlier_full_picture"].is_null(); });
  EXPECT_TRUE(st["ui_level_ui"]["earlier_full_picture"].is_null());

  // "Show Older" asks with the answer's cursor; the older page is appended.
  e = Earlier(st);
  ASSERT_TRUE(e["show_older"].is_array());
  p->events().clear();
  ASSERT_TRUE(ClickInInspector(*p, [](const json& s) { return Earlier(s)["show_older"]; }));
  request = p->WaitEvent([](const json& ev) { return IsRequest(ev, "en-1", "p2"); }, 20);
  ASSERT_TRUE(request.is_object()) << "no request for the older page";
  reply = p->Request({{"cmd", "earlier-notes"},
                      {"key", "en-1"},
                      {"row", 0},
                      {"cursor", "p2"},
                      {"total", 4},
                      {"cards", {{{"id", "n4"}, {"kind", "note"}, {"text", "Older"}}}}});
  EXPECT_EQ(reply["kept"], true);
  EXPECT_EQ(reply["cards"], 4);
  st = Status(*p, [](const json& s) { return Earlier(s)["cards"].size() == 4; });
  e = Earlier(st);
  EXPECT_EQ(e["cards"].size(), 4u);
  EXPECT_EQ(e["title"], "Earlier notes (4)");
  EXPECT_TRUE(e["show_older"].is_null());

  // Refused answers name their problem; nothing shown changes.
  json cards21 = json::array();
  for (int i = 0; i < 21; ++i) cards21.push_back({{"id", "x" + std::to_string(i)}, {"kind", "note"}});
  json thumbs9 = json::array();
  for (int i = 0; i < 9; ++i) thumbs9.push_back({{"path", red_}});
  const auto one = [](json card) {
    return json{{"cmd", "earlier-notes"}, {"key", "en-1"}, {"row", 0}, {"cards", {card}}};
  };
  struct Bad {
    json answer;
    std::string reason;
  };
  const std::vector<Bad> bad = {
      {{{"cmd", "earlier-notes"}, {"key", "en-1"}, {"row", 0}, {"cards", cards21}}, "cards holds 21, more than 20"},
      {one({{"id", "a"}, {"kind", "note"}, {"thumbnails", thumbs9}}), "cards[0].thumbnails holds 9, more than 8"},
      {one({{"id", "a"}, {"kind", "note"}, {"thumbnails", {{{"path", "pics/a.png"}}}}}),
       "cards[0].thumbnails[0].path must be an absolute path on this computer"},
      {one({{"id", "a"}, {"kind", "note"}, {"thumbnails", {{{"path", "/pics/a.gif"}}}}}),
       "cards[0].thumbnails[0].path must name a .png, .jpg or .jpeg"},
      {one({{"id", "a"}, {"kind", "note"}, {"created_at", "01/03/2024"}}), "cards[0].created_at must be an ISO 8601 date"},
      {one({{"id", "a"}, {"kind", "note"}, {"category_color", "#12345"}}), "cards[0].category_color must be \"#rrggbb\""},
  };
  for (const Bad& b : bad) {
    reply = p->Request(b.answer);
    EXPECT_EQ(reply, json({{"status", "error"}, {"cmd", "earlier-notes"}, {"reason", b.reason}})) << b.reason;
  }
  // An unknown key and a page nobody asked for are answered, and not kept.
  reply = p->Request({{"cmd", "earlier-notes"}, {"key", "en-77"}, {"row", 0}, {"cards", json::array()}});
  EXPECT_EQ(reply, json({{"status", "ok"}, {"cmd", "earlier-notes"}, {"key", "en-77"}, {"kept", false}, {"cards", 0}}));
  reply = p->Request({{"cmd", "earlier-notes"}, {"key", "en-1"}, {"row", 0}, {"cursor", "p9"}, {"cards", json::array()}});
  EXPECT_EQ(reply["kept"], false);
  EXPECT_EQ(reply["cards"], 4);
  st = p->Request({{"cmd", "status"}});
  e = Earlier(st);
  EXPECT_EQ(e["cards"].size(), 4u);
  EXPECT_EQ(e["status_line"], "");

  // Folding the section tells the client the row closed.
  p->events().clear();
  ASSERT_TRUE(ClickInInspector(*p, [](const json& s) { return Earlier(s)["head"]; }));
  json closed = p->WaitEvent([](const json& ev) { return ev.value("event", "") == "earlier-notes-closed"; }, 20);
  ASSERT_TRUE(closed.is_object()) << "no earlier-notes-closed";
  EXPECT_EQ(closed["keys"], json::array({"en-1"}));
  st = Status(*p, [](const json& s) { return Transport(s)["earlier_marks"].empty(); });
  EXPECT_TRUE(Transport(st)["earlier_marks"].empty());

  // Open again: the same key asks again.
  p->events().clear();
  request = OpenSection(*p);
  ASSERT_TRUE(request.is_object());
  EXPECT_TRUE(IsRequest(request, "en-1", ""));

  // Clearing the playlist forgets every row: the open one is closed, and the
  // shot added again gets a new key.
  p->events().clear();
  ASSERT_TRUE(Ok(p->Request({{"cmd", "playlist-clear"}})));
  closed = p->WaitEvent([](const json& ev) { return ev.value("event", "") == "earlier-notes-closed"; }, 20);
  ASSERT_TRUE(closed.is_object());
  EXPECT_EQ(closed["keys"], json::array({"en-1"}));
  ASSERT_TRUE(Ok(p->Request({{"cmd", "playlist-add"}, {"path", clip_}, {"x_tracking", {{"shot_id", "S010"}}}})));
  st = Status(*p, [](const json& s) {
    return Earlier(s)["head"].is_array() && s["playback"].value("currentPlaylistIdx", -1) == 0;
  });
  p->events().clear();
  request = OpenSection(*p);
  ASSERT_TRUE(request.is_object()) << "no request after the clear";
  EXPECT_EQ(request["key"], "en-2");

  // A new client: the old keys are forgotten without an event.
  p->Disconnect();
  ASSERT_TRUE(p->Connect(20));
  reply = p->Request({{"cmd", "earlier-notes"}, {"key", "en-2"}, {"row", 0}, {"cards", json::array()}});
  EXPECT_EQ(reply["kept"], false);
}

TEST_F(EarlierNotesE2E, NoAnswerInTimeOffersTryAgainAndFailedAnswersSayWhy) {
  json request;
  auto p = StartAndOpen("timeout", &request);
  ASSERT_TRUE(p);
  ASSERT_TRUE(request.is_object());
  // Thirty seconds without an answer.
  json st = Status(*p, [](const json& s) { return Earlier(s).value("status_line", "") == "Vestrel did not answer."; }, 60);
  json e = Earlier(st);
  ASSERT_EQ(e["status_line"], "Vestrel did not answer.");
  ASSERT_TRUE(e["try_again"].is_array());
  EXPECT_TRUE(e["show_older"].is_null());
  // A late first page is still taken: the row is open.
  EXPECT_EQ(p->Request(FirstPage("en-1"))["kept"], true);
  st = Status(*p, [](const json& s) { return Earlier(s)["cards"].size() == 3; });
  EXPECT_EQ(Earlier(st)["status_line"], "");

  // Ask for the older page, answer it with an error: the client's words show.
  p->events().clear();
  ASSERT_TRUE(ClickInInspector(*p, [](const json& s) { return Earlier(s)["show_older"]; }));
  ASSERT_TRUE(p->WaitEvent([](const json& ev) { return IsRequest(ev, "en-1", "p2"); }, 20).is_object());
  json reply = p->Request({{"cmd", "earlier-notes"}, {"key", "en-1"}, {"row", 0}, {"cursor", "p2"}, {"error", "tracker down"}});
  EXPECT_EQ(reply["kept"], true);
  st = Status(*p, [](const json& s) {
    return Earlier(s).value("status_line", "") == "Vestrel could not read the earlier notes: tracker down";
  });
  e = Earlier(st);
  EXPECT_EQ(e["status_line"], "Vestrel could not read the earlier notes: tracker down");
  EXPECT_EQ(e["cards"].size(), 3u);
  // "Try Again" asks again with the cursor that failed; an unreadable answer
  // to it ends as such.
  p->events().clear();
  ASSERT_TRUE(ClickInInspector(*p, [](const json& s) { return Earlier(s)["try_again"]; }));
  ASSERT_TRUE(p->WaitEvent([](const json& ev) { return IsRequest(ev, "en-1", "p2"); }, 20).is_object());
  reply = p->Request({{"cmd", "earlier-notes"}, {"key", "en-1"}, {"row", -1}, {"cursor", "p2"}, {"cards", json::array()}});
  EXPECT_EQ(reply, json({{"status", "error"}, {"cmd", "earlier-notes"}, {"reason", "row must be an integer from 0"}}));
  st = Status(*p, [](const json& s) { return Earlier(s).value("status_line", "") == "Vestrel's answer could not be read."; });
  EXPECT_EQ(Earlier(st)["status_line"], "Vestrel's answer could not be read.");
  EXPECT_TRUE(Earlier(st)["try_again"].is_array());
}

TEST_F(EarlierNotesE2E, ANotesCardsFoldAsksAndMarksTheTimelineRuler) {
  const std::string root = Root("card");
  fs::remove_all(root);
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(30));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-add"},
                            {"path", clip_},
                            {"x_tracking", {{"shot_id", "S010"}, {"shot_name", "sh010"}, {"version_id", "v3"}}}})));
  ASSERT_TRUE(p.MoveResize(0, 0, 1600, 1000));
  json st = Status(p, [&p](const json& s) {
    if (s["playback"].value("currentFrame", -1) != 0 || s["playback"].value("state", "") == "playing") {
      p.Request({{"cmd", "pause"}});
      p.Request({{"cmd", "seek"}, {"frame", 0}});
    }
    if (s["playback"].value("currentFrame", -1) != 0 || s["playback"].value("state", "") == "playing") return false;
    for (const json& t : s["density_ui"]["panels"][0]["tab_bar"].value("tabs", json::array()))
      if (t.value("label", "") == "Review Notes") return true;
    return false;
  });
  ASSERT_TRUE(e2e::ClickPanelTab(p, "Review Notes"));
  // The card of the pipeline's row offers the fold.
  st = p.StatusSettled([](const json& s) {
    const json& e = s["review_notes_ui"]["earlier"];
    return e.is_array() && !e.empty() && e[0]["head"].is_array() ? e[0]["head"] : json();
  });
  ASSERT_TRUE(st["review_notes_ui"]["earlier"].is_array()) << st["review_notes_ui"].dump().substr(0, 400);
  ASSERT_FALSE(st["review_notes_ui"]["earlier"].empty());
  EXPECT_EQ(st["review_notes_ui"]["earlier"][0]["row"], 0);
  p.events().clear();
  ASSERT_TRUE(p.InjectClickRect(st["review_notes_ui"]["earlier"][0]["head"]));
  json request = p.WaitEvent([](const json& e) { return e.value("event", "") == "earlier-notes-request"; }, 20);
  ASSERT_TRUE(request.is_object()) << "the fold sent no request";
  EXPECT_EQ(request["key"], "en-1");
  EXPECT_EQ(request["cursor"], "");
  EXPECT_EQ(request["x_tracking"]["shot_id"], "S010");

  // Its answer marks the ruler of the timeline: the open card of v2 at two
  // frames.
  st = Status(p, [](const json& s) { return s["timeline_ui"]["ruler"].value("start", "").size() > 0; });
  first_number_ = std::stoi(st["timeline_ui"]["ruler"].value("start", "0"));
  json page = FirstPage("en-1");
  EXPECT_EQ(p.Request(page)["kept"], true);
  st = Status(p, [](const json& s) { return s["timeline_ui"]["earlier_marks"].size() == 2; });
  const json marks = st["timeline_ui"]["earlier_marks"];
  ASSERT_EQ(marks.size(), 2u) << st["timeline_ui"]["ruler"].dump().substr(0, 600);
  EXPECT_LT(Mid(marks[0], 0), Mid(marks[1], 0));
  const json band = st["timeline_ui"]["ruler"]["band"];
  const float bw = band[2].get<float>() - band[0].get<float>();
  EXPECT_NEAR(Mid(marks[0], 0), band[0].get<float>() + bw * 10.0f / 48.0f, 2.5f);
  EXPECT_NEAR(Mid(marks[1], 0), band[0].get<float>() + bw * 30.0f / 48.0f, 2.5f);

  // Folding it again tells the client, and the marks go.
  p.events().clear();
  st = p.StatusSettled([](const json& s) {
    const json& e = s["review_notes_ui"]["earlier"];
    return e.is_array() && !e.empty() && e[0]["head"].is_array() ? e[0]["head"] : json();
  });
  ASSERT_TRUE(p.InjectClickRect(st["review_notes_ui"]["earlier"][0]["head"]));
  const json closed = p.WaitEvent([](const json& e) { return e.value("event", "") == "earlier-notes-closed"; }, 20);
  ASSERT_TRUE(closed.is_object()) << "no earlier-notes-closed";
  EXPECT_EQ(closed["keys"], json::array({"en-1"}));
  st = Status(p, [](const json& s) { return s["timeline_ui"]["earlier_marks"].empty(); });
  EXPECT_TRUE(st["timeline_ui"]["earlier_marks"].empty());
}

}  // namespace
