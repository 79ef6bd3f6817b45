// The per-clip media facts: keys that read backslashes as slashes, a version
// that moves only when a clip's metadata does, and restores that copy whole.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/clip_media_store.h"
#include "media/decode_workers.h"

namespace {

ClipMediaMeta Facts(std::vector<std::string> layers, std::map<std::string, std::string> metadata) {
  ClipMediaMeta m;
  m.layers = std::move(layers);
  m.has_layers = m.layers.size() > 1;
  m.has_alpha = true;
  m.metadata = std::move(metadata);
  return m;
}

TEST(ClipMediaMetaStore, KeysVersionsAndRestores) {
  ClipMediaMetaStore store;
  ClipMediaMeta out;
  out.layers = {"kept"};
  // Unknown: false, the caller's record untouched.
  EXPECT_FALSE(store.TryRestore("/shots/a.exr", out));
  EXPECT_EQ(out.layers, std::vector<std::string>{"kept"});
  EXPECT_EQ(store.version.load(), 0u);

  store.Record("C:\\shots\\a.exr", Facts({"rgba", "depth"}, {{"timecode", "01:00:00:00"}}));
  EXPECT_EQ(store.version.load(), 1u);
  ASSERT_TRUE(store.TryRestore("C:/shots/a.exr", out));
  EXPECT_EQ(out.layers, (std::vector<std::string>{"rgba", "depth"}));
  EXPECT_TRUE(out.has_layers);
  EXPECT_TRUE(out.has_alpha);
  EXPECT_FALSE(out.is_high_bit_depth);
  EXPECT_EQ(out.metadata.at("timecode"), "01:00:00:00");
  store.Record("D:/shots/b.exr", Facts({}, {}));
  ClipMediaMeta b;
  EXPECT_TRUE(store.TryRestore("D:\\shots\\b.exr", b));
  // Only slashes are normalised: case is kept.
  EXPECT_FALSE(store.TryRestore("c:/shots/a.exr", b));
  EXPECT_EQ(store.version.load(), 2u);

  // The same metadata again, with other layers: replaced, version kept.
  store.Record("C:/shots/a.exr", Facts({"beauty"}, {{"timecode", "01:00:00:00"}}));
  EXPECT_EQ(store.version.load(), 2u);
  ASSERT_TRUE(store.TryRestore("C:/shots/a.exr", out));
  EXPECT_EQ(out.layers, std::vector<std::string>{"beauty"});
  EXPECT_FALSE(out.has_layers);

  // New metadata for a known clip: exactly one step, whether a value or
  // the set of keys changed.
  store.Record("C:/shots/a.exr", Facts({"beauty"}, {{"timecode", "01:00:00;00"}}));
  EXPECT_EQ(store.version.load(), 3u);
  store.Record("C:/shots/a.exr", Facts({"beauty"}, {{"timecode", "01:00:00;00"}, {"PixelAspectRatio", "2"}}));
  EXPECT_EQ(store.version.load(), 4u);
  ASSERT_TRUE(store.TryRestore("C:/shots/a.exr", out));
  EXPECT_EQ(out.metadata.size(), 2u);
}

TEST(ClipMediaMetaStore, WritersAndReadersTogether) {
  ClipMediaMetaStore store;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i)
        store.Record("/clip" + std::to_string(i % 10), Facts({}, {{"writer", std::to_string(t)}, {"n", "x"}}));
    });
  }
  // A reader always gets a whole record, never a half-written one.
  for (int i = 0; i < 2000; ++i) {
    ClipMediaMeta m;
    if (store.TryRestore("/clip3", m)) {
      ASSERT_EQ(m.metadata.size(), 2u);
    }
  }
  for (auto& w : writers) w.join();
  ClipMediaMeta m;
  EXPECT_TRUE(store.TryRestore("/clip9", m));
  // Ten new keys at least, and never more steps than records.
  EXPECT_GE(store.version.load(), 10u);
  EXPECT_LE(store.version.load(), 800u);
}

TEST(ClipMediaMetaStore, RowSwitchRestore) {
  std::vector<std::string> layers{"old"};
  bool alpha = true, layered = true, deep = true;
  EXPECT_FALSE(RestoreClipMediaFacts("/restore/unknown.exr", &layers, &alpha, &layered, &deep));
  EXPECT_EQ(layers, std::vector<std::string>{"old"});
  ClipMediaMeta m = Facts({"rgba", "z"}, {});
  m.has_alpha = false;
  m.is_high_bit_depth = true;
  g_clip_media_store.Record("/restore/seen.exr", m);
  ASSERT_TRUE(RestoreClipMediaFacts("\\restore\\seen.exr", &layers, &alpha, &layered, &deep));
  EXPECT_EQ(layers, (std::vector<std::string>{"rgba", "z"}));
  EXPECT_FALSE(alpha);
  EXPECT_TRUE(layered);
  EXPECT_TRUE(deep);
}

TEST(ClipMediaMetaStore, FactsOfAStillDecode) {
  SequenceFrameDecode d;
  d.layer_names = {"rgba", "diffuse"};
  d.has_alpha = true;
  d.high_bit_depth = true;
  d.metadata = {{"b", "1"}, {"a", "2"}, {"b", "3"}};
  const ClipMediaMeta m = ClipMediaMetaOf(d);
  EXPECT_EQ(m.layers, d.layer_names);
  EXPECT_TRUE(m.has_layers);
  EXPECT_TRUE(m.has_alpha);
  EXPECT_TRUE(m.is_high_bit_depth);
  EXPECT_EQ(m.metadata, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  d.layer_names = {"rgba"};
  EXPECT_FALSE(ClipMediaMetaOf(d).has_layers);
}

}  // namespace
