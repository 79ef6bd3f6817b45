// The versions of track B's shot as the version matrix knows them, and the
// step of B to the next or previous one, with the record of the last switch
// that "cycle-b" and the status report show. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct TrackBVersions {
  std::string identity;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  std::vector<bool> available;
  std::vector<std::string> ids;
  int32_t current = -1;
  int32_t current_number = -1;
  std::string current_name;
  int32_t previous = -1;
  int32_t next = -1;
};

struct BVersionSwitch {
  bool waiting = false;
  std::string media_key;
  std::string from;
  std::string to;
  std::string direction;
  bool preloaded = false;
  std::chrono::steady_clock::time_point start{};
  double milliseconds = -1.0;
  std::string requested;
};
extern BVersionSwitch g_b_version_switch;

// B's identity: its movie path, or the first file of its sequence.
std::string TrackBIdentityNow();
TrackBVersions CurrentTrackBVersions();
// The previous and next indices of a version list around `current_number`.
void TrackBNeighbours(TrackBVersions& v);

// What a step needs of the frame loop.
struct TrackBStepHooks {
  std::function<void(const std::string& path)> put_on_b;
  // True when the cache holds `path`'s frame at the playhead already.
  std::function<bool(const std::string& path)> preloaded;
};
void InstallTrackBStepHooks(TrackBStepHooks hooks);

// Steps B by +1 (next) or -1 (previous); false with `why` when refused.
bool StepTrackBVersion(int step, std::string& why);
// The frame loop tells when B shows a frame of `key`.
void NoteTrackBFrameShown(const std::string& key);
nlohmann::json TrackBSwitchStatusJson();

namespace VersionBChooser {
// The chosen folder without trailing line breaks and separators; a lone "/"
// stays, so the root is never taken for the current folder.
std::string TrimChosenFolder(std::string folder);
// The first movie or image file among the folder's entries, in listing
// order; empty when none or on any error.
std::string FirstMediaFileInFolder(const std::string& folder, const std::function<bool(const std::string&)>& is_movie,
                                   bool allow_kevo);
}  // namespace VersionBChooser

// "Load Version B Folder...": asks for a folder and puts its first media file
// on B; `no_media` says so when the folder has none.
void ChooseVersionBFolder(std::function<void(const std::string& path)> put_on_b, std::function<void()> no_media);
