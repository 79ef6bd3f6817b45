/*
 * Unit tests for frame identity, pooled pixel storage, refused allocations, background freeing,
 * decode signalling, cache dropping and latency records. Pool tests take buffers of a known
 * capacity from Buffer, hand them over with release, then look at what the pool kept or gives
 * back. Several tests touch process-wide state, such as the injected refusal settings, the decode
 * queues and their signals. The queue routing and shutdown tests therefore drain leftovers first,
 * and the refusal test switches its period off when it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "media/frame_data.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/out_of_memory.h"

namespace {

// Each backslash becomes one slash and nothing more is tidied, so doubled separators and ".."
// survive. Equality works on the normalised path, and a layer left out counts as 0.
TEST(FrameIDTest, PathsAreNormalisedAndKeysDiffer) {
  EXPECT_EQ(FrameID("C:\\shots\\a.exr", 1, 0).path, "C:/shots/a.exr");
  EXPECT_EQ(FrameID("a\\\\b", 0, 0).path, "a//b");
  EXPECT_EQ(FrameID("/X/../y//z.exr", 3).path, "/X/../y//z.exr");
  EXPECT_EQ(FrameID("p\\q", 5), FrameID("p/q", 5, 0));
  EXPECT_EQ(FrameID::ClipLayer("p", 2), FrameID("p", 0, 2));
  EXPECT_EQ(ClipKeyOf("a\\b.mov"), "a/b.mov");

  // a and b hold the same two numbers in swapped places, so a hash that merely added or xored
  // frame and layer would give both the same value.
  const FrameID a("p", 1, 2), b("p", 2, 1), c("p", 1, 3);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(FrameIDHash{}(a), FrameIDHash{}(b));
  EXPECT_NE(FrameIDHash{}(a), FrameIDHash{}(c));
  std::unordered_set<FrameID, FrameIDHash> set{a, b, c, FrameID("p\\", 1, 2), FrameID("p/", 1, 2)};
  EXPECT_EQ(set.size(), 4u);
  // Negative frames widen with their sign and still hash distinctly.
  EXPECT_NE(FrameIDHash{}(FrameID("p", -1, 0)), FrameIDHash{}(FrameID("p", 1, 0)));
}

TEST(FrameDataTest, FreshAndPlaceholderRecords) {
  SharedFrame f = MakeFrame();
  EXPECT_EQ(f->gl_type, GlType::kUnsignedByte);
  EXPECT_FLOAT_EQ(f->scale, 1.0f);
  EXPECT_TRUE(f->has_alpha);
  EXPECT_EQ(f->state, 0);
  EXPECT_FALSE(f->pixels);
  EXPECT_EQ(GpuTag::kYuvPlanes, 0x47595531u);
  EXPECT_EQ(GpuTag::kProResPacket, 0x47505231u);

  MemoryPool pool;
  // Five bytes lie within one and a half times the four that a 1x1 placeholder needs (limit 6), so
  // the pool can offer this buffer again. Filling it with 0xAB lets the zero check below show that
  // recycled bytes get cleared.
  auto dirty = std::make_shared<PixelBuffer>(5, 0xAB);
  pool.release(dirty);
  SharedFrame p = MakePlaceholderFrame(FrameID("x", 3), &pool);
  EXPECT_TRUE(p->placeholder);
  EXPECT_EQ(p->state, 2);
  EXPECT_EQ(p->width, 1);
  EXPECT_EQ(p->height, 1);
  EXPECT_EQ(p->byte_count, 4u);
  ASSERT_TRUE(p->pixels);
  ASSERT_GE(p->pixels->size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*p->pixels)[std::size_t(i)], 0) << i;
}

// Reserving before resizing keeps the capacity at the requested figure, which the pool tests
// compare exactly. The returned pointer is the sole owner, as release needs if the pool is to keep
// the buffer.
SharedPixels Buffer(std::size_t capacity) {
  auto b = std::make_shared<PixelBuffer>();
  b->reserve(capacity);
  b->resize(capacity);
  return b;
}

// A fit is the smallest idle capacity from the ask up to one and a half times the ask. For 10
// bytes that allows 10 to 15: 9 and 16 are refused, and 11 wins over 15 although it was released
// later.
TEST(MemoryPoolTest, BestFitWithinOneAndAHalf) {
  struct Case {
    std::vector<std::size_t> idle;
    std::uint64_t ask;
    std::size_t want;  // capacity taken, 0 none
  } cases[] = {
      {{16}, 10, 0}, {{10}, 10, 10}, {{15}, 10, 15}, {{14, 12}, 10, 12}, {{9}, 10, 0}, {{16, 15, 11}, 10, 11},
  };
  for (const Case& c : cases) {
    MemoryPool pool;
    for (std::size_t cap : c.idle) {
      SharedPixels b = Buffer(cap);
      pool.release(b);
      EXPECT_FALSE(b);
    }
    SharedPixels got = pool.try_acquire(c.ask);
    if (c.want == 0) {
      EXPECT_FALSE(got) << c.ask;
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->capacity(), c.want);
      EXPECT_GE(got->size(), c.ask);
    }
  }
}

TEST(MemoryPoolTest, SharedBuffersAreSweptAndCapsHold) {
  MemoryPool pool(100);
  SharedPixels a = Buffer(40);
  SharedPixels keep = a;  // someone else still holds it
  pool.release(a);        // not kept: not the last reference
  EXPECT_EQ(pool.idle_count(), 0u);

  // A buffer entered through the decode workers' direct route and shared later.
  SharedPixels b = Buffer(40);
  pool.release(b);
  EXPECT_EQ(pool.idle_bytes(), 40u);
  std::vector<SharedPixels> out;
  pool.take_idle(out);
  ASSERT_EQ(out.size(), 1u);
  SharedPixels again = out[0];
  pool.release(out[0]);  // out[0] and `again` both hold it: dropped
  EXPECT_EQ(pool.idle_count(), 0u);
  again.reset();

  SharedPixels big = Buffer(101);
  pool.release(big);
  EXPECT_EQ(pool.idle_count(), 0u);

  SharedPixels c = Buffer(60), d = Buffer(60);
  pool.release(c);
  pool.release(d);
  EXPECT_EQ(pool.idle_count(), 1u);  // the oldest went to stay within 100
  EXPECT_LE(pool.idle_bytes(), 100u);
  // Lowering the cap applies at once to what is already idle: 60 bytes exceed 10, so the last
  // buffer goes too.
  pool.set_idle_cap(10);
  EXPECT_EQ(pool.idle_count(), 0u);
  EXPECT_EQ(pool.idle_bytes(), 0u);
}

TEST(MemoryPoolTest, ReleasingTheSameBufferTwiceKeepsItOnce) {
  MemoryPool pool;
  SharedPixels b = Buffer(64);
  PixelBuffer* raw = b.get();
  pool.release(b);
  std::vector<SharedPixels> idle;
  pool.take_idle(idle);
  SharedPixels again = idle[0];
  // The vector's reference has to go first; otherwise `again` would be one of two owners and the
  // pool would drop the buffer.
  idle.clear();
  pool.release(again);
  // Put it back a second time through an alias the pool already holds.
  SharedPixels same = pool.try_acquire(64);
  ASSERT_EQ(same.get(), raw);
  pool.release(same);
  EXPECT_EQ(pool.idle_count(), 1u);
}

// The expected values fit a sixteenth of the ceiling held between 128 MiB and 1 GiB: 4 GiB gives
// 256 MiB, while 64 GiB would give 4 GiB and is cut to 1 GiB. A ceiling of 0 gets the lower bound.
TEST(MemoryPoolTest, IdleCapFollowsTheCeiling) {
  const std::uint64_t MiB = 1024 * 1024, GiB = 1024 * MiB;
  EXPECT_EQ(MemoryPool::IdleCapForCeiling(0), 128 * MiB);
  EXPECT_EQ(MemoryPool::IdleCapForCeiling(2 * GiB + 15), 128 * MiB);
  EXPECT_EQ(MemoryPool::IdleCapForCeiling(4 * GiB), 256 * MiB);
  EXPECT_EQ(MemoryPool::IdleCapForCeiling(64 * GiB), 1 * GiB);
}

TEST(MemoryPoolTest, TakePictureSwapsStorageWithAFittingIdleBuffer) {
  MemoryPool pool;
  SharedPixels idle = Buffer(1000);
  PixelBuffer* idle_raw = idle.get();
  const std::uint8_t* idle_storage = idle->data();
  pool.release(idle);

  // An ask of 900 accepts the idle capacity of 1000, which is under 1350. The pooled object takes
  // over the picture's storage and the picture gets the pooled storage in return.
  PixelBuffer picture(900, 7);
  const std::uint8_t* picture_storage = picture.data();
  SharedPixels got = pool.take_picture(picture, true);
  EXPECT_EQ(got.get(), idle_raw);
  EXPECT_EQ(got->data(), picture_storage);  // no copy
  EXPECT_EQ(got->size(), 900u);
  EXPECT_EQ((*got)[0], 7);
  EXPECT_EQ(picture.data(), idle_storage);  // the caller keeps the pooled storage

  PixelBuffer second(50, 1);
  SharedPixels fresh = pool.take_picture(second, true);
  EXPECT_EQ(fresh->size(), 50u);
  EXPECT_TRUE(second.empty());
}

TEST(MemoryPoolTest, InjectedRefusalsOnGuardedThreadsOnly) {
  MemoryPool pool;
  OutOfMemory::Injected.counter = 0;
  OutOfMemory::Injected.every_n = 3;
  // This call is not counted either: had it moved the counter to 1, the guarded thread would be
  // refused at 2, 5 and 8 instead of 3, 6 and 9.
  EXPECT_NO_THROW(pool.acquire(16));  // this thread is not guarded
  std::vector<int> refused;
  std::thread t([&] {
    OutOfMemory::GuardedThread = true;
    for (int i = 1; i <= 9; ++i) {
      try {
        pool.acquire(16);
      } catch (const std::bad_alloc&) {
        refused.push_back(i);
      }
    }
    // The next call is the tenth, which a period of 3 lets through, so the refusal noted as 100
    // comes from the countdown.
    OutOfMemory::Injected.countdown = 1;
    try {
      pool.acquire(16);
    } catch (const std::bad_alloc&) {
      refused.push_back(100);
    }
  });
  t.join();
  OutOfMemory::Injected.every_n = 0;
  EXPECT_EQ(refused, (std::vector<int>{3, 6, 9, 100}));
}

TEST(OutOfMemoryTest, PeriodFromEnvironmentText) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {{nullptr, 0}, {"", 0}, {"1", 0}, {"0", 0}, {"-4", 0}, {"2", 2}, {"3", 3}, {"3x", 0}, {"17\n", 17}};
  for (const Case& c : cases) EXPECT_EQ(OutOfMemory::PeriodFromText(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(OutOfMemoryTest, TryWithReliefRetriesOnceThenSkips) {
  using OutOfMemory::Outcome;
  OutOfMemory::RefusalRun run;
  int reliefs = 0;
  auto relieve = [&] { ++reliefs; };
  int calls = 0;
  // Refused once then produced.
  auto once = [&] {
    if (calls++ == 0) throw std::bad_alloc();
    return true;
  };
  EXPECT_EQ(OutOfMemory::TryWithRelief(run, 7, once, nullptr, relieve), Outcome::done);
  EXPECT_EQ(reliefs, 1);
  // The same frame refused again with no other refusal between: skipped at once.
  auto always = [&]() -> bool { throw std::bad_alloc(); };
  EXPECT_EQ(OutOfMemory::TryWithRelief(run, 7, always, nullptr, relieve), Outcome::skipped);
  EXPECT_EQ(run.skipped, 1u);
  // A fresh frame refused twice in a row: two reliefs, then skipped.
  reliefs = 0;
  EXPECT_EQ(OutOfMemory::TryWithRelief(run, 8, always, nullptr, relieve), Outcome::skipped);
  EXPECT_EQ(reliefs, 2);
  // Failure for another reason: no relief.
  reliefs = 0;
  EXPECT_EQ(OutOfMemory::TryWithRelief(run, 9, [] { return false; }, [] { return false; }, relieve),
            Outcome::failed);
  EXPECT_EQ(reliefs, 0);
  // A memory failure told by the test, not by an exception.
  EXPECT_EQ(OutOfMemory::TryWithRelief(run, 10, [] { return false; }, [] { return true; }, relieve),
            Outcome::skipped);
  // By call: one refusal before the success on 7, one for the immediate skip, two on 8 and two on
  // 10. The failure on 9 adds none.
  EXPECT_EQ(run.refusals, 1u + 1u + 2u + 2u);
}

TEST(BufferReaperTest, FreesOffThreadAndDrainsOnStop) {
  std::atomic<std::uint64_t> done{0};
  std::weak_ptr<PixelBuffer> watch;
  {
    BufferReaper reaper;
    std::vector<SharedPixels> batch{Buffer(1000), Buffer(500)};
    watch = batch[0];
    SharedPixels shared = batch[1];  // not the only holder: counted as 0
    reaper.give(std::move(batch), &done);
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(reaper.thread_started());
    // Polls for roughly two seconds before giving up. The checks after it hold only if the reaper
    // raises the count after it has freed the batch and taken its bytes off the pending total.
    for (int i = 0; i < 2000 && done.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(done.load(), 1u);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(reaper.pending_bytes(), 0u);
    EXPECT_EQ(shared.use_count(), 1);
    for (int i = 0; i < 50; ++i) reaper.give({Buffer(64)}, &done);
  }
  EXPECT_EQ(done.load(), 51u);  // the stop drained every queued batch
}

// Signals are counted, not merged: two sent in a row satisfy two waits, and the next wait times
// out. The 90 ms bound checks that this last wait really slept.
TEST(FrameQueueTest, SignalsAreKeptAndWaitsTimeOut) {
  IdleWork::WorkSignal s;
  s.signal();
  EXPECT_TRUE(s.wait());
  s.signal();
  s.signal();
  EXPECT_TRUE(s.wait());
  EXPECT_TRUE(s.wait());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.wait());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
}

TEST(FrameQueueTest, ViewerRequestsWakeBothWorkersAndRoutesDiffer) {
  FrameID out;
  // The queues and signals are process-wide, so leftovers from earlier would spoil the exact
  // counts below. A wait of 0 microseconds polls and uses up one signal.
  while (decode_queue.try_dequeue(out) || priority_decode_queue.try_dequeue(out) ||
         viewer_decode_queue.try_dequeue(out)) {
  }
  while (g_decode_work.wait_usecs(0) || g_viewer_decode_work.wait_usecs(0)) {
  }
  EnqueueDecodeRequest(FrameID("v", 1), 2);
  EXPECT_TRUE(g_viewer_decode_work.wait_usecs(0));
  EXPECT_TRUE(g_decode_work.wait_usecs(0));
  ASSERT_TRUE(viewer_decode_queue.try_dequeue(out));
  EXPECT_EQ(out, FrameID("v", 1));
  // Value 1 goes to the priority queue, while 0 and the out-of-range 7 both go to the ordinary
  // one. Each of the three raises one general signal and none raises the viewer's.
  EnqueueDecodeRequest(FrameID("p", 2), 1);
  EnqueueDecodeRequest(FrameID("n", 3), 0);
  EnqueueDecodeRequest(FrameID("n", 4), 7);
  EXPECT_FALSE(viewer_decode_queue.try_dequeue(out));
  ASSERT_TRUE(priority_decode_queue.try_dequeue(out));
  EXPECT_EQ(out.frame, 2);
  ASSERT_TRUE(decode_queue.try_dequeue(out));
  EXPECT_EQ(out.frame, 3);
  ASSERT_TRUE(decode_queue.try_dequeue(out));
  EXPECT_EQ(out.frame, 4);
  EXPECT_TRUE(g_decode_work.wait_usecs(0));
  EXPECT_TRUE(g_decode_work.wait_usecs(0));
  EXPECT_TRUE(g_decode_work.wait_usecs(0));
  EXPECT_FALSE(g_decode_work.wait_usecs(0));
  EXPECT_FALSE(g_viewer_decode_work.wait_usecs(0));
}

}  // namespace

#include "media/decode_workers.h"
#include "media/drop_decoded_frames.h"
#include "media/ram_cache.h"

namespace {

TEST(DropDecodedFramesTest, ForgetsRequestsAndEmptiesTheCache) {
  RAMCache cache(1 << 20, nullptr);
  SharedFrame f = MakeFrame();
  f->byte_count = 16;
  f->pixels = std::make_shared<PixelBuffer>(16);
  cache.put(FrameID("/d", 1), f);
  {
    std::lock_guard<std::mutex> a(g_req_mut);
    g_requested_frames.insert(RequestKey{});
  }
  {
    std::lock_guard<std::mutex> b(g_req_mut_b);
    g_requested_frames_b.insert(RequestKey{});
  }
  std::atomic<int> last_a{12}, last_b{7};
  DropDecodedFrames(&cache, &last_a, &last_b);
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_EQ(cache.used_bytes(), 0u);
  // The test still owns this record, so a null pixel pointer shows that the storage was let go
  // from the record itself, not merely from the cache.
  EXPECT_FALSE(f->pixels);
  EXPECT_TRUE(g_requested_frames.empty());
  EXPECT_TRUE(g_requested_frames_b.empty());
  EXPECT_EQ(last_a.load(), -1);
  EXPECT_EQ(last_b.load(), -1);
}

}  // namespace

#include "media/claim_latency.h"

namespace {

// The rank is nine tenths of the sample count rounded up: 9 for 10 samples, and 14.4 becomes 15
// for 16. With no samples the result is -1.
TEST(ClaimLatencyTest, KeepsTheLastSixteenAndTheirP90) {
  IntraPlayback::ClaimToRamLatency rec;
  EXPECT_EQ(rec.P90(), -1);
  for (int i = 1; i <= 10; ++i) rec.Add(i * 10);
  EXPECT_EQ(rec.P90(), 90);  // 10 samples: the 9th smallest
  for (int i = 11; i <= 40; ++i) rec.Add(i * 10);
  EXPECT_EQ(rec.P90(), 390);  // last 16 (250..400): the 15th smallest
  // Forty samples came before, so these two land in slots 8 and 9 of the sixteen. Out-of-range
  // values are stored clamped to 0 and 60000 rather than rejected.
  rec.Add(-5);
  rec.Add(1000000);
  EXPECT_EQ(rec.samples[40 % 16].load(), 0);
  EXPECT_EQ(rec.samples[41 % 16].load(), 60000);

  SharedFrame f = MakeFrame();
  f->aux_word = 1000;
  f->aux_object = std::make_shared<IntraPlayback::ClaimToRamLatency>();
  IntraPlayback::RecordClaimToRam(*f, 1250);
  EXPECT_EQ(f->aux_object->count.load(), 1u);
  EXPECT_EQ(f->aux_object->P90(), 250);
  IntraPlayback::RecordClaimToRam(*MakeFrame(), 5);  // no record: nothing
}

}  // namespace

namespace {

TEST(FrameQueueTest, ShutdownWakesEverySleepingWorker) {
  while (g_decode_work.wait_usecs(0) || g_viewer_decode_work.wait_usecs(0)) {
  }
  // Each worker sleeps once, far longer than the test should take: only the
  // shutdown's own signal may wake it, a time-out counts as not woken.
  constexpr std::int64_t kLongSleepUs = 30'000'000;
  std::atomic<int> signalled{0}, timed_out{0};
  std::atomic<int> asleep{0};
  auto sleep_once = [&](IdleWork::WorkSignal& s) {
    // Raised just before the wait, so a worker may not be sleeping yet when the shutdown comes.
    // The count still works out because a signal sent early is kept for the wait.
    asleep.fetch_add(1);
    (s.wait_usecs(kLongSleepUs) ? signalled : timed_out).fetch_add(1);
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back([&] { sleep_once(g_decode_work); });
  std::thread viewer([&] { sleep_once(g_viewer_decode_work); });
  while (asleep.load() < 4) std::this_thread::yield();
  WakeDecodeWorkersForShutdown(3);
  for (auto& t : workers) t.join();
  viewer.join();
  EXPECT_EQ(signalled.load(), 4);
  EXPECT_EQ(timed_out.load(), 0);
  // One signal per worker, none left over to wake a worker that is not there.
  EXPECT_FALSE(g_decode_work.wait_usecs(0));
  EXPECT_FALSE(g_viewer_decode_work.wait_usecs(0));
}

}  // namespace
