/*
 * Polls the playlist: each round copies the rows under the playlist lock, lets
 * PreGenPlan::ChooseRow pick one and starts at most one job. The playlist lock and g_pregen_mut
 * are taken one after the other, not nested, and both are released before a job starts.
 */
#include "playlist/pregen_watcher.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/app_state.h"
#include "media/movie_thread_a.h"
#include "media/sequence_detect.h"
#include "playlist/playlist_manager.h"
#include "playlist/pregen_plan.h"
#include "playlist/strip_pregen.h"

std::mutex g_pregen_wait_mut;
std::condition_variable g_pregen_wait_cv;

// Taking and dropping the mutex first closes the gap between the watcher's test of the flag and
// its sleep; a notify landing in that gap would be lost and the thread would sleep out its two
// seconds.
void WakePreGenerationWatcherForShutdown() {
  { std::lock_guard<std::mutex> lk(g_pregen_wait_mut); }
  g_pregen_wait_cv.notify_all();
}

void PlaylistPreGenerationWatcher() {
  // Rows that cannot give a strip (no frames found, a movie that did not
  // open) are passed over until the playlist's paths change, so the rows
  // after them are still reached.
  std::set<std::string> passed_over;
  std::vector<std::string> paths_seen;
  std::set<std::string> movies_started;
  while (g_application_running.load()) {
    {
      std::unique_lock<std::mutex> lk(g_pregen_wait_mut);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      g_pregen_wait_cv.wait_until(lk, until, [] { return !g_application_running.load(); });
    }
    if (!g_application_running.load()) return;
    if (g_is_playing_state.load()) continue;
    std::vector<PreGenPlan::RowRecord> rows;
    std::vector<std::string> paths;
    {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      const size_t n = g_playlist.size();
      rows.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        PlaylistItem& r = g_playlist[i];
        PreGenPlan::RowRecord rec;
        rec.path = r.path;
        rec.is_video = r.is_video;
        // Layer 0 alone decides whether a row is done.
        rec.done = !r.path.empty() && r.pregenerated_layers[0];
        paths.push_back(r.path);
        rows.push_back(std::move(rec));
      }
    }
    // The comparison includes order, so moving a row also gives passed-over rows another try.
    if (paths != paths_seen) {
      paths_seen = paths;
      passed_over.clear();
      movies_started.clear();
    }
    int32_t pick = -1;
    {
      // One lock spans the failure test and the pick, so both see the same set of running jobs.
      std::lock_guard<std::mutex> lk(g_pregen_mut);
      // A movie job that ended without marking its row could not read the movie.
      for (const PreGenPlan::RowRecord& r : rows)
        if (r.is_video && !r.done && movies_started.count(r.path) && !g_generating_paths.count(r.path))
          passed_over.insert(r.path);
      pick = PreGenPlan::ChooseRow(rows, g_generating_paths, passed_over);
    }
    if (pick < 0) continue;
    const PreGenPlan::RowRecord& r = rows[size_t(pick)];
    if (r.is_video) {
      StartVideoThumbnailPreGeneration(pick, 0, r.path);
      // Without this record, a movie absent from g_generating_paths could not be told from one not
      // yet started.
      movies_started.insert(r.path);
    } else {
      std::vector<std::string> files = DetectSequence(r.path);
      if (files.empty()) {
        passed_over.insert(r.path);
        continue;
      }
      StartSequenceThumbnailPreGeneration(
          0, pick, 0, std::make_shared<const SequenceLogic::FrameList>(std::move(files)));
    }
  }
}
