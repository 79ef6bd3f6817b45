// Drawings through the playlist file, on the real player: a playlist
// written here (strokes on frames 3 and 10 with authors, a hold of 3, a
// proposed stroke and the drawings kept for a removed clip) is saved again
// stroke for stroke, byte for byte; a playlist an earlier build saved opens
// and is saved in today's form with the same points and colours; and a frame
// whose drawings cannot be read is told once, kept, and written back as it
// was while the other frames load; and track B shows the drawings of the row
// holding its clip, and a removed row's drawings wait with its clip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test passes its own leaf, so the folders the tests delete and refill under the build tree
// do not touch one another.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-drawings" / leaf).string();
}

// Beside the player's own folder, which it starts afresh.
fs::path Files(const std::string& leaf) { return fs::path(Root(leaf + "-files")); }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the tests' non-throwing parse turns into a value that is no object, so a save that
// wrote nothing fails at the is_object check.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parent folder is made here because the tests delete it first. The unnamed stream closes at
// the end of its statement, so the whole text is written out before the player is told to load the
// file.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The tests share this clip of 48 frames, so frames 3, 4, 7 and 10, which they seek to, all lie
// inside it.
std::string Clip() { return e2e::FrameCodedClip("drawings_640x360_48f.mp4", 640, 360, "24", 48); }

// Strokes as today's writer writes them (sorted keys, floats that a float
// holds exactly), so a rewrite must give the same text.
json Brush() {
  // The first point has no "w" on purpose: the status must count it as 1.0, and the writer must
  // not add the key on saving.
  return json::parse(R"({"alignment":0,"author":{"name":"Ann Lee","rgb":"#e6194b"},"color":[1.0,0.25,0.0,0.75],
      "feather":0.125,"font_idx":1,"hold":3,"is_bold":false,"is_italic":false,
      "points":[{"x":0.125,"y":0.25},{"w":0.5,"x":0.375,"y":0.5},{"w":0.125,"x":0.625,"y":0.75}],
      "shape_type":0,"size":6.5,"text":"","track":"A","type":0,"version":"v003"})");
}
// The author has no "rgb" and there is no "hold", so comparing the text after a save also shows
// that no default is filled in for an absent key.
json Circle() {
  return json::parse(R"({"alignment":0,"author":{"name":"Bo"},"color":[0.0,0.0,1.0,1.0],"feather":0.0,
      "font_idx":1,"is_bold":false,"is_italic":false,"points":[{"x":0.5,"y":0.5},{"x":0.75,"y":0.875}],
      "shape_type":1,"size":3.0,"text":"","track":"B","type":3,"version":"v002"})");
}
json ProposedText() {
  return json::parse(R"({"alignment":2,"author":{"name":"Guest Seat","rgb":"#3cb44b"},"color":[1.0,1.0,1.0,1.0],
      "feather":0.0,"font_idx":3,"is_bold":true,"is_italic":true,"points":[{"x":0.25,"y":0.25}],
      "proposed":true,"shape_type":0,"size":24.0,"text":"fix the edge \u00e9","track":"A","type":1,"version":""})");
}
// A stroke with no author at all, the third case beside an author with a colour and one with a
// name only.
json KeptArrow() {
  return json::parse(R"({"alignment":0,"color":[0.5,0.25,1.0,1.0],"feather":0.0,"font_idx":1,"is_bold":false,
      "is_italic":false,"points":[{"x":0.25,"y":0.75},{"x":0.5,"y":0.5}],"shape_type":0,"size":4.0,"text":"",
      "track":"A","type":2,"version":""})");
}

// The tests check the returned status again after the wait, so a condition that was not met shows
// as a failed expectation with its own message.
json StatusWhen(e2e::Player& p, const std::function<bool(const json&)>& ok) {
  return p.RequestUntil({{"cmd", "status"}}, ok, 20);
}

// The fallback of -1 cannot equal a frame that a test seeks to, so a status without a current
// frame does not pass as a match.
int Frame(const json& st) { return st["playback"].value("currentFrame", -1); }

// The type is tested first because value() throws on anything but an object.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

// Loads `vpl` in a player on the clip and waits for row 0 at frame 0.
std::unique_ptr<e2e::Player> OpenPlaylist(const std::string& root, const fs::path& vpl) {
  // The player starts on the clip itself, and the playlist is loaded into it afterwards. A null
  // result ends the calling test at its ASSERT_TRUE(p).
  auto p = std::make_unique<e2e::Player>(root, std::vector<std::string>{Clip()});
  if (!p->Connect(30)) return nullptr;
  const json r = p->Request({{"cmd", "load-playlist"}, {"path", vpl.string()}}, 30);
  if (!Ok(r)) {
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // pointer, so the failure is recorded here and null is returned by hand.
    ADD_FAILURE() << r.dump();
    return nullptr;
  }
  return p;
}

// The viewer shows the coded frame; the window is kept for a look when not.
bool Shows(e2e::Player& p, int frame, const std::string& leaf) {
  if (e2e::ShowsFrameCode(p, frame, 20)) return true;
  // The leaf serves only to name this picture, which lands beside the player's folder, for example
  // same-failure.ppm.
  e2e::SaveWindowPpm(p, Root(leaf + "-failure.ppm"));
  return false;
}

// Pausing comes first, or playback could carry the player past the frame before the status is
// read. The wait looks at the frame number and not at which row is playing, so a caller that
// changes rows must wait for the new row itself.
json SeekAndShow(e2e::Player& p, int frame) {
  p.Request({{"cmd", "pause"}});
  p.Request({{"cmd", "seek"}, {"frame", frame}});
  return StatusWhen(p, [frame](const json& s) { return Frame(s) == frame && s["annotations"].is_object(); });
}

// A round trip: the strokes go in through a written playlist, are looked at through the status,
// and are compared again in the playlist the player saves.
TEST(DrawingsFileE2E, SavingWritesTheSameStrokeObjects) {
  const std::string root = Root("same");
  fs::remove_all(root);
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  fs::remove_all(Files("same"));
  // The save goes to a second name in a folder just emptied, so neither the input nor a file left
  // by an earlier run can pass for the player's output.
  const fs::path vpl = Files("same") / "in.vpl", out = Files("same") / "out.vpl";
  // The removed clip is still on disk: no relink question covers the picture.
  fs::create_directories(Files("same"));
  // copy_file throws when its target exists, so the folder has to be emptied before this line for
  // the test to run twice.
  fs::copy_file(clip, Files("same") / "removed_v001.mov");
  // The JSON library makes an object of a braced list when each item is a pair starting with a
  // string, and an array otherwise. So the frame numbers become string keys, and the strokes
  // become an array even when there is one.
  const json doc = {
      {"playlist",
       {{{"path", clip},
         {"is_video", true},
         {"annotations",
          {{"3", {{"strokes", {Brush(), Circle()}}}}, {"10", {{"strokes", {ProposedText()}}}}}}}}},
      {"clip_annotations",
       {{{"path", (Files("same") / "removed_v001.mov").string()},
         {"notes", "kept with the clip"},
         {"annotations", {{"5", {{"strokes", {KeptArrow()}}}}}}}}}};
  WriteText(vpl, doc.dump(2));
  auto p = OpenPlaylist(root, vpl);
  ASSERT_TRUE(p);

  // The status shows frame 3's two drawings, then frame 10's proposal.
  json st = SeekAndShow(*p, 3);
  ASSERT_EQ(Frame(st), 3) << st["playback"].dump();
  // This refers into st, which the next seek overwrites. From there on the drawings are looked up
  // from st again.
  const json& a = st["annotations"]["a"];
  EXPECT_EQ(a["frame"], 3);
  EXPECT_EQ(a["row"], 0);
  // The count is asserted before the strokes are indexed, because reading past the end of a const
  // JSON array is undefined.
  ASSERT_EQ(a["strokes"].size(), 2u) << st["annotations"].dump();
  EXPECT_EQ(a["strokes"][0]["points"], 3);
  EXPECT_EQ(a["strokes"][0]["first"], json({0.125, 0.25}));
  EXPECT_EQ(a["strokes"][0]["last"], json({0.625, 0.75}));
  // Brush's widths are absent, 0.5 and 0.125. The absent one counts as 1.0, so the smallest is
  // 0.125 and the largest 1.0.
  EXPECT_EQ(a["strokes"][0]["w_min"], 0.125);
  EXPECT_EQ(a["strokes"][0]["w_max"], 1.0);
  EXPECT_EQ(a["strokes"][0]["version"], "v003");
  // The stroke's own "track" says B, yet it is listed under "a", since the drawings come with the
  // row that track A plays.
  EXPECT_EQ(a["strokes"][1]["track"], "B");
  EXPECT_EQ(a["strokes"][1]["type"], 3);
  // The one entry of "clip_annotations" belongs to no row and is counted here. No clip was put on
  // track B, hence the "none" below.
  EXPECT_EQ(st["annotations"]["clips_off_the_rows"], 1);
  EXPECT_EQ(st["annotations"]["b"]["home"], "none");
  EXPECT_TRUE(Shows(*p, 3, "same")) << "the picture under the drawings is frame 3";
  st = SeekAndShow(*p, 10);
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 1u);
  EXPECT_EQ(st["annotations"]["a"]["strokes"][0]["type"], 1);
  EXPECT_TRUE(Shows(*p, 10, "same"));
  st = SeekAndShow(*p, 4);
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 0u) << "a hold is not a copy on the next frames";

  ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
  // The last argument turns exceptions off: malformed text gives a discarded value, and the next
  // assertion prints the text.
  const json saved = json::parse(ReadText(out), nullptr, false);
  ASSERT_TRUE(saved.is_object()) << ReadText(out);
  const json& drawn = saved["playlist"][0]["annotations"];
  ASSERT_EQ(drawn["3"]["strokes"].size(), 2u) << drawn.dump();
  // The texts are compared because the library's == takes 1 and 1.0 as equal, while dump() tells
  // them apart. Both sides are parsed first, so the file's indentation plays no part.
  EXPECT_EQ(drawn["3"]["strokes"][0].dump(), Brush().dump());
  EXPECT_EQ(drawn["3"]["strokes"][1].dump(), Circle().dump());
  ASSERT_EQ(drawn["10"]["strokes"].size(), 1u) << drawn.dump();
  EXPECT_EQ(drawn["10"]["strokes"][0].dump(), ProposedText().dump());
  ASSERT_TRUE(saved["clip_annotations"].is_array() && saved["clip_annotations"].size() == 1u)
      << saved["clip_annotations"].dump();
  const json& kept = saved["clip_annotations"][0];
  EXPECT_EQ(kept["notes"], "kept with the clip");
  ASSERT_EQ(kept["annotations"]["5"]["strokes"].size(), 1u) << kept.dump();
  EXPECT_EQ(kept["annotations"]["5"]["strokes"][0].dump(), KeptArrow().dump());
}

// The old document stays in memory as the expected result. Only its clip paths are changed, so the
// strokes compared at the end are those of the fixture.
TEST(DrawingsFileE2E, APlaylistOfAnEarlierBuildOpensAndSavesInTodaysForm) {
  const std::string root = Root("earlier");
  fs::remove_all(root);
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const fs::path fixture = fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "playlist" / "drawings_earlier_build.vpl";
  json old = json::parse(ReadText(fixture), nullptr, false);
  ASSERT_TRUE(old.is_object()) << fixture;
  // The fixture names the clip it was saved with; this run's clip takes its place.
  old["playlist"][0]["path"] = clip;
  fs::remove_all(Files("earlier"));
  // Nothing is written at this path, unlike in the test above. No step here looks at the picture
  // in the window.
  old["clip_annotations"][0]["path"] = (Files("earlier") / "removed.mov").string();
  const fs::path vpl = Files("earlier") / "earlier.vpl", out = Files("earlier") / "today.vpl";
  WriteText(vpl, old.dump(4));
  auto p = OpenPlaylist(root, vpl);
  ASSERT_TRUE(p);
  json st = SeekAndShow(*p, 3);
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 3u) << st["annotations"].dump();
  EXPECT_EQ(st["annotations"]["a"]["strokes"][2]["type"], 3) << "kind 4, a circle, is a shape";
  EXPECT_EQ(st["annotations"]["a"]["strokes"][0]["version"], "v003") << "\"media_version\" is the version";
  EXPECT_EQ(st["viewer_notices"].dump().find("could not be read"), std::string::npos) << "nothing was unreadable";
  ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
  const json now = json::parse(ReadText(out), nullptr, false);
  ASSERT_TRUE(now.is_object());

  // Every old stroke is there, point for point and colour for colour.
  auto same_drawings = [](const json& before, const json& after, const std::string& where) {
    // The old frames lead the loop, so a frame lost in the save is caught by the contains check.
    for (auto it = before.begin(); it != before.end(); ++it) {
      SCOPED_TRACE(where + " frame " + it.key());
      const json& was = it.value()["strokes"];
      // An ASSERT in here leaves only the lambda. The test goes on, and the kept clip's drawings
      // are still compared after a failure in the row's.
      ASSERT_TRUE(after.contains(it.key())) << after.dump();
      const json& is = after[it.key()]["strokes"];
      ASSERT_EQ(is.size(), was.size());
      for (size_t i = 0; i < was.size(); ++i) {
        EXPECT_EQ(is[i]["color"], was[i]["color"]);
        // The names of the earlier form must be gone and not merely joined by the new ones.
        EXPECT_FALSE(is[i].contains("kind")) << is[i].dump();
        EXPECT_FALSE(is[i].contains("media_version"));
        EXPECT_FALSE(is[i].contains("text_size"));
        EXPECT_TRUE(is[i]["track"].is_string());
        ASSERT_EQ(is[i]["points"].size(), was[i]["points"].size());
        for (size_t k = 0; k < was[i]["points"].size(); ++k) {
          const json& o = was[i]["points"][k];
          const json& n = is[i]["points"][k];
          ASSERT_TRUE(n.is_object()) << n.dump();
          // An old point is an array of x, y and width, a new one an object. Both numbers are
          // rounded to float first, since a decimal such as 0.1 read as a double differs from the
          // same value stored as a float.
          EXPECT_EQ(n["x"].get<float>(), o[0].get<float>());
          EXPECT_EQ(n["y"].get<float>(), o[1].get<float>());
          // A width left out of the saved point counts as 1.0, and the small tolerance leaves room
          // for rounding in the width.
          EXPECT_NEAR(n.value("w", 1.0), o[2].get<double>(), 0.0005);
        }
        if (was[i].contains("author")) {
          // An old author is a plain string, so "Ann" must become an object with that name and no
          // colour.
          EXPECT_EQ(is[i]["author"], json({{"name", was[i]["author"]}}));
        } else {
          EXPECT_FALSE(is[i].contains("author"));
        }
        const int kind = was[i]["kind"];
        // Kind 4 becomes type 3 with shape_type 1. Other kinds keep their number with shape_type
        // 0, so kind 2 gives type 2 and shape 0.
        EXPECT_EQ(is[i]["type"], kind == 4 ? 3 : kind);
        EXPECT_EQ(is[i]["shape_type"], kind == 4 ? 1 : 0);
        EXPECT_EQ(is[i]["version"], was[i].value("media_version", ""));
      }
    }
  };
  same_drawings(old["playlist"][0]["annotations"], now["playlist"][0]["annotations"], "row 1");
  ASSERT_EQ(now["clip_annotations"].size(), 1u);
  same_drawings(old["clip_annotations"][0]["annotations"], now["clip_annotations"][0]["annotations"], "kept");
}

TEST(DrawingsFileE2E, AFrameThatCannotBeReadIsToldKeptAndWrittenBackAsItWas) {
  const std::string root = Root("unreadable");
  fs::remove_all(root);
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  json bad = Brush();
  bad["color"] = {1.0, 0.0, 0.0};  // three numbers: the stroke cannot be read
  // A readable circle stands before the unreadable stroke, and the frame has a key of its own.
  // This shows that the frame is kept as a whole, not stroke by stroke.
  const json bad_frame = {{"strokes", {Circle(), bad}}, {"note", "kept as it is"}};
  fs::remove_all(Files("unreadable"));
  const fs::path vpl = Files("unreadable") / "bad.vpl", out = Files("unreadable") / "saved.vpl";
  const json doc = {{"playlist",
                     {{{"path", clip},
                       {"annotations",
                        {{"3", {{"strokes", {Brush()}}}}, {"7", bad_frame}, {"10", {{"strokes", {Circle()}}}}}}}}}};
  WriteText(vpl, doc.dump(2));
  auto p = OpenPlaylist(root, vpl);
  ASSERT_TRUE(p);
  // The notice counts frames, not strokes, and starts with the playlist's file name.
  const std::string told = "bad.vpl: the drawings of 1 frame could not be read and are kept as they were";
  json st = StatusWhen(*p, [&](const json& s) { return s["viewer_notices"].dump().find(told) != std::string::npos; });
  EXPECT_NE(st["viewer_notices"].dump().find(told), std::string::npos) << st["viewer_notices"].dump().substr(0, 800);
  const std::string log = p->Log();
  // The log counts rows from 1, so this is entry 0 of the playlist.
  EXPECT_NE(log.find("row 1, frame 7: the drawings could not be read"), std::string::npos) << log.substr(0, 4000);
  // The other frames load; frame 7 shows nothing rather than half of it.
  st = SeekAndShow(*p, 3);
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 1u);
  st = SeekAndShow(*p, 10);
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 1u);
  st = SeekAndShow(*p, 7);
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 0u);
  EXPECT_TRUE(Shows(*p, 7, "unreadable"));

  ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
  const json saved = json::parse(ReadText(out), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  const json& drawn = saved["playlist"][0]["annotations"];
  // The whole frame is compared, so the circle, the short colour and the note must all come back.
  EXPECT_EQ(drawn["7"].dump(), bad_frame.dump()) << "written back unchanged";
  EXPECT_EQ(drawn["3"]["strokes"][0].dump(), Brush().dump());
  EXPECT_EQ(drawn["10"]["strokes"][0].dump(), Circle().dump());

  // Opened again from what was saved: still kept, still told.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "load-playlist"}, {"path", out.string()}}, 30)));
  // The new file name matters: the notice about bad.vpl from the first load cannot satisfy this
  // search.
  const std::string again = "saved.vpl: the drawings of 1 frame could not be read";
  st = StatusWhen(*p, [&](const json& s) { return s["viewer_notices"].dump().find(again) != std::string::npos; });
  EXPECT_NE(st["viewer_notices"].dump().find(again), std::string::npos);
}

// Track B's drawings are those of the row that holds B's clip; a clip in no
// row keeps its own, apart from the rows.
TEST(DrawingsFileE2E, TrackBShowsTheDrawingsOfTheRowHoldingItsClip) {
  const std::string root = Root("track-b");
  fs::remove_all(root);
  const std::string a = Clip();
  const std::string b = e2e::FrameCodedClip("drawings_b_640x360_30f.mp4", 640, 360, "24", 30);
  const std::string off = e2e::FrameCodedClip("drawings_off_640x360_20f.mp4", 640, 360, "24", 20);
  ASSERT_FALSE(a.empty() || b.empty() || off.empty());
  fs::remove_all(Files("track-b"));
  const fs::path vpl = Files("track-b") / "ab.vpl";
  const json doc = {{"playlist",
                     {{{"path", a}, {"annotations", {{"4", {{"strokes", {Brush()}}}}}}},
                      {{"path", b}, {"annotations", {{"4", {{"strokes", {Circle(), KeptArrow()}}}}}}}}}};
  WriteText(vpl, doc.dump(2));
  auto p = OpenPlaylist(root, vpl);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Request({{"cmd", "set-track-b"}, {"path", b}})["status"], "ok");
  ASSERT_EQ(p->Request({{"cmd", "set-ab-mode"}, {"value", true}})["status"], "ok");
  SeekAndShow(*p, 4);
  // Track A reaching frame 4 does not show that track B has, so B gets a wait of its own. Testing
  // for an object first keeps the other lookups from running on a status without one.
  json st = StatusWhen(*p, [](const json& s) {
    const json& t = s["annotations"]["b"];
    return t.is_object() && t["home"] == "row" && t["frame"] == 4 && t["strokes"].size() == 2;
  });
  const json& tb = st["annotations"]["b"];
  EXPECT_EQ(tb["home"], "row") << st["annotations"].dump();
  EXPECT_EQ(tb["row"], 1);
  EXPECT_EQ(tb["clip"], b);
  ASSERT_EQ(tb["strokes"].size(), 2u) << st["annotations"].dump();
  EXPECT_EQ(tb["strokes"][0]["type"], 3);
  EXPECT_EQ(tb["strokes"][1]["type"], 2);
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 1u) << "A keeps its own row's drawings";
  EXPECT_EQ(st["annotations"]["a"]["row"], 0);

  // A clip in no row: its drawings are kept apart, none yet.
  ASSERT_EQ(p->Request({{"cmd", "set-track-b"}, {"path", off}})["status"], "ok");
  // Waiting for the clip's path keeps the checks below from reading the status of the clip that B
  // held before.
  st = StatusWhen(*p, [&](const json& s) { return s["annotations"]["b"]["clip"] == off; });
  EXPECT_EQ(st["annotations"]["b"]["home"], "clip") << st["annotations"].dump();
  EXPECT_EQ(st["annotations"]["b"]["row"], -1);
  EXPECT_EQ(st["annotations"]["b"]["strokes"].size(), 0u);
  // Being on track B without any drawings does not make a clip count as one with drawings off the
  // rows.
  EXPECT_EQ(st["annotations"]["clips_off_the_rows"], 0);
}

// A removed row's drawings are kept with its clip, saved in the same form,
// and come back when the clip is added again.
TEST(DrawingsFileE2E, ARemovedRowsDrawingsAreKeptAndComeBack) {
  const std::string root = Root("removed");
  fs::remove_all(root);
  const std::string a = Clip();
  const std::string b = e2e::FrameCodedClip("drawings_b_640x360_30f.mp4", 640, 360, "24", 30);
  ASSERT_FALSE(a.empty() || b.empty());
  fs::remove_all(Files("removed"));
  const fs::path vpl = Files("removed") / "two.vpl", out = Files("removed") / "one.vpl";
  const json doc = {{"playlist",
                     {{{"path", a}},
                      {{"path", b}, {"annotations", {{"4", {{"strokes", {Circle(), ProposedText()}}}}}}}}}};
  WriteText(vpl, doc.dump(2));
  auto p = OpenPlaylist(root, vpl);
  ASSERT_TRUE(p);
  ASSERT_TRUE(Ok(p->Request({{"cmd", "playlist-remove"}, {"index", 1}})));
  json st = StatusWhen(*p, [](const json& s) { return s["annotations"]["clips_off_the_rows"] == 1; });
  EXPECT_EQ(st["annotations"]["clips_off_the_rows"], 1) << st["annotations"].dump();
  ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
  const json saved = json::parse(ReadText(out), nullptr, false);
  ASSERT_TRUE(saved.is_object() && saved["clip_annotations"].is_array() && saved["clip_annotations"].size() == 1u)
      << ReadText(out);
  const json& kept = saved["clip_annotations"][0]["annotations"]["4"]["strokes"];
  ASSERT_EQ(kept.size(), 2u) << saved["clip_annotations"].dump();
  EXPECT_EQ(kept[0].dump(), Circle().dump());
  EXPECT_EQ(kept[1].dump(), ProposedText().dump());

  // The clip comes back as a row: so do its drawings, once.
  const json added = p->Request({{"cmd", "playlist-add"}, {"path", b}}, 20);
  ASSERT_TRUE(Ok(added)) << added.dump();
  // The row is taken from the answer and not assumed. The -1 fallback fails the next assertion
  // when the answer has no index.
  const int row = added.value("index", -1);
  ASSERT_GE(row, 0);
  p->Request({{"cmd", "playlist-play"}, {"index", row}});
  p->Request({{"cmd", "pause"}});
  // Both conditions come before the seek, because SeekAndShow would also be content with frame 4
  // of the row that played before.
  st = StatusWhen(*p, [row](const json& s) {
    return s["playback"].value("currentPlaylistIdx", -1) == row && s["annotations"]["clips_off_the_rows"] == 0;
  });
  st = SeekAndShow(*p, 4);
  EXPECT_EQ(st["annotations"]["a"]["row"], row);
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 2u) << st["annotations"].dump();
  // The drawings have moved back to the row, and no second copy stays with the clip.
  EXPECT_EQ(st["annotations"]["clips_off_the_rows"], 0);
  EXPECT_TRUE(Shows(*p, 4, "removed"));
}

}  // namespace
