/*
 * Holds decoded frames in memory under a byte ceiling, the lower of max_bytes_ and system_cap_.
 * put makes room by evicting entries whose penalty is at least the newcomer's; a frame that still
 * does not fit is recorded as refused, together with the playback context that decided it. Frames
 * of a shown track at another tier go to that track's waiting set and move into entries_ in one
 * swap. Setters that change the context make the eviction batch and the refusals out of date.
 * Helpers such as evict and those ending in _locked need mutex_ held by their caller.
 */
#include "media/ram_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/log.h"
#include "media/disk_cache.h"
#include "media/redraw.h"

std::atomic<RAMCache*> g_ram_cache_ptr{nullptr};

namespace {

bool SameTier(float a, float b) { return std::fabs(a - b) <= 0.01f; }

}  // namespace

// ---------------------------------------------------------------------------

RAMCache::RAMCache(std::uint64_t max_bytes, MemoryPool* pool) : max_bytes_(max_bytes), pool_(pool) {
  if (pool_) pool_->set_idle_cap(MemoryPool::IdleCapForCeiling(max_bytes));
}

RAMCache::~RAMCache() = default;

// system_cap_ is atomic and may change at any moment, even while mutex_ is held, so two calls in
// one method can differ. max_bytes_ is written under mutex_, which callers therefore hold.
std::uint64_t RAMCache::effective_max() const { return std::min(max_bytes_, system_cap_.load()); }

bool RAMCache::fits_effective(std::uint64_t extra) const { return effective_max() >= used_bytes_ + extra; }

std::uint64_t RAMCache::get_max_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return effective_max();
}

// Gives up a frame's buffer. While set_max_bytes has defer_give_back_ on, buffers gather in
// give_back_ to be freed after the lock is released; otherwise they go to the pool, or are dropped
// when there is none.
void RAMCache::let_go_locked(SharedPixels& buffer) {
  if (!buffer) return;
  if (defer_give_back_) {
    try {
      // A growth that fails throws before the pointer is moved, so the buffer still owns its
      // pixels in the catch.
      give_back_.push_back(std::move(buffer));
      buffer.reset();
    } catch (const std::bad_alloc&) {
      // The buffer stays with its frame and is freed with it.
    }
    return;
  }
  if (pool_) {
    pool_->release(buffer);
  } else {
    buffer.reset();
  }
}

// An empty result means no alias, whether the clip has no slot or an empty one.
std::string RAMCache::alias_of_locked(const std::string& clip) const {
  auto it = aliases_.find(clip);
  return it == aliases_.end() ? std::string() : it->second;
}

// Other clips read this clip's frames through find_locked, so put spares them when it forces room.
bool RAMCache::is_alias_target(const std::string& clip) const {
  for (const auto& [from, to] : aliases_) {
    if (to == clip) return true;
  }
  return false;
}

// The layer is not compared, so a lock covers its frame on each layer. Lock B also covers the same
// frame of the clip that B is aliased to, since that is the picture find_locked may serve for it.
bool RAMCache::is_locked(const FrameID& key) const {
  if (lock_a_ && key.frame == lock_a_frame_ && key.path == lock_a_clip_) return true;
  if (lock_b_ && key.frame == lock_b_frame_) {
    if (key.path == lock_b_clip_) return true;
    const std::string target = alias_of_locked(lock_b_clip_);
    if (!target.empty() && key.path == target) return true;
  }
  return false;
}

// Returns 0 for track A, 1 for B and -1 for neither; A wins when both show the same clip and
// layer. An empty path marks a track with nothing on it and matches no key.
int RAMCache::track_of(const FrameID& key) const {
  for (int i = 0; i < 2; ++i) {
    if (!tracks_[i].path.empty() && tracks_[i].path == key.path && tracks_[i].layer == key.layer) return i;
  }
  return -1;
}

// Fills one kept object, so the next call overwrites the result. It also points at screen_clips_
// and clip_rings_, so it is to be used under the lock and not stored.
const PenaltyContext& RAMCache::penalty_context_locked() const {
  PenaltyContext& c = context_scratch_;
  c.current_clip = current_clip_;
  c.screen_clips = &screen_clips_;
  c.playhead = playhead_;
  c.frame_count = frame_count_;
  c.current_layer = current_layer_;
  c.reverse = reverse_;
  c.clip_rings = &clip_rings_;
  c.loop_wrap = loop_wrap_;
  c.play_order = play_order_;
  c.order_clip = order_clip_;
  c.b_clip = tracks_[1].path;
  c.b_layer = tracks_[1].layer;
  return c;
}

// A frame is worth as much as its most valuable use. If it scores 900 under its own clip but 40
// under a clip aliased to it, the result is 40 and it is evicted late.
std::int32_t RAMCache::eviction_penalty_for(const FrameID& key) const {
  const PenaltyContext& c = penalty_context_locked();
  std::int32_t best = EvictionPenalty(key, c);
  for (const auto& [from, to] : aliases_) {
    if (to != key.path) continue;
    best = std::min(best, PlanPenalty(PenaltyPlanFor(from, key.layer, c), key.frame));
  }
  return best;
}

RAMCache::RefusalContext RAMCache::refusal_now() const {
  return {playhead_, frame_count_, current_layer_, context_generation_, loop_wrap_, reverse_, current_clip_};
}

// Refusals hold only for the situation that produced them. Any difference here can change the
// penalties, so the same frame might now be accepted.
bool RAMCache::refusal_is_current() const {
  const RefusalContext& r = refusal_context_;
  return r.playhead == playhead_ && r.frame_count == frame_count_ && r.current_layer == current_layer_ &&
         r.context_generation == context_generation_ && r.loop_wrap == loop_wrap_ && r.reverse == reverse_ &&
         r.current_clip == current_clip_;
}

// The batch is tied to the fields that refill_evict_batch saves. A change of frame count or
// direction alone does not end it.
bool RAMCache::batch_is_current() const {
  const BatchContext& b = batch_context_;
  return b.playhead == playhead_ && b.current_layer == current_layer_ && b.context_generation == context_generation_ &&
         b.loop_wrap == loop_wrap_ && b.current_clip == current_clip_;
}

// All records in refused_ belong to one context. When that has passed, or 8192 records are held,
// the map starts over. Size and scale are kept so that stands_refused and refused_now can tell
// later whether the frame would fit.
void RAMCache::record_refusal_locked(const FrameID& key, const FrameData& frame) {
  if (!refusal_is_current() || refused_.size() >= 8192) {
    refused_.clear();
    refusal_context_ = refusal_now();
  }
  refused_[key] = RefusedFrame{frame.byte_count, frame.scale};
}

// Keeps order_ in step with entries_, so it is called when emplace really inserted a key, not when
// it found one.
void RAMCache::file_entry_locked(const FrameID& key) {
  order_.add(key);
  if (order_.crowded()) materialize_batch_locked();
}

// Takes an entry out of entries_ and order_ and its bytes off the total. pool_it chooses between
// the pool and plain release of the pixels. batch_front is for evict, which has already taken the
// entry off the batch; other callers disturb the order being walked.
void RAMCache::remove_entry_locked(FrameTable::Ref it,
                                   bool pool_it, bool batch_front) {
  if (!it) return;
  // The rest of a running walk is written out as a list before the order under it changes.
  if (!batch_front) materialize_batch_locked();
  if (it.entry->frame) {
    FrameData& f = *it.entry->frame;
    // Stops at zero, since an unsigned total would otherwise wrap to a huge figure and block each
    // later put.
    used_bytes_ = f.byte_count > used_bytes_ ? 0 : used_bytes_ - f.byte_count;
    if (pool_it) {
      let_go_locked(f.pixels);
    } else {
      f.pixels.reset();
    }
  }
  // The key is read from the entry itself, so this has to come before the erase.
  order_.remove(entries_.key_of(it));
  entries_.erase(it);
  ++entries_generation_;
}

// Stores a frame, parks it or refuses it. The order matters: first the reservation is returned,
// then the tier check may divert the frame to the waiting set, then an existing entry is weighed
// against it, and only then is room made. A frame that is not kept gives up its buffer on each of
// these paths.
void RAMCache::put(const FrameID& key, const SharedFrame& frame) {
  if (!frame) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns what refused_now set aside for this frame. The floor covers frames that arrive with
  // less reserved than they hold.
  reserved_bytes_ = frame->byte_count > reserved_bytes_ ? 0 : reserved_bytes_ - frame->byte_count;

  // Placeholders belong to no tier, so they neither set the shown scale nor wait.
  if (!frame->placeholder) {
    const int t = track_of(key);
    if (t >= 0) {
      ShownTrack& tr = tracks_[t];
      // A shown scale of 0 means no tier is on screen yet, and the first real frame decides it.
      if (tr.shown_scale <= 0.0f) {
        if (tr.shown_scale != frame->scale) {
          tr.shown_scale = frame->scale;
          ++tier_changes_;
        }
      } else if (!SameTier(frame->scale, tr.shown_scale)) {
        put_other_tier_locked(t, key, frame);
        return;
      }
    }
  }

  FrameTable::Ref it = entries_.locate(key);
  if (it) {
    const SharedFrame& old = it.entry->frame;
    if (old) {
      // A placeholder never replaces a real frame, whatever its scale.
      const bool replace = (old->placeholder && !frame->placeholder) ||
                           (old->scale != frame->scale && !(frame->placeholder && !old->placeholder));
      // A real frame replaces a placeholder, and a real frame of another scale replaces a real
      // one. A second frame of the same scale is let go and the cached one stays.
      if (replace) {
        remove_entry_locked(it, true);
      } else {
        let_go_locked(frame->pixels);
        return;
      }
    } else if (frame->placeholder) {
      // An entry without a frame already counts as a placeholder, so another placeholder adds
      // nothing.
      let_go_locked(frame->pixels);
      return;
    }
  }

  // The newcomer's own penalty is the threshold: evict refuses to remove anything worth more than
  // it.
  const std::int32_t penalty = eviction_penalty_for(key);
  const bool shown = track_of(key) >= 0;
  while (!fits_effective(frame->byte_count) && !entries_.empty()) {
    if (evict(penalty, shown)) continue;
    // The usual end when nothing cheaper is left. Only a shown frame under a system cap below the
    // configured ceiling goes on to force room.
    if (!(system_cap_.load() < max_bytes_) || !shown) break;
    // Under the system cap a shown frame forces room from frames nobody shows.
    FrameID victim;
    bool found = false;
    std::int32_t worst = 0;
    entries_.for_each([&](const FrameID& k, const CachedFrame&) {
      // Shown frames, locked frames and those other clips read through an alias are left alone; of
      // the rest the highest penalty goes, one per pass of the outer loop.
      if (track_of(k) >= 0 || is_locked(k) || is_alias_target(k.path)) return;
      const std::int32_t p = eviction_penalty_for(k);
      if (!found || p > worst) {
        victim = k;
        found = true;
        worst = p;
      }
    });
    if (!found) break;
    // The pixels are released rather than pooled, as an idle buffer in the pool would still take
    // memory.
    remove_entry_locked(entries_.locate(victim), false);
    ++evictions_;
  }

  // With nothing left to evict the frame is stored even if it is larger than the ceiling: 150
  // bytes go into an empty cache of 100, so one picture can always be held.
  if (fits_effective(frame->byte_count) || entries_.empty()) {
    bool inserted = false;
    // An entry that was there without a frame is filled in place; it already stands in order_.
    entries_.emplace(key, &inserted).entry->frame = frame;
    if (inserted) file_entry_locked(key);
    used_bytes_ += frame->byte_count;
    ++entries_generation_;
    return;
  }
  LogMsg("[RAMCache] Put failed: evicted/discarded due to penalty. f_new=" + std::to_string(key.frame) +
         ", clip=" + key.path + ", penalty_new=" + std::to_string(penalty));
  record_refusal_locked(key, *frame);
  let_go_locked(frame->pixels);
}

// A frame of a shown track at another tier than the one on screen waits
// aside until its tier covers what plays next, so tiers never mix on screen.
void RAMCache::put_other_tier_locked(int t, const FrameID& key, const SharedFrame& frame) {
  ShownTrack& tr = tracks_[t];
  // A track's waiting set holds one tier. With 0.5 waiting and also the preload scale, a frame at
  // 1.0 is let go. Had the preload scale moved to 1.0, the 0.5 frames would be dropped and this
  // frame would start a new set.
  if (!tr.waiting.empty() && !SameTier(tr.waiting_scale, frame->scale)) {
    if (tr.waiting_scale > 0.0f && tr.preload_scale > 0.0f && SameTier(tr.waiting_scale, tr.preload_scale)) {
      let_go_locked(frame->pixels);  // neither shown nor wanted
      return;
    }
    drop_waiting_locked(t);  // the wanted tier moved on
  }
  if (tr.waiting.count(key)) {
    let_go_locked(frame->pixels);
    return;
  }
  float cached = 0.0f;
  // entries_ can still hold this tier from earlier, and then nothing needs to wait.
  if (cached_real_locked(key, &cached) && SameTier(cached, frame->scale)) {
    let_go_locked(frame->pixels);
    return;
  }
  const std::int32_t penalty = eviction_penalty_for(key);
  while (!fits_effective(frame->byte_count) && !entries_.empty()) {
    // Passing true keeps shown frames of equal penalty from pushing each other out.
    if (!evict(penalty, true)) break;
  }
  // Unlike put, an empty cache makes no exception here: an oversized waiting frame is refused.
  if (fits_effective(frame->byte_count)) {
    tr.waiting_scale = frame->scale;
    tr.waiting[key] = frame;
    // Waiting frames count towards the ceiling from now on, so the swap itself adds no bytes.
    used_bytes_ += frame->byte_count;
    // This may be the frame that completes the run needed for a swap.
    maybe_swap_locked(t);
    return;
  }
  LogMsg("[RAMCache] Put failed: evicted/discarded due to penalty. f_new=" + std::to_string(key.frame) +
         ", clip=" + key.path + ", penalty_new=" + std::to_string(penalty));
  record_refusal_locked(key, *frame);
  let_go_locked(frame->pixels);
}

// Looks in entries_ alone, without aliases or waiting frames. scale is written only on success.
bool RAMCache::cached_real_locked(const FrameID& key, float* scale) const {
  const CachedFrame* e = entries_.find(key);
  if (!e || !e->frame || e->frame->placeholder) return false;
  if (scale) *scale = e->frame->scale;
  return true;
}

// Files the waiting frames under their own keys, replacing what is cached there. With commit the
// waiting tier becomes the shown one. update_track_locked passes false when the track leaves the
// clip, since the shown scale is then worked out afresh for the new one.
void RAMCache::swap_waiting_in_locked(int t, bool commit) {
  ShownTrack& tr = tracks_[t];
  for (auto& [key, frame] : tr.waiting) {
    FrameTable::Ref it = entries_.locate(key);
    if (it && it.entry->frame) remove_entry_locked(it, true);
    bool inserted = false;
    entries_.emplace(key, &inserted).entry->frame = frame;  // its bytes are counted already
    if (inserted) file_entry_locked(key);
    ++entries_generation_;
  }
  tr.waiting.clear();
  if (commit && tr.waiting_scale > 0.0f) {
    if (tr.shown_scale != tr.waiting_scale) {
      tr.shown_scale = tr.waiting_scale;
      ++tier_changes_;
    }
    ++tr.swaps;
  }
  tr.waiting_scale = 0.0f;
}

// Decides whether the waiting tier may take over. It is held back while the old tier can still
// show an upcoming frame that the new one lacks.
void RAMCache::maybe_swap_locked(int t) {
  ShownTrack& tr = tracks_[t];
  if (tr.waiting.empty()) return;
  float scale = 0.0f;
  // Without a frame count there is no wrapping and no look ahead, so only the frame on screen
  // decides.
  if (tr.count < 1) {
    const FrameID shown(tr.path, tr.frame, tr.layer);
    if (!cached_real_locked(shown, &scale) || tr.waiting.count(shown) || SameTier(scale, tr.waiting_scale) ||
        !SameTier(scale, tr.shown_scale)) {
      swap_waiting_in_locked(t, true);
    }
    return;
  }
  // The second modulo brings negative frames back into range: with 10 frames, -1 becomes 9 and 10
  // becomes 0.
  auto wrap = [&](std::int64_t f) { return std::int32_t(((f % tr.count) + tr.count) % tr.count); };
  const std::int32_t first = wrap(tr.frame);
  const FrameID shown(tr.path, first, tr.layer);
  // Nothing real is cached for the frame on screen, so the waiting one is shown at once, even if
  // later frames have no match yet.
  if (!cached_real_locked(shown, nullptr) && tr.waiting.count(shown)) {
    swap_waiting_in_locked(t, true);
    return;
  }
  // Paused, just the frame on screen has to be covered; playing, the next 12, or the whole clip if
  // it is shorter.
  const std::int32_t ahead = playing_ ? std::min<std::int32_t>(tr.count, 12) : 1;
  const int step = reverse_ ? -1 : 1;
  for (std::int32_t i = 0; i < ahead; ++i) {
    // Say 0.25 is shown and 0.5 is waiting for frames 10 to 15, with playback at 10. If 16 is
    // cached at 0.25, it holds the swap back. A frame cached in neither tier does not, as waiting
    // for it would gain nothing.
    const FrameID k(tr.path, wrap(std::int64_t(first) + std::int64_t(step) * i), tr.layer);
    // The old tier still serves this frame: keep showing it.
    if (cached_real_locked(k, &scale) && SameTier(scale, tr.shown_scale) && !SameTier(scale, tr.waiting_scale) &&
        !tr.waiting.count(k)) {
      return;
    }
  }
  swap_waiting_in_locked(t, true);
}

float RAMCache::shown_tier_on_arrival_locked(int t) const {
  const ShownTrack& tr = tracks_[t];
  float scale = 0.0f;
  if (cached_real_locked(FrameID(tr.path, tr.frame, tr.layer), &scale)) return scale;
  std::vector<std::pair<float, std::size_t>> groups;
  entries_.for_each_of(tr.path, tr.layer, [&](const FrameID&, const CachedFrame& entry) {
    if (!entry.frame || entry.frame->placeholder) return;
    const float s = entry.frame->scale;
    auto g = std::find_if(groups.begin(), groups.end(), [s](const auto& grp) { return SameTier(grp.first, s); });
    if (g == groups.end()) {
      groups.emplace_back(s, 1);
    } else {
      ++g->second;
    }
  });
  std::size_t best = 0;
  for (const auto& [s, n] : groups) {
    if (n > best) {
      best = n;
      scale = s;
    }
  }
  return scale;
}

// Ends the live walk but keeps its outcome: the candidates not yet taken are copied to
// evict_batch_. Those already taken count towards kBatchSize, so a walk 10 frames in lists at most
// kBatchSize - 10.
void RAMCache::materialize_batch_locked() {
  if (!order_.walking()) return;
  OrderedFrame o;
  while (order_.taken() < kBatchSize && order_.peek(o)) {
    evict_batch_.push_back({FrameID(o.path, o.frame, o.layer), o.penalty});
    order_.take();
  }
  order_.end_walk();
}

// Puts the next candidate in front_ and front_it_ without using it up, so evict can still decline
// it. Candidates come from the live walk or, once that was written out, from the list.
bool RAMCache::front_candidate_locked() {
  if (order_.walking()) {
    OrderedFrame o;
    while (order_.taken() < kBatchSize && order_.peek(o)) {
      front_.key.path.assign(o.path);
      front_.key.frame = o.frame;
      front_.key.layer = o.layer;
      front_.penalty = o.penalty;
      front_it_ = entries_.locate(front_.key);
      if (front_it_) return true;
      order_.take();  // not cached any more: the list form skips it the same way
    }
    return false;
  }
  while (!evict_batch_.empty()) {
    const EvictCandidate& c = evict_batch_.front();
    // The list can be older than the present locks and entries, so both are checked again here.
    if (is_locked(c.key) || !entries_.find(c.key)) {
      evict_batch_.erase(evict_batch_.begin());
      continue;
    }
    front_ = c;
    front_it_ = entries_.locate(front_.key);
    return true;
  }
  return false;
}

// Removes the one entry with the highest penalty, or returns false when it is worth more than the
// newcomer. A negative threshold accepts any candidate, which set_max_bytes uses to shrink the
// cache.
bool RAMCache::evict(std::int32_t threshold, bool shown) {
  if (entries_.empty()) return false;
  if (!batch_is_current()) {
    evict_batch_.clear();
    order_.end_walk();
  }
  bool refilled = false;
  if (evict_batch_.empty() && !order_.walking()) {
    refill_evict_batch();
    refilled = true;
  }
  while (!front_candidate_locked()) {
    // One refill per call is enough: if a fresh batch has no candidate either, everything left is
    // locked or gone.
    if (refilled) return false;
    refill_evict_batch();
    refilled = true;
  }
  const EvictCandidate& cand = front_;
  if (threshold >= 0) {
    // Candidates come highest penalty first, so if this one is below the threshold the rest are
    // too. At equal penalty one shown frame does not replace another, which would only trade
    // places.
    if (cand.penalty < threshold) return false;
    if (cand.penalty == threshold && shown && track_of(cand.key) >= 0) return false;
  }
  // cand refers to front_, a copy, so it stays valid after the batch lets go of its own record.
  auto it = front_it_;
  if (order_.walking()) {
    order_.take();
  } else {
    evict_batch_.erase(evict_batch_.begin());
  }
  if (it.entry->frame) {
    FrameData& f = *it.entry->frame;
    // Spilling is skipped while relieving_ is set, when memory has to be freed quickly.
    if (disk_ && !relieving_ && f.pixels && !f.placeholder && disk_->enabled()) {
      bool queued = false;
      // Estimates reading the frame back at three times the plain transfer time plus 5 ms. With
      // 8,000,000 bytes and a read_rate() of 1,000,000 that is 29 ms: a frame decoded in 20 ms is
      // not written, one that took 40 ms may be. A decode time of 0 is not taken as cheap.
      const double reread_ms = double(f.byte_count) / std::max(1.0, disk_->read_rate()) * 3.0 + 5.0;
      const bool cheap = f.decode_ms > 0 && double(f.decode_ms) <= reread_ms;
      // Movie frames are written only when intra_only is set.
      if (!cheap && f.byte_count != 0 && (!f.from_movie || f.intra_only)) {
        queued = disk_->queue_write(cand.key, it.entry->frame);
      }
      if (!queued) disk_->spills_skipped().fetch_add(1);
    }
  }
  remove_entry_locked(it, true, true);
  ++evictions_;
  return true;
}

// The 64 highest penalties (equal ones in key order) are walked from the
// eviction order on demand instead of scoring every entry.
void RAMCache::refill_evict_batch() {
  evict_batch_.clear();
  LockedFrames& lk = locked_scratch_;
  lk.a = lock_a_;
  lk.a_clip = lock_a_clip_;
  lk.a_frame = lock_a_frame_;
  lk.b = lock_b_;
  lk.b_clip = lock_b_clip_;
  lk.b_frame = lock_b_frame_;
  // The scratch object is reused, so an alias from an earlier lock has to be cleared.
  if (lock_b_) {
    lk.b_alias = alias_of_locked(lock_b_clip_);
  } else {
    lk.b_alias.clear();
  }
  order_.begin_walk(penalty_context_locked(), aliases_, lk);
  // Saved for batch_is_current, which drops this batch once one of these changes.
  BatchContext& b = batch_context_;
  b.playhead = playhead_;
  b.current_layer = current_layer_;
  b.current_clip = current_clip_;
  b.context_generation = context_generation_;
  b.loop_wrap = loop_wrap_;
}

void RAMCache::drop_waiting_locked(int t) {
  ShownTrack& tr = tracks_[t];
  for (auto& [k, f] : tr.waiting) {
    if (!f) continue;
    used_bytes_ = f->byte_count > used_bytes_ ? 0 : used_bytes_ - f->byte_count;
    let_go_locked(f->pixels);
  }
  tr.waiting.clear();
  tr.waiting_scale = 0.0f;
}

// Applies a new ceiling, serves the relief asked for since the last call and evicts down to the
// limit. Buffers are gathered under the lock and handed to reaper_ after it, so other threads do
// not wait on mutex_ while large blocks are freed.
void RAMCache::set_max_bytes(std::uint64_t ceiling) {
  std::vector<SharedPixels> out;
  bool served = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    max_bytes_ = ceiling;
    // Takes the sum of the requests so far; later ones add up for the next call.
    const std::uint64_t want = relief_requested_.exchange(0);
    std::uint64_t u = used_bytes_;
    if (want > 0) {
      relieving_ = true;
      defer_give_back_ = true;
      // Compares the bytes freed so far with the request: from 1000 down to 700 is 300, so a
      // request for 400 goes on. The inner min keeps the difference from wrapping.
      while (!entries_.empty() && u - std::min(u, used_bytes_) < want) {
        if (!evict(-1, false)) break;
      }
      relieving_ = false;
      // Waiting frames are given up only if the entries were not enough, track A's before track
      // B's.
      if (u - std::min(u, used_bytes_) < want && !tracks_[0].waiting.empty()) drop_waiting_locked(0);
      if (u - std::min(u, used_bytes_) < want && !tracks_[1].waiting.empty()) drop_waiting_locked(1);
      if (pool_) pool_->take_idle(give_back_);
      // The second stage measures from here, so bytes freed for the request are not counted twice.
      u = used_bytes_;
      served = true;
    } else if (effective_max() < u) {
      defer_give_back_ = true;
    }
    // Evictions forced by the system cap also skip the disk.
    relieving_ = system_cap_.load() < max_bytes_;
    while (effective_max() < used_bytes_ && !entries_.empty()) {
      if (!evict(-1, false)) break;
    }
    relieving_ = false;
    const bool capped = system_cap_.load() < max_bytes_;
    if (defer_give_back_ && effective_max() < u) {
      // If entries were evicted, the pool's idle buffers leave with them; if none could be, the
      // pool is emptied only under a system cap.
      if (used_bytes_ < u) {
        if (pool_) pool_->take_idle(give_back_);
      } else if (capped && pool_) {
        pool_->clear();
      }
    } else if (!defer_give_back_ && capped && effective_max() < u && pool_) {
      // Reached when system_cap_ falls after the check that would have turned deferral on.
      pool_->clear();
    }
    for (int t = 0; t < 2; ++t) {
      // Last resort once the entries are used up. Deferral is still in force here, so these
      // buffers join give_back_ before it is swapped out.
      if (effective_max() < used_bytes_ && !tracks_[t].waiting.empty()) drop_waiting_locked(t);
    }
    if (pool_) pool_->set_idle_cap(MemoryPool::IdleCapForCeiling(effective_max()));
    out.swap(give_back_);
    defer_give_back_ = false;
  }
  if (served) {
    // A served request is passed on with relief_served_ even if nothing was freed; without a
    // request an empty list is not sent.
    reaper_.give(std::move(out), &relief_served_);
  } else if (!out.empty()) {
    reaper_.give(std::move(out));
  }
}

// Takes no lock, so it can be called while the cache is busy. It only records the amount and wakes
// the loop; the freeing happens in set_max_bytes.
void RAMCache::request_relief(std::uint64_t bytes) {
  relief_requested_.fetch_add(bytes);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Cache);
}

// Combines the given rings with one that replaces track B's. An unchanged non-zero generation
// means the same rings as last time, so only B's override is updated; generation 0 always takes
// the full path.
void RAMCache::set_clip_rings_kept(const ClipRingMap& rings, std::uint64_t generation, const std::string& b_clip_in,
                                   const ClipRing& b_ring) {
  // FrameID brings the path into the form used by cache keys, so lookups in clip_rings_ match.
  const std::string clip = FrameID(b_clip_in, 0, 0).path;
  if (generation != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation == rings_generation_) {
      if ((clip == order_clip_ && clip.empty()) || (clip == order_clip_ && b_ring == order_ring_)) return;
      if (!order_clip_.empty()) {
        // The former override is undone first: its clip gets the given ring back, or none if it
        // had none.
        auto g = given_rings_.find(order_clip_);
        if (g != given_rings_.end()) {
          clip_rings_[order_clip_] = g->second;
        } else {
          clip_rings_.erase(order_clip_);
        }
      }
      if (!clip.empty()) clip_rings_[clip] = b_ring;
      order_clip_ = clip;
      order_ring_ = b_ring;
      bump_context();
      return;
    }
  }
  // The maps are built before the lock is taken, to keep it short.
  ClipRingMap copy;
  for (const auto& [k, r] : rings) copy.emplace(FrameID(k, 0, 0).path, r);  // the first of equal keys stays
  ClipRingMap effective = copy;
  if (!clip.empty()) effective[clip] = b_ring;
  std::lock_guard<std::mutex> lock(mutex_);
  given_rings_ = std::move(copy);
  rings_generation_ = generation;
  order_clip_ = clip;
  order_ring_ = b_ring;
  // Equal rings leave the context alone, so the current batch and refusals stay usable.
  if (effective != clip_rings_) {
    clip_rings_ = std::move(effective);
    bump_context();
  }
}

// Asks without side effects whether an earlier refusal still stands. With a ceiling of 100, 70
// used and 20 reserved, a frame of 15 would need 105, so it does.
bool RAMCache::stands_refused(const FrameID& key, float scale) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused_.empty() || !refusal_is_current()) return false;
  auto it = refused_.find(key);
  if (it == refused_.end() || !SameTier(it->second.scale, scale)) return false;
  return effective_max() < reserved_bytes_ + used_bytes_ + it->second.bytes;
}

bool RAMCache::refuses_frames_of(const std::string& clip_path) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused_.empty() || !refusal_is_current()) return false;
  for (const auto& [k, r] : refused_) {
    if (k.path == clip) return true;
  }
  return false;
}

// Like stands_refused, but acts on the answer. If the refused frame would now fit, its record is
// erased and its bytes are reserved, so that other refused frames do not count on the same room;
// put returns the reservation. A frame with no record gets false and reserves nothing.
bool RAMCache::refused_now(const FrameID& key, float scale) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused_.empty()) return false;
  if (!refusal_is_current()) {
    refused_.clear();
    return false;
  }
  auto it = refused_.find(key);
  if (it == refused_.end() || !SameTier(it->second.scale, scale)) return false;
  if (effective_max() < reserved_bytes_ + used_bytes_ + it->second.bytes) return true;
  reserved_bytes_ += it->second.bytes;
  refused_.erase(it);
  return false;
}

// Empties entries and waiting sets but keeps aliases, locks, playback context and refusals.
void RAMCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  materialize_batch_locked();  // the batch keeps its keys, as a list
  order_.clear();
  entries_.for_each([&](const FrameID&, CachedFrame& e) {
    if (e.frame && e.frame->pixels) {
      if (pool_) {
        pool_->release(e.frame->pixels);
      } else {
        e.frame->pixels.reset();
      }
    }
  });
  entries_.clear();
  ++entries_generation_;
  for (int t = 0; t < 2; ++t) {
    drop_waiting_locked(t);
    if (tracks_[t].shown_scale != 0.0f) {
      tracks_[t].shown_scale = 0.0f;
      ++tier_changes_;
    }
  }
  // Set last, because drop_waiting_locked subtracts from the total and the entries' bytes were not
  // taken off above.
  used_bytes_ = 0;
}

// Removes the clip's own frames on each layer, its alias and its waiting frames. Frames it
// borrowed from another clip stay, as they are stored under that clip's path.
void RAMCache::clear_clip(const std::string& clip_path) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.for_each([&](const FrameID& k, const CachedFrame&) {
    if (k.path == clip) remove_entry_locked(entries_.locate(k), true);
  });
  if (aliases_.erase(clip) > 0) {
    bump_context();
    ++entries_generation_;
  }
  for (int t = 0; t < 2; ++t) {
    if (tracks_[t].path != clip) continue;
    drop_waiting_locked(t);
    if (tracks_[t].shown_scale != 0.0f) {
      tracks_[t].shown_scale = 0.0f;
      ++tier_changes_;
    }
  }
}

// The clip's own entry wins; otherwise the same frame and layer of its alias target is tried. Only
// one step is followed, so an alias of an alias is not resolved.
const RAMCache::CacheEntry* RAMCache::find_locked(const FrameID& key) const {
  if (const CachedFrame* e = entries_.find(key)) return e;
  if (aliases_.empty()) return nullptr;
  auto alias = aliases_.find(key.path);
  if (alias == aliases_.end() || alias->second.empty()) return nullptr;
  return entries_.locate(alias->second, key.frame, key.layer).entry;
}

// During playback a real frame of a tier other than the shown one is withheld, so the picture does
// not jump between tiers. When paused, whatever is cached is returned.
SharedFrame RAMCache::get(const FrameID& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const CacheEntry* e = find_locked(key);
  if (!e) return nullptr;
  if (playing_ && e->frame && !e->frame->placeholder) {
    const int t = track_of(key);
    if (t >= 0 && tracks_[t].shown_scale > 0 && std::fabs(e->frame->scale - tracks_[t].shown_scale) > 0.01f) {
      return nullptr;
    }
  }
  return e->frame;
}

// Hands out the pixels of a complete frame, leaving out the two GPU-tagged kinds tested below. The
// output arguments are written only on success.
SharedPixels RAMCache::pixels_snapshot(const FrameID& key, int& width, int& height, bool& has_alpha,
                                       std::uint32_t& gl_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  const CacheEntry* e = find_locked(key);
  if (!e || !e->frame) return nullptr;
  const FrameData& f = *e->frame;
  if (f.state != FrameData::kComplete || !f.pixels || f.gpu_tag == GpuTag::kYuvPlanes ||
      f.gpu_tag == GpuTag::kProResPacket) {
    return nullptr;
  }
  width = f.width;
  height = f.height;
  has_alpha = f.has_alpha;
  gl_type = f.gl_type;
  return f.pixels;
}

// Checks the waiting sets first, so it can report a tier that get does not serve yet.
bool RAMCache::peek_picture(const FrameID& key, float& scale, bool& placeholder) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int t = 0; t < 2; ++t) {
    auto w = tracks_[t].waiting.find(key);
    if (w != tracks_[t].waiting.end() && w->second) {
      scale = w->second->scale;
      placeholder = false;
      return true;
    }
  }
  const CacheEntry* e = find_locked(key);
  if (!e || !e->frame) return false;
  scale = e->frame->scale;
  placeholder = e->frame->placeholder;
  return true;
}

// Counts waiting frames too, for the key itself and then for its alias target.
bool RAMCache::contains_at_scale(const FrameID& key, float scale) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto holds = [&](const FrameID& k) {
    const CachedFrame* e = entries_.find(k);
    if (e && e->frame && SameTier(e->frame->scale, scale)) return true;
    for (int t = 0; t < 2; ++t) {
      auto w = tracks_[t].waiting.find(k);
      if (w != tracks_[t].waiting.end() && w->second && SameTier(w->second->scale, scale)) return true;
    }
    return false;
  };
  if (holds(key)) return true;
  const std::string target = alias_of_locked(key.path);
  return !target.empty() && holds(FrameID(target, key.frame, key.layer));
}

// Lists the clip's own frames first and then those borrowed through its alias, without repeats:
// own 1, 2 and target 2, 3 give 1, 2, 3. The result is not sorted, and waiting frames are left
// out. Up to eight answers are kept until entries_generation_ moves.
std::vector<std::int32_t> RAMCache::get_cached_frames(const std::string& clip_path, std::int32_t layer) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  if (frames_memo_generation_ != entries_generation_) {
    frames_memo_.clear();
    frames_memo_next_ = 0;
    frames_memo_generation_ = entries_generation_;
  }
  for (const MemoRecord& m : frames_memo_) {
    if (m.clip == clip && m.layer == layer) return m.frames;
  }
  std::vector<std::int32_t> out;
  std::set<std::int32_t> own;
  entries_.for_each_of(clip, layer, [&](const FrameID& k, const CachedFrame&) {
    out.push_back(k.frame);
    own.insert(k.frame);
  });
  const std::string target = alias_of_locked(clip);
  if (!target.empty()) {
    entries_.for_each_of(target, layer, [&](const FrameID& k, const CachedFrame&) {
      if (!own.count(k.frame)) out.push_back(k.frame);
    });
  }
  MemoRecord rec{clip, layer, out};
  if (frames_memo_.size() < 8) {
    frames_memo_.push_back(std::move(rec));
  } else {
    // When full, the slots are overwritten in turn, oldest first.
    frames_memo_[frames_memo_next_] = std::move(rec);
    frames_memo_next_ = (frames_memo_next_ + 1) % 8;
  }
  ++frames_memo_builds_;
  return out;
}

std::uint64_t RAMCache::count_placeholder_frames(const std::string& clip_path, std::int32_t layer) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t n = 0;
  entries_.for_each_of(clip, layer, [&](const FrameID&, const CachedFrame& e) {
    // An entry without a frame counts as a placeholder.
    if (!e.frame || e.frame->placeholder) ++n;
  });
  return n;
}

std::uint64_t RAMCache::bytes_of_clip(const std::string& clip_path) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t n = 0;
  entries_.for_each([&](const FrameID& k, const CachedFrame& e) {
    if (k.path == clip && e.frame) n += e.frame->byte_count;
  });
  return n;
}

std::uint64_t RAMCache::bytes_off_layer(const std::string& clip_path, std::int32_t layer) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t n = 0;
  entries_.for_each([&](const FrameID& k, const CachedFrame& e) {
    if (k.path == clip && k.layer != layer && e.frame) n += e.frame->byte_count;
  });
  return n;
}

// Entry bytes are memoised until the entries or the context change. Waiting bytes are summed on
// each call, because parking a frame moves neither generation.
std::uint64_t RAMCache::bytes_on_screen() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t waiting = 0;
  for (const ShownTrack& t : tracks_) {
    for (const auto& [k, f] : t.waiting) waiting += f ? f->byte_count : 0;
  }
  if (screen_bytes_entries_generation_ != entries_generation_ ||
      screen_bytes_context_generation_ != context_generation_) {
    std::uint64_t n = 0;
    entries_.for_each([&](const FrameID& k, const CachedFrame& e) {
      if (!e.frame) return;
      for (const ShownTrack& t : tracks_) {
        if (t.path.empty() || k.layer != t.layer) continue;
        if (k.path == t.path || k.path == alias_of_locked(t.path)) {
          n += e.frame->byte_count;
          // Counts an entry once even if both tracks show it.
          break;
        }
      }
    });
    screen_bytes_memo_ = n;
    screen_bytes_entries_generation_ = entries_generation_;
    screen_bytes_context_generation_ = context_generation_;
  }
  return waiting + screen_bytes_memo_;
}

std::string RAMCache::shared_from(const std::string& clip_path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return alias_of_locked(ClipKeyOf(clip_path));
}

// Counts frames the clip has only through its alias: with own 1, 2 and target 2, 3, 4 the answer
// is 2.
std::uint64_t RAMCache::shared_frame_count(const std::string& clip_path, std::int32_t layer) {
  const std::string clip = ClipKeyOf(clip_path);
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string target = alias_of_locked(clip);
  if (target.empty()) return 0;
  std::uint64_t n = 0;
  entries_.for_each_of(target, layer, [&](const FrameID& k, const CachedFrame&) {
    if (!entries_.locate(clip, k.frame, layer)) ++n;
  });
  return n;
}

std::vector<RAMCache::BreakdownRow> RAMCache::breakdown(std::uint64_t* total) {
  std::vector<std::pair<FrameID, SharedFrame>> pairs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pairs.reserve(entries_.size());
    entries_.for_each([&](const FrameID& k, const CachedFrame& e) { pairs.emplace_back(k, e.frame); });
    for (const ShownTrack& t : tracks_) {
      for (const auto& [k, f] : t.waiting) pairs.emplace_back(k, f);
    }
  }
  std::vector<BreakdownRow> rows;
  std::uint64_t sum = 0;
  for (const auto& [k, f] : pairs) {
    BreakdownRow probe;
    probe.clip = k.path;
    probe.layer = k.layer;
    if (f) {
      probe.scale = f->scale;
      probe.gl_type = f->gl_type;
      probe.gpu_tag = f->gpu_tag;
      probe.placeholder = f->placeholder;
      probe.from_movie = f->from_movie;
    }
    // A row is one combination of these six fields; from_movie is not among them and comes from
    // the row's first frame.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const BreakdownRow& r) {
      return r.clip == probe.clip && r.layer == probe.layer && r.scale == probe.scale &&
             r.gl_type == probe.gl_type && r.gpu_tag == probe.gpu_tag && r.placeholder == probe.placeholder;
    });
    if (row == rows.end()) {
      rows.push_back(probe);
      row = rows.end() - 1;
    }
    ++row->frames;
    if (f) {
      row->bytes += f->byte_count;
      sum += f->byte_count;
      if (f->pixels) row->buffer_bytes += f->pixels->size();
    }
  }
  if (total) *total = sum;
  return rows;
}

void RAMCache::set_playback_context(const PlaybackContext& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Called every turn: normalise into a kept buffer rather than a new text.
  // The same text as last turn normalises to the same key: no pass over it.
  const bool same_text = c.current_clip == clip_scratch_;
  std::string& clip = clip_scratch_;
  if (!same_text) {
    clip.assign(c.current_clip);
    std::replace(clip.begin(), clip.end(), '\\', '/');
  }
  // Playhead, layer and loop wrap are compared directly by batch_is_current and
  // refusal_is_current. The play order is not, so its change has to go through bump_context.
  const bool changed = clip != current_clip_ || !(c.play_order == play_order_);
  playhead_ = c.playhead;
  reverse_ = c.reverse;
  loop_wrap_ = c.loop_wrap;
  play_order_ = c.play_order;
  frame_count_ = c.frame_count;
  current_layer_ = c.current_layer;
  if (clip != current_clip_) current_clip_ = clip;
  if (changed) bump_context();
}

void RAMCache::set_screen_clips(const std::set<std::string>& clips, std::uint64_t generation) {
  std::set<std::string> keys;
  for (const std::string& c : clips) keys.insert(ClipKeyOf(c));
  std::lock_guard<std::mutex> lock(mutex_);
  screen_clips_generation_ = generation;
  if (keys != screen_clips_) {
    screen_clips_ = std::move(keys);
    bump_context();
  }
}

void RAMCache::set_alias(const std::string& from_clip, const std::string& to_clip) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string& slot = aliases_[ClipKeyOf(from_clip)];
  const std::string to = ClipKeyOf(to_clip);
  // An empty target given to a new clip stops here too; the empty slot reads as no alias.
  if (slot == to) return;
  slot = to;
  bump_context();
  // Memoised frame lists include borrowed frames, so they must be rebuilt although no entry
  // changed.
  ++entries_generation_;
}

void RAMCache::remove_alias(const std::string& from_clip) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (aliases_.erase(ClipKeyOf(from_clip)) > 0) {
    bump_context();
    ++entries_generation_;
  }
}

void RAMCache::set_lock_a(bool on, const std::string& clip, std::int32_t frame) {
  const std::string key = ClipKeyOf(clip);
  std::lock_guard<std::mutex> lock(mutex_);
  // A walk leaves out the frames locked when it began: keep that batch.
  if (on != lock_a_ || key != lock_a_clip_ || frame != lock_a_frame_) materialize_batch_locked();
  lock_a_ = on;
  lock_a_clip_ = key;
  lock_a_frame_ = frame;
}

void RAMCache::set_lock_b(bool on, const std::string& clip, std::int32_t frame) {
  const std::string key = ClipKeyOf(clip);
  std::lock_guard<std::mutex> lock(mutex_);
  // A walk leaves out the frames locked when it began: keep that batch.
  if (on != lock_b_ || key != lock_b_clip_ || frame != lock_b_frame_) materialize_batch_locked();
  lock_b_ = on;
  lock_b_clip_ = key;
  lock_b_frame_ = frame;
}

// Moves a track to a clip, layer and frame. A new clip or layer files the old waiting frames and
// picks the shown scale from what is cached; otherwise only the position changes, which may be
// enough to let a waiting tier in.
void RAMCache::update_track_locked(int t, const std::string& key, std::int32_t layer, std::int32_t frame,
                                   std::int32_t count) {
  ShownTrack& tr = tracks_[t];
  if (tr.path != key || tr.layer != layer) {
    // Frames already decoded for the old clip stay useful under their keys.
    swap_waiting_in_locked(t, false);
    bump_context();
    tr.path = key;
    tr.layer = layer;
    tr.frame = frame;
    tr.count = count;
    const float shown = key.empty() ? 0.0f : shown_tier_on_arrival_locked(t);
    if (shown != tr.shown_scale) {
      tr.shown_scale = shown;
      ++tier_changes_;
    }
    return;
  }
  tr.frame = frame;
  tr.count = count;
  maybe_swap_locked(t);
}

void RAMCache::set_track_a(const std::string& clip, std::int32_t layer, std::int32_t frame, std::int32_t count) {
  const std::string key = clip.empty() ? std::string() : ClipKeyOf(clip);
  std::lock_guard<std::mutex> lock(mutex_);
  update_track_locked(0, key, layer, frame, count);
}

void RAMCache::update_track_b(const std::string& clip, std::int32_t layer, std::int32_t frame, std::int32_t count) {
  const std::string key = clip.empty() ? std::string() : ClipKeyOf(clip);
  std::lock_guard<std::mutex> lock(mutex_);
  update_track_locked(1, key, layer, frame, count);
}

void RAMCache::set_playing(bool playing) {
  std::lock_guard<std::mutex> lock(mutex_);
  set_playing_locked(playing);
}

// Playing widens the look ahead in maybe_swap_locked from one frame to as many as 12, so both
// tracks are judged again on a change.
void RAMCache::set_playing_locked(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  maybe_swap_locked(0);
  maybe_swap_locked(1);
}

// The pointer is borrowed and must stay valid until it is replaced; null turns spilling off.
void RAMCache::attach_disk(DiskCache* disk) {
  std::lock_guard<std::mutex> lock(mutex_);
  disk_ = disk;
  // Spilled buffers come back to the pool through the writer's release.
  if (disk_ && pool_) disk_->set_buffer_pool(pool_);
}

// Includes frames still in the waiting sets.
std::uint64_t RAMCache::used_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_bytes_;
}
std::size_t RAMCache::entry_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
std::uint64_t RAMCache::entries_generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_generation_;
}
std::int32_t RAMCache::context_generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_generation_;
}
// Reflects track B's override; {-1, -1} stands for a clip without a ring.
ClipRing RAMCache::ring_of(const std::string& clip) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = clip_rings_.find(ClipKeyOf(clip));
  return it == clip_rings_.end() ? ClipRing{-1, -1} : it->second;
}
std::uint64_t RAMCache::frames_memo_builds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_memo_builds_;
}
std::uint64_t RAMCache::tier_changes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tier_changes_;
}
std::uint64_t RAMCache::evictions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return evictions_;
}
std::uint64_t RAMCache::reserved_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reserved_bytes_;
}
