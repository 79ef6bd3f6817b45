/*
 * Keeps a group of threads, each with its own decoder, making single frames a little ahead of a
 * moving playhead. A thread claims a frame number under a mutex, seeks to it and decodes it
 * without the lock, then pushes the result to upload_queue. The claim stays after the push, so the
 * other threads leave that frame alone while it is on its way to the cache. Threads must be joined
 * before the shared settings change, which is why Start calls Stop first.
 */
#include "media/parallel_read.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/decode_speed.h"
#include "media/ffmpeg_decoder.h"
#include "media/frame_queues.h"
#include "media/gpu_yuv_playback.h"
#include "media/late_frames.h"
#include "media/memory_pool.h"
#include "media/out_of_memory.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"

// With x at 2.4 and 12 hardware threads the cap is min(10, 8) = 8 and the answer is 3 + 1 = 4.
// Three hardware threads give a cap of 1, too few for a pair, so the answer is 0.
int ParallelReadDecoders(const ParallelReadInputs& in) {
  if (!in.intra_only || !in.playing_forward || !in.drop_late || in.hardware_threads <= 2) return 0;
  const double x = FramesPerPicture(in.decode_ms, in.rate);
  if (x <= 1.0) return 0;
  const int cap = std::min(static_cast<int>(in.hardware_threads) - 2, 8);
  if (cap < 2) return 0;
  // One more than the rate needs: a picture's time varies, and a frame
  // made late is made in vain.
  return std::clamp(static_cast<int>(std::ceil(x)) + 1, 2, cap);
}

// With playhead 10, lead 3 and window 4 the candidates are 13 to 16; if 13 is taken, 14 is
// returned. A negative lead counts as 0, and a negative playhead only skips the candidates below
// frame 0.
std::int32_t ParallelReadFrame(std::int32_t playhead, std::int32_t frame_count, std::int32_t lead,
                               std::int32_t window, const std::function<bool(std::int32_t)>& taken) {
  for (std::int32_t k = std::max(lead, 0); k < std::max(lead, 0) + window; ++k) {
    const std::int32_t f = playhead + k;
    if (f < 0) continue;
    if (f >= frame_count) break;
    if (!taken(f)) return f;
  }
  return -1;
}

SharedFrame MovieReaderFrame(FFmpegDecoder& dec, const std::string& path, int number, PixelBuffer& picture, int w,
                             int h, float scale, float decode_ms, bool track_b, MemoryPool& pool) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(path, number, 0);
  f->state = FrameData::kComplete;
  f->width = w;
  f->height = h;
  f->gl_type = GlType::kUnsignedByte;
  f->gpu_tag = gpu_yuv::kTagPlain;
  f->scale = scale;
  // A planes payload is exactly as long as its layout says.
  f->byte_count = dec.planes.wrote_planes ? static_cast<uint64_t>(picture.size())
                                          : static_cast<uint64_t>(w) * h * (dec.has_alpha ? 4 : 3);
  // The byte count above may read picture.size(), so it has to be set before the pool takes the
  // picture away.
  f->pixels = pool.take_picture(picture, true);
  f->from_movie = true;
  f->intra_only = dec.intra_only;
  f->from_track_b = track_b;
  f->has_alpha = dec.has_alpha;
  f->decode_ms = decode_ms;
  f->source_signature = SourceSignature(path);
  GpuYuvTagFrame(dec.planes, *f);
  return f;
}

// Path, scale, rate and the pointers are written only while no thread runs, so the threads read
// them without a lock. Once they run, claims and last_playhead change under claims_mutex. The
// playhead, the counter and the pool are borrowed and must outlive the threads.
struct ParallelReaders::Shared {
  std::string path;
  float scale = 1.0f;
  std::int32_t frame_count = 0;
  double rate = 24;
  int decoders = 0;
  std::atomic<std::int32_t>* playhead = nullptr;
  std::atomic<std::uint64_t>* decodes = nullptr;
  MemoryPool* pool = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<double> decode_ms{0};
  std::mutex claims_mutex;
  std::set<std::int32_t> claims;  // being made or handed over; those behind the playhead are dropped
  std::int32_t last_playhead = -1;
  std::vector<std::thread> threads;
};

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool StillWanted(const ParallelReaders::Shared& sh) { return g_application_running.load() && !sh.stop.load(); }

// The next frame to make, claimed; -1 when every frame in reach is taken.
std::int32_t Claim(ParallelReaders::Shared& sh) {
  const std::int32_t p = sh.playhead->load();
  const std::int32_t lead = LateReadLead(sh.decode_ms.load(), sh.rate);
  RAMCache* cache = g_ram_cache_ptr.load();
  std::lock_guard<std::mutex> lock(sh.claims_mutex);
  // A playhead that went back (a loop, a seek) meets frames handed over
  // before: the cache may no longer hold them, so they are made again.
  if (p < sh.last_playhead) sh.claims.clear();
  sh.last_playhead = p;
  sh.claims.erase(sh.claims.begin(), sh.claims.lower_bound(p));
  // Twice as many frames as decoders are looked at, 8 for 4 decoders, so each thread can have one
  // in work while others remain to be claimed. Search and insert share one lock, which keeps two
  // threads from picking the same frame.
  const std::int32_t f = ParallelReadFrame(p, sh.frame_count, lead, 2 * sh.decoders, [&](std::int32_t n) {
    return sh.claims.count(n) > 0 || (cache && cache->contains_at_scale(FrameID(sh.path, n, 0), sh.scale));
  });
  if (f >= 0) sh.claims.insert(f);
  return f;
}

void Unclaim(ParallelReaders::Shared& sh, std::int32_t f) {
  std::lock_guard<std::mutex> lock(sh.claims_mutex);
  sh.claims.erase(f);
}

void DecodeLoop(ParallelReaders::Shared& sh, FFmpegDecoder& dec, PixelBuffer& picture, int test_delay_ms) {
  while (StillWanted(sh)) {
    const std::int32_t f = Claim(sh);
    if (f < 0) {
      SleepMs(5);
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    int w = 0, h = 0, d = -1;
    bool got = false;
    try {
      got = dec.SeekToFrame(f, [&sh] { return !StillWanted(sh); }, false) && dec.ReadNextFrame(picture, w, h, d);
      if (got && test_delay_ms > 0) SleepMs(test_delay_ms);
    } catch (const std::bad_alloc&) {
      got = false;
      dec.fail_code = -12;
    }
    const auto t1 = std::chrono::steady_clock::now();
    // A picture with another number is dropped too, as it is not the frame that was claimed.
    // Giving the claim back lets this or another thread try the frame again.
    if (!got || d != f) {
      Unclaim(sh, f);
      if (dec.fail_code == -12) SleepMs(250);
      continue;
    }
    const float ms = std::chrono::duration<float, std::milli>(t1 - t0).count();
    const double before = sh.decode_ms.load();
    // A running mean in which the newest picture has a quarter of the weight: 40 ms before and 60
    // ms now make (120 + 60) / 4 = 45. Claim passes it to LateReadLead.
    sh.decode_ms.store(before <= 0 ? ms : (3 * before + ms) / 4);
    if (sh.stop.load()) break;  // the film or its scale moved on meanwhile
    upload_queue.push(MovieReaderFrame(dec, sh.path, d, picture, w, h, sh.scale, ms, false, *sh.pool));
    RecordLiveDecode(FrameID(sh.path, d, 0).path, sh.scale, t0, t1);
    if (sh.decodes) sh.decodes->fetch_add(1);
  }
}

void DecoderThread(ParallelReaders::Shared* sh) {
  OutOfMemory::GuardedThread = true;
  FFmpegDecoder dec;
  dec.playback = true;
  bool opened = false;
  try {
    opened = dec.Open(sh->path, 0, sh->scale, false);
  } catch (const std::bad_alloc&) {
    opened = false;
  }
  if (opened && dec.intra_only) {
    PixelBuffer picture;
    // The slow decoder tests stand in for, as in the reader.
    int delay = 0;
    if (const char* v = std::getenv("VP_TEST_DECODE_DELAY_MS")) delay = std::clamp(std::atoi(v), 0, 10000);
    DecodeLoop(*sh, dec, picture, delay);
  }
  dec.Close();
}

}  // namespace

ParallelReaders::ParallelReaders() : shared_(std::make_unique<Shared>()) {}

ParallelReaders::~ParallelReaders() { Stop(); }

const std::string& ParallelReaders::path() const { return shared_->path; }
float ParallelReaders::scale() const { return shared_->scale; }

void ParallelReaders::Start(const std::string& path, float scale, int decoders, std::int32_t frame_count,
                            double rate, double decode_ms, std::atomic<std::int32_t>* playhead,
                            std::atomic<std::uint64_t>* decodes, MemoryPool* pool) {
  // Joins the threads of an earlier start, so none reads the fields while they are rewritten. It
  // also means that a call with unusable arguments leaves the readers stopped.
  Stop();
  if (decoders <= 0 || !playhead || !pool) return;
  Shared& sh = *shared_;
  sh.path = path;
  sh.scale = scale;
  sh.frame_count = frame_count;
  sh.rate = rate;
  sh.decoders = decoders;
  sh.playhead = playhead;
  sh.decodes = decodes;
  sh.pool = pool;
  sh.stop.store(false);
  sh.decode_ms.store(decode_ms);
  sh.claims.clear();
  sh.last_playhead = -1;
  LogMsg("[VideoThread] " + std::to_string(decoders) + " decoders read ahead of the playhead: " +
         std::to_string(static_cast<int>(decode_ms)) + " ms a picture is slower than the film");
  for (int i = 0; i < decoders; ++i) {
    // A thread that cannot start ends the loop but not the ones before it: with 4 asked for and
    // the third failing, two go on working.
    try {
      sh.threads.push_back(ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-read-ahead", i),
                                                         DecoderThread, &sh));
    } catch (const std::exception& e) {
      LogMsg(std::string("[VideoThread] a decoder reading ahead could not start: ") + e.what());
      break;
    }
  }
  running_ = !sh.threads.empty();
}

// The flag is raised before the joins, since the loops end only when they see it or the
// application shuts down. A second call finds no threads and logs nothing.
void ParallelReaders::Stop() {
  Shared& sh = *shared_;
  sh.stop.store(true);
  for (std::thread& t : sh.threads)
    if (t.joinable()) t.join();
  if (running_) LogMsg("[VideoThread] the decoders reading ahead stopped");
  sh.threads.clear();
  running_ = false;
}
