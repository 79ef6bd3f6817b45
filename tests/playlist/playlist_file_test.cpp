/*
 * Checks that playlist files survive saving, loading and failure without losing a review. Most
 * tests fill a PlaylistManager, write it with SaveToJson, read it back with LoadFromJson and
 * compare rows or whole file texts. Others feed hand-written JSON to the loader, or call the path
 * rules and attachment lookup directly. The current row index is a global shared by all the
 * managers, so the fixture resets it, while each manager gets its own autosave path. Tests that
 * kill or starve a save run it in a forked child, so the test process keeps its own state and
 * limits.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "app/core/atomic_file.h"

#include "playlist/path_rules.h"
#include "playlist/playlist_file.h"
#include "playlist/vpl_row.h"
#include "playlist_test_support.h"

namespace {

class PlaylistFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    // With no rules source set, loaded paths are not remapped, so results do not depend on studio
    // settings on the machine.
    store.path_rules = nullptr;
    g_current_playlist_idx = -1;
  }
  // A review with notes, statuses, grades, drawings, images and kept notes.
  void BuildReview() {
    PlaylistItem a = pltest::Row(dir + "/sh010/plate_v002.mov");
    SetRowNotes(a, "Roto edge chatters on the left \xE2\x80\x94 fix");
    a.note_range = {1010, 1020};
    a.status = 2;
    a.in_frame = 1001;
    a.out_frame = 1090;
    a.start_frame = 1001;
    a.custom_fps = 23.976f;
    a.target_fps_idx = 0;
    a.has_saved_settings = true;
    a.grading.exposure = 0.5f;
    a.grading.saturation = 1.25f;
    a.grading.input_space = 6;  // chosen by the user, not what the path would suggest
    a.color_space_user_set = true;
    // The stored name and the index 6 in the grading describe the same choice and must be kept in
    // step.
    a.input_space_name = {"ARRI LogC4", 6, ColorSpaceNames::SpaceNameFrom::Chosen};
    a.zoom = 2.0f;
    a.flip_v = true;
    // Strokes are keyed by frame number, and two authors share frame 1012 so that order and names
    // within one frame are tested too.
    a.annotations[1012].strokes = {pltest::Stroke(0.1f, "anna"), pltest::Stroke(0.4f, "ben")};
    a.annotations[1015].strokes = {pltest::Stroke(0.7f)};
    // The first field is a SHA-256 in hex, hence 64 characters.
    a.attachments.push_back({std::string(64, 'e'), "ref.png", "image/png", 2048, 64, 32, ""});
    a.guest_notes.push_back({"guest", "looks good", {}});
    a.x_tracking.shot_name = "SH010";
    a.x_tracking.tracker_kind = "kitsu";
    a.x_tracking.version_id = "v2";
    PlaylistItem b = pltest::Row(dir + "/seq/comp.1001.exr", false);
    b.status = 1;
    b.single_frame = true;
    b.cdl.present = true;
    b.cdl.cdl.slope[1] = 1.1;
    b.cdl.id = "cc01";
    store.push_back(a);
    store.push_back(b);
    // This row is added and removed again on purpose: removal moves its notes and drawings into
    // the kept notes, which the file must carry as well. Two rows remain.
    PlaylistItem gone = pltest::Row(dir + "/old/removed.mov");
    SetRowNotes(gone, "kept after removal");
    gone.annotations[3].strokes = {pltest::Stroke(0.9f)};
    store.push_back(gone);
    store.RemoveRow(2);
    store.framing_guides = PackGuides({2, true, false, 80});
    // Set after the removal, so that the index names a row of the final list.
    g_current_playlist_idx = 1;
  }
  std::string dir;
  PlaylistManager store;
};

TEST_F(PlaylistFileTest, SaveLoadSaveIsByteIdentical) {
  BuildReview();
  const std::string first = dir + "/review.vpl", second = dir + "/again.vpl";
  ASSERT_TRUE(store.SaveToJson(first));
  PlaylistManager loaded;
  // A separate autosave file keeps the two managers from writing over each other.
  loaded.SetAutoSavePath(dir + "/autosave2.vpl");
  loaded.path_rules = nullptr;
  ASSERT_TRUE(loaded.LoadFromJson(first, false));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded.GetItem(0).status, 2);
  EXPECT_EQ(loaded.GetItem(0).annotations.at(1012).strokes.size(), 2u);
  EXPECT_EQ(loaded.GetItem(0).grading.saturation, 1.25f);
  EXPECT_EQ(loaded.GetItem(0).grading.input_space, 6);
  EXPECT_EQ(loaded.GetItem(0).input_space_name.name, "ARRI LogC4");
  EXPECT_EQ(loaded.GetItem(1).cdl.id, "cc01");
  EXPECT_TRUE(loaded.GetItem(1).single_frame);
  EXPECT_TRUE(loaded.HasKeptNotes(dir + "/old/removed.mov"));
  EXPECT_EQ(g_current_playlist_idx.load(), 1);
  ASSERT_TRUE(loaded.SaveToJson(second));
  // The sidecar folder's name follows the file name; everything else is equal.
  std::string a = pltest::ReadText(first), b = pltest::ReadText(second);
  // The number 17 is the length of "again_attachments". The replacement does not contain the
  // searched text, so the loop ends.
  for (size_t p; (p = b.find("again_attachments")) != std::string::npos;) b.replace(p, 17, "review_attachments");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.back(), '\n');
  EXPECT_NE(a.find("\n    \"current_idx\": 1,\n"), std::string::npos);  // indent of four, sorted keys
  EXPECT_NE(a.find("\xE2\x80\x94"), std::string::npos);                   // not escaped
}

// Clips made once per build tree; testsrc draws a frame counter, so every
// frame differs.
std::string RealClip(const std::string& name, int rate, int frames) {
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/playlist_media";
  std::filesystem::create_directories(d);
  const std::string out = d + "/" + name;
  // An existing clip is reused, so a change of rate or frame count needs a new file name to take
  // effect.
  if (std::filesystem::exists(out)) return out;
  // The process id keeps test processes running side by side from writing one temporary file. The
  // rename then puts the finished clip in place in one step, so no other process finds half a clip
  // under the final name.
  const std::string tmp = d + "/" + std::to_string(::getpid()) + "." + name;
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=" + std::to_string(rate) +
                          " -frames:v " + std::to_string(frames) + " -pix_fmt yuv420p '" + tmp + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::error_code ec;
  // The error is not reported here; after a failed rename the returned path names no file and the
  // caller's own checks fail.
  std::filesystem::rename(tmp, out, ec);
  return out;
}

// The same round trip over a playlist that is open, with media that exist:
// loading replaces the open rows, whose notes are kept and met again by the
// loaded rows of the same media; nothing may be doubled or moved on the way.
TEST_F(PlaylistFileTest, SaveLoadSaveIsByteIdenticalOverAnOpenPlaylistWithRealMedia) {
  const std::string a = RealClip("roundtrip_a.mp4", 25, 24), b = RealClip("roundtrip_b.mp4", 30, 36),
                    c = RealClip("roundtrip_c.mp4", 24, 12);
  store.AddToPlaylist(a, "", false);
  store.AddToPlaylist(b, "", false);
  store.AddToPlaylist(c, "", false);
  ASSERT_EQ(store.size(), 3u);
  SetRowNotes(store[0], "Edge chatter on the left \xE2\x80\x94 fix");
  store[0].note_range = {3, 9};
  store[0].status = 2;
  store[0].annotations[5].strokes = {pltest::Stroke(0.2f, "anna")};
  store[1].annotations[10].strokes = {pltest::Stroke(0.6f, "ben")};
  store[1].in_frame = 4;
  store[1].out_frame = 30;
  // The third clip exists only to leave kept notes behind for media that is no longer in the list.
  SetRowNotes(store[2], "removed, its notes kept");
  store.RemoveRow(2);
  g_current_playlist_idx = 1;
  const std::string first = dir + "/open.vpl", second = dir + "/open_again.vpl";
  ASSERT_TRUE(store.SaveToJson(first));

  // Over the open playlist, as a user opening the file again would.
  ASSERT_TRUE(store.LoadFromJson(first, false));
  store.RestoreKeptNotes();  // what the main loop runs after rows change
  ASSERT_EQ(store.size(), 2u);
  // The file was just loaded over the open rows, so 24 and 36 show that the lengths match the
  // frame counts the clips were made with.
  EXPECT_EQ(store[0].duration_frames, 24);  // really probed
  EXPECT_EQ(store[1].duration_frames, 36);
  EXPECT_EQ(RowCurrentNoteText(store[0]), "Edge chatter on the left \xE2\x80\x94 fix");
  EXPECT_EQ(store[0].annotations.at(5).strokes.size(), 1u);
  EXPECT_TRUE(store.HasKeptNotes(c));
  ASSERT_TRUE(store.SaveToJson(second));
  std::string want = pltest::ReadText(first), got = pltest::ReadText(second);
  // Both "open_again_attachments" and "open_third_attachments" are 22 characters long, so the same
  // replacement length serves here and below.
  for (size_t p; (p = got.find("open_again_attachments")) != std::string::npos;) got.replace(p, 22, "open_attachments");
  EXPECT_EQ(got, want);

  // And once more into a second store that has another playlist open.
  PlaylistManager other;
  other.SetAutoSavePath(dir + "/autosave3.vpl");
  other.path_rules = nullptr;
  // This store already holds one of the clips that the file lists, so a load that appended or
  // doubled rows would change the text compared below.
  other.AddToPlaylist(b, "", false);
  ASSERT_EQ(other.size(), 1u);
  ASSERT_TRUE(other.LoadFromJson(first, false));
  other.RestoreKeptNotes();
  const std::string third = dir + "/open_third.vpl";
  ASSERT_TRUE(other.SaveToJson(third));
  got = pltest::ReadText(third);
  for (size_t p; (p = got.find("open_third_attachments")) != std::string::npos;) got.replace(p, 22, "open_attachments");
  EXPECT_EQ(got, want);
}

// With the later probe the rows are listed at once, in order, and a probe
// landing afterwards completes them without undoing what the file set.
TEST_F(PlaylistFileTest, ListedRowsKeepTheFilesRateWhenTheirProbeLands) {
  const std::string a = RealClip("listed_a.mp4", 25, 24);
  const std::string file = dir + "/listed.vpl";
  // The first row sets its own rate, target and in point, the second has the same media without
  // settings, and the third has a file name of 304 characters, over the usual limit of 255.
  pltest::WriteText(file, nlohmann::json{{"playlist", {{{"path", a}, {"custom_fps", 12.0}, {"target_fps_idx", 6},
                                                        {"in_frame", 3}},
                                                       {{"path", a}},
                                                       {{"path", dir + "/" + std::string(300, 'x') + ".mov"}}}}}
                              .dump());
  std::vector<int32_t> handed;
  // The callback stands in for the background probe: it only notes which rows it was given. It
  // refers to a local variable, so it is removed right after the load.
  store.probe_rows_later = [&handed](const std::vector<int32_t>& rows) { handed = rows; };
  ASSERT_TRUE(store.LoadFromJson(file, false));
  store.probe_rows_later = nullptr;
  ASSERT_EQ(store.size(), 2u);  // the name no file system takes is left out
  // The indices count the rows that were really added, not the entries of the file.
  EXPECT_EQ(handed, (std::vector<int32_t>{0, 1}));
  // A length of zero marks a row that is listed but not yet probed.
  EXPECT_EQ(store[0].duration_frames, 0);
  EXPECT_EQ(store[0].in_frame, 3);
  MediaProbe probe;
  probe.is_video = true;
  probe.ok = true;
  probe.frames = 24;
  probe.fps = 25.0;
  // Both rows have the same path, so the index is what tells them apart.
  store.CompleteUnprobed(0, a, probe, "", false);
  store.CompleteUnprobed(1, a, probe, "", false);
  EXPECT_EQ(store[0].duration_frames, 24);
  // The probe reports 25 fps, but the 12 from the file stands; only the missing length is filled
  // in.
  EXPECT_FLOAT_EQ(store[0].custom_fps, 12.0f);
  EXPECT_EQ(store[0].target_fps_idx, 6);
  EXPECT_EQ(store[0].in_frame, 3);
  EXPECT_EQ(store[1].duration_frames, 24);
  EXPECT_FLOAT_EQ(store[1].custom_fps, 24.0f);  // the file's default, as a probed load keeps it
}

TEST_F(PlaylistFileTest, PathsThatAreNotUtf8NeverBlockASave) {
  // JSON text must be UTF-8, and the library throws by default when it has to write a lone \xE9.
  // The path therefore needs a second form in the file that keeps its raw bytes.
  const std::string odd = dir + "/caf\xE9/shot.mov";  // a Latin-1 folder name
  PlaylistItem r = pltest::Row(odd);
  SetRowNotes(r, "bad bytes \xFF here");
  store.push_back(r);
  const std::string file = dir + "/odd.vpl";
  ASSERT_TRUE(store.SaveToJson(file));
  const std::string text = pltest::ReadText(file);
  EXPECT_NE(text.find("path_bytes"), std::string::npos);
  // Notes are only text to read, so a bad byte becomes U+FFFD, the replacement character. A path
  // treated like that would no longer open its file.
  EXPECT_NE(text.find("bad bytes \xEF\xBF\xBD here"), std::string::npos);
  PlaylistManager loaded;
  loaded.SetAutoSavePath(dir + "/a2.vpl");
  loaded.path_rules = nullptr;
  ASSERT_TRUE(loaded.LoadFromJson(file, false));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.GetItem(0).path, odd);  // the exact bytes come back
}

// Values a row's reader left out reach the user in one notice of the load.
TEST_F(PlaylistFileTest, LeftOutValuesAreInTheLoadNotice) {
  std::vector<std::string> notices;
  // The sink is global and refers to a local list, so it must be cleared before the test ends.
  g_content_notice_sink = [&notices](const std::string& t) { notices.push_back(t); };
  const std::string file = dir + "/graded.vpl";
  pltest::WriteText(file, R"({"playlist":[{"path":"/m/a.mov","has_saved_settings":true,)"
                          R"("grading":{"exposure":"bright","gamma":2}},{"path":"/m/b.mov"}]})");
  PlaylistManager loaded;
  loaded.SetAutoSavePath(dir + "/a3.vpl");
  loaded.path_rules = nullptr;
  ASSERT_TRUE(loaded.LoadFromJson(file, false));
  g_content_notice_sink = nullptr;
  // Other notices (the missing media) may come too; the load's own is one.
  const std::string want = "Playlist graded.vpl: some values were left out: /m/a.mov: grading exposure is not a number, "
                           "left at the neutral value";
  // The text is matched whole and must occur once, so neither a notice per value nor a repeated
  // one passes.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), want), 1) << testing::PrintToString(notices);
  // One bad member does not discard its neighbours: the gamma beside the unreadable exposure is
  // still taken.
  EXPECT_EQ(loaded.GetItem(0).grading.gamma, 2.0f);
  // Five entries show the cut: the first three are named and the other two are only counted.
  std::vector<std::string> many;
  for (int i = 0; i < 5; ++i) many.push_back("r" + std::to_string(i));
  EXPECT_EQ(LoadLeftOutNotice("/x/p.vpl", many), "Playlist p.vpl: some values were left out: r0; r1; r2; and 2 more (see the log)");
}

TEST_F(PlaylistFileTest, RelativePathsInsideTheFolderOnly) {
  store.paths_relative = true;
  store.push_back(pltest::Row("/shows/a/sh010/plate.mov"));
  store.push_back(pltest::Row("/shows/b/x.mov"));
  store.push_back(pltest::Row("/shows/a"));
  nlohmann::json doc = store.VplJson();
  WriteVplPathsRelative(doc, "/shows/a");
  EXPECT_EQ(doc["playlist"][0]["path"], "sh010/plate.mov");
  EXPECT_EQ(doc["playlist"][1]["path"], "/shows/b/x.mov");
  // The folder itself stays absolute, since its relative form would be an empty path.
  EXPECT_EQ(doc["playlist"][2]["path"], "/shows/a");
  EXPECT_EQ(doc["paths_relative"], true);
  nlohmann::json bare = store.VplJson();
  // Without a base folder no path can be made relative, but the user's setting is still written.
  WriteVplPathsRelative(bare, "");
  EXPECT_EQ(bare["playlist"][0]["path"], "/shows/a/sh010/plate.mov");
  EXPECT_EQ(bare["paths_relative"], true);

  const std::string file = dir + "/review.vpl";
  // The file has no paths_relative member: a relative path is joined to the playlist's folder
  // whether or not the flag is there.
  pltest::WriteText(file, R"({"playlist":[{"path":"sh010/plate.mov"}]})");
  PlaylistManager loaded;
  loaded.SetAutoSavePath(dir + "/a2.vpl");
  loaded.path_rules = nullptr;
  ASSERT_TRUE(loaded.LoadFromJson(file, false));
  EXPECT_EQ(loaded.GetItem(0).path, dir + "/sh010/plate.mov");
  // Media that is not on disk keeps its row and is listed as missing under the joined path.
  EXPECT_TRUE(loaded.missing_paths.count(dir + "/sh010/plate.mov"));
}

TEST_F(PlaylistFileTest, ComponentsAndRelativeForms) {
  using path_mapping_detail::Components;
  // A leading slash gives an empty first component, which keeps "/a" distinct from "a". Doubled
  // and trailing slashes add nothing.
  EXPECT_EQ(Components("/a//b/", false), (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(Components("a/b", false), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Components("", false), (std::vector<std::string>{""}));
  // An empty result means "not below this base". With the last argument false, letter case counts,
  // so "/A" is not under "/a".
  EXPECT_EQ(PathRelativeTo("/A/b/c.mov", "/a", false), "");
  // With the last argument true, case and slash direction are ignored for the match, while the
  // remainder keeps its own letters and gets forward slashes.
  EXPECT_EQ(PathRelativeTo("C:\\A\\b\\c.mov", "c:/a", true), "b/c.mov");
  EXPECT_EQ(PathRelativeTo("rel/c.mov", "rel", false), "");
}

// Hostile and damaged files: each is refused with its reason, and the open
// playlist and its autosave stay exactly as they were.
TEST_F(PlaylistFileTest, BadFilesLeaveTheOpenPlaylistAlone) {
  BuildReview();
  // The autosave is written first so that there is a known text to compare after each refused
  // load.
  store.AutoSave();
  const std::string autosave_before = pltest::ReadText(dir + "/autosave.vpl");
  // Ten thousand brackets test that deep nesting ends in a refusal and not in an exhausted stack.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The list runs from broken syntax over wrong shapes to wrong member types. In some of them the
  // bad row follows good ones, so the whole document has to be checked before any row is touched.
  const std::string cases[] = {
      "",
      "not json at all",
      "{\"playlist\": [",
      "[1,2,3]",
      "{\"rows\": []}",
      "{\"playlist\": {}}",
      "{\"playlist\": [5]}",
      "{\"playlist\": [{\"path\": 5}]}",
      "{\"playlist\": [{}, {}, {\"in_frame\": \"7\"}]}",
      "{\"playlist\": [{\"has_saved_settings\": \"yes\"}]}",
      "{\"playlist\": [{\"has_saved_settings\": true, \"flip_h\": 1}]}",
      "{\"playlist\": [{\"path\": \"a.mov\"}], /* comment */ \"x\": 1}",
      "{\"playlist\": [{\"path\": \"a.mov\",}]}",
      "{\"playlist\": " + deep + "}",
      "{\"playlist\": [{\"path\": \"a.mov\", \"in_frame\": 1e999999}]}",
  };
  const size_t before = store.size();
  const std::string file = dir + "/bad.vpl";
  for (const std::string& text : cases) {
    pltest::WriteText(file, text);
    EXPECT_FALSE(store.LoadFromJson(file, false)) << text.substr(0, 60);
    // Appending must refuse as completely as replacing does, without leaving the rows that came
    // before the bad one.
    EXPECT_FALSE(store.LoadFromJson(file, true)) << text.substr(0, 60);
    EXPECT_EQ(store.size(), before);
    EXPECT_EQ(store.GetItem(0).status, 2);
    EXPECT_EQ(pltest::ReadText(dir + "/autosave.vpl"), autosave_before);
  }
  // Wrong-typed members of the other readers are read leniently and the rows load.
  pltest::WriteText(file, R"({"playlist":[{"path":"a.mov"},{"path":"b.mov","annotations":{},"grading":5,
                              "guest_notes":7,"notes":"x","x_tracking":[],"cdl":"no","status":1}]})");
  EXPECT_TRUE(store.LoadFromJson(file, true));
  // Appending adds both rows, the second in spite of its six members of the wrong type.
  EXPECT_EQ(store.size(), before + 2);
}

// Rows are counted from 1 in the message, and an empty message means the document is accepted. The
// view settings such as zoom are checked only when has_saved_settings is true, so the same bad
// zoom passes in the sixth case.
TEST_F(PlaylistFileTest, DocumentCheckNamesTheFirstProblem) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"playlist": 3})", "\"playlist\" is not a list"},
      {R"({"playlist": [{}, 4]})", "row 2 is not an object"},
      {R"({"playlist": [{"notes": []}]})", "row 1: \"notes\" is not a string"},
      {R"({"playlist": [{}, {}, {"in_frame": "x"}]})", "row 3: \"in_frame\" is not a number"},
      {R"({"playlist": [{"has_saved_settings": true, "zoom": "2"}]})", "row 1: \"zoom\" is not a number"},
      {R"({"playlist": [{"has_saved_settings": false, "zoom": "2"}]})", ""},
      {R"({"playlist": [{"status": true}]})", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(VplDocumentProblem(nlohmann::json::parse(text)), want) << text;
}

// An index past the end falls on the last row, so 7 of three rows gives 2, and 1.5 is cut to 1. An
// empty list gives -1 whatever the file says. For the guides, opacity 99.5 rounds to 100, but one
// unknown mask or wrong type returns all of them to the default, even next to a valid opacity.
TEST_F(PlaylistFileTest, CurrentIndexAndGuidesOnLoad) {
  const std::string file = dir + "/cur.vpl";
  struct Case {
    std::string text;
    int32_t before, want;
    uint32_t guides;
  } cases[] = {
      {R"({"current_idx":7,"playlist":[{"path":"/a.mov"},{"path":"/b.mov"},{"path":"/c.mov"}]})", -1, 2,
       kDefaultFramingGuides},
      {R"({"current_idx":1.5,"playlist":[{"path":"/a.mov"},{"path":"/b.mov"}]})", 9, 1, kDefaultFramingGuides},
      {R"({"current_idx":0,"playlist":[]})", 3, -1, kDefaultFramingGuides},
      {R"({"playlist":[],"framing_guides":{"mask":"2.39","opacity":99.5}})", -1, -1, PackGuides({2, false, false, 100})},
      {R"({"playlist":[],"framing_guides":{"mask":"3:2","opacity":10}})", -1, -1, kDefaultFramingGuides},
      {R"({"playlist":[],"framing_guides":{"safe_areas":true,"center_cross":"yes"}})", -1, -1, kDefaultFramingGuides},
  };
  for (const Case& c : cases) {
    // A starting value that differs from the wanted one shows that the load itself set the index,
    // as with 9 becoming 1.
    g_current_playlist_idx = c.before;
    pltest::WriteText(file, c.text);
    ASSERT_TRUE(store.LoadFromJson(file, false)) << c.text;
    EXPECT_EQ(g_current_playlist_idx.load(), c.want) << c.text;
    EXPECT_EQ(store.framing_guides, c.guides) << c.text;
  }
}

// A row without a path is kept only if its tracker data names a version, and it then takes the
// shot name as its display name. A path with a NUL byte is dropped, because file calls would stop
// reading at that byte. Four entries thus leave two rows.
TEST_F(PlaylistFileTest, TrackerOnlyRowsAndNulBytes) {
  const std::string file = dir + "/t.vpl";
  pltest::WriteText(file, R"({"playlist":[
      {"path":"","x_tracking":{"version_id":"v9","shot_name":"SH090","tracker_kind":"ftrack"}},
      {"path":"","x_tracking":{"shot_name":"no version"}},
      {"path":"/evil\u0000.mov"},
      {"path":"../../../etc/passwd"}]})");
  ASSERT_TRUE(store.LoadFromJson(file, false));
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store.GetItem(0).display_name, "SH090");
  EXPECT_TRUE(store.GetItem(0).path.empty());
  // A climbing relative path is only data: it is joined and looked up, never run.
  EXPECT_EQ(store.GetItem(1).path, dir + "/../../../etc/passwd");
}

TEST_F(PlaylistFileTest, StudioPathRulesMapLoadedPaths) {
  // Only the existence of the file decides whether the mapping is used, so its content need not be
  // a movie.
  pltest::WriteText(dir + "/mnt/data/sh010.mov", "not a movie");
  store.path_rules = [this] {
    return std::vector<PathRule>{{"P:\\Projects\\", "", dir + "/mnt/data", ""}};
  };
  const std::string file = dir + "/rules.vpl";
  pltest::WriteText(file, R"({"playlist":[{"path":"p:/projects/sh010.mov"},{"path":"p:/projects/none.mov"}]})");
  ASSERT_TRUE(store.LoadFromJson(file, false));
  EXPECT_EQ(store.GetItem(0).path, dir + "/mnt/data/sh010.mov");
  // When the mapped file does not exist, the path stays as the playlist wrote it, so the missing
  // list shows the name the user knows.
  EXPECT_EQ(store.GetItem(1).path, "p:/projects/none.mov");  // the mapped file is not there
  EXPECT_EQ(store.missing_paths, (std::set<std::string>{"p:/projects/none.mov"}));
}

// Rule fields are the source folder, then the targets for Windows, Linux and macOS. The longest
// matching source wins, and the earlier of two equal ones, so rule 1 beats rules 0 and 2. Matching
// goes by whole components: "/mnt/showreel" is not below "/mnt/show" and falls to the root rule 5.
// A rule with no target for the system in question is passed over, so the macOS path matches
// nothing: rule 4 differs in case and rule 5 has no macOS target.
TEST(PathRules, Mapping) {
  const std::vector<PathRule> rules = {
      {"/mnt/show", "", "/mnt/show", ""},
      {"/mnt/show/shots", "S:\\shots", "/data/shots", ""},
      {"/mnt/show/shots", "", "/second", ""},
      {"//server/share", "", "/net", ""},
      {"/Volumes/Show", "", "/vol", "/vol"},
      {"/", "", "/data/", ""},
  };
  struct Case {
    std::string in;
    PathOs os;
    std::string out;
    int32_t rule;
  } cases[] = {
      {"/mnt/show/shots/a.mov", PathOs::Linux, "/data/shots/a.mov", 1},
      {"/mnt/showreel/a.mov", PathOs::Linux, "/data/mnt/showreel/a.mov", 5},
      {"/mnt/show", PathOs::Linux, "/mnt/show", 0},
      {"//SERVER/share/x.mov", PathOs::Linux, "/net/x.mov", 3},
      {"/volumes/show/x.mov", PathOs::MacOs, "/volumes/show/x.mov", -1},
      {"/", PathOs::Linux, "/data/", 5},
      {"/x", PathOs::Linux, "/data/x", 5},
      {"/mnt/show/shots/a/b.mov", PathOs::Windows, "S:\\shots\\a\\b.mov", 1},
      {"", PathOs::Linux, "", -1},
  };
  for (const Case& c : cases) {
    const PathRuleMatch m = MapPathRule(c.in, rules, c.os);
    EXPECT_EQ(m.path, c.out) << c.in;
    EXPECT_EQ(m.rule, c.rule) << c.in;
  }
  // A source with a drive letter is compared without regard to case or slash direction, but the
  // rest, "Shot/A.exr", keeps its letters because the target system may tell them apart.
  const PathRuleMatch drive = MapPathRule("p:/projects/Shot/A.exr", {{"P:\\Projects\\", "", "/mnt/projects", ""}},
                                          PathOs::Linux);
  EXPECT_EQ(drive.path, "/mnt/projects/Shot/A.exr");
}

// The site list may be a bare array or sit under "sites". Sites with an empty id or an unknown
// kind are skipped, as are entries without a source folder, so four sites yield two rules.
TEST(PathRules, SitesFile) {
  const std::string d = pltest::TestDir();
  pltest::WriteText(d + "/arr.json", R"([{"id":"k","kind":"kitsu","path_map":[{"from":"/a","to":{"linux":"/b"}}]},
      {"id":"","kind":"kitsu","path_map":[{"from":"/x","to":{"linux":"/y"}}]},
      {"id":"o","kind":"other","path_map":[{"from":"/x","to":{"linux":"/y"}}]},
      {"id":"f","kind":"flow","path_map":[{"to":{"linux":"/nofrom"}},{"from":"/c","to":{"windows":"C:\\c"}}]}])");
  const auto rules = StudioPathRulesOfFile(d + "/arr.json");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].linux, "/b");
  EXPECT_EQ(rules[1].windows, "C:\\c");
  pltest::WriteText(d + "/obj.json", R"({"sites":[{"id":"k","kind":"ftrack","path_map":[{"from":"/a"}]}]})");
  // An entry without targets still counts as a rule.
  EXPECT_EQ(StudioPathRulesOfFile(d + "/obj.json").size(), 1u);
  pltest::WriteText(d + "/bad.json", "{");
  // A damaged or absent file means no rules, not an error.
  EXPECT_TRUE(StudioPathRulesOfFile(d + "/bad.json").empty());
  EXPECT_TRUE(StudioPathRulesOfFile(d + "/missing.json").empty());
}

// The hook is a plain function pointer that can capture nothing, so the pipe's write end is passed
// through this global.
int g_hook_pipe = -1;
// Tells the test where the real writer stands, then waits to be killed there.
void ReportAndWait(const char* temp_path) {
  const size_t n = std::strlen(temp_path);
  // A partial write would give the parent a wrong file name, so the child ends with its own exit
  // code instead. _exit skips the exit handlers and buffers inherited from the test process.
  if (::write(g_hook_pipe, temp_path, n) != static_cast<ssize_t>(n)) _exit(4);
  for (;;) ::pause();
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The real save, killed between writing its temporary file and renaming it,
// leaves the previous playlist file whole.
TEST_F(PlaylistFileTest, WriterKilledBeforeRenameLeavesThePreviousFile) {
  BuildReview();
  const std::string file = dir + "/review.vpl";
  ASSERT_TRUE(store.SaveToJson(file));
  const std::string before = pltest::ReadText(file);
  // The extra row makes the new document differ from the old, so a file that was replaced could
  // not pass for the previous one.
  store.push_back(pltest::Row(dir + "/more.mov"));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The global and the hook are set after the fork and so change only the child's memory; the
    // parent's later save runs without the hook.
    g_hook_pipe = fds[1];
    atomic_file_detail::SetBeforeRenameHookForTests(&ReportAndWait);
    store.SaveToJson(file);
    _exit(5);  // reached only if the save never came to its rename
  }
  ::close(fds[1]);
  char temp[4096] = {};
  // This blocks until the hook has written the path. The parent has closed its own write end, so
  // if the child exits without reaching the hook, the read returns 0 instead of waiting for ever.
  const ssize_t n = ::read(fds[0], temp, sizeof temp - 1);
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_GT(n, 0) << "the save never reached its rename";
  // Death by signal proves that the child was still waiting in the hook; a normal exit would mean
  // the save had gone another way.
  ASSERT_TRUE(WIFSIGNALED(status));
  // The temporary file must already hold the complete new document at this point, since the rename
  // makes it the playlist without any further writing.
  const std::string new_text = pltest::ReadText(std::string(temp, static_cast<size_t>(n)));
  EXPECT_EQ(pltest::ReadText(file), before);
  PlaylistManager loaded;
  loaded.SetAutoSavePath(dir + "/a2.vpl");
  loaded.path_rules = nullptr;
  ASSERT_TRUE(loaded.LoadFromJson(file, false));
  // BuildReview leaves two rows, and the third was only in the interrupted save.
  EXPECT_EQ(loaded.size(), 2u);
  // The same save, not killed, writes what the killed one had complete on
  // disk; the leftover does not disturb it.
  ASSERT_TRUE(store.SaveToJson(file));
  EXPECT_EQ(pltest::ReadText(file), new_text);
  EXPECT_NE(new_text, before);
}

// A save that fails keeps the old file, also for root (as CI runs): each case
// is a failure that no permission bit can lift.
TEST_F(PlaylistFileTest, FailedSaveKeepsTheOldFile) {
  BuildReview();
  const std::string file = dir + "/r.vpl";
  ASSERT_TRUE(store.SaveToJson(file));
  const std::string before = pltest::ReadText(file);
  // Twenty notes of 1000 letters make the document larger than 20,000 bytes, far over the 4096
  // allowed below.
  for (int i = 0; i < 20; ++i) {
    PlaylistItem row = pltest::Row(dir + "/more_" + std::to_string(i) + ".mov");
    SetRowNotes(row, std::string(1000, 'n'));
    store.push_back(row);
  }
  struct Case {
    const char* name;
    int rlimit_bytes;  // a file size limit below the new document (0: none)
    bool folder_in_place;
  } cases[] = {{"the disk fills part way", 4096, false}, {"a folder stands where the file goes", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = file;
    if (c.folder_in_place) {
      target = dir + "/taken.vpl";
      // A file cannot be renamed over a folder, and the entry inside also prevents its replacement
      // as an empty one.
      std::filesystem::create_directories(target + "/inside");
    }
    // The size limit holds for a whole process and, with the hard limit lowered too, could not be
    // raised again without privilege, so it is set in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.rlimit_bytes > 0) {
        // By default this signal ends the process at the limit. When it is ignored, the write
        // fails with an error that the save has to notice and report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{static_cast<rlim_t>(c.rlimit_bytes), static_cast<rlim_t>(c.rlimit_bytes)};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
      }
      // The code is turned round: 0 means the save failed as it should, 1 that it claimed success,
      // and 3 above that the limit could not be set.
      _exit(store.SaveToJson(target) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save reported success";
    // In the folder case the target is another path, so here the check shows that the earlier
    // playlist was not touched.
    EXPECT_EQ(pltest::ReadText(file), before);
    if (c.folder_in_place) {
      EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
    }
    // No temporary is left behind by a failed save.
    for (const std::string& name : NamesIn(dir)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(PlaylistFileTest, AttachmentFilesAreConfinedBelowThePlaylistsFolder) {
  const std::string file = dir + "/rev.vpl";
  nlohmann::json doc = {{"playlist", nlohmann::json::array()}};
  // The hash is one digit repeated 64 times, so each entry can be recognised by its digit in the
  // results.
  auto entry = [&](char digit, const std::string& f) {
    return nlohmann::json{{"sha256", std::string(64, digit)}, {"name", "p.png"}, {"file", f},
                          {"content_type", "image/png"}, {"bytes", 9}, {"width", 2}, {"height", 2}};
  };
  doc["playlist"].push_back({{"path", "/a.mov"},
                             {"attachments",
                              {entry('1', "rev_attachments/" + std::string(64, '1') + ".png"), entry('2', "other/p.png"),
                               entry('3', "../outside.png"), entry('4', dir + "/outside.png"),
                               entry('5', "rev_attachments/../../outside.png"), entry('6', "C:/x.png")}}});
  const auto candidates = NoteAttachments::VplCandidates(doc, file);
  // Entries 3 to 6 use a parent folder, an absolute path, a climb hidden behind a valid folder
  // name and a drive letter. Entry 4 is refused for being absolute, even though it starts with the
  // playlist's own folder.
  ASSERT_EQ(candidates.size(), 2u);  // the others climb out, and are not read at all
  const std::string beside1 = dir + "/rev_attachments/" + std::string(64, '1') + ".png";
  // The named file is also the usual place, the sidecar folder with the hash as file name, so it
  // is listed once and not twice.
  EXPECT_EQ(candidates[0].files, (std::vector<std::string>{beside1}));
  // The place the entry names is tried first, then the usual one under its hash.
  EXPECT_EQ(candidates[1].files,
            (std::vector<std::string>{dir + "/other/p.png", dir + "/rev_attachments/" + std::string(64, '2') + ".png"}));
}

}  // namespace
