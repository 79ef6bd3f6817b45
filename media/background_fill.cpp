/*
 * Decodes a movie's frames in the background and pushes them to upload_queue, with one fill per
 * normalized path at a time. The fill's thread is worker 0; it repeats FillBody::Turn, which looks
 * at the app's state afresh, picks a frame that is still needed, claims it and decodes it. While
 * the film is on screen, worker 0 may start extra decoders that run the same body. They share the
 * claims in IntraFillShared, which keep two workers off the same frame at one scale. At the end
 * the extras are joined before the path is released and the shared state is freed.
 */
#include "media/background_fill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/memory_relief.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/claim_latency.h"
#include "media/clip_scale.h"
#include "media/disk_cache.h"
#include "media/ffmpeg_decoder.h"
#include "media/fill_environment.h"
#include "media/frame_queues.h"
#include "media/intra_fill_rules.h"
#include "media/long_gop_fill.h"
#include "media/memory_ceiling.h"
#include "media/memory_pool.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/out_of_memory.h"
#include "media/play_clock.h"
#include "media/preload_window.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/sequence_store.h"
#include "media/source_signature.h"

std::mutex g_coarse_fill_mut;
std::set<std::string> g_coarse_fill_active_paths;
CloseFast::LiveCount g_movie_fills_alive;
// Guards the status texts and both slot counters below, so a test against a limit and the
// increment after it form one step.
std::mutex g_bg_fill_mut;
std::map<std::string, std::string> g_bg_fill_status;
std::int32_t g_bg_fill_running = 0;
std::int32_t g_bg_raw_fill_running = 0;
std::atomic<std::uint64_t> g_video_fill_decodes{0};

namespace BackgroundFillDetail {

namespace {
std::atomic<int> s_pause_divisor{1};
std::atomic<unsigned> s_hardware_threads{0};
}  // namespace

std::int64_t NowMs() { return IntraPlayback::ClaimClockMs(); }

// Divides the wait by the divisor but keeps it at 1 ms or more: with a divisor of 10, 250 ms
// becomes 25 and 5 ms becomes 1. A wait of 0 or less returns at once.
void Pause(int ms) {
  const int d = std::max(1, s_pause_divisor.load());
  if (ms <= 0) return;
  SleepUnlessStopping(std::max(1, ms / d));
}

void SetPauseDivisorForTests(int divisor) { s_pause_divisor.store(std::max(1, divisor)); }
void SetHardwareThreadsForTests(unsigned n) { s_hardware_threads.store(n); }

unsigned HardwareThreads() {
  const unsigned n = s_hardware_threads.load();
  return n > 0 ? n : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace BackgroundFillDetail

using BackgroundFillDetail::NowMs;
using BackgroundFillDetail::Pause;

OffScreenFillSlot::~OffScreenFillSlot() { Release(); }

// Calling this again while the slot is held succeeds without counting twice, which keeps the
// single decrement in Release right. A failed call leaves the object unheld, so its destructor
// gives nothing back.
bool OffScreenFillSlot::Take() {
  if (held_) return true;
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  if (g_bg_fill_running >= kOffScreenFillSlots) return false;
  ++g_bg_fill_running;
  held_ = true;
  return true;
}

void OffScreenFillSlot::Release() {
  if (!held_) return;
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  --g_bg_fill_running;
  held_ = false;
}

RawFillSlot::~RawFillSlot() {
  if (!held_) return;
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  --g_bg_raw_fill_running;
}

// One raw fill holds the place at a time, and the destructor gives it back.
bool RawFillSlot::Take() {
  if (held_) return true;
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  if (g_bg_raw_fill_running >= 1) return false;
  ++g_bg_raw_fill_running;
  held_ = true;
  return true;
}

void SetBgFillStatus(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  g_bg_fill_status[path] = text;
}

std::string BgFillStatusOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  auto it = g_bg_fill_status.find(path);
  return it == g_bg_fill_status.end() ? std::string() : it->second;
}

// A track other than 0 and 1 gets the text for state -1, so the two arrays are not indexed out of
// range.
std::string TrackFillStateNow(int track) {
  if (track != 0 && track != 1) return SequenceLogic::TrackFillStateText(-1, 0);
  return SequenceLogic::TrackFillStateText(g_track_fill_state[track].load(), g_track_fill_stride[track].load());
}

namespace {

using IntraPlayback::FillWorkerLogLine;

// Scales within 0.01 count as equal: 0.500 and 0.505 are one scale, 0.50 and 0.52 are two. Claims,
// the disk memo and spill files are all matched this way.
bool SameScale(float a, float b) { return std::fabs(a - b) <= 0.01f; }

// Decoders shrink for a scale strictly between 0 and 1; anything else is full size.
float FillScale(float resolved) { return resolved > 0.0f && resolved < 1.0f ? resolved : 1.0f; }

// The spill reader would read this file back for the movie at the scale.
bool SpillFileServes(DiskCache& disk, const FrameID& key, float scale, std::uint64_t signature) {
  if (!disk.enabled()) return false;
  std::string file;
  {
    // The lock covers just the path lookup; opening and reading the file come after it is
    // released, so a slow disk does not hold the cache's mutex.
    std::lock_guard<std::mutex> lock(disk.mutex());
    file = disk.get_path(key);
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string head(SpillFormat::kMaxHeadBytes, '\0');
  ssize_t got = -1;
  // When fstat fails, got stays -1, so that case, a read error and an empty file all leave through
  // the same test below.
  if (::fstat(fd, &st) == 0) got = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  if (got <= 0) return false;
  head.resize(size_t(got));
  const std::optional<SpillFormat::Header> h = SpillFormat::ParseHeader(head, std::uint64_t(st.st_size));
  if (!h || !h->has_key || h->key != key) return false;
  if (!SameScale(h->scale, scale)) return false;
  // A source signature of 0 drops this last check; otherwise a spill file that carries another
  // signature is turned down.
  return signature == 0 || h->source_signature == signature;
}

// One worker's decoder and loop over one movie. Index 0 is the lead: it writes the status text,
// starts the extras and waits when there is nothing to do. Higher indexes are extras, which leave
// when they are not needed. The object keeps a reference to the shared state, so that state must
// outlive it.
class FillBody {
 public:
  FillBody(IntraFillShared& shared, const std::string& path, MemoryPool* pool, int index)
      : sh_(shared),
        path_(path),
        key_(NormalizePath(path)),
        name_(IntraPlayback::FileNameOf(path)),
        pool_(pool),
        index_(index) {}

  void Run() {
    OutOfMemory::GuardedThread = true;
    // Unmeasured smart clips decode at the scale in force on screen until the fit lands.
    scale_ = FillScale(ResolveClipScale(path_, true, false));
    if (!dec_.Open(path_, 1, scale_, g_hardware_decode_enabled.load())) {
      // Refused memory is no verdict on the file: relieved and opened again.
      if (dec_.fail_code == -12) throw std::bad_alloc();
      Status("open failed");
      return;
    }
    if (dec_.frame_count < 1) {
      Status("skipped: no frame count");
      return;
    }
    if (!dec_.intra_only) {
      // Extras leave a movie that is not intra-only to worker 0. After LongGopHeadFill the decoder
      // is asked again: the loop below runs just when it now reports intra_only and at least one
      // frame, and it is reopened first if it was left closed.
      if (index_ != 0) return;
      LongGopHeadFill(dec_, path_, scale_, pool_);
      if (!(dec_.intra_only && dec_.frame_count >= 1)) return;
      if (!dec_.IsOpen() && !dec_.Open(path_, 1, scale_, g_hardware_decode_enabled.load())) {
        Status("open failed");
        return;
      }
    }
    // Frame numbers are 32-bit from here on, so a larger count is cut to INT32_MAX.
    count_ = std::int32_t(std::min<std::int64_t>(dec_.frame_count, INT32_MAX));
    signature_ = SourceSignature(path_);
    if (index_ == 0) {
      LogMsg(FillWorkerLogLine(name_, 0, IntraPlayback::FillDecoderCount(BackgroundFillDetail::HardwareThreads(), false),
                               true, IntraPlayback::kFillStarted));
    }
    for (;;) {
      const int why = Turn();
      if (why >= 0) {
        LogMsg(FillWorkerLogLine(name_, index_, Decoders(), false, why));
        return;
      }
    }
  }

 private:
  static constexpr int kGoOn = -1;

  void Status(const std::string& text) {
    if (index_ == 0) SetBgFillStatus(key_, text);
  }

  // Uses playing_ as the latest turn read it, so the wanted number of decoders follows play
  // starting and stopping.
  int Decoders() const { return IntraPlayback::FillDecoderCount(BackgroundFillDetail::HardwareThreads(), playing_); }

  double Fps() const { return dec_.fps > 0 ? dec_.fps : 24.0; }

  // Bytes of one decoded picture at the current scale, 3 per pixel or 4 with alpha: 1920 x 1080
  // without alpha gives 6,220,800. Negative sizes count as 0.
  std::uint64_t FrameBytes() const {
    return std::uint64_t(std::max(dec_.out_width, 0)) * std::uint64_t(std::max(dec_.out_height, 0)) *
           (dec_.has_alpha ? 4u : 3u);
  }

  // A claim counts while its decode runs and until its hold time has passed, and just for the
  // current scale. After a change of scale the old claims therefore no longer block the frames.
  bool ClaimHolds(std::int32_t f, std::int64_t now) {
    std::lock_guard<std::mutex> lock(sh_.claims_mutex);
    auto it = sh_.claims.find(f);
    return it != sh_.claims.end() && SameScale(it->second.scale, scale_) &&
           (it->second.in_flight || it->second.hold_until_ms > now);
  }

  // Remembers which frames the disk serves at one scale, so a frame found once is not opened and
  // parsed on each search. Only hits are kept; a miss is looked up again. The file is read without
  // the claims lock, so another worker may switch the memo to a new scale meanwhile. That is why
  // the scale is compared again before the insert.
  bool OnDisk(std::int32_t f) {
    DiskCache* disk = g_disk_cache.load();
    if (!disk) return false;
    {
      std::lock_guard<std::mutex> lock(sh_.claims_mutex);
      if (!SameScale(sh_.disk_scale, scale_)) {
        sh_.on_disk.clear();
        sh_.disk_scale = scale_;
      }
      if (sh_.on_disk.count(f)) return true;
    }
    if (!SpillFileServes(*disk, FrameID(key_, f, 0), scale_, signature_)) return false;
    std::lock_guard<std::mutex> lock(sh_.claims_mutex);
    if (SameScale(sh_.disk_scale, scale_)) sh_.on_disk.insert(f);
    return true;
  }

  // True when the picker should pass over this frame. The tests run from cheap to costly, with the
  // disk last because it may open a file. A frame the cache stands refusing also counts as ready,
  // or the picker would keep choosing a frame that cannot be stored.
  bool Ready(RAMCache& cache, std::int32_t f, std::int64_t now) {
    if (ClaimHolds(f, now)) return true;
    const FrameID id(key_, f, 0);
    if (cache.stands_refused(id, scale_)) return true;
    if (cache.contains_at_scale(id, scale_)) return true;
    return OnDisk(f);
  }

  // The stricter test for playing at the soft limit: a copy on disk does not count, so a frame
  // that is merely spilled is still decoded for RAM.
  bool ClaimedOrInRam(RAMCache& cache, std::int32_t f, std::int64_t now) {
    return ClaimHolds(f, now) || cache.contains_at_scale(FrameID(key_, f, 0), scale_);
  }

  bool ClaimInFlightAtScale() {
    std::lock_guard<std::mutex> lock(sh_.claims_mutex);
    for (const auto& [f, e] : sh_.claims) {
      if (e.in_flight && SameScale(e.scale, scale_)) return true;
    }
    return false;
  }

  // One turn; kGoOn, or the why of the stop.
  int Turn() {
    // 1.
    if (!g_application_running.load() || sh_.stop.load()) return IntraPlayback::kFillEnded;
    const auto env = CurrentFillEnvironment();
    playing_ = g_is_playing_state.load();
    // 2.
    std::string path_a, path_b;
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      path_a = g_video_path;
      path_b = g_video_path_b;
    }
    const bool ab = FillEnv::AbMode(*env);
    const VideoFillPlace place = PlaceOfVideoFill(path_a, path_b, key_, ab && FillEnv::AbView(*env) != 0);
    // Leaving the screen clears the follow state, so a film that comes back has to earn it again
    // in step 7.
    if (!place.on_screen && index_ == 0) {
      sh_.playing_since_ms = -1;
      sh_.following.store(false);
    }
    // Extras exist for a film on screen. They also end when play starts or stops and the wanted
    // count drops to their index or below: with 2 decoders wanted, worker 2 leaves and worker 1
    // stays.
    if (index_ > 0 && (!place.on_screen || BackgroundFillDetail::HardwareThreads() < 3 || index_ >= Decoders())) {
      return IntraPlayback::kFilmLeftScreen;
    }
    // 3.
    if (!place.on_track_a && !place.on_track_b) {
      // A film on neither track goes on as a preload while the playlist holds it. Otherwise the
      // fill ends on the 25th such turn in a row, about 5 s at 200 ms each; a turn that finds the
      // film again starts the count from 0.
      if (FillEnv::PlaylistHoldsMovie(*env, path_)) {
        absent_turns_ = 0;
        Pause(40);
      } else {
        Pause(200);
        return ++absent_turns_ >= 25 ? IntraPlayback::kFillEnded : kGoOn;
      }
    } else {
      absent_turns_ = 0;
    }
    // 4.
    if (place.b_only && !ab) {
      Status("waiting: A/B compare is off");
      Pause(250);
      return kGoOn;
    }
    // 5.
    std::int32_t window = -1;
    // Local to the turn, so the slot is held through this turn's waits and decode and is given
    // back on every return. Off-screen fills thus compete again for each frame.
    OffScreenFillSlot slot;
    if (!place.on_screen) {
      bool paused = false, plays_next = false;
      if (!PreloadWindowFor(key_, window, paused, plays_next)) {
        Status("waiting: outside the preload window");
        Pause(300);
        return kGoOn;
      }
      if (paused) {
        Status("waiting: the user scrubs or draws");
        Pause(250);
        return kGoOn;
      }
      const bool scrubbing = FillEnv::Scrubbing(*env);
      const bool switching = FillEnv::ClipSwitchInFlight(*env);
      // The clip that plays next is exempt while the current one plays, since it must be ready in
      // time: with plays_next and playing_ true and no scrubbing, the second half is false and so
      // is watching. Scrubbing ends the exemption.
      const bool watching = ViewerIsWatching(playing_, scrubbing, g_streaming_seek_requested.load(),
                                             g_streaming_seek_requested_b.load()) &&
                            !(plays_next && playing_ && !scrubbing);
      if (switching || watching) {
        Status(switching ? "waiting: a clip switch is in flight" : "waiting: viewer is playing/scrubbing/seeking");
        Pause(250);
        return kGoOn;
      }
      if (!slot.Take()) {
        Status("waiting: no free off-screen fill slot");
        Pause(250);
        return kGoOn;
      }
    }
    // 7.
    const std::int64_t now = NowMs();
    RAMCache* cache = g_ram_cache_ptr.load();
    if (index_ == 0 && place.on_screen) {
      if (sh_.playing_since_ms < 0) sh_.playing_since_ms = now;
      // The fill counts as following once the frame at the playhead is in RAM at this scale, or
      // 250 ms after the film came on screen, so a frame that does not arrive cannot hold it back
      // for good. Until then no extras start and each decode is followed by a short pause.
      if (!sh_.following.load()) {
        const std::int32_t ph = place.b_only ? g_current_playhead_atomic_b.load() : g_current_playhead_atomic.load();
        if ((cache && cache->contains_at_scale(FrameID(key_, ph, 0), scale_)) || now - sh_.playing_since_ms >= 250) {
          sh_.following.store(true);
        }
      }
    }
    // 8.
    float memo = 0.0f;
    // Without a memoized scale the current one stays in force. On a change the decoder is reopened
    // and the turn ends, so the next turn works out sizes, limits and the frame for the new scale.
    // If the reopening fails, or no longer gives an intra-only stream with frames, this worker
    // stops.
    const float wanted = TryGetMemoizedClipScale(path_, memo) ? FillScale(memo) : scale_;
    if (!SameScale(wanted, scale_)) {
      if (!dec_.Open(path_, 1, wanted, g_hardware_decode_enabled.load()) || !dec_.intra_only) {
        return IntraPlayback::kNewTierFailed;
      }
      scale_ = wanted;
      count_ = std::int32_t(std::min<std::int64_t>(dec_.frame_count, INT32_MAX));
      if (count_ < 1) return IntraPlayback::kNewTierFailed;
      return kGoOn;
    }
    // 9.
    RefreshSystemCap(false);
    // 10.
    if (!cache) return IntraPlayback::kFillEnded;
    const std::uint64_t cache_max = cache->get_max_bytes();
    std::uint64_t set_max = 0;
    {
      std::lock_guard<std::mutex> lock(cache->mutex());
      set_max = cache->max_bytes_locked();
    }
    // The soft limit is the smaller of the system cap and 85% of the cache's maximum: with a 10 GB
    // maximum and a 12 GB cap it is 8.5 GB.
    const std::uint64_t soft = std::min(cache->system_cap(), std::uint64_t(0.85 * double(set_max)));
    const std::uint64_t used = cache->used_bytes();
    // The speculative share is not held against the limit, up to 10% of the maximum: with 8 GB
    // used, a 2 GB share and a 10 GB maximum, 1 GB is taken off and 7 GB count as held. Including
    // used in the minimum keeps the unsigned subtraction below from wrapping.
    const std::uint64_t speculative =
        std::min({g_speculative_share_bytes.load(), used, std::uint64_t(0.10 * double(cache_max))});
    std::uint64_t held = used - speculative;
    // For a film on screen that is not playing, reaching the limit changes the measure to the
    // on-screen bytes alone, so what RAM holds for other clips does not stop its fill.
    if (place.on_screen && !playing_ && held >= soft) held = cache->bytes_on_screen();
    // 11.
    if (!g_preload_all_to_ram.load()) {
      Status("waiting: preload to RAM is off");
      Pause(200);
      return kGoOn;
    }
    if ((place.on_track_a && !g_is_video.load()) || (place.b_only && !g_is_video_b.load())) {
      Status("waiting: its track holds no movie");
      Pause(200);
      return kGoOn;
    }
    // 12.
    const bool plays_on_a = place.on_track_a && playing_;
    const bool at_soft = held >= soft;
    if (at_soft) {
      // At the limit extras leave, except worker 1 while track A plays; then it and worker 0 go on
      // with the frames just ahead. In the other cases worker 0 stays and waits, since room may
      // come back, and logs the stop once until the film is next found complete.
      if (index_ > 0 && !(plays_on_a && index_ == 1)) return IntraPlayback::kSoftLimitReached;
      if (index_ == 0 && !plays_on_a) {
        Status("waiting: RAM soft limit reached");
        if (!soft_line_said_) {
          soft_line_said_ = true;
          LogMsg("[IntraFill] " + name_ + ": the RAM soft limit stops the fill at " +
                 std::to_string(cache->get_cached_frames(key_, 0).size()) + "/" + std::to_string(count_) +
                 " frames (the film does not fit at this tier)");
        }
        Pause(300);
        return kGoOn;
      }
    }
    // 13.
    const std::uint64_t frame_bytes = FrameBytes();
    // Decoded pictures wait in this queue outside the cache's own count, so decoding stops while
    // the queue is long instead of piling up memory.
    if (upload_queue.size_approx() >= IntraPlayback::UploadBackPressure(cache_max, frame_bytes)) {
      Pause(5);
      return kGoOn;
    }
    // 14.
    std::int32_t frame = -1;
    if (plays_on_a) {
      // While track A plays, the search is given a lead worked out from the frame rate and the
      // measured decode times, since a frame due too soon would arrive late. The average is passed
      // as 0 until a first picture has been timed. During a preroll hold the offset is 0, so
      // frames right at the playhead are taken too.
      const double fps = Fps();
      const std::int32_t lead =
          IntraPlayback::PlayingLead(fps, sh_.latency->P90(), sh_.latency_known.load() ? sh_.latency_avg_ms.load() : 0);
      g_intra_fill_lead_a.store(lead);
      const std::int32_t offset = g_intra_preroll_holds.load() ? 0 : lead;
      const std::int32_t playhead = g_current_playhead_atomic.load();
      const bool reverse = g_is_playing_reverse.load();
      const std::int32_t in = g_in_point.load();
      const std::int32_t out = FillEnv::OutPoint(*env);
      const bool loops = FillEnv::ShotLoopsAtEnd(*env);
      if (!at_soft) {
        frame = IntraPlayback::PlayingFillFrame(
            count_, playhead, reverse, loops, offset, [&](std::int32_t f) { return Ready(*cache, f, now); }, count_,
            in, out);
      } else {
        // At the soft limit the search covers just a window ahead of the playhead, because the
        // whole film does not fit. Finding nothing missing there ends an extra but makes worker 0
        // wait.
        const std::int32_t fit_window = IntraPlayback::DoesNotFitWindow(lead, fps, frame_bytes, cache_max);
        auto claimed_or_in_ram = [&](std::int32_t f) { return ClaimedOrInRam(*cache, f, now); };
        frame = IntraPlayback::PlayingFillFrame(count_, playhead, reverse, loops, offset, claimed_or_in_ram,
                                                fit_window, in, out);
        if (frame < 0) {
          if (index_ > 0) return IntraPlayback::kFilmInRam;
          // Looks a little past the window for the next missing frame, about a quarter of a second
          // because the wait below is at most 250 ms. At 24 fps that is 6 + 1 = 7 more frames.
          const std::int32_t beyond = IntraPlayback::PlayingFillFrame(
              count_, playhead, reverse, loops, fit_window, claimed_or_in_ram,
              fit_window + std::int32_t(std::ceil(0.25 * fps)) + 1, in, out);
          Status("waiting: the frames ahead are in RAM (the film does not fit)");
          int ms = 250;
          if (beyond >= 0) {
            const std::int32_t ahead = IntraPlayback::FramesAhead(count_, playhead, beyond, reverse, in, out);
            // Waits until that frame enters the window: at 24 fps with a window of 48 and the
            // frame 50 ahead, 50 - 48 + 1 = 3 frames, or 125 ms. The clamp keeps the loop from
            // spinning and from sleeping through a seek.
            ms = int(std::floor(std::max(0, ahead - fit_window + 1) * 1000.0 / fps));
            ms = std::clamp(ms, 10, 250);
          }
          Pause(ms);
          return kGoOn;
        }
      }
    } else {
      frame = IntraPlayback::CoarseToFineFrame(
          count_, [&](std::int32_t f) { return Ready(*cache, f, now); }, place.on_screen,
          place.on_screen ? -1 : window, Fps());
    }
    // 15.
    if (place.on_screen && place.b_only) {
      const std::uint64_t share = FillEnv::TrackBFitShareBytes(*env, path_, scale_);
      const std::uint64_t per_frame = share == 0 ? 0 : share / std::uint64_t(count_);
      const std::uint64_t clip_bytes = cache->bytes_of_clip(key_);
      const std::uint64_t fit = std::min(g_ram_fit_cap.load(),
                                         std::uint64_t(0.85f * float(g_cache_allowance_bytes.load())));
      std::uint64_t held_b = used - speculative;
      if (!playing_ && held_b >= fit - std::min(fit, per_frame)) held_b = cache->bytes_on_screen();
      if (held_b >= fit || held_b + per_frame > fit) {
        Status(SequenceLogic::TrackFillStateText(SequenceLogic::WaitingRamSoftLimit, 0));
        Pause(300);
        return kGoOn;
      }
      if (share != 0 && share < per_frame + clip_bytes) {
        Status(SequenceLogic::TrackFillStateText(SequenceLogic::WaitingTrackBShare, 0));
        Pause(300);
        return kGoOn;
      }
    }
    // 16.
    if (frame < 0) {
      // An extra stays while a decode at this scale is still in flight and ends otherwise. Worker
      // 0 does not end here: it looks again each second, because frames can leave RAM and the
      // scale can change.
      if (index_ > 0 && !ClaimInFlightAtScale()) return IntraPlayback::kFilmInRam;
      Status(cache->refuses_frames_of(key_) ? "waiting: the frames left rank below what RAM holds"
                                            : "complete at this proxy scale");
      soft_line_said_ = false;
      Pause(1000);
      return kGoOn;
    }
    // 17.
    if (index_ == 0 && sh_.following.load()) KeepIntraFillExtras(sh_, path_, pool_, place.on_screen, plays_on_a);
    if (cache->refused_now(FrameID(key_, frame, 0), scale_)) {
      Pause(5);
      return kGoOn;
    }
    Status("decoding frame " + std::to_string(frame));
    ClaimAndDecode(frame, place);
    return kGoOn;
  }

  // Takes the claim, decodes without holding the lock, then turns the claim into a timed hold. The
  // claim is tested again here because Turn chose the frame under an earlier lock, and another
  // worker may have taken it since.
  void ClaimAndDecode(std::int32_t f, const VideoFillPlace& place) {
    const std::int64_t claim_ms = NowMs();
    {
      std::lock_guard<std::mutex> lock(sh_.claims_mutex);
      auto it = sh_.claims.find(f);
      if (it != sh_.claims.end() && SameScale(it->second.scale, scale_) &&
          (it->second.in_flight || it->second.hold_until_ms > claim_ms)) {
        return;  // another decoder has it
      }
      // Expired claims are swept out on each new claim, so the map does not grow with the length
      // of the film. Claims in flight are kept.
      for (auto c = sh_.claims.begin(); c != sh_.claims.end();) {
        c = (!c->second.in_flight && c->second.hold_until_ms <= claim_ms) ? sh_.claims.erase(c) : std::next(c);
      }
      sh_.claims[f] = {scale_, true, 0};
    }
    bool pictured = false;
    const OutOfMemory::Outcome outcome = OutOfMemory::TryWithRelief(
        run_, f,
        [&] {
          const SeekOutcome seek = dec_.SeekToFrame(f, [] { return !g_application_running.load(); }, false);
          if (!seek) return false;
          int w = 0, h = 0, n = -1;
          if (!dec_.ReadNextPicture(picture_, w, h, n)) return false;
          ++OutOfMemory::ThreadProgress;
          g_video_fill_decodes.fetch_add(1);
          const std::int64_t end_ms = NowMs();
          // The picture is filed under n, the number the decoder reports, and not under the
          // requested f, so a seek that lands elsewhere does not mislabel it.
          Hand(n, w, h, float(end_ms - claim_ms), claim_ms, place);
          pictured = true;
          return true;
        },
        [&] { return dec_.fail_code == -12; },
        [&] { RelieveMemory("[IntraFill]", f, path_, g_shown_frame_bytes.load()); });
    {
      std::lock_guard<std::mutex> lock(sh_.claims_mutex);
      auto it = sh_.claims.find(f);
      if (it != sh_.claims.end() && SameScale(it->second.scale, scale_)) {
        it->second.in_flight = false;
        // The hold of 5 s starts after a success and a failure alike. After a success it covers
        // the time the picture spends in the queue before RAM holds it; after a failure it lets
        // the picker go on to other frames before this one is tried again.
        it->second.hold_until_ms = NowMs() + 5000;
      }
    }
    if (outcome == OutOfMemory::Outcome::skipped) {
      Status("memory refused: frame " + std::to_string(f) + " skipped");
      Pause(250);
      return;
    }
    if (!pictured) Status("decode failed at frame " + std::to_string(f));
    // Decoding runs without a break just for a film on screen that is being followed; other fills
    // leave 30 ms between frames for other work.
    if (!(place.on_screen && sh_.following.load())) Pause(30);
  }

  void Hand(int number, int w, int h, float decode_ms, std::int64_t claim_ms, const VideoFillPlace& place) {
    // A running average of decode times in whole milliseconds, a quarter new and three quarters
    // old: 40 ms followed by 80 ms gives (80 + 120) / 4 = 50. The first time is taken as it is,
    // since there is no earlier one to blend with.
    const std::int32_t avg = sh_.latency_known.exchange(true)
                                 ? std::int32_t((std::int64_t(decode_ms) + 3 * std::int64_t(sh_.latency_avg_ms.load())) / 4)
                                 : std::int32_t(decode_ms);
    sh_.latency_avg_ms.store(avg);
    SharedFrame fr = MakeFrame();
    fr->id = FrameID(key_, number, 0);
    fr->state = FrameData::kComplete;
    fr->gl_type = GlType::kUnsignedByte;
    fr->scale = scale_;
    fr->width = w;
    fr->height = h;
    fr->byte_count = std::uint64_t(w) * std::uint64_t(h) * (dec_.has_alpha ? 4u : 3u);
    fr->from_movie = true;
    fr->intra_only = true;
    fr->has_alpha = dec_.has_alpha;
    fr->from_track_b = place.b_only;
    fr->decode_ms = decode_ms;
    // The claim time and the latency record travel with the frame, so the time from claim to RAM
    // can be measured after this worker has let go of it.
    fr->aux_word = claim_ms;
    fr->aux_object = sh_.latency;
    fr->source_signature = signature_;
    fr->gpu_tag = GpuTag::kNone;
    fr->pixels = pool_->take_picture(picture_, true);
    upload_queue.push(fr);
  }

  IntraFillShared& sh_;
  const std::string path_;
  const std::string key_;
  const std::string name_;
  MemoryPool* pool_;
  const int index_;
  FFmpegDecoder dec_;
  PixelBuffer picture_;
  float scale_ = 1.0f;
  std::int32_t count_ = 0;
  std::uint64_t signature_ = 0;
  bool playing_ = false;
  int absent_turns_ = 0;
  bool soft_line_said_ = false;
  OutOfMemory::RefusalRun run_;
};

// Runs an extra worker until its body returns; after refused memory it frees some and starts over
// with a fresh body and decoder. Both counters were raised before the thread started and are
// lowered once here, on every way out of the loop.
void ExtraDecoderThread(IntraFillShared* sh, std::string path, int index) {
  while (g_application_running.load() && !sh->stop.load()) {
    try {
      sh->fill(index);
      break;
    } catch (const std::bad_alloc&) {
      RelieveMemory("[IntraFill]", -1, path, g_shown_frame_bytes.load());
      if (!g_application_running.load() || sh->stop.load()) break;
      Pause(250);
    }
  }
  sh->extras_running.fetch_sub(1);
  g_intra_fill_extras_running.fetch_sub(1);
}

void FinishFill(IntraFillShared& sh, const std::string& path) {
  // The stop flag must come before the joins, or an extra could go on for as long as the film has
  // frames. After the joins nothing else uses the shared state.
  sh.stop.store(true);
  for (std::thread& t : sh.extras) {
    if (t.joinable()) t.join();
  }
  sh.extras.clear();
  const std::string key = NormalizePath(path);
  {
    std::lock_guard<std::mutex> lock(g_bg_fill_mut);
    auto it = g_bg_fill_status.find(key);
    // Reasons that explain why a film was not filled stay as they are; other texts get the prefix,
    // as in "thread exited: complete at this proxy scale".
    if (it != g_bg_fill_status.end() && it->second.rfind("skipped", 0) != 0 && it->second != "open failed") {
      it->second = "thread exited: " + it->second;
    }
  }
  std::lock_guard<std::mutex> lock(g_coarse_fill_mut);
  // Released last, so a new fill for this path cannot start while extras of this one still run.
  g_coarse_fill_active_paths.erase(key);
}

void FillThread(std::string path, MemoryPool* pool) {
  std::unique_ptr<MemoryPool> own_pool;
  if (!pool) {
    own_pool = std::make_unique<MemoryPool>();
    pool = own_pool.get();
  }
  auto shared = std::make_unique<IntraFillShared>();
  shared->latency = std::make_shared<IntraPlayback::ClaimToRamLatency>();
  IntraFillShared* sh = shared.get();
  // Each call builds a new FillBody, so a retry after bad_alloc opens the movie again instead of
  // going on with a half-finished decoder. Extras call this same function with their own index.
  sh->fill = [sh, path, pool](int index) { FillBody(*sh, path, pool, index).Run(); };
  while (g_application_running.load()) {
    try {
      sh->fill(0);
      break;
    } catch (const std::bad_alloc&) {
      RelieveMemory("[IntraFill]", -1, path, g_shown_frame_bytes.load());
      Pause(250);
    }
  }
  FinishFill(*sh, path);
  shared.reset();
  g_movie_fills_alive.Leave();
}

}  // namespace

// Starts a new set of extras when none runs. A set that ended quickly is not replaced until 10 s
// after its start while playing on track A, or 2 s otherwise, so threads are not created turn
// after turn. Worker 0 calls this from its own thread, the same one that later joins them.
void KeepIntraFillExtras(IntraFillShared& sh, const std::string& path, MemoryPool* pool, bool on_screen,
                         bool playing_on_a) {
  (void)pool;  // the extras decode through the shared fill body, which holds the pool
  const unsigned hw = BackgroundFillDetail::HardwareThreads();
  if (!on_screen || hw <= 2) return;
  const int decoders = IntraPlayback::FillDecoderCount(hw, playing_on_a);
  if (decoders <= 1 || sh.extras_running.load() > 0) return;
  const auto now = std::chrono::steady_clock::now();
  const auto quiet = playing_on_a ? std::chrono::seconds(10) : std::chrono::seconds(2);
  if (sh.extras_ever_started && now - sh.extras_started < quiet) return;
  // No extra is running any more at this point, so these joins just collect threads that are about
  // to end or have ended.
  for (std::thread& t : sh.extras) {
    if (t.joinable()) t.join();
  }
  sh.extras.clear();
  sh.extras_started = now;
  sh.extras_ever_started = true;
  const std::string name = IntraPlayback::FileNameOf(path);
  for (int j = 1; j < decoders; ++j) {
    LogMsg(FillWorkerLogLine(name, j, decoders, true, IntraPlayback::kFilmOnScreen));
    // Counted before the thread starts, so its own decrement cannot come first. If the start
    // fails, the counts are taken back and the fill goes on with the extras it has.
    sh.extras_running.fetch_add(1);
    g_intra_fill_extras_running.fetch_add(1);
    try {
      sh.extras.push_back(ThreadNames::StartNamedThread("vp-video-cache", ExtraDecoderThread, &sh, path, j));
    } catch (...) {
      sh.extras_running.fetch_sub(1);
      g_intra_fill_extras_running.fetch_sub(1);
      break;
    }
  }
}

// Starts the fill for a path unless one is active; an empty path is ignored. The thread is
// detached, so a pool passed in must outlive the fill; with none, the fill makes its own.
void StartVideoCoarseToFineBackgroundCache(const std::string& path, MemoryPool* pool) {
  if (path.empty()) return;
  const std::string key = NormalizePath(path);
  {
    std::lock_guard<std::mutex> lock(g_coarse_fill_mut);
    if (!g_coarse_fill_active_paths.insert(key).second) return;
  }
  g_movie_fills_alive.Enter();
  try {
    ThreadNames::StartNamedThread("vp-video-cache", FillThread, path, pool).detach();
  } catch (...) {
    // No thread exists to clean up after a failed start, so the live count and the path are undone
    // here. A path left in the set would block every later start.
    g_movie_fills_alive.Leave();
    {
      std::lock_guard<std::mutex> lock(g_coarse_fill_mut);
      g_coarse_fill_active_paths.erase(key);
    }
    throw;
  }
}
