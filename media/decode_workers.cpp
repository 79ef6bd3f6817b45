#include "media/decode_workers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/memory_relief.h"
#include "app/core/thread_names.h"
#include "media/clip_probe.h"
#include "media/decode_speed.h"
#include "media/disk_cache.h"
#include "media/exr_block_cache.h"
#include "media/file_sniff.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/out_of_memory.h"
#include "media/proxy_resample.h"
#include "media/ram_cache.h"
#include "media/sequence_detect.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "media/source_signature.h"
#include "media/still_decode.h"

std::mutex g_clip_ids_mut;
std::unordered_map<std::string, int32_t> g_clip_ids;
std::mutex g_req_mut;
std::mutex g_req_mut_b;
std::set<RequestKey> g_requested_frames;
std::set<RequestKey> g_requested_frames_b;

std::atomic<uint64_t> g_seq_decodes_total{0};
std::atomic<uint64_t> g_seq_decodes_skipped{0};
std::atomic<int32_t> g_decode_worker_count{0};

std::atomic<bool> g_metadata_loaded{false};
std::atomic<bool> g_metadata_loaded_b{false};
std::atomic<bool> g_current_media_has_alpha{false};
std::atomic<bool> g_current_media_has_layers{false};
std::atomic<bool> g_current_media_is_high_bit_depth{false};
std::atomic<bool> g_current_media_has_alpha_b{false};
std::atomic<bool> g_current_media_has_layers_b{false};
std::atomic<bool> g_current_media_is_high_bit_depth_b{false};
std::mutex g_video_metadata_mut;
std::map<std::string, std::string> g_video_metadata;
std::mutex g_video_layers_mut;
std::vector<std::string> g_video_layers;
std::mutex g_video_layers_b_mut;
std::vector<std::string> g_video_layers_b;

namespace {

constexpr const char kTrackBPrefix[] = "seq_b_";

std::mutex& HooksMutex() {
  static auto* m = new std::mutex;
  return *m;
}
DecodeWorkerHooks& Hooks() {
  static auto* h = new DecodeWorkerHooks;
  return *h;
}
std::atomic<int32_t> g_idle_report_ms{2000};


std::string Normalized(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsSceneLinearPath(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "exr" || ext == "sxr" || ext == "dpx" || ext == "cin" || ext == "hdr" || ext == "kvfx";
}

uint32_t PixelTypeForDepth(int32_t depth) {
  if (depth == 32) return GlType::kFloat;
  if (depth == 16) return GlType::kHalfFloat;
  return GlType::kUnsignedByte;
}

bool FourChannelBytes(const SequenceFrameDecode& d) {
  uint64_t sample = 1;
  if (d.gl_type == GlType::kFloat) sample = 4;
  else if (d.gl_type == GlType::kHalfFloat || d.gl_type == GlType::kUnsignedShort) sample = 2;
  return d.width > 0 && d.height > 0 && d.byte_count >= uint64_t(d.width) * uint64_t(d.height) * 4 * sample;
}

// The still decoder, as the workers call it.
SequenceFrameDecode DecodeWithStillDecoder(const std::string& file, PixelBuffer& pixels, int32_t layer, float scale,
                                           int32_t depth, bool load_alpha, bool spread_rows) {
  DecodeResult r = DecodeImage(file, pixels, layer, scale, depth, load_alpha, true,
                               spread_rows ? &SpawnedRowBands : nullptr);
  SequenceFrameDecode out;
  out.ok = r.ok;
  out.width = r.width;
  out.height = r.height;
  out.gl_type = static_cast<uint32_t>(r.gl_type);
  out.byte_count = r.byte_count > 0 ? static_cast<uint64_t>(r.byte_count) : 0;
  out.has_alpha = r.has_alpha;
  out.high_bit_depth = r.high_precision;
  out.nonfinite_pixels = r.nonfinite_pixels;
  out.compressed_format = r.compressed_format;
  out.layer_names = r.layers;
  for (const auto& [k, v] : r.metadata) {
    if (k == "Error") out.error = v;
    else out.metadata.emplace_back(k, v);
  }
  std::sort(out.metadata.begin(), out.metadata.end());
  return out;
}

// Held in the RAM cache at this scale: among a track's frames waiting for a
// new tier, or filed and not a placeholder.
bool CachedInRam(const FrameID& r, float s) {
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache) return false;
  std::lock_guard<std::mutex> lock(cache->mutex());
  for (int t = 0; t < 2; ++t) {
    const auto& waiting = cache->track_locked(t).waiting;
    auto it = waiting.find(r);
    if (it != waiting.end() && it->second && std::fabs(it->second->scale - s) <= 0.01f) return true;
  }
  const RAMCache::CacheEntry* e = cache->find_locked(r);
  return e && e->frame && !e->frame->placeholder && std::fabs(e->frame->scale - s) <= 0.01f;
}

bool IsKvfxFile(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "kvfx";
}

bool ComplainOnce(const std::string& key) {
  static std::mutex m;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(m);
  return said.insert(key).second;
}

// Shares the pixels of an equivalent layer already in RAM; true when it did.
bool ShareEquivalentLayer(const FrameID& r, const std::string& file, float s, uint32_t pixel_type,
                          const SharedFrame& frame, const DecodeWorkerHooks& hooks) {
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache || !hooks.kvfx_equivalence || r.layer < 0 || !IsKvfxFile(file)) return false;
  if (hooks.kvfx_bc6h_vram_pref && hooks.kvfx_bc6h_vram_pref()) return false;
  std::vector<std::vector<int32_t>> table = hooks.kvfx_equivalence(file);
  if (table.empty()) return false;
  const int32_t level = KvfxEquivalenceLevel(s, table.size());
  const std::vector<int32_t>& layers = table[static_cast<size_t>(level)];
  if (static_cast<size_t>(r.layer) >= layers.size()) return false;
  const int32_t e = layers[static_cast<size_t>(r.layer)];
  if (e < 0 || e == r.layer) return false;
  SharedFrame held = cache->get(FrameID(r.path, r.frame, e));
  if (!held || held->placeholder || held->gpu_tag != GpuTag::kNone || held->gl_type != pixel_type ||
      std::fabs(held->scale - s) > 0.01f)
    return false;
  int w = 0, h = 0;
  bool alpha = false;
  uint32_t type = 0;
  SharedPixels pixels = cache->pixels_snapshot(FrameID(r.path, r.frame, e), w, h, alpha, type);
  const uint64_t needed = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * RgbaPixelBytes(type);
  if (!pixels || type != pixel_type || needed == 0 || held->byte_count < needed || pixels->size() < needed) return false;
  frame->pixels = std::move(pixels);
  frame->width = w;
  frame->height = h;
  frame->has_alpha = alpha;
  frame->gl_type = type;
  frame->byte_count = held->byte_count;
  frame->gpu_tag = GpuTag::kNone;
  frame->nonfinite_pixels = held->nonfinite_pixels;
  if (ComplainOnce("equiv|" + file + "|" + std::to_string(r.layer)))
    LogMsg("[KEVO] layer " + std::to_string(r.layer) + " served from equivalent " + std::to_string(e) + " (" + file +
           ")");
  return true;
}

// One report at a time across the workers.
std::mutex g_report_mut;

struct WorkerState {
  std::chrono::steady_clock::time_point last_finish{};
  bool report_done = true;
  PixelBuffer scratch;
  uint64_t delivered = 0;
};

void IdleTidy(WorkerState& w, MemoryPool* pool) {
  if (pool && w.scratch.capacity() >= 0x40000 && w.scratch.capacity() <= pool->idle_cap_bytes()) {
    SharedPixels buffer = std::make_shared<PixelBuffer>(std::move(w.scratch));
    pool->release(buffer);
  }
  w.scratch = PixelBuffer();
  std::lock_guard<std::mutex> lock(g_report_mut);
  ScratchVectorPool& scratch = DecodeScratchPool();
  ExrBlockCacheState& exr = ExrBlockCache();
  uint64_t exr_idle = 0;
  {
    std::lock_guard<std::mutex> g(exr.mutex);
    exr_idle = exr.idle_bytes;
  }
  if (scratch.idle_bytes() == 0 && exr_idle == 0) return;
  scratch.Clear();
  EmptyExrBlockCache();
  uint64_t exr_reused = 0, exr_allocated = 0;
  {
    std::lock_guard<std::mutex> g(exr.mutex);
    exr_reused = exr.reused;
    exr_allocated = exr.allocated;
  }
  LogMsg("[Decode] workers idle: scratch buffers reused " + std::to_string(scratch.reused()) + " times, allocated " +
         std::to_string(scratch.allocated()) + "; OpenEXR blocks reused " + std::to_string(exr_reused) +
         ", allocated " + std::to_string(exr_allocated) + " (since start)");
}

// The file of one frame of a sequence, from the shared cache of frame lists,
// else from a detection made now (outside the lock) and stored under the
// path. Only the one path is copied: sequences run to many thousand frames.
// The track's own store, when the path is the clip it shows, is the newest
// list (the sequence watcher grows it while a render runs): it wins, and the
// shared list follows it.
std::string FrameFileOf(const std::string& sequence_path, int32_t frame, const SequenceLogic::SharedFrames& track_frames) {
  auto pick = [frame](const std::vector<std::string>& frames) {
    return frame >= 0 && static_cast<size_t>(frame) < frames.size() ? frames[static_cast<size_t>(frame)]
                                                                     : std::string();
  };
  if (track_frames && !track_frames->empty()) {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    std::vector<std::string>& listed = g_sequence_cache[sequence_path];
    if (listed.size() < track_frames->size()) listed = *track_frames;
    return pick(*track_frames);
  }
  {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    auto it = g_sequence_cache.find(sequence_path);
    if (it != g_sequence_cache.end()) return pick(it->second);
  }
  std::vector<std::string> frames = DetectSequence(sequence_path);
  std::string file = pick(frames);
  std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
  g_sequence_cache[sequence_path] = std::move(frames);
  return file;
}

void PublishTrackFlags(bool track_b, const SequenceFrameDecode& d) {
  bool layers = d.layer_names.size() > 1;
  if (!track_b) {
    g_current_media_has_alpha = d.has_alpha;
    g_current_media_has_layers = layers;
    g_current_media_is_high_bit_depth = d.high_bit_depth;
    return;
  }
  g_current_media_has_alpha_b = d.has_alpha;
  g_current_media_has_layers_b = layers;
  g_current_media_is_high_bit_depth_b = d.high_bit_depth;
  std::lock_guard<std::mutex> lock(g_video_layers_b_mut);
  if (g_video_layers_b != d.layer_names) g_video_layers_b = d.layer_names;
}

void PublishFirstFacts(bool track_b, const SequenceFrameDecode& d, const std::string& file,
                       const DecodeWorkerHooks& hooks) {
  std::atomic<bool>& loaded = track_b ? g_metadata_loaded_b : g_metadata_loaded;
  bool expected = false;
  if (!loaded.compare_exchange_strong(expected, true)) return;  // another worker published
  if (!track_b) {
    if (!d.metadata.empty()) {
      std::lock_guard<std::mutex> lock(g_video_metadata_mut);
      g_video_metadata.clear();
      for (const auto& [k, v] : d.metadata) g_video_metadata[k] = v;
    }
    std::lock_guard<std::mutex> lock(g_video_layers_mut);
    if (g_video_layers != d.layer_names) {
      g_video_layers = d.layer_names;
      g_active_layer_idx = 0;
      g_active_layer_idx_b = 0;
    }
  }
  if (hooks.first_facts) hooks.first_facts(track_b ? 1 : 0, d, file);
}

void DealWith(const FrameID& r, bool from_viewer_queue, WorkerState& w, MemoryPool* pool,
              const DecodeWorkerHooks& hooks) {
  const bool track_b = StartsWith(r.path, "seq_b");
  const bool traced = !track_b && SeekTraceWatchesPath(r.path, r.frame);
  if (traced) {
    g_seek_trace_decode_end = 0.0;
    g_seek_trace_decode_start = SteadyNowSeconds();
  }
  // Movie guard: the movie threads deliver those frames.
  if (!track_b && hooks.a_shows_movie && hooks.a_shows_movie()) {
    std::string movie = hooks.a_movie_path ? Normalized(hooks.a_movie_path()) : std::string();
    if (movie == r.path) return;
  }
  if (track_b && hooks.b_shows_movie && hooks.b_shows_movie()) return;

  SharedFrame frame = MakeFrame();
  frame->id = r;
  frame->state = FrameData::kFilling;
  frame->has_alpha = false;
  std::string sequence_path =
      StartsWith(r.path, kTrackBPrefix) ? r.path.substr(sizeof(kTrackBPrefix) - 1) : r.path;

  SequenceLogic::SharedFrames track_frames;
  if (track_b) {
    const std::string first_b = g_sequence_store_b.First();
    if (!first_b.empty() && r.path == kTrackBPrefix + Normalized(first_b)) track_frames = g_sequence_store_b.Get();
  } else if (!(hooks.a_shows_movie && hooks.a_shows_movie())) {
    const std::string ref = Normalized(hooks.track_a_reference ? hooks.track_a_reference() : g_sequence_store_a.First());
    if (!ref.empty() && ref == sequence_path) track_frames = g_sequence_store_a.Get();
  }
  const std::string file = FrameFileOf(sequence_path, r.frame, track_frames);
  const float s = hooks.proxy_scale ? hooks.proxy_scale() : 1.0f;

  if (hooks.cached_at_scale && hooks.cached_at_scale(r, s)) {
    g_seq_decodes_skipped.fetch_add(1);
    ForgetRequest(r);
    return;
  }

  bool current = false;
  if (!file.empty()) {
    frame->source_signature = SourceSignature(file);
    if (!track_b) {
      if (hooks.a_shows_movie && hooks.a_shows_movie()) {
        current = true;
      } else {
        std::string ref = hooks.track_a_reference ? hooks.track_a_reference() : g_sequence_store_a.First();
        ref = Normalized(ref);
        current = !ref.empty() && ref == sequence_path;
      }
    } else {
      std::string first_b = g_sequence_store_b.First();
      current = !first_b.empty() && r.path == kTrackBPrefix + Normalized(first_b);
    }
    const bool disk_allowed = !current || (track_b ? g_metadata_loaded_b.load() : g_metadata_loaded.load()) ||
                              (!track_b && hooks.a_shows_movie && hooks.a_shows_movie());
    const int32_t depth = hooks.cache_depth ? hooks.cache_depth(file) : (IsSceneLinearPath(file) ? 16 : 8);
    const uint32_t pixel_type = PixelTypeForDepth(depth);

    bool have_pixels = ShareEquivalentLayer(r, file, s, pixel_type, frame, hooks);
    bool shared = have_pixels;
    DiskCache* disk = shared ? nullptr : g_disk_cache.load();  // shared pixels: the disk is not asked
    if (disk_allowed && disk && disk->enabled() && disk->has_frame(r)) {
      if (disk->read_frame(r, frame, s, frame->source_signature, pool) &&
          (frame->gpu_tag != 0 || frame->gl_type == pixel_type)) {
        frame->scale = s;
        have_pixels = true;
      } else if (frame->pixels) {
        if (pool) pool->release(frame->pixels);
        frame->pixels.reset();
      }
    }

    SequenceFrameDecode decoded;
    const bool decoding = !have_pixels;
    if (decoding) {
      bool load_alpha = hooks.load_alpha ? hooks.load_alpha() : true;
      auto start = std::chrono::steady_clock::now();
      if (hooks.kevo_gpu_takes &&
          hooks.kevo_gpu_takes(file, sequence_path, track_b, r.layer, s, depth, load_alpha, *frame, decoded, pool)) {
        g_seq_decodes_total.fetch_add(1);
        have_pixels = true;
      } else {
      decoded = hooks.decode(file, w.scratch, r.layer, s, depth, load_alpha, from_viewer_queue);
      auto end = std::chrono::steady_clock::now();
      g_seq_decodes_total.fetch_add(1);
      frame->decode_ms = std::chrono::duration<float, std::milli>(end - start).count();
      if (decoded.ok && decoded.byte_count > 0 && decoded.byte_count <= w.scratch.size()) {
        if (hooks.record_live_decode) hooks.record_live_decode(r.path, s, start, end);
        frame->width = decoded.width;
        frame->height = decoded.height;
        frame->gl_type = decoded.gl_type;
        frame->byte_count = decoded.byte_count;
        frame->nonfinite_pixels = decoded.nonfinite_pixels;
        // BC6H blocks are tagged with their format, so nothing takes them
        // for pixels; the texture uploads them compressed.
        frame->gpu_tag = decoded.compressed_format;
        // The still decoder hands four channels (alpha filled when the file
        // has none): the texture takes them as such.
        frame->has_alpha = decoded.compressed_format == 0 && FourChannelBytes(decoded);
        if (pool && w.scratch.capacity() > decoded.byte_count + decoded.byte_count / 2) {
          // Keep the large scratch with the worker; hand over an exact copy.
          frame->pixels = pool->acquire(decoded.byte_count);
          std::copy_n(w.scratch.data(), decoded.byte_count, frame->pixels->data());
        } else if (pool) {
          w.scratch.resize(decoded.byte_count);
          frame->pixels = pool->take_picture(w.scratch, true);
        } else {
          w.scratch.resize(decoded.byte_count);
          frame->pixels = std::make_shared<PixelBuffer>(std::move(w.scratch));
          w.scratch = PixelBuffer();
        }
        have_pixels = true;
      }
      }
    }
    if (have_pixels && decoded.ok && hooks.record_clip_meta) hooks.record_clip_meta(sequence_path, decoded);
    if (!have_pixels && current && !track_b && !(hooks.a_shows_movie && hooks.a_shows_movie()) &&
        hooks.note_unreadable)
      hooks.note_unreadable(file);
    if (!have_pixels) {
      frame = MakePlaceholderFrame(r, pool);
    }
    // A frame read back from the spill cache carries no facts: it leaves the
    // flags the first decode published.
    if (current && decoding) {
      PublishTrackFlags(track_b, decoded);
      PublishFirstFacts(track_b, decoded, file, hooks);
    }
  } else {
    frame = MakePlaceholderFrame(r, pool);
  }

  frame->id = r;
  frame->state = FrameData::kComplete;
  frame->scale = s;
  if (LogVerboseEnabled()) {
    char scale_text[32];
    std::snprintf(scale_text, sizeof scale_text, "%f", static_cast<double>(s));
    LogTrace("[DecodeThread] Decoded frame: clip=" + r.path + " frame=" + std::to_string(r.frame) +
             " layer=" + std::to_string(r.layer) + " scale=" + scale_text);
  }
  if (traced) g_seek_trace_decode_end = SteadyNowSeconds();
  upload_queue.push(std::move(frame));
  ++w.delivered;
}

DecodeWorkerHooks CopyHooks() {
  DecodeWorkerHooks h;
  {
    std::lock_guard<std::mutex> lock(HooksMutex());
    h = Hooks();
  }
  if (!h.decode) h.decode = DecodeWithStillDecoder;
  if (!h.cached_at_scale) h.cached_at_scale = CachedInRam;
  if (!h.note_unreadable) h.note_unreadable = NoteUnreadablePicture;
  if (!h.record_live_decode) h.record_live_decode = RecordLiveDecode;
  if (!h.a_shows_movie) h.a_shows_movie = [] { return g_is_video.load(); };
  if (!h.a_movie_path)
    h.a_movie_path = [] {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      return g_video_path;
    };
  if (!h.b_shows_movie) h.b_shows_movie = [] { return g_is_video_b.load(); };
  return h;
}

}  // namespace

int32_t ClipIdFor(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_clip_ids_mut);
  auto [it, fresh] = g_clip_ids.try_emplace(path, static_cast<int32_t>(g_clip_ids.size()));
  return it->second;
}

bool RequestOnce(const FrameID& id) {
  RequestKey key{ClipIdFor(id.path), id.frame, id.layer};
  std::lock_guard<std::mutex> lock(g_req_mut);
  return g_requested_frames.insert(key).second;
}

void ForgetRequest(const FrameID& id) {
  RequestKey key{ClipIdFor(id.path), id.frame, id.layer};
  {
    std::lock_guard<std::mutex> lock(g_req_mut);
    g_requested_frames.erase(key);
  }
  std::lock_guard<std::mutex> lock(g_req_mut_b);
  g_requested_frames_b.erase(key);
}

void DrainDecodeQueues() {
  FrameID discard;
  while (viewer_decode_queue.try_dequeue(discard)) {}
  while (priority_decode_queue.try_dequeue(discard)) {}
  while (decode_queue.try_dequeue(discard)) {}
}

int32_t KvfxEquivalenceLevel(float scale, size_t levels) {
  int32_t level = 0;
  if (scale > 0.0f && scale < 1.0f) {
    const double t = static_cast<double>(scale) - 0.0001;
    for (int k = 1; k <= 16; ++k)
      if (t <= std::ldexp(1.0, -k)) level = k;
  }
  if (levels == 0) return 0;
  return std::min<int32_t>(level, static_cast<int32_t>(levels) - 1);
}

int32_t DecodeWorkerCountFor(unsigned hardware_threads) {
  int32_t n = static_cast<int32_t>(hardware_threads) - 2;
  return std::clamp(n, 4, 24);
}

void SetDecodeWorkerHooks(DecodeWorkerHooks hooks) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks() = std::move(hooks);
}

void SetDecodeWorkerTiming(DecodeWorkerTiming timing) { g_idle_report_ms = timing.idle_report_ms; }

void DecodeWorkerLoop(MemoryPool* pool, bool viewer) {
  OutOfMemory::GuardedThread = true;
  IdleWork::SignalingQueue<FrameRequestQueue>* queues[3] = {&viewer_decode_queue, &priority_decode_queue,
                                                             &decode_queue};
  const int queue_count = viewer ? 1 : 3;
  IdleWork::WorkSignal& signal = viewer ? g_viewer_decode_work : g_decode_work;
  WorkerState w;
  while (g_application_running.load()) {
    FrameID r;
    int from = -1;
    for (int q = 0; q < queue_count; ++q)
      if (queues[q]->try_dequeue(r)) {
        from = q;
        break;
      }
    if (from < 0) {
      if (!w.report_done &&
          std::chrono::steady_clock::now() - w.last_finish >= std::chrono::milliseconds(g_idle_report_ms.load())) {
        IdleTidy(w, pool);
        w.report_done = true;
      }
      signal.wait();  // up to 100 ms
      continue;
    }
    DecodeWorkerHooks hooks = CopyHooks();
    try {
      DealWith(r, from == 0, w, pool, hooks);
    } catch (const std::bad_alloc&) {
      w.scratch = PixelBuffer();
      RelieveMemory("[DecodeThread]", r.frame, r.path, 0);
      ForgetRequest(r);
    } catch (const std::exception& e) {
      // Nothing may end a worker: the request is forgotten so it can be asked again.
      LogMsg(std::string("[DecodeThread] frame ") + std::to_string(r.frame) + " of " + r.path +
             " was not decoded: " + e.what());
      ForgetRequest(r);
    }
    w.last_finish = std::chrono::steady_clock::now();
    w.report_done = false;
  }
}

void DecodeThreadWrapper(MemoryPool* pool) { DecodeWorkerLoop(pool, false); }
void ViewerDecodeThreadWrapper(MemoryPool* pool) { DecodeWorkerLoop(pool, true); }

std::vector<std::thread> StartDecodeWorkers(MemoryPool* pool, int32_t general) {
  int32_t n = general > 0 ? general : DecodeWorkerCountFor(std::thread::hardware_concurrency());
  g_decode_worker_count = n + 1;
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < n; ++i)
    threads.push_back(ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-decode", i),
                                                    DecodeThreadWrapper, pool));
  threads.push_back(ThreadNames::StartNamedThread("vp-decode-view", ViewerDecodeThreadWrapper, pool));
  return threads;
}
