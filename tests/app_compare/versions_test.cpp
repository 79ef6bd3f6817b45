// The player's side of versions: the "Versions" menu's reading of a folder,
// the replies of "play-version" and "media-ready", the Version Board's
// orders, and the Version B folder chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ipc/ipc_version_commands.h"
#include "app/compare/track_b_versions.h"
#include "app/compare/version_board.h"
#include "app/compare/version_discovery_tick.h"
#include "compare/versions/version_matrix_state.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The opened file sets the prefix. Of the seven names, other_v003 and SHOT_v004 have another
// prefix and shot_final has no number, so four stay. The extension plays no part: shot_v010.exr is
// kept beside the .mov files.
TEST(VersionsMenu, FolderNamesWithTheSamePrefix) {
  const std::vector<std::string> names = {"shot_v002.mov", "shot_v001.mov", "shot_v010.exr", "other_v003.mov",
                                          "shot_final.mov", "SHOT_v004.mov", "shot_V005.mov"};
  const std::vector<VersionItem> got = version_menu_detail::FallbackVersions("/m/shot_v001.mov", names);
  std::vector<std::string> labels;
  for (const VersionItem& v : got) labels.push_back(v.name);
  // Ascending by number; the letter case of the prefix counts, not of the "v".
  EXPECT_EQ(labels, (std::vector<std::string>{"v001", "v002", "V005", "v010"}));
  ASSERT_EQ(got.size(), 4u);
  // The current entry is the one for the path passed in, v001, which sorts first though it is
  // second in the input.
  EXPECT_TRUE(got[0].current);
  EXPECT_FALSE(got[1].current);
  // The input names carry no folder, so the path has to be built from the folder of the opened
  // file.
  EXPECT_EQ(got[1].path, "/m/shot_v002.mov");
  EXPECT_TRUE(got[1].available);
  // plate.mov has no version number to group by, so the result is empty even though the folder
  // holds versions.
  EXPECT_TRUE(version_menu_detail::FallbackVersions("/m/plate.mov", names).empty());
}

TEST(VersionCommands, PlayVersionReplies) {
  const auto play_ok = [](const std::string&, int, bool& requested, std::string*) {
    requested = true;
    return true;
  };
  // The first row also has a bad track, yet the reason names version_id, so the id is checked
  // first. Numbers are refused as a track, a lower-case "b" is answered as "B", and a missing
  // track means "A".
  const struct {
    json request;
    const char* status;
    const char* reason;
    const char* track;
  } cases[] = {
      {json{{"track", 2}}, "error", "version_id is needed", ""},
      {json{{"version_id", "V"}, {"track", 2}}, "error", "track must be \"A\" or \"B\"", ""},
      {json{{"version_id", "V"}, {"track", 0.5}}, "error", "track must be \"A\" or \"B\"", ""},
      {json{{"version_id", "V"}, {"track", "b"}}, "ok", "", "B"},
      {json{{"version_id", "V"}}, "ok", "", "A"},
  };
  for (const auto& c : cases) {
    const json r = PlayVersionReplyOf(c.request, play_ok);
    EXPECT_EQ(r.value("status", ""), c.status) << c.request.dump();
    // An absent key reads as an empty string here, so the ok rows pass without a reason and the
    // error rows without a track.
    EXPECT_EQ(r.value("reason", ""), c.reason) << c.request.dump();
    EXPECT_EQ(r.value("track", ""), c.track) << c.request.dump();
  }
  // The text the callback writes to its last argument must reach the reply unchanged.
  const json refused = PlayVersionReplyOf(json{{"version_id", "V"}}, [](const std::string&, int, bool&, std::string* why) {
    *why = "this seat follows the live session's driver";
    return false;
  });
  EXPECT_EQ(refused.value("reason", ""), "this seat follows the live session's driver");
}

// A file is played only when its id has an open request at most an hour old, the view still shows
// the file it showed at the request, and the message carries no error. Otherwise the reply is
// still "ok" and the notice tells the user what happened.
TEST(VersionCommands, MediaReadyMatchesTheOpenRequest) {
  struct Case {
    const char* name;
    double asked_ago;   // < 0: no open request
    bool same_view;
    const char* error;
    bool played;
    const char* track;  // "" when absent
    // Set only when a request still in time meets a view that has moved; a late or missing request
    // leaves it false.
    bool view_kept;
    const char* notice;
  } cases[] = {
      {"same view", 10, true, "", true, "A", false, "sh v2 is here"},
      {"view moved", 10, false, "", false, "", true, "sh v2 is on this computer now"},
      {"an hour exactly", 3600, true, "", true, "A", false, "sh v2 is here"},
      {"over an hour", 3601, true, "", false, "", false, "sh v2 is on this computer now"},
      {"never asked", -1, true, "", false, "", false, "sh v2 is on this computer now"},
      {"failed", 10, true, "no disk", false, "", false, "sh v2 could not be downloaded: no disk"},
  };
  for (const Case& c : cases) {
    VersionRequests requests;
    // Stores the time of asking on the fake clock and the file shown then. An age of 3600 gives
    // 6400 against a clock of 10000 and still counts; 3601 gives 6399 and does not.
    if (c.asked_ago >= 0) requests.pending["V2"] = {0, 10000.0 - c.asked_ago, "/shown.mov"};
    std::string notice;
    int plays = 0;
    std::vector<bool> after_load;
    MediaReadyHooks h;
    // The label filled in here is the name that each expected notice starts with.
    h.locate = [](const std::string& id, const std::string&, bool, std::string& label) {
      label = "sh v2";
      return id == "V2";
    };
    h.shown_path = [&](int) { return std::string(c.same_view ? "/shown.mov" : "/other.mov"); };
    h.notice = [&](const std::string& t) { notice = t; };
    // Counts the calls and reports success, so the count can show that nothing was played in the
    // other rows.
    h.play = [&](const std::string&, int, bool&) { return ++plays > 0; };
    h.play_after_load = [&](bool on) { after_load.push_back(on); };
    h.now = [] { return 10000.0; };
    json req = {{"version_id", "V2"}};
    // Each message carries either an error or a path, never both.
    if (*c.error) req["error"] = c.error;
    else req["path"] = "/new/v2.mov";
    const json r = MediaReadyReplyOf(req, requests, h);
    EXPECT_EQ(r.value("status", ""), "ok") << c.name;
    // The default is the opposite of the expected value, so a reply that lacks "played" fails in
    // every row.
    EXPECT_EQ(r.value("played", !c.played), c.played) << c.name;
    EXPECT_EQ(r.value("track", ""), c.track) << c.name;
    EXPECT_EQ(r.value("view_kept", false), c.view_kept) << c.name;
    EXPECT_EQ(notice, c.notice) << c.name;
    EXPECT_TRUE(requests.pending.empty()) << c.name << ": the answer consumes the request";
    EXPECT_EQ(plays, c.played ? 1 : 0) << c.name;
  }
  VersionRequests none;
  MediaReadyHooks h;
  // Only locate is set, so both replies below must come about without the other hooks.
  h.locate = [](const std::string&, const std::string&, bool, std::string&) { return false; };
  EXPECT_EQ(MediaReadyReplyOf(json{{"version_id", "X"}, {"path", "/p"}}, none, h).value("reason", ""),
            "no version X on the Version Board");
  // The missing path and error are reported although X is unknown too, so the message is checked
  // before the board is searched.
  EXPECT_EQ(MediaReadyReplyOf(json{{"version_id", "X"}}, none, h).value("reason", ""),
            "version_id, and a path or an error, are needed");
}

TEST(VersionBoardOrder, PlaylistShotsFirstThenByKey) {
  MatrixSequence seq;
  const auto add = [&](const std::string& shot, const std::string& dept, const std::string& path) {
    MatrixVersion v;
    v.name = "v1";
    v.item.path = path;
    // Indexing creates the shot and department on first use, so sh020 ends up with two
    // departments. All versions share the name v1; only the path tells them apart.
    seq.shots[shot].departments[dept].versions.push_back(v);
  };
  add("sh010", "comp", "/a.mov");
  add("sh020", "anim", "/b.mov");
  add("sh020", "comp", "/c.mov");
  add("sh030", "light", "/d.mov");
  // /x.mov belongs to no shot and is passed over, /d.mov places sh030, /c.mov places sh020, and
  // /b.mov finds sh020 already placed. sh010 is not in the playlist and follows at the end.
  const std::vector<std::string> shots = VersionBoardShotOrder(seq, {"/x.mov", "/d.mov", "/c.mov", "/b.mov"});
  EXPECT_EQ(shots, (std::vector<std::string>{"sh030", "sh020", "sh010"}));
  // Departments come in order of first appearance along the shots: light from sh030, then anim and
  // comp from sh020. Sorting all of them by name would put light last.
  EXPECT_EQ(VersionBoardDepartmentOrder(seq, shots), (std::vector<std::string>{"light", "anim", "comp"}));

  MatrixDepartment d;
  EXPECT_EQ(VersionBoardShown(d), nullptr);
  d.versions.resize(3);
  d.versions[0].name = "first";
  d.active = 5;
  EXPECT_EQ(VersionBoardShown(d)->name, "first") << "an active index beyond the versions shows the first";
  MatrixVersion gone;
  gone.name = "v2";
  gone.available = false;
  EXPECT_EQ(VersionBoardLabel(gone, false), "v2 (not here)");
  EXPECT_EQ(VersionBoardLabel(gone, true), "v2 (downloading)");
  gone.available = true;
  EXPECT_EQ(VersionBoardLabel(gone, false), "v2");
}

TEST(VersionBFolder, TrimKeepsTheRootAndTheFirstMediaFileIsFound) {
  const struct {
    const char* chosen;
    const char* kept;
  } trims[] = {{"/shows/sh/\n", "/shows/sh"}, {"/\n", "/"}, {"/", "/"}, {"//", "/"}, {"/a//", "/a"}, {"", ""}};
  // The line end goes first, then trailing slashes, but a path made only of slashes keeps one, so
  // the root does not become an empty path.
  for (const auto& t : trims) EXPECT_EQ(VersionBChooser::TrimChosenFolder(t.chosen), t.kept) << t.chosen;

  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vp_folder_b_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub.exr");
  std::ofstream(dir / "notes.txt") << "x";
  const auto movie = [](const std::string& ext) { return ext == "mov"; };
  EXPECT_EQ(VersionBChooser::FirstMediaFileInFolder(dir.string(), movie, true), "") << "a folder named .exr is no file";
  std::ofstream(dir / "frame.1001.EXR") << "x";
  // The callback accepts only "mov", so the image is recognised apart from it, and its upper-case
  // extension does not matter.
  EXPECT_EQ(VersionBChooser::FirstMediaFileInFolder(dir.string(), movie, true), (dir / "frame.1001.EXR").string());
  EXPECT_EQ(VersionBChooser::FirstMediaFileInFolder((dir / "missing").string(), movie, true), "");
  EXPECT_EQ(VersionBChooser::FirstMediaFileInFolder("", movie, true), "") << "never the current folder";
  fs::remove_all(dir);
}

TEST(TrackBVersions, NeighboursByNumber) {
  TrackBVersions v;
  v.names = {"v001", "v002", "v004", "notes", "v002"};
  v.current_number = 2;
  TrackBNeighbours(v);
  // The results are indexes into names, not version numbers. From version 2, index 0 is v001 and
  // index 2 is v004: the gap at 3 is skipped, and the second v002 is no neighbour.
  EXPECT_EQ(v.previous, 0);
  EXPECT_EQ(v.next, 2);
  v.current_number = 4;
  TrackBNeighbours(v);
  EXPECT_EQ(v.next, -1);
  EXPECT_EQ(v.previous, 1) << "the first of equal numbers";
  // Without a current number there is no neighbour on either side, and the indexes left from the
  // call before must be overwritten.
  v.current_number = -1;
  TrackBNeighbours(v);
  EXPECT_EQ(v.previous, -1);
  EXPECT_EQ(v.next, -1);
}

}  // namespace
