#include "playlist/row_probes.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/clip_probe.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"

namespace {

struct Batch {
  std::deque<std::pair<int32_t, std::string>> waiting;  // one row per media path
  std::vector<std::string> in_flight;
  std::unordered_map<std::string, std::vector<int32_t>> rows_of;  // every row of the batch, by path
  int64_t total = 0;
  int64_t done = 0;
  bool cancelled = false;
  bool Running() const { return !waiting.empty() || !in_flight.empty(); }
};

Batch& TheBatch() {
  static Batch* b = new Batch;  // read by the last frames of the close
  return *b;
}

// The path's rows leave the batch: landed, or gone from the playlist.
void Settle(Batch& b, const std::string& path) {
  const auto it = b.rows_of.find(path);
  if (it == b.rows_of.end()) return;
  b.done += static_cast<int64_t>(it->second.size());
  b.rows_of.erase(it);
}

// The row of the playlist that holds `path`: `row` when it still does,
// else the first that does; -1 when none (the row was removed).
int32_t RowHolding(int32_t row, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const size_t n = g_playlist.size();
  if (row >= 0 && static_cast<size_t>(row) < n && g_playlist[static_cast<size_t>(row)].path == path) return row;
  for (size_t i = 0; i < n; ++i)
    if (g_playlist[i].path == path) return static_cast<int32_t>(i);
  return -1;
}

std::atomic<int>& RowProbesRunning() {
  static auto* n = new std::atomic<int>(0);
  return *n;
}

// A probe still reading when the process ends would meet the media
// libraries torn down: the end waits a little for them.
void WaitForRowProbesAtExit() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (RowProbesRunning().load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The probe of the probed add, off the UI thread: the content sniff and
// the listing included, so a listed row ends as an added one would.
void ProbeOneRow(int32_t row, std::string path, bool movie) {
  SequenceLogic::ClipProbeResult r;
  r.row = row;
  r.path = path;
  r.facts_probed = true;
  try {
    const MediaProbe m = ProbeMediaForPlaylist(path, movie);
    r.is_movie = m.is_video;
    r.facts_ok = m.ok;
    r.frame_count = m.frames;
    r.fps = m.fps;
    r.quarter_turns = m.rotation;
    if (!m.is_video && !m.first_file.empty()) {
      r.frames = DetectSequence(path);
      r.sequence_detected = true;
    }
  } catch (const std::exception& e) {
    LogMsg("[RowProbes] probe of " + path + " stopped: " + e.what());
  }
  g_clip_probe_results.push(std::move(r));
  g_clip_probe_answered.Notify();
}

void Start(int32_t row, const std::string& path) {
  bool movie = false;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    movie = g_playlist[static_cast<size_t>(row)].is_video;
  }
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(WaitForRowProbesAtExit); });
  RowProbesRunning().fetch_add(1);
  try {
    ThreadNames::StartNamedThread(
        "vp-row-probe",
        [](int32_t r, std::string p, bool m) {
          ProbeOneRow(r, std::move(p), m);
          RowProbesRunning().fetch_sub(1);
        },
        row, path, movie)
        .detach();
  } catch (...) {
    RowProbesRunning().fetch_sub(1);
    throw;
  }
}

}  // namespace

void ProbeListedRowsLater(const std::vector<int32_t>& rows) {
  Batch& b = TheBatch();
  if (!b.Running()) b = Batch();
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  for (const int32_t row : rows) {
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) continue;
    const std::string path = g_playlist[static_cast<size_t>(row)].path;
    if (path.empty()) continue;
    ++b.total;
    std::vector<int32_t>& same = b.rows_of[path];
    same.push_back(row);
    if (same.size() > 1) continue;  // one probe serves every row of the same media
    g_unprobed_item_paths.try_emplace(path, false);
    b.waiting.emplace_back(row, path);
  }
}

void PumpRowProbes() {
  Batch& b = TheBatch();
  if (!b.Running()) return;
  // A path whose entry is gone has landed (its rows were completed then).
  for (size_t i = 0; i < b.in_flight.size();) {
    if (g_unprobed_item_paths.count(b.in_flight[i])) {
      ++i;
      continue;
    }
    Settle(b, b.in_flight[i]);
    b.in_flight[i] = std::move(b.in_flight.back());
    b.in_flight.pop_back();
  }
  while (!b.cancelled && !b.waiting.empty() && b.in_flight.size() < kRowProbesAtOnce) {
    auto [row, path] = std::move(b.waiting.front());
    b.waiting.pop_front();
    const auto entry = g_unprobed_item_paths.find(path);
    const int32_t at = entry == g_unprobed_item_paths.end() ? -1 : RowHolding(row, path);
    if (at < 0) {
      Settle(b, path);  // probed meanwhile, or no longer in the playlist
      continue;
    }
    if (!entry->second) {
      entry->second = true;
      Start(at, path);
    }
    b.in_flight.push_back(path);  // a probe already running (the row on screen) counts too
  }
}

void CancelRowProbes() {
  Batch& b = TheBatch();
  if (!b.Running()) return;
  b.cancelled = true;
  b.waiting.clear();
}

RowProbeProgress RowProbesNow() {
  const Batch& b = TheBatch();
  RowProbeProgress p;
  p.total = b.total;
  p.done = b.done;
  p.running = b.Running();
  p.cancelled = b.cancelled;
  return p;
}

std::string GroupedCount(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string RowProbeLine(const RowProbeProgress& p) {
  if (!p.running) return std::string();
  if (p.cancelled) return "Stopping: " + GroupedCount(p.done) + " of " + GroupedCount(p.total) + " clips read";
  return "Reading clips: " + GroupedCount(p.done) + " of " + GroupedCount(p.total);
}

std::vector<int32_t> TakeSameMediaRows(const std::string& path, int32_t completed) {
  Batch& b = TheBatch();
  std::vector<int32_t> out;
  const auto it = b.rows_of.find(path);
  if (it == b.rows_of.end()) return out;
  bool skipped = false;
  for (const int32_t row : it->second) {
    if (row == completed && !skipped) {
      skipped = true;
      continue;
    }
    out.push_back(row);
  }
  if (!skipped && !out.empty()) out.erase(out.begin());  // the landed probe completed one of them
  Settle(b, path);
  return out;
}
