/*
 * Makes the thumbnail strip of an image sequence on a background thread, one job per clip, track
 * and layer. StartSequenceThumbnailPreGeneration fills a job, enters its key in g_generating_paths
 * and starts the thread; RunSequenceJob then waits for a slot, takes a copy of the row's grade and
 * walks the frames. Each picture comes from the RAM cache if it can, else from the file, is graded
 * and goes into the track's thumbnail queue for the UI. The job looks at the player's state again
 * before every frame, to stop, wait or slow down. Playlist rows are read under g_playlist.lock,
 * which is not held while decoding or grading.
 */
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "color/cpu_grade.h"
#include "color/input_space_detect.h"
#include "media/frame_queues.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "media/redraw.h"
#include "media/sequence_thumb_from_ram.h"
#include "media/source_signature.h"
#include "media/still_decode.h"
#include "playlist/playlist_manager.h"
#include "playlist/pregen_plan.h"
#include "playlist/strip_job_threads.h"
#include "playlist/strip_jobs_detail.h"
#include "playlist/pregen_slots.h"
#include "playlist/row_switch.h"
#include "playlist/strip_pregen.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_regrade.h"

// Guards g_generating_paths. A key stays in the set from the start request until its job has
// ended, which keeps a second job for the same strip from running beside it.
std::mutex g_pregen_mut;
std::set<std::string> g_generating_paths;

namespace SequenceLogic {
SequencePreGenCounters g_sequence_pregen_counters;
}

namespace {

std::mutex g_env_mut;
StripPreGenEnvironment g_env;
std::atomic<int32_t> g_jobs_alive{0};

using Clock = std::chrono::steady_clock;
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Hands out a copy so that the callbacks run without g_env_mut held; a slow callback cannot block
// the setter, and one that calls the setter cannot deadlock.
StripPreGenEnvironment Env() {
  std::lock_guard<std::mutex> lk(g_env_mut);
  return g_env;
}

bool Scrubbing() {
  const StripPreGenEnvironment e = Env();
  return e.scrubbing && e.scrubbing();
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Holds all that the thread needs from its caller. The shared file list stays alive through the
// job's own reference, and row is -1 for a track B clip that belongs to no playlist row.
struct SequencePreGenJob {
  SequenceLogic::SharedFrames files;
  int32_t track = 0;
  int32_t row = -1;
  std::string clip_path;
  std::string key;
  int32_t layer = 0;
  bool is_current = false;
  // Read once at the start and stamped on every picture of the job, so pictures queued late still
  // carry the value of their start.
  int64_t generation = 0;
  ThumbnailSource source;
};

// Reads the live state anew on each call, so the answer may change between two frames. On track A
// the row index alone proves nothing, as rows can move: the job owns its clip only while that row
// still has the clip's path. Track B has no row to lose and compares the first file of its store
// instead.
SequenceLogic::PreGenSituation ReadPreGenSituation(const SequencePreGenJob& job) {
  SequenceLogic::PreGenSituation s;
  s.app_running = g_application_running.load();
  s.started_current = job.is_current;
  const std::string clip = Slashes(job.clip_path);
  if (job.track == 0) {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const size_t n = g_playlist.size();
    s.owns_clip = job.row >= 0 && size_t(job.row) < n && NormalizePath(g_playlist[size_t(job.row)].path) == clip;
    const int32_t cur = g_current_playlist_idx.load();
    s.still_current = cur >= 0 && size_t(cur) < n && NormalizePath(g_playlist[size_t(cur)].path) == clip;
  } else {
    s.owns_clip = true;
    const std::string first = g_sequence_store_b.First();
    s.still_current = !first.empty() && NormalizePath(first) == NormalizePath(job.clip_path);
  }
  s.view_busy = g_hide_viewport_glitch.load() || g_playlist_transitioning.load();
  s.playing = g_is_playing_state.load() || Scrubbing();
  // The queue sizes are approximate while other threads use them, which is enough here: the result
  // only chooses how long to pause.
  s.decoders_busy = decode_queue.size_approx() + priority_decode_queue.size_approx() +
                        viewer_decode_queue.size_approx() >
                    0;
  return s;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void RunSequenceJob(SequencePreGenJob job) {
  using SequenceLogic::PreGenWanted;
  auto wanted = [&] { return PreGenWanted(ReadPreGenSituation(job)); };
  // Layer 0 waits 800 ms, the other layers 50 ms; the wait ends early when the application stops.
  stripdetail::SleepWhileRunning(job.layer == 0 ? 800 : 50);
  PlaylistItem item;
  bool from_snapshot = false;
  // The grade the strip is made with, taken as the slot is had.
  auto take_snapshot = [&] {
    // Runs through AcquirePreGenSlot, so the grade is as fresh as the slot and not as old as the
    // request. If the row is gone by then, from_snapshot stays false and the source is built from
    // the path alone.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (job.row >= 0 && size_t(job.row) < g_playlist.size()) {
      item = g_playlist.GradingSnapshot(size_t(job.row));
      from_snapshot = true;
    }
  };
  if (SequenceLogic::AcquirePreGenSlot(g_pregen_slots, job.key, wanted, take_snapshot)) {
    const int32_t n = int32_t(job.files->size());
    // Track B frames are looked up in the cache under "seq_b_" plus the first file, not under the
    // clip path; a wrong key would make every lookup miss.
    std::string ram_clip = job.track == 1 ? "seq_b_" + job.files->front() : job.clip_path;
    ThumbnailSource source = job.source;
    if (!from_snapshot) {
      item = PlaylistItem();
      item.path = job.clip_path;
      if (job.track == 0) source = ThumbnailSourceForPathWithoutItem(job.clip_path);
    } else if (job.track == 0) {
      source.color_space_resolved = item.thumbnail_space_resolved || item.color_space_user_set;
      source.apply_grade = true;
      source.grade = item.grading;
    }
    // A refusal for an unresolved colour space is only cured by the row (or
    // track B) learning its space: look again before the frame is retried.
    auto refresh_source = [&] {
      // Once the space is resolved, the source keeps its grade for the rest of the job; a later
      // change on the row is caught by the regrade check at the end.
      if (source.color_space_resolved) return;
      if (job.track == 1) {
        source.color_space_resolved = g_track_b_color_space_resolved.load();
      } else if (!from_snapshot) {
        source = ThumbnailSourceForPathWithoutItem(job.clip_path);
      } else {
        std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
        if (job.row >= 0 && size_t(job.row) < g_playlist.size()) {
          const PlaylistItem& r = g_playlist[size_t(job.row)];
          item.thumbnail_space_resolved = r.thumbnail_space_resolved;
          item.color_space_user_set = r.color_space_user_set;
          item.input_space_name = r.input_space_name;
          item.grading = r.grading;
          source.color_space_resolved = r.thumbnail_space_resolved || r.color_space_user_set;
          source.grade = r.grading;
        }
      }
    };
    const bool may_regrade = from_snapshot && job.track == 0;
    const int32_t step = PreGenPlan::EveryFrameStep(n);
    const StripPreGenEnvironment env = Env();
    bool end_reached = false, alpha_seen = true;
    uint64_t ram_count = 0, reduced = 0, disk = 0, pushed = 0;

    auto push = [&](int32_t frame, std::vector<float> raw, int32_t w, int32_t h, std::vector<uint8_t> px,
                    int32_t ow) {
      auto d = std::make_shared<ThumbnailData>();
      d->frame = frame;
      d->width = ow;
      d->height = h;
      d->pixels = std::move(px);
      d->raw_pixels = std::move(raw);
      d->raw_width = w;
      d->raw_height = h;
      d->pixel_type = 5121;
      d->row = job.row;
      d->path = job.clip_path;
      d->layer = job.layer;
      d->generation = job.generation;
      // The UI is woken once per eight pictures, not per picture.
      auto& q = job.track == 1 ? thumbnail_queue_b : thumbnail_queue;
      q.queue.enqueue(std::move(d));
      ++pushed;
      ++SequenceLogic::g_sequence_pregen_counters.pushed;
      if (pushed % 8 == 0) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
    };
    // Colour step on a copy; the raw picture goes along for regrades.
    auto finish = [&](int32_t i, std::vector<float> raw, int32_t w, int32_t h) {
      // The grading step may change these sizes, so it gets copies, and the raw picture keeps its
      // own w and h. A false return queues nothing and makes the loop try the same frame again.
      int32_t ow = w, oh = h;
      std::vector<uint8_t> out;
      if (!ProcessThumbnailPixels(raw, ow, oh, source, item, out)) return false;
      push(i, std::move(raw), w, h, std::move(out), ow);
      return true;
    };

    int32_t i = 0;
    while (i < n) {
      SequenceLogic::PreGenSituation s = ReadPreGenSituation(job);
      if (!PreGenWanted(s)) {
        LogMsg("[Thumbs] pre-generation stopped at frame " + std::to_string(i) + "/" + std::to_string(n) +
               " (clip moved on): " + job.key);
        break;
      }
      // The frame index is left alone here: the job waits for the view to settle and then goes on
      // with the same frame.
      if (s.view_busy) {
        SleepMs(40);
        continue;
      }
      // Playback and scrubbing only slow the job down; it still makes the frame after the pause.
      if (s.playing) SleepMs(100);
      const std::string& f = (*job.files)[size_t(i)];
      std::string lower = f;
      // The cast is needed because tolower is undefined for negative values, which a plain char
      // can hold in a non-ASCII path.
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      SequenceThumbFromRam::Facts facts;
      facts.exr_like = lower.find(".exr") != std::string::npos || lower.find(".kvfx") != std::string::npos ||
                       lower.find(".dpx") != std::string::npos;
      facts.scene_linear = IsSceneLinearSourcePath(f);
      facts.png_or_jpeg = EndsWith(lower, ".png") || EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg");
      const bool load_alpha = env.load_alpha ? env.load_alpha() : true;
      if (alpha_seen && !load_alpha) {
        // Frames in RAM were decoded without alpha; until a file shows it has none, read the file.
        facts.skip_ram = true;
        facts.signature = 0;
      } else {
        facts.signature = SourceSignature(f);
      }
      bool advance = true;
      RAMCache* cache = g_ram_cache_ptr.load();
      // Stays true when there is no cache or the cache gives no picture, so the file is the
      // fallback for both.
      bool disk_route = true;
      if (cache) {
        std::vector<float> floats;
        int w = 0, h = 0;
        float scale = 1.0f;
        const ThumbReadResult r = SequenceThumbFromRam::ReadThumbnail(*cache, FrameID(ram_clip, i, job.layer), facts,
                                                                      floats, w, h, &scale);
        if (r == ThumbReadResult::Read) {
          disk_route = false;
          if (finish(i, std::move(floats), w, h)) {
            ++ram_count;
            ++SequenceLogic::g_sequence_pregen_counters.from_ram;
            // Counts pictures made from a cached frame below full scale; the margin keeps a scale
            // that is 1 but for rounding out of the count.
            if (scale < 0.999f) ++reduced;
          } else {
            SleepMs(40);
            advance = false;
          }
        }
      }
      if (disk_route) {
        ++disk;
        ++SequenceLogic::g_sequence_pregen_counters.from_disk;
        if (facts.exr_like) {
          std::vector<uint8_t> buf;
          const DecodeResult d = DecodeImage(f, buf, job.layer, 0.1f, 16, true, false, nullptr);
          // Widened before the multiplication, as 50000 by 50000 pixels would already overflow a
          // 32-bit int.
          const long long px = (long long)d.width * d.height;
          const int comps = std::max(1, d.channels);
          // Bytes of one channel: a four-channel pixel of 8 bytes gives 2. A result of 0 fails the
          // test below, so that format is not read.
          const size_t sample = RgbaPixelBytes(uint32_t(d.gl_type)) / 4;
          // A short buffer is a failed decode, never read past its end.
          if (d.ok && d.width > 0 && d.height > 0 && sample > 0 && buf.size() >= size_t(px) * size_t(comps) * sample) {
            alpha_seen = d.has_alpha;
            // A file that fails to decode never gets here and leaves advance true, so the job
            // skips that frame and does not retry it for ever.
            std::vector<float> raw(size_t(px) * 4);
            for (long long p = 0; p < px; ++p) GetPixelRGBA(buf.data(), p, unsigned(d.gl_type), comps, &raw[size_t(p) * 4]);
            if (!finish(i, std::move(raw), d.width, d.height)) advance = false;
          }
        } else {
          int w = 0, h = 0, comps = 0;
          stbi_uc* data = stbi_load(f.c_str(), &w, &h, &comps, 4);
          if (data && w > 0 && h > 0) {
            // stb_image expands the pixels to four channels as asked but reports the file's own
            // count in comps, where 2 is grey with alpha and 4 is RGBA.
            alpha_seen = comps == 2 || comps == 4;
            // The picture is 160 wide and keeps its aspect: 1920 by 1080 gives 90 rows. The
            // minimum of 1 keeps a very wide, flat image from getting no rows.
            const int H = std::max(1, int(float(h) / float(w) * 160.0f));
            std::vector<float> raw(size_t(160) * H * 4);
            for (int y = 0; y < H; ++y) {
              // Takes the nearest source row, rounding down, so it stays inside the image: with
              // 1080 rows and H = 90 the last row, 89, reads row 1068.
              const long long sy = (long long)y * h / H;
              for (int x = 0; x < 160; ++x) {
                const long long sx = (long long)x * w / 160;
                const stbi_uc* p = data + (size_t(sy) * size_t(w) + size_t(sx)) * 4;
                float* o = &raw[(size_t(y) * 160 + size_t(x)) * 4];
                for (int c = 0; c < 4; ++c) o[c] = float(p[c]) / 255.0f;
              }
            }
            // The samples have been copied to raw, so the decoder's buffer can go before the
            // grading step.
            stbi_image_free(data);
            if (!finish(i, std::move(raw), 160, H)) advance = false;
          } else if (data) {
            stbi_image_free(data);
          }
        }
      }
      if (!advance) {
        // Not at once: a refused disk picture would be decoded again in a busy loop.
        if (disk_route) SleepMs(40);
        refresh_source();
        continue;
      }
      s = ReadPreGenSituation(job);
      SleepMs(s.view_busy || s.playing || s.decoders_busy ? 40 : 1);
      // Only a frame that was handled moves the index. A break leaves end_reached false, even if
      // most of the strip was made.
      i += step;
      if (i >= n) end_reached = true;
    }
    LogMsg("[Thumbs] pre-generation read " + std::to_string(ram_count) + " from RAM (" + std::to_string(reduced) +
           " at a reduced tier), " + std::to_string(disk) + " from disk: " + job.key);
    // Wakes the UI for the rest of the last batch: after 20 pictures it was woken at 8 and 16, and
    // 4 would otherwise lie in the queue until something else redraws.
    if (pushed > 0 && pushed % 8 != 0) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
    if (job.track == 0) {
      bool regrade = false;
      {
        std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
        if (job.row >= 0 && size_t(job.row) < g_playlist.size()) {
          PlaylistItem& r = g_playlist[size_t(job.row)];
          // The playlist may have been reordered during the job, so the path is checked before the
          // row at this index is marked or regraded.
          if (NormalizePath(r.path) == NormalizePath(job.clip_path)) {
            if (end_reached) r.pregenerated_layers[job.layer] = true;
            // Pictures made with the snapshot's grade are out of date if the user graded the row
            // meanwhile. A job that queued nothing has nothing to regrade.
            regrade = pushed > 0 && may_regrade && ThumbnailGradeDiffers(item.grading, r.grading);
          }
        }
      }
      // Asked for after the block above has released the playlist lock.
      if (regrade) RequestRowRegrade(job.row);
    }
    // Pairs with the successful acquire. The frame loop leaves by break and not by return, so that
    // the slot is given back.
    SequenceLogic::ReleasePreGenSlot(g_pregen_slots);
  }
  // Done even when no slot was had; a key left behind would block this strip from being started
  // again.
  std::lock_guard<std::mutex> lk(g_pregen_mut);
  g_generating_paths.erase(job.key);
}

}  // namespace

void SetStripPreGenEnvironment(StripPreGenEnvironment env) {
  std::lock_guard<std::mutex> lk(g_env_mut);
  g_env = std::move(env);
}

int32_t StripJobsAlive() { return g_jobs_alive.load(); }

namespace stripdetail {
void JobBegins() { ++g_jobs_alive; }
void JobEnds() { --g_jobs_alive; }
bool ScrubbingNow() { return Scrubbing(); }
// Sleeps in slices of at most 25 ms so that a long wait does not hold up the shutdown. The last
// slice is not shortened and may run slightly past the end.
void SleepWhileRunning(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (g_application_running.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 25)));
}
// Sets known to false when no callback is installed, so the caller can tell a default grade from a
// real one.
GradingParams TrackBGrade(bool* known) {
  const StripPreGenEnvironment e = Env();
  *known = bool(e.track_b_grade);
  return e.track_b_grade ? e.track_b_grade() : GradingParams();
}
}  // namespace stripdetail

void StartSequenceThumbnailPreGeneration(int32_t track, int32_t row, int32_t layer,
                                         const SequenceLogic::SharedFrames& files) {
  if (!files || files->empty()) return;
  SequencePreGenJob job;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const bool inside = row >= 0 && size_t(row) < g_playlist.size();
    // A track A job takes its clip path from the row and cannot start without one; track B uses
    // the first file and only loses the row index.
    if (track == 0 && !inside) return;
    job.row = inside ? row : -1;
    job.clip_path = track == 0 ? g_playlist[size_t(row)].path : files->front();
  }
  job.files = files;
  job.track = track;
  job.layer = layer;
  job.key = PreGenPlan::SequenceJobKey(job.clip_path, track, layer);
  {
    std::lock_guard<std::mutex> lk(g_pregen_mut);
    // Test and entry are one step under the lock, so of two requests for the same strip only one
    // goes on. From here on the key has to be erased by the job.
    if (!g_generating_paths.insert(job.key).second) return;
  }
  job.is_current = track == 1 || row == g_current_playlist_idx.load();
  LogMsg("[Thumbs] pre-generation started for track " + std::string(track == 1 ? "B" : "A") + " layer " +
         std::to_string(layer) + ": " + job.clip_path);
  job.generation = g_regrade_generation_b.load();
  if (track == 1) {
    const StripPreGenEnvironment env = Env();
    job.source.color_space_resolved = g_track_b_color_space_resolved.load();
    job.source.apply_grade = true;
    if (env.track_b_grade) job.source.grade = env.track_b_grade();
  }
  ++SequenceLogic::g_sequence_pregen_counters.started;
  // Counted before the thread exists, so StripJobsAlive cannot miss a job that has been started
  // but not yet scheduled.
  stripdetail::JobBegins();
  // The shared pointer keeps the lambda cheap to copy. The thread moves the job out of it, so the
  // lambda may run only once.
  auto shared = std::make_shared<SequencePreGenJob>(std::move(job));
  stripdetail::StartJobThread("vp-pregen-seq", [shared] {
    RunSequenceJob(std::move(*shared));
    stripdetail::JobEnds();
  });
}
