/*
 * Measures a shot's frames in the background and turns the measurements into a list of problems
 * with frame ranges. Watch sets the shot and starts the worker, Run reads frames through the
 * supplied function, MeasureTcFrame reduces each to statistics, and TcProblemsOf builds the list
 * that Read hands out. One mutex guards the shot, its statistics and the list, and is released
 * while a frame is read or a callback runs. A generation counter lets the worker notice that the
 * shot changed meanwhile. The process-wide instance at the end takes its frames from the RAM
 * cache.
 */
#include "media/gpu_yuv_twins.h"
#include "media/technical_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/app_state.h"
#include "app/core/half_float.h"
#include "app/core/thread_names.h"
#include "media/frame_data.h"
#include "media/ram_cache.h"
#include "media/redraw.h"

namespace {

// After this many passes in a row that measured nothing the worker goes idle. Watch with another
// shot, the end of a pause or NoteFramesArrived sets the count back to 0.
constexpr std::int32_t kMaxPassesWithoutProgress = 30;

// 8-bit samples are scaled to 0..1; half and float samples keep their own range, so they can be
// negative, above 1 or not finite. The copies avoid unaligned reads.
float SampleValue(const std::uint8_t* p, std::int32_t type) {
  switch (type) {
    case 0: return float(*p) / 255.0f;
    case 1: {
      std::uint16_t h = 0;
      std::memcpy(&h, p, 2);
      return HalfToFloat(h);
    }
    default: {
      float f = 0.0f;
      std::memcpy(&f, p, 4);
      return f;
    }
  }
}

// Mean absolute difference over the 64 zones: if half of them differ by 0.3 and the rest agree,
// the distance is 0.15.
double ZoneDistance(const TcFrameStats& a, const TcFrameStats& b) {
  double sum = 0.0;
  for (int z = 0; z < 64; ++z) sum += std::fabs(double(a.zone_luma[z]) - double(b.zone_luma[z]));
  return sum / 64.0;
}

const char* ClassText(std::int32_t kind) {
  switch (kind) {
    case 1: return "black or empty";
    case 2: return "NaN or infinite pixels";
    case 3: return "unlike both neighbors (a broken frame?)";
    case 4: return "clipped whites";
    case 5: return "crushed blacks";
    default: return "";
  }
}

// The first match wins, so the order matters. Non-finite colours may be stored as 0, hence a frame
// with bad samples must not pass as black. An unread frame has no class.
std::int32_t ClassOf(const std::vector<TcFrameStats>& stats, std::size_t j) {
  const TcFrameStats& s = stats[j];
  if (!s.read) return 0;
  if (s.peak_luma <= 0.02f && s.bad_samples == 0) return 1;
  if (s.bad_samples >= 1) return 2;
  // The neighbors must resemble each other while this frame resembles neither. Even frames of 0.2,
  // 0.5, 0.2 match; a cut such as 0.2, 0.5, 0.5 does not. The first and last frames lack a
  // neighbor and are not tested.
  if (j > 0 && j + 1 < stats.size() && stats[j - 1].read && stats[j + 1].read &&
      ZoneDistance(stats[j - 1], s) > 0.12 && ZoneDistance(s, stats[j + 1]) > 0.12 &&
      ZoneDistance(stats[j - 1], stats[j + 1]) < 0.04)
    return 3;
  if (s.clipped_percent >= 10.0f) return 4;
  if (s.black_percent >= 25.0f) return 5;
  return 0;
}

// The text holds the range, the class and the percentage, so a change in one of those counts as a
// new list.
bool SameProblems(const std::vector<TcProblem>& a, const std::vector<TcProblem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].text != b[i].text || a[i].frame != b[i].frame) return false;
  return true;
}

}  // namespace

// Leaves out untouched when it returns false. Zone brightness, peak and percentages come from a
// grid of at most 64 x 64 pixels, which keeps the cost independent of the picture size.
bool MeasureTcFrame(const TcFrameRead& r, TcFrameStats& out) {
  if (!r.pixels || r.width <= 0 || r.height <= 0 || (r.channels != 3 && r.channels != 4)) return false;
  if (r.type < 0 || r.type > 2) return false;
  const std::uint64_t sample_bytes = r.type == 0 ? 1 : (r.type == 1 ? 2 : 4);
  // Computed in 64 bits to avoid overflow; the size test after it covers every pixel read below.
  const std::uint64_t need = std::uint64_t(r.width) * std::uint64_t(r.height) * std::uint64_t(r.channels) * sample_bytes;
  if (r.pixels->size() < need) return false;

  const std::int64_t gx = std::min<std::int32_t>(r.width, 64), gy = std::min<std::int32_t>(r.height, 64);
  const bool eight_bit = r.type == 0;
  double zone_sum[64] = {};
  std::int64_t zone_count[64] = {};
  std::int64_t clipped = 0, black = 0, bad = 0;
  float peak = 0.0f;
  const std::uint8_t* base = r.pixels->data();
  for (std::int64_t row = 0; row < gy; ++row) {
    // Takes the middle of each grid cell. For height 1080 and 64 rows the first is 1080 * 1 / 128
    // = 8 and the last 1080 * 127 / 128 = 1071, inside the picture.
    const std::int64_t y = std::int64_t(r.height) * (2 * row + 1) / (2 * gy);
    for (std::int64_t col = 0; col < gx; ++col) {
      const std::int64_t x = std::int64_t(r.width) * (2 * col + 1) / (2 * gx);
      const std::uint8_t* px = base + (std::uint64_t(y) * std::uint64_t(r.width) + std::uint64_t(x)) *
                                          std::uint64_t(r.channels) * sample_bytes;
      const float R = SampleValue(px, r.type), G = SampleValue(px + sample_bytes, r.type),
                  B = SampleValue(px + 2 * sample_bytes, r.type);
      // A bad sample stays out of the peak and the zone averages but still counts in the total
      // that the percentages divide by.
      if (!std::isfinite(R) || !std::isfinite(G) || !std::isfinite(B)) {
        ++bad;
        continue;
      }
      const float luma = 0.2126f * R + 0.7152f * G + 0.0722f * B;
      // Maps the grid to 8 x 8 zones, row by row: row 40 and column 10 of a 64 x 64 grid give 5 *
      // 8 + 1 = zone 41.
      const int zone = int((8 * row / gy) * 8 + (8 * col / gx));
      double add = 0.0;
      // Clipping is counted for 8-bit pictures only, since half and float values may rightly
      // exceed 1. Black reaches up to about one 8-bit step here, but only to zero for the other
      // types.
      if (eight_bit) {
        // A white clips when all three channels sit at the top; a saturated
        // primary or secondary (colour bars) has one or two there and is fine.
        if (R >= 1.0f && G >= 1.0f && B >= 1.0f) ++clipped;
        if (luma <= 1.0f / 255.0f) {
          ++black;
          add = std::max(luma, 0.0f);
        } else {
          add = std::min(luma, 1.0f);
        }
      } else if (luma <= 0.0f) {
        ++black;
      } else {
        add = std::min(luma, 1.0f);
      }
      zone_sum[zone] += add;
      ++zone_count[zone];
      peak = std::max(peak, luma);
    }
  }
  TcFrameStats s;
  s.read = true;
  s.peak_luma = peak;
  const double samples = double(gx * gy);
  s.clipped_percent = float(double(clipped) * 100.0 / samples);
  s.black_percent = float(double(black) * 100.0 / samples);
  // The decoder writes NaN and infinite colours as 0 for the screen, so they
  // would read as black here: its own count of them is added.
  s.bad_samples = std::int32_t(std::min<std::int64_t>(bad + std::max<std::int64_t>(r.nonfinite_pixels, 0), INT32_MAX));
  // A picture narrower or lower than 8 pixels leaves some zones without samples; they become 0
  // instead of dividing by zero.
  for (int z = 0; z < 64; ++z) s.zone_luma[z] = zone_count[z] ? float(zone_sum[z] / double(zone_count[z])) : 0.0f;
  out = s;
  return true;
}

// Gaps in the numbering are listed first, then runs of neighboring frames that share a class.
// Frame positions are indices into the shot, while the texts use file numbers.
std::vector<TcProblem> TcProblemsOf(const std::vector<TcFrameStats>& stats, const std::vector<std::int32_t>& numbers,
                                    std::int32_t first_number) {
  std::vector<TcProblem> out;
  for (std::size_t j = 1; j < numbers.size(); ++j) {
    // Numbers 1002 and 1006 give 1003 to 1005, attached to the index of 1006, the frame after the
    // gap. Consecutive, repeated or falling numbers give from > to and are skipped. The 64-bit
    // type keeps the + 1 and - 1 from overflowing.
    const std::int64_t from = std::int64_t(numbers[j - 1]) + 1, to = std::int64_t(numbers[j]) - 1;
    if (from > to) continue;
    TcProblem p;
    p.kind = 0;
    p.frame = p.end_frame = std::int32_t(j);
    p.first_number = std::int32_t(from);
    p.last_number = std::int32_t(to);
    p.text = from == to ? "Frame " + std::to_string(from) + " missing"
                        : "Frames " + std::to_string(from) + "-" + std::to_string(to) + " missing";
    out.push_back(std::move(p));
  }

  // Where the list has no number for an index, numbering runs on from first_number: first 1001,
  // index 4 gives 1005.
  const auto number_of = [&](std::size_t index) -> std::int32_t {
    if (index < numbers.size()) return numbers[index];
    return std::int32_t(std::int64_t(first_number) + std::int64_t(index));
  };
  const auto close_run = [&](std::int32_t kind, std::size_t a, std::size_t b, float worst) {
    TcProblem p;
    p.kind = kind;
    p.frame = std::int32_t(a);
    p.end_frame = std::int32_t(b);
    p.first_number = number_of(a);
    p.last_number = number_of(b);
    p.text = a == b ? "Frame " + std::to_string(p.first_number)
                    : "Frames " + std::to_string(p.first_number) + "-" + std::to_string(p.last_number);
    p.text += ": ";
    p.text += ClassText(kind);
    if (kind == 4 || kind == 5) {
      char pct[32];
      std::snprintf(pct, sizeof pct, " (%.0f %%)", double(worst));
      p.text += pct;
    }
    out.push_back(std::move(p));
  };

  std::int32_t open = 0;
  std::size_t start = 0;
  float worst = 0.0f;
  for (std::size_t j = 0; j < stats.size(); ++j) {
    const std::int32_t c = ClassOf(stats, j);
    // A run lasts while the class stays the same. Classes 0, 1, 1, 4 open a run at index 1, close
    // it as 1 to 2 on reaching index 3, and open the next there. An unread frame has class 0 and
    // so splits a run.
    if (c != open) {
      if (open != 0) close_run(open, start, j - 1, worst);
      open = c;
      start = j;
      worst = 0.0f;
    }
    if (c == 4) worst = std::max(worst, stats[j].clipped_percent);
    if (c == 5) worst = std::max(worst, stats[j].black_percent);
  }
  // Closes the run that reaches the last frame. With no frames open is still 0, so size() - 1 is
  // not evaluated.
  if (open != 0) close_run(open, start, stats.size() - 1, worst);
  return out;
}

TechnicalChecker::TechnicalChecker(ReadFrame read_frame, std::function<void()> on_problems,
                                   std::function<void()> on_start, std::chrono::milliseconds pass_interval)
    : read_frame_(std::move(read_frame)),
      on_problems_(std::move(on_problems)),
      on_start_(std::move(on_start)),
      pass_interval_(pass_interval) {}

TechnicalChecker::~TechnicalChecker() { Stop(); }

// The flag is set under the mutex so that the worker cannot miss the wake-up between testing its
// condition and falling asleep.
void TechnicalChecker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  cv_.notify_all();
  // A thread cannot join itself, so a call from the worker, for instance inside a callback, only
  // sets the flag.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void TechnicalChecker::Watch(const TcShot& shot) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int32_t frames = std::max<std::int32_t>(shot.frames, 0);
    // Path and frame count identify the shot, so repeated calls for the same one keep its
    // measurements.
    if (shot.path == path_ && frames == frames_) return;
    path_ = shot.path;
    frames_ = frames;
    numbers_ = shot.numbers;
    first_number_ = shot.first_number;
    stats_.assign(std::size_t(frames), TcFrameStats());
    claimed_.assign(std::size_t(frames), false);
    problems_.clear();
    // A frame still being read for the former shot is dropped because its generation no longer
    // matches.
    ++generation_;
    passes_without_progress_ = 0;
    dismissed_ = false;
    // The thread starts with the first shot, and not at all once quitting_ is set. Run needs the
    // mutex held here, so it sees the complete new state.
    if (!worker_.joinable() && !quitting_) worker_ = ThreadNames::StartNamedThread("vp-tech-check", [this] { Run(); });
  }
  cv_.notify_all();
}

void TechnicalChecker::SetPaused(bool paused) {
  // exchange yields the former state, so only a real end of a pause resets the count and wakes the
  // worker. A new pause needs no wake-up: Run tests the flag before each frame.
  const bool was = paused_.exchange(paused);
  if (was && !paused) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      passes_without_progress_ = 0;
    }
    cv_.notify_all();
  }
}

void TechnicalChecker::NoteFramesArrived() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With the count at 0 the worker has not given up, so frequent calls cost no wake-ups.
    if (passes_without_progress_ == 0) return;
    passes_without_progress_ = 0;
  }
  cv_.notify_all();
}

// Measurements and problems are kept; only the flag changes, and the new generation lets readers
// notice it. Watch clears the flag for another shot.
void TechnicalChecker::Dismiss() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dismissed_ = true;
    ++generation_;
  }
  cv_.notify_all();
}

TechnicalChecker::Results TechnicalChecker::Read() const {
  // Everything is copied under one lock, so the counts, the flags and the list belong to the same
  // moment.
  std::lock_guard<std::mutex> lock(mutex_);
  Results r;
  r.generation = generation_;
  r.path = path_;
  r.frames = std::int32_t(stats_.size());
  for (const TcFrameStats& s : stats_) r.analysed += s.read ? 1 : 0;
  r.idle = idle_;
  r.dismissed = dismissed_;
  r.problems = problems_;
  return r;
}

std::uint64_t TechnicalChecker::Generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

std::int32_t TechnicalChecker::PassesWithoutProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passes_without_progress_;
}

// Each pass tries every unread frame once. The mutex is held throughout, except while a frame is
// read or measured and while a callback runs.
void TechnicalChecker::Run() {
  if (on_start_) on_start_();
  std::unique_lock<std::mutex> lock(mutex_);
  const auto unmeasured = [this] {
    return std::any_of(stats_.begin(), stats_.end(), [](const TcFrameStats& s) { return !s.read; });
  };
  while (!quitting_) {
    if (unmeasured() && !path_.empty() && !paused_.load() && passes_without_progress_ < kMaxPassesWithoutProgress) {
      // Claims last for one pass, so frames that could not be read are tried again in the next.
      claimed_.assign(stats_.size(), false);
      bool progress = false;
      // Claims go up in index order, so the search resumes past the last one.
      std::size_t from = 0;
      while (!paused_.load()) {
        std::size_t index = stats_.size();
        for (std::size_t i = from; i < stats_.size(); ++i) {
          if (!stats_[i].read && !claimed_[i]) {
            index = i;
            break;
          }
        }
        if (index == stats_.size()) break;
        claimed_[index] = true;
        from = index + 1;
        // Both are copied because Watch may replace the shot while the mutex is released.
        const std::uint64_t generation = generation_;
        const std::string path = path_;
        lock.unlock();
        TcFrameStats measured;
        bool ok = false;
        {
          // The inner scope ends before the mutex is taken again, so the hold on the pixels is
          // given up outside the lock.
          const TcFrameRead read = read_frame_ ? read_frame_(path, std::int32_t(index)) : TcFrameRead();
          ok = MeasureTcFrame(read, measured);
        }
        lock.lock();
        if (quitting_) return;
        // The index belonged to the state before the change; storing the result could put it into
        // another shot.
        if (generation_ != generation) break;
        if (ok && index < stats_.size()) {
          stats_[index] = measured;
          progress = true;
        }
      }
      if (progress) {
        passes_without_progress_ = 0;
        std::vector<TcProblem> list = TcProblemsOf(stats_, numbers_, first_number_);
        if (!SameProblems(list, problems_)) {
          problems_ = std::move(list);
          ++generation_;
          // The new list is stored before the callback, which can call Read because the mutex is
          // free. Anything may have changed meanwhile, so the loop starts over from its tests.
          lock.unlock();
          if (on_problems_) on_problems_();
          lock.lock();
          continue;
        }
      } else if (!paused_.load()) {
        ++passes_without_progress_;
      }
      if (unmeasured() && !paused_.load() && passes_without_progress_ < kMaxPassesWithoutProgress) {
        const auto deadline = std::chrono::steady_clock::now() + pass_interval_;
        const std::uint64_t generation = generation_;
        // Frames that are not there yet are tried again after the interval; quitting or a new
        // generation ends the wait early.
        cv_.wait_until(lock, deadline, [&] { return quitting_ || generation_ != generation; });
      }
      continue;
    }
    idle_ = true;
    const std::uint64_t generation = generation_;
    // Sleeps when all is measured, the worker is paused or it has given up. A new generation with
    // a path wakes it, as does unread work that has become possible again.
    cv_.wait(lock, [&] {
      return quitting_ || (generation_ != generation && !path_.empty()) ||
             (!path_.empty() && unmeasured() && !paused_.load() &&
              passes_without_progress_ < kMaxPassesWithoutProgress);
    });
    idle_ = false;
  }
}

// --- the process-wide checker ---------------------------------------------

namespace {

std::atomic<RAMCache*> g_tc_cache{nullptr};
std::atomic<std::int32_t> g_tc_layer{0};

// A frame held in a GPU form is read through its processor conversion: a
// copy of the record with the RGB pixels, the cached frame left as it is.
bool ReadableRgbOf(SharedFrame& frame) {
  // The conversion gets local copies, so the shared record stays unchanged. The tag must come back
  // as kNone, or the pixels are still not plain RGB.
  bool alpha = frame->has_alpha;
  std::uint32_t type = frame->gl_type;
  std::uint32_t tag = frame->gpu_tag;
  SharedPixels rgb = GpuYuvRgbForReader(frame->pixels, alpha, type, tag);
  if (!rgb || tag != GpuTag::kNone) return false;
  SharedFrame copy = std::make_shared<FrameData>(*frame);
  copy->pixels = std::move(rgb);
  copy->byte_count = copy->pixels->size();
  copy->has_alpha = alpha;
  copy->gl_type = type;
  copy->gpu_tag = tag;
  frame = std::move(copy);
  return true;
}

}  // namespace

// An empty result means the frame cannot be read now. MeasureTcFrame refuses it, and the worker
// tries again in a later pass.
TcFrameRead TcReadFromCache(RAMCache& cache, const std::string& clip, std::int32_t index, std::int32_t layer) {
  SharedFrame frame;
  {
    // The cache's mutex covers only the lookup. The shared pointer keeps the frame alive
    // afterwards, even if the cache drops it.
    std::lock_guard<std::mutex> lock(cache.mutex());
    if (const RAMCache::CacheEntry* e = cache.find_locked(FrameID(clip, index, layer))) frame = e->frame;
  }
  if (!frame) {
    const std::string shared = cache.shared_from(clip);
    if (!shared.empty()) {
      std::lock_guard<std::mutex> lock(cache.mutex());
      if (const RAMCache::CacheEntry* e = cache.find_locked(FrameID(shared, index, layer))) frame = e->frame;
    }
  }
  TcFrameRead r;
  if (!frame || !frame->complete() || frame->placeholder || !frame->pixels) return r;
  if (frame->gpu_tag == GpuTag::kYuvPlanes || frame->gpu_tag == GpuTag::kProResPacket) {
    if (!ReadableRgbOf(frame) || !frame) return r;
  }
  if (frame->gpu_tag != GpuTag::kNone) return r;
  r.width = frame->width;
  r.height = frame->height;
  r.type = frame->gl_type == GlType::kFloat ? 2 : (frame->gl_type == GlType::kHalfFloat ? 1 : 0);
  // The line above maps unknown types to 0, so they have to be turned away here, or their bytes
  // would be read as 8-bit samples.
  if (frame->gl_type != GlType::kFloat && frame->gl_type != GlType::kHalfFloat &&
      frame->gl_type != GlType::kUnsignedByte)
    return TcFrameRead();
  r.channels = 3 + (frame->has_alpha ? 1 : 0);
  // Stills keep four channels even without alpha: the byte count tells.
  const std::uint64_t bytes = frame->byte_count ? frame->byte_count : frame->pixels->size();
  const std::uint64_t per = r.type == 0 ? 1 : (r.type == 1 ? 2 : 4);
  const std::uint64_t pixels = std::uint64_t(std::max(r.width, 0)) * std::uint64_t(std::max(r.height, 0));
  // A 100 x 100 8-bit frame without alpha has 4 channels at 40000 bytes and 3 at 30000. A wrong
  // count would shift every pixel position in MeasureTcFrame.
  if (!frame->has_alpha && pixels > 0 && bytes >= pixels * 4 * per) r.channels = 4;
  r.pixels = frame->pixels;
  r.nonfinite_pixels = frame->nonfinite_pixels;
  return r;
}

TechnicalChecker& TechnicalCheckInstance() {
  static TechnicalChecker checker(
      [](const std::string& clip, std::int32_t index) {
        // The pointer is loaded anew for each frame, so clearing it takes effect from the next
        // read on.
        RAMCache* cache = g_tc_cache.load();
        if (!cache || !g_application_running.load()) return TcFrameRead();
        return TcReadFromCache(*cache, clip, index, g_tc_layer.load());
      },
      [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }, [] {});
  return checker;
}

void PublishTechnicalCheckSource(RAMCache* cache, std::int32_t layer) {
  // The layer is stored first, so a reader that sees the new cache also sees the layer that goes
  // with it.
  g_tc_layer.store(layer);
  g_tc_cache.store(cache);
}

void StopTechnicalCheck() {
  // Clearing the pointer makes further reads come back empty; Stop then waits for a read already
  // under way, so the worker no longer uses the cache once it has joined.
  g_tc_cache.store(nullptr);
  TechnicalCheckInstance().Stop();
}
