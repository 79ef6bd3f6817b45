/*
 * Moves one full-size read through a slot: StepOriginalFrame sets state 1 and posts a job with a
 * generation number, OriginalFrameReaderLoop decodes it without holding a lock and stores the
 * pixels if that generation still stands, and a later step sets state 2, from which
 * OriginalPixelsFor hands them out. The slot and pixels are guarded by g_original_frame_mut, the
 * queue and thread flags by g_original_reader_mut, and no function here holds both at once.
 * StepOriginalFrame and StopOriginalFrameReader use the thread handle without a lock, so they must
 * run on the same thread.
 */
#include "render/original_frame.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <vector>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/clip_scale.h"
#include "media/ffmpeg_decoder.h"
#include "media/frame_data.h"
#include "media/redraw.h"
#include "media/still_decode.h"

using OriginalFrame::Target;

OriginalFrame::Slot g_original_frame;
std::mutex g_original_frame_mut;
std::shared_ptr<FrameData> g_original_frame_pixels;
std::atomic<std::uint64_t> g_original_frame_bytes{0};

// Holds one waiting job: posting another before the reader takes it overwrites the first and
// counts it as superseded.
OriginalFrame::LatestJob<OriginalFrameJob> g_original_reader_queue;
bool g_original_reader_alive = false, g_original_reader_released = false, g_original_reader_stop = false;
std::atomic<std::uint64_t> g_original_reader_threads_started{0}, g_original_reader_decoder_opens{0};
std::atomic<bool> g_pipette_reading{false};

namespace {

std::thread g_original_reader_thread;
double (*g_clock)() = &glfwGetTime;

// Times the decode itself, apart from g_clock, which tests can replace.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ShownFrameReady(const FrameData* f) { return f && f->complete() && !f->placeholder; }

}  // namespace

void SetOriginalFrameClock(double (*clock)()) { g_clock = clock ? clock : &glfwGetTime; }

// Null gives a target with no clip and frame -1, for which Set() is false.
Target OriginalTargetOf(const FrameData* f) {
  if (!f) return Target();
  return Target{f->id.path, f->id.frame, f->id.layer};
}

std::int32_t OriginalProbeStateFor(const Target& target) {
  std::lock_guard<std::mutex> lock(g_original_frame_mut);
  return g_original_frame.reading == target ? g_original_frame.state : 0;
}

std::shared_ptr<FrameData> OriginalPixelsFor(const Target& target) {
  std::lock_guard<std::mutex> lock(g_original_frame_mut);
  if (g_original_frame.state != 2 || g_original_frame.reading != target) return nullptr;
  return g_original_frame_pixels;
}

// Raising the generation is what cancels a read: the reader compares it while decoding and again
// before storing. With state 0 and no pixels the slot is left as it is, so the remembered failure
// survives. Releasing lets the reader take a job still waiting, then leave and close its decoder.
void DropOriginalFrame(bool release_decoder) {
  {
    std::lock_guard<std::mutex> lock(g_original_frame_mut);
    OriginalFrame::Slot& s = g_original_frame;
    if (s.state != 0 || g_original_frame_pixels) {
      if (s.state != 0) ++s.drops;
      s.state = 0;
      s.reading = Target();
      s.failed = Target();
      s.arrived = false;
      ++s.generation;
      g_original_frame_pixels.reset();
    }
  }
  g_original_frame_bytes.store(0);
  if (release_decoder) {
    std::lock_guard<std::mutex> lock(g_original_reader_mut);
    if (g_original_reader_alive && !g_original_reader_released) {
      g_original_reader_released = true;
      g_original_reader_cv.notify_all();
    }
  }
}

void StepOriginalFrame(const OriginalFrameStepFacts& f) {
  const FrameData* shown = f.shown.get();
  const Target want = ShownFrameReady(shown) ? OriginalTargetOf(shown) : Target();
  // A scale of zero or less counts as full size, so nothing is requested; 0.5 qualifies, and the
  // limit just below 1 absorbs float rounding.
  const float scale = shown && shown->scale > 0.0f ? shown->scale : 1.0f;
  const bool off_playhead = shown && (shown->placeholder || shown->id.frame != f.playhead);
  const bool eligible = !f.from_ring && !f.compare && f.automatic && !f.clip_on_screen.empty() && !off_playhead &&
                        want.Set() && scale < 0.999999f;
  // Only chosen under the lock and carried out after it, because DropOriginalFrame locks the same
  // non-recursive mutex.
  enum { kNothing, kDrop, kRequest } action = kNothing;
  Target reading;
  {
    std::lock_guard<std::mutex> lock(g_original_frame_mut);
    OriginalFrame::Slot& s = g_original_frame;
    // A failure is remembered only while its target stays wanted; moving away and coming back
    // tries it again.
    if (s.failed.Set() && s.failed != want) s.failed = Target();
    const bool busy = s.state != 0;
    reading = s.reading;
    if (eligible && f.probing) {
      // A target that failed is not requested again, which would otherwise happen at every step.
      if (want == s.failed) {
        if (busy && s.reading != want) action = kDrop;
      } else if (!(busy && s.reading == want)) {
        action = kRequest;
      }
    } else if (eligible) {
      // When probing ends on the same frame, its read or pixels are kept; only a different frame
      // drops them.
      if (busy && s.reading != want) action = kDrop;
    } else if (busy) {
      action = kDrop;
    }
  }
  if (action == kDrop) {
    // Going from frame 10 to 11 of one clip keeps the decoder open for the next read; another
    // clip, or no ready frame at all, releases it. `reading` is the copy taken earlier, since the
    // drop clears the slot's own.
    const bool release = f.from_ring || f.compare || !f.automatic || want.clip != reading.clip;
    DropOriginalFrame(release);
  } else if (action == kRequest) {
    DropOriginalFrame(false);
    OriginalFrameJob job;
    job.movie = f.movie;
    job.path = f.movie ? f.clip_on_screen : (f.sequence_file ? f.sequence_file(want.frame) : std::string());
    // An empty path posts nothing and leaves the slot at state 0.
    if (!job.path.empty()) {
      {
        std::lock_guard<std::mutex> lock(g_original_frame_mut);
        OriginalFrame::Slot& s = g_original_frame;
        s.state = 1;
        s.reading = want;
        s.arrived = false;
        ++s.requests;
        s.requested_at = f.now;
        s.read_at = s.shown_at = -1;
        // Drop and request each raise the number: with a read under way at generation 4, the drop
        // makes it 5 and the job carries 6, so the result of 4 can no longer land.
        job.generation = ++s.generation;
      }
      job.frame = want.frame;
      job.layer = want.layer;
      job.cache_depth = f.cache_depth ? f.cache_depth(job.path) : 8;
      job.load_alpha = f.load_alpha;
      LogMsg("[OriginalFrame] reading the original of frame " + std::to_string(want.frame) + " of " +
             f.clip_on_screen + " (shown at " + MemoryBudget::TierLabel(scale) + ")");
      std::unique_lock<std::mutex> lock(g_original_reader_mut);
      auto& q = g_original_reader_queue;
      if (q.pending) ++q.superseded;
      q.job = job;
      ++q.posted;
      q.pending = true;
      // Takes back a release the reader has not acted on yet, so it stays for this job.
      g_original_reader_released = false;
      if (!g_original_reader_alive) {
        g_original_reader_alive = true;
        lock.unlock();
        // A reader that cleared `alive` takes no more jobs but may still be closing its decoder.
        // It has to be joined first, as assigning over a joinable std::thread ends the program.
        if (g_original_reader_thread.joinable()) g_original_reader_thread.join();
        g_original_reader_thread = ThreadNames::StartNamedThread("vp-orig-frame", &OriginalFrameReaderLoop);
        g_original_reader_threads_started.fetch_add(1);
      }
      g_original_reader_cv.notify_all();
    }
  }
  // Arrival.
  std::lock_guard<std::mutex> lock(g_original_frame_mut);
  OriginalFrame::Slot& s = g_original_frame;
  // The reader only marks the arrival; the change to ready happens here, after any drop of this
  // step, so pixels of a frame just left are not shown. Requested at 12.0 and shown at 12.25 logs
  // 250 ms.
  if (s.state == 1 && s.arrived && g_original_frame_pixels) {
    s.state = 2;
    s.arrived = false;
    s.shown_at = f.now;
    const long ms = (s.shown_at < 0 || s.requested_at < 0) ? -1 : long((s.shown_at - s.requested_at) * 1000.0);
    LogMsg("[OriginalFrame] the pipette reads the original, " + std::to_string(ms) + " ms after the request");
  }
}

void StopOriginalFrameReader() {
  // Set before the join so that a read finishing during shutdown neither touches the slot nor asks
  // for a redraw.
  g_original_reader_stopping.store(true);
  {
    std::lock_guard<std::mutex> lock(g_original_reader_mut);
    // Set under the lock so the reader cannot miss it between testing the flag and starting to
    // wait.
    g_original_reader_stop = true;
  }
  g_original_reader_cv.notify_all();
  if (g_original_reader_thread.joinable()) g_original_reader_thread.join();
  // A later start (tests start and stop the reader more than once) begins clean.
  std::lock_guard<std::mutex> lock(g_original_reader_mut);
  g_original_reader_stop = false;
  // A job still waiting at shutdown must not be run by the next reader.
  g_original_reader_queue.pending = false;
  g_original_reader_stopping.store(false);
}

// Keeps one movie decoder across jobs and reopens it only when the path changes. An empty
// open_path means no usable decoder, so a failed open makes the read fail and the next job tries
// again.
void OriginalFrameReaderLoop() {
  FFmpegDecoder decoder;
  std::string open_path;
  auto close_decoder = [&] {
    if (decoder.IsOpen()) decoder.Close();
    open_path.clear();
    g_original_reader_decoder_bytes.store(0);
  };
  auto stale_now = [](std::uint64_t generation) {
    return OriginalReadShouldStop([generation] {
      std::lock_guard<std::mutex> lock(g_original_frame_mut);
      return g_original_frame.generation == generation;
    });
  };
  for (;;) {
    OriginalFrameJob job;
    bool have = false, leave = false, close = false;
    {
      std::unique_lock<std::mutex> lock(g_original_reader_mut);
      for (;;) {
        // The order of these tests matters: a request to drop the decoder is met even when a job
        // waits, a stop comes before new work, and a release counts only once no job is left.
        if (g_original_reader_drop_decoder) {
          g_original_reader_drop_decoder = false;
          close = true;
          break;
        }
        if (g_original_reader_stop) {
          leave = true;
          break;
        }
        if (g_original_reader_queue.pending) {
          auto& q = g_original_reader_queue;
          job = q.job;
          q.pending = false;
          ++q.taken;
          ++q.in_flight;
          q.most_in_flight = std::max(q.most_in_flight, q.in_flight);
          have = true;
          break;
        }
        if (g_original_reader_released) {
          leave = true;
          break;
        }
        g_original_reader_cv.wait(lock);
      }
      // Cleared under the lock that found the reason to leave, so StepOriginalFrame sees either a
      // reader that will take its job or the need for a new one.
      if (leave) g_original_reader_alive = false;
    }
    if (close) {
      close_decoder();
      continue;
    }
    if (leave) break;
    if (!have) continue;

    auto result = std::make_shared<FrameData>();
    result->scale = 1.0f;
    result->state = FrameData::kComplete;
    result->id = FrameID();
    const double start = SteadySeconds();
    bool ok = false;
    std::int32_t decoded = -1;
    if (job.movie) {
      if (open_path != job.path) {
        close_decoder();
        if (decoder.Open(job.path, 0, 1.0f, false)) {
          open_path = job.path;
          g_original_reader_decoder_opens.fetch_add(1);
        }
      }
      if (!open_path.empty() && decoder.SeekToFrame(job.frame, [&] { return stale_now(job.generation); }, false)) {
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0, n = -1;
        // The seek may land early: for frame 100 reached at 96, pictures 96 to 99 are skipped and
        // 100 is taken. A number past the target means it was missed, and the read fails. At most
        // 256 pictures are tried, with a check for cancellation before each.
        for (int i = 0; i < 256; ++i) {
          if (stale_now(job.generation)) break;
          if (!decoder.ReadNextPicture(pixels, w, h, n)) break;
          decoded = n;
          if (n < job.frame) continue;
          if (n > job.frame || w <= 0 || h <= 0) break;
          const int channels = decoder.has_alpha ? 4 : 3;
          const std::size_t bytes = std::size_t(w) * std::size_t(h) * std::size_t(channels);
          // The buffer must hold the whole picture, for 1920 by 1080 with 3 channels 6,220,800
          // bytes; any surplus is cut off.
          if (pixels.size() >= bytes) {
            pixels.resize(bytes);
            result->width = w;
            result->height = h;
            result->gl_type = GlType::kUnsignedByte;
            result->has_alpha = decoder.has_alpha;
            result->byte_count = bytes;
            result->pixels = std::make_shared<PixelBuffer>(std::move(pixels));
            ok = true;
          }
          break;
        }
        if (w > 0 && h > 0) g_original_reader_decoder_bytes.store(std::uint64_t(w) * std::uint64_t(h) * (5 + (decoder.has_alpha ? 1 : 0)));
      }
    } else {
      std::vector<std::uint8_t> pixels;
      // This branch does not call stale_now, so a still that is no longer wanted is turned away
      // only when it tries to land.
      const DecodeResult d =
          DecodeImage(job.path, pixels, job.layer, 1.0f, job.cache_depth, job.load_alpha, false, nullptr);
      if (d.ok && d.width > 0 && d.height > 0 && std::int64_t(pixels.size()) >= d.byte_count) {
        result->width = d.width;
        result->height = d.height;
        result->gl_type = std::uint32_t(d.gl_type);
        result->byte_count = std::uint64_t(d.byte_count);
        result->has_alpha = d.channels != 3;
        result->pixels = std::make_shared<PixelBuffer>(std::move(pixels));
        ok = true;
      }
    }
    const long elapsed = long((SteadySeconds() - start) * 1000.0);
    const std::string frame_text = " frame " + std::to_string(job.frame);
    const std::string read_line = "[OriginalFrame] read " + job.path + frame_text + " at " +
                                  std::to_string(result->width) + "x" + std::to_string(result->height) + " in " +
                                  std::to_string(elapsed) + " ms";
    std::string fail_line = "[OriginalFrame] could not read " + job.path + frame_text;
    if (job.movie && decoded >= 0) fail_line += " (the decoder gave frame " + std::to_string(decoded) + ")";
    fail_line += " in " + std::to_string(elapsed) + " ms";
    if (!g_original_reader_stopping.load()) {
      std::string line;
      {
        std::lock_guard<std::mutex> lock(g_original_frame_mut);
        OriginalFrame::Slot& s = g_original_frame;
        // Decides whether the result lands: a drop or newer request since posting has changed the
        // generation, and the pixels are then discarded.
        if (s.generation == job.generation && s.state == 1) {
          if (ok) {
            s.read_at = g_clock();
            s.arrived = true;
            g_original_frame_pixels = result;
            g_original_frame_bytes.store(result->byte_count);
            line = read_line;
          } else {
            ++s.failures;
            // Remembered before `reading` is cleared, so StepOriginalFrame can hold back a repeat.
            s.failed = s.reading;
            s.state = 0;
            s.reading = Target();
            ++s.generation;
            line = fail_line;
          }
        } else {
          ++s.stale;
          line = ok ? read_line + " (no longer wanted)" : fail_line;
        }
      }
      LogMsg(line);
      // Brings on another frame, whose step can turn the arrival into the ready state.
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    }
    // Lets go of the pixels before the next wait; a result that did not land is freed here.
    result.reset();
    std::lock_guard<std::mutex> lock(g_original_reader_mut);
    if (g_original_reader_queue.in_flight > 0) --g_original_reader_queue.in_flight;
  }
  close_decoder();
  g_original_reader_decoder_bytes.store(0);
}
