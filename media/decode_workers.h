// The sequence decode workers: general workers "vp-decode-N" that serve the
// viewer, priority and read-ahead queues in that order, and one viewer worker
// "vp-decode-view" that serves only the viewer queue. They find each frame's
// file, decode it at the current proxy scale (or read it from the disk spill
// cache) and hand the frame to the UI thread through upload_queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media/frame_data.h"

class MemoryPool;

// Request bookkeeping of the UI thread.
struct RequestKey {
  int32_t clip = 0;
  int32_t frame = 0;
  int32_t layer = 0;
  bool operator<(const RequestKey& o) const {
    if (clip != o.clip) return clip < o.clip;
    if (frame != o.frame) return frame < o.frame;
    return layer < o.layer;
  }
};

extern std::mutex g_clip_ids_mut;
extern std::unordered_map<std::string, int32_t> g_clip_ids;  // numbered in order of first use
extern std::mutex g_req_mut;
extern std::mutex g_req_mut_b;
extern std::set<RequestKey> g_requested_frames;
extern std::set<RequestKey> g_requested_frames_b;

extern std::atomic<uint64_t> g_seq_decodes_total;
extern std::atomic<uint64_t> g_seq_decodes_skipped;
extern std::atomic<int32_t> g_decode_worker_count;

// Facts of the current clip of each track, published by the workers for
// sequences (the movie threads publish them for movies).
extern std::atomic<bool> g_metadata_loaded;
extern std::atomic<bool> g_metadata_loaded_b;
extern std::atomic<bool> g_current_media_has_alpha;
extern std::atomic<bool> g_current_media_has_layers;
extern std::atomic<bool> g_current_media_is_high_bit_depth;
extern std::atomic<bool> g_current_media_has_alpha_b;
extern std::atomic<bool> g_current_media_has_layers_b;
extern std::atomic<bool> g_current_media_is_high_bit_depth_b;
extern std::mutex g_video_metadata_mut;
extern std::map<std::string, std::string> g_video_metadata;
extern std::mutex g_video_layers_mut;
extern std::vector<std::string> g_video_layers;
extern std::mutex g_video_layers_b_mut;
extern std::vector<std::string> g_video_layers_b;

// Clip id of a path (FrameID form), assigned on first use.
int32_t ClipIdFor(const std::string& path);
// The main loop's request-once check: true when the key was not requested yet
// (it is now), false when it was.
bool RequestOnce(const FrameID& id);
void ForgetRequest(const FrameID& id);
// Takes and discards every request of the viewer, priority and normal queues.
void DrainDecodeQueues();

// The mip level whose equivalence table serves a proxy scale: 0 unless
// 0 < scale < 1, else the largest k of 1 .. 16 with scale - 0.0001 <= 2^-k
// (0 above one half), kept below `levels`.
int32_t KvfxEquivalenceLevel(float scale, size_t levels);

// n = hardware threads - 2, kept within 4 .. 24.
int32_t DecodeWorkerCountFor(unsigned hardware_threads);

// What decoding one picture gives (the still decoder's result).
struct SequenceFrameDecode {
  bool ok = false;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t gl_type = GlType::kUnsignedByte;
  uint64_t byte_count = 0;
  bool has_alpha = false;
  bool high_bit_depth = false;
  int64_t nonfinite_pixels = 0;  // NaN or infinite colours the decoder zeroed
  // GlType::kCompressedBc6hUfloat when the buffer holds BC6H blocks, else 0.
  uint32_t compressed_format = 0;
  std::vector<std::string> layer_names;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::string error;
};

// The still decoder: file, pixel vector it fills, layer, scale, cache depth
// (8, 16, 32), load alpha, and whether to spread row bands over threads
// (asked only for viewer requests).
using SequenceFrameDecoder = std::function<SequenceFrameDecode(
    const std::string& file, PixelBuffer& pixels, int32_t layer, float scale, int32_t depth, bool load_alpha,
    bool spread_rows)>;

// What the workers need of the layers around them. The main program fills it
// once before the workers start; tests fill it with their own. An empty
// decoder, cache test, notice, decode-time record or movie test means
// DecodeImage, g_ram_cache_ptr, NoteUnreadablePicture, RecordLiveDecode and
// the movie threads' g_is_video, g_video_path and g_is_video_b.
struct DecodeWorkerHooks {
  SequenceFrameDecoder decode;
  // The RAM cache holds the frame (not a placeholder, or among the frames of
  // a new tier waiting) at a scale within 0.01 of `scale`.
  std::function<bool(const FrameID& id, float scale)> cached_at_scale;
  std::function<float()> proxy_scale;            // default 1
  std::function<bool()> load_alpha;              // default true
  std::function<int32_t(const std::string&)> cache_depth;  // default: 16 scene-linear, else 8
  // Movies on the tracks (the movie threads deliver those frames).
  std::function<bool()> a_shows_movie;
  std::function<std::string()> a_movie_path;
  std::function<bool()> b_shows_movie;
  // Track A's reference clip: the current playlist row's path; default the
  // first frame of track A's sequence store.
  std::function<std::string()> track_a_reference;
  // The clip's media facts after a decode that produced pixels.
  std::function<void(const std::string& sequence_path, const SequenceFrameDecode&)> record_clip_meta;
  // A picture of track A's current clip failed to decode: tell the user.
  std::function<void(const std::string& file)> note_unreadable;
  // Once per clip and track (0 A, 1 B): the input colour space from the
  // frame's metadata, the grade, and for A the active layers.
  std::function<void(int32_t track, const SequenceFrameDecode&, const std::string& file)> first_facts;
  // kvfx layers whose pixels equal another's: per mip level, for each layer
  // the layer it equals (the container glue's table, remembered per file).
  // None: every layer is decoded.
  std::function<std::vector<std::vector<int32_t>>(const std::string& file)> kvfx_equivalence;
  // The BC6H-in-video-memory preference: equivalent layers are not shared then.
  std::function<bool()> kvfx_bc6h_vram_pref;
  // The kevo GPU route: packs the frame for the graphics card instead of
  // decoding it (file, clip path, track B, layer, scale, depth, load alpha);
  // false leaves the frame to `decode`.
  std::function<bool(const std::string& file, const std::string& clip, bool track_b, int32_t layer, float scale,
                     int32_t depth, bool load_alpha, FrameData& frame, SequenceFrameDecode& decoded, MemoryPool* pool)>
      kevo_gpu_takes;
  // Decode times for the slow-decode tier (default RecordLiveDecode).
  std::function<void(const std::string& path, float scale, std::chrono::steady_clock::time_point start,
                     std::chrono::steady_clock::time_point end)>
      record_live_decode;
};
void SetDecodeWorkerHooks(DecodeWorkerHooks hooks);

struct DecodeWorkerTiming {
  int32_t idle_report_ms = 2000;
};
void SetDecodeWorkerTiming(DecodeWorkerTiming timing);

// The worker body; returns when g_application_running turns false.
void DecodeWorkerLoop(MemoryPool* pool, bool viewer);
void DecodeThreadWrapper(MemoryPool* pool);
void ViewerDecodeThreadWrapper(MemoryPool* pool);

// Starts `general` workers (DecodeWorkerCountFor of the machine when below 1)
// and the viewer worker; sets g_decode_worker_count. The caller joins them.
std::vector<std::thread> StartDecodeWorkers(MemoryPool* pool, int32_t general = 0);
