/*
 * Fills the contact sheet's cells with small graded pictures made by background workers.
 * ContactSheetPrepareCell records what a cell needs in its ring, ServiceContactSheetRings turns
 * the rings into jobs, and workers pick frames, produce pixels and queue results that a later
 * service call uploads as textures. The mutex in g_csp guards the jobs, the claims and the number
 * of active workers; the rings have no lock and belong to the drawing thread. A generation number
 * ties each result to the settings it was made for, so cells must be prepared before each service
 * call and outdated pictures are dropped.
 */
#include "app/essential/contact_sheet.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include <sched.h>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "app/routes/thumbnail_gl.h"
#include "color/cpu_grade.h"
#include "media/ffmpeg_decoder.h"
#include "media/frame_data.h"
#include "media/frame_numbers.h"
#include "media/media_kind.h"
#include "media/memory_ceiling.h"
#include "media/ram_cache.h"
#include "render/gl_ext.h"
#include "media/redraw.h"
#include "media/sequence_detect.h"
#include "media/still_decode.h"
#include "playlist/media_identity.h"

bool g_show_contact_sheet = false;
float g_cs_card_base_w = 220.0f;
bool g_cs_show_labels = true;
bool g_cs_show_status_tags = true;
bool g_cs_reflow_grid = false;
bool g_cs_layout_clean = false;
float g_cs_zoom = 1.0f;
float g_cs_pan[2] = {0.0f, 0.0f};
std::map<std::string, std::pair<float, float>> g_cs_positions;
int g_cs_selected_idx = -1;
std::set<int> g_cs_selected_indices;
float g_cs_ipc_zoom = -1.0f;
float g_cs_ipc_window_size[2] = {1600.0f, 900.0f};
int g_cs_ipc_place_frames = 0;
double g_cs_counters_t0 = 0.0;
int g_cs_counters_ui0 = 0;
int g_cs_color_popup_item_idx = -1;
bool g_cs_temporal_mode = false;
int g_cs_storyboard_mode = 0;
int g_cs_temporal_slices = 3;
int g_cs_automatch_ref_idx = 0;
bool g_cs_automatch_copy_only = false;

ContactSheetProducerState g_csp;
ContactSheetTrace g_cs_trace;
std::map<std::string, ContactSheetRing> g_cs_rings;

namespace {

std::vector<std::thread> g_workers;
std::atomic<bool> g_stop{false};
// Shared by all rings rather than kept in each one, so a ring erased and created again gets a new
// number and cannot accept results made for its predecessor.
std::uint64_t g_cs_ring_generation = 0;

// A movie decoder kept open between jobs. `next` is the frame the decoder would read without
// seeking; -1 after an error makes the following request seek.
struct WorkerDecoder {
  std::unique_ptr<FFmpegDecoder> dec;
  float tier = 0;
  int next = -1;
};

// The files of an image sequence. missing[i] is the gap in the numbering just before file i, and
// `count` is the frame count the listing was made for, so a changed count triggers a new listing.
struct WorkerListing {
  std::vector<std::string> files;
  std::vector<int> missing;
  int count = -1;
};

bool Running() { return !g_stop.load() && g_application_running.load(); }

// Nearest sampling of pixel centres into float RGBA.
std::vector<float> Resample(const void* src, int sw, int sh, unsigned gl_type, int channels, int tw, int th) {
  std::vector<float> out(std::size_t(tw) * std::size_t(th) * 4);
  for (int y = 0; y < th; ++y) {
    // Maps the centre of the target row to a source row in 64-bit arithmetic. From 1080 rows to
    // 270, y = 0 gives 1080 / 540 = row 2 and y = 1 gives 3240 / 540 = row 6.
    const int sy = std::min(sh - 1, static_cast<int>((2LL * y + 1) * sh / (2LL * th)));
    for (int x = 0; x < tw; ++x) {
      const int sx = std::min(sw - 1, static_cast<int>((2LL * x + 1) * sw / (2LL * tw)));
      float p[4] = {0, 0, 0, 1};
      GetPixelRGBA(src, static_cast<long long>(sy) * sw + sx, gl_type, channels, p);
      if (channels < 4) p[3] = 1.0f;
      std::memcpy(&out[(std::size_t(y) * tw + x) * 4], p, sizeof p);
    }
  }
  return out;
}

// The frame as the RAM cache holds it (directly or through the clip's
// alternate key), taken by reference: plain pixels with enough bytes only.
bool FrameFromRam(const std::string& path, int frame, SharedPixels& px, int& w, int& h, unsigned& gl_type,
                  int& channels) {
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache) return false;
  // Held for the whole lookup, because the entry pointers and the alias table belong to the cache
  // and may change once it is released.
  std::lock_guard<std::mutex> lk(cache->mutex());
  const FrameID id(path, frame, 0);
  const RAMCache::CacheEntry* e = cache->find_locked(id);
  if (!e || !e->frame) {
    const auto& aliases = cache->aliases_locked();
    const auto it = aliases.find(id.path);
    if (it != aliases.end()) e = cache->find_locked(FrameID(it->second, frame, 0));
  }
  if (!e || !e->frame) return false;
  const FrameData& f = *e->frame;
  if (f.state != FrameData::kComplete || !f.pixels || f.placeholder || f.gpu_tag != 0 || f.width < 1 || f.height < 1)
    return false;
  // Movies are cached as RGB bytes unless they carry alpha; float pictures as RGBA.
  const bool is_float = f.gl_type == GlType::kFloat || f.gl_type == GlType::kHalfFloat;
  const int ch = is_float || f.has_alpha ? 4 : 3;
  const std::size_t bytes = f.gl_type == GlType::kFloat ? 4 : f.gl_type == GlType::kHalfFloat ? 2 : 1;
  // The buffer must cover the stated size: 1920 x 1080 RGB bytes need 6,220,800. Resample indexes
  // by width and height alone and would otherwise read past the end.
  if (f.pixels->size() < std::size_t(f.width) * std::size_t(f.height) * ch * bytes) return false;
  // The shared handle keeps the pixels alive after the lock is gone, so the caller can resample
  // without holding up the cache.
  px = f.pixels;
  w = f.width;
  h = f.height;
  gl_type = f.gl_type;
  channels = ch;
  return true;
}

// The picture of (job, frame), or a failed or facts-only result.
ContactSheetCellResult Produce(const ContactSheetCellJob& job, int frame, std::map<std::string, WorkerDecoder>& decoders,
                               std::map<std::string, WorkerListing>& listings) {
  ContactSheetCellResult r;
  r.key = job.key;
  r.generation = job.generation;
  r.frame = frame;
  std::vector<std::uint8_t> px;
  int sw = 0, sh = 0, channels = 4;
  unsigned gl_type = 0x1401;  // bytes
  // The RAM cache first: a frame the player already holds is not decoded again.
  SharedPixels ram_px;
  const bool want_ram = !job.facts_only && job.target_w > 0 && job.target_h > 0;
  if (job.is_movie && want_ram && FrameFromRam(job.path, frame, ram_px, sw, sh, gl_type, channels)) {
    r.from_ram = true;
  } else if (job.is_movie) {
    // Caps the open decoders of one worker at 16. A new clip beyond that closes them all, and the
    // clips still wanted are opened again on demand.
    if (decoders.size() >= 16 && !decoders.count(job.key)) decoders.clear();
    WorkerDecoder& d = decoders[job.key];
    const float tier = job.facts_only ? 1.0f : job.tier;
    // The tier is fixed when the decoder opens, so another tier needs a fresh one. The small
    // tolerance keeps float rounding from forcing that.
    if (!d.dec || std::fabs(d.tier - tier) > 0.001f) {
      d.dec = std::make_unique<FFmpegDecoder>();
      d.next = -1;
      if (!d.dec->Open(job.path, 1, tier, false)) {
        // Dropping the entry makes the next attempt open the file again instead of using a decoder
        // that failed to open.
        decoders.erase(job.key);
        r.failed = true;
        return r;
      }
      d.tier = tier;
      d.next = 0;
    }
    // Opening the movie already yields its size, so a facts-only job ends here without decoding a
    // frame.
    if (job.facts_only) {
      r.has_facts = true;
      r.no_picture = true;
      r.source_w = d.dec->source_width;
      r.source_h = d.dec->source_height;
      return r;
    }
    // Consecutive frames skip the seek: after frame 41, `next` is 42 and a request for 42 simply
    // reads on. Any other frame seeks first.
    if (frame != d.next && !d.dec->SeekToFrame(frame, [] { return !Running(); }, false)) {
      d.next = -1;
      r.failed = true;
      return r;
    }
    int number = 0;
    if (!d.dec->ReadNextFrame(px, sw, sh, number) || sw < 1 || sh < 1) {
      d.next = -1;
      r.failed = true;
      return r;
    }
    d.next = frame + 1;
    channels = d.dec->has_alpha ? 4 : 3;
  } else {
    WorkerListing& l = listings[job.key];
    // The directory is listed again only when the frame count differs from the last listing or
    // that listing was empty, not for each frame.
    if (l.count != job.frame_count || l.files.empty()) {
      l.files = DetectSequence(job.path);
      l.missing.assign(l.files.size(), 0);
      long long prev = -1;
      for (std::size_t i = 0; i < l.files.size(); ++i) {
        const std::string digits = FrameNumberDigitsOfPath(l.files[i]);
        long long n = -1;
        if (!digits.empty() && digits.size() < 10) n = std::stoll(digits);
        // Files numbered 1001, 1002, 1005 give gaps 0, 0 and 5 - 2 - 1 = 2. A file without a
        // usable number leaves `prev` as it was.
        if (prev >= 0 && n > prev + 1) l.missing[i] = static_cast<int>(n - prev - 1);
        if (n >= 0) prev = n;
      }
      l.count = job.frame_count;
    }
    if (frame < 0 || frame >= static_cast<int>(l.files.size())) {
      r.failed = true;
      return r;
    }
    const std::string& file = l.files[static_cast<std::size_t>(frame)];
    const std::string digits = FrameNumberDigitsOfPath(file);
    // At most nine digits are converted, so the value fits an int and std::stoi cannot throw for
    // overflow.
    if (!digits.empty() && digits.size() < 10) r.file_frame = std::stoi(digits);
    r.missing_before = l.missing[static_cast<std::size_t>(frame)];
    if (want_ram && FrameFromRam(job.path, frame, ram_px, sw, sh, gl_type, channels)) {
      r.from_ram = true;
    } else {
      const DecodeResult dr =
          DecodeImage(file, px, 0, job.facts_only ? 0.125f : job.tier, 32, true, false, nullptr);
      if (!dr.ok || dr.width < 1 || dr.height < 1) {
        r.failed = true;
        return r;
      }
      if (job.facts_only) {
        r.has_facts = true;
        r.no_picture = true;
        // Decoded at an eighth: the header's size is eight times it, near enough for a tier.
        r.source_w = dr.width * 8;
        r.source_h = dr.height * 8;
        return r;
      }
      sw = dr.width;
      sh = dr.height;
      channels = dr.channels < 1 ? 4 : dr.channels;
      gl_type = static_cast<unsigned>(dr.gl_type);
      // RgbaPixelBytes counts four channels, hence the division by 4 after multiplying by the real
      // channel count. A buffer too short for Resample is reported as a failure.
      if (channels > 4 || px.size() < std::size_t(sw) * sh * channels * RgbaPixelBytes(gl_type) / 4) {
        r.failed = true;
        return r;
      }
    }
  }
  const int tw = std::max(1, job.target_w), th = std::max(1, job.target_h);
  std::vector<float> f = Resample(r.from_ram ? static_cast<const void*>(ram_px->data()) : px.data(), sw, sh, gl_type,
                                  channels, tw, th);
  std::int32_t w = tw, h = th;
  std::vector<std::uint8_t> out;
  // A private copy: job.grade points to a const snapshot that the ring and other jobs share.
  PlaylistItem snapshot = job.grade ? *job.grade : PlaylistItem{};
  // w and h go in as the target size and are read back afterwards, so the result carries the size
  // the processing left in them.
  if (!ProcessThumbnailPixels(std::move(f), w, h, job.source, snapshot, out) || out.empty()) {
    r.no_picture = true;
    return r;
  }
  r.width = w;
  r.height = h;
  r.pixels = std::move(out);
  return r;
}

void WorkerBody() {
  // Taken once per thread, so a worker keeps its rank when WorkerThread runs the body again. The
  // decoders and listings below belong to this one run and need no lock.
  thread_local int rank = -1;
  if (rank < 0) rank = g_csp.rank_counter.fetch_add(1);
  std::map<std::string, WorkerDecoder> decoders;
  std::map<std::string, WorkerListing> listings;
  while (Running()) {
    std::unique_lock<std::mutex> lk(g_csp.mut);
    // Workers ranked at or above active_workers are parked: with 2 active, ranks 0 and 1 work. The
    // timeout lets a parked worker notice a shutdown even without a notification.
    if (rank >= g_csp.active_workers) {
      g_csp.cv.wait_for(lk, std::chrono::milliseconds(500),
                        [&] { return rank < g_csp.active_workers || !Running(); });
      if (rank >= g_csp.active_workers) continue;
    }
    std::vector<std::vector<int>> wanted;
    wanted.reserve(g_csp.jobs.size());
    for (const ContactSheetCellJob& j : g_csp.jobs) wanted.push_back(j.wanted);
    std::set<std::pair<int, int>> claimed;
    // Claims are stored by key, generation and frame, but CsPickJob works with positions in the
    // job list. A claim from an older generation does not match, so the frame can be made again
    // with the new settings.
    for (std::size_t b = 0; b < g_csp.jobs.size(); ++b)
      for (int f : g_csp.jobs[b].wanted)
        if (g_csp.claimed.count({g_csp.jobs[b].key, g_csp.jobs[b].generation, f})) claimed.insert({int(b), f});
    const auto [batch, frame] = CsPickJob(wanted, claimed);
    if (batch < 0) {
      // New jobs notify; the timeout only guards a missed one.
      g_csp.cv.wait_for(lk, std::chrono::milliseconds(250));
      continue;
    }
    // Copied because the drawing thread may replace the whole job list as soon as the lock is
    // released.
    const ContactSheetCellJob job = g_csp.jobs[static_cast<std::size_t>(batch)];
    // Claimed before unlocking, so no other worker picks the same frame. The claim lasts until the
    // service call takes the result from the queue.
    g_csp.claimed.insert({job.key, job.generation, frame});
    lk.unlock();
    ContactSheetCellResult r = Produce(job, frame, decoders, listings);
    if (r.failed) g_csp.failed.fetch_add(1);
    else if (!r.no_picture) (r.from_ram ? g_csp.from_ram : g_csp.decoded).fetch_add(1);
    g_csp.results.enqueue(std::move(r));
    // Requested after the result is queued, so the interface wakes to find it there.
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
  }
}

void WorkerThread() {
  while (Running()) {
    // A true return ends the thread; otherwise the body starts again after a pause, which keeps a
    // repeated failure from spinning.
    if (RunWorkerGuarded("[ContactSheet]", WorkerBody)) break;
    if (!Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// FNV-1a, chained: the returned hash is passed in as `h` for the next field.
std::uint64_t Fnv(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

int ContactSheetProcessorsOnce();
int Processors() {
  static const int n = ContactSheetProcessorsOnce();
  return n;
}

void DeleteRingTextures(ContactSheetRing& ring) {
  for (ContactSheetSlot& s : ring.slots) {
    if (s.texture) DeleteThumbnailTexture(s.texture);
    s = ContactSheetSlot{};
  }
}

// Chooses a slot in this order: the one already holding the frame, an empty one, then the farthest
// one if the new frame is nearer to the centre. Reusing the matching slot keeps a frame from
// occupying two.
void Upload(ContactSheetRing& ring, ContactSheetCellResult& r, bool from_ram) {
  ContactSheetSlot* slot = nullptr;
  for (ContactSheetSlot& s : ring.slots)
    if (s.frame == r.frame) slot = &s;
  if (!slot)
    for (ContactSheetSlot& s : ring.slots)
      if (s.frame < 0) {
        slot = &s;
        break;
      }
  if (!slot) {
    // The slot farthest ahead of the centre gives way to a nearer frame.
    auto ahead = [&](int f) {
      // Distance going forward around the loop. With 100 frames and centre 95, frame 2 is 7 ahead,
      // while frame 94 is 99 ahead, so the frame just passed is the first to go.
      const long long c = ring.frame_count;
      return c > 0 ? ((c + (f - ring.centre) % c) % c) : static_cast<long long>(f) - ring.centre;
    };
    // Scrubbing can turn either way, so distance counts on both sides of the centre. The slot of
    // the last drawn frame is spared, which keeps a picture to show while nearer ones arrive.
    if (ring.scrub) {
      ContactSheetSlot* far = nullptr;
      for (ContactSheetSlot& s : ring.slots) {
        if (s.frame == ring.last_frame) continue;
        if (!far || std::abs(s.frame - ring.centre) > std::abs(far->frame - ring.centre)) far = &s;
      }
      if (far && std::abs(r.frame - ring.centre) < std::abs(far->frame - ring.centre)) slot = far;
    } else {
      ContactSheetSlot* far = nullptr;
      for (ContactSheetSlot& s : ring.slots)
        if (!far || ahead(s.frame) > ahead(far->frame)) far = &s;
      if (far && ahead(r.frame) < ahead(far->frame)) slot = far;
    }
  }
  // The new frame is no nearer than those held, so its picture is dropped.
  if (!slot) return;
  // An equal size reuses the texture and keeps its id; another size needs a new texture.
  if (slot->texture && slot->tex_w == r.width && slot->tex_h == r.height) {
    RefillThumbnailTexture(slot->texture, r.width, r.height, r.pixels.data());
  } else {
    if (slot->texture) DeleteThumbnailTexture(slot->texture);
    slot->texture = MakeThumbnailTexture(r.width, r.height, r.pixels.data());
  }
  if (!slot->texture) return;
  slot->tex_w = r.width;
  slot->tex_h = r.height;
  slot->frame = r.frame;
  slot->file_frame = r.file_frame;
  slot->missing_before = r.missing_before;
  // Lets ContactSheetCountDraw recognise a refilled texture, whose id stays the same while its
  // picture changes.
  slot->ordinal = ring.next_ordinal++;
  ++(from_ram ? ring.uploads_ram : ring.uploads_decoded);
}

int ContactSheetProcessorsOnce() { return std::max(1, ContactSheetProcessorsForThisProcess()); }

}  // namespace

// Asks for the affinity mask first, so a process confined to a few processors does not count the
// whole machine. The fallback can return 0, which ContactSheetProcessorsOnce raises to 1.
int ContactSheetProcessorsForThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

std::string NormalizedClipKey(const std::string& path) { return NormalizeClipKey(path); }

void StartContactSheetWorkers(int count) {
  g_csp.workers = std::max(0, count);
  for (int i = 0; i < g_csp.workers; ++i)
    g_workers.push_back(ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-csheet", i), WorkerThread));
}

// Final for the process: g_stop is not cleared again, so workers started later would end at once.
// The flag is set before the notification so that woken workers see it, and the join waits for any
// frame still being produced.
void StopContactSheetWorkers() {
  g_stop.store(true);
  {
    std::lock_guard<std::mutex> lk(g_csp.mut);
    g_csp.jobs.clear();
  }
  g_csp.cv.notify_all();
  for (std::thread& t : g_workers)
    if (t.joinable()) t.join();
  g_workers.clear();
}

// An eighth of the ring budget, between 32 and 256 MiB: 1 GiB gives 128 MiB, and 2 GiB or more
// gives 256. Below 256 MiB the result stays at 32.
std::uint64_t ContactSheetBudgetBytes() {
  const std::uint64_t ring = g_vram_ring_budget_bytes.load();
  if (ring < 256ull << 20) return 32ull << 20;
  return std::min<std::uint64_t>(ring / 8, 256ull << 20);
}

// Called for each cell to be drawn; a.row must not be null. The returned reference holds until the
// service call erases the ring after five seconds without use.
ContactSheetRing& ContactSheetPrepareCell(const CsPrepareArgs& a) {
  const PlaylistItem& row = *a.row;
  const std::string key = NormalizeClipKey(row.path);
  ContactSheetRing& ring = g_cs_rings[key];
  ring.prepared = true;
  ring.last_used = glfwGetTime();
  ring.card_index = a.card_index;
  ring.path = row.path;
  ring.is_movie = row.is_video;
  const std::size_t slash = row.path.find_last_of('/');
  ring.label = ContactSheetCellLabel(slash == std::string::npos ? row.path : row.path.substr(slash + 1),
                                     row.version_tag, row.is_video, row.x_tracking.shot_name, "");
  float tier = 0;
  int tw = 0, th = 0;
  // Until the source size is known, tier and target stay 0 and the service call asks for facts
  // alone. Once it arrives, the next preparation gets a real tier, and with it a new digest and
  // generation.
  if (ring.source_w > 0 && ring.source_h > 0) {
    // The tighter side decides: 1920 x 1080 in a 480 x 400 card gives min(0.37, 0.25) = 0.25. The
    // tier is then held to this card's equal share of the budget.
    const float q = std::min(a.card_h / ring.source_h, a.card_w / ring.source_w);
    tier = (a.card_w < 1 || a.card_h < 1) ? 1.0f : CsTierForRatio(q);
    if (a.cards > 0) tier = CsTierWithinShare(tier, ring.source_w, ring.source_h,
                                              ContactSheetBudgetBytes() / std::uint64_t(a.cards));
    tw = std::max(1, static_cast<int>(ring.source_w * tier));
    th = std::max(1, static_cast<int>(ring.source_h * tier));
  }
  std::uint64_t h = 0xcbf29ce484222325ull;
  h = Fnv(h, row.path.data(), row.path.size());
  h = Fnv(h, &tier, sizeof tier);
  h = Fnv(h, &tw, sizeof tw);
  h = Fnv(h, &th, sizeof th);
  GradingParams g = row.grading;
  // Zeroed in the copy, so a change of mask alone does not discard the pictures.
  g.mask = 0;
  h = Fnv(h, &g, sizeof g);
  const bool flips[2] = {row.flip_h, row.flip_v};
  h = Fnv(h, flips, sizeof flips);
  h = Fnv(h, &row.par_idx, sizeof row.par_idx);
  h = Fnv(h, &row.thumbnail_space_resolved, sizeof row.thumbnail_space_resolved);
  // Anything that alters the pixels changes the digest and starts a new generation. Playhead and
  // wanted frames stay out of it, since moving through a clip must keep the pictures already made.
  if (h != ring.digest || !ring.grade) {
    if (tier > 0 && tier != ring.tier)
      LogMsg("[ContactSheet] " + ring.label + ": tier 1/" + std::to_string(static_cast<int>(std::lround(1 / tier))) +
             " (" + std::to_string(tw) + "x" + std::to_string(th) + ")");
    ring.digest = h;
    ring.generation = ++g_cs_ring_generation;
    ring.frame_count = row.duration_frames;
    ring.target_w = tw;
    ring.target_h = th;
    ring.tier = tier;
    // Workers read this immutable snapshot instead of the playlist row, which may change while
    // they work.
    ring.grade = std::make_shared<const PlaylistItem>(ThumbnailGradingSnapshot(row));
    ring.source.color_space_resolved = row.thumbnail_space_resolved || row.color_space_user_set;
    ring.source.apply_grade = true;
    ring.source.grade = row.grading;
    // Marks the slots empty but leaves their textures in place, so Upload can refill them when the
    // size fits.
    for (ContactSheetSlot& s : ring.slots) s.frame = -1;
    ring.failed_frames.clear();
  }
  CsWantInput w;
  w.wanted = a.wanted;
  w.count = row.duration_frames;
  w.is_movie = row.is_video;
  w.scrub = a.scrub;
  w.playing = a.playing;
  w.reverse = a.reverse;
  w.playhead = a.playhead;
  w.in = a.in;
  w.out = a.out;
  w.row_rate = CsRateOfChoice(row.target_fps_idx, row.custom_fps);
  w.playhead_rate = a.playhead_rate;
  ring.wanted = CsWantedFrames(w);
  ring.centre = a.wanted;
  ring.scrub = a.scrub;
  return ring;
}

void ServiceContactSheetRings() {
  const double now = glfwGetTime();
  ContactSheetCellResult r;
  // At most 64 results per call, which bounds the upload work of one frame; the rest wait for the
  // next call.
  for (int n = 0; n < 64 && g_csp.results.try_dequeue(r); ++n) {
    {
      std::lock_guard<std::mutex> lk(g_csp.mut);
      // Released before the checks below, so a result for an erased ring or an old generation does
      // not leave its claim behind.
      g_csp.claimed.erase({r.key, r.generation, r.frame});
    }
    const auto it = g_cs_rings.find(r.key);
    if (it == g_cs_rings.end()) continue;
    ContactSheetRing& ring = it->second;
    // Taken before the generation check because the source size belongs to the file, not to the
    // grading or tier.
    if (r.has_facts && !ring.facts_known) {
      ring.facts_known = true;
      ring.source_w = r.source_w;
      ring.source_h = r.source_h;
    }
    if (r.generation != ring.generation) continue;
    if (r.failed) {
      ring.failed_frames[r.frame] = {r.file_frame, now};
      ++ring.failed_results;
    } else if (!r.no_picture && !r.pixels.empty()) {
      ring.failed_frames.erase(r.frame);
      Upload(ring, r, r.from_ram);
    }
  }
  std::vector<ContactSheetCellJob> jobs;
  int demand = 0;
  for (auto it = g_cs_rings.begin(); it != g_cs_rings.end();) {
    ContactSheetRing& ring = it->second;
    // Five seconds without a preparation frees the textures and the ring. Erasing through the
    // returned iterator keeps the loop valid.
    if (now - ring.last_used > 5.0) {
      DeleteRingTextures(ring);
      it = g_cs_rings.erase(it);
      continue;
    }
    if (ring.prepared && now - ring.last_used <= 0.25) {
      ++demand;
      ContactSheetCellJob j;
      j.key = it->first;
      j.path = ring.path;
      j.is_movie = ring.is_movie;
      j.frame_count = ring.frame_count;
      j.tier = ring.tier;
      j.target_w = ring.target_w;
      j.target_h = ring.target_h;
      j.generation = ring.generation;
      j.grade = ring.grade;
      j.source = ring.source;
      // Frame 0 stands in as the one wanted frame, because a job with an empty list would not be
      // sent.
      if (!ring.facts_known) {
        j.facts_only = true;
        j.wanted = {0};
      } else if (ring.target_w > 0 && ring.grade && ring.source.color_space_resolved) {
        for (int f : ring.wanted) {
          bool held = false;
          for (const ContactSheetSlot& s : ring.slots) held = held || s.frame == f;
          const auto failed = ring.failed_frames.find(f);
          // Skips frames already held and those that failed less than three seconds ago, so an
          // unreadable file is retried now and then rather than continuously.
          if (held || (failed != ring.failed_frames.end() && now - failed->second.second < 3.0)) continue;
          j.wanted.push_back(f);
        }
      }
      if (!j.wanted.empty()) jobs.push_back(std::move(j));
    }
    ring.prepared = false;
    ++it;
  }
  const int p = Processors();
  // Half the processors, held between 2 and 6: 2 gives 2, 8 gives 4, 13 gives 6 and 16 gives 6.
  int cap = p < 4 ? 2 : p > 13 ? 6 : p / 2;
  {
    std::lock_guard<std::mutex> lk(g_csp.mut);
    g_csp.demand = demand;
    // No more workers than cells in demand, but at least one if any were started. With 6 workers,
    // 8 processors and 3 cells, min(6, min(3, 4)) leaves 3 active.
    g_csp.active_workers = std::min(g_csp.workers, std::min(std::max(1, demand), cap));
    // Replacing the whole list drops frames that are no longer wanted, while the claims keep
    // frames in progress from being picked twice.
    g_csp.jobs = std::move(jobs);
  }
  g_csp.cv.notify_all();
}

void ContactSheetCountDraw(ContactSheetRing& ring, int card_index, int wanted, int shown, int state, int lag,
                           std::uint32_t texture, std::uint64_t ordinal, int ui_frame, int playhead) {
  // A ring counts once per interface frame, even when its clip is drawn on several cards.
  if (ring.ui_frame_counted == ui_frame) return;
  ring.ui_frame_counted = ui_frame;
  const double now = glfwGetTime();
  ring.last_wanted = wanted;
  ring.last_state = state;
  ring.last_lag = lag;
  // A negative `shown` means no picture yet. The wait is timed from its first draw and marks the
  // ring stuck after 30 seconds, or after 5 while the target size is unknown; a picture or an
  // unreadable state clears it.
  if (shown < 0 && state != kCsUnreadable) {
    if (ring.late_since < 0) ring.late_since = now;
    if (now - ring.late_since > (ring.target_w > 0 ? 30.0 : 5.0)) ring.stuck = true;
  } else {
    ring.late_since = -1;
    ring.stuck = false;
  }
  ++ring.draws;
  switch (state) {
    case kCsExact: ++ring.exact; break;
    case kCsLate:
      ++ring.late;
      ring.max_late = std::max(ring.max_late, lag);
      break;
    case kCsMissing: ++ring.missing; break;
    case kCsUnreadable: ++ring.unreadable; break;
    default: ++ring.waiting; break;
  }
  if (texture && (texture != ring.last_texture || ordinal != ring.last_ordinal || shown != ring.last_frame)) {
    ++ring.new_frames;
    // Times of new pictures from the last second, so the length of the queue is the current rate
    // of pictures per second.
    ring.recent.push_back(now);
  }
  while (!ring.recent.empty() && now - ring.recent.front() > 1.0) ring.recent.pop_front();
  ring.last_texture = texture;
  ring.last_ordinal = ordinal;
  ring.last_frame = shown;
  if (g_cs_trace.active) {
    // Once the trace is full, further draws raise the dropped count alone, which bounds its
    // memory.
    if (static_cast<std::int64_t>(g_cs_trace.events.size()) < g_cs_trace.max_events) {
      ContactSheetTraceEvent e;
      e.time = now;
      e.card = card_index;
      e.ui_frame = ui_frame;
      e.shown = shown;
      e.wanted = wanted;
      e.playhead = playhead;
      e.state = state;
      // A picture is read back only when it changed (or the trace started again).
      const bool changed = texture != ring.trace_texture_sampled || ordinal != ring.trace_ordinal_sampled ||
                           ring.trace_epoch_sampled != g_cs_trace.epoch;
      if (texture && changed && !g_cs_trace.points.empty()) {
        std::vector<std::uint8_t> bytes;
        int w = 0, h = 0;
        if (ReadTextureRGBA8(texture, w, h, bytes)) {
          e.samples = CsTraceSamples(bytes, w, h, g_cs_trace.points);
          e.sampled = !e.samples.empty();
          e.tex_w = w;
          e.tex_h = h;
        }
        // Noted even when the read fails, so the same picture is not read back at every draw.
        ring.trace_texture_sampled = texture;
        ring.trace_ordinal_sampled = ordinal;
        ring.trace_epoch_sampled = g_cs_trace.epoch;
      }
      g_cs_trace.events.push_back(std::move(e));
    } else {
      ++g_cs_trace.dropped;
    }
  }
}

// Counts slots that hold a current frame, at four bytes per pixel: 480 x 270 adds 518,400.
std::uint64_t ContactSheetRingBytesHeld() {
  std::uint64_t n = 0;
  for (const auto& [key, ring] : g_cs_rings)
    for (const ContactSheetSlot& s : ring.slots)
      if (s.frame >= 0) n += std::uint64_t(s.tex_w) * s.tex_h * 4;
  return n;
}

// Starts a new measuring period: the draw counters return to zero, and the time and interface
// frame are noted as its start. Pictures, failures and the stuck state are kept.
void ResetContactSheetCounters() {
  for (auto& [key, ring] : g_cs_rings) {
    ring.draws = ring.exact = ring.late = ring.missing = ring.unreadable = ring.waiting = ring.new_frames = 0;
    ring.max_late = 0;
    ring.recent.clear();
  }
  g_cs_counters_t0 = glfwGetTime();
  g_cs_counters_ui0 = ImGui::GetFrameCount();
}
