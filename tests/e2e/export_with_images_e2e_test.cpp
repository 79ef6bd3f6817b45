// "File > Export Playlist with Images..." in the real player: into a folder
// that already holds the name it writes "name (2).vpl" and its
// "_attachments" folder with the note's image; a file where the folder is
// expected is a clear error; an ordinary save whose store lost an image says
// how many were not written beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

std::string Picture(const fs::path& dir, const std::string& name) {
  const fs::path out = dir / name;
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=64x32 -frames:v 1 '" + out.string() + "'";
  return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
}

// A stand-in `zenity` on PATH that answers the path in answer.txt beside it.
void AnsweringZenity(const std::string& bin) {
  fs::create_directories(bin);
  const std::string p = bin + "/zenity";
  std::ofstream(p) << "#!/bin/sh\n"
                   << "d=\"$(dirname \"$0\")\"\n"
                   << "cat \"$d/answer.txt\"\n";
  ::chmod(p.c_str(), 0755);
}

std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Opens the File menu with a click on its title and clicks `item` in it.
::testing::AssertionResult ClickFileMenuItem(e2e::Player& p, const std::string& item) {
  json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("File");
  }, 20);
  if (!s["main_menu"]["titles"].contains("File")) return ::testing::AssertionFailure() << s["main_menu"].dump();
  const auto [tx, ty] = Centre(s["main_menu"]["titles"]["File"]);
  if (!p.ClickWindow(tx, ty, 1)) return ::testing::AssertionFailure() << "click on File failed";
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("open", "") == "File" && st["main_menu"]["items"].contains(item);
  }, 10);
  if (!s["main_menu"]["items"].contains(item)) return ::testing::AssertionFailure() << s["main_menu"].dump();
  const auto [ix, iy] = Centre(s["main_menu"]["items"][item]);
  if (!p.ClickWindow(ix, iy, 1)) return ::testing::AssertionFailure() << "click on " << item << " failed";
  return ::testing::AssertionSuccess();
}

TEST(ExportWithImagesE2E, MenuWritesAFreeNameWithItsImagesAndErrorsAreTold) {
  const std::string base = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-export-with-images").string();
  const std::string root = e2e::FreshDir(base + "/player");
  const std::string files = e2e::FreshDir(base + "/files");
  const std::string out = e2e::FreshDir(base + "/out");
  const std::string bin = e2e::FreshDir(base + "/bin");
  AnsweringZenity(bin);
  std::ofstream(bin + "/answer.txt") << out << "\n";
  std::ofstream(out + "/review.vpl") << "{}";  // the plain name is taken
  const std::string red = Picture(files, "red.png");
  ASSERT_FALSE(red.empty());
  const std::string clip = e2e::FrameCodedClip("export_images.mp4", 320, 180, "24", 12);
  ASSERT_FALSE(clip.empty());
  std::ofstream(files + "/review.vpl") << json{{"playlist", {{{"path", clip}, {"is_video", true}}}}}.dump();

  e2e::Player p(root, root, {"PATH=" + bin + ":/usr/bin:/bin"}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "load-playlist"}, {"path", files + "/review.vpl"}}, 30)));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"path", red}})));
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& na = st["note_attachments"];
    return na.is_object() && na.value("pending", -1) == 0 && na["rows"].size() == 1;
  }, 20);
  ASSERT_EQ(s["note_attachments"]["rows"].size(), 1u) << s["note_attachments"].dump();
  const std::string sha = s["note_attachments"]["rows"][0]["attachments"][0].value("sha256", "");
  ASSERT_EQ(sha.size(), 64u);

  // The File menu's entry, answered with `out`: "review (2).vpl" and its images.
  ASSERT_TRUE(ClickFileMenuItem(p, "Export Playlist with Images..."));
  const fs::path written = fs::path(out) / "review (2).vpl";
  const fs::path image = fs::path(out) / "review (2)_attachments" / (sha + ".png");
  p.RequestUntil({{"cmd", "status"}}, [&](const json&) { return fs::exists(image) && fs::exists(written); }, 20);
  ASSERT_TRUE(fs::exists(written)) << p.Log();
  ASSERT_TRUE(fs::exists(image)) << p.Log();
  EXPECT_EQ(fs::file_size(image), fs::file_size(red));
  EXPECT_EQ(e2e::Slurp(fs::path(out) / "review.vpl"), "{}") << "the taken name was written over";
  const json doc = json::parse(e2e::Slurp(written), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["playlist"][0]["path"], clip);
  p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
    return p.Log().find("[Export] Playlist exported with its images to " + out) != std::string::npos;
  }, 20);
  EXPECT_NE(p.Log().find("[Export] Playlist exported with its images to " + out), std::string::npos) << p.Log();

  // Over automation, a second export takes the next free name.
  json r = p.Request({{"cmd", "export-playlist-with-images"}, {"folder", out}}, 20);
  ASSERT_TRUE(Ok(r)) << r.dump();
  EXPECT_EQ(r.value("path", ""), out + "/review (3).vpl");

  // A file where the folder is expected: a clear error, nothing written.
  std::ofstream(files + "/not-a-folder") << "x";
  r = p.Request({{"cmd", "export-playlist-with-images"}, {"folder", files + "/not-a-folder/sub"}}, 20);
  EXPECT_EQ(r.value("status", ""), "error") << r.dump();
  EXPECT_EQ(r.value("reason", ""), "could not write " + files + "/not-a-folder/sub/review.vpl") << r.dump();

  // The store loses the image: an ordinary save says one was not written beside it.
  const fs::path store = fs::path(root) / "config" / "vestrel-review" / "note_attachments";
  for (const auto& e : fs::recursive_directory_iterator(store))
    if (e.is_regular_file() && e.path().filename().string().rfind(sha, 0) == 0) fs::remove(e.path());
  ASSERT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", files + "/saved.vpl"}}, 20)));
  const std::string said = "[Notice] Playlist saved; 1 note image(s) not found, not written beside it";
  p.RequestUntil({{"cmd", "status"}}, [&](const json&) { return p.Log().find(said) != std::string::npos; }, 20);
  EXPECT_NE(p.Log().find(said), std::string::npos) << p.Log();
}

}  // namespace
