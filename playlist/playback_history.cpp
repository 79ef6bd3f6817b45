/*
 * Remembers where playback stood in each media file and saves it in the background. Update changes
 * the in-memory store and raises its changed flag; the writer thread copies the entries under the
 * lock, clears the flag and writes the copy with the lock released, so playback does not wait for
 * the disk. LoadPlaybackHistoryAtStart replaces the entries, so it belongs before the first
 * Update, and WritePlaybackHistoryAtClose saves what is still flagged at the end.
 */
#include "playlist/playback_history.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include "app/core/app_state.h"
#include "app/core/atomic_file.h"
#include "app/core/profile.h"
#include "app/core/thread_names.h"

PlaybackHistory::Store g_playback_history;

namespace {
std::mutex g_history_path_mut;
std::string g_history_path_override;

// Accepts booleans as 0 or 1 and pulls numbers too large for the type to its nearest limit.
// Doubles are cut at 9.2e18, just under the limit of about 9.223e18, because converting one beyond
// the range is undefined.
bool NumberAsInt64(const nlohmann::json& v, int64_t* out) {
  if (v.is_boolean()) {
    *out = v.get<bool>() ? 1 : 0;
    return true;
  }
  if (!v.is_number()) return false;
  if (v.is_number_integer()) {
    *out = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                  : v.get<int64_t>();
    return true;
  }
  const double d = v.get<double>();
  *out = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(d);
  return true;
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

namespace PlaybackHistory {
void SetHistoryFileForTests(const std::string& path) {
  std::lock_guard<std::mutex> lk(g_history_path_mut);
  g_history_path_override = path;
}
// The override is copied under its own mutex, not the store's. An empty result means no user
// folder could be found: reading then yields no entries and writing reports failure.
std::string HistoryFilePath() {
  {
    std::lock_guard<std::mutex> lk(g_history_path_mut);
    if (!g_history_path_override.empty()) return g_history_path_override;
  }
  try {
    return GetUserDataDir() + "/playback_history.json";
  } catch (const std::exception&) {
    return std::string();
  }
}
}  // namespace PlaybackHistory

// A missing or unparsable file gives an empty map. Values that are not objects are skipped, and
// absent fields keep the entry's defaults.
PlaybackHistory::Map ReadPlaybackHistoryFile() {
  PlaybackHistory::Map out;
  std::string text;
  const std::string path = PlaybackHistory::HistoryFilePath();
  if (path.empty() || !ReadWholeFile(path, &text, nullptr)) return out;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it->is_object()) continue;
    PlaybackHistory::Entry e;
    int64_t v = 0;
    const nlohmann::json& o = *it;
    if (o.contains("playhead")) {
      if (!NumberAsInt64(o["playhead"], &v)) return out;
      e.playhead = Clamp32(v);
    }
    if (o.contains("total_frames")) {
      if (!NumberAsInt64(o["total_frames"], &v)) return out;
      e.total_frames = Clamp32(v);
    }
    if (o.contains("timestamp")) {
      if (!NumberAsInt64(o["timestamp"], &v)) return out;
      e.timestamp = v;
    }
    out[it.key()] = e;
  }
  return out;
}

bool WritePlaybackHistoryFile(PlaybackHistory::Map map) {
  // emplace does not replace existing keys, so entries passed in win over those on disk, and paths
  // known only to the file are carried over.
  for (auto& [path, e] : ReadPlaybackHistoryFile()) map.emplace(path, e);
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [path, e] : map)
    doc[path] = {{"playhead", e.playhead}, {"timestamp", e.timestamp}, {"total_frames", e.total_frames}};
  std::string text;
  try {
    // A path that is not UTF-8 is written with its bad bytes replaced rather
    // than failing the whole history.
    text = doc.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return false;
  }
  const std::string file = PlaybackHistory::HistoryFilePath();
  return !file.empty() && WriteFileAtomic(file, text, nullptr);
}

void PlaybackHistoryWriterThread() {
  if (!g_application_running.load()) return;
  while (g_application_running.load()) {
    // Five short waits instead of one long one let a stop be noticed early. Once stopped, the code
    // below still runs a last time, so a change made just before is picked up.
    for (int i = 0; i < 5 && g_application_running.load(); ++i) SleepUnlessStopping(100);
    PlaybackHistory::Map copy;
    bool write = false;
    {
      std::lock_guard<std::mutex> lk(g_playback_history.lock);
      if (g_playback_history.changed) {
        copy = g_playback_history.entries;
        // Cleared together with the copy, under one lock. An Update that arrives during the write
        // raises the flag again and is saved in the next round; clearing it after the write would
        // lose that change.
        g_playback_history.changed = false;
        write = true;
      }
    }
    if (write && !WritePlaybackHistoryFile(std::move(copy))) {
      std::lock_guard<std::mutex> lk(g_playback_history.lock);
      g_playback_history.changed = true;  // the next round tries again
    }
  }
}

void LoadPlaybackHistoryAtStart() {
  PlaybackHistory::Map m = ReadPlaybackHistoryFile();
  std::lock_guard<std::mutex> lk(g_playback_history.lock);
  g_playback_history.entries = std::move(m);
  g_playback_history.changed = false;
}

void WritePlaybackHistoryAtClose() {
  PlaybackHistory::Map copy;
  {
    std::lock_guard<std::mutex> lk(g_playback_history.lock);
    if (!g_playback_history.changed) return;
    copy = g_playback_history.entries;
    g_playback_history.changed = false;
  }
  WritePlaybackHistoryFile(std::move(copy));
}

namespace PlaybackHistoryManager {
void Update(const std::string& path, int32_t playhead, int32_t total_frames) {
  if (total_frames <= 0 || path.empty()) return;
  std::lock_guard<std::mutex> lk(g_playback_history.lock);
  PlaybackHistory::Entry& e = g_playback_history.entries[path];
  // The time and the flag move only when the position or length differs, so a paused player
  // calling this repeatedly causes no writes.
  if (e.playhead != playhead || e.total_frames != total_frames) {
    e.playhead = playhead;
    e.total_frames = total_frames;
    e.timestamp = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    g_playback_history.changed = true;
  }
}
}  // namespace PlaybackHistoryManager

int32_t ResumePlayheadFor(const std::string& path) {
  std::lock_guard<std::mutex> lk(g_playback_history.lock);
  auto it = g_playback_history.entries.find(path);
  if (it == g_playback_history.entries.end()) return -1;
  const auto& e = it->second;
  // A position within the last five frames counts as finished: of 100 frames, 94 is resumed and 95
  // gives -1. Frame 0 gives -1 too. The 64-bit subtraction cannot overflow, even for an extreme
  // length read from the file.
  if (e.playhead > 0 && static_cast<int64_t>(e.playhead) < static_cast<int64_t>(e.total_frames) - 5) return e.playhead;
  return -1;
}
