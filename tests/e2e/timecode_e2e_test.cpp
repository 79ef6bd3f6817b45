// The timecode the "status" reply gives for clips whose files carry a start
// timecode: the display frame counted at the playback rate, in drop-frame
// exactly when the clip's own timecode says so.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-timecode" / leaf).string();
}

// A frame-coded clip rewrapped with a start timecode (a "tmcd" track).
std::string ClipWithTimecode(const std::string& name, const std::string& rate, const std::string& timecode) {
  const std::string coded = e2e::FrameCodedClip(name + ".mp4", 336, 240, rate, 30);
  if (coded.empty()) return {};
  const fs::path out = fs::path(coded).parent_path() / (name + ".mov");
  const e2e::FixtureLock fixture_lock(out.parent_path().string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = fs::path(out).replace_extension(".tmp.mov");
  const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + coded + "' -c copy -timecode '" + timecode + "' '" +
                          tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// Waits until the playback block shows `frame` at `rate` and returns it.
json PlaybackAt(e2e::Player& p, int frame, double rate) {
  return p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& s) {
        if (!s.contains("playback") || !s["playback"].is_object()) return false;
        const json& pb = s["playback"];
        return pb.value("currentFrame", -1) == frame && std::abs(pb.value("fps", 0.0) - rate) < 0.001;
      },
      20)["playback"];
}

// Polls the status until the row an "open" reply names is the current one,
// for up to 20 s.
bool WaitUntilCurrent(e2e::Player& p, const json& opened) {
  const auto current = [&](const json& s) {
    return s["playback"].value("currentPlaylistIdx", -1) == opened["playlist_idx"];
  };
  // The last reply comes back when time runs out, so check it again.
  return current(p.RequestUntil({{"cmd", "status"}}, current, 20));
}

TEST(TimecodeE2E, StatusTimecodeFollowsTheClipsOwnTimecode) {
  const std::string tc24 = ClipWithTimecode("tc_24_1h", "24", "01:00:00:00");
  const std::string df = ClipWithTimecode("tc_2997_df", "30000/1001", "00:59:59;28");
  const std::string ndf = ClipWithTimecode("tc_2997_ndf", "30000/1001", "01:00:00:00");
  ASSERT_FALSE(tc24.empty());
  ASSERT_FALSE(df.empty());
  ASSERT_FALSE(ndf.empty());
  e2e::Player p(Root("clips"), {tc24});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // 24 fps: frame 10 of a movie numbered from 1001.
  ASSERT_EQ(p.Request({{"cmd", "set-fps"}, {"value", 24}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 10}})["status"], "ok");
  json pb = PlaybackAt(p, 10, 24);
  EXPECT_EQ(pb.value("displayFrame", 0), 1011) << pb.dump();
  EXPECT_EQ(pb.value("timecode", ""), "00:00:42:03") << pb.dump();
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 10, 20)) << "the frame whose timecode is reported is on screen";
  EXPECT_FALSE(pb.value("dropFrame", true)) << pb.dump();
  // Numbered from the file's hour: the status reads the hour back.
  ASSERT_EQ(p.Request({{"cmd", "set-start"}, {"value", 86400}})["status"], "ok");
  pb = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s["playback"].value("displayFrame", 0) == 86410; }, 10)["playback"];
  EXPECT_EQ(pb.value("timecode", ""), "01:00:00:10") << pb.dump();

  // 29.97 with a drop-frame start timecode: a minute in, labels 00 and 01
  // are skipped.
  const json opened = p.Request({{"cmd", "open"}, {"path", df}});
  ASSERT_EQ(opened["status"], "ok") << opened.dump();
  ASSERT_EQ(p.Request({{"cmd", "set-fps"}, {"value", 29.97}})["status"], "ok");
  ASSERT_TRUE(WaitUntilCurrent(p, opened));
  ASSERT_EQ(p.Request({{"cmd", "set-start"}, {"value", 1798}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 2}})["status"], "ok");
  pb = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        const json& b = s["playback"];
        return b.value("displayFrame", 0) == 1800 && b.value("dropFrame", false);
      },
      20)["playback"];
  EXPECT_TRUE(pb.value("dropFrame", false)) << pb.dump();
  EXPECT_EQ(pb.value("timecode", ""), "00:01:00;02") << pb.dump();
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 2, 20));

  // The same rate and frame with a non-drop start timecode counts every label.
  const json plain = p.Request({{"cmd", "open"}, {"path", ndf}});
  ASSERT_EQ(plain["status"], "ok") << plain.dump();
  ASSERT_TRUE(WaitUntilCurrent(p, plain));
  ASSERT_EQ(p.Request({{"cmd", "set-start"}, {"value", 1798}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 2}})["status"], "ok");
  pb = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s["playback"].value("displayFrame", 0) == 1800; }, 20)["playback"];
  EXPECT_FALSE(pb.value("dropFrame", true)) << pb.dump();
  EXPECT_EQ(pb.value("timecode", ""), "00:01:00:00") << pb.dump();
}

}  // namespace
