/*
 * Finds out facts about clips on detached threads: frame rate and count of movies, the frame list
 * of sequences, and the header values of pictures. StartClipProbe runs ClipProbeWorker, which
 * fills one result through ProbeInto, queues it in g_clip_probe_results and then signals
 * g_clip_probe_answered. KickSequenceListProbe is a separate path that puts a sequence's file list
 * into g_sequence_cache and queues no result. Both paths register one exit handler, which gives
 * running probes a short time to finish.
 */
#include "media/clip_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/core/app_state.h"
#include "app/core/path_checks.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/ffmpeg_decoder.h"
#include "media/image_library.h"
#include "media/picture_header.h"
#include "media/sequence_detect.h"

// Probe threads are detached and may still be finishing while the process
// ends, so what they touch is never destroyed.
RedrawLogic::WakingQueue<ClipProbeQueue, RedrawLogic::WakeReason::Cache>& g_clip_probe_results =
    *new RedrawLogic::WakingQueue<ClipProbeQueue, RedrawLogic::WakeReason::Cache>;
RedrawLogic::AnswerSignal& g_clip_probe_answered = *new RedrawLogic::AnswerSignal;

std::mutex& g_sequence_cache_mut = *new std::mutex;
std::unordered_map<std::string, std::vector<std::string>>& g_sequence_cache =
    *new std::unordered_map<std::string, std::vector<std::string>>;

namespace SequenceLogic {
namespace {

std::mutex& ProbeHookMutex() {
  static auto* m = new std::mutex;
  return *m;
}
MovieProbe& ProbeHook() {
  static auto* h = new MovieProbe;
  return *h;
}

// `opened` is set only once a video stream is found, so a file holding nothing but audio comes
// back like one that could not be opened. After a successful open, each way out closes the
// context.
MovieFacts ProbeWithLibavformat(const std::string& path) {
  MovieFacts facts;
  AVFormatContext* fmt = nullptr;
  if (!IsRegularMediaFile(path)) return facts;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return facts;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return facts;
  }
  int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) {
    AVStream* st = fmt->streams[v];
    // The average rate is preferred, with r_frame_rate standing in when it is unknown. 30000/1001
    // gives about 29.97; a rate without positive terms gives 0, which also rules out the estimate
    // from the duration below.
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    facts.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    int64_t frames = st->nb_frames;
    // Not the pictures an edit list hides: the same count the decoder gives.
    const int64_t shown = ShownPictureCount(st);
    if (shown >= 1) frames = shown;
    // Without a stored count, the frames are estimated from the stream's duration in its own time
    // base, or else from the container's in AV_TIME_BASE units. Ten seconds at 29.97 fps give
    // 299.7, rounded to 300; with neither duration known the count is 0.
    if (frames <= 0 && facts.fps > 0) {
      double seconds = 0.0;
      if (st->duration > 0) seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
      else if (fmt->duration > 0) seconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
      frames = static_cast<int64_t>(std::llround(seconds * facts.fps));
    }
    // Limited before the cast, so a huge count cannot wrap to a negative one.
    facts.frame_count = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    facts.opened = true;
  }
  avformat_close_input(&fmt);
  return facts;
}

bool EndsWithKvfx(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".kvfx";
}

// Never destroyed: a sequence listing still running when the process ends
// (a slow share outlasts the wait at exit) must not meet a destroyed set.
std::mutex& s_mut = *new std::mutex;
std::set<std::string>& s_probing = *new std::set<std::string>;

}  // namespace

void SetMovieProbe(MovieProbe probe) {
  std::lock_guard<std::mutex> lock(ProbeHookMutex());
  ProbeHook() = std::move(probe);
}

MovieFacts ProbeMovie(const std::string& path) {
  // The hook is copied under the lock and called after it is released, so a slow probe holds up
  // neither SetMovieProbe nor other probes. An empty hook means libavformat.
  MovieProbe hook;
  {
    std::lock_guard<std::mutex> lock(ProbeHookMutex());
    hook = ProbeHook();
  }
  return hook ? hook(path) : ProbeWithLibavformat(path);
}

static void ProbeInto(const ClipProbeRequest& request, ClipProbeResult& result);

void ClipProbeWorker(ClipProbeRequest request) {
  ClipProbeResult result;
  // Copied before ProbeInto can throw, so a result cut short still says which request it answers.
  result.generation = request.generation;
  result.row = request.row;
  result.path = request.path;
  result.is_movie = request.is_movie;
  result.facts_probed = request.probe_facts;

  try {
    ProbeInto(request, result);
  } catch (const std::exception& e) {
    // Every started probe answers; what was found so far goes with it.
    LogMsg(std::string("[ClipProbe] probe of ") + request.path + " stopped: " + e.what());
  }
  // Queued before the signal, so that a thread woken by it does not look before the result is
  // there.
  g_clip_probe_results.push(std::move(result));
  g_clip_probe_answered.Notify();
}

static void ProbeInto(const ClipProbeRequest& request, ClipProbeResult& result) {
  // Listing comes first because both later steps reuse it: the frame count is its size, and the
  // picture header may come from its first file.
  if (request.detect_sequence && !request.is_movie) {
    result.frames = DetectSequence(request.path);
    result.sequence_detected = true;
  }
  if (request.probe_facts) {
    if (request.is_movie) {
      MovieFacts facts = ProbeMovie(request.path);
      result.facts_ok = facts.opened;
      result.frame_count = facts.frame_count;
      result.fps = facts.fps;
    } else {
      result.facts_ok = true;
      // Lists the files here only if the step above did not. A sequence of 120 files gives 120
      // frames and skips the rotation lookup, which is made for a single still alone.
      size_t count = result.sequence_detected ? result.frames.size() : DetectSequence(request.path).size();
      result.frame_count = static_cast<int32_t>(count);
      if (count == 1) result.quarter_turns = ::StillQuarterTurnsOfFile(request.path);
    }
  }
  if (request.read_picture_spec && !request.is_movie) {
    // An empty listing falls back to the requested path, so front() is never called on an empty
    // vector.
    const std::string& file = request.spec_from_first_frame && result.sequence_detected && !result.frames.empty()
                                  ? result.frames.front()
                                  : request.path;
    SimulateSlowShareProbe();
    if (!EndsWithKvfx(file) && IsRegularMediaFile(file)) {
      const ImageLibrary::Calls* lib = ImageLibrary::Get();
      const ImageLibrary::Header spec = lib ? lib->read_header(file) : ImageLibrary::Header{};
      if (spec.opened) {
        result.spec_read = true;
        result.pixel_aspect = spec.pixel_aspect;
        result.x_resolution = spec.x_resolution;
        result.y_resolution = spec.y_resolution;
      }
    }
  }
}

namespace {

std::atomic<int>& ClipProbesRunning() {
  static auto* running = new std::atomic<int>(0);
  return *running;
}

// Probes are detached: a process that ends while one still reads a file
// would tear the image libraries down under it, so the end waits a little.
void WaitForProbesAtExit() {
  // The deadline keeps a probe stuck on a slow share from blocking the exit for good; within it,
  // both kinds of probe must reach zero.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((ClipProbesRunning().load() > 0 || SequenceListProbesInFlight() > 0) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void WaitForProbesWhenTheProcessEnds() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(WaitForProbesAtExit); });
}

}  // namespace

void StartClipProbe(ClipProbeRequest request) {
  WaitForProbesWhenTheProcessEnds();
  // Counted before the thread exists, so the exit wait cannot miss a probe that is just starting.
  // The thread takes the count back after its result is queued, the catch when no thread could be
  // started.
  ClipProbesRunning().fetch_add(1);
  try {
    ThreadNames::StartNamedThread(
        "vp-clip-probe",
        [](ClipProbeRequest r) {
          ClipProbeWorker(std::move(r));
          ClipProbesRunning().fetch_sub(1);
        },
        std::move(request))
        .detach();
  } catch (...) {
    ClipProbesRunning().fetch_sub(1);
    throw;
  }
}

void KickSequenceListProbe(const std::string& clip_path) {
  WaitForProbesWhenTheProcessEnds();
  {
    std::lock_guard<std::mutex> lock(s_mut);
    if (!s_probing.insert(clip_path).second) return;  // one is running
  }
  ThreadNames::StartNamedThread(
      "vp-seq-probe",
      [](std::string path) {
        // Once the application is stopping the listing is skipped, but the path is still erased
        // below, which the exit wait depends on.
        if (g_application_running.load()) {
          try {
            std::vector<std::string> frames = DetectSequence(path);
            std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
            g_sequence_cache.try_emplace(path, std::move(frames));  // the first entry stays
          } catch (const std::exception& e) {
            LogMsg(std::string("[ClipProbe] sequence list of ") + path + " not made: " + e.what());
          }
        }
        // The list is in the cache before the path leaves s_probing. The cache lock has ended with
        // the try block, so the two mutexes are never held together here.
        std::lock_guard<std::mutex> lock(s_mut);
        s_probing.erase(path);
      },
      clip_path)
      .detach();
}

size_t SequenceListProbesInFlight() {
  std::lock_guard<std::mutex> lock(s_mut);
  return s_probing.size();
}

}  // namespace SequenceLogic
