// Paths no file can have and files that are no media, sent to the real
// player: a device and a named pipe are refused with a sentence and the
// next command is answered; a path holding a NUL is refused wherever it is
// named; a path with a line break opens but never splits the recent lists;
// and playlist rows with names longer than a file system allows are left
// out with a sentence, in every playlist format, while the player lives on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-hostile" / leaf).string();
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A one-frame TIFF drawn by ffmpeg.
std::string Tiff(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  const fs::path out = dir / name;
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x30a050:s=64x48 -frames:v 1 '" +
                          out.string() + "'";
  return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
}

size_t RowCount(e2e::Player& p) {
  const json s = p.Request({{"cmd", "status"}});
  return s.contains("playlist") && s["playlist"].is_array() ? s["playlist"].size() : size_t(-1);
}

bool IsError(const json& r, const std::string& word) {
  return r.is_object() && r.value("status", "") == "error" &&
         r.value("reason", "").find(word) != std::string::npos;
}

// The lines of a recent list, each of which must name a file that exists:
// a path split at its line break leaves lines that name nothing.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> out;
  std::istringstream in(ReadText(file));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

fs::path Profile(const std::string& root) {
  // The harness gives the player HOME=root/home and its configuration under root/config.
  for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
    if (e.path().filename() == "session_config.json" || e.path().filename() == "player_debug.log")
      return e.path().parent_path();
  }
  return fs::path(root);
}

}  // namespace

// A device and a named pipe, opened as media, as a playlist and as a
// playlist row, never stop the player: each is refused or skipped, and the
// next command (a real TIFF) is answered and shown.
TEST(HostilePathsE2E, DevicesAndPipesNeverFreezeThePlayer) {
  const std::string root = Root("devices");
  fs::remove_all(root);
  const fs::path dir = fs::path(Root("devices-media"));
  fs::remove_all(dir);
  const std::string tiff = Tiff(dir, "green.tif");
  ASSERT_FALSE(tiff.empty());
  const fs::path fifo = dir / "pipe.tif";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path fifo_list = dir / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo_list.c_str(), 0600), 0);

  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  const json zero = p.Request({{"cmd", "open"}, {"path", "/dev/zero"}});
  EXPECT_TRUE(IsError(zero, "device")) << zero.dump();
  const json pipe = p.Request({{"cmd", "open"}, {"path", fifo.string()}});
  EXPECT_TRUE(IsError(pipe, "named pipe")) << pipe.dump();
  const json added = p.Request({{"cmd", "playlist-add"}, {"path", fifo.string()}});
  EXPECT_TRUE(IsError(added, "named pipe")) << added.dump();
  const json list = p.Request({{"cmd", "load-playlist"}, {"path", fifo_list.string()}});
  EXPECT_TRUE(IsError(list, "named pipe")) << list.dump();
  const json track_b = p.Request({{"cmd", "set-track-b"}, {"path", "/dev/zero"}});
  EXPECT_TRUE(IsError(track_b, "device")) << track_b.dump();

  // Rows that name them reach the probe, the switch and the decoders: the
  // row on screen is /dev/zero, then the pipe.
  const fs::path vpl = dir / "devices.vpl";
  WriteText(vpl, json{{"playlist", json::array({{{"path", "/dev/zero"}}, {{"path", fifo.string()}}})},
                      {"current_idx", 0}}
                     .dump());
  const json loaded = p.Request({{"cmd", "load-playlist"}, {"path", vpl.string()}}, 20);
  ASSERT_EQ(loaded.value("status", ""), "ok") << loaded.dump();
  const json second = p.Request({{"cmd", "playlist-play"}, {"index", 1}}, 20);
  ASSERT_TRUE(second.is_object()) << "playlist-play of the pipe's row was not answered";

  const json tif = p.Request({{"cmd", "playlist-add"}, {"path", tiff}}, 20);
  ASSERT_EQ(tif.value("status", ""), "ok") << "the TIFF after them was not answered: " << tif.dump();
  const json shown = p.Request({{"cmd", "playlist-play"}, {"index", 2}}, 20);
  ASSERT_EQ(shown.value("status", ""), "ok") << shown.dump();
  const json s = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& j) { return j.contains("viewport") && j["viewport"].value("decoded_width", 0) == 64; }, 30);
  EXPECT_EQ(s["viewport"].value("decoded_width", 0), 64) << s.dump();
  EXPECT_TRUE(p.Running());
}

// A NUL in a path is refused by every command that takes one, before it
// does anything: nothing is opened, nothing written, nothing remembered.
TEST(HostilePathsE2E, APathHoldingANulIsRefusedEverywhere) {
  const std::string root = Root("nul");
  fs::remove_all(root);
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path dir = fs::path(Root("nul-out"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.RequestUntil({{"cmd", "status"}}, [](const json& j) { return j.contains("playlist") && j["playlist"].size() == 1; }, 20)["playlist"].size(), 1u);

  const std::string nul("\0", 1);
  struct Case {
    json request;
  };
  const std::vector<json> cases = {
      {{"cmd", "open"}, {"path", clip + nul + ".png"}},
      {{"cmd", "load"}, {"path", clip + nul + ".png"}},
      {{"cmd", "playlist-add"}, {"path", clip + nul + ".png"}},
      {{"cmd", "load-playlist"}, {"path", (dir / "a.vpl").string() + nul + "/x"}},
      {{"cmd", "save-playlist"}, {"path", (dir / "a.vpl").string() + nul + "/../../x"}},
      {{"cmd", "set-track-b"}, {"path", clip + nul}},
      {{"cmd", "drop"}, {"paths", json::array({clip + nul + ".png"})}},
      {{"cmd", "screenshot"}, {"output", (dir / "shot.png").string() + nul + "x"}},
      {{"cmd", "set-cdl"}, {"file", (dir / "look.cdl").string() + nul}},
  };
  for (const json& c : cases) {
    const json r = p.Request(c);
    EXPECT_TRUE(IsError(r, "NUL")) << c["cmd"] << ": " << r.dump();
  }
  EXPECT_FALSE(fs::exists(dir / "a.vpl"));
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
  EXPECT_EQ(RowCount(p), 1u);
  const fs::path recent = Profile(root) / "recent_media.txt";
  EXPECT_EQ(ReadText(recent).find('\0'), std::string::npos);
}

// A media file and a playlist whose names hold a line break open as usual,
// but stay out of the recent lists, which keep one real path a line.
TEST(HostilePathsE2E, APathWithALineBreakNeverSplitsTheRecentLists) {
  const std::string root = Root("newline");
  fs::remove_all(root);
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path dir = fs::path(Root("newline-media"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path odd = dir / "two\nlines.mp4";
  fs::copy_file(clip, odd);
  const fs::path plain = dir / "plain.mp4";
  fs::copy_file(clip, plain);
  const fs::path list = dir / "cut\nlist.vpl";
  WriteText(list, json{{"playlist", json::array({{{"path", plain.string()}}})}, {"current_idx", 0}}.dump());

  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  EXPECT_EQ(p.Request({{"cmd", "open"}, {"path", plain.string()}}).value("status", ""), "ok");
  const json opened = p.Request({{"cmd", "open"}, {"path", odd.string()}});
  EXPECT_EQ(opened.value("status", ""), "ok") << opened.dump();
  const json loaded = p.Request({{"cmd", "load-playlist"}, {"path", list.string()}}, 20);
  EXPECT_EQ(loaded.value("status", ""), "ok") << loaded.dump();

  const fs::path profile = Profile(root);
  const std::vector<std::string> media = Lines(profile / "recent_media.txt");
  ASSERT_FALSE(media.empty());
  for (const std::string& line : media) EXPECT_TRUE(fs::exists(line)) << "recent media entry names nothing: " << line;
  EXPECT_EQ(media.front(), plain.string());
  for (const std::string& line : Lines(profile / "recent_playlists.txt"))
    EXPECT_TRUE(fs::exists(line)) << "recent playlist entry names nothing: " << line;
  EXPECT_NE(p.Log().find("not kept in the recent list"), std::string::npos);
}

// A row whose path or name is longer than a file system allows is left out
// with a sentence in each playlist format; the rows beside it load, and the
// player (whose naming rule reads every row's name) lives on.
TEST(HostilePathsE2E, RowsWithNamesNoFileSystemTakesAreLeftOut) {
  const std::string root = Root("long");
  fs::remove_all(root);
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path dir = fs::path(Root("long-lists"));
  fs::create_directories(dir);
  const std::string huge = "/tmp/" + std::string(50000, 'a') + ".mov";
  const std::string wide = "/tmp/" + std::string(300, 'b') + "_v001.mov";
  struct Format {
    const char* name;
    std::string text;
  };
  const auto otio_clip = [](const std::string& path) {
    return json{{"OTIO_SCHEMA", "Clip.2"},
                {"name", "c"},
                {"media_references",
                 {{"DEFAULT_MEDIA", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", "file://" + path}}}}},
                {"active_media_reference_key", "DEFAULT_MEDIA"}};
  };
  const json otio = {
      {"OTIO_SCHEMA", "Timeline.1"},
      {"tracks",
       {{"OTIO_SCHEMA", "Stack.1"},
        {"children", json::array({{{"OTIO_SCHEMA", "Track.1"},
                                   {"kind", "Video"},
                                   {"children", json::array({otio_clip(huge), otio_clip(wide), otio_clip(clip)})}}})}}}};
  const std::string edl_event = "001  AX       V     C        00:00:00:00 00:00:00:01 01:00:00:00 01:00:00:01\n";
  const std::vector<Format> formats = {
      {"list.csv", "path\n" + huge + "\n" + wide + "\n" + clip + "\n"},
      {"list.vpl", json{{"playlist", json::array({{{"path", huge}}, {{"path", wide}}, {{"path", clip}}})}}.dump()},
      {"list.otio", otio.dump()},
      {"list.edl", "TITLE: cut\n\n" + edl_event + "* FROM CLIP NAME: " + std::string(50000, 'a') + ".mov\n\n" +
                       edl_event + "* FROM CLIP NAME: " + std::string(300, 'b') + "_v001.mov\n\n" + edl_event +
                       "* FROM CLIP NAME: " + clip + "\n"},
  };
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    const fs::path file = dir / f.name;
    WriteText(file, f.text);
    const json r = p.Request({{"cmd", "load-playlist"}, {"path", file.string()}}, 30);
    ASSERT_TRUE(r.is_object()) << "no answer; the player " << (p.Running() ? "hangs" : "died");
    EXPECT_EQ(r.value("status", ""), "ok") << r.dump();
    EXPECT_EQ(r.value("rows", -1), 1) << r.dump();
    ASSERT_TRUE(p.Request({{"cmd", "status"}}, 20).is_object()) << "the player did not live on";
  }
  const std::string log = p.Log();
  EXPECT_NE(log.find("more than a file system allows (4095)"), std::string::npos);
  EXPECT_NE(log.find("more than a file system allows (255)"), std::string::npos);

  // The same names sent as one row.
  const json add = p.Request({{"cmd", "playlist-add"}, {"path", "/tmp/" + std::string(300, 'c') + ".mov"}});
  EXPECT_TRUE(IsError(add, "more than a file system allows")) << add.dump();
  EXPECT_TRUE(p.Running());
}

// save-playlist given a link, a path that climbs, a name no file system
// takes and a name with a line break: the documented result or a clear
// error, and never a write through the link to the file outside.
TEST(HostilePathsE2E, SavingAPlaylistNeverWritesOutsideItsTarget) {
  const std::string root = Root("save");
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path dir = fs::path(Root("save-out"));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "outside");
  WriteText(dir / "outside" / "victim.txt", "keep");
  fs::create_symlink(dir / "outside" / "victim.txt", dir / "link.vpl");
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s.contains("playlist") && s["playlist"].size() == 1; }, 20).is_object());

  const json linked = p.Request({{"cmd", "save-playlist"}, {"path", (dir / "link.vpl").string()}});
  EXPECT_EQ(ReadText(dir / "outside" / "victim.txt"), "keep") << linked.dump();
  const json climbed = p.Request({{"cmd", "save-playlist"}, {"path", (dir / "sub" / ".." / "up.vpl").string()}});
  EXPECT_EQ(climbed.value("status", ""), "ok") << climbed.dump();
  EXPECT_TRUE(fs::is_regular_file(dir / "up.vpl"));
  const json wide = p.Request({{"cmd", "save-playlist"}, {"path", (dir / std::string(4096 - dir.string().size() - 1, 'w')).string()}});
  EXPECT_TRUE(IsError(wide, "more than a file system allows")) << wide.dump();
  const json odd = p.Request({{"cmd", "save-playlist"}, {"path", (dir / "two\nlines.vpl").string()}});
  EXPECT_EQ(odd.value("status", ""), "ok") << odd.dump();
  EXPECT_TRUE(fs::is_regular_file(dir / "two\nlines.vpl"));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  // Each saved playlist has its thumbnail cache beside it, and nothing else is written.
  EXPECT_EQ(names, (std::set<std::string>{"link.vpl", "link_cache", "outside", "sub", "up.vpl", "up_cache",
                                          "two\nlines.vpl", "two\nlines_cache"}));
  EXPECT_TRUE(fs::is_regular_file(dir / "link.vpl") && !fs::is_symlink(dir / "link.vpl"));
  EXPECT_TRUE(p.Running());
}
