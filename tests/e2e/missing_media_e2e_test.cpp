// Media that cannot come, in the real player: a playlist row whose file is
// missing (or there but unreadable) settles at once, says so in a notice and
// in its row, offers the relink and is read again when the file appears; a
// playlist that lists no media says so; EDL clip names without an extension
// find their movie; "play" with nothing on screen stays paused; shots added
// from the Add menu to an empty player put the first on screen.
#include <X11/keysym.h>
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
using Clock = std::chrono::steady_clock;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-missing-media" / leaf).string();
}

// A fresh folder of the test's own for the files it moves about.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-missing-media-files" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

json WaitFor(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

// The texts of the notice cards on screen.
std::vector<std::string> NoticeTexts(const json& s) {
  std::vector<std::string> out;
  if (!s.contains("viewer_notices") || !s["viewer_notices"].is_object()) return out;
  for (const json& c : s["viewer_notices"].value("cards", json::array())) out.push_back(c.value("text", ""));
  return out;
}

bool SaysSomewhere(const json& s, const std::string& words) {
  for (const std::string& t : NoticeTexts(s))
    if (t.find(words) != std::string::npos) return true;
  return false;
}

// The detail line (the second of three) of playlist row `row` as drawn.
std::string RowDetail(const json& s, int row) {
  if (!s.contains("playlist_ui")) return "";
  for (const json& v : s["playlist_ui"].value("views", json::array()))
    for (const json& r : v.value("rows", json::array()))
      if (r.value("index", -1) == row && r.contains("lines") && r["lines"].size() == 3) return r["lines"][1];
  return "";
}

std::string Animation(const json& s) { return s.contains("redraw") ? s["redraw"].value("animation", "") : ""; }

std::uint64_t OpenAttemptsA(const json& s) {
  if (!s.contains("decode") || !s["decode"].contains("movie_opens")) return ~0ull;
  return s["decode"]["movie_opens"]["a"].value("attempts", ~0ull);
}

std::string CsvOf(const std::vector<std::string>& paths) {
  std::string text = "path\n";
  for (const std::string& p : paths) text += p + "\n";
  return text;
}

// A row whose file cannot be opened: the notice names what is wrong, the
// spinner stops, and the movie thread and the window fall quiet at once.
// A missing file is marked in its row and offered for relinking; once it
// appears, the shot is read with no one asking.
TEST(MissingMediaE2E, ARowThatCannotOpenSettlesAndSaysWhy) {
  const std::string clip = e2e::FrameCodedClip("coded_missing_media.mp4", 336, 240, "24", 24);
  ASSERT_FALSE(clip.empty());
  struct Case {
    const char* name;
    bool junk;  // false: no file at all
    const char* notice;
    const char* detail;
  };
  const Case cases[] = {
      {"missing", false, "This file is missing: shot.mov", "File missing"},
      {"unreadable", true, "This file is not a picture or a movie Vestrel Review can read: shot.mov",
       "Unknown length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Scratch(c.name);
    const fs::path shot = dir / "shot.mov";
    if (c.junk) WriteText(shot, std::string(4096, 'x'));
    WriteText(dir / "list.csv", CsvOf({shot.string(), clip}));
    e2e::Player p(Root(c.name), {});
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    const json r = p.Request({{"cmd", "load-playlist"}, {"path", (dir / "list.csv").string()}});
    ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
    ASSERT_EQ(r.value("playlist_idx", -1), 0) << r.dump();

    json s = WaitFor(
        p,
        [&](const json& st) {
          return SaysSomewhere(st, c.notice) && RowDetail(st, 0).find(c.detail) != std::string::npos &&
                 Animation(st) != "spinner" && OpenAttemptsA(st) >= 1 && OpenAttemptsA(st) != ~0ull &&
                 st["decode"]["movie_opens"]["a"]["failed"] == shot.string();
        },
        20);
    ASSERT_TRUE(SaysSomewhere(s, c.notice)) << json(NoticeTexts(s)).dump();
    EXPECT_FALSE(SaysSomewhere(s, c.junk ? "missing" : "can read")) << json(NoticeTexts(s)).dump();
    EXPECT_NE(RowDetail(s, 0).find(c.detail), std::string::npos) << RowDetail(s, 0);
    EXPECT_EQ(s["decode"]["movie_opens"]["a"].value("missing", !c.junk), !c.junk) << s["decode"].dump();
    EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);

    // Quiet within 2 s: no open tried again, no spinner, the window no
    // longer drawn at the frame rate (only these requests wake it).
    const std::uint64_t attempts = OpenAttemptsA(s);
    const auto t0 = Clock::now();
    json last = s;
    while (Since(t0) < 2.0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      last = p.Request({{"cmd", "status"}});
      EXPECT_NE(Animation(last), "spinner");
    }
    EXPECT_EQ(OpenAttemptsA(last), attempts) << last["decode"]["movie_opens"].dump();
    EXPECT_LT(last["redraw"].value("fps", 1000), 20) << last["redraw"].dump();

    // The relink window offers itself for the missing one only.
    const json relink = last["playlist_ui"]["relink"];
    EXPECT_EQ(relink.value("window_open", c.junk), !c.junk) << relink.dump();
    EXPECT_EQ(relink["missing"].size(), c.junk ? 0u : 1u) << relink.dump();
    if (!c.junk && relink["missing"].size() == 1) {
      EXPECT_EQ(relink["missing"][0].value("row", -1), 0) << relink.dump();
      EXPECT_EQ(relink["missing"][0].value("path", ""), shot.string()) << relink.dump();
    }

    // The file appears: it is read again without a switch, and the row is
    // no longer marked.
    fs::remove(shot);
    fs::copy_file(clip, shot);
    s = WaitFor(
        p,
        [](const json& st) {
          return st["viewport"].value("frame_a", -1) >= 0 && st["decode"]["movie_opens"]["a"]["failed"].is_null() &&
                 RowDetail(st, 0).find("File missing") == std::string::npos;
        },
        30);
    EXPECT_GE(s["viewport"].value("frame_a", -1), 0) << s["decode"]["movie_opens"].dump();
    EXPECT_TRUE(s["decode"]["movie_opens"]["a"]["failed"].is_null()) << s["decode"]["movie_opens"].dump();
    EXPECT_EQ(RowDetail(s, 0).find("File missing"), std::string::npos) << RowDetail(s, 0);
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 0, 20));
  }
}

// A playlist file that names no media (an OTIO timeline of missing
// references, an EDL of sound only) says so on screen instead of leaving
// an empty player in silence.
TEST(MissingMediaE2E, APlaylistThatListsNoMediaSaysSo) {
  const fs::path dir = Scratch("lists_nothing");
  const json timeline = {
      {"OTIO_SCHEMA", "Timeline.1"},
      {"tracks",
       {{"OTIO_SCHEMA", "Stack.1"},
        {"children",
         {{{"OTIO_SCHEMA", "Track.1"},
           {"kind", "Video"},
           {"children",
            {{{"OTIO_SCHEMA", "Clip.2"}, {"media_reference", {{"OTIO_SCHEMA", "MissingReference.1"}}}}}}}}}}}};
  WriteText(dir / "offline.otio", timeline.dump());
  WriteText(dir / "sound.edl",
            "TITLE: sound\n001  S  A  C  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n* FROM CLIP NAME: mix.wav\n");
  // Dropped into an empty player a playlist file opens at once (into a full
  // one it is asked about first).
  e2e::Player p(Root("lists_nothing"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  for (const char* name : {"offline.otio", "sound.edl"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(p.Request({{"cmd", "drop"}, {"path", (dir / name).string()}}).value("status", ""), "ok");
    const std::string words = std::string("The playlist ") + name + " was not opened: it lists no media";
    const json s = WaitFor(p, [&](const json& st) { return SaysSomewhere(st, words); }, 20);
    EXPECT_TRUE(SaysSomewhere(s, words)) << json(NoticeTexts(s)).dump();
    EXPECT_EQ(s["playlist_ui"].value("total", -1), 0);
  }
}

// EDL clip names rarely carry an extension: a name that is a movie under one
// of the player's extensions, or an extensionless file holding a movie,
// becomes a row of the movie's own length that plays; a name found under no
// extension is a missing row, not a one-frame still.
TEST(MissingMediaE2E, ExtensionlessEdlNamesFindTheirMovies) {
  const std::string clip = e2e::FrameCodedClip("coded_missing_edl.mp4", 336, 240, "24", 36);
  ASSERT_FALSE(clip.empty());
  const fs::path dir = Scratch("edl_names");
  fs::copy_file(clip, dir / "sq001_s001.mov");
  fs::copy_file(clip, dir / "sq001_s002");  // no extension at all
  const std::string head = "TITLE: cut\nFCM: NON-DROP FRAME\n";
  const std::string ev1 = "001  AX  V  C  00:00:00:00 00:00:01:12 01:00:00:00 01:00:01:12\n* FROM CLIP NAME: sq001_s001\n";
  const std::string ev2 = "002  AX  V  C  00:00:00:00 00:00:01:12 01:00:01:12 01:00:03:00\n* FROM CLIP NAME: sq001_s002\n";
  const std::string ev3 = "003  AX  V  C  00:00:00:00 00:00:01:12 01:00:03:00 01:00:04:12\n* FROM CLIP NAME: sq001_s003\n";
  WriteText(dir / "cut.edl", head + ev1 + ev2);
  WriteText(dir / "more.edl", head + ev1 + ev3);
  e2e::Player p(Root("edl_names"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json r = p.Request({{"cmd", "load-playlist"}, {"path", (dir / "cut.edl").string()}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  ASSERT_EQ(r.value("rows", 0), 2) << r.dump();
  json s = WaitFor(
      p,
      [](const json& st) {
        return RowDetail(st, 0).find("36 frames") != std::string::npos &&
               RowDetail(st, 1).find("36 frames") != std::string::npos;
      },
      20);
  EXPECT_NE(RowDetail(s, 0).find("36 frames · MOV"), std::string::npos) << RowDetail(s, 0);
  EXPECT_NE(RowDetail(s, 1).find("36 frames"), std::string::npos) << RowDetail(s, 1);
  ASSERT_TRUE(s.contains("playlist") && s["playlist"].size() == 2) << s.dump().substr(0, 2000);
  EXPECT_EQ(s["playlist"][0].value("path", ""), (dir / "sq001_s001.mov").string());
  EXPECT_EQ(s["playlist"][1].value("path", ""), (dir / "sq001_s002").string());

  // Both movies play their real frames: the last one comes, at full size.
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", row}}).value("status", ""), "ok");
    s = WaitFor(
        p,
        [row](const json& st) {
          return st["playback"].value("currentPlaylistIdx", -1) == row && st["playback"].value("out_point", -1) == 35;
        },
        20);
    EXPECT_EQ(s["playback"].value("out_point", -1), 35) << s["playback"].dump();
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 35}}).value("status", ""), "ok");
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 35, 20));
  }

  // A name found under no extension is a missing row, not a one-frame still.
  r = p.Request({{"cmd", "load-playlist"}, {"path", (dir / "more.edl").string()}});
  ASSERT_EQ(r.value("rows", 0), 2) << r.dump();
  s = WaitFor(
      p,
      [](const json& st) {
        return st["playlist_ui"].contains("relink") && st["playlist_ui"]["relink"]["missing"].size() == 1;
      },
      20);
  ASSERT_EQ(s["playlist_ui"]["relink"]["missing"].size(), 1u) << s["playlist_ui"]["relink"].dump();
  EXPECT_EQ(s["playlist_ui"]["relink"]["missing"][0].value("row", -1), 1);
  EXPECT_EQ(s["playlist_ui"]["relink"]["missing"][0].value("path", ""), (dir / "sq001_s003").string());
  EXPECT_TRUE(s["playlist_ui"]["relink"].value("window_open", false));
  EXPECT_NE(RowDetail(s, 1).find("File missing"), std::string::npos) << RowDetail(s, 1);
  EXPECT_EQ(RowDetail(s, 1).find("1 frames"), std::string::npos) << RowDetail(s, 1);
  EXPECT_TRUE(SaysSomewhere(s, "This file is missing: sq001_s003")) << json(NoticeTexts(s)).dump();
}

// "play" in an empty player is refused and the state stays paused.
TEST(MissingMediaE2E, PlayWithNoMediaStaysPaused) {
  e2e::Player p(Root("play_nothing"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  for (const char* cmd : {"play", "reverse-play"}) {
    const json r = p.Request({{"cmd", cmd}});
    EXPECT_EQ(r.value("status", ""), "error") << r.dump();
    EXPECT_NE(r.value("reason", "").find("no media to play"), std::string::npos) << r.dump();
    const json s = p.Request({{"cmd", "status"}});
    EXPECT_EQ(s["playback"].value("state", ""), "paused") << s["playback"].dump();
  }
}

// Shots added from the Add menu to an empty player: the first is put on
// screen (no row waits to be picked under a spinner that never ends).
TEST(MissingMediaE2E, ShotsAddedFromTheAddMenuToAnEmptyPlayerShowTheFirst) {
  const std::string clip = e2e::FrameCodedClip("coded_missing_add.mp4", 336, 240, "24", 24);
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("add_menu"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // The header's Add button opens the menu; its first entry asks for media.
  // The panels find their places over the first frames: click once the
  // button stays put, again when the press came too early.
  auto add_button = [](const json& st) -> json {
    for (const json& v : st["playlist_ui"].value("views", json::array()))
      if (v.contains("header") && v["header"]["add"].is_array()) return v["header"]["add"];
    return nullptr;
  };
  auto add_open = [](const json& st) {
    for (const json& v : st["playlist_ui"].value("views", json::array()))
      if (v.contains("header") && v["header"].value("add_open", false)) return true;
    return false;
  };
  json s;
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    s = p.StatusSettled(add_button, 20);
    const json add = add_button(s);
    ASSERT_TRUE(add.is_array()) << s["playlist_ui"].dump();
    ASSERT_TRUE(p.ClickWindow(int((add[0].get<double>() + add[2].get<double>()) / 2),
                              int((add[1].get<double>() + add[3].get<double>()) / 2), 1));
    s = WaitFor(p, add_open, 3);
    opened = add_open(s);
  }
  ASSERT_TRUE(opened) << s["playlist_ui"].dump();
  const std::string words = "Add Videos / Image Sequences...";
  json entry;
  // A new popup places itself over its first frames: take the entry once it
  // stays put.
  for (int i = 0; i < 200; ++i) {
    s = p.Request({{"cmd", "status"}});
    json now;
    if (s["playlist_ui"]["add_menu"].is_object())
      for (const json& e : s["playlist_ui"]["add_menu"]["entries"])
        if (e.value("words", "") == words) now = e["rect"];
    if (now.is_array() && now == entry) break;
    entry = now;
  }
  ASSERT_TRUE(entry.is_array()) << s["playlist_ui"].dump();
  ASSERT_TRUE(p.ClickWindow(int((entry[0].get<double>() + entry[2].get<double>()) / 2),
                            int((entry[1].get<double>() + entry[3].get<double>()) / 2), 1));
  s = WaitFor(
      p,
      [](const json& st) {
        return st["native_dialog"].value("open", false) && st["native_dialog"].value("title", "") == "Select media";
      },
      10);
  ASSERT_EQ(s["native_dialog"].value("title", ""), "Select media") << s["native_dialog"].dump();
  p.Request({{"cmd", "status"}});  // the browser's name field takes keys from its next frame
  p.Request({{"cmd", "status"}});
  ASSERT_TRUE(p.TypeText(clip));
  ASSERT_TRUE(p.PressKey(XK_Return));
  s = WaitFor(
      p,
      [](const json& st) {
        return st["playlist_ui"].value("total", 0) == 1 && st["playback"].value("currentPlaylistIdx", -1) == 0 &&
               st["viewport"].value("frame_a", -1) >= 0;
      },
      30);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0) << s["playback"].dump();
  EXPECT_GE(s["viewport"].value("frame_a", -1), 0);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 0, 20));
  EXPECT_NE(Animation(p.Request({{"cmd", "status"}})), "spinner");

  // More shots added later do not take the screen away from the one shown.
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", clip}}).value("status", ""), "ok");
  s = WaitFor(p, [](const json& st) { return st["playlist_ui"].value("total", 0) == 2; }, 10);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);
}

}  // namespace
