// The Inspector & Tools panel in the real player: its three tabs, and the
// Metadata tab showing the clip on screen (an EXR sequence with attributes
// of its own, a movie on track B), its search and a pinned key that is kept
// across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each directory these tests write, apart from the facts test's own, is a leaf of this folder in
// the build tree. "fixtures" is shared and kept between runs; the other leaves belong to one
// player launch or to its home.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "metadata" / leaf).string();
}

// Three EXR frames, each its own colour and "vestrel:frame", sharing
// "vestrel:test" = "value" and a 3x3 number list.
std::string ExrSequence() {
  // Returns the path of the first frame, which the tests hand to the player to open the sequence,
  // or an empty string when a frame could not be written.
  const fs::path dir = fs::path(Root("fixtures")) / "exr";
  const fs::path first = dir / "shot.1001.exr";
  // Taken before the existence check and held until the return, so that looking for the frames and
  // writing them happen under one lock.
  const e2e::FixtureLock fixture_lock(Root("fixtures"));
  // The frames are written in order, so the last one stands for the whole set. A run that stopped
  // at frame 2 leaves no shot.1003.exr, and the next call writes all three again.
  if (fs::exists(dir / "shot.1003.exr")) return first.string();
  fs::create_directories(dir);
  for (int i = 1; i <= 3; ++i) {
    std::ostringstream cmd;
    // For i = 2 this gives red 0.2, "vestrel:frame" = "f2" and shot.1002.exr. Without
    // --nosoftwareattrib oiiotool would record its own command line in the file; that text
    // contains "vestrel:test", so another row would match the search by value and the one-row
    // checks would fail.
    cmd << "oiiotool --nosoftwareattrib --create 320x240 3 --fill:color=0." << i << ",0.2,0.5 0,0,320,240"
        << " --attrib vestrel:test value --attrib vestrel:frame f" << i
        << " --attrib vestrel:matrix \"1 0 0 0 1 0 0 0 1\" -d half -o " << (dir / ("shot.100" + std::to_string(i) + ".exr"))
        << " > /dev/null 2>&1";
    // A failure ends the loop at once. The empty string is what the tests assert on, so they stop
    // with a plain message before a player is started.
    if (std::system(cmd.str().c_str()) != 0) return std::string();
  }
  return first.string();
}

// A short movie whose container carries a comment.
std::string MovieWithComment() {
  // Same contract as ExrSequence: an existing file is reused, and an empty string means ffmpeg
  // failed.
  const fs::path clip = fs::path(Root("fixtures")) / "commented.mov";
  const e2e::FixtureLock fixture_lock(Root("fixtures"));
  if (fs::exists(clip)) return clip.string();
  fs::create_directories(clip.parent_path());
  // The picture has the size of the EXR frames, 320x240. The comment tag is the key that only the
  // movie has, which the compare test uses to tell track B's rows from track A's.
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=24:duration=1 -c:v mjpeg "
      "-metadata comment=\"vestrel movie\" " + clip.string();
  if (std::system(cmd.c_str()) != 0) return std::string();
  return clip.string();
}

// Returns a reference into the status passed in, or to a static null when there is no such panel.
// Keep the status alive while the result is used, and test is_object() before reading a field.
const json& InspectorPanel(const json& s) {
  static const json none;
  if (!s.contains("density_ui") || !s["density_ui"].contains("panels")) return none;
  for (const json& p : s["density_ui"]["panels"])
    if (p.value("view", "") == "inspector") return p;
  return none;
}

// Labels in the order the tab bar reports them, which the first test compares exactly. Before the
// panel is drawn the list is empty, so a poll can simply wait for its size.
std::vector<std::string> TabLabels(const json& s) {
  std::vector<std::string> out;
  const json& p = InspectorPanel(s);
  if (p.is_object() && p.contains("tab_bar"))
    for (const json& t : p["tab_bar"]["tabs"]) out.push_back(t.value("label", ""));
  return out;
}

// Null stands for "not there yet": HoverThenClick takes only an array for a rectangle, so a
// missing tab becomes a failed click and not a bad position.
json TabRect(const json& s, const std::string& label) {
  const json& p = InspectorPanel(s);
  if (p.is_object() && p.contains("tab_bar"))
    for (const json& t : p["tab_bar"]["tabs"])
      if (t.value("label", "") == label) return t["rect"];
  return nullptr;
}

// Points into the status passed in, at the first view reported. It is null while no view exists,
// so callers check it before dereferencing, and it must not outlive that status.
const json* MetadataView(const json& s) {
  if (!s.contains("metadata") || !s["metadata"].contains("views") || s["metadata"]["views"].empty()) return nullptr;
  return &s["metadata"]["views"][0];
}

// Keeps the order of the rows on the panel, because the pin test relies on element 0 being the top
// row.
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

// Returns a copy, or null when the key has no row. Indexing that null copy, as in RowOf(s,
// key)["star"], gives null again, so the rectangle lambdas need no check of their own; calling
// value() on it throws, so use that where the row is known to exist.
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
  // rect_of is asked again on each new status and its first answer serves only to place the
  // pointer, so it must compute the rectangle from the status it is given and not capture one.
  const json st = p.Request({{"cmd", "status"}});
  const json r = rect_of(st);
  if (!r.is_array()) return false;
  // Rectangles are [x0, y0, x1, y1], so [10, 20, 110, 40] puts the pointer on (60, 30).
  p.DebugMouse({{"x", 0.5 * (r[0].get<double>() + r[2].get<double>())},
                {"y", 0.5 * (r[1].get<double>() + r[3].get<double>())}});
  // The count comes from the status read before the pointer moved: if it was 100, the wait ends at
  // frame 103 or later.
  const long frame = st["redraw"].value("frames", 0L);
  json now = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0L) > frame + 2; }, 10);
  // The target can be absent from the status just read, while the panel rearranges itself. It gets
  // a little longer to come back before the click.
  if (!rect_of(now).is_array()) now = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return rect_of(s).is_array(); }, 5);
  return p.InjectClickRect(rect_of(now));
}

// Brings the "Metadata" tab to the front and waits for its view to show `key`.
json OpenMetadataTab(e2e::Player& p, const std::string& key) {
  // The panels settle below the top bar once it is drawn.
  p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return r["top_bar"].value("shown", false); }, 20);
  // All three labels must be there before a tab is looked up, since the click below needs the
  // rectangle of "Metadata".
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return TabLabels(s).size() == 3; }, 30);
  // No click is made if the key already shows. Otherwise up to four clicks are tried, each
  // followed by its own wait. The status returned may still lack the key, so the caller has to
  // check for the row.
  for (int attempt = 0; attempt < 4 && !HasRow(st, key); ++attempt) {
    EXPECT_TRUE(HoverThenClick(p, [](const json& s) { return TabRect(s, "Metadata"); })) << InspectorPanel(st).dump();
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return HasRow(s, key); }, 10);
  }
  return st;
}

// Pixels clearly lighter than the panel's dark ground inside [x0, y0, x1, y1].
int TextPixels(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int h, const json& r) {
  // A row without a rectangle counts as no text, which fails the caller's "more than 10" check
  // instead of reading a null.
  if (!r.is_array()) return 0;
  int n = 0;
  // Clamped to the window, with the right and bottom edges left out, so a row partly outside never
  // leads to a read beyond the w by h picture.
  for (int y = std::max(0, int(r[1].get<double>())); y < std::min(h, int(r[3].get<double>())); ++y)
    for (int x = std::max(0, int(r[0].get<double>())); x < std::min(w, int(r[2].get<double>())); ++x) {
      const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
      // All three channels must pass 120, so light grey text counts, while a strong single colour
      // such as (255, 0, 0) does not.
      if (c.r > 120 && c.g > 120 && c.b > 120) ++n;
    }
  return n;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The error_code forms keep a missing root or an unreadable folder from throwing: the walk just
// ends and the result is an empty path. With several files of that name the first one met is
// returned.
fs::path FindUnder(const fs::path& root, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path();
  return {};
}

// Runs one player through a chain of states, each step building on the last: tab opened, all rows
// listed, search narrowed to one row, search matching nothing, and finally the track command
// refused because compare is off.
TEST(MetadataE2E, InspectorTabsShowTheClipsMetadataAndTheSearchNarrowsIt) {
  const std::string exr = ExrSequence();
  ASSERT_FALSE(exr.empty()) << "oiiotool could not write the fixture";
  e2e::Player p(Root("tabs"), {exr});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return TabLabels(s).size() == 3; }, 30);
  EXPECT_EQ(TabLabels(st), (std::vector<std::string>{"Color & Image", "Cache & Performance", "Metadata"}));

  st = OpenMetadataTab(p, "vestrel:test");
  // Must stop the test here, because the view is dereferenced below without another check.
  ASSERT_TRUE(HasRow(st, "vestrel:test")) << st["metadata"].dump();
  // md and view refer into st, so neither may be read once st is assigned again after the search.
  // What is needed later, all_rows, is copied into an int first.
  const json& md = st["metadata"];
  EXPECT_EQ(md.value("track", ""), "A");
  EXPECT_EQ(md.value("mode", ""), "a");
  // The fallback is the opposite of what is expected, so a missing field fails the check instead
  // of passing it. The "?" for "empty" below works the same way.
  EXPECT_FALSE(md.value("toggle", true));
  // The three attributes of the fixture and the compression row checked below already make four.
  EXPECT_GE(md.value("count", 0), 4);
  const json& view = *MetadataView(st);
  EXPECT_EQ(view.value("columns", 0), 1);
  EXPECT_EQ(view.value("empty", "?"), "");
  EXPECT_TRUE(view["rects"]["search"].is_array());
  EXPECT_TRUE(view["rects"]["segment"].is_null());  // no A/B switch while compare is off
  EXPECT_EQ(RowOf(st, "vestrel:test").value("group", ""), "other");
  EXPECT_EQ(RowOf(st, "compression").value("group", ""), "exr_file");
  // The 3x3 list offers its grid toggle instead of a text field.
  EXPECT_TRUE(RowOf(st, "vestrel:matrix")["matrix_a"].is_array());
  EXPECT_TRUE(RowOf(st, "vestrel:test")["matrix_a"].is_null());
  EXPECT_EQ(RowOf(st, "vestrel:frame").is_object(), true);
  const int all_rows = view.value("shown", 0);
  EXPECT_EQ(all_rows, int(RowKeys(st).size()));

  // Typing into the search keeps the rows whose key or value holds the text.
  ASSERT_TRUE(HoverThenClick(p, [](const json& s) { return MetadataView(s) ? (*MetadataView(s))["rects"]["search"] : json(); }));
  // The condition is never true, so this is just a short pause between the click on the search
  // field and the first key.
  p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.3);
  // Of the fixture's keys only "vestrel:test" contains this; "vestrel:frame" and "vestrel:matrix"
  // differ right after the colon.
  ASSERT_TRUE(p.TypeText("vestrel:t"));
  st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return RowKeys(s).size() == 1; }, 15);
  EXPECT_EQ(RowKeys(st), (std::vector<std::string>{"vestrel:test"})) << st["metadata"].dump();
  ASSERT_TRUE(MetadataView(st));
  EXPECT_EQ((*MetadataView(st)).value("shown", 0), 1);
  // Shows that the search removed something: with a single row from the start, the checks above
  // would pass without any filtering.
  EXPECT_LT(1, all_rows);
  // The row is drawn: its key shows as text in the window.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  e2e::SaveWindowPpm(p, Root("tabs") + "/window.ppm");
  EXPECT_GT(TextPixels(p, rgb, w, h, RowOf(st, "vestrel:test")["row"]), 10);
  // No click comes first, so the search field must still have the keyboard focus here.
  ASSERT_TRUE(p.TypeText("zzz"));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return RowKeys(s).empty(); }, 15);
  ASSERT_TRUE(MetadataView(st));
  EXPECT_EQ((*MetadataView(st)).value("empty", ""), "No key or value matches the search.");

  // The track switch answers only while A/B compare is on.
  json r = p.Request({{"cmd", "set-metadata-track"}, {"value", "c"}});
  // The value is checked before the mode: compare is off here too, yet "c" is answered with the
  // list of allowed values.
  EXPECT_EQ(r.value("reason", ""), "value must be \"a\", \"b\" or \"ab\"");
  // A capital "B" passes the value check, so this time the refusal is about the mode.
  r = p.Request({{"cmd", "set-metadata-track"}, {"value", "B"}});
  EXPECT_EQ(r.value("status", ""), "error");
  EXPECT_EQ(r.value("reason", ""), "A/B mode is off (set-ab-mode first)");
  EXPECT_TRUE(p.Running());
}

// Follows the metadata mode from A alone to both tracks, then to B picked by hand, and back to A.
// "vestrel:test" exists only on A and "comment" only on B, so their rows tell which track is being
// shown.
TEST(MetadataE2E, ComparesWithTheMovieOnTrackB) {
  const std::string exr = ExrSequence();
  const std::string movie = MovieWithComment();
  ASSERT_FALSE(exr.empty());
  ASSERT_FALSE(movie.empty()) << "ffmpeg could not write the fixture";
  e2e::Player p(Root("compare"), {exr});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = OpenMetadataTab(p, "vestrel:test");
  ASSERT_TRUE(HasRow(st, "vestrel:test"));

  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", movie}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}}).value("status", ""), "ok");
  // The wipe shows both tracks' keys side by side; the movie's comment is B's alone.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return HasRow(s, "comment"); }, 30);
  ASSERT_TRUE(HasRow(st, "comment")) << st["metadata"].dump();
  EXPECT_EQ(st["metadata"].value("mode", ""), "ab");
  EXPECT_TRUE(st["metadata"].value("toggle", false));
  EXPECT_GT(st["metadata"].value("differing", 0), 2);
  EXPECT_EQ((*MetadataView(st)).value("columns", 0), 2);
  EXPECT_TRUE((*MetadataView(st))["rects"]["segment"].is_array());
  EXPECT_TRUE(RowOf(st, "comment")["value_b"].is_array());

  json r = p.Request({{"cmd", "set-metadata-track"}, {"value", "B"}});
  // The reply gives the value in lower case although "B" was sent, while the status below reports
  // the track as a capital.
  EXPECT_EQ(r.value("value", ""), "b");
  // Waits for the track and the rows together, so that the row checks below do not run on a list
  // still showing A.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["metadata"].value("track", "") == "B" &&
                                                                         !HasRow(s, "vestrel:test"); }, 15);
  EXPECT_EQ(st["metadata"].value("track", ""), "B");
  EXPECT_TRUE(st["metadata"].value("manual", false));
  EXPECT_TRUE(HasRow(st, "comment"));
  EXPECT_FALSE(HasRow(st, "vestrel:test"));

  // Compare off forgets the pick and shows A again.
  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", false}}).value("status", ""), "ok");
  // This row was absent while B was picked, so its return shows that A's rows are back.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return HasRow(s, "vestrel:test"); }, 15);
  EXPECT_EQ(st["metadata"].value("mode", ""), "a");
  EXPECT_FALSE(st["metadata"].value("manual", true));
}

// Two players run one after the other on the same home directory. The first pins a key and the
// second, which never touches the star, must show it pinned.
TEST(MetadataE2E, APinnedKeyComesFirstAndIsKeptAcrossARestart) {
  const std::string exr = ExrSequence();
  ASSERT_FALSE(exr.empty());
  const std::string home = Root("pin-home");
  // Starts from an empty home, since a pin left by an earlier run would already be there before
  // the star is clicked.
  fs::remove_all(home);
  fs::create_directories(home);
  {
    // The inner block ends this player's lifetime before the second one is started on the same
    // home.
    e2e::Player p(Root("pin-first"), home, {}, {exr}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json st = OpenMetadataTab(p, "vestrel:test");
    // Narrowed, so that the row is inside the visible rows area.
    ASSERT_TRUE(HoverThenClick(p, [](const json& s) { return MetadataView(s) ? (*MetadataView(s))["rects"]["search"] : json(); }));
    p.RequestUntil({{"cmd", "status"}}, [](const json&) { return false; }, 0.3);
    ASSERT_TRUE(p.TypeText("vestrel:test"));
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return RowKeys(s).size() == 1; }, 15);
    ASSERT_EQ(RowKeys(st), (std::vector<std::string>{"vestrel:test"}));
    // Read once beforehand only to fail with the metadata dump if the row has no star; the click
    // finds the rectangle again for itself.
    const json star = RowOf(st, "vestrel:test")["star"];
    ASSERT_TRUE(star.is_array()) << st["metadata"].dump();
    ASSERT_TRUE(HoverThenClick(p, [](const json& s) { return RowOf(s, "vestrel:test")["star"]; }));
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
      // The view drawn after the pin, not the one whose star took the click.
      return s["metadata"]["pinned"] == json::array({"vestrel:test"}) && !RowKeys(s).empty() &&
             RowKeys(s)[0] == "vestrel:test" && RowOf(s, "vestrel:test").value("group", "") == "pinned";
    }, 15);
    ASSERT_EQ(st["metadata"]["pinned"], json::array({"vestrel:test"})) << st["metadata"].dump();
    EXPECT_EQ(RowKeys(st)[0], "vestrel:test");
    EXPECT_EQ((*MetadataView(st))["groups"][0].value("group", ""), "pinned");
    // Looked up while the first player is still alive, so the test also requires the pin to be
    // written when it is made and not only on exit.
    const fs::path config = FindUnder(home, "session_config.json");
    ASSERT_FALSE(config.empty());
    const json saved = json::parse(ReadFile(config), nullptr, false);
    EXPECT_EQ(saved.value("metadata_pinned_keys", json()), json::array({"vestrel:test"}));
  }
  // Has its own run directory but the same home, so the saved configuration is what carries the
  // pin over.
  e2e::Player again(Root("pin-second"), home, {}, {exr}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  json st = OpenMetadataTab(again, "vestrel:test");
  EXPECT_EQ(st["metadata"]["pinned"], json::array({"vestrel:test"}));
  ASSERT_FALSE(RowKeys(st).empty());
  // A stronger check than the one before the restart: no search is typed here, so the key has to
  // come first among all the rows.
  EXPECT_EQ(RowKeys(st)[0], "vestrel:test");
  EXPECT_EQ(RowOf(st, "vestrel:test").value("group", ""), "pinned");
}

// The stream and picture facts beside the container's tags: for a movie with
// timecode and sound its codec, picture format and depth, rate, timecode,
// colour tags and audio; for a half-float EXR its channel list and sample type.
fs::path FactsWork() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "metadata_facts"; }

// Makes a fixture once and returns its path, or an empty string if the command fails. An existing
// file is reused by name alone, so after changing a command give the fixture a new name or delete
// the old file.
std::string Made(const std::string& name, const std::string& command_with_out) {
  const fs::path out = FactsWork() / name;
  const e2e::FixtureLock lock(FactsWork().string());
  if (fs::exists(out)) return out.string();
  fs::create_directories(FactsWork());
  // The command writes to a temporary name and the file is renamed only on success, so a
  // half-written one is never taken for the finished fixture. The prefix goes in front to keep the
  // extension, from which the tools choose the format: tmp.tc_sound.mov is still a .mov.
  const fs::path tmp = FactsWork() / ("tmp." + name);
  std::string cmd = command_with_out;
  // The command must contain "{out}", five characters long; without it find() returns npos and
  // replace() throws.
  cmd.replace(cmd.find("{out}"), 5, "'" + tmp.string() + "'");
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return {};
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

// A missing row ends this function but not the calling test, so the remaining pairs go unchecked
// while the test carries on.
void ExpectRows(const json& st, const std::vector<std::pair<std::string, std::string>>& rows) {
  for (const auto& [key, group] : rows) {
    const json r = RowOf(st, key);
    ASSERT_TRUE(r.is_object()) << key << " missing from " << st["metadata"].dump();
    EXPECT_EQ(r.value("group", ""), group) << key;
  }
}

// Opens the movie first, then switches the same player to the EXR through the playlist, so it
// checks both sets of facts and that the first set disappears.
TEST(MetadataE2E, MovieAndExrShowTheirStreamAndPictureFacts) {
  const std::string movie = Movie(), exr = Exr();
  ASSERT_FALSE(movie.empty()) << "ffmpeg could not write the movie";
  ASSERT_FALSE(exr.empty()) << "oiiotool could not write the EXR";
  e2e::Player p((FactsWork() / "run").string(), {movie});
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  // The audio codec is the key to wait for because it needs the movie's sound stream, so its row
  // shows that stream facts have arrived beside the container's tags.
  json st = OpenMetadataTab(p, "audio_codec");
  // The group is compared as the plain identifier the player reports: a movie's codec is listed
  // under "exr_file" too.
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
  e2e::SaveWindowPpm(p, (FactsWork() / "movie_metadata.ppm").string());
  EXPECT_EQ(st["metadata"].value("track", ""), "A");

  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", exr}}, 20).value("status", ""), "ok");
  // The index below counts from 0, with the movie at 0 and the EXR at 1, so entry 1 has to exist
  // before it is played.
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playlist"].is_array() && s["playlist"].size() == 2; },
                 20);
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}}).value("status", ""), "ok");
  // The Metadata tab is still in front, so nothing is clicked again. Asking for the new key and
  // the absence of an old one avoids reading the movie's rows.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return HasRow(s, "channels") && !HasRow(s, "audio_codec"); },
                      20);
  ExpectRows(st, {{"channels", "image"}, {"format", "exr_file"}, {"dataWindow", "image"}, {"displayWindow", "image"},
                  {"compression", "exr_file"}});
  EXPECT_FALSE(HasRow(st, "codec")) << "the movie's rows are gone";
}


}  // namespace
