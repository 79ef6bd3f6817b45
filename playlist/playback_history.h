// Where the playhead was in every clip shown, kept in "playback_history.json"
// and written by "vp-history".
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace PlaybackHistory {
struct Entry {
  int32_t playhead = -1;
  int32_t total_frames = 0;
  int64_t timestamp = 0;
};
using Map = std::map<std::string, Entry>;
struct Store {
  std::mutex lock;
  Map entries;
  bool changed = false;
};
// The file; tests point it elsewhere. Empty: the profile folder's.
void SetHistoryFileForTests(const std::string& path);
std::string HistoryFilePath();
}  // namespace PlaybackHistory

extern PlaybackHistory::Store g_playback_history;

PlaybackHistory::Map ReadPlaybackHistoryFile();
// Merges the file's entries that `map` lacks and writes the file atomically;
// false when it could not be written (the old file stays).
bool WritePlaybackHistoryFile(PlaybackHistory::Map map);
void PlaybackHistoryWriterThread();
// Start-up: the file's entries become the store's.
void LoadPlaybackHistoryAtStart();
// Shutdown, after "vp-history" was joined: a last changed history is written.
void WritePlaybackHistoryAtClose();

namespace PlaybackHistoryManager {
void Update(const std::string& path, int32_t playhead, int32_t total_frames);
}

// The recorded playhead to resume at: 0 < playhead < total - 5, else -1.
int32_t ResumePlayheadFor(const std::string& path);
