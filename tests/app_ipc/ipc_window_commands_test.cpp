// The window, track-B, start-frame, system-info and screenshot commands
// driven through the request pump, with the interface, track B and the
// decoder replaced by recorded fakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "app/ipc/ipc_info_commands.h"
#include "app/ipc/ipc_media_commands.h"
#include "app/ipc/ipc_screenshot_command.h"
#include "app/ipc/ipc_track_b_commands.h"
#include "app/ipc/ipc_window_commands.h"
#include "app/automation_test_support.h"

using nlohmann::json;

namespace {

// Each service lambda captures this and reads the members below when a command runs, so a test
// steers later replies by changing a member after SetUp has registered the handlers.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    automation_test::CaptureLog();
    WindowCommandServices w;
    w.copies = &copies_;
    // PanelWindowFacts{} passes no facts about the panel's own window, so a new copy is placed
    // from the monitor rectangle alone. The monitor is read on each request, so a changed monitor_
    // affects only copies opened afterwards.
    w.open_copy = [this](DockView view) {
      return OpenViewCopyIn(copies_, view, 1.0f, monitor_, PanelWindowFacts{});
    };
    // Only the timeline can be on screen, and only while timeline_shown_ is set. On false the rect
    // is left untouched, so it has meaning only together with a true result.
    w.original_on_screen = [this](DockView view, WindowRect& rect) {
      if (view != DockView::Timeline || !timeline_shown_) return false;
      rect = {10, 600, 1200, 300};
      return true;
    };
    w.copies_now = [this] {
      std::vector<ViewCopyFacts> out;
      for (const ViewCopy& c : copies_.copies()) {
        ViewCopyFacts f;
        f.copy = c;
        f.name = ViewCopyWindowName(c.view, c.number);
        f.rect = c.rect;
        // A copy counts as drawn once its placement is no longer pending. Nothing draws here, so a
        // test clears place_pending itself to get a drawn copy.
        f.drawn = !c.place_pending;
        out.push_back(f);
      }
      return out;
    };
    w.popups = [] { return std::vector<UiPopupFacts>{{"##resume", true, {1, 2, 3, 4}}}; };
    w.hovered = [] { return UiHovered{"Console (Copy 1)", 77, true}; };
    w.frame = [] { return std::int64_t{1234}; };
    w.monitor = [this] { return monitor_; };
    w.dpi_scale = [] { return 1.5f; };
    w.notices = [] { return NoticesWindowJson(); };
    RegisterWindowCommands(handlers_, w);

    TrackBCommandServices b;
    // The call is recorded before the clip changes, so calls_ holds the order of puts and clears
    // that reached track B. A request refused earlier leaves no entry.
    b.put_on_b = [this](const std::string& path) {
      calls_.push_back("put " + path);
      b_clip_ = path;
    };
    b.holds_clip = [this] { return !b_clip_.empty(); };
    b.clear_b = [this] {
      calls_.push_back("clear");
      b_clip_.clear();
      // The fake drops the pin together with the clip, so pinned_ reads false after a successful
      // clear.
      pinned_ = false;
    };
    // The handlers get the address of the fixture's own flag, so a pin command's effect can be
    // read straight from pinned_ without another request.
    b.pinned = &pinned_;
    RegisterTrackBCommands(handlers_, b);

    MediaCommandServices m;
    // With no shot on screen the setter returns false before touching start_, so a refused request
    // leaves the earlier start in place.
    m.set_start = [this](std::int32_t v) {
      if (!shot_on_screen_) return false;
      start_ = v;
      return true;
    };
    m.current_start = [this] { return start_; };
    RegisterMediaCommands(handlers_, m);

    RegisterInfoCommands(handlers_, [] {
      SystemInfo info;
      info.version = "9.9";
      info.cpu_cores = 3;
      return info;
    });

    ScreenshotServices s;
    s.current_row = [this] { return row_; };
    s.row_count = [this] { return rows_; };
    s.current_frame = [] { return 7; };
    s.decode = [this](std::int32_t row, std::int32_t frame) {
      calls_.push_back("decode " + std::to_string(row) + " " + std::to_string(frame));
      ScreenshotFrame f;
      // Frames above 9 come back without ok set, which stands for a failed decode. A negative
      // frame passes this test, so its refusal has to come from the command and not from the fake.
      if (frame > 9) return f;
      // 2 x 1: a red pixel, then a blue one.
      f.ok = true;
      f.width = 2;
      f.height = 1;
      // Four values per pixel in RGBA order: 2 x 1 x 4 = 8 values, both pixels opaque.
      f.rgba = {1, 0, 0, 1, 0, 0, 1, 1};
      return f;
    };
    s.look = [this] {
      FrameRowLook look;
      look.flip_h = flip_h_;
      return look;
    };
    s.view_lut = [this]() -> const CubeLut* { return lut_on_ ? &lut_ : nullptr; };
    // The pixels are left alone. The fake just reports two annotations burnt in and whether a font
    // was missing, so tests of these reply fields depend on no text drawing.
    s.flatten_annotations = [this](std::vector<std::uint8_t>&, int, int, std::int32_t, bool, bool) {
      return ScreenshotBurnIn{2, missing_font_};
    };
    RegisterScreenshotCommand(handlers_, s);
  }
  void TearDown() override { automation_test::StopCapturingLog(); }

  // Runs one request through the whole pump: submit, serve, take the replies. Exactly one reply is
  // expected. EXPECT is used because ASSERT cannot return from a function with a value, so a lost
  // reply yields a null json and the caller's comparison fails too.
  json Ask(const json& request) {
    server_.SubmitConsoleRequest(request.dump());
    ServeIpcRequests(server_, handlers_);
    const auto replies = server_.TakeConsoleReplies();
    EXPECT_EQ(replies.size(), 1u) << request.dump();
    return replies.empty() ? json() : json::parse(replies.back());
  }
  // Returns the reply's raw text for tests that pin the exact member order. Parsing would lose
  // that order, since json objects compare equal whatever order their members were written in.
  std::string AskText(const json& request) {
    server_.SubmitConsoleRequest(request.dump());
    ServeIpcRequests(server_, handlers_);
    const auto replies = server_.TakeConsoleReplies();
    return replies.empty() ? std::string() : replies.back();
  }

  IPCServer server_;
  IpcCommandHandlers handlers_;
  ViewCopySet copies_;
  WindowRect monitor_{0, 0, 1920, 1080};
  bool timeline_shown_ = false;
  std::vector<std::string> calls_;
  // Empty means track B holds no clip; holds_clip tests nothing else.
  std::string b_clip_;
  std::atomic<bool> pinned_{false};
  bool shot_on_screen_ = true;
  // -1 means the shot has no start of its own, which is also what a negative set-start value is
  // turned into.
  std::int32_t start_ = -1;
  std::int32_t row_ = 0;
  std::int32_t rows_ = 1;
  bool flip_h_ = false;
  bool missing_font_ = false;
  CubeLut lut_;
  bool lut_on_ = false;
};

// Copies are numbered per view from 1, with at most four open at a time.
TEST_F(Commands, NewWindowRefusalsAndNumbers) {
  EXPECT_EQ(Ask({{"cmd", "new-window"}, {"view", "media"}})["reason"],
            "view must be one of: media-session, inspector, timeline, contact-sheet, review-session, session-review, "
            "chat, console, viewport");
  // rfind with position 0 can match only at the start, so a result of 0 means the reason begins
  // with this text.
  EXPECT_EQ(Ask({{"cmd", "new-window"}, {"view", 3}})["reason"].get<std::string>().rfind("view must be one of: ", 0),
            0u)
      << "a view that is not a string reads as empty";
  EXPECT_EQ(Ask({{"cmd", "new-window"}})["status"], "error");
  // "viewport" is a known key and appears in the list above, yet it is refused with a reason of
  // its own and not as an unknown view.
  EXPECT_EQ(Ask({{"cmd", "new-window"}, {"view", "viewport"}})["reason"],
            "the viewer has no copy: it is the one picture the player renders, with its own pan, zoom, paint tools "
            "and drop target");
  for (int n = 1; n <= 4; ++n) {
    const json r = Ask({{"cmd", "new-window"}, {"view", "console"}});
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r["number"], n);
    EXPECT_EQ(r["view"], "console");
    EXPECT_EQ(r["name"], "Console (Copy " + std::to_string(n) + ")");
  }
  const json fifth = Ask({{"cmd", "new-window"}, {"view", "console"}});
  EXPECT_EQ(fifth, json::parse(R"J({"cmd":"new-window","reason":"this view already has 4 copies open","status":"error"})J"));
  EXPECT_EQ(Ask({{"cmd", "close-window"}, {"name", "Console (Copy 2)"}}),
            json::parse(R"J({"cmd":"close-window","name":"Console (Copy 2)","status":"ok"})J"));
  const json again = Ask({{"cmd", "new-window"}, {"view", "console"}});
  // Copies 1, 3 and 4 are still open, so the new one takes the freed number 2 and does not go on
  // to 5.
  EXPECT_EQ(again["number"], 2);
  // The first copy of a hidden panel is centred at its default size.
  const json first = Ask({{"cmd", "new-window"}, {"view", "chat"}});
  // In the 1920 x 1080 monitor a 350 x 450 window is centred at x = (1920 - 350) / 2 = 785 and y =
  // (1080 - 450) / 2 = 315.
  EXPECT_EQ(first["rect"], json::parse(R"J({"x":785.0,"y":315.0,"w":350.0,"h":450.0})J"));
}

TEST_F(Commands, CloseWindow) {
  // Closing all with nothing open is a success that reports 0, while closing by a name that
  // matches nothing is an error.
  EXPECT_EQ(Ask({{"cmd", "close-window"}, {"all", true}}),
            json::parse(R"J({"closed":0,"cmd":"close-window","status":"ok"})J"));
  Ask({{"cmd", "new-window"}, {"view", "timeline"}});
  Ask({{"cmd", "new-window"}, {"view", "chat"}});
  const json refused = json::parse(R"J({"cmd":"close-window","reason":"no copy open by that name (windows lists them)","status":"error"})J");
  // Only copy 1 of the chat is open, so number 2 matches nothing. The view key "chat" on the next
  // line fails as well, because the match is on the window name.
  EXPECT_EQ(Ask({{"cmd", "close-window"}, {"name", "Chat & Comms (Copy 2)"}}), refused);
  EXPECT_EQ(Ask({{"cmd", "close-window"}, {"name", "chat"}}), refused);
  EXPECT_EQ(Ask({{"cmd", "close-window"}}), refused);
  EXPECT_EQ(Ask({{"cmd", "close-window"}, {"all", false}, {"name", "Chat & Comms (Copy 1)"}})["status"], "ok");
  EXPECT_EQ(copies_.copies().size(), 1u);
  EXPECT_EQ(Ask({{"cmd", "close-window"}, {"all", "yes"}, {"name", "Timeline & Version Board (Copy 1)"}})["status"],
            "ok")
      << "\"all\" that is not true falls back to the name";
  EXPECT_TRUE(copies_.copies().empty());
}

TEST_F(Commands, WindowsListsEveryViewAndCopy) {
  timeline_shown_ = true;
  Ask({{"cmd", "new-window"}, {"view", "console"}});
  // The console copy was placed in the larger monitor and keeps that place. Chat is opened after
  // the change, and its 350 x 450 window fits in 800 x 600, so the two copies differ in
  // inside_monitor.
  monitor_ = {0, 0, 800, 600};  // the copy no longer fits inside
  Ask({{"cmd", "new-window"}, {"view", "chat"}});
  // Only the console copy is marked as placed; chat stays pending, so the reply has one drawn and
  // one undrawn copy.
  copies_.Find(DockView::Console, 1)->place_pending = false;
  const json r = Ask({{"cmd", "windows"}});
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["max_copies_per_view"], 4);
  EXPECT_FLOAT_EQ(r["dpi_scale"].get<float>(), 1.5f);
  EXPECT_EQ(r["monitor"], json::parse(R"J({"x":0.0,"y":0.0,"w":800.0,"h":600.0})J"));
  // ASSERT stops the test here on a wrong size, since the loop below indexes all nine entries.
  ASSERT_EQ(r["views"].size(), 9u);
  const char* keys[] = {"media-session", "inspector", "timeline", "contact-sheet", "review-session",
                        "session-review", "chat", "console", "viewport"};
  for (size_t i = 0; i < 9; ++i) {
    const json& v = r["views"][i];
    EXPECT_EQ(v["view"], keys[i]);
    // Index 8 is the viewport, the one view that cannot be copied. Index 2 is the timeline, the
    // one view on screen and so the one with a rect; the others report null.
    EXPECT_EQ(v["duplicable"], i != 8);
    EXPECT_EQ(v["on_screen"], i == 2);
    EXPECT_EQ(v["rect"].is_null(), i != 2) << keys[i];
    EXPECT_EQ(v["copies"], (i == 6 || i == 7) ? 1 : 0) << keys[i];
  }
  EXPECT_EQ(r["views"][2]["title"], "Timeline & Version Board");
  EXPECT_EQ(r["views"][2]["rect"], json::parse(R"J({"x":10.0,"y":600.0,"w":1200.0,"h":300.0})J"));
  ASSERT_EQ(r["copies"].size(), 2u);
  // The copies are listed in the order they were opened, console before chat, although chat comes
  // earlier in the list of views.
  EXPECT_EQ(r["copies"][0]["name"], "Console (Copy 1)");
  EXPECT_EQ(r["copies"][0]["drawn"], true);
  EXPECT_EQ(r["copies"][0]["inside_monitor"], false) << "placed in the 1920 x 1080 area";
  EXPECT_EQ(r["copies"][1]["view"], "chat");
  EXPECT_EQ(r["copies"][1]["drawn"], false);
  EXPECT_EQ(r["copies"][1]["inside_monitor"], true);
  EXPECT_EQ(r["popups"], json::parse(R"J([{"drawn":true,"name":"##resume","rect":{"h":4.0,"w":3.0,"x":1.0,"y":2.0}}])J"));
  EXPECT_EQ(r["hovered"], json::parse(R"J({"id":77,"window":"Console (Copy 1)","wheel_ready":true})J"));
  EXPECT_EQ(r["frame"], 1234);
  EXPECT_EQ(r["notices"]["title"], "Third-Party Notices");
}

TEST_F(Commands, TrackB) {
  // Taking the pin off an empty track is accepted, but putting it on needs a clip.
  EXPECT_EQ(Ask({{"cmd", "pin-track-b"}, {"value", false}}),
            json::parse(R"J({"cmd":"pin-track-b","status":"ok","value":false})J"));
  EXPECT_EQ(Ask({{"cmd", "pin-track-b"}, {"value", true}})["reason"], "track B is empty");
  // Only a JSON boolean counts: the number 1, the text "true" and an absent value all get the same
  // refusal.
  for (const json& bad : {json{{"cmd", "pin-track-b"}, {"value", 1}}, json{{"cmd", "pin-track-b"}},
                          json{{"cmd", "pin-track-b"}, {"value", "true"}}})
    EXPECT_EQ(Ask(bad)["reason"], "value must be true or false") << bad.dump();
  EXPECT_EQ(Ask({{"cmd", "clear-track-b"}}), json::parse(R"J({"cleared":false,"cmd":"clear-track-b","status":"ok"})J"));
  EXPECT_TRUE(calls_.empty()) << "nothing to clear";

  // A missing path gets the missing-field reply, a path of another type the failure reply.
  const json missing = Ask({{"cmd", "set-track-b"}});
  EXPECT_EQ(missing["status"], "error");
  EXPECT_NE(missing["reason"].get<std::string>().find("required field is missing"), std::string::npos);
  const json wrong = Ask({{"cmd", "set-track-b"}, {"path", 5}});
  EXPECT_NE(wrong["reason"].get<std::string>().find("failed"), std::string::npos);
  EXPECT_TRUE(calls_.empty());

  EXPECT_EQ(AskText({{"cmd", "set-track-b"}, {"path", "/shots/b.mov"}}), R"J({"status":"ok","cmd":"set-track-b"})J");
  EXPECT_EQ(Ask({{"cmd", "pin-track-b"}, {"value", true}})["value"], true);
  EXPECT_TRUE(pinned_.load());
  EXPECT_EQ(automation_test::LogLinesWith("[A/B] track B pinned (IPC)").size(), 1u);
  EXPECT_EQ(Ask({{"cmd", "clear-track-b"}})["cleared"], true);
  // The first clear-track-b found no clip and the two bad set-track-b requests were refused, so
  // just one put and one clear reached track B.
  EXPECT_EQ(calls_, (std::vector<std::string>{"put /shots/b.mov", "clear"}));
  EXPECT_FALSE(pinned_.load());
  EXPECT_EQ(automation_test::LogLinesWith("[A/B] track B cleared (IPC)").size(), 1u);
}

// 10000000 is the highest accepted value and any negative integer becomes -1. 18446744073709551615
// must be refused as too large: read as a signed 64-bit number it would be -1 and look like a
// request to remove the start. 12.0 is refused although it is whole, because JSON holds it as a
// floating-point number.
TEST_F(Commands, StartFrameValues) {
  const struct {
    const char* request;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {R"J({"value":0})J", true, 0},          {R"J({"value":1001})J", true, 1001},
      {R"J({"value":10000000})J", true, 10000000}, {R"J({"value":-7})J", true, -1},
      {R"J({"value":-9223372036854775807})J", true, -1},
      {R"J({"value":10000001})J", false, 0},  {R"J({"value":18446744073709551615})J", false, 0},
      {R"J({"value":12.5})J", false, 0},      {R"J({"value":12.0})J", false, 0},
      {R"J({"value":"12"})J", false, 0},      {R"J({"value":true})J", false, 0},
      {R"J({})J", false, 0},                  {R"J([1])J", false, 0},
  };
  for (const auto& k : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(IpcStartFrameValue(json::parse(k.request), v), k.ok) << k.request;
    // On a refusal only the return value is checked; the test makes no claim about what v holds
    // then.
    if (k.ok) {
      EXPECT_EQ(v, k.value) << k.request;
    }
  }
}

TEST_F(Commands, SetStart) {
  EXPECT_EQ(Ask({{"cmd", "set-start"}, {"value", 12.5}})["reason"],
            "value: an integer up to 10000000 (a negative one takes the shot's start away)");
  // A missing value and one just past the limit get the same reason, so it is enough to compare
  // the two replies.
  EXPECT_EQ(Ask({{"cmd", "set-start"}})["reason"], Ask({{"cmd", "set-start"}, {"value", 10000001}})["reason"]);
  EXPECT_EQ(Ask({{"cmd", "set-start"}, {"value", 1001}}),
            json::parse(R"J({"cmd":"set-start","start_frame":1001,"status":"ok"})J"));
  EXPECT_EQ(Ask({{"cmd", "set-start"}, {"value", -7}})["start_frame"], -1);
  shot_on_screen_ = false;
  EXPECT_EQ(Ask({{"cmd", "set-start"}, {"value", 5}})["reason"], "no shot on screen");
  // Still -1 from the -7 request: the refused 5 was not stored.
  EXPECT_EQ(start_, -1);
}

TEST_F(Commands, SystemInfoIsTheWholeReply) {
  SystemInfo info;
  info.version = "9.9";
  info.cpu_cores = 3;
  // The reply equals what SystemInfoJson makes of the same two fields, with nothing added by the
  // command.
  EXPECT_EQ(Ask({{"cmd", "system-info"}}), SystemInfoJson(info));
}

TEST_F(Commands, ScreenshotRefusals) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/screenshot-cmd";
  // Files left by an earlier run are removed, so the check at the end shows that none of these
  // refusals wrote a picture.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(AskText({{"cmd", "screenshot"}}), R"J({"status":"error","cmd":"screenshot","reason":"missing 'output' field"})J");
  rows_ = 0;
  row_ = -1;
  EXPECT_EQ(AskText({{"cmd", "screenshot"}, {"output", dir + "/a.png"}, {"track", 1}}),
            R"J({"status":"error","cmd":"screenshot","reason":"track B is not yet supported"})J")
      << "track B is refused before the playlist is looked at";
  EXPECT_EQ(AskText({{"cmd", "screenshot"}, {"output", dir + "/a.png"}}),
            R"J({"status":"error","cmd":"screenshot","reason":"no active playlist item"})J");
  // With two rows the valid indexes are 0 and 1, so 2 is just past the end and is refused like -1.
  rows_ = 2;
  row_ = 2;
  EXPECT_EQ(AskText({{"cmd", "screenshot"}, {"output", dir + "/a.png"}}),
            R"J({"status":"error","cmd":"screenshot","reason":"no active playlist item"})J");
  row_ = 1;
  EXPECT_EQ(Ask({{"cmd", "screenshot"}, {"output", dir + "/a.png"}, {"frame", 12}}),
            json::parse(R"J({"cmd":"screenshot","frame":12,"reason":"failed to decode frame","status":"error"})J"));
  EXPECT_EQ(Ask({{"cmd", "screenshot"}, {"output", dir + "/a.png"}, {"frame", -3}})["reason"], "failed to decode frame");
  // /dev/full is a device and not a directory, so no file can be created under it whatever rights
  // the test runs with. The current frame 7 decodes, so the request gets as far as writing.
  EXPECT_EQ(Ask({{"cmd", "screenshot"}, {"output", "/dev/full/a.png"}}),
            json::parse(R"J({"cmd":"screenshot","output":"/dev/full/a.png","reason":"failed to write PNG file","status":"error"})J"));
  EXPECT_EQ(Ask({{"cmd", "screenshot"}, {"output", 7}})["reason"].get<std::string>().find("failed"), 11u)
      << "an output of another type fails the command";
  EXPECT_FALSE(std::filesystem::exists(dir + "/a.png"));
}

TEST_F(Commands, ScreenshotWritesTheProcessedFrame) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/screenshot-cmd-ok/deeper";
  // The parent goes too, so both directory levels are absent when the request comes and the
  // command has to create them.
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
  row_ = 0;
  flip_h_ = true;
  const json r = Ask({{"cmd", "screenshot"}, {"output", dir + "/shot.png"}});
  // The directory is pasted into the JSON text unescaped, so it must hold no quote or backslash.
  EXPECT_EQ(r, json::parse(R"J({"cmd":"screenshot","frame":7,"height":1,"output":")J" + dir +
                           R"J(/shot.png","status":"ok","width":2})J"))
      << "the current frame, and no \"annotations\" unless asked";
  EXPECT_EQ(calls_, (std::vector<std::string>{"decode 0 7"}));
  // Read back: the flip put the blue pixel first.
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels in memory, while n reports how many the file itself
  // has, so n == 4 shows that the PNG was written with alpha.
  unsigned char* px = stbi_load((dir + "/shot.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(n, 4);
  // Index 0 is the first pixel's red and 2 its blue; 4 and 6 are the same for the second pixel.
  // The bounds leave room for the colour processing on the way, and alpha must be exactly 255.
  EXPECT_LT(px[0], 40);
  EXPECT_GT(px[2], 215);
  EXPECT_GT(px[4], 215);
  EXPECT_LT(px[6], 40);
  EXPECT_EQ(px[3], 255);
  stbi_image_free(px);
  const json a = Ask({{"cmd", "screenshot"}, {"output", dir + "/b.png"}, {"frame", 3}, {"annotations", true}});
  EXPECT_EQ(a["annotations"], 2);
  EXPECT_EQ(a["frame"], 3);
  EXPECT_FALSE(a.contains("annotations_missing_font"));
  // A text stroke left out for want of a font still writes the picture and
  // says so.
  missing_font_ = true;
  const json m = Ask({{"cmd", "screenshot"}, {"output", dir + "/m.png"}, {"frame", 3}, {"annotations", true}});
  EXPECT_EQ(m["status"], "ok");
  EXPECT_EQ(m["annotations"], 2);
  EXPECT_EQ(m["annotations_missing_font"], true);
  EXPECT_TRUE(std::filesystem::exists(dir + "/m.png"));
  missing_font_ = false;

  // With the view LUT on, the picture goes through it as the viewer shows
  // it: a 2-point LUT that swaps red and blue.
  lut_.size = 2;
  lut_.values.clear();
  // Red runs fastest, and each point stores its own coordinates in reverse. The second entry, at
  // red 1, green 0, blue 0, therefore holds 0, 0, 1. Eight points of three values make 24.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) lut_.values.insert(lut_.values.end(), {float(b), float(g), float(r)});
  lut_on_ = true;
  // Without the flip the decoded red pixel comes first again, so any change of colour at px[0] is
  // due to the LUT alone.
  flip_h_ = false;
  ASSERT_EQ(Ask({{"cmd", "screenshot"}, {"output", dir + "/lut.png"}})["status"], "ok");
  px = stbi_load((dir + "/lut.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_LT(px[0], 40) << "the red pixel came out blue";
  EXPECT_GT(px[2], 215);
  EXPECT_GT(px[4], 215) << "the blue pixel came out red";
  EXPECT_LT(px[6], 40);
  stbi_image_free(px);
  lut_on_ = false;
}

}  // namespace
