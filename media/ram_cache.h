// The RAM tier of decoded frames: a table from FrameID to shared FrameData
// under a byte ceiling. Only the UI thread files frames (put, clear, the
// context and the ceiling); workers read, ask about refusals and ask for
// relief.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "media/eviction_order.h"
#include "media/eviction_penalty.h"
#include "media/frame_data.h"
#include "media/memory_pool.h"

class DiskCache;

class RAMCache {
 public:
  struct CacheEntry {
    SharedFrame frame;
  };
  // The table hashes a key once, with a word-at-a-time string hash, and
  // keeps the hash with the entry (a hasher that may throw makes the
  // standard table store it), so erasing or rehashing never hashes a key
  // text again.
  struct EntryHash {
    std::size_t operator()(const FrameID& id) const {
      const std::size_t h = std::hash<std::string_view>{}(id.path);
      return h ^ (std::size_t(std::uint32_t(id.frame)) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(std::uint32_t(id.layer)) << 47);
    }
  };
  using EntryMap = std::unordered_map<FrameID, CacheEntry, EntryHash>;

  struct ShownTrack {
    std::string path;
    std::int32_t layer = 0;
    std::int32_t frame = 0;
    std::int32_t count = 0;
    float shown_scale = 0.0f;
    float preload_scale = 0.0f;
    std::unordered_map<FrameID, SharedFrame, FrameIDHash> waiting;
    float waiting_scale = 0.0f;
    std::uint64_t swaps = 0;
  };

  struct BreakdownRow {
    std::string clip;
    std::int32_t layer = 0;
    float scale = 1.0f;
    std::uint32_t gl_type = GlType::kUnsignedByte;
    std::uint32_t gpu_tag = 0;
    bool placeholder = true;
    bool from_movie = false;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t buffer_bytes = 0;
  };

  struct EvictCandidate {
    FrameID key;
    std::int32_t penalty = 0;
  };

  struct RefusedFrame {
    std::uint64_t bytes = 0;
    float scale = 1.0f;
  };

  // What the main loop stores each frame.
  struct PlaybackContext {
    std::int32_t playhead = 0;
    bool reverse = false;
    bool loop_wrap = false;
    PlayOrder play_order;
    std::int32_t frame_count = 0;
    std::int32_t current_layer = 0;
    std::string current_clip;
  };

  RAMCache(std::uint64_t max_bytes, MemoryPool* pool);
  ~RAMCache();
  RAMCache(const RAMCache&) = delete;
  RAMCache& operator=(const RAMCache&) = delete;

  // --- storing (UI thread) ---
  void put(const FrameID& key, const SharedFrame& frame);
  void clear();
  void clear_clip(const std::string& clip_path);
  void let_go_locked(SharedPixels& buffer);

  // --- reading (any thread) ---
  SharedFrame get(const FrameID& key);
  const CacheEntry* find_locked(const FrameID& key) const;
  SharedPixels pixels_snapshot(const FrameID& key, int& width, int& height, bool& has_alpha,
                               std::uint32_t& gl_type);
  bool peek_picture(const FrameID& key, float& scale, bool& placeholder);
  bool contains_at_scale(const FrameID& key, float scale);
  std::vector<std::int32_t> get_cached_frames(const std::string& clip_path, std::int32_t layer);
  std::uint64_t count_placeholder_frames(const std::string& clip_path, std::int32_t layer);
  std::uint64_t bytes_of_clip(const std::string& clip_path);
  std::uint64_t bytes_off_layer(const std::string& clip_path, std::int32_t layer);
  std::uint64_t bytes_on_screen();
  std::string shared_from(const std::string& clip_path);
  std::uint64_t shared_frame_count(const std::string& clip_path, std::int32_t layer);
  std::vector<BreakdownRow> breakdown(std::uint64_t* total = nullptr);
  std::uint64_t get_max_bytes() const;

  // --- context (UI thread) ---
  void set_playback_context(const PlaybackContext& ctx);
  void set_screen_clips(const std::set<std::string>& clips, std::uint64_t generation);
  void set_alias(const std::string& from_clip, const std::string& to_clip);
  void remove_alias(const std::string& from_clip);
  void set_lock_a(bool on, const std::string& clip, std::int32_t frame);
  void set_lock_b(bool on, const std::string& clip, std::int32_t frame);
  // The shown tracks. A change of clip or layer files the track's waiting
  // frames under their keys and takes the shown tier from what is cached;
  // otherwise the waiting frames are swapped in once they cover what plays next.
  void set_track_a(const std::string& clip, std::int32_t layer, std::int32_t frame, std::int32_t count);
  void update_track_b(const std::string& clip, std::int32_t layer, std::int32_t frame, std::int32_t count);
  void set_playing(bool playing);
  // Stores the flag; when it changed, tries the hand-over of track A, then B.
  void set_playing_locked(bool playing);
  void attach_disk(DiskCache* disk);

  // --- eviction and refusal ---
  std::int32_t eviction_penalty_for(const FrameID& key) const;  // caller holds the mutex
  bool evict(std::int32_t threshold, bool shown);                // caller holds the mutex
  void refill_evict_batch();                                     // caller holds the mutex
  void set_max_bytes(std::uint64_t ceiling);
  void set_clip_rings_kept(const ClipRingMap& rings, std::uint64_t generation, const std::string& b_clip,
                           const ClipRing& b_ring);
  bool stands_refused(const FrameID& key, float scale);
  bool refused_now(const FrameID& key, float scale);
  // The refusal record is current and lists a frame of the clip.
  bool refuses_frames_of(const std::string& clip_path);

  // --- tier hand-over of the shown tracks (caller holds the mutex) ---
  // Moves the track's waiting frames into the entries; with `commit` their
  // tier becomes the shown one.
  void swap_waiting_in_locked(int track, bool commit);
  // Swaps the waiting frames in once the new tier covers the shown frame (and
  // the next frames of playback while playing).
  void maybe_swap_locked(int track);
  // Discards the waiting frames; the shown tier stays.
  void drop_waiting_locked(int track);
  // The tier a track shows right after its clip changed: the shown frame's,
  // else the most common tier of the clip's cached frames, else 0.
  float shown_tier_on_arrival_locked(int track) const;

  // Clip key to the clip key whose frames stand in for it (mutex held).
  const std::map<std::string, std::string>& aliases_locked() const { return aliases_; }

  // Calls visit(key, frame) for every entry, with the mutex held.
  template <class Visit>
  void visit_entries_locked(Visit visit) const {
    for (const auto& [key, entry] : entries_) visit(key, entry.frame);
  }

  // For the GPU routes, with the mutex held: removes every entry whose frame
  // the predicate picks, accounting its bytes and letting go of its pixels
  // (to the give-back list while it is deferred, else to the pool). Returns
  // how many went.
  template <class Pred>
  std::size_t erase_entries_locked(Pred pick) {
    std::size_t n = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      auto next = std::next(it);
      if (pick(it->first, it->second.frame)) {
        remove_entry_locked(it, true);
        ++evictions_;
        ++n;
      }
      it = next;
    }
    return n;
  }
  std::uint64_t evictions_locked() const { return evictions_; }

  // The system cap (all ones: none), written by the memory ceiling logic.
  void set_system_cap(std::uint64_t cap) { system_cap_.exchange(cap); }
  std::uint64_t system_cap() const { return system_cap_.load(); }

  // Workers: ask for `bytes` back. The UI thread serves it in set_max_bytes;
  // relief_served() changes once the freed batch has left.
  void request_relief(std::uint64_t bytes);
  std::uint64_t relief_served() const { return relief_served_.load(); }
  std::uint64_t relief_requested() const { return relief_requested_.load(); }

  // Facts.
  std::mutex& mutex() const { return mutex_; }
  std::uint64_t used_bytes() const;
  std::uint64_t used_bytes_locked() const { return used_bytes_; }
  std::uint64_t max_bytes_locked() const { return max_bytes_; }
  std::size_t entry_count() const;
  std::uint64_t entries_generation() const;
  std::int32_t context_generation() const;
  ClipRing ring_of(const std::string& clip) const;
  std::uint64_t frames_memo_builds() const;
  std::uint64_t tier_changes() const;
  std::uint64_t evictions() const;
  std::uint64_t reserved_bytes() const;
  std::uint64_t reaper_pending_bytes() const { return reaper_.pending_bytes(); }
  MemoryPool* pool() const { return pool_; }
  ShownTrack& track_locked(int i) { return tracks_[i]; }
  bool playing_locked() const { return playing_; }
  void set_preload_scale_locked(int track, float scale) { tracks_[track].preload_scale = scale; }

 private:
  struct RefusalContext {
    std::int32_t playhead = INT32_MIN;
    std::int32_t frame_count = 0;
    std::int32_t current_layer = INT32_MIN;
    std::int32_t context_generation = 0;
    bool loop_wrap = false;
    bool reverse = false;
    std::string current_clip;
    bool operator==(const RefusalContext&) const = default;
  };
  struct BatchContext {
    std::int32_t playhead = INT32_MIN;
    std::int32_t current_layer = INT32_MIN;
    std::string current_clip;
    std::int32_t context_generation = 0;
    bool loop_wrap = false;
    bool operator==(const BatchContext&) const = default;
  };

  static constexpr std::size_t kBatchSize = 64;
  // The context into a scratch record, so scoring copies no key texts.
  const PenaltyContext& penalty_context_locked() const;
  RefusalContext refusal_now() const;
  bool refusal_is_current() const;
  bool batch_is_current() const;
  // The eviction batch is either a list (evict_batch_) or, while nothing but
  // evictions from its front changed the cache, a walk of order_ that yields
  // the same candidates without scoring every entry. Anything else that
  // removes an entry or changes a lock first writes the walk out as a list.
  void materialize_batch_locked();
  bool front_candidate_locked();
  void file_entry_locked(const FrameID& key);
  bool is_locked(const FrameID& key) const;
  int track_of(const FrameID& key) const;
  std::string alias_of_locked(const std::string& clip) const;
  bool is_alias_target(const std::string& clip) const;
  void record_refusal_locked(const FrameID& key, const FrameData& frame);
  bool fits_effective(std::uint64_t extra) const;
  std::uint64_t effective_max() const;
  void bump_context() { ++context_generation_; }
  void remove_entry_locked(EntryMap::iterator it, bool pool_it,
                           bool batch_front = false);
  void put_other_tier_locked(int track, const FrameID& key, const SharedFrame& frame);
  void update_track_locked(int track, const std::string& key, std::int32_t layer, std::int32_t frame,
                           std::int32_t count);
  bool cached_real_locked(const FrameID& key, float* scale) const;

  bool lock_a_ = false;
  bool lock_b_ = false;
  std::int32_t lock_a_frame_ = 0;
  std::int32_t lock_b_frame_ = 0;
  std::string lock_a_clip_;
  std::string lock_b_clip_;
  std::uint64_t max_bytes_ = 0;
  std::atomic<std::uint64_t> system_cap_{~0ull};
  std::atomic<std::uint64_t> relief_requested_{0};
  std::atomic<std::uint64_t> relief_served_{0};
  bool relieving_ = false;
  bool defer_give_back_ = false;
  std::vector<SharedPixels> give_back_;
  std::uint64_t used_bytes_ = 0;
  MemoryPool* pool_ = nullptr;
  std::int32_t playhead_ = 0;
  bool reverse_ = false;
  bool loop_wrap_ = false;
  PlayOrder play_order_;
  std::int32_t frame_count_ = 0;
  std::int32_t current_layer_ = 0;
  std::string current_clip_;
  std::string clip_scratch_;
  std::set<std::string> screen_clips_;
  std::uint64_t screen_clips_generation_ = 0;
  ClipRingMap clip_rings_;
  ClipRingMap given_rings_;
  std::uint64_t rings_generation_ = 0;
  std::string order_clip_;
  ClipRing order_ring_;
  std::int32_t context_generation_ = 1;
  DiskCache* disk_ = nullptr;
  EntryMap entries_;
  mutable std::mutex mutex_;
  std::uint64_t entries_generation_ = 1;
  struct MemoRecord {
    std::string clip;
    std::int32_t layer = 0;
    std::vector<std::int32_t> frames;
  };
  std::vector<MemoRecord> frames_memo_;
  std::uint64_t frames_memo_generation_ = 0;
  std::uint64_t frames_memo_next_ = 0;
  std::uint64_t frames_memo_builds_ = 0;
  bool playing_ = false;
  std::uint64_t tier_changes_ = 0;
  std::uint64_t screen_bytes_memo_ = 0;
  std::uint64_t screen_bytes_entries_generation_ = 0;
  std::int32_t screen_bytes_context_generation_ = 0;
  std::unordered_map<FrameID, RefusedFrame, FrameIDHash> refused_;
  std::uint64_t reserved_bytes_ = 0;
  RefusalContext refusal_context_;
  ShownTrack tracks_[2];
  std::map<std::string, std::string> aliases_;
  std::vector<EvictCandidate> evict_batch_;
  BatchContext batch_context_;
  EvictionOrder order_;
  EvictCandidate front_;
  EntryMap::iterator front_it_;
  LockedFrames locked_scratch_;
  mutable PenaltyContext context_scratch_;
  std::uint64_t evictions_ = 0;
  BufferReaper reaper_;
};

// The one RAM cache, set by main before the decoders start.
extern std::atomic<RAMCache*> g_ram_cache_ptr;
