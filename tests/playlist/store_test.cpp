/*
 * Checks the playlist store's row edits along with what they cause: observer events, revision
 * bumps and released texture names. It then checks the helpers that turn media paths into keys,
 * row indices and ids. Each StoreTest case gets a new store with its auto-save file in a test
 * directory, and a hook on the strip texture guard that writes released names and their reasons
 * into a vector. That guard is a singleton shared by the tests, so the hook is set before a case
 * and taken off after it. Some identity tests use the global playlist and global clip ids instead,
 * and allow for state left there by others.
 */
#include <set>

#include "playlist/strip_textures.h"
#include "playlist/media_identity.h"
#include "playlist_test_support.h"

namespace {

// Flattens each callback into one line of text, so a test can compare how many events came and
// which was last without keeping references to rows that may be gone by then.
struct Recorder : PlaylistObserver {
  std::vector<std::string> events;
  void OnItemAdded(size_t i, const PlaylistItem& r) override { events.push_back("add " + std::to_string(i) + " " + r.path); }
  void OnItemRemoved(size_t i, const PlaylistItem& r) override {
    events.push_back("remove " + std::to_string(i) + " " + r.path);
  }
  void OnPlaylistCleared() override { events.push_back("cleared"); }
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    freed.clear();
    StripTextures::StripTextureGuard::Instance().SetHooks([this](uint32_t name, const std::string& reason) { freed.push_back({name, reason}); }, nullptr);
  }
  // The hook captured this fixture and the guard outlives it, so it has to go before the vector it
  // writes to is destroyed.
  void TearDown() override { StripTextures::StripTextureGuard::Instance().SetHooks(nullptr, nullptr); }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const auto& r : store.GetItemsCopy()) out.push_back(r.path);
    return out;
  }
  std::string dir;
  PlaylistManager store;
  std::vector<std::pair<uint32_t, std::string>> freed;
};

TEST_F(StoreTest, MoveRowFollowsItsCases) {
  // Three rows a, b, c each time. A target past the end is clamped, so 0 to 5 puts "a" last. A
  // source past the end, 3 of 3 rows, does nothing and stays silent. Moving row 1 onto itself
  // leaves the order alone but still raises two events.
  struct Case {
    size_t from, to;
    std::vector<std::string> expect;
    size_t events;
  } cases[] = {
      {0, 5, {"b", "c", "a"}, 2},
      {2, 0, {"c", "a", "b"}, 2},
      {3, 0, {"a", "b", "c"}, 0},
      {1, 1, {"a", "b", "c"}, 2},
  };
  for (const Case& c : cases) {
    PlaylistManager s;
    s.SetAutoSavePath(dir + "/moves.vpl");
    for (const char* p : {"a", "b", "c"}) s.push_back(pltest::Row(p));
    auto rec = std::make_shared<Recorder>();
    // Registered after the rows went in, so their add events are not counted with those of the
    // move.
    s.RegisterObserver(rec);
    const uint64_t rev = s.rows_revision.load();
    s.MoveRow(c.from, c.to);
    std::vector<std::string> got;
    for (const auto& r : s.GetItemsCopy()) got.push_back(r.path);
    EXPECT_EQ(got, c.expect) << c.from << " -> " << c.to;
    EXPECT_EQ(rec->events.size(), c.events) << c.from << " -> " << c.to;
    // The revision has to rise exactly when observers were told something; by how much is left
    // open.
    EXPECT_EQ(s.rows_revision.load() > rev, c.events > 0);
  }
}

TEST_F(StoreTest, InsertClampsAndOutOfRangeAccessIsHarmless) {
  store.push_back(pltest::Row("a"));
  store.push_back(pltest::Row("b"));
  // Index 10 in a store of two rows lands at the end, as index 2, instead of leaving a gap or
  // failing.
  store.insert(10, pltest::Row("c"));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"a", "b", "c"}));

  PlaylistManager empty;
  empty.SetAutoSavePath(dir + "/empty.vpl");
  // The reference from an out-of-range index must be writable yet belong to no row: the write may
  // not grow the store, nor show up in a later access.
  empty[99].path = "written";
  empty[99].status = 2;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty[99].path, "");  // a second access shows a default row again
  EXPECT_EQ(empty[99].status, 0);
  const PlaylistManager& ro = empty;
  EXPECT_EQ(ro[7].path, "");
  PlaylistItem out;
  // A marker value proves that a failed copy leaves the caller's row as it was; only the return
  // value tells of the failure.
  out.path = "untouched";
  EXPECT_FALSE(empty.GetItemCopy(3, out));
  EXPECT_EQ(out.path, "untouched");
  EXPECT_EQ(empty.GetItemDuration(3), 0);
}

TEST_F(StoreTest, SharedTexturesAreReleasedWhenTheLastRowNamingThemGoes) {
  // Both rows share card texture 7 and strip texture 12, while 11 belongs to "a" alone. Erasing
  // "a" may therefore free only 11; erasing "b" then frees 12 and 7, the card under its own reason
  // text.
  PlaylistItem a = pltest::Row("a"), b = pltest::Row("b");
  a.thumbnail_texture = b.thumbnail_texture = 7;
  a.timeline_thumbnails[0][1] = 11;
  a.timeline_thumbnails[0][2] = 12;
  b.timeline_thumbnails[0][5] = 12;
  store.push_back(a);
  store.push_back(b);
  store.erase(0);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], (std::pair<uint32_t, std::string>{11, "PlaylistManager::erase"}));
  store.erase(0);
  // Skips the entry of the first erase and compares as a set, because the order of releases within
  // one erase is not part of the contract.
  std::set<std::pair<uint32_t, std::string>> got(freed.begin() + 1, freed.end());
  EXPECT_EQ(got, (std::set<std::pair<uint32_t, std::string>>{{12, "PlaylistManager::erase"},
                                                              {7, "PlaylistManager::erase (card)"}}));
}

TEST_F(StoreTest, ClearReleasesEachNameOnceAndResetsGuides) {
  PlaylistItem a = pltest::Row("a"), b = pltest::Row("b");
  // Name 3 sits in two rows under different layers and name 9 is the card of both, so four
  // references must come down to two releases.
  a.timeline_thumbnails[0][1] = 3;
  b.timeline_thumbnails[1][1] = 3;
  a.thumbnail_texture = b.thumbnail_texture = 9;
  store.push_back(a);
  store.push_back(b);
  store.framing_guides = 0x1234;
  auto rec = std::make_shared<Recorder>();
  store.RegisterObserver(rec);
  const int32_t epoch = store.KeptNotesEpoch();
  store.clear();
  EXPECT_EQ(freed.size(), 2u);
  EXPECT_EQ(store.framing_guides, kDefaultFramingGuides);
  EXPECT_EQ(rec->events.back(), "cleared");
  EXPECT_EQ(store.KeptNotesEpoch(), epoch);  // nothing was kept
  const uint64_t rev = store.rows_revision.load();
  store.clear();  // an empty clear still counts as a change
  EXPECT_GT(store.rows_revision.load(), rev);
}

TEST_F(StoreTest, GradingSnapshotCarriesColourFactsOnly) {
  // Fills fields of both kinds, so the checks below show what a snapshot keeps (grade, CDL, flip,
  // rotation, pixel aspect, shot name) and what it leaves out (notes, drawings, textures, artist).
  // Of the extra JSON only the "ocio_context" entry survives.
  PlaylistItem r = pltest::Row("/m/a.exr", false);
  r.grading.exposure = 1.5f;
  r.cdl.present = true;
  r.cdl.cdl.slope[0] = 1.2;
  r.flip_h = true;
  r.rotation = 3;
  r.custom_par = 2.0f;
  r.notes = "keep out";
  r.annotations[5].strokes.push_back(pltest::Stroke(0.1f));
  r.thumbnail_texture = 44;
  r.x_tracking.shot_name = "sh010";
  r.x_tracking.artist = "someone";
  r.x_tracking.extra = {{"ocio_context", {{"SHOT", "sh010"}}}, {"other", 1}};
  store.push_back(r);
  const PlaylistItem s = store.GradingSnapshot(0);
  EXPECT_EQ(s.grading.exposure, 1.5f);
  EXPECT_TRUE(s.cdl.present);
  EXPECT_TRUE(s.flip_h);
  EXPECT_EQ(s.rotation, 3);
  EXPECT_EQ(s.custom_par, 2.0f);
  EXPECT_TRUE(s.notes.empty());
  EXPECT_TRUE(s.annotations.empty());
  EXPECT_EQ(s.thumbnail_texture, 0u);
  EXPECT_EQ(s.x_tracking.shot_name, "sh010");
  EXPECT_TRUE(s.x_tracking.artist.empty());
  EXPECT_EQ(s.x_tracking.extra, (nlohmann::json{{"ocio_context", {{"SHOT", "sh010"}}}}));
}

TEST_F(StoreTest, TranscodeStatusFindsTheRowByPath) {
  store.push_back(pltest::Row("a"));
  store.push_back(pltest::Row("b"));
  // The index is only a hint: row 0 holds "a", so the path decides and row 1 is updated. A path
  // that no row holds gives false even though index 0 exists.
  EXPECT_TRUE(store.UpdateTranscodeStatus(0, "b", "link"));  // stale index
  EXPECT_TRUE(store[1].proxy_upload_ready);
  EXPECT_FALSE(store[0].proxy_upload_ready);
  EXPECT_FALSE(store.UpdateTranscodeStatus(0, "zzz", "link"));
  // A second upload of the same shot: uploading again, then the new link.
  EXPECT_TRUE(store.MarkTranscodeUploading(1, "b"));
  EXPECT_TRUE(store[1].proxy_upload_started);
  // Starting again withdraws the ready flag of the first link, so the old link does not pass for
  // the new upload.
  EXPECT_FALSE(store[1].proxy_upload_ready);
  EXPECT_TRUE(store.UpdateTranscodeStatus(1, "b", "link2"));
  EXPECT_EQ(store[1].proxy_upload_url, "link2");
  EXPECT_FALSE(store.MarkTranscodeUploading(1, "gone"));
  EXPECT_FALSE(store[0].proxy_upload_started);
}

TEST_F(StoreTest, MovedFromRowKeepsScalarsButNotContainers) {
  PlaylistItem r = pltest::Row("/a.mov");
  r.status = 2;
  r.in_frame = 4;
  r.thumbnail_texture = 8;
  r.attachments.push_back(NoteAttachment{});
  // A memberwise move copies plain numbers and takes the contents of containers. Both rows name
  // texture 8 afterwards, so a moved-from row must not be taken for a blank one.
  PlaylistItem moved = std::move(r);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.in_frame, 4);
  EXPECT_EQ(r.thumbnail_texture, 8u);
  EXPECT_TRUE(r.path.empty());
  EXPECT_TRUE(r.attachments.empty());
  EXPECT_EQ(moved.path, "/a.mov");
}

TEST(MediaIdentity, MediaKeys) {
  // A frame number after "_" or "." becomes "#", so a.1001 and a.1002 share one key, while version
  // numbers such as v003 stay. Backslashes turn into slashes; the case of the extension is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"shot_v2.mov", "shot_v2.mov"},
      {"plates/a_0001.exr", "plates/a_#.exr"},
      {"plates/a.exr", "plates/a.exr"},
      {"", ""},
      {"comp_v003.exr", "comp_v003.exr"},
      {"C:\\shots\\a.1001.exr", "C:/shots/a.#.exr"},
      {"C:/shots/a.1002.exr", "C:/shots/a.#.exr"},
      {"/m/clip.MOV", "/m/clip.MOV"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(PlaylistManager::MediaKeyOf(path), key) << path;
}

TEST(MediaIdentity, VideoExtensions) {
  EXPECT_TRUE(IsVideoExtension("mov"));
  EXPECT_TRUE(IsVideoExtension(".mxf"));
  // The match is case-sensitive, so the extension has to be lowered beforehand. "swf" counts only
  // without its dot.
  EXPECT_FALSE(IsVideoExtension(".MOV"));
  EXPECT_TRUE(IsVideoExtension("swf"));
  EXPECT_FALSE(IsVideoExtension(".swf"));
  EXPECT_FALSE(IsVideoExtension("exr"));
}

TEST(MediaIdentity, LookupsByPathAndName) {
  PlaylistManager s;
  s.SetAutoSavePath(pltest::TestDir() + "/a.vpl");
  PlaylistItem swf = pltest::Row("/r/anim.0001.png", false);
  swf.source_swf = "/r/anim.swf";
  s.push_back(pltest::Row("a/b.mov"));
  s.push_back(swf);
  // A row is also found by the SWF its frames came from. Slashes are compared as they stand here,
  // unlike in PlaylistRowOfPath.
  EXPECT_EQ(FindPlaylistIndexForPath(s, "/r/anim.swf"), 1);
  EXPECT_EQ(FindPlaylistIndexForPath(s, "a\\b.mov"), -1);
  EXPECT_EQ(FindPlaylistIndexForPath(s, ""), -1);

  const std::vector<std::string> paths = {"/x/y/sh010.mov", "/z/sh010.mov", "/q/other.mov"};
  // No path is equal, so the file name decides, ignoring case, and the first of the two sh010.mov
  // entries wins. An equal path is enough by itself, as the next check shows.
  EXPECT_EQ(MatchClipIndex(paths, "/unknown/SH010.mov", "SH010.mov"), 0);
  EXPECT_EQ(MatchClipIndex(paths, "/z/sh010.mov", ""), 1);
  EXPECT_EQ(MatchClipIndex(paths, "", ""), -1);

  EXPECT_EQ(PathFolderOf("/file.mov", false), "/");
  // The flag decides whether a backslash separates folders; without it the whole string is one
  // file name and the folder is empty.
  EXPECT_EQ(PathFolderOf("a\\b\\c.mov", true), "a\\b");
  EXPECT_EQ(PathFolderOf("a\\b\\c.mov", false), "");
}

TEST(MediaIdentity, GlobalRowLookupNormalisesSlashes) {
  // Held over the whole test while the lookups run, which a recursive mutex allows on the same
  // thread. The list is global, hence the clear at both ends.
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  g_playlist.clear();
  g_playlist.push_back(pltest::Row("a/b.mov"));
  EXPECT_EQ(PlaylistRowOfPath("a\\b.mov"), 0);
  EXPECT_EQ(PlaylistRowPaths(), (std::vector<std::string>{"a/b.mov"}));
  g_playlist.clear();
}

TEST(MediaIdentity, ClipIdsAreDense) {
  ClipIdRegistry reg;
  EXPECT_EQ(reg.InternNormalized("a"), 0u);
  EXPECT_EQ(reg.InternNormalized("b"), 1u);
  EXPECT_EQ(reg.InternNormalized("a"), 0u);
  // The shared registry may already hold ids from other tests, so only the step from one new id to
  // the next is checked, not the number itself.
  const uint32_t first = InternClipId("/ids/first.mov");
  EXPECT_EQ(InternClipId("/ids/second.mov"), first + 1);
  EXPECT_EQ(InternClipId("/ids/first.mov"), first);
}

}  // namespace
