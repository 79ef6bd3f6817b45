// The essential interface level in the running player: with six shots, the
// docked panels show the shots list and the transport strip with its status
// row; a click on a card loads that shot, the strip plays, pauses, steps,
// seeks and loops, and the status row decides the shot on screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test passes its own leaf, so the configuration and playlist files of one player never land
// in the directory of another. The tests also read those files back through this path, as with
// Root("toolbar") in the toolbar test.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-essential" / leaf).string();
}

// Makes one shell word of s. A single quote inside cannot be escaped within single quotes, so each
// one closes the word, adds an escaped quote and opens the word again: a'b becomes 'a'\''b'.
// ShotClip needs this because its filter text carries quotes, commas and brackets of its own.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Shot k: 12 frames coded 100·k to 100·k + 11 (the harness's twelve boxes),
// so every shot's pictures differ from every other's.
std::string ShotClip(int k) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / ("essential_shot_" + std::to_string(k) + "_v2.mp4");
  // Taken before the existence check and held to the end of the function, so that checking,
  // encoding and renaming all happen under the same lock.
  const e2e::FixtureLock fixture_lock(dir.string());
  std::error_code ec;
  // A finished clip is reused by its name alone, so a change to the picture below needs a new file
  // name to take effect. An empty file counts as missing. The overloads with an error code report
  // failure without throwing.
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  // 14 cells across exactly, as the reader of the code expects.
  const int width = 336, height = 190, cell = width / 14, offset = 100 * k;
  // The boxes are appended to this one filter chain in order, and a later box is painted over an
  // earlier one.
  std::string boxes = "format=yuv420p";
  // Box i stands for bit i of the frame code. Cells are 336 / 14 = 24 wide, so box i starts at x =
  // 24 * (i + 1) and is 22 wide, which leaves a cell of background at both ends and a gap of 2
  // between boxes. Twelve bits reach 4095; the highest code used here is 511.
  for (int i = 0; i < 12; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(cell * (i + 1)) + ":y=" + std::to_string(height * 2 / 5) +
                            ":w=" + std::to_string(cell - cell / 10) + ":h=" + std::to_string(height / 5);
    // The black box is drawn on every frame and the white one over it only when the bit is set.
    // Shot 3 at frame 0 has code 300 = 256 + 32 + 8 + 4, so boxes 2, 3, 5 and 8 are white. The
    // quotes round the expression keep its commas from ending the filter.
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor((n+" +
             std::to_string(offset) + ")/" + std::to_string(1 << i) + "),2),1)'";
  }
  // Encoded under a name with the process id and renamed only when complete, so an interrupted run
  // never leaves a partial clip under the name that the check above accepts. The same directory
  // keeps the rename within one file system.
  const fs::path tmp = dir / ("essential_shot_" + std::to_string(k) + ".tmp" + std::to_string(::getpid()) + ".mp4");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " +
                          Quote("color=c=0x2050a0:s=336x190:r=24") + " -vf " + Quote(boxes) +
                          " -frames:v 12 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 " + Quote(tmp.string());
  // An empty string tells the caller that no clip was made, here when the command fails and below
  // when the rename does. SetUp turns it into a test failure.
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// The pointer points into `st`, so it is valid only until that status is assigned again; the tests
// therefore call this anew after a wait that replaces `st`. It is null when the essential block or
// the view is not an object, which lets predicates poll across a change of level.
const json* Essential(const json& st, const char* view) {
  // The presence check comes first because operator[] on a const json needs the key to exist.
  if (!st.contains("ui_level_ui") || !st["ui_level_ui"]["essential"].is_object()) return nullptr;
  const json& v = st["ui_level_ui"]["essential"][view];
  return v.is_object() ? &v : nullptr;
}

// The -1 given for a missing field matches no row and no frame, so a wait for row 0 or frame 0
// cannot pass on an absent value.
int Row(const json& st) { return st["playback"].value("currentPlaylistIdx", -1); }
int Frame(const json& st) { return st["playback"].value("currentFrame", -1); }
bool Playing(const json& st) { return st["playback"].value("state", "") == "playing"; }

// Looks a segment up by its status and not by position. It returns a copy, so unlike the pointer
// from Essential the result does not depend on how long the status lives. With no row or no such
// status the result is a JSON null.
json Segment(const json& st, const char* status) {
  const json* r = Essential(st, "status_row");
  if (!r) return nullptr;
  for (const json& s : (*r)["segments"])
    if (s.value("status", "") == status) return s;
  return nullptr;
}

// A reply without a status field counts as a failure.
bool Ok(const json& r) { return r.value("status", "") == "ok"; }

// The tests share only the clips on disk and their paths. Each one starts its own player through
// Start, polls statuses until a view reports what it needs, and clicks the rectangles taken from
// such a status.
class EssentialLevelE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loop index is both the playlist row and the hundreds of the frame code: row 4 shows
    // codes 400 to 411. A failed assertion here keeps the test body from running.
    for (int k = 0; k < 6; ++k) {
      shots_.push_back(ShotClip(k));
      ASSERT_FALSE(shots_.back().empty()) << "ffmpeg could not make shot " << k;
    }
  }

  // A player on the six shots at the essential level, paused on shot 0,
  // whose shots list and transport were drawn with every card.
  std::unique_ptr<e2e::Player> Start(const std::string& leaf) {
    const std::string root = Root(leaf);
    // Emptied before the player starts, because the tests rely on a first-run state: the toolbar
    // test expects an unmoved toolbar and then waits for its place to appear in the configuration
    // file.
    fs::remove_all(root);
    auto p = std::make_unique<e2e::Player>(root, shots_);
    if (!p->Connect(30)) return nullptr;
    e2e::MoveResizeWindow(p->pid(), 0, 0, 1600, 1000);
    // A shot lasts 12 / 24 = half a second, so a player left running would soon leave the first
    // shot while the panels settle.
    Ok(p->Request({{"cmd", "pause"}}));
    if (!Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "essential"}}))) return nullptr;
    // The panels settle after the level switch and the window's resize:
    // wait until the list, the strip and the toolbar stayed put over two
    // statuses, so that the rectangles clicked are the ones on screen.
    json last;
    // `last` starts as null, so the first complete status can never match and at least two equal
    // ones are needed. The result of the wait is not looked at here; each test waits again for the
    // state that it depends on.
    WaitFor(*p, [&](const json& s) {
      const json* shots = Essential(s, "shots");
      const json* strip = Essential(s, "transport");
      const json* bar = Essential(s, "toolbar");
      // All six cards must be listed before anything is compared. A status that is too early
      // leaves `last` as it was.
      if (!shots || !strip || !bar || (*shots)["cards"].size() != 6) return false;
      const json now = {(*shots)["cards"], (*strip)["bar"], (*strip)["buttons"], (*bar)["bar"]};
      const bool same = now == last;
      last = now;
      return same;
    });
    return p;
  }

  // Polls the status command until the predicate holds or the time runs out. Callers check the
  // returned status again instead of taking the return itself as success.
  json WaitFor(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
    return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
  }

  // Clip paths in playlist order, so the index is the row that a status reports.
  std::vector<std::string> shots_;
};

TEST_F(EssentialLevelE2E, ShotsListShowsSixCardsAndAClickLoadsThatShot) {
  auto p = Start("shots");
  ASSERT_TRUE(p);
  // The count alone is not enough: the entry of the last card must be an array, meaning that it
  // has a rectangle, since the list is clicked by rectangle afterwards.
  json st = WaitFor(*p, [](const json& s) {
    const json* shots = Essential(s, "shots");
    return shots && (*shots)["shown"] == 6 && Row(s) == 0 && (*shots)["cards"].size() == 6 &&
           (*shots)["cards"][5].is_array();
  });
  const json* shots = Essential(st, "shots");
  ASSERT_NE(shots, nullptr) << st["ui_level_ui"].dump();
  EXPECT_EQ((*shots)["shown"], 6);
  ASSERT_EQ((*shots)["cards"].size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE((*shots)["cards"][i].is_array()) << i;
  EXPECT_TRUE((*shots)["pills"][0].is_array());
  EXPECT_TRUE((*shots)["head"].is_array());
  EXPECT_TRUE((*shots)["add"].is_array());
  EXPECT_TRUE((*shots)["empty"].is_null()) << "the playlist has rows";
  EXPECT_TRUE((*shots)["filters"][0].is_array());
  EXPECT_TRUE(st["ui_level_ui"]["auto_decoding"].get<bool>());
  // The cards stack down the list in row order.
  for (int i = 1; i < 6; ++i)
    if ((*shots)["cards"][i].is_array() && (*shots)["cards"][i - 1].is_array()) {
      // Rectangles are [x0, y0, x1, y1], so index 1 is the top edge and has to grow from each card
      // to the next.
      EXPECT_GT((*shots)["cards"][i][1].get<double>(), (*shots)["cards"][i - 1][1].get<double>());
    }
  // The window is saved as a picture before the failure is recorded, and the test then carries on
  // with the remaining checks.
  if (!e2e::ShowsFrameCode(*p, 0, 20)) {
    e2e::SaveWindowPpm(*p, Root("shots") + "/fail.ppm");
    ADD_FAILURE() << "shot 0's first picture";
  }

  // A click on the fourth card puts shot 3 on screen.
  ASSERT_TRUE(p->InjectClickRect((*shots)["cards"][3]));
  st = WaitFor(*p, [](const json& s) { return Row(s) == 3; });
  ASSERT_EQ(Row(st), 3);
  // The row only tells what the player reports. The code read from the window, 100 * 3 + 0, proves
  // that the picture changed with it.
  EXPECT_TRUE(e2e::ShowsFrameCode(*p, 300, 20)) << "shot 3's own picture";

  // The To review filter hides approved shots; All brings them back.
  ASSERT_NE(Essential(st, "status_row"), nullptr);
  // The decision applies to the shot on screen. That is shot 3 after the click above, which is why
  // card 3 is expected to vanish from the filtered list.
  ASSERT_TRUE(p->InjectClickRect(Segment(st, "approved")["rect"]));
  st = WaitFor(*p, [](const json& s) { return Segment(s, "approved").value("count", 0) == 1; });
  // Filter 1 is To review and filter 0, clicked further down, is All. With one of six shots
  // approved, five remain.
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "shots"))["filters"][1]));
  st = WaitFor(*p, [](const json& s) {
    const json* sh = Essential(s, "shots");
    return sh && (*sh)["shown"] == 5;
  });
  shots = Essential(st, "shots");
  ASSERT_NE(shots, nullptr);
  EXPECT_EQ((*shots)["shown"], 5);
  // Cards stay indexed by playlist row while a filter is on: the hidden row holds null and the
  // rows after it do not move up, so card 4 is still shot 4.
  EXPECT_TRUE((*shots)["cards"][3].is_null()) << "the approved shot is hidden";
  EXPECT_TRUE((*shots)["cards"][4].is_array());
  ASSERT_TRUE(p->InjectClickRect((*shots)["filters"][0]));
  st = WaitFor(*p, [](const json& s) {
    const json* sh = Essential(s, "shots");
    return sh && (*sh)["shown"] == 6;
  });
  EXPECT_EQ((*Essential(st, "shots"))["shown"], 6);

  // Back at the complete level the essential views are gone.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "complete"}})));
  // The whole essential block becomes null at the complete level, so the wait looks at it directly
  // instead of through Essential, which would also return null for a single absent view.
  st = WaitFor(*p, [](const json& s) { return s["ui_level_ui"]["essential"].is_null(); });
  EXPECT_TRUE(st["ui_level_ui"]["essential"].is_null());
  EXPECT_FALSE(st["ui_level_ui"]["auto_decoding"].get<bool>());
}

TEST_F(EssentialLevelE2E, TransportPlaysPausesStepsSeeksAndLoops) {
  auto p = Start("transport");
  ASSERT_TRUE(p);
  json st = WaitFor(*p, [](const json& s) {
    const json* t = Essential(s, "transport");
    return t && (*t)["strip_drawn"].get<bool>() && (*t)["buttons"]["play"].is_array() && Row(s) == 0 &&
           (*t)["number_text"].is_string();
  });
  const json* t = Essential(st, "transport");
  ASSERT_NE(t, nullptr) << st["ui_level_ui"].dump();
  for (const char* key : {"in", "prev_shot", "first", "prev", "play", "next", "last", "next_shot", "out", "loop", "volume"})
    EXPECT_TRUE((*t)["buttons"][key].is_array()) << key;
  EXPECT_EQ((*t)["play"], (*t)["buttons"]["play"]);
  // Copied because `st` is replaced after almost every click below, while these rectangles are
  // used to the end of the test.
  const json buttons = (*t)["buttons"];
  const json bar = (*t)["bar"];

  // Next frame, then the last frame and the first.
  ASSERT_TRUE(p->InjectClickRect(buttons["next"]));
  st = WaitFor(*p, [](const json& s) { return Frame(s) == 1; });
  EXPECT_EQ(Frame(st), 1);
  EXPECT_TRUE(e2e::ShowsFrameCode(*p, 1, 20));
  // The strip shows the frame number counted from the clip's first number, so frame 1 reads as 1
  // plus firstFrameNumber. The wait lets this text catch up with the playhead before the next
  // click.
  st = WaitFor(*p, [](const json& s) {
    const json* tr = Essential(s, "transport");
    return tr && (*tr)["number_text"] == std::to_string(1 + s["playback"].value("firstFrameNumber", 0));
  });
  ASSERT_TRUE(p->InjectClickRect(buttons["last"]));
  // Frames count from 0, so the last of twelve is 11.
  st = WaitFor(*p, [](const json& s) { return Frame(s) == 11; });
  EXPECT_EQ(Frame(st), 11);
  EXPECT_TRUE(e2e::ShowsFrameCode(*p, 11, 20));
  ASSERT_TRUE(p->InjectClickRect(buttons["first"]));
  st = WaitFor(*p, [](const json& s) { return Frame(s) == 0; });
  EXPECT_EQ(Frame(st), 0);

  // A click in the strip's middle seeks there.
  ASSERT_TRUE(p->InjectClick(0.5f * (bar[0].get<float>() + bar[2].get<float>()),
                             0.5f * (bar[1].get<float>() + bar[3].get<float>())));
  // The middle of twelve frames falls between 5 and 6, and rounding the click to a pixel may give
  // either.
  st = WaitFor(*p, [](const json& s) { return Frame(s) == 6 || Frame(s) == 5; });
  EXPECT_TRUE(Frame(st) == 5 || Frame(st) == 6) << Frame(st);

  // Loop: Off, then one click makes it loop the shot.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 0}})));
  ASSERT_TRUE(p->InjectClickRect(buttons["loop"]));
  // Sent without a field, the command is used here to read the mode: the reply is polled until it
  // carries the new value.
  json r = p->RequestUntil({{"cmd", "set-playlist-playback"}}, [](const json& x) { return x.value("loop_mode", -1) == 1; },
                           20);
  EXPECT_EQ(r.value("loop_mode", -1), 1);

  // Play: the frames advance and, looping the shot, come round again.
  ASSERT_TRUE(p->InjectClickRect(buttons["play"]));
  st = WaitFor(*p, [](const json& s) { return Playing(s); });
  ASSERT_TRUE(Playing(st));
  // Polling sees only some of the frames, so the test looks for ranges instead of frames 11 and 0.
  // A sample of 9 or more must come first and one of 3 or less after it: 6, 10, 2 sets `highest`
  // to 10 and then `wrapped`. A low frame before any high one does not count.
  int highest = 0;
  bool wrapped = false;
  st = WaitFor(*p, [&](const json& s) {
    const int f = Frame(s);
    if (f >= 9) highest = f;
    if (highest >= 9 && f <= 3) wrapped = true;
    return wrapped;
  });
  EXPECT_TRUE(wrapped) << "a looping shot comes back to its start";
  EXPECT_EQ(Row(st), 0) << "looping the shot stays on it";

  // Play again pauses.
  ASSERT_TRUE(p->InjectClickRect(buttons["play"]));
  st = WaitFor(*p, [](const json& s) { return !Playing(s); });
  EXPECT_FALSE(Playing(st));
  // Read from the first status that is no longer playing; the next wait then finds the playhead
  // still on that frame.
  const int paused_at = Frame(st);
  st = WaitFor(*p, [&](const json& s) { return s["redraw"].value("frames", 0LL) > 0 && Frame(s) == paused_at; });
  EXPECT_EQ(Frame(st), paused_at);

  // The next-shot button of the strip moves to shot 1.
  ASSERT_TRUE(p->InjectClickRect(buttons["next_shot"]));
  st = WaitFor(*p, [](const json& s) { return Row(s) == 1; });
  EXPECT_EQ(Row(st), 1);
  // Code 100 is shot 1 at frame 0, so this checks both the shot and that it starts at its
  // beginning.
  EXPECT_TRUE(e2e::ShowsFrameCode(*p, 100, 20)) << "shot 1's first picture";
}

TEST_F(EssentialLevelE2E, StatusRowDecidesTheShotAndMovesOn) {
  auto p = Start("status");
  ASSERT_TRUE(p);
  // Waits for the row to light Pending, so that the counts checked below belong to a row already
  // filled in for shot 0.
  json st = WaitFor(*p, [](const json& s) {
    const json* r = Essential(s, "status_row");
    return r && Row(s) == 0 && (*r)["lit"] == "pending";
  });
  const json* r = Essential(st, "status_row");
  ASSERT_NE(r, nullptr) << st["ui_level_ui"].dump();
  EXPECT_EQ((*r)["lit"], "pending");
  // No shot has been decided yet, so all six count as pending. The three counts keep adding up to
  // six throughout the test: 5 and 1 after the first approval, then 4, 1 and 1.
  EXPECT_EQ(Segment(st, "pending")["count"], 6);
  EXPECT_EQ((*r)["segments"][0]["status"], "not_approved");
  EXPECT_EQ((*r)["segments"][2]["status"], "approved");
  EXPECT_EQ((*r)["strip_outline"], "review_pending_bg");
  EXPECT_TRUE((*r)["next_enabled"].get<bool>());
  EXPECT_EQ((*r)["next_label"], "Next Shot");

  // Approving shot 0 lights Approved and moves one shot between the counts.
  ASSERT_TRUE(p->InjectClickRect(Segment(st, "approved")["rect"]));
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "status_row");
    return x && (*x)["lit"] == "approved";
  });
  EXPECT_EQ((*Essential(st, "status_row"))["lit"], "approved");
  EXPECT_EQ(Segment(st, "approved")["count"], 1);
  EXPECT_EQ(Segment(st, "pending")["count"], 5);
  // The outline of the transport strip follows the decision as well, here by the name of its
  // colour.
  EXPECT_EQ((*Essential(st, "status_row"))["strip_outline"], "review_approved_bg");

  // Next Shot puts shot 1 on screen, still Pending.
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "status_row"))["next_shot"]));
  // Both conditions are needed: the row number may change before the status row shows the new
  // shot's decision, and Approved would still be lit from shot 0.
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "status_row");
    return Row(s) == 1 && x && (*x)["lit"] == "pending";
  });
  EXPECT_EQ(Row(st), 1);

  // Not Approved on shot 1.
  ASSERT_TRUE(p->InjectClickRect(Segment(st, "not_approved")["rect"]));
  st = WaitFor(*p, [](const json& s) { return Segment(s, "not_approved").value("count", 0) == 1; });
  EXPECT_EQ(Segment(st, "not_approved")["count"], 1);
  EXPECT_EQ(Segment(st, "pending")["count"], 4);

  // Deciding every shot from the last one offers to finish the review.
  for (int row = 2; row < 6; ++row) {
    const json* shots = Essential(st, "shots");
    ASSERT_NE(shots, nullptr);
    ASSERT_TRUE(p->InjectClickRect((*shots)["cards"][row]));
    // The new shot must be on screen and undecided before Approved is clicked, otherwise the click
    // could fall on the previous shot.
    st = WaitFor(*p, [&](const json& s) {
      const json* x = Essential(s, "status_row");
      return Row(s) == row && x && (*x)["lit"] == "pending";
    });
    ASSERT_EQ(Row(st), row);
    ASSERT_TRUE(p->InjectClickRect(Segment(st, "approved")["rect"]));
    st = WaitFor(*p, [&](const json& s) {
      const json* x = Essential(s, "status_row");
      return x && (*x)["lit"] == "approved" && Row(s) == row;
    });
  }
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "status_row");
    return x && (*x)["next_label"] == "Finish Review";
  });
  r = Essential(st, "status_row");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ((*r)["next_label"], "Finish Review");
  EXPECT_EQ(Segment(st, "pending")["count"], 0);
  // Shots 0, 2, 3, 4 and 5 are approved and shot 1 is not, which gives 5 with nothing pending.
  EXPECT_EQ(Segment(st, "approved")["count"], 5);
  // The shots list shows the decisions in its filter counts: nothing but
  // shot 1 is left to review.
  const json* shots = Essential(st, "shots");
  ASSERT_NE(shots, nullptr);
  // To review hides approved shots only, so a shot marked Not Approved stays in the list.
  ASSERT_TRUE(p->InjectClickRect((*shots)["filters"][1]));
  st = WaitFor(*p, [](const json& s) {
    const json* sh = Essential(s, "shots");
    return sh && (*sh)["shown"] == 1;
  });
  EXPECT_EQ((*Essential(st, "shots"))["shown"], 1);
  EXPECT_TRUE((*Essential(st, "shots"))["cards"][1].is_array());
}

// Points at the middle of `rect`, lets a frame or two be drawn with the
// pointer there (a window the pointer just came to sees the hover first),
// then clicks.
bool HoverThenClick(e2e::Player& p, const json& rect) {
  // An entry that is not shown is null in the status, so it is refused here instead of being
  // clicked at some wrong place.
  if (!rect.is_array() || rect.size() != 4) return false;
  const float x = 0.5f * (rect[0].get<float>() + rect[2].get<float>());
  const float y = 0.5f * (rect[1].get<float>() + rect[3].get<float>());
  if (!Ok(p.DebugMouse({{"x", x}, {"y", y}}))) return false;
  // The frame counter is read after the pointer has moved, so the two further frames waited for
  // are drawn with the pointer in its new place.
  const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + 2; }, 10);
  // The steps run in this order and stop at the first one that is refused.
  return Ok(p.DebugMouse({{"down", true}})) && Ok(p.DebugMouse({{"down", false}})) &&
         Ok(p.DebugMouse({{"release", true}}));
}

// Parsing with exceptions turned off gives a discarded value for a file that is missing or only
// partly written. That value is not an object, so the caller can simply try again.
json ReadConfig(const std::string& root) {
  std::ifstream in(fs::path(root) / "config" / "vestrel-review" / "session_config.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

TEST_F(EssentialLevelE2E, ViewerToolbarControlsDoWhatTheySay) {
  auto p = Start("toolbar");
  ASSERT_TRUE(p);
  // The toolbar follows the viewer's place: wait until it stayed put over
  // two statuses.
  json last_bar;
  // Besides standing still, the toolbar must list all seven tools with a rectangle for the last,
  // and the context line must have its path, because the checks below read both from this one
  // status.
  json st = WaitFor(*p, [&](const json& s) {
    const json* t = Essential(s, "toolbar");
    const json* c = Essential(s, "context_line");
    if (!t || !c || (*t)["tools"].size() != 7 || !(*t)["tools"][6].is_array() || !(*c)["path"].is_array() || Row(s) != 0)
      return false;
    const bool same = (*t)["bar"] == last_bar;
    last_bar = (*t)["bar"];
    return same;
  });
  const json* t = Essential(st, "toolbar");
  ASSERT_NE(t, nullptr) << st["ui_level_ui"].dump();
  EXPECT_FALSE((*t)["moved"].get<bool>());
  EXPECT_EQ((*t)["offset"], json::array({0.0, 0.0}));
  EXPECT_FALSE((*t)["folded"].get<bool>());
  EXPECT_EQ((*t)["view_menu_items"], json::object()) << "the View menu was not open";
  const json* c = Essential(st, "context_line");
  EXPECT_TRUE((*c)["line"].is_array());
  EXPECT_TRUE((*c)["label_a"].is_null()) << "no comparison";
  json tools = (*t)["tools"];

  // Brush, then Select: the active tool follows.
  ASSERT_TRUE(HoverThenClick(*p, tools[1]));
  // Button position and tool number differ: button 0 selects tool -1, button 1 tool 0 and button 2
  // tool 2. The default of -9 is none of these, so a missing field cannot pass for Select.
  st = WaitFor(*p, [](const json& s) { return s["timeline_ui"].value("active_tool", -9) == 0; });
  EXPECT_EQ(st["timeline_ui"].value("active_tool", -9), 0);
  // The tools chosen here draw: a brush stroke, then an arrow.
  {
    // Unlike the panel rectangles, this one is position and size, so a point in the picture is its
    // origin plus a fraction of width and height: 0.3 across is px + 0.3 * pw.
    const json r = st["viewport"]["picture_rect"];
    const float px = r[0].get<float>(), py = r[1].get<float>(), pw = r[2].get<float>(), ph = r[3].get<float>();
    auto drawn = [](const json& s) { return s["annotations"]["a"].value("strokes", json::array()); };
    ASSERT_TRUE(p->InjectDrag(px + 0.3f * pw, py + 0.5f * ph, px + 0.6f * pw, py + 0.55f * ph, 6));
    st = WaitFor(*p, [&](const json& s) { return drawn(s).size() == 1; });
    ASSERT_EQ(drawn(st).size(), 1u) << st["annotations"].dump();
    EXPECT_EQ(drawn(st)[0]["type"], 0);
    // With a drawing tool the toolbar carries the paint bar and widens about its centre.
    st = p->StatusSettled([](const json& s) { return Essential(s, "toolbar") ? (*Essential(s, "toolbar"))["tools"] : json(); });
    // The rectangles are read again after the widening, because those from before the stroke no
    // longer match the buttons on screen.
    tools = (*Essential(st, "toolbar"))["tools"];
    ASSERT_TRUE(HoverThenClick(*p, tools[2]));
    st = WaitFor(*p, [](const json& s) { return s["timeline_ui"].value("active_tool", -9) == 2; });
    // Drawn higher in the picture than the first stroke. The new one is expected at index 1, so
    // strokes are listed in the order in which they were made.
    ASSERT_TRUE(p->InjectDrag(px + 0.3f * pw, py + 0.3f * ph, px + 0.5f * pw, py + 0.2f * ph, 6));
    st = WaitFor(*p, [&](const json& s) { return drawn(s).size() == 2; });
    ASSERT_EQ(drawn(st).size(), 2u) << st["annotations"].dump();
    EXPECT_EQ(drawn(st)[1]["type"], 2);
  }
  // Leaving the drawing block, the buttons are read once more from a settled toolbar before Select
  // is clicked.
  st = p->StatusSettled([](const json& s) { return Essential(s, "toolbar") ? (*Essential(s, "toolbar"))["tools"] : json(); });
  tools = (*Essential(st, "toolbar"))["tools"];
  ASSERT_TRUE(p->InjectClickRect(tools[0]));
  st = WaitFor(*p, [](const json& s) { return s["timeline_ui"].value("active_tool", -9) == -1; });
  EXPECT_EQ(st["timeline_ui"].value("active_tool", -9), -1);

  // Before / After shows the picture without its grade, at this level (the
  // toolbar narrows again without the paint bar: where it settled).
  st = p->StatusSettled([](const json& s) { return Essential(s, "toolbar") ? (*Essential(s, "toolbar"))["before_after"] : json(); });
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "toolbar"))["before_after"]));
  st = WaitFor(*p, [](const json& s) { return s["ui_level_ui"].value("before_after_applies", false); });
  EXPECT_TRUE(st["ui_level_ui"].value("before_after_applies", false));

  // The View menu: Zoom 100 %, then Fit.
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "toolbar"))["view"]));
  // The menu must be open and must list the wanted entry, because the click that follows uses that
  // entry's rectangle from the same status.
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "toolbar");
    return x && (*x)["menus_open"]["view"].get<bool>() && (*x)["view_menu_items"].contains("Zoom 100 %");
  });
  t = Essential(st, "toolbar");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE((*t)["view_menu_items"].contains("Zoom 100 %")) << (*t).dump();
  for (const char* item : {"Guides", "Flip & Rotate", "Fit", "Steps (beta)", "Fullscreen", "Presentation Mode"})
    EXPECT_TRUE((*t)["view_menu_items"].contains(item)) << item;
  ASSERT_TRUE(p->InjectClickRect((*t)["view_menu_items"]["Zoom 100 %"]));
  // The defaults are picked to fail: a missing fit_mode reads as true here and as false in the
  // later wait for Fit, so neither wait can pass without the field.
  st = WaitFor(*p, [](const json& s) {
    return !s["viewport"].value("fit_mode", true) && s["viewport"].value("zoom", 0.0) == 1.0;
  });
  EXPECT_FALSE(st["viewport"].value("fit_mode", true));
  EXPECT_EQ(st["viewport"].value("zoom", 0.0), 1.0);
  // The menu is opened again for the second choice and its entries are taken from the new status,
  // not from the first opening.
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "toolbar"))["view"]));
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "toolbar");
    return x && (*x)["menus_open"]["view"].get<bool>() && (*x)["view_menu_items"].contains("Fit");
  });
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "toolbar"))["view_menu_items"]["Fit"]));
  st = WaitFor(*p, [](const json& s) { return s["viewport"].value("fit_mode", false); });
  EXPECT_TRUE(st["viewport"].value("fit_mode", false));

  // Dragging the grip moves the toolbar; the place is kept in the configuration.
  const json grip = (*Essential(st, "toolbar"))["grip"];
  ASSERT_TRUE(grip.is_array());
  const float gx = 0.5f * (grip[0].get<float>() + grip[2].get<float>());
  const float gy = 0.5f * (grip[1].get<float>() + grip[3].get<float>());
  ASSERT_TRUE(p->InjectDrag(gx, gy, gx + 40, gy + 20, 6));
  // A status may arrive while the toolbar is still on its way, so the wait asks for more than 30
  // of the 40 pixels. The checks below then allow 2 pixels either way.
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "toolbar");
    return x && (*x)["moved"].get<bool>() && (*x)["offset"][0].get<double>() > 30;
  });
  t = Essential(st, "toolbar");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE((*t)["moved"].get<bool>());
  EXPECT_NEAR((*t)["offset"][0].get<double>(), 40.0, 2.0);
  EXPECT_NEAR((*t)["offset"][1].get<double>(), 20.0, 2.0);
  json config;
  // The file need not be there as soon as the drag ends. Each failed read is followed by a status
  // request, which gives the player another turn before the next try.
  for (int i = 0; i < 100; ++i) {
    config = ReadConfig(Root("toolbar"));
    if (config.is_object() && config.contains("essential_toolbar")) break;
    p->Request({{"cmd", "status"}});
  }
  ASSERT_TRUE(config.is_object() && config.contains("essential_toolbar")) << config.dump();
  EXPECT_NEAR(config["essential_toolbar"]["offset"][0].get<double>(), 40.0, 2.0);

  // Fold hides all but the grip and the fold button (from the frame after
  // the click: the frame of the click still drew the tools).
  ASSERT_TRUE(p->InjectClickRect((*t)["fold"]));
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "toolbar");
    return x && (*x)["folded"].get<bool>() && (*x)["tools"][0].is_null();
  });
  t = Essential(st, "toolbar");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE((*t)["folded"].get<bool>());
  EXPECT_TRUE((*t)["tools"][0].is_null());
  EXPECT_TRUE((*t)["grip"].is_array());
}

// Like ReadConfig, it never throws on bad text: a missing or broken file gives a value that is not
// an object, which callers test for or poll past.
json ReadJsonFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

// Truncating matters when the path already exists, since the end of a longer old file would
// otherwise remain behind the new JSON.
bool WriteJsonFile(const std::string& path, const json& j) {
  std::ofstream out(path, std::ios::trunc);
  out << j.dump(2);
  return static_cast<bool>(out);
}

// The playlist of the player written by its own writer, changed by `edit`
// and loaded back, with `row` on screen; true once `ready` holds.
bool LoadEditedPlaylist(e2e::Player& p, const std::string& root, const std::function<void(json&)>& edit, int row,
                        const std::function<bool(const json&)>& ready) {
  // Two files are used, so the player's own output stays apart from the edited one. The edited
  // file is the one loaded, and the finish test later reads the decisions back from it.
  const std::string first = root + "/first.vpl", edited = root + "/edited.vpl";
  if (!Ok(p.Request({{"cmd", "save-playlist"}, {"path", first}}))) return false;
  json doc = ReadJsonFile(first);
  // `doc` is not const, so a missing playlist key becomes null and fails the array test. Six rows
  // are required because the edits address rows by index.
  if (!doc.is_object() || !doc["playlist"].is_array() || doc["playlist"].size() != 6) return false;
  edit(doc);
  if (!WriteJsonFile(edited, doc)) return false;
  if (!Ok(p.Request({{"cmd", "load-playlist"}, {"path", edited}}))) return false;
  // Each turn pauses again, since a shot of half a second would otherwise run on to the next. The
  // wanted row is requested only while another one is on screen, so that it is not restarted once
  // it is there.
  for (int n = 0; n < 300; ++n) {
    p.Request({{"cmd", "pause"}});
    const json st = p.Request({{"cmd", "status"}});
    if (Row(st) == row && ready(st)) return true;
    if (Row(st) != row) p.Request({{"cmd", "playlist-play"}, {"index", row}});
  }
  return false;
}

// One stroke in the form that the playlist file stores, placed by the caller in the strokes array
// of a frame. Two points are enough for the frame to count as painted.
json Stroke() {
  return {{"points", json::array({json::array({0.2, 0.2, 1.0}), json::array({0.6, 0.5, 1.0})})},
          {"color", json::array({1.0, 0.0, 0.0, 1.0})},
          {"size", 4.0},
          {"feather", 0.0},
          {"kind", 0},
          {"track", 0}};
}

TEST_F(EssentialLevelE2E, InspectorShowsTheShotsPanelsInPlaceOfTheCompleteOne) {
  auto p = Start("inspector");
  ASSERT_TRUE(p);
  json st = WaitFor(*p, [](const json& s) {
    const json* i = Essential(s, "inspector");
    return i && (*i)["title"].is_array() && (*i)["notes"].is_array();
  });
  const json* i = Essential(st, "inspector");
  ASSERT_NE(i, nullptr) << st["ui_level_ui"].dump();
  // This counts the keys of the whole inspector block, so adding or removing an entry there means
  // changing the number here.
  EXPECT_EQ(i->size(), 40u);
  EXPECT_TRUE((*i)["export"].is_array());
  EXPECT_EQ((*i)["notes_lines"], 1);
  EXPECT_EQ((*i)["paint_overs"], json::array());
  EXPECT_EQ((*i)["guest_notes"], json::array());
  EXPECT_EQ((*i)["publish_label"], "Publish...");
  // The colour section starts folded; no live session runs.
  EXPECT_TRUE((*i)["color_head"].is_array());
  // A folded section reports null for its controls. The notes test opens the same section and
  // waits for these entries to become arrays.
  EXPECT_TRUE((*i)["channels"][0].is_null());
  EXPECT_TRUE((*i)["start_session"].is_array());
  EXPECT_TRUE((*i)["join"].is_array());
  EXPECT_TRUE((*i)["end_session"].is_null());
  EXPECT_TRUE((*i)["chat"].is_null());
  EXPECT_EQ((*i)["avatars"], json::array());
  EXPECT_TRUE((*i)["avatar_menu"].is_null());
  ASSERT_TRUE((*i)["earlier"].is_object());
  EXPECT_EQ((*i)["earlier"]["title"], "Earlier notes");
  // No earlier note's picture is open over the window.
  ASSERT_TRUE(st["ui_level_ui"].contains("earlier_full_picture"));
  EXPECT_TRUE(st["ui_level_ui"]["earlier_full_picture"].is_null());
  EXPECT_EQ((*i)["earlier"]["cards"], json::array());
  // At the complete level the panel shows its complete content again.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "complete"}})));
  // From here on `i` must not be used, since it points into the status that is replaced; the
  // export check looks the inspector up again.
  st = WaitFor(*p, [](const json& s) { return s["ui_level_ui"]["essential"].is_null(); });
  EXPECT_TRUE(st["ui_level_ui"]["essential"].is_null());

  // The export menu opens, with its three entries enabled for six shots.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "essential"}})));
  st = WaitFor(*p, [](const json& s) { return Essential(s, "inspector") != nullptr; });
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "inspector"))["export"]));
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "inspector");
    return x && (*x)["export_menu_open"].get<bool>();
  });
  EXPECT_TRUE((*Essential(st, "inspector"))["export_menu_open"].get<bool>());
}

TEST_F(EssentialLevelE2E, InspectorNotesAreKeptAndItsColourControlsChangeThePicture) {
  const std::string root = Root("inspector-notes");
  auto p = Start("inspector-notes");
  ASSERT_TRUE(p);
  json st = WaitFor(*p, [](const json& s) {
    const json* i = Essential(s, "inspector");
    return i && (*i)["notes"].is_array() && Row(s) == 0;
  });
  ASSERT_NE(Essential(st, "inspector"), nullptr);
  // Typed into the note editor, then the field is left: the shot's note.
  ASSERT_TRUE(HoverThenClick(*p, (*Essential(st, "inspector"))["notes"]));
  const long long at = p->Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  p->RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + 3; }, 10);
  ASSERT_TRUE(p->TypeText("Softer key light"));
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "inspector"))["title"]));
  json doc;
  // The note is checked through the saved file, not the status. It may reach the playlist some
  // frames after the field is left, so the file is saved again and read until the text appears.
  for (int n = 0; n < 100; ++n) {
    ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", root + "/notes.vpl"}})));
    doc = ReadJsonFile(root + "/notes.vpl");
    if (doc.is_object() && doc["playlist"][0].value("notes", "") == "Softer key light") break;
    p->Request({{"cmd", "status"}});
  }
  EXPECT_EQ(doc["playlist"][0].value("notes", ""), "Softer key light");
  // The default "x" differs from the expected empty text, so a missing notes field would fail as
  // well.
  EXPECT_EQ(doc["playlist"][1].value("notes", "x"), "") << "only the shot on screen took the note";

  // The colour section: the red channel alone turns the blue picture grey.
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "inspector"))["color_head"]));
  st = WaitFor(*p, [](const json& s) {
    const json* i = Essential(s, "inspector");
    return i && (*i)["channels"][1].is_array() && (*i)["reset"].is_array() && (*i)["color_space"].is_array();
  });
  const json* i = Essential(st, "inspector");
  ASSERT_TRUE(i && (*i)["channels"][1].is_array()) << st["ui_level_ui"].dump();
  const auto corner = [&](e2e::Rgb& out) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (!p->ReadViewer(w, h, rgb)) return false;
    // The picture's top-left part is the clip's flat blue.
    const int frame_code = e2e::FrameCodeOnScreen(rgb, w, h);
    (void)frame_code;
    // One sample at the middle of the width and a third of the way down: for a viewer 600 high, y
    // = 300 - 100 = 200. The code boxes start at 76 of the clip's 190 rows, a tenth of its height
    // above the centre, so in a centred, fitted picture the sample lies above them on the flat
    // background.
    out = p->WindowPixel(rgb, w, w / 2, h / 2 - h / 6);
    return true;
  };
  e2e::Rgb before, after;
  ASSERT_TRUE(corner(before));
  // The clip's colour has red 32 and blue 160, a gap of 128, so a margin of 60 leaves room for
  // encoding and colour conversion.
  EXPECT_GT(before.b, before.r + 60) << e2e::Text(before);
  ASSERT_TRUE(p->InjectClickRect((*i)["channels"][1]));
  bool grey = false;
  for (int n = 0; n < 200 && !grey; ++n) {
    p->Request({{"cmd", "status"}});
    // Grey means that the three channels nearly agree; a spread below 16 is accepted. The sample
    // is repeated because the click shows only once a new picture has been drawn, and `after` is
    // read only when the read-back worked.
    grey = corner(after) && std::abs(after.r - after.b) < 16 && std::abs(after.g - after.b) < 16;
  }
  EXPECT_TRUE(grey) << e2e::Text(after);
  // Button 0 restores all channels. `i` is still valid here, as `st` has not been assigned since
  // it was looked up.
  ASSERT_TRUE(p->InjectClickRect((*i)["channels"][0]));
  bool blue = false;
  for (int n = 0; n < 200 && !blue; ++n) {
    p->Request({{"cmd", "status"}});
    blue = corner(after) && after.b > after.r + 60;
  }
  EXPECT_TRUE(blue) << e2e::Text(after);

  // "Reset" undoes a grade set from outside.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-exposure"}, {"value", 1.5}})));
  st = WaitFor(*p, [](const json& s) { return s["color"].value("exposure", 0.0) > 1.4; });
  ASSERT_GT(st["color"].value("exposure", 0.0), 1.4);
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "inspector"))["reset"]));
  // The default of 9.0 keeps a missing exposure field from passing as zero.
  st = WaitFor(*p, [](const json& s) { return std::abs(s["color"].value("exposure", 9.0)) < 1e-6; });
  EXPECT_NEAR(st["color"].value("exposure", 9.0), 0.0, 1e-6);
}

TEST_F(EssentialLevelE2E, InspectorPaintOversGoToTheirFrameAndCanBeDeleted) {
  const std::string root = Root("inspector-paint");
  auto p = Start("inspector-paint");
  ASSERT_TRUE(p);
  ASSERT_TRUE(LoadEditedPlaylist(*p, root, [](json& doc) {
    // Annotations are keyed by the frame number as text. Frames 3 and 7 carry a stroke and frame 9
    // an empty list, so exactly two tiles are expected: a frame without strokes gets none.
    doc["playlist"][0]["annotations"] = {{"3", {{"strokes", json::array({Stroke()})}}},
                                         {"7", {{"strokes", json::array({Stroke()})}}},
                                         {"9", {{"strokes", json::array()}}}};
  }, 0, [](const json& s) {
    const json* i = Essential(s, "inspector");
    return i && (*i)["paint_overs"].size() == 2;
  }));
  json st = WaitFor(*p, [](const json& s) {
    const json* i = Essential(s, "inspector");
    return i && Row(s) == 0 && (*i)["paint_overs"].size() == 2;
  });
  const json* i = Essential(st, "inspector");
  ASSERT_TRUE(i && (*i)["paint_overs"].size() == 2) << st["ui_level_ui"].dump();
  EXPECT_EQ((*i)["paint_over_crosses_shown"], 2);
  // The second tile is frame 7: the playhead goes there and shows it.
  ASSERT_TRUE(p->InjectClickRect((*i)["paint_overs"][1]));
  st = WaitFor(*p, [](const json& s) { return Frame(s) == 7; });
  EXPECT_EQ(Frame(st), 7);
  EXPECT_TRUE(e2e::ShowsFrameCode(*p, 7, 20));
  // Deleting the first one leaves frame 7's alone, in the saved file too.
  // The column may scroll to the tile clicked: wait until it stays put.
  json tiles, last;
  // `last` begins as null, so the crosses must be equal in two statuses before the loop ends. The
  // block is copied into `tiles` because `st` is replaced on every turn.
  for (int n = 0; n < 100; ++n) {
    st = p->Request({{"cmd", "status"}});
    const json* x = Essential(st, "inspector");
    if (x) tiles = *x;
    if (x && tiles["paint_over_crosses"].size() == 2 && tiles["paint_over_crosses"] == last) break;
    if (x) last = tiles["paint_over_crosses"];
  }
  ASSERT_EQ(tiles["paint_over_crosses"].size(), 2u) << st["ui_level_ui"].dump();
  // With the pointer resting on the cross, its rectangle is read again.
  {
    const json& c = tiles["paint_over_crosses"][0];
    ASSERT_TRUE(Ok(p->DebugMouse({{"x", 0.5 * (c[0].get<double>() + c[2].get<double>())},
                                  {"y", 0.5 * (c[1].get<double>() + c[3].get<double>())}})));
    const long long at = p->Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
    // Three more frames are drawn with the pointer at rest before the rectangles are read again.
    // `c` refers into `tiles` and is not used after this point, where `tiles` is replaced.
    st = WaitFor(*p, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + 3; }, 10);
    tiles = *Essential(st, "inspector");
  }
  ASSERT_TRUE(p->InjectClickRect(tiles["paint_over_crosses"][0]));
  st = WaitFor(*p, [](const json& s) {
    const json* x = Essential(s, "inspector");
    return x && (*x)["paint_overs"].size() == 1;
  });
  ASSERT_EQ((*Essential(st, "inspector"))["paint_overs"].size(), 1u) << tiles["paint_overs"].dump() << tiles["paint_over_crosses"].dump();
  ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", root + "/after.vpl"}})));
  const json doc = ReadJsonFile(root + "/after.vpl");
  const json& a = doc["playlist"][0]["annotations"];
  // Either form of deletion is accepted, the frame's entry gone or its list of strokes empty. The
  // entry is read only once it is known to exist.
  EXPECT_TRUE(!a.contains("3") || a["3"]["strokes"].empty()) << a.dump();
  EXPECT_EQ(a["7"]["strokes"].size(), 1u) << a.dump();
}

TEST_F(EssentialLevelE2E, FinishReviewSavesEveryDecisionAndOffersTheNotes) {
  const std::string root = Root("finish");
  auto p = Start("finish");
  ASSERT_TRUE(p);
  // Every shot decided, the last one Not Approved.
  ASSERT_TRUE(LoadEditedPlaylist(*p, root, [](json& doc) {
    // In the file 1 is Approved and 2 is Not Approved. Rows 0 to 4 get 1 and row 5 gets 2, so the
    // wait for a single not_approved shot shows that the edited file has been taken in.
    for (int r = 0; r < 6; ++r) doc["playlist"][r]["status"] = r == 5 ? 2 : 1;
  }, 5, [](const json& s) { return Segment(s, "not_approved").value("count", 0) == 1; }));
  json st = WaitFor(*p, [](const json& s) {
    const json* r = Essential(s, "status_row");
    return r && Row(s) == 5 && (*r)["next_label"] == "Finish Review" &&
           s["ui_level_ui"]["finish_review"]["banner"].is_object();
  });
  ASSERT_TRUE(Essential(st, "status_row")) << st["ui_level_ui"].dump();
  EXPECT_EQ((*Essential(st, "status_row"))["next_label"], "Finish Review");
  EXPECT_EQ(st["ui_level_ui"]["finish_review"]["stage"], "idle");
  ASSERT_TRUE(st["ui_level_ui"]["finish_review"]["banner"].is_object());
  // The last shot changes its mind, then the review is finished.
  ASSERT_TRUE(p->InjectClickRect(Segment(st, "approved")["rect"]));
  st = WaitFor(*p, [](const json& s) {
    const json* r = Essential(s, "status_row");
    return r && (*r)["lit"] == "approved";
  });
  // The same button that moves to the next shot now finishes the review, because its label has
  // changed.
  ASSERT_TRUE(p->InjectClickRect((*Essential(st, "status_row"))["next_shot"]));
  // The stage alone is not enough: the window must be up and the save reported, since its buttons
  // and the saved file are checked next.
  st = WaitFor(*p, [](const json& s) {
    const json& f = s["ui_level_ui"]["finish_review"];
    return f["stage"] == "export_offer" && f["saved"].get<bool>() && f["window"].is_object();
  });
  // Refers into `st`, so it is valid only until the last wait of this test assigns a new status.
  const json& f = st["ui_level_ui"]["finish_review"];
  ASSERT_EQ(f["stage"], "export_offer") << f.dump();
  EXPECT_EQ(f["window"]["text"], "Review saved. Export the review notes?");
  for (const char* b : {"PDF", "CSV", "HTML", "Not Now"}) EXPECT_TRUE(f["window"]["buttons"].contains(b)) << b;
  EXPECT_TRUE(f["banner"].is_null()) << "the banner steps aside while the review is finished";
  const json ev = p->WaitEvent([](const json& e) { return e.value("event", "") == "review-finished"; }, 10);
  // The default is the opposite of what is expected, so an event without the field fails the
  // check.
  EXPECT_EQ(ev.value("published", true), false) << ev.dump();
  // The playlist file holds every decision, the last one's change too.
  const json doc = ReadJsonFile(root + "/edited.vpl");
  ASSERT_TRUE(doc.is_object());
  for (int r = 0; r < 6; ++r) EXPECT_EQ(doc["playlist"][r].value("status", -1), 1) << r;

  // The window settles where it is centred before its button is clicked.
  json not_now, last;
  // The button's place is taken only when two statuses in a row agree on it. A button that is not
  // listed reads as null and cannot end the loop.
  for (int n = 0; n < 100; ++n) {
    const json s = p->Request({{"cmd", "status"}});
    not_now = s["ui_level_ui"]["finish_review"]["window"]["buttons"].value("Not Now", json());
    if (not_now.is_array() && not_now == last) break;
    last = not_now;
  }
  ASSERT_TRUE(HoverThenClick(*p, not_now));
  st = WaitFor(*p, [](const json& s) {
    const json& x = s["ui_level_ui"]["finish_review"];
    return x["stage"] == "idle" && x["window"].is_null();
  });
  EXPECT_EQ(st["ui_level_ui"]["finish_review"]["stage"], "idle");
  EXPECT_TRUE(st["ui_level_ui"]["finish_review"]["window"].is_null());
}


// With no media the transport's counter has no position to show: it reads
// 0 / 0 at time zero, not the first number of a shot that is not there.
TEST(EssentialTransportE2E, CounterWithoutMediaReadsZero) {
  // A plain test without the fixture, as it needs no clips; it therefore clears its own directory
  // before starting the player.
  const std::string root = Root("no-media");
  fs::remove_all(root);
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}}).value("value", ""), "essential");
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json* t = Essential(s, "transport");
    return t && (*t)["counter"].is_array();
  }, 20);
  const json* t = Essential(st, "transport");
  ASSERT_NE(t, nullptr) << st["ui_level_ui"].dump();
  EXPECT_EQ((*t).value("number_text", ""), "0") << t->dump();
  EXPECT_EQ((*t).value("timecode_text", ""), "00:00:00:00") << t->dump();
  EXPECT_TRUE(st["playlist"].empty());
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
}

}  // namespace

// A taller Essential timeline gives its height to the strip's thumbnail band:
// the strip holds the shot's pictures instead of standing as an empty slab.
TEST_F(EssentialLevelE2E, ATallerTimelineFillsTheStripWithTheShotsThumbnails) {
  auto p = Start("thumbband");
  ASSERT_TRUE(p);
  json w = p->RequestUntil({{"cmd", "windows"}}, [](const json& r) {
    return r.contains("dock") && r["dock"]["regions"]["bottom"].is_object() && r["dock"]["regions"]["centre"].is_object();
  }, 20);
  const json centre = w["dock"]["regions"]["centre"], bottom = w["dock"]["regions"]["bottom"];
  ASSERT_TRUE(bottom.is_object()) << w["dock"].dump();
  // Aims at the border between the two regions by taking the mean of the centre's lower edge and
  // the bottom's upper edge: edges at 740 and 746 give 743.
  const double split_y = 0.5 * (centre.value("y", 0.0) + centre.value("h", 0.0) + bottom.value("y", 0.0));
  const double mid_x = centre.value("x", 0.0) + centre.value("w", 0.0) / 2;
  const double before_h = bottom.value("h", 0.0);
  // Dragging the border up by 160 gives that height to the bottom region. The wait asks for more
  // than 100, which leaves room for a minimum size or rounding.
  ASSERT_TRUE(p->DragWindow(int(mid_x), int(split_y), int(mid_x), int(split_y - 160)));
  w = p->RequestUntil({{"cmd", "windows"}}, [before_h](const json& r) {
    return r["dock"]["regions"]["bottom"].value("h", 0.0) > before_h + 100;
  }, 20);
  ASSERT_GT(w["dock"]["regions"]["bottom"].value("h", 0.0), before_h + 100) << w["dock"].dump();

  // The strip must have been fitted to its new height and at least one thumbnail must hold a
  // picture, so a band laid out but still empty does not end the wait.
  const json st = WaitFor(*p, [](const json& s) {
    const json* t = Essential(s, "transport");
    const json a = s["timeline_ui"]["strips"]["a"];
    return t && (*t).value("strip_fitted", false) && (*t).value("thumbnails_drawn", false) && a.is_object() &&
           a.value("with_picture", 0) > 0;
  });
  const json* t = Essential(st, "transport");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE((*t).value("strip_fitted", false)) << t->dump();
  const json bar = (*t)["bar"], strip = st["timeline_ui"]["strips"]["a"];
  ASSERT_TRUE(strip.is_object()) << st["timeline_ui"]["strips"].dump();
  EXPECT_GT(strip.value("with_picture", 0), 0) << strip.dump();
  // The thumbnails fill the strip's band, now well over its fixed 10 px.
  const json r = strip["rect"];
  // Index 3 minus index 1 is the height of the band. The next two checks compare its top and
  // bottom with the transport bar, so the band has to fill the bar and not merely be tall.
  EXPECT_GT(r[3].get<double>() - r[1].get<double>(), 60.0) << strip.dump() << " bar " << bar.dump();
  EXPECT_NEAR(r[1].get<double>(), bar[1].get<double>(), 1.0) << strip.dump() << " bar " << bar.dump();
  EXPECT_NEAR(r[3].get<double>(), bar[3].get<double>(), 1.0);
}
