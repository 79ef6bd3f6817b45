/*
 * Runs one background thread that follows the sequence on track A and writes compressed copies of
 * its frames into a store. Each turn takes the current frame list, resolves it to a store entry,
 * then decodes, stages and commits the pending frames one at a time. Progress goes into a state
 * record under a mutex, and callers get copies of it. Starting needs an open store that is not
 * shared, and the thread is joined at exit.
 */
#include "app/inspector/compression_copy_writer.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "kevo/player/kvfx_frame_writer.h"
#include "media/compression_cache.h"
#include "media/frame_numbers.h"
#include "media/sequence_store.h"
#include "media/still_decode.h"

namespace fs = std::filesystem;

namespace {

// mu guards stopping and state. store is set before the thread starts and stays put while it runs,
// so the thread reads it without locking.
struct Writer {
  std::mutex mu;
  std::condition_variable cv;
  // Does not go back to false, so a stopped writer cannot be started again.
  bool stopping = false;
  CompressionCopyWriterState state;
  std::thread thread;
  CompressionCache* store = nullptr;

  ~Writer() { Stop(); }
  // May run twice, at exit and from the destructor; after the first join the thread is no longer
  // joinable. The lock is released before the join because the thread needs it to see the flag.
  // The id test is there because a thread cannot join itself.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stopping = true;
    }
    cv.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  bool Stopping() {
    std::lock_guard<std::mutex> lock(mu);
    return stopping;
  }
  // f runs with mu held, so it must be short and must not call Stopping or Update, which would
  // lock mu a second time.
  template <class F>
  void Update(F&& f) {
    std::lock_guard<std::mutex> lock(mu);
    f(state);
  }
};

Writer& TheWriter() {
  static Writer w;
  return w;
}

// One source frame as a .kvfx copy at `out`.
bool WriteCopy(const std::string& source, const CompressionCacheFormat& format, const fs::path& out,
               std::string& error) {
  std::vector<std::uint8_t> pixels;
  const DecodeResult d = DecodeImage(source, pixels, 0, 1.0f, 32, true, false, nullptr);
  // Four channels of four-byte floats make 16 bytes a pixel, so 1920 x 1080 needs at least
  // 33177600 bytes. A shorter buffer would be read past its end through the float pointer below.
  if (!d.ok || d.width <= 0 || d.height <= 0 || d.channels != 4 ||
      pixels.size() < std::size_t(d.width) * std::size_t(d.height) * 16) {
    const auto e = d.metadata.find("Error");
    error = "cannot decode " + source + (e != d.metadata.end() ? ": " + e->second : std::string());
    return false;
  }
  KvfxWriteOptions opt;
  opt.quality = format.quality;
  opt.source = source;
  KvfxFrameWriter w;
  if (!w.Begin(d.width, d.height, opt, error)) return false;
  std::map<std::string, std::string> meta(d.metadata.begin(), d.metadata.end());
  w.SetSource(meta, SequenceFileFrameNumber(source), 0.0, 0);
  KvfxLayer layer;
  layer.name = "rgba";
  // Points into pixels, which stays alive until after Finish.
  layer.pixels = reinterpret_cast<const float*>(pixels.data());
  layer.width = d.width;
  layer.height = d.height;
  if (!w.AddLayer(layer, error)) return false;
  return w.Finish(out.string(), error);
}

// Waits up to 250 ms before each turn. done holds the list that needs no more work; while it
// differs from the current list, the next turn resolves that list again.
void Run(Writer& w) {
  SequenceLogic::SharedFrames done;
  const CompressionCacheFormat format;
  while (!w.Stopping()) {
    {
      std::unique_lock<std::mutex> lock(w.mu);
      // Stopping ends the wait early. The lock ends with this block, so snapshots are not held up
      // by the slow work below.
      w.cv.wait_for(lock, std::chrono::milliseconds(250), [&] { return w.stopping; });
      if (w.stopping) return;
    }
    // Holding the shared list keeps it alive for the whole turn, even if the track gets another
    // one.
    const SequenceLogic::SharedFrames frames = g_sequence_store_a.Get();
    const bool movie = SequenceLogic::CurrentTrackPlace().a_shows_movie;
    if (movie || !frames || frames->empty()) {
      if (done) w.store->SetOpenEntries({});
      done.reset();
      continue;
    }
    // Compares pointers, not file names, so a new list with the same files is resolved again.
    if (frames == done) continue;
    std::vector<CompressionCacheSourceFrame> request;
    request.reserve(frames->size());
    for (std::size_t i = 0; i < frames->size(); ++i) {
      // A negative number falls back to the place in the list: the fifth file would get 4.
      const std::int32_t n = SequenceFileFrameNumber((*frames)[i]);
      request.push_back({n >= 0 ? n : std::int32_t(i), fs::path((*frames)[i])});
    }
    const CompressionCacheResolveResult r = w.store->Resolve(request, format, true);
    if (!r.ok || r.entry_id.empty()) {
      // Frames still being written come back as unstable: look again later.
      w.Update([&](CompressionCopyWriterState& s) {
        s = {};
        s.match = r.ok ? r.match : std::string();
        s.frames = request.size();
        s.last_error = r.error;
      });
      // After a failed resolve the list is left alone until it changes; a good result without an
      // entry is tried again next turn.
      if (!r.ok) done = frames;
      continue;
    }
    w.store->SetOpenEntries({r.entry_id});
    w.Update([&](CompressionCopyWriterState& s) {
      // Starts the counters afresh, so written and failed cover this pass only. With 60 of 100
      // frames cached and 40 pending, three good copies leave 37 pending.
      s = {};
      s.entry = r.entry_id;
      s.match = r.match;
      s.frames = request.size();
      s.cached = r.cached_count;
      s.pending = r.pending_count;
      s.busy = r.pending_count > 0;
    });
    bool interrupted = false;
    for (const CompressionCacheFrameResult& f : r.frames) {
      if (f.state != CompressionCacheFrameResult::pending || f.fingerprint.hash == 0) continue;
      // Tested before each copy, so a stop or a new list waits for one frame at most.
      if (w.Stopping() || g_sequence_store_a.Get() != frames) {
        interrupted = true;
        break;
      }
      std::string error;
      std::uint64_t digest = 0;
      const fs::path staged = w.store->StagingPath(r.entry_id);
      // Each step runs only if the one before it succeeded, so a copy that could not be decoded or
      // written is not committed.
      bool ok = !staged.empty() && ComputeCompressionCacheContentHash(f.path.string(), digest, &error) &&
                WriteCopy(f.path.string(), format, staged, error) &&
                w.store->CommitFrame(r.entry_id, f.fingerprint, staged, digest, &error);
      // A failed frame does not end the pass. If no frame was unstable the list still counts as
      // done, so the failed one is not tried again until the list changes.
      if (!ok) {
        std::error_code ec;
        fs::remove(staged, ec);
        LogMsg("[CompressionCache] no copy of " + f.path.generic_string() + ": " + error);
      }
      w.Update([&](CompressionCopyWriterState& s) {
        s.pending -= 1;
        (ok ? s.written : s.failed) += 1;
        if (!ok) s.last_error = error;
      });
    }
    w.Update([&](CompressionCopyWriterState& s) { s.busy = false; });
    // Unstable frames are looked at again on a later turn.
    if (!interrupted && r.unstable_count == 0) done = frames;
  }
}

}  // namespace

void StartCompressionCopyWriter(CompressionCache& store) {
  Writer& w = TheWriter();
  // The new thread blocks on this lock in its first Stopping call, so it starts work only after
  // this function has finished its setup.
  std::lock_guard<std::mutex> lock(w.mu);
  if (w.thread.joinable() || w.stopping || !store.IsOpen() || store.Policy().shared) return;
  w.store = &store;
  try {
    w.thread = ThreadNames::StartNamedThread("vp-ccache-writer", [&w] { Run(w); });
    // Registered after the store was built, so at exit the writer stops
    // before the store it writes into goes away.
    std::atexit([] { TheWriter().Stop(); });
  } catch (const std::exception& e) {
    LogMsg(std::string("[CompressionCache] no copy writer: ") + e.what());
  }
}

CompressionCopyWriterState CompressionCopyWriterSnapshot() {
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mu);
  return w.state;
}

nlohmann::json CompressionCopyWriterStatusJson() {
  const CompressionCopyWriterState s = CompressionCopyWriterSnapshot();
  // The error may name a source path that is not UTF-8.
  return {{"entry", s.entry},   {"match", s.match},     {"frames", s.frames},   {"cached", s.cached},
          {"written", s.written}, {"failed", s.failed}, {"pending", s.pending}, {"busy", s.busy},
          {"error", Utf8Sanitize(s.last_error)}};
}
