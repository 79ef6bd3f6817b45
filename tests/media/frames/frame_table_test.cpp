// The flat frame table against a plain ordered map, under random filing and
// removal over many clips, layers and far-spread or negative frame numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "media/frame_table.h"
#include "media/ram_cache.h"

namespace {

using Key = std::tuple<std::string, std::int32_t, std::int32_t>;  // path, layer, frame

// byte_count serves as a tag here, so a lookup can be matched to the exact filing that produced
// the record.
SharedFrame Tagged(int tag) {
  SharedFrame f = MakeFrame();
  f->byte_count = std::uint64_t(tag);
  return f;
}

// Checks both directions: a full visit must yield the model's keys and tags with no key seen
// twice, and every model key must be found by lookup. Key orders its parts path, layer, frame
// while FrameID takes the frame before the layer, hence the swapped indices.
void ExpectSame(const FrameTable& table, const std::map<Key, int>& model, const std::string& where) {
  ASSERT_EQ(table.size(), model.size()) << where;
  std::map<Key, int> seen;
  table.for_each([&](const FrameID& k, const CachedFrame& e) {
    ASSERT_TRUE(e.frame) << where;
    EXPECT_TRUE(seen.emplace(Key{k.path, k.layer, k.frame}, int(e.frame->byte_count)).second)
        << where << ": visited twice " << k.path << " " << k.layer << " " << k.frame;
  });
  EXPECT_EQ(seen, model) << where;
  for (const auto& [k, tag] : model) {
    const CachedFrame* e = table.find(FrameID(std::get<0>(k), std::get<2>(k), std::get<1>(k)));
    ASSERT_TRUE(e && e->frame) << where << ": lost " << std::get<0>(k) << " frame " << std::get<2>(k);
    EXPECT_EQ(int(e->frame->byte_count), tag) << where;
  }
}

TEST(FrameTableTest, MatchesAPlainMapUnderRandomFilingAndRemoval) {
  // Frame numbers: a playback-like run, negatives, page edges and a few far
  // apart enough to leave the direct page index.
  const std::vector<std::int32_t> far = {-1, -64, -65, 63, 64, 1 << 30, -(1 << 30), INT32_MAX, INT32_MIN, 4194304};
  const std::vector<std::string> clips = {"/a/clip.mov", "/a/clip.mov2", "/b/seq.####.exr", "", "/c/" + std::string(200, 'x')};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // A fixed seed per round makes a failure repeatable from the seed named in the message.
    std::mt19937 rng(seed);
    FrameTable table;
    std::map<Key, int> model;
    int tag = 1;
    const int ops = 3000;
    for (int op = 0; op < ops; ++op) {
      const std::string& clip = clips[rng() % clips.size()];
      // Odd seeds use layers -1 to 1 and even seeds 0 to 2, which is why the per-clip check
      // further down runs from -1 to 2.
      const std::int32_t layer = std::int32_t(rng() % 3) - (seed % 2 ? 1 : 0);
      std::int32_t frame = 0;
      if (rng() % 10 == 0) {
        frame = far[rng() % far.size()];
      } else {
        frame = std::int32_t(rng() % 700) - 100;
      }
      const FrameID id(clip, frame, layer);
      const Key k{clip, layer, frame};
      // Half of the steps file a frame, four in ten try to remove one, and one in ten sweeps a
      // clip.
      const int what = int(rng() % 10);
      if (what < 5) {
        bool inserted = false;
        FrameTable::Ref r = table.emplace(id, &inserted);
        ASSERT_TRUE(r);
        EXPECT_EQ(inserted, model.count(k) == 0);
        EXPECT_EQ(table.key_of(r), id);
        r.entry->frame = Tagged(tag);
        model[k] = tag++;
      } else if (what < 9) {
        // The key may be absent, so erase must accept an empty reference and change nothing.
        FrameTable::Ref r = table.locate(id);
        ASSERT_EQ(bool(r), model.count(k) == 1) << clip << " " << layer << " " << frame;
        table.erase(r);
        model.erase(k);
      } else {
        // Remove one clip's frames of every layer from inside a visit.
        table.for_each([&](const FrameID& v, const CachedFrame&) {
          // The visit has to survive removal of the entry it is on. v is read for the model before
          // the table's entry is erased, as the reference may not outlive that entry.
          if (v.path == clip && rng() % 2 == 0) {
            model.erase(Key{v.path, v.layer, v.frame});
            table.erase(table.locate(v));
          }
        });
      }
      if (op % 500 == 499) ExpectSame(table, model, "seed " + std::to_string(seed) + " op " + std::to_string(op));
    }
    ExpectSame(table, model, "seed " + std::to_string(seed));
    // Per-clip visits see exactly that clip and layer.
    for (const std::string& clip : clips) {
      for (std::int32_t layer = -1; layer < 3; ++layer) {
        std::set<std::int32_t> want, got;
        for (const auto& [k, t] : model) {
          if (std::get<0>(k) == clip && std::get<1>(k) == layer) want.insert(std::get<2>(k));
        }
        table.for_each_of(clip, layer, [&](const FrameID& v, const CachedFrame&) {
          EXPECT_EQ(v.path, clip);
          EXPECT_EQ(v.layer, layer);
          EXPECT_TRUE(got.insert(v.frame).second);
        });
        EXPECT_EQ(got, want) << clip << " layer " << layer;
      }
    }
    // Emptied pages and groups are let go, not kept for good.
    for (const auto& [k, t] : std::map<Key, int>(model)) {
      table.erase(table.locate(std::get<0>(k), std::get<2>(k), std::get<1>(k)));
    }
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.group_count(), 0u);
    EXPECT_EQ(table.page_count(), 0u);
  }
}

TEST(FrameTableTest, GrowsAndShrinksWithAMovingWindow) {
  // A window of 5,000 frames sliding over a long clip, as under playback: the
  // table holds only the pages the window touches.
  FrameTable table;
  const FrameID base("/shots/sh010.mov", 0, 0);
  for (std::int32_t f = 0; f < 5000; ++f) table.emplace(FrameID(base.path, f, 0)).entry->frame = Tagged(f + 1);
  for (std::int32_t f = 5000; f < 200000; ++f) {
    // Removing the oldest frame before adding the newest keeps the size at 5,000: the first pass
    // drops frame 0 and adds frame 5000.
    table.erase(table.locate(base.path, f - 5000, 0));
    table.emplace(FrameID(base.path, f, 0)).entry->frame = Tagged(f + 1);
    ASSERT_EQ(table.size(), 5000u);
  }
  // A run of 5,000 frames over 64-frame pages touches at most 80 pages, depending on where it
  // starts, and the bound works out as 78 + 2.
  EXPECT_LE(table.page_count(), 5000u / 64 + 2);
  // The last pass, with f at 199999, removed 194999, so 195000 is the oldest frame left and
  // carries tag 195001.
  EXPECT_FALSE(table.find(FrameID(base.path, 194999, 0)));
  ASSERT_TRUE(table.find(FrameID(base.path, 195000, 0)));
  EXPECT_EQ(table.find(FrameID(base.path, 195000, 0))->frame->byte_count, 195001u);
  EXPECT_FALSE(table.find(FrameID(base.path, 195000, 1)));  // another layer
  EXPECT_FALSE(table.find(FrameID(base.path + "x", 195000, 0)));
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.find(FrameID(base.path, 195000, 0)));
  table.emplace(FrameID(base.path, 7, 0)).entry->frame = Tagged(1);
  EXPECT_EQ(table.size(), 1u);
}

TEST(FrameTableTest, CacheServesAliasesAndLayersFromTheTable) {
  // The fifteen records filed first count 100 bytes each, far below the budget of 1 << 20, so the
  // misses below are not a matter of space.
  RAMCache cache(1 << 20, nullptr);
  auto put = [&](const std::string& clip, int f, int layer) {
    SharedFrame fr = MakeFrame();
    fr->id = FrameID(clip, f, layer);
    fr->byte_count = 100;
    fr->state = 2;
    fr->pixels = std::make_shared<PixelBuffer>(4, std::uint8_t(f));
    cache.put(fr->id, fr);
  };
  for (int f = 0; f < 10; ++f) put("/s/main.exr", f, 0);
  for (int f = 0; f < 4; ++f) put("/s/main.exr", f, 2);
  put("/s/alias.exr", 3, 0);
  cache.set_alias("/s/alias.exr", "/s/main.exr");
  // Own frames first, the target's for the rest.
  SharedFrame own = cache.get(FrameID("/s/alias.exr", 3, 0));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->id.path, "/s/alias.exr");
  SharedFrame through = cache.get(FrameID("/s/alias.exr", 7, 0));
  ASSERT_TRUE(through);
  EXPECT_EQ(through->id.path, "/s/main.exr");
  EXPECT_FALSE(cache.get(FrameID("/s/alias.exr", 7, 2)));  // layer 2 has frames 0..3 only
  EXPECT_TRUE(cache.get(FrameID("/s/alias.exr", 2, 2)));
  EXPECT_FALSE(cache.get(FrameID("/s/alias.exr", 10, 0)));
  std::vector<std::int32_t> frames = cache.get_cached_frames("/s/alias.exr", 0);
  // Sorted so that the comparison does not depend on the order returned. Frame 3 exists under both
  // clips yet must appear once.
  std::sort(frames.begin(), frames.end());
  EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Of the target's ten frames on layer 0, frame 3 is covered by the alias's own, leaving nine. On
  // layer 2 the alias has none of its own, so all four count.
  EXPECT_EQ(cache.shared_frame_count("/s/alias.exr", 0), 9u);
  EXPECT_EQ(cache.shared_frame_count("/s/alias.exr", 2), 4u);
  // Sizes come from byte_count rather than the four-byte pixel buffers: 14 frames give 1400, and
  // the four off layer 0 give 400.
  EXPECT_EQ(cache.bytes_of_clip("/s/main.exr"), 1400u);
  EXPECT_EQ(cache.bytes_off_layer("/s/main.exr", 0), 400u);
  // Clearing the target takes both its layers but not the frame filed under the alias, so one of
  // fifteen entries stays.
  cache.clear_clip("/s/main.exr");
  EXPECT_EQ(cache.entry_count(), 1u);
  EXPECT_FALSE(cache.get(FrameID("/s/main.exr", 1, 0)));
  EXPECT_TRUE(cache.get(FrameID("/s/alias.exr", 3, 0)));
  EXPECT_FALSE(cache.get(FrameID("/s/alias.exr", 7, 0)));
  cache.remove_alias("/s/alias.exr");
  // Frame 7 is filed again so that the miss below shows the alias no longer leads there, not that
  // the target is empty.
  put("/s/main.exr", 7, 0);
  EXPECT_FALSE(cache.get(FrameID("/s/alias.exr", 7, 0)));
}

}  // namespace
