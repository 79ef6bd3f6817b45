/*
 * Checks the copying of playlist rows into plain lists for preloading and prefetching, and the
 * test that tells a movie by its extension. The fixture holds a movie, an empty row and an image
 * sequence, so the copies have to carry all three shapes.
 */
#include <string>

#include "playlist/fill_rows.h"
#include "playlist_test_support.h"

namespace {

PlaylistItem Row(const std::string& path, int frames, bool movie) {
  PlaylistItem r;
  r.path = path;
  r.duration_frames = frames;
  r.is_video = movie;
  return r;
}

class FillRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
    store.push_back(Row("C:\\shots\\a.mov", 120, true));
    store.push_back(Row("", 0, false));
    store.push_back(Row("/shots/b/b.0001.exr", 48, false));
  }
  PlaylistManager store;
};

TEST_F(FillRowsTest, RowsAreCopiedInOrderWithSlashedPaths) {
  const PreloadRows rows = PreloadRowsOf(store, 2);
  // The empty row keeps its place: if it were dropped, the sequence would move to index 1 and
  // current, still 2, would point past the end.
  EXPECT_EQ(rows.paths, (std::vector<std::string>{"C:/shots/a.mov", "", "/shots/b/b.0001.exr"}));
  EXPECT_EQ(rows.durations, (std::vector<std::int32_t>{120, 0, 48}));
  EXPECT_EQ(rows.current, 2);

  const auto facts = PrefetchRowFactsOf(store);
  ASSERT_EQ(facts.size(), 3u);
  EXPECT_EQ(facts[0].path, "C:/shots/a.mov");
  EXPECT_EQ(facts[0].frames, 120);
  EXPECT_TRUE(facts[0].is_video);
  EXPECT_TRUE(facts[1].path.empty());
  EXPECT_FALSE(facts[2].is_video);
}

TEST(MoviePathTest, ExtensionAfterTheLastDotInAnyCase) {
  // The dot in the folder of /a.mov/frame.dpx must not count; the last dot gives dpx, which is no
  // movie.
  struct Case {
    const char* path;
    bool movie;
  } cases[] = {
      {"/a/b.MOV", true},       {"/a/b.Mp4", true},   {"/a/clip.0001.exr", false},
      {"/a.mov/frame.dpx", false}, {"/a/noext", false}, {"/a/b.swf", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMoviePathByExtension(c.path), c.movie) << c.path;
}

}  // namespace
