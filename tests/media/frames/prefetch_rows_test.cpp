#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/memory_pool.h"
#include "media/prefetch_budget.h"
#include "media/ram_cache.h"

namespace {

using PrefetchBudget::BuildRowsTurn;
using PrefetchBudget::RowFacts;
using PrefetchBudget::RowsTurn;

bool ByMovExtension(const std::string& p) { return p.size() > 4 && p.compare(p.size() - 4, 4, ".mov") == 0; }

std::vector<std::string> Paths(const RowsTurn& t) {
  std::vector<std::string> out;
  for (const auto& e : t.order) out.push_back(e.path + (e.is_video ? "*" : ""));
  return out;
}

using Strings = std::vector<std::string>;

TEST(RowsTurnTest, OrderHeadAndKeptRows) {
  const std::vector<RowFacts> seqs = {{"/s0/f.0001.exr", 10, false}, {"/s1/f.0001.exr", 20, false},
                                      {"/s2/f.0001.exr", 0, false}};
  const std::vector<RowFacts> mixed = {{"/s0/f.0001.exr", 10, false}, {"/m1.mov", 50, true},
                                       {"/s2/f.0001.exr", 30, false}};
  struct Case {
    const char* name;
    std::vector<RowFacts> rows;
    Strings related;
    std::string key;
    int index;
    Strings order;
    std::uint64_t head;
    Strings kept;
  } cases[] = {
      // The neighbours of the current row come first, then every row.
      {"middle row", seqs, {}, "/s1/f.0001.exr", 1,
       {"/s0/f.0001.exr", "/s2/f.0001.exr", "/s1/f.0001.exr"}, 2, {"/s0/f.0001.exr"}},
      // A movie on track A: no neighbours, rows in order, nothing counted.
      {"movie current", mixed, {}, "/m1.mov", -1, {"/s0/f.0001.exr", "/m1.mov*", "/s2/f.0001.exr"}, 0,
       {"/s0/f.0001.exr", "/s2/f.0001.exr"}},
      {"first row", seqs, {}, "/s0/f.0001.exr", 0,
       {"/s1/f.0001.exr", "/s0/f.0001.exr", "/s2/f.0001.exr"}, 1, {"/s1/f.0001.exr"}},
      // A related version that is also a row is listed once, at its counted
      // place; a related movie is counted but not in the head.
      {"related", seqs, {"/s2/f.0001.exr", "/v2.mov", "/s2/f.0001.exr"}, "/s1/f.0001.exr", 1,
       {"/s2/f.0001.exr", "/v2.mov*", "/s0/f.0001.exr", "/s1/f.0001.exr"}, 2, {"/s0/f.0001.exr"}},
      // A path that rows share appears once; empty paths are passed over.
      {"shared and empty", {{"/a/x.0001.dpx", 5, false}, {"", 3, false}, {"/a/x.0001.dpx", 5, false}}, {}, "", 0,
       {"/a/x.0001.dpx"}, 0, {"/a/x.0001.dpx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowsTurn t = BuildRowsTurn(c.rows, c.related, c.key, c.index, ByMovExtension);
    EXPECT_EQ(Paths(t), c.order);
    EXPECT_EQ(t.head, c.head);
    Strings kept;
    for (const auto& [p, n] : t.kept) kept.push_back(p);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(RowsTurnTest, ClipSetFramesAndMovieFlags) {
  // A row flagged as a movie is one whatever its extension; an unflagged path
  // is one exactly when the test says so.
  const std::vector<RowFacts> rows = {{"/clips/a.mxf", 40, true}, {"/clips/b.mov", 0, false},
                                      {"/clips/c.0001.exr", -1, false}};
  const RowsTurn t = BuildRowsTurn(rows, {"/other/v3.mov", "/other/v4.exr"}, "", -1, ByMovExtension);
  EXPECT_EQ(Paths(t), (Strings{"/other/v3.mov*", "/other/v4.exr", "/clips/a.mxf*", "/clips/b.mov*",
                               "/clips/c.0001.exr"}));
  EXPECT_EQ(t.head, 1u);
  EXPECT_EQ(t.rows, (std::set<std::string>{"/clips/a.mxf", "/clips/b.mov", "/clips/c.0001.exr", "/other/v3.mov",
                                           "/other/v4.exr"}));
  // Frame counts are known for rows only; unknown counts get no ring.
  EXPECT_EQ(t.frames_by_path.size(), 3u);
  EXPECT_EQ(t.frames_by_path.at("/clips/b.mov"), 0);
  ASSERT_EQ(t.kept.size(), 1u);
  EXPECT_EQ(t.kept.at("/clips/a.mxf"), 40);
}

TEST(TickSliceTest, HeadAlwaysThenRotatingSlice) {
  std::vector<int> items;
  for (int i = 0; i < 12; ++i) items.push_back(i);  // head 0, 1; the rest 2 .. 11
  struct Case {
    std::uint64_t head, slice, cursor;
    std::vector<int> want;
    std::uint64_t cursor_after;
  } cases[] = {
      {2, 4, 8, {0, 1, 10, 11, 2, 3}, 2},
      {2, 4, 18, {0, 1, 10, 11, 2, 3}, 2},  // the cursor is taken modulo the rest
      {2, 10, 5, items, 5},                 // a rest that fits is taken whole
      {20, 4, 3, items, 3},                 // a head longer than the list
      {0, 3, 11, {11, 0, 1}, 2},
  };
  for (const Case& c : cases) {
    std::uint64_t cursor = c.cursor;
    std::vector<int> out = {99};
    PrefetchBudget::TickSliceInto(items, c.head, c.slice, cursor, out);
    EXPECT_EQ(out, c.want) << "head " << c.head << " slice " << c.slice << " cursor " << c.cursor;
    EXPECT_EQ(cursor, c.cursor_after);
  }
}

TEST(TickSliceTest, ThreeHundredPathsRotateThroughInThreePausedPasses) {
  std::vector<int> items;
  for (int i = 0; i < 302; ++i) items.push_back(i);
  std::uint64_t cursor = 0;
  std::vector<int> out;
  std::vector<int> seen(302, 0);
  for (int pass = 0; pass < 3; ++pass) {
    PrefetchBudget::TickSliceInto(items, 2, 128, cursor, out);
    ASSERT_EQ(out.size(), 130u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    for (size_t i = 2; i < out.size(); ++i) ++seen[size_t(out[i])];
  }
  // 128 + 128 + 44 reach every path once; the third pass wraps by 84.
  for (int i = 2; i < 302; ++i) EXPECT_GE(seen[size_t(i)], 1) << i;
  EXPECT_EQ(seen[2], 2);
  EXPECT_EQ(seen[85], 2);
  EXPECT_EQ(seen[86], 1);
  EXPECT_EQ(cursor, 84u);
}

SharedFrame Frame(const std::string& clip, int f, int layer = 0) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, layer);
  fr->width = 1;
  fr->height = 1;
  fr->byte_count = 4;
  fr->pixels = std::make_shared<PixelBuffer>(4, std::uint8_t(f));
  fr->state = FrameData::kComplete;
  return fr;
}

TEST(RowsResidentFramesTest, LayerZeroFramesAndAliases) {
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  for (int f = 0; f < 5; ++f) cache.put(FrameID("/a/seq.0001.exr", f, 0), Frame("/a/seq.0001.exr", f));
  cache.put(FrameID("/a/seq.0001.exr", 0, 1), Frame("/a/seq.0001.exr", 0, 1));  // another layer
  // Track B's clip x stands in with a's frames; it holds 0 and 1 itself.
  cache.put(FrameID("/b/x.mov", 0, 0), Frame("/b/x.mov", 0));
  cache.put(FrameID("/b/x.mov", 1, 0), Frame("/b/x.mov", 1));
  cache.set_alias("/b/x.mov", "/a/seq.0001.exr");
  // y stands in with x's frames, and holds both itself: nothing extra.
  cache.put(FrameID("/c/y.mov", 0, 0), Frame("/c/y.mov", 0));
  cache.put(FrameID("/c/y.mov", 1, 0), Frame("/c/y.mov", 1));
  cache.set_alias("/c/y.mov", "/b/x.mov");

  const auto counts = PrefetchBudget::RowsResidentFrames(
      {"\\a\\seq.0001.exr", "/b/x.mov", "/c/y.mov", "/missing.mov"}, cache);
  EXPECT_EQ(counts.at("\\a\\seq.0001.exr"), 5);
  EXPECT_EQ(counts.at("/b/x.mov"), 5);  // 2 of its own and a's frames 2, 3, 4
  EXPECT_EQ(counts.at("/c/y.mov"), 2);
  EXPECT_EQ(counts.at("/missing.mov"), 0);
}

}  // namespace
