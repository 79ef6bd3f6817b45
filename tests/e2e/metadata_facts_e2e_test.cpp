// The metadata view of a movie and of an EXR shows the stream and picture
// facts beside the container's tags: for a movie with timecode and sound its
// codec, picture format and depth, rate, timecode, colour tags and audio;
// for a half-float EXR its channel list and sample type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "metadata_facts"; }

// Returns the fixture's path, or an empty string when the command fails, which the test asserts
// against before a player starts. The command must hold the mark `{out}`: without it `find` gives
// `npos` and `replace` throws.
std::string Made(const std::string& name, const std::string& command_with_out) {
  const fs::path out = Work() / name;
  // Held from the check for the file to the rename, so that of two test runs wanting the same
  // fixture the second waits and then finds it made.
  const e2e::FixtureLock lock(Work().string());
  if (fs::exists(out)) return out.string();
  fs::create_directories(Work());
  // The prefix goes in front and the extension stays last, because ffmpeg and oiiotool choose the
  // file format by it.
  const fs::path tmp = Work() / ("tmp." + name);
  std::string cmd = command_with_out;
  // 5 is the length of `{out}`; the single quotes keep a path with spaces one word for the shell.
  cmd.replace(cmd.find("{out}"), 5, "'" + tmp.string() + "'");
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return {};
  // Only a finished file gets the final name. A command that broke off leaves just the temporary
  // one, so the next run does not take half a file for the fixture.
  fs::rename(tmp, out);
  return out.string();
}

// Two seconds of H.264 with a stereo AAC tone, a start timecode and BT.709 tags.
std::string Movie() {
  return Made("tc_sound.mov",
              "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=24 -f lavfi "
              "-i sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
              "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -c:a aac -ac 2 -timecode 01:00:00:00 {out}");
}

std::string Exr() {
  return Made("rgba_half.exr", "oiiotool --create 160x120 4 --fill:color=0.2,0.4,0.6,1 160x120+0+0 -d half -o {out}");
}

// The result refers into `s`, or to a static null when there is no inspector, so `s` must outlive
// it. The `contains` checks come first because `[]` on a const json must not be given a missing
// key.
const json& InspectorPanel(const json& s) {
  static const json none;
  if (!s.contains("density_ui") || !s["density_ui"].contains("panels")) return none;
  for (const json& p : s["density_ui"]["panels"])
    if (p.value("view", "") == "inspector") return p;
  return none;
}

// Gives an empty list while the panel or its tab bar is not there yet, so it can serve in a wait
// from the player's first status on.
std::vector<std::string> TabLabels(const json& s) {
  std::vector<std::string> out;
  const json& p = InspectorPanel(s);
  if (p.is_object() && p.contains("tab_bar"))
    for (const json& t : p["tab_bar"]["tabs"]) out.push_back(t.value("label", ""));
  return out;
}

// Gives null for a tab that is not there; callers test `is_array()` before they use the corners.
json TabRect(const json& s, const std::string& label) {
  const json& p = InspectorPanel(s);
  if (p.is_object() && p.contains("tab_bar"))
    for (const json& t : p["tab_bar"]["tabs"])
      if (t.value("label", "") == label) return t["rect"];
  return nullptr;
}

// Points into `s`, so the status must stay alive while the pointer is used. Only the first view is
// looked at; null means that there is none.
const json* MetadataView(const json& s) {
  if (!s.contains("metadata") || !s["metadata"].contains("views") || s["metadata"]["views"].empty()) return nullptr;
  return &s["metadata"]["views"][0];
}

std::vector<std::string> RowKeys(const json& s) {
  std::vector<std::string> keys;
  if (const json* v = MetadataView(s))
    for (const json& r : (*v)["rows"]) keys.push_back(r.value("key", ""));
  return keys;
}

bool HasRow(const json& s, const std::string& key) {
  const auto keys = RowKeys(s);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A copy of the first row with this key, or null, which `ExpectRows` tells apart with
// `is_object()`.
json RowOf(const json& s, const std::string& key) {
  if (const json* v = MetadataView(s))
    for (const json& r : (*v)["rows"])
      if (r.value("key", "") == key) return r;
  return nullptr;
}

// The panel lays itself out a little differently while the pointer is over
// it: rest the pointer on the target, wait for frames drawn so, then click
// where the target is now.
bool HoverThenClick(e2e::Player& p, const std::function<json(const json&)>& rect_of) {
  const json st = p.Request({{"cmd", "status"}});
  const json r = rect_of(st);
  if (!r.is_array()) return false;
  // The rect holds two opposite corners, x0, y0, x1, y1, and the pointer goes to the middle: 10,
  // 20, 110, 60 gives 60, 40.
  p.DebugMouse({{"x", 0.5 * (r[0].get<double>() + r[2].get<double>())},
                {"y", 0.5 * (r[1].get<double>() + r[3].get<double>())}});
  const long frame = st["redraw"].value("frames", 0L);
  // Counted from the status read before the pointer moved: with 100 frames then, the wait ends at
  // 103 or later.
  json now = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0L) > frame + 2; }, 10);
  // The new layout may not show the target yet, so its rect gets a second, shorter wait.
  if (!rect_of(now).is_array()) now = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return rect_of(s).is_array(); }, 5);
  return p.InjectClickRect(rect_of(now));
}

// Brings the "Metadata" tab to the front and waits for its view to show `key`.
json OpenMetadataTab(e2e::Player& p, const std::string& key) {
  // The panels settle below the top bar once it is drawn.
  p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return r["top_bar"].value("shown", false); }, 20);
  // Waits for exactly three tabs; a tab added to or taken from the inspector has to change this
  // number.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return TabLabels(s).size() == 3; }, 30);
  // A click can miss while the panels still move, so it is tried up to four times. If the row is
  // already on show, nothing is clicked.
  for (int attempt = 0; attempt < 4 && !HasRow(st, key); ++attempt) {
    // `EXPECT` and not `ASSERT`, since a fatal assertion returns without a value and this function
    // returns a json.
    EXPECT_TRUE(HoverThenClick(p, [](const json& s) { return TabRect(s, "Metadata"); })) << InspectorPanel(st).dump();
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return HasRow(s, key); }, 10);
  }
  return st;
}

void ExpectRows(const json& st, const std::vector<std::pair<std::string, std::string>>& rows) {
  for (const auto& [key, group] : rows) {
    const json r = RowOf(st, key);
    // Leaves only this helper: the rows after a missing one go unchecked, while the calling test
    // runs on.
    ASSERT_TRUE(r.is_object()) << key << " missing from " << st["metadata"].dump();
    EXPECT_EQ(r.value("group", ""), group) << key;
  }
}

TEST(MetadataFactsE2E, MovieAndExrShowTheirStreamAndPictureFacts) {
  const std::string movie = Movie(), exr = Exr();
  ASSERT_FALSE(movie.empty()) << "ffmpeg could not write the movie";
  ASSERT_FALSE(exr.empty()) << "oiiotool could not write the EXR";
  e2e::Player p((Work() / "run").string(), {movie});
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  // The sound codec's row is the sign that the movie's facts are in. The EXR has no such row, so
  // its absence marks the change of media below.
  json st = OpenMetadataTab(p, "audio_codec");
  ExpectRows(st, {{"codec", "exr_file"},
                  {"pix_fmt", "other"},
                  {"bit_depth", "other"},
                  {"frame_rate", "other"},
                  {"timecode", "other"},
                  {"width", "image"},
                  {"height", "image"},
                  {"color_primaries", "other"},
                  {"color_transfer", "other"},
                  {"color_matrix", "other"},
                  {"audio_codec", "other"},
                  {"audio_sample_rate", "other"},
                  {"audio_channels", "other"},
                  {"audio_layout", "other"}});
  e2e::SaveWindowPpm(p, (Work() / "movie_metadata.ppm").string());
  EXPECT_EQ(st["metadata"].value("track", ""), "A");

  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", exr}}, 20).value("status", ""), "ok");
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playlist"].is_array() && s["playlist"].size() == 2; },
                 20);
  // The movie given at the start is row 0, so the added EXR is row 1.
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}}).value("status", ""), "ok");
  // Both halves are needed: the EXR's row must have come and the movie's must have gone, or a
  // status from before the switch could be taken.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return HasRow(s, "channels") && !HasRow(s, "audio_codec"); },
                      20);
  ExpectRows(st, {{"channels", "image"}, {"format", "exr_file"}, {"dataWindow", "image"}, {"displayWindow", "image"},
                  {"compression", "exr_file"}});
  EXPECT_FALSE(HasRow(st, "codec")) << "the movie's rows are gone";
}

}  // namespace
