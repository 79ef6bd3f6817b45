#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "media/disk_cache.h"
#include "media/frame_queues.h"
#include "media/out_of_memory.h"
#include "media/ram_cache.h"

namespace {

SharedFrame Frame(const std::string& clip, int f, std::uint64_t bytes, float scale = 1.0f, int layer = 0) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, layer);
  fr->width = 1;
  fr->height = int(bytes / 4);
  fr->byte_count = bytes;
  fr->scale = scale;
  fr->pixels = std::make_shared<PixelBuffer>(bytes, std::uint8_t(f));
  fr->state = 2;
  return fr;
}

void Put(RAMCache& c, const SharedFrame& f) { c.put(f->id, f); }

TEST(PenaltyTest, PlayOrderTable) {
  PlayOrder paused;
  PlayOrder wrap{true, 1, false, 0, 99, 5, 0};
  PlayOrder stop = wrap;
  stop.end_mode = 0;
  PlayOrder longrange{true, 0, false, 0, 19999, 0, 0};
  PlayOrder backwards = stop;
  backwards.reverse = true;
  struct Case {
    int f, q, m;
    PlayOrder o;
    int want;
  } cases[] = {
      {12, 10, 100, paused, 2},
      {8, 10, 100, paused, 10002},
      {60, 10, 100, paused, 10050},
      {59, 10, 100, paused, 49},
      {7, 10, 100, wrap, 3},
      {4, 10, 100, wrap, 94},
      {99, 10, 100, wrap, 89},
      {4, 10, 100, stop, 10094},
      {10010, 10, 20000, longrange, 4999},
      {150, 10, 100, stop, 19999},
      {-1, 10, 100, stop, 19999},
      {8, 10, 100, backwards, 2},
      {12, 10, 100, backwards, 2},  // inside the kept window behind a backwards playhead
      {5, 10, 0, paused, 10005},    // unknown count: linear
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayOrderPenalty(c.f, c.q, c.m, c.o), c.want) << "f=" << c.f << " q=" << c.q;
  }
  // Outside the in/out range while playing.
  PlayOrder ranged{true, 0, false, 20, 40, 0, 0};
  EXPECT_EQ(PlayOrderPenalty(10, 25, 100, ranged), 19999);
  EXPECT_EQ(PlayOrderPenalty(30, 25, 100, ranged), 5);
}

TEST(PenaltyTest, OtherClipsScreenAndLayers) {
  std::set<std::string> screen{"/b.mov"};
  ClipRingMap rings;
  PenaltyContext c;
  c.current_clip = "/a.mov";
  c.screen_clips = &screen;
  c.clip_rings = &rings;
  c.playhead = 10;
  c.frame_count = 100;
  c.play_order.playing = true;
  EXPECT_EQ(EvictionPenalty(FrameID("/b.mov", 3), c), 25000);
  EXPECT_EQ(EvictionPenalty(FrameID("/c.mov", 3), c), 1020000);
  EXPECT_EQ(EvictionPenalty(FrameID("/b.mov", 3, 1), c), 125000);
  c.play_order.playing = false;
  EXPECT_EQ(EvictionPenalty(FrameID("/b.mov", 3), c), 50000);
  EXPECT_EQ(EvictionPenalty(FrameID("/a.mov", 12, 1), c), 100002);
  rings["/b.mov"] = {50, 100};
  EXPECT_EQ(EvictionPenalty(FrameID("/b.mov", 52), c), 2 + 30000);
  c.b_clip = "/b.mov";
  c.b_layer = 0;
  EXPECT_EQ(EvictionPenalty(FrameID("/b.mov", 52), c), 2);  // track B is valued like the current clip
}

TEST(RamCacheTest, ArrivalsReplaceOrAreDropped) {
  MemoryPool pool;
  RAMCache cache(1 << 20, &pool);
  SharedFrame a = Frame("/c", 1, 64);
  Put(cache, a);
  SharedFrame again = Frame("/c", 1, 64);
  Put(cache, again);
  EXPECT_EQ(cache.get(FrameID("/c", 1)), a);
  EXPECT_FALSE(again->pixels);              // its buffer went back to the pool
  EXPECT_EQ(pool.idle_bytes(), 64u);
  SharedFrame half = Frame("/c", 1, 16, 0.5f);
  Put(cache, half);
  EXPECT_EQ(cache.get(FrameID("/c", 1)), half);
  EXPECT_FALSE(a->pixels);                  // the replaced frame lost its pixels
  EXPECT_EQ(cache.used_bytes(), 16u);

  SharedFrame ph = MakePlaceholderFrame(FrameID("/c", 1), nullptr);
  Put(cache, ph);
  EXPECT_EQ(cache.get(FrameID("/c", 1)), half);  // a placeholder never replaces a real frame
  SharedFrame ph2 = MakePlaceholderFrame(FrameID("/c", 2), nullptr);
  Put(cache, ph2);
  SharedFrame real2 = Frame("/c", 2, 8);
  Put(cache, real2);
  EXPECT_EQ(cache.get(FrameID("/c", 2)), real2);  // a real frame replaces a placeholder
  EXPECT_EQ(cache.used_bytes(), 24u);
}

TEST(RamCacheTest, AliasesTiersAndMemo) {
  RAMCache cache(1 << 20, nullptr);
  Put(cache, Frame("/row.mov", 5, 8));
  cache.set_alias("seq_b_/x", "/row.mov");
  EXPECT_TRUE(cache.get(FrameID("seq_b_/x", 5)));
  EXPECT_FALSE(cache.get(FrameID("seq_b_/x", 6)));
  EXPECT_TRUE(cache.contains_at_scale(FrameID("seq_b_/x", 5), 1.0f));
  EXPECT_EQ(cache.shared_from("seq_b_/x"), "/row.mov");
  EXPECT_EQ(cache.shared_frame_count("seq_b_/x", 0), 1u);
  int w = 0, h = 0;
  bool alpha = false;
  std::uint32_t type = 0;
  EXPECT_TRUE(cache.pixels_snapshot(FrameID("seq_b_/x", 5), w, h, alpha, type));

  // The shown tier comes from the shown frame; while playing other tiers hide.
  Put(cache, Frame("/a", 0, 8, 0.5f));
  Put(cache, Frame("/a", 1, 32, 1.0f));
  cache.set_track_a("/a", 0, 0, 10);
  cache.set_playing(true);
  EXPECT_TRUE(cache.get(FrameID("/a", 0)));
  EXPECT_FALSE(cache.get(FrameID("/a", 1)));
  cache.set_playing(false);
  EXPECT_TRUE(cache.get(FrameID("/a", 1)));

  const auto builds = cache.frames_memo_builds();
  auto frames = cache.get_cached_frames("/a", 0);
  EXPECT_EQ(frames.size(), 2u);
  cache.get_cached_frames("/a", 0);
  EXPECT_EQ(cache.frames_memo_builds(), builds + 1);
  Put(cache, Frame("/a", 2, 8, 0.5f));
  EXPECT_EQ(cache.get_cached_frames("\\a", 0).size(), 3u);
  EXPECT_EQ(cache.frames_memo_builds(), builds + 2);

  // GPU payloads give no pixel snapshot.
  SharedFrame gpu = Frame("/g", 0, 8);
  gpu->gpu_tag = GpuTag::kYuvPlanes;
  Put(cache, gpu);
  EXPECT_FALSE(cache.pixels_snapshot(FrameID("/g", 0), w, h, alpha, type));

  std::uint64_t total = 0;
  auto rows = cache.breakdown(&total);
  EXPECT_EQ(total, cache.used_bytes());
  EXPECT_GE(rows.size(), 4u);

  cache.set_lock_a(true, "/a", 1);
  cache.clear();
  EXPECT_EQ(cache.used_bytes(), 0u);
  EXPECT_EQ(cache.shared_from("seq_b_/x"), "/row.mov");  // aliases survive clear
  Put(cache, Frame("/row.mov", 5, 8));
  Put(cache, Frame("seq_b_/x", 6, 8));
  cache.clear_clip("seq_b_/x");
  EXPECT_EQ(cache.shared_from("seq_b_/x"), "");  // the clip's own alias goes with it
  EXPECT_EQ(cache.entry_count(), 1u);
  cache.clear_clip("/row.mov");
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_EQ(cache.used_bytes(), 0u);
}

RAMCache::PlaybackContext Paused(const std::string& clip, int playhead, int count) {
  RAMCache::PlaybackContext c;
  c.current_clip = clip;
  c.playhead = playhead;
  c.frame_count = count;
  return c;
}

TEST(RamCacheTest, EvictsFarthestAndRefusesWhatScoresLowest) {
  MemoryPool pool;
  RAMCache cache(400, &pool);
  cache.set_playback_context(Paused("/a", 10, 100));
  for (int f = 10; f < 14; ++f) Put(cache, Frame("/a", f, 100));
  EXPECT_EQ(cache.used_bytes(), 400u);
  // Frame 5 lies behind the playhead: it scores above everything ahead.
  SharedFrame behind = Frame("/a", 5, 100);
  Put(cache, behind);
  EXPECT_FALSE(cache.get(FrameID("/a", 5)));
  EXPECT_TRUE(cache.stands_refused(FrameID("/a", 5), 1.0f));
  EXPECT_FALSE(cache.stands_refused(FrameID("/a", 5), 0.5f));
  EXPECT_TRUE(cache.refused_now(FrameID("/a", 5), 1.0f));
  // Nearer than the farthest one: frame 13 goes.
  Put(cache, Frame("/a", 9, 100));  // behind too: refused
  SharedFrame near = Frame("/a", 10, 100, 0.5f);
  Put(cache, near);                 // same key other tier: replaces
  EXPECT_EQ(cache.get(FrameID("/a", 10)), near);
  EXPECT_EQ(cache.used_bytes(), 400u);

  // The ceiling rises: the refused frame fits now, once, and its bytes are reserved.
  cache.set_max_bytes(600);
  EXPECT_FALSE(cache.refused_now(FrameID("/a", 5), 1.0f));
  EXPECT_EQ(cache.reserved_bytes(), 100u);
  EXPECT_FALSE(cache.refused_now(FrameID("/a", 5), 1.0f));
  Put(cache, Frame("/a", 5, 100));
  EXPECT_EQ(cache.reserved_bytes(), 0u);
  EXPECT_TRUE(cache.get(FrameID("/a", 5)));

  // A context change forgets the refusals.
  Put(cache, Frame("/a", 6, 100));
  Put(cache, Frame("/a", 7, 100));  // full: 6 and 7 both behind; 7 nearer than 5? refused or evicts
  cache.set_playback_context(Paused("/b", 0, 100));
  EXPECT_FALSE(cache.stands_refused(FrameID("/a", 7), 1.0f));
}

TEST(RamCacheTest, LockedFramesStayAndEqualPenaltiesOfShownTracksAreKept) {
  RAMCache cache(200, nullptr);
  cache.set_playback_context(Paused("/a", 0, 100));
  Put(cache, Frame("/a", 40, 100));
  Put(cache, Frame("/a", 41, 100));
  cache.set_lock_a(true, "/a", 41);
  Put(cache, Frame("/a", 1, 100));
  EXPECT_TRUE(cache.get(FrameID("/a", 41)));
  EXPECT_FALSE(cache.get(FrameID("/a", 40)));
  EXPECT_TRUE(cache.get(FrameID("/a", 1)));

  // Same penalty: an ordinary arrival evicts the equal candidate...
  RAMCache other(100, nullptr);
  other.set_playback_context(Paused("/a", 10, 100));
  Put(other, Frame("/a", 12, 100));
  Put(other, Frame("/a", 8 + 0, 100));  // behind: 10002 > 2, refused
  EXPECT_TRUE(other.get(FrameID("/a", 12)));
  // ... frames 12 and the arrival at 12 on layer 0 of another clip key with equal scores:
  RAMCache eq(100, nullptr);
  eq.set_playback_context(Paused("/z", 0, 0));
  Put(eq, Frame("/p", 1, 100));
  Put(eq, Frame("/q", 1, 100));  // both 1020000: the candidate goes
  EXPECT_TRUE(eq.get(FrameID("/q", 1)));
  EXPECT_FALSE(eq.get(FrameID("/p", 1)));
  eq.set_track_a("/q", 0, 1, 10);
  eq.update_track_b("/r", 0, 1, 10);
  eq.set_playback_context(Paused("/z", 0, 0));
  RAMCache shown(100, nullptr);
  shown.set_playback_context(Paused("/z", 0, 0));
  shown.set_track_a("/p", 0, 1, 0);
  Put(shown, Frame("/p", 1, 100));
  SharedFrame p2 = Frame("/p", 3, 100);  // same distance rule, same penalty, both of track A
  shown.set_playback_context(Paused("/z", 0, 0));
  Put(shown, p2);
  EXPECT_TRUE(shown.get(FrameID("/p", 1)));
  EXPECT_FALSE(shown.get(FrameID("/p", 3)));
}

TEST(RamCacheTest, ShrinkingHandsBuffersToTheReaperAndServesRelief) {
  MemoryPool pool;
  RAMCache cache(1000, &pool);
  cache.set_playback_context(Paused("/a", 0, 100));
  std::vector<std::weak_ptr<PixelBuffer>> watch;
  for (int f = 0; f < 10; ++f) {
    SharedFrame fr = Frame("/a", f, 100);
    watch.push_back(fr->pixels);
    Put(cache, fr);
  }
  cache.set_max_bytes(500);
  EXPECT_LE(cache.used_bytes(), 500u);
  EXPECT_TRUE(cache.get(FrameID("/a", 0)));
  EXPECT_FALSE(cache.get(FrameID("/a", 9)));

  const std::uint64_t served = cache.relief_served();
  cache.request_relief(200);
  cache.set_max_bytes(500);
  for (int i = 0; i < 5000 && cache.relief_served() == served; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(cache.relief_served(), served + 1);
  EXPECT_LE(cache.used_bytes(), 300u);
  for (int i = 0; i < 5000 && !watch[9].expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(watch[9].expired());
  EXPECT_EQ(pool.idle_cap_bytes(), MemoryPool::IdleCapForCeiling(500));
}

TEST(RamCacheTest, SystemCapForcesRoomForShownFrames) {
  RAMCache cache(1000, nullptr);
  cache.set_playback_context(Paused("/a", 0, 100));
  cache.set_track_a("/a", 0, 0, 100);
  Put(cache, Frame("/other", 1, 100));
  Put(cache, Frame("/a", 0, 100));
  cache.set_lock_a(false, "", 0);
  cache.set_system_cap(200);
  // Frame 60 of the shown clip scores below /other's frame, which goes anyway.
  Put(cache, Frame("/a", 1, 100));
  EXPECT_TRUE(cache.get(FrameID("/a", 1)));
  EXPECT_FALSE(cache.get(FrameID("/other", 1)));
  EXPECT_EQ(cache.get_max_bytes(), 200u);
}

TEST(RamCacheTest, CostlyFramesSpillToDiskOnEviction) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/spill-evict-test";
  std::filesystem::remove_all(dir);
  DiskCache disk(dir);
  RAMCache cache(200, nullptr);
  cache.attach_disk(&disk);
  cache.set_playback_context(Paused("/a", 0, 100));
  SharedFrame costly = Frame("/a", 50, 100);
  costly->width = 5;
  costly->height = 5;
  costly->decode_ms = 500;
  SharedFrame cheap = Frame("/a", 51, 100);
  cheap->width = 5;
  cheap->height = 5;
  cheap->decode_ms = 0.5f;
  Put(cache, costly);
  Put(cache, cheap);
  Put(cache, Frame("/a", 1, 100));
  Put(cache, Frame("/a", 2, 100));
  ASSERT_TRUE(disk.wait_idle(5000));
  EXPECT_TRUE(disk.has_frame(FrameID("/a", 50)));
  EXPECT_FALSE(disk.has_frame(FrameID("/a", 51)));
  EXPECT_EQ(disk.spills_skipped().load(), 1u);
  SharedFrame back = MakeFrame();
  ASSERT_TRUE(disk.read_frame(FrameID("/a", 50), back, 1.0f, 0, nullptr));
  EXPECT_EQ((*back->pixels)[0], 50);
  std::filesystem::remove_all(dir);
}

// Every byte of every frame differs from the same byte of the frames around
// it, so a buffer reused or rewritten under a reader shows.
std::uint8_t StressPattern(int thread, int frame, std::uint64_t byte) {
  return std::uint8_t(thread * 61 + frame * 13 + byte * 7 + (byte >> 8) * 3);
}

// Decode threads push through upload_queue while the UI thread files frames
// and readers look them up: the cache's byte count and buffers stay whole.
TEST(RamCacheStressTest, DecodersPushUiDrainsReadersRead) {
  MemoryPool pool;
  RAMCache cache(64 * 1024, &pool);
  cache.set_playback_context(Paused("/s0", 0, 200));
  std::atomic<bool> done{false};
  std::atomic<int> produced{0};
  constexpr int kThreads = 4, kPerThread = 1400;
  std::vector<std::thread> decoders;
  for (int t = 0; t < kThreads; ++t) {
    decoders.emplace_back([&, t] {
      OutOfMemory::GuardedThread = true;
      for (int i = 0; i < kPerThread; ++i) {
        SharedFrame f = MakeFrame();
        f->id = FrameID("/s" + std::to_string(t), i % 200);
        f->state = 1;
        const std::uint64_t n = 1024 + 4 * std::uint64_t(i % 7);
        f->pixels = pool.acquire(n);
        f->byte_count = n;
        f->width = 1;
        f->height = int(n / 4);
        for (std::uint64_t j = 0; j < n; ++j) (*f->pixels)[j] = StressPattern(t, i, j);
        f->state = 2;
        upload_queue.push(f);
        produced.fetch_add(1);
      }
    });
  }
  std::vector<std::thread> readers;
  std::atomic<std::uint64_t> checked{0};
  std::atomic<int> last_filed{-1};  // thread * 1000 + frame of the newest filed frame
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      std::mt19937 rng{unsigned(r)};
      struct Held {
        SharedPixels px;
        int thread = 0, frame = 0;
        std::uint64_t bytes = 0;
      };
      auto verify = [](const Held& s, const char* when) {
        for (std::uint64_t j = 0; j < s.bytes; ++j) {
          if ((*s.px)[j] != StressPattern(s.thread, s.frame, j)) {
            ADD_FAILURE() << "torn frame /s" << s.thread << ":" << s.frame << " at byte " << j << " (" << when << ")";
            return false;
          }
        }
        return true;
      };
      std::array<Held, 32> held;
      std::size_t next_slot = 0;
      while (!done.load()) {
        // Half the lookups take the newest frame, which is surely cached.
        const int newest = last_filed.load();
        const FrameID k = (rng() % 2 == 0 && newest >= 0)
                              ? FrameID("/s" + std::to_string(newest / 1000), newest % 1000)
                              : FrameID("/s" + std::to_string(rng() % kThreads), int(rng() % 200));
        int w, h;
        bool a;
        std::uint32_t ty;
        if (SharedPixels px = cache.pixels_snapshot(k, w, h, a, ty)) {
          // The size tells which of the frames filed under this key it is.
          const int t = std::stoi(k.path.substr(2));
          const std::uint64_t n = std::uint64_t(w) * std::uint64_t(h) * 4;
          // (Seven generations of a key have seven different sizes.)
          int i = -1;
          for (int cand = k.frame; cand < kPerThread; cand += 200) {
            if (1024 + 4 * std::uint64_t(cand % 7) == n) i = cand;
          }
          if (i < 0 || px->size() < n) {
            ADD_FAILURE() << "frame " << k.path << ":" << k.frame << " has a size no decoder gave it: " << n;
            continue;
          }
          Held snap{std::move(px), t, i, n};
          if (verify(snap, "read")) checked.fetch_add(1);
          // Held buffers are checked again when let go: nobody may reuse a
          // buffer while a reader still holds it.
          Held& slot = held[next_slot++ % held.size()];
          if (slot.px) verify(slot, "held");
          slot = std::move(snap);
        }
        cache.contains_at_scale(k, 1.0f);
        cache.stands_refused(k, 1.0f);
        cache.refused_now(k, 1.0f);
      }
      for (const Held& s : held) {
        if (s.px) verify(s, "held");
      }
    });
  }
  int filed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((filed < kThreads * kPerThread) && std::chrono::steady_clock::now() < deadline) {
    SharedFrame f;
    while (upload_queue.try_pop(f)) {
      const FrameID id = f->id;
      cache.put(id, f);
      last_filed.store(std::stoi(id.path.substr(2)) * 1000 + id.frame);
      ++filed;
      if (filed % 100 == 0) cache.set_max_bytes(filed % 200 == 0 ? 48 * 1024 : 64 * 1024);
    }
    std::this_thread::yield();
  }
  for (auto& t : decoders) t.join();
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(filed, kThreads * kPerThread);
  EXPECT_GT(checked.load(), 0u);
  std::uint64_t total = 0;
  cache.breakdown(&total);
  EXPECT_EQ(total, cache.used_bytes());
  EXPECT_LE(cache.used_bytes(), 64u * 1024u);
  RedrawLogic::PendingWakes().store(0);
}

}  // namespace

namespace {

TEST(RamCacheTest, ClipRingsAreKeptByGeneration) {
  RAMCache cache(1 << 20, nullptr);
  const auto g0 = cache.context_generation();
  ClipRingMap rings{{"C:\\x.mov", {5, 100}}, {"/y.mov", {1, 10}}};
  cache.set_clip_rings_kept(rings, 7, "/b.mov", {3, 30});
  EXPECT_EQ(cache.context_generation(), g0 + 1);
  EXPECT_EQ(cache.ring_of("C:/x.mov"), (ClipRing{5, 100}));
  EXPECT_EQ(cache.ring_of("/b.mov"), (ClipRing{3, 30}));
  // Same generation, same track B ring: nothing changes.
  cache.set_clip_rings_kept(rings, 7, "/b.mov", {3, 30});
  EXPECT_EQ(cache.context_generation(), g0 + 1);
  // Same generation, track B moved to a row that has a ring of its own:
  // the old track-B clip leaves, the new one takes B's ring.
  cache.set_clip_rings_kept(rings, 7, "/y.mov", {4, 10});
  EXPECT_EQ(cache.context_generation(), g0 + 2);
  EXPECT_EQ(cache.ring_of("/b.mov"), (ClipRing{-1, -1}));
  EXPECT_EQ(cache.ring_of("/y.mov"), (ClipRing{4, 10}));
  // Track B moves on again: the row's own ring comes back.
  cache.set_clip_rings_kept(rings, 7, "", {0, 0});
  EXPECT_EQ(cache.ring_of("/y.mov"), (ClipRing{1, 10}));
  // A new generation with equal rings keeps the old map.
  const auto g1 = cache.context_generation();
  cache.set_clip_rings_kept(rings, 8, "", {0, 0});
  EXPECT_EQ(cache.context_generation(), g1);
}

}  // namespace

#include "media/playhead_history.h"

namespace {

TEST(RamCacheTest, GpuRoutesEraseWhileWalking) {
  MemoryPool pool;
  RAMCache cache(1 << 20, &pool);
  for (int f = 0; f < 6; ++f) {
    SharedFrame fr = Frame("/g", f, 16);
    if (f % 2) fr->gpu_tag = GpuTag::kYuvPlanes;
    Put(cache, fr);
  }
  std::size_t gone;
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
    gone = cache.erase_entries_locked(
        [](const FrameID&, const SharedFrame& f) { return f && f->gpu_tag == GpuTag::kYuvPlanes; });
  }
  EXPECT_EQ(gone, 3u);
  EXPECT_EQ(cache.entry_count(), 3u);
  EXPECT_EQ(cache.used_bytes(), 48u);
  EXPECT_EQ(pool.idle_count(), 3u);

  Playhead::PlayheadHistory h;
  EXPECT_EQ(h.At(100).row, -1);
  h.Push({10, 1, 5, 5});
  h.Push({20, 1, 6, 6});
  EXPECT_EQ(h.At(15).media_frame, 5);
  EXPECT_EQ(h.At(25).media_frame, 6);
  for (int i = 0; i < 5000; ++i) h.Push({30 + i, 2, i, i});
  EXPECT_EQ(h.count(), Playhead::PlayheadHistory::kCapacity);
  h.Clear();
  EXPECT_EQ(h.count(), 0u);
}

}  // namespace

namespace {

// Decoders push, a worker asks for relief, readers read back spilled frames,
// and the UI thread files, sheds and spills: nothing is freed or torn under
// anyone's feet.
TEST(RamCacheStressTest, ReliefSpillAndReadBackAcrossThreads) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/spill-stress-test";
  std::filesystem::remove_all(dir);
  MemoryPool pool;  // outlives the disk cache's writer, which gives buffers back to it
  DiskCache disk(dir);
  ASSERT_TRUE(disk.enabled());
  RAMCache cache(256 * 1024, &pool);
  cache.attach_disk(&disk);
  cache.set_playback_context(Paused("/z", 0, 0));
  constexpr int kThreads = 3, kPerThread = 300;
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        SharedFrame f = MakeFrame();
        f->id = FrameID("/st" + std::to_string(t), i);
        f->width = 16;
        f->height = 16;
        f->byte_count = 16 * 16 * 4;
        f->decode_ms = 1000;  // costly: worth spilling
        f->pixels = pool.acquire(f->byte_count);
        std::fill(f->pixels->begin(), f->pixels->begin() + 1024, std::uint8_t(i & 0xFF));
        f->state = 2;
        upload_queue.push(f);
      }
    });
  }
  std::atomic<int> reliefs{0}, readbacks{0}, filed_so_far{0};
  std::thread relief([&] {
    int asked_at = 0;
    while (!done.load()) {
      // Ask again only after another hundred frames were filed, so the cache
      // also fills and evicts (and spills) on its own between reliefs, however
      // slowly this build runs.
      while (!done.load() && filed_so_far.load() < asked_at + 100) std::this_thread::yield();
      if (done.load()) break;
      asked_at = filed_so_far.load();
      const std::uint64_t served = cache.relief_served();
      cache.request_relief(64 * 1024);
      for (int k = 0; k < 2000 && cache.relief_served() == served && !done.load(); ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      reliefs.fetch_add(1);
    }
  });
  std::thread reader([&] {
    std::mt19937 rng{5};
    while (!done.load()) {
      const FrameID k("/st" + std::to_string(rng() % kThreads), int(rng() % kPerThread));
      if (!disk.has_frame(k)) continue;
      SharedFrame back = MakeFrame();
      if (disk.read_frame(k, back, 1.0f, 0, &pool)) {
        if ((*back->pixels)[0] != std::uint8_t(k.frame & 0xFF)) ADD_FAILURE() << "spilled frame came back wrong";
        readbacks.fetch_add(1);
        pool.release(back->pixels);
      }
    }
  });
  int filed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (filed < kThreads * kPerThread && std::chrono::steady_clock::now() < deadline) {
    SharedFrame f;
    while (upload_queue.try_pop(f)) {
      cache.put(f->id, f);
      filed_so_far.store(++filed);
      if (filed % 25 == 0) cache.set_max_bytes(256 * 1024);
    }
    cache.set_max_bytes(256 * 1024);  // serves pending relief
    std::this_thread::yield();
  }
  for (auto& t : threads) t.join();
  // On a busy machine the relief thread may not have run yet: let it ask
  // at least once, serving what it asks, before everything stops.
  const auto relief_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (reliefs.load() == 0 && std::chrono::steady_clock::now() < relief_deadline) {
    cache.set_max_bytes(256 * 1024);
    std::this_thread::yield();
  }
  done = true;
  relief.join();
  reader.join();
  ASSERT_TRUE(disk.wait_idle(10000));
  EXPECT_EQ(filed, kThreads * kPerThread);
  EXPECT_GT(disk.files_written(), 0u);
  EXPECT_GT(reliefs.load(), 0);
  std::uint64_t total = 0;
  cache.breakdown(&total);
  EXPECT_EQ(total, cache.used_bytes());
  RedrawLogic::PendingWakes().store(0);
  std::filesystem::remove_all(dir);
}

}  // namespace
