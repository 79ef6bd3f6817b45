/*
 * Runs the real decode worker threads against small generated sequences and checks which requests
 * they take first, what they reply and how they survive failures. A test installs hooks, starts
 * workers, queues requests and collects replies from the global upload queue; hooks replace the
 * decoder, cache lookups and notices where a test needs control. Much of the state is global to
 * the process, so each test that changes it must put it back. Hooks go in before the threads
 * start, and the threads must be joined before anything the hooks or globals point to goes away.
 */
#include "media/decode_workers.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <Imath/half.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/clip_probe.h"
#include "media/disk_cache.h"
#include "media/exr_block_cache.h"
#include "media/file_sniff.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/out_of_memory.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"
#include "media/sequence_store.h"
#include "sequence_fixtures.h"
#include "sequence_test_decoder.h"

namespace {

using namespace seqfixtures;

// Linux allows 15 characters in a thread name, and "vp-decode-view" has 14, so the name can be
// compared whole.
std::string ThisThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Runs workers for one test and stops them at its end.
class Workers {
 public:
  // Clears both movie flags and empties the queues, so a late frame from an earlier test cannot be
  // collected as a reply here. A test that wants a movie flag set must set it after this
  // constructor.
  explicit Workers(MemoryPool* pool) : pool_(pool) {
    // Whatever earlier tests of this process left: running, no movies shown.
    g_application_running = true;
    g_is_video = false;
    g_is_video_b = false;
    SharedFrame stale;
    while (upload_queue.try_pop(stale)) {}
    DrainDecodeQueues();
  }
  // Each thread starts taking requests at once, so hooks and globals that the worker reads have to
  // be in place before this call.
  void General(int n) {
    for (int i = 0; i < n; ++i)
      threads_.push_back(ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-decode", i),
                                                       DecodeThreadWrapper, pool_));
  }
  void Viewer() { threads_.push_back(ThreadNames::StartNamedThread("vp-decode-view", ViewerDecodeThreadWrapper, pool_)); }
  // The order matters. The threads are told to stop and joined first, since hooks capture locals
  // of the test by reference; only then are the hooks dropped. The running flag goes back to true
  // for the next test. Declare a Workers after the pool, gate and containers it uses, so that it
  // is destroyed before them.
  ~Workers() {
    g_application_running = false;
    for (auto& t : threads_) t.join();
    g_application_running = true;
    SetDecodeWorkerHooks({});
    SetDecodeWorkerTiming({});
    // Leave no clip facts behind for later tests of this process.
    g_metadata_loaded = false;
    g_metadata_loaded_b = false;
    g_current_media_has_alpha = g_current_media_has_layers = g_current_media_is_high_bit_depth = false;
    g_current_media_has_alpha_b = g_current_media_has_layers_b = g_current_media_is_high_bit_depth_b = false;
    {
      std::lock_guard<std::mutex> lock(g_video_metadata_mut);
      g_video_metadata.clear();
    }
    {
      std::lock_guard<std::mutex> lock(g_video_layers_mut);
      g_video_layers.clear();
    }
    {
      std::lock_guard<std::mutex> lock(g_video_layers_b_mut);
      g_video_layers_b.clear();
    }
  }

 private:
  MemoryPool* pool_;
  std::vector<std::thread> threads_;
};

// Polls until n frames have arrived or the time is up, and may return fewer, so callers check the
// size. Frames come in order of arrival, which with several workers need not be the order of the
// requests. A call with one second serves to show that nothing more comes.
std::vector<SharedFrame> Collect(size_t n, int seconds = 20) {
  std::vector<SharedFrame> out;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    SharedFrame f;
    if (upload_queue.try_pop(f)) out.push_back(std::move(f));
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out;
}

// A gate the decoder waits at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // Counts arrivals and is never lowered, so AwaitWaiters(2) means that two calls have reached the
  // gate in total.
  int waiting = 0;
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    ++waiting;
    cv.notify_all();
    // The limit of 20 s lets a worker go on when a test returns early without opening the gate;
    // otherwise the join in the Workers destructor would hang.
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  }
  bool AwaitWaiters(int n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= n; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m);
      // The gate stays open from here on, so decodes that reach it later pass straight through.
      open = true;
    }
    cv.notify_all();
  }
};

// Drops the cached file list of a clip, which is keyed by the path of its first frame, so a list
// left under the same path cannot be used.
void ForgetClip(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
  g_sequence_cache.erase(path);
}

// Valid only for half float frames with at least one pixel: it reads the first two bytes as the
// red sample. The copy avoids reading a half through a pointer to bytes.
float FirstRed(const SharedFrame& f) {
  half h;
  std::memcpy(&h, f->pixels->data(), sizeof h);
  return static_cast<float>(h);
}

// The expected values match two threads fewer than the machine has, held between 4 and 24: 8 gives
// 6, 2 and 0 give 4, 20 gives 18, and 64 gives 24 instead of 62.
TEST(DecodeWorkers, WorkerCountsFollowTheMachine) {
  EXPECT_EQ(DecodeWorkerCountFor(8), 6);
  EXPECT_EQ(DecodeWorkerCountFor(2), 4);
  EXPECT_EQ(DecodeWorkerCountFor(0), 4);
  EXPECT_EQ(DecodeWorkerCountFor(64), 24);
  EXPECT_EQ(DecodeWorkerCountFor(20), 18);
}

TEST(DecodeWorkers, RequestOnceUntilForgotten) {
  FrameID id("/req/once.0001.exr", 3, 0);
  EXPECT_TRUE(RequestOnce(id));
  EXPECT_FALSE(RequestOnce(id));
  EXPECT_TRUE(RequestOnce(FrameID("/req/once.0001.exr", 3, 1))) << "another layer is another key";
  // Until this call a repeated request for the same frame and layer is turned down, so a worker
  // that gives no reply has to forget the request or the frame could not be asked for again.
  ForgetRequest(id);
  EXPECT_TRUE(RequestOnce(id));
  int a = ClipIdFor("/req/a"), b = ClipIdFor("/req/b");
  EXPECT_NE(a, b);
  EXPECT_EQ(ClipIdFor("/req/a"), a) << "ids are never reassigned";
}

// The second argument of EnqueueDecodeRequest sets the class: 2 for the viewer, 1 for priority, 0
// for read-ahead. A single worker makes the order of decodes exact; within one class, requests are
// served in the order they were queued.
TEST(DecodeWorkers, GeneralWorkerTakesViewerThenPriorityThenReadAhead) {
  fs::path dir = FreshDir("workers_order");
  std::vector<std::string> frames = MakeFrames(dir, "o.%04d.exr", 0, 9, Picture(8, 8, "exr"));
  const std::string clip = frames[0];
  ForgetClip(clip);
  MemoryPool pool;
  Gate gate;
  std::mutex order_mut;
  std::vector<std::string> order;
  DecodeWorkerHooks hooks;
  hooks.decode = [&](const std::string& file, PixelBuffer& px, int32_t layer, float s, int32_t depth, bool alpha,
                     bool spread) {
    {
      std::lock_guard<std::mutex> lock(order_mut);
      // Noted before the gate, so the list holds the order in which decodes start. The "+rows"
      // mark shows that the decoder was asked to spread the work, which is expected for the
      // viewer's frame alone.
      order.push_back(fs::path(file).filename().string() + (spread ? "+rows" : ""));
    }
    if (file == frames[0]) gate.Wait();  // hold the only worker on its first frame
    return ReadRgbaWithOiio(file, px, layer, s, depth, alpha, spread);
  };
  SetDecodeWorkerHooks(hooks);
  {
    Workers workers(&pool);
    workers.General(1);
    EnqueueDecodeRequest(FrameID(clip, 0), 0);
    // Without this wait the worker might not have taken frame 0 yet, and a later request of a
    // higher class could overtake it.
    ASSERT_TRUE(gate.AwaitWaiters(1));
    EnqueueDecodeRequest(FrameID(clip, 1), 0);
    EnqueueDecodeRequest(FrameID(clip, 2), 0);
    EnqueueDecodeRequest(FrameID(clip, 3), 1);
    EnqueueDecodeRequest(FrameID(clip, 4), 1);
    EnqueueDecodeRequest(FrameID(clip, 5), 2);
    gate.Open();
    std::vector<SharedFrame> got = Collect(6);
    ASSERT_EQ(got.size(), 6u);
    for (const SharedFrame& f : got) {
      EXPECT_FALSE(f->placeholder);
      EXPECT_EQ(f->state, FrameData::kComplete);
      EXPECT_EQ(f->gl_type, GlType::kHalfFloat);
      EXPECT_EQ(f->width, 8);
    }
  }
  // Frame 0 was already running. Then come 5 for the viewer, 3 and 4 as priority, and 1 and 2 as
  // read-ahead. The list is read without the lock because the worker has been joined.
  const std::vector<std::string> expected = {"o.0000.exr", "o.0005.exr+rows", "o.0003.exr",
                                             "o.0004.exr", "o.0001.exr",      "o.0002.exr"};
  EXPECT_EQ(order, expected);
}

// Both general workers are stuck at the gate, so frame 7 can arrive only if another thread decodes
// it. The recorded thread name shows that it was the viewer's own worker.
TEST(DecodeWorkers, ViewerWorkerServesTheViewerWhileGeneralWorkersAreBusy) {
  fs::path dir = FreshDir("workers_viewer");
  std::vector<std::string> frames = MakeFrames(dir, "v.%04d.exr", 0, 9, Picture(8, 8, "exr"));
  const std::string clip = frames[0];
  ForgetClip(clip);
  MemoryPool pool;
  Gate gate;
  std::mutex m;
  std::string viewer_thread;
  DecodeWorkerHooks hooks;
  hooks.decode = [&](const std::string& file, PixelBuffer& px, int32_t layer, float s, int32_t depth, bool alpha,
                     bool spread) {
    if (file == frames[7]) {
      std::lock_guard<std::mutex> lock(m);
      viewer_thread = ThisThreadName();
    } else {
      gate.Wait();  // read-ahead frames hold both general workers
    }
    return ReadRgbaWithOiio(file, px, layer, s, depth, alpha, spread);
  };
  SetDecodeWorkerHooks(hooks);
  Workers workers(&pool);
  workers.General(2);
  workers.Viewer();
  EnqueueDecodeRequest(FrameID(clip, 0), 0);
  EnqueueDecodeRequest(FrameID(clip, 1), 0);
  ASSERT_TRUE(gate.AwaitWaiters(2));
  EnqueueDecodeRequest(FrameID(clip, 7), 2);
  // Collected while the gate is still shut; the two read-ahead frames follow only after it opens.
  std::vector<SharedFrame> got = Collect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->id.frame, 7);
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(viewer_thread, "vp-decode-view");
  }
  gate.Open();
  EXPECT_EQ(Collect(2).size(), 2u);
}

TEST(DecodeWorkers, MissingAndBrokenFramesBecomePlaceholdersAndTheRestPlays) {
  fs::path dir = FreshDir("workers_broken");
  std::vector<std::string> frames;
  for (int f = 0; f < 10; ++f) {
    fs::path p = dir / Name("b.%04d.exr", f);
    // Frame f has a red value of 0.1 x f, so a reply that carries the picture of another frame
    // fails the FirstRed check below: frame 7 must read about 0.7.
    CopyTo(Picture(8, 8, "exr", 0.1f * static_cast<float>(f)), p);
    frames.push_back(p.string());
  }
  Touch(frames[4], "corrupt bytes where a picture should be");
  const std::string clip = frames[0];
  ForgetClip(clip);
  g_sequence_store_a.Install(frames);
  // The clip's facts are published only while this flag is false, so it has to be cleared before
  // the workers start.
  g_metadata_loaded = false;
  MemoryPool pool;
  std::mutex m;
  std::vector<std::string> told;
  int first_facts = 0;
  DecodeWorkerHooks hooks;
  hooks.decode = ReadRgbaWithOiio;
  hooks.note_unreadable = [&](const std::string& file) {
    std::lock_guard<std::mutex> lock(m);
    told.push_back(file);
  };
  hooks.first_facts = [&](int32_t track, const SequenceFrameDecode&, const std::string&) {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(track, 0);
    ++first_facts;
  };
  SetDecodeWorkerHooks(hooks);
  {
    Workers workers(&pool);
    workers.General(4);
    for (int f = 0; f < 12; ++f) EnqueueDecodeRequest(FrameID(clip, f), 0);  // 10, 11: past the end
    std::vector<SharedFrame> got = Collect(12);
    // Every request gets an answer, twelve for twelve: the nine good frames, the broken one and
    // the two past the end. A frame that cannot be shown comes as one 8-bit RGBA pixel of 4 bytes.
    ASSERT_EQ(got.size(), 12u);
    for (const SharedFrame& f : got) {
      int n = f->id.frame;
      EXPECT_EQ(f->id.path, clip);
      if (n == 4 || n >= 10) {
        EXPECT_TRUE(f->placeholder) << n;
        EXPECT_EQ(f->width, 1);
        EXPECT_EQ(f->height, 1);
        EXPECT_EQ(f->gl_type, GlType::kUnsignedByte);
        EXPECT_EQ(f->byte_count, 4u);
      } else {
        ASSERT_FALSE(f->placeholder) << n;
        EXPECT_NEAR(FirstRed(f), 0.1f * static_cast<float>(n), 2e-3f) << "frame " << n << " shows its own picture";
        EXPECT_NE(f->source_signature, 0u);
      }
    }
    // Has to be checked inside this block, because the Workers destructor sets the flag back to
    // false.
    EXPECT_TRUE(g_metadata_loaded.load());
  }
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(told, std::vector<std::string>{frames[4]}) << "only the broken file of the current clip is reported";
  EXPECT_EQ(first_facts, 1) << "four workers publish the clip's facts once";
  g_sequence_store_a.Clear();
}

TEST(DecodeWorkers, CachedFramesAndMovieFramesGetNoReply) {
  fs::path dir = FreshDir("workers_skip");
  std::vector<std::string> frames = MakeFrames(dir, "s.%04d.exr", 0, 4, Picture(8, 8, "exr"));
  const std::string clip = frames[0];
  ForgetClip(clip);
  MemoryPool pool;
  DecodeWorkerHooks hooks;
  hooks.decode = ReadRgbaWithOiio;
  // The hook's tolerance is 0.01. Frame 1 is held at 0.5, which is 0.005 away and counts as
  // cached; frame 2 at 0.52 is 0.015 away and does not.
  hooks.proxy_scale = [] { return 0.505f; };
  // The cache holds frame 1 at 0.5 and frame 2 at 0.52.
  hooks.cached_at_scale = [&](const FrameID& id, float s) {
    float held = id.frame == 1 ? 0.5f : id.frame == 2 ? 0.52f : -1.0f;
    return held > 0 && std::abs(held - s) <= 0.01f;
  };
  hooks.a_shows_movie = [] { return true; };
  // Written with backslashes while the request below uses forward slashes, so the two paths must
  // match whichever separator they use.
  hooks.a_movie_path = [] { return std::string("C:\\movies\\clip.mov"); };
  SetDecodeWorkerHooks(hooks);
  // The counter runs for the whole process, so the test compares with its value at the start.
  uint64_t skipped = g_seq_decodes_skipped.load();
  Workers workers(&pool);
  workers.General(1);
  EXPECT_TRUE(RequestOnce(FrameID(clip, 1)));
  EnqueueDecodeRequest(FrameID("C:/movies/clip.mov", 3), 0);  // the movie thread's frame
  EnqueueDecodeRequest(FrameID(clip, 1), 0);                  // cached at 0.5: skipped
  EnqueueDecodeRequest(FrameID(clip, 2), 0);                  // cached at 0.52: decoded again
  // One worker takes the requests in order, so once frame 2 arrives the two before it have been
  // dealt with.
  std::vector<SharedFrame> got = Collect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->id.frame, 2);
  EXPECT_FLOAT_EQ(got[0]->scale, 0.505f);
  // Goes up by one, not two: the request for the movie's frame is not counted as a skipped decode.
  EXPECT_EQ(g_seq_decodes_skipped.load(), skipped + 1);
  EXPECT_TRUE(RequestOnce(FrameID(clip, 1))) << "a skipped frame is forgotten";
  EXPECT_TRUE(Collect(1, 1).empty()) << "nothing more arrives";
}

// Track B paths carry a "seq_b_" prefix. The worker has to drop it to find the files but keep it
// in the reply, so that the frame is filed under the key that was requested.
TEST(DecodeWorkers, TrackBRequestsReadTheirOwnClipKey) {
  fs::path dir = FreshDir("workers_b");
  std::vector<std::string> frames = MakeFrames(dir, "tb.%04d.exr", 0, 3, Picture(8, 8, "exr"));
  ForgetClip(frames[0]);
  g_sequence_store_b.Install(frames);
  g_metadata_loaded_b = false;
  MemoryPool pool;
  int b_facts = 0;
  std::mutex m;
  DecodeWorkerHooks hooks;
  hooks.decode = ReadRgbaWithOiio;
  hooks.first_facts = [&](int32_t track, const SequenceFrameDecode&, const std::string&) {
    std::lock_guard<std::mutex> lock(m);
    if (track == 1) ++b_facts;
  };
  SetDecodeWorkerHooks(hooks);
  {
    Workers workers(&pool);
    workers.General(2);
    EnqueueDecodeRequest(FrameID("seq_b_" + frames[0], 2), 1);
    std::vector<SharedFrame> got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]->placeholder);
    EXPECT_EQ(got[0]->id.path, "seq_b_" + frames[0]);
    EXPECT_TRUE(g_metadata_loaded_b.load());
    EXPECT_FALSE(g_current_media_has_alpha_b.load());
  }
  EXPECT_EQ(b_facts, 1);
  g_sequence_store_b.Clear();
}

std::mutex g_lines_mut;
std::vector<std::string> g_lines;
// Runs on the thread that logs, often a worker, hence the lock. Lines stay in the list from one
// test to the next, so readers compare counts or search for text of their own.
void CaptureLine(std::string&& copy, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(copy));
}
size_t IdleReports() {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  size_t n = 0;
  for (const std::string& l : g_lines)
    if (l.find("[Decode] workers idle:") != std::string::npos) ++n;
  return n;
}

TEST(DecodeWorkers, IdleWorkersReportOnceAndEmptyTheBlockCache) {
  fs::path dir = FreshDir("workers_idle");
  std::vector<std::string> frames = MakeFrames(dir, "i.%04d.exr", 0, 2, Picture(8, 8, "exr"));
  ForgetClip(frames[0]);
  MemoryPool pool;
  DecodeWorkerHooks hooks;
  // Leaves a freed block of 0x50000 bytes (320 KiB) in the block cache on each decode; without it
  // the later check for an empty cache would prove nothing.
  hooks.decode = [](const std::string& file, PixelBuffer& px, int32_t layer, float s, int32_t depth, bool alpha,
                    bool spread) {
    // A large block freed by the library while decoding.
    ExrFree(ExrAllocate(0x50000));
    return ReadRgbaWithOiio(file, px, layer, s, depth, alpha, spread);
  };
  SetDecodeWorkerHooks(hooks);
  // Sets the report period to 30, short enough for the 200 ms sleep below to span several of them.
  SetDecodeWorkerTiming({30});
  logdetail::SetConsoleSink(&CaptureLine);
  size_t before = IdleReports();
  {
    Workers workers(&pool);
    workers.General(1);
    EnqueueDecodeRequest(FrameID(frames[0], 1), 0);
    ASSERT_EQ(Collect(1).size(), 1u);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (IdleReports() == before && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(IdleReports(), before + 1);
    {
      // Checked right after the report is seen, so the worker has to empty the block cache before
      // it writes that line.
      std::lock_guard<std::mutex> lock(ExrBlockCache().mutex);
      EXPECT_EQ(ExrBlockCache().idle_bytes, 0u);
      EXPECT_TRUE(ExrBlockCache().idle.empty());
    }
    // Further idleness: the worker waits several report periods and says nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(IdleReports(), before + 1);
  }
  // The sink is removed after the worker is joined, so its last lines are still captured.
  logdetail::SetConsoleSink(nullptr);
  std::lock_guard<std::mutex> lock(g_lines_mut);
  bool found = false;
  for (const std::string& l : g_lines)
    if (l.find("[Decode] workers idle: scratch buffers reused ") != std::string::npos &&
        l.find("; OpenEXR blocks reused ") != std::string::npos && l.find(" (since start)") != std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

std::mutex g_notice_mut;
std::vector<std::string> g_notices;
void CaptureNotice(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_notice_mut);
  g_notices.push_back(text);
}

// Runs with default hooks, so the real decoder and the real notice path are used. Frame 3 holds
// text instead of a picture and frame 1 is deleted: both become placeholders, but only frame 3
// leads to a notice.
TEST(DecodeWorkers, TheStillDecoderTellsTheUserAboutABrokenFrame) {
  fs::path dir = FreshDir("workers_real");
  std::vector<std::string> frames;
  for (int f = 0; f < 6; ++f) {
    fs::path p = dir / Name("real.%04d.exr", f);
    CopyTo(Picture(8, 8, "exr", 0.1f * static_cast<float>(f)), p);
    frames.push_back(p.string());
  }
  Touch(frames[3], "this render was cut off");
  ForgetClip(frames[0]);
  g_sequence_store_a.Install(frames);
  {
    // The list was detected while frame 1 still existed; it is gone now.
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    g_sequence_cache[frames[0]] = frames;
  }
  fs::remove(frames[1]);
  g_metadata_loaded = false;
  SetMediaNoticeSink(&CaptureNotice);
  FileSniffDetail::ForgetForTests();
  MemoryPool pool;
  SetDecodeWorkerHooks({});  // DecodeImage, the RAM cache (none here) and the notice
  {
    Workers workers(&pool);
    workers.General(3);
    // Frame 5 goes in as a viewer request, so that path through the default decoder is covered
    // too.
    for (int f = 0; f < 6; ++f) EnqueueDecodeRequest(FrameID(frames[0], f), f == 5 ? 2 : 0);
    std::vector<SharedFrame> got = Collect(6);
    ASSERT_EQ(got.size(), 6u);
    for (const SharedFrame& f : got) {
      if (f->id.frame == 3 || f->id.frame == 1) {
        EXPECT_TRUE(f->placeholder) << f->id.frame;
        continue;
      }
      ASSERT_FALSE(f->placeholder) << f->id.frame;
      EXPECT_EQ(f->gl_type, GlType::kHalfFloat) << "EXR frames are cached at 16 bits";
      EXPECT_EQ(f->width, 8);
      // 8 x 8 pixels with 4 channels of 2 bytes each make 512 bytes.
      EXPECT_EQ(f->byte_count, 8u * 8u * 4u * 2u);
      EXPECT_NEAR(FirstRed(f), 0.1f * static_cast<float>(f->id.frame), 2e-3f);
    }
  }
  SetMediaNoticeSink(nullptr);
  g_sequence_store_a.Clear();
  std::lock_guard<std::mutex> lock(g_notice_mut);
  // A file that is gone cannot be sniffed: it gets its black frame without a notice.
  EXPECT_EQ(g_notices, std::vector<std::string>{
                           "This file is not a picture or a movie Vestrel Review can read: real.0003.exr"});
}

}  // namespace

namespace {

// The movie hooks stay unset, so the workers must find out from the global flags and path that a
// request belongs to a movie thread.
TEST(DecodeWorkers, MovieThreadsAndTheSeekTraceAreHonouredByDefault) {
  fs::path dir = FreshDir("workers_trace");
  std::vector<std::string> frames = MakeFrames(dir, "t.%04d.exr", 0, 3, Picture(8, 8, "exr"));
  ForgetClip(frames[0]);
  MemoryPool pool;
  DecodeWorkerHooks hooks;
  hooks.decode = ReadRgbaWithOiio;  // movie tests left to the defaults
  SetDecodeWorkerHooks(hooks);
  {
    Workers workers(&pool);
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      g_video_path = "C:\\movies\\x.mov";
    }
    // Set after the Workers constructor, which clears it, and before General starts the thread
    // that reads it.
    g_is_video = true;
    g_seek_trace_frame = 2;
    // The trace is tied to a frame number and a clip hash together, so the worker stamps the times
    // only when both fit the request, as they do for frame 2 below.
    g_seek_trace_clip = source_signature_detail::ClipKeyHash(frames[0]);
    g_seek_trace_decode_start = 0.0;
    g_seek_trace_decode_end = 0.0;
    workers.General(1);
    EnqueueDecodeRequest(FrameID("C:/movies/x.mov", 4), 0);  // track A's movie: no reply
    EnqueueDecodeRequest(FrameID(frames[0], 2), 0);
    std::vector<SharedFrame> got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->id.path, frames[0]);
    EXPECT_GT(g_seek_trace_decode_start.load(), 0.0);
    EXPECT_GE(g_seek_trace_decode_end.load(), g_seek_trace_decode_start.load());
    // From here a request with the track B prefix belongs to that track's movie, although its path
    // names a sequence that exists.
    g_is_video_b = true;
    EnqueueDecodeRequest(FrameID("seq_b_" + frames[0], 1), 1);  // track B shows a movie: no reply
    EXPECT_TRUE(Collect(1, 1).empty());
  }
  // The Workers destructor leaves the movie flags, the trace and the path alone, so they are reset
  // here for later tests.
  g_is_video = false;
  g_is_video_b = false;
  g_seek_trace_frame = -1;
  g_seek_trace_clip = 0;
  std::lock_guard<std::mutex> lock(g_video_path_mut);
  g_video_path.clear();
}

}  // namespace

namespace {

TEST(DecodeWorkers, SpilledFramesOfTheRightDepthSkipTheDecode) {
  fs::path dir = FreshDir("workers_disk");
  std::vector<std::string> frames = MakeFrames(dir, "d.%04d.exr", 0, 2, Picture(8, 8, "exr"));
  ForgetClip(frames[0]);
  g_sequence_store_a.Clear();  // not the current clip: the disk may answer
  DiskCache disk((dir / "spill").string());
  disk.set_enabled(true);
  // Frame 0 spilled as half floats (what an EXR is cached at), frame 1 as
  // 8-bit samples (another depth setting): only the first may be used.
  for (int f = 0; f < 2; ++f) {
    SharedFrame s = MakeFrame();
    s->id = FrameID(frames[0], f);
    s->width = 8;
    s->height = 8;
    s->gl_type = f == 0 ? GlType::kHalfFloat : GlType::kUnsignedByte;
    s->byte_count = 8 * 8 * RgbaPixelBytes(s->gl_type);
    // Every byte is 0x3C, so a half reads 0x3C3C, about 1.06. The real picture has 0.5 in red, so
    // spilled pixels and decoded pixels cannot be mistaken for each other.
    s->pixels = std::make_shared<PixelBuffer>(s->byte_count, static_cast<uint8_t>(0x3C));
    // The signature of the real file, so that the spilled frame counts as belonging to the file as
    // it is now.
    s->source_signature = SourceSignature(frames[f]);
    s->decode_ms = 500.0f;
    ASSERT_TRUE(disk.queue_write(s->id, s));
  }
  // The write is only queued, so the test waits until both frames can be found on disk; otherwise
  // a decode might just mean that the spill came too late.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!disk.has_frame(FrameID(frames[0], 0)) || !disk.has_frame(FrameID(frames[0], 1))) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(disk.has_frame(FrameID(frames[0], 1)));

  MemoryPool pool;
  std::atomic<int> decodes{0};
  DecodeWorkerHooks hooks;
  hooks.decode = [&](const std::string& file, PixelBuffer& px, int32_t layer, float s, int32_t depth, bool alpha,
                     bool spread) {
    ++decodes;
    return ReadRgbaWithOiio(file, px, layer, s, depth, alpha, spread);
  };
  SetDecodeWorkerHooks(hooks);
  g_disk_cache = &disk;
  {
    Workers workers(&pool);
    workers.General(1);
    EnqueueDecodeRequest(FrameID(frames[0], 0), 0);
    std::vector<SharedFrame> got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(decodes.load(), 0);
    EXPECT_EQ(got[0]->gl_type, GlType::kHalfFloat);
    EXPECT_EQ((*got[0]->pixels)[0], 0x3C) << "the spilled bytes, not a decode";
    EnqueueDecodeRequest(FrameID(frames[0], 1), 0);
    got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(decodes.load(), 1) << "a spilled frame of the wrong depth is decoded again";
    EXPECT_EQ(got[0]->gl_type, GlType::kHalfFloat);
    EXPECT_NEAR(FirstRed(got[0]), 0.5f, 2e-3f);
  }
  // The disk cache is a local of this test, so the global pointer is cleared once the worker is
  // joined and before the cache is destroyed.
  g_disk_cache = nullptr;
}

}  // namespace

namespace {

TEST(DecodeWorkers, ARefusedAllocationDropsTheRequestAndTheWorkerGoesOn) {
  fs::path dir = FreshDir("workers_oom");
  std::vector<std::string> frames = MakeFrames(dir, "m.%04d.exr", 0, 1, Picture(8, 8, "exr"));
  ForgetClip(frames[0]);
  MemoryPool pool;
  DecodeWorkerHooks hooks;
  hooks.decode = ReadRgbaWithOiio;
  SetDecodeWorkerHooks(hooks);
  const FrameID past_end(frames[0], 7);  // its placeholder is the one allocation
  ForgetRequest(past_end);
  ASSERT_TRUE(RequestOnce(past_end));
  // Makes the next counted allocation fail. It is set before the worker starts, so the placeholder
  // for frame 7 is the one that is refused.
  OutOfMemory::Injected.countdown = 1;
  Workers workers(&pool);
  workers.General(1);
  EnqueueDecodeRequest(past_end, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for the refusal before the next request goes in, so that the failure cannot hit frame 1
  // instead.
  while (OutOfMemory::Injected.countdown.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(OutOfMemory::Injected.countdown.load(), 0);
  EnqueueDecodeRequest(FrameID(frames[0], 1), 0);
  std::vector<SharedFrame> got = Collect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->id.frame, 1) << "the refused request got no reply; the next one did";
  EXPECT_FALSE(got[0]->placeholder);
  EXPECT_TRUE(RequestOnce(past_end)) << "the refused request was forgotten, so it can be asked again";
}

}  // namespace

namespace {

// The level is how many times the scale can double before it passes 1: 0.3 gives 0.6 after one
// doubling, so level 1. It is held to the last level there is, so 0.125 with two levels gives 1,
// and to 16 at most, which is why 1e-6 does not give 19. A scale of 0 or an empty table gives
// level 0.
TEST(DecodeWorkers, KvfxEquivalenceLevelFollowsTheProxyScale) {
  struct Case {
    float scale;
    size_t levels;
    int32_t level;
  };
  const Case cases[] = {{1.0f, 5, 0}, {0.0f, 5, 0},  {0.6f, 5, 0},    {0.5f, 5, 1},  {0.3f, 5, 1},
                        {0.25f, 5, 2}, {0.125f, 5, 3}, {0.125f, 2, 1}, {1e-6f, 20, 16}, {0.5f, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(KvfxEquivalenceLevel(c.scale, c.levels), c.level) << c.scale << " with " << c.levels << " levels";
}

TEST(DecodeWorkers, EquivalentKvfxLayersSharePixelsAlreadyInRam) {
  fs::path dir = FreshDir("workers_equiv");
  std::vector<std::string> frames = MakeFrames(dir, "aov.%04d.kvfx", 0, 4, {});
  ForgetClip(frames[0]);
  MemoryPool pool;
  RAMCache cache(64ull << 20, &pool);
  // Layer 2 of frame 3, held as 4 x 2 pixels of 8 bytes each, 64 bytes in all. It is the only
  // frame in the cache, so a request for any other frame or layer without an equal here has to be
  // decoded.
  SharedFrame held = MakeFrame();
  held->id = FrameID(frames[0], 3, 2);
  held->state = FrameData::kComplete;
  held->width = 4;
  held->height = 2;
  held->gl_type = GlType::kHalfFloat;
  held->byte_count = 4 * 2 * 8;
  held->pixels = std::make_shared<PixelBuffer>(held->byte_count, static_cast<uint8_t>(7));
  held->has_alpha = true;
  cache.put(held->id, held);
  ASSERT_TRUE(cache.get(held->id));
  g_ram_cache_ptr = &cache;

  std::atomic<int> decodes{0};
  // Atomic because the test changes it while the worker is running and reading it through the
  // hook.
  std::atomic<bool> bc6h{false};
  DecodeWorkerHooks hooks;
  // Counts calls and returns an empty result. The test needs only to know whether the decoder was
  // asked, and such a result still produces a reply.
  hooks.decode = [&](const std::string&, PixelBuffer&, int32_t, float, int32_t, bool, bool) {
    ++decodes;
    return SequenceFrameDecode{};
  };
  hooks.kvfx_equivalence = [](const std::string&) {
    return std::vector<std::vector<int32_t>>{{0, 1, 2, 3, 4, 2}};  // layer 5 equals layer 2
  };
  hooks.kvfx_bc6h_vram_pref = [&] { return bc6h.load(); };
  SetDecodeWorkerHooks(hooks);
  logdetail::SetConsoleSink(&CaptureLine);
  {
    Workers workers(&pool);
    workers.General(1);
    EnqueueDecodeRequest(FrameID(frames[0], 3, 5), 0);
    std::vector<SharedFrame> got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(decodes.load(), 0);
    // Compares the pointers, so it fails even if a copy with equal bytes is returned.
    EXPECT_EQ(got[0]->pixels, held->pixels) << "the same buffer, not a copy";
    EXPECT_TRUE(got[0]->has_alpha);
    EXPECT_EQ(got[0]->width, 4);
    EXPECT_EQ(got[0]->byte_count, held->byte_count);

    EnqueueDecodeRequest(FrameID(frames[0], 3, 4), 0);  // layer 4 is its own
    EnqueueDecodeRequest(FrameID(frames[0], 2, 5), 0);  // layer 2 of frame 2 is not in RAM
    EXPECT_EQ(Collect(2).size(), 2u);
    EXPECT_EQ(decodes.load(), 2);
    bc6h = true;
    EnqueueDecodeRequest(FrameID(frames[0], 3, 5), 0);
    EXPECT_EQ(Collect(1).size(), 1u);
    EXPECT_EQ(decodes.load(), 3) << "with BC6H blocks preferred the layer is decoded";
  }
  logdetail::SetConsoleSink(nullptr);
  // Cleared after the worker is joined, because the cache is a local that ends with this test.
  g_ram_cache_ptr = nullptr;
  std::lock_guard<std::mutex> lock(g_lines_mut);
  size_t said = 0;
  for (const std::string& l : g_lines)
    if (l.find("[KEVO] layer 5 served from equivalent 2 (" + frames[3] + ")") != std::string::npos) ++said;
  // One line for the one shared reply; the three requests that went to the decoder must not add
  // another.
  EXPECT_EQ(said, 1u);
}

}  // namespace

namespace {

// An exception that left the thread function would end the whole process. The worker has to catch
// it, drop the request without a reply and take the next one.
TEST(DecodeWorkers, AFailingDecoderDoesNotEndTheWorker) {
  fs::path dir = FreshDir("workers_throw");
  std::vector<std::string> frames = MakeFrames(dir, "x.%04d.exr", 0, 1, Picture(8, 8, "exr"));
  ForgetClip(frames[0]);
  MemoryPool pool;
  DecodeWorkerHooks hooks;
  hooks.decode = [&](const std::string& file, PixelBuffer& px, int32_t layer, float s, int32_t depth, bool alpha,
                     bool spread) -> SequenceFrameDecode {
    if (file == frames[0]) throw std::runtime_error("library fault");
    return ReadRgbaWithOiio(file, px, layer, s, depth, alpha, spread);
  };
  SetDecodeWorkerHooks(hooks);
  const FrameID bad(frames[0], 0);
  ForgetRequest(bad);
  ASSERT_TRUE(RequestOnce(bad));
  Workers workers(&pool);
  workers.General(1);
  EnqueueDecodeRequest(bad, 0);
  EnqueueDecodeRequest(FrameID(frames[0], 1), 0);
  std::vector<SharedFrame> got = Collect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->id.frame, 1);
  // Frame 0 was queued first and there is one worker, so by the time frame 1 has arrived the
  // failed request has already been forgotten.
  EXPECT_TRUE(RequestOnce(bad)) << "the failed request was forgotten";
}

}  // namespace
