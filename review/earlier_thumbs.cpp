/*
 * Loads note pictures on a background thread and tracks which thumbnails are pending, ready or
 * failed. A path missing from ThumbCache goes from Lookup to the caller's push callback, which can
 * feed ThumbLoader::Push; Run then decodes and shrinks the picture, TakeResults hands the pixels
 * back, and Land settles the slot with a texture. Loader and thread share one Shared object, whose
 * mutex guards the queue, the results and the full-size generation. ThumbCache takes no lock, so
 * its calls must stay on one thread.
 */
#include "review/earlier_thumbs.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <thread>

#include "app/core/regular_file.h"
#include "app/core/thread_names.h"

namespace earlier_notes {

void DropFullJobs(std::deque<ThumbJob>& jobs) {
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const ThumbJob& j) { return j.full; }), jobs.end());
}

// Averages the block of source pixels behind each output pixel. Blocks come from integer division,
// so they meet without gaps when shrinking: 5 columns to 2 gives columns 0-1 and 2-4. The max with
// y0 + 1 or x0 + 1 keeps a block at least one pixel wide, so count is never zero. All sides must
// be at least 1.
std::vector<unsigned char> BoxFilter(const unsigned char* rgba, int w, int h, int out_w, int out_h) {
  std::vector<unsigned char> out(std::size_t(out_w) * std::size_t(out_h) * 4);
  for (int y = 0; y < out_h; ++y) {
    const std::int64_t y0 = std::int64_t(y) * h / out_h;
    const std::int64_t y1 = std::max(y0 + 1, std::int64_t(y + 1) * h / out_h);
    for (int x = 0; x < out_w; ++x) {
      const std::int64_t x0 = std::int64_t(x) * w / out_w;
      const std::int64_t x1 = std::max(x0 + 1, std::int64_t(x + 1) * w / out_w);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::int64_t sy = y0; sy < y1; ++sy) {
        const unsigned char* p = rgba + (std::size_t(sy) * std::size_t(w) + std::size_t(x0)) * 4;
        for (std::int64_t sx = x0; sx < x1; ++sx, p += 4)
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      const std::uint64_t count = std::uint64_t((y1 - y0) * (x1 - x0));
      unsigned char* o = &out[(std::size_t(y) * std::size_t(out_w) + std::size_t(x)) * 4];
      // Adding half the count rounds to nearest instead of down: a sum of 7 over 4 pixels gives 2,
      // not 1.
      for (int c = 0; c < 4; ++c) o[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

// Each early return leaves ok false but path and full already set, so the receiver can still match
// a failure to its request.
ThumbResult LoadPicture(const ThumbJob& job) {
  ThumbResult r;
  r.path = job.path;
  r.full = job.full;
  // Only a regular file is read: a pipe or a device would hold the loader
  // for ever, and a folder is no picture.
  std::vector<unsigned char> bytes;
  if (ReadRegularFile(job.path, kMaxPictureBytes, bytes) != RegularFileRead::kRead || bytes.empty()) return r;
  int w = 0, h = 0, channels = 0;
  // Reads the sides from the header first, so an oversized picture is turned away before its
  // pixels are decoded.
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels)) return r;
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) return r;
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) return r;
  const int target = job.full ? (job.max_side < 1 ? kMaxPictureSide : job.max_side) : kThumbSide;
  const int longer = std::max(w, h);
  int ow = w, oh = h;
  if (target < longer) {
    const double scale = double(target) / double(longer);
    // The longer side becomes the target and the other keeps the ratio, but never drops to 0: 4096
    // x 2 at target 256 has scale 0.0625, so the height 0.125 rounds to 0 and is raised to 1.
    ow = std::max(1, int(w * scale + 0.5));
    oh = std::max(1, int(h * scale + 0.5));
  }
  r.pixels = BoxFilter(pixels, w, h, ow, oh);
  stbi_image_free(pixels);
  r.width = ow;
  r.height = oh;
  r.ok = !r.pixels.empty();
  return r;
}

ThumbLoader::ThumbLoader(Starter starter) : shared_(std::make_shared<Shared>()), starter_(std::move(starter)) {
  if (!starter_) {
    starter_ = [](std::shared_ptr<Shared> s) {
      try {
        // The detached thread owns its own reference to the shared state, which therefore outlives
        // the loader if a picture is still being decoded.
        ThreadNames::StartNamedThread("vp-earlier-thm", &ThumbLoader::Run, std::move(s)).detach();
        return true;
      } catch (const std::exception&) {
        return false;
      }
    };
  }
}

// Does not wait for the thread. Setting stop under the mutex means the waiting thread cannot miss
// it; a picture in hand is finished and then discarded by Run.
ThumbLoader::~ThumbLoader() {
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->stop = true;
    shared_->jobs.clear();
  }
  shared_->wake.notify_all();
}

bool ThumbLoader::Push(const std::string& path, bool full, int max_side) {
  if (!started_) {
    // The thread starts on the first push. After a failed start started_ stays false, so the next
    // push tries again.
    if (!starter_(shared_)) return false;
    started_ = true;
  }
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    Shared& s = *shared_;
    if (full) {
      // Outdates the full-size job in hand as well: if it carries generation 3, the counter is now
      // 4 and Run drops its result. The queue limit below does not apply to full-size jobs.
      ++s.full_generation;
      DropFullJobs(s.jobs);
      s.results.erase(std::remove_if(s.results.begin(), s.results.end(), [](const ThumbResult& r) { return r.full; }),
                      s.results.end());
      // Thumbnail results may still be waiting, so the flag goes down only when the list is empty.
      if (s.results.empty()) s.has_results = false;
      s.jobs.push_front(ThumbJob{path, true, max_side, s.full_generation});
    } else {
      if (s.jobs.size() >= kMaxQueuedJobs) return false;
      s.jobs.push_back(ThumbJob{path, false, 0, 0});
    }
  }
  shared_->wake.notify_one();
  return true;
}

void ThumbLoader::VoidFullWork() {
  std::lock_guard<std::mutex> lk(shared_->mutex);
  Shared& s = *shared_;
  ++s.full_generation;
  DropFullJobs(s.jobs);
  s.results.erase(std::remove_if(s.results.begin(), s.results.end(), [](const ThumbResult& r) { return r.full; }),
                  s.results.end());
  if (s.results.empty()) s.has_results = false;
}

void ThumbLoader::DropAllJobs() {
  std::lock_guard<std::mutex> lk(shared_->mutex);
  shared_->jobs.clear();
}

void ThumbLoader::TakeResults(std::vector<ThumbResult>& out) {
  out.clear();
  // Read without the mutex, so a call with nothing waiting never blocks on the loader. A result
  // that arrives just afterwards is taken by the next call.
  if (!shared_->has_results.load()) return;
  std::lock_guard<std::mutex> lk(shared_->mutex);
  out.swap(shared_->results);
  shared_->has_results = false;
}

void ThumbLoader::Run(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  for (;;) {
    ThumbJob job;
    {
      std::unique_lock<std::mutex> lk(s.mutex);
      s.wake.wait(lk, [&] { return s.stop || !s.jobs.empty(); });
      if (s.stop) return;
      job = std::move(s.jobs.front());
      s.jobs.pop_front();
    }
    // Runs without the lock, so pushes and result pickups go on during a slow read or decode.
    ThumbResult result = LoadPicture(job);
    bool kept = false;
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> lk(s.mutex);
      if (s.stop) return;
      if (!job.full || job.generation == s.full_generation) {
        s.results.push_back(std::move(result));
        s.has_results = true;
        kept = true;
        wake = s.on_result;
      }
    }
    // The callback was copied under the lock but runs after its release, so it may call back into
    // the loader without a deadlock.
    if (kept && wake) wake();
  }
}

ThumbView ThumbCache::Lookup(const std::string& path, std::uint64_t frame,
                             const std::function<bool(const std::string&)>& push) {
  ThumbView v;
  auto it = slots.find(path);
  if (it == slots.end()) {
    // No slot is made at the limit, so the path is asked for again on a later Lookup.
    if (pending >= kMaxPendingThumbs) return v;
    ThumbSlot slot;
    slot.last_used = frame;
    it = slots.emplace(path, slot).first;
    ++pending;
    if (!push || !push(path)) {
      // A refused push counts as failed at once; the slot stays so until DropFailed or Clear
      // removes it.
      it->second.state = 2;
      --pending;
    }
  }
  ThumbSlot& s = it->second;
  s.last_used = frame;
  if (s.state == 1) {
    v.texture = s.texture;
    v.width = s.width;
    v.height = s.height;
  } else if (s.state == 2) {
    v.missing = true;
  }
  return v;
}

bool ThumbCache::WaitsFor(const std::string& path) const {
  const auto it = slots.find(path);
  return it != slots.end() && it->second.state == 0;
}

bool ThumbCache::Land(const std::string& path, std::uint32_t texture, int width, int height) {
  const auto it = slots.find(path);
  // On false the texture was not stored and remains the caller's to release. This happens when
  // Clear removed the slot while its picture was loading.
  if (it == slots.end() || it->second.state != 0) return false;
  --pending;
  ThumbSlot& s = it->second;
  if (texture != 0) {
    s.state = 1;
    s.texture = texture;
    s.width = width;
    s.height = height;
  } else {
    s.state = 2;
    s.texture = 0;
    s.width = s.height = 0;
  }
  return true;
}

void ThumbCache::Trim(std::uint64_t frame, const std::function<void(std::uint32_t)>& free_texture) {
  int ready = 0;
  for (const auto& [p, s] : slots) ready += s.state == 1;
  while (ready > kMaxReadyThumbs) {
    auto victim = slots.end();
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      const ThumbSlot& s = it->second;
      if (s.state != 1 || s.last_used >= frame) continue;
      if (victim == slots.end() || s.last_used < victim->second.last_used) victim = it;
    }
    // Slots used in this frame are spared, so more than 64 may remain: of 70 ready with 66 in use,
    // 4 are evicted and 66 stay.
    if (victim == slots.end()) return;
    if (free_texture && victim->second.texture) free_texture(victim->second.texture);
    slots.erase(victim);
    --ready;
  }
}

// The pending count needs no change, since a slot leaves it on failing.
void ThumbCache::DropFailed() {
  for (auto it = slots.begin(); it != slots.end();) {
    if (it->second.state == 2) it = slots.erase(it);
    else ++it;
  }
}

void ThumbCache::Clear(const std::function<void(std::uint32_t)>& free_texture) {
  for (const auto& [p, s] : slots)
    if (s.state == 1 && s.texture && free_texture) free_texture(s.texture);
  slots.clear();
  pending = 0;
}

}  // namespace earlier_notes
