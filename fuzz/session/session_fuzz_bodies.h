// One input for the readers of the profile's own files (playback history,
// recent files, colour presets, the last session's rows and resume card) and
// one for the URL parsers (site and proxy URLs, the log's masking, file URLs
// of timelines). Each body returns an empty text, or a sentence naming a
// broken promise. Shared by the fuzz targets and the unit test that replays
// the kept inputs.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/http_records.h"
#include "app/core/log_masking.h"
#include "color/color_presets.h"
#include "playlist/playback_history.h"
#include "playlist/playlist_formats.h"
#include "playlist/previous_session.h"
#include "playlist/recent_files.h"

namespace session_fuzz {

// A scratch folder of this process, never the user's profile.
inline const std::string& Scratch() {
  static const std::string dir = [] {
    const std::string d = std::filesystem::temp_directory_path().string() + "/vp-fuzz-session-" +
                          std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline bool IsUtf8Text(const std::string& s) { return PlaylistFormats::IsUtf8(s); }

// The first byte picks the file, the rest is its content.
inline std::string SessionFilesFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return std::string();
  const uint8_t which = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (which) {
    case 0: {
      const std::string file = Scratch() + "/playback_history.json";
      if (!WriteFileAtomic(file, text, nullptr)) return "the scratch file could not be written";
      PlaybackHistory::SetHistoryFileForTests(file);
      const PlaybackHistory::Map read = ReadPlaybackHistoryFile();
      // What was read is written back whole and read again the same.
      if (!WritePlaybackHistoryFile(read)) return "a history that was read could not be written";
      const PlaybackHistory::Map again = ReadPlaybackHistoryFile();
      for (const auto& [path, e] : read) {
        if (!IsUtf8Text(path)) continue;  // written with its bad bytes replaced
        auto it = again.find(path);
        if (it == again.end()) return "an entry was lost when written back";
        if (it->second.playhead != e.playhead || it->second.total_frames != e.total_frames ||
            it->second.timestamp != e.timestamp)
          return "an entry changed when written back";
      }
      break;
    }
    case 1: {
      SetRecentFilesFolderForTests(Scratch());
      if (!WriteFileAtomic(Scratch() + "/recent_media.txt", text, nullptr) ||
          !WriteFileAtomic(Scratch() + "/recent_playlists.txt", text, nullptr))
        return "the scratch files could not be written";
      g_recent_media.clear();
      g_recent_playlists.clear();
      LoadRecentFiles();
      for (const std::string& e : g_recent_media)
        if (e.empty() || e.find('\n') != std::string::npos) return "a recent entry that is empty or holds a line break";
      const auto media = g_recent_media;
      SaveRecentFiles();
      g_recent_media.clear();
      g_recent_playlists.clear();
      LoadRecentFiles();
      if (g_recent_media != media) return "the recent media changed when written back";
      break;
    }
    case 2: {
      const std::string file = Scratch() + "/preset.json";
      if (!WriteFileAtomic(file, text, nullptr)) return "the scratch file could not be written";
      std::string error;
      int unreadable = 0;
      for (const ColorPreset& p : ReadColorPresetsFile(file, &error, &unreadable)) {
        if (p.name.empty() || ColorPresetCleanName(p.name) != p.name) return "a preset name that is not clean";
        const std::string name = ColorPresetFileName(p.name);
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
          return "a preset file name that leaves the presets folder";
      }
      break;
    }
    default: {
      const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
      if (doc.is_discarded()) break;
      ResumeCardFor(doc, "yesterday", (data[0] & 0x80) != 0);
      const nlohmann::json* rows = doc.is_object() && doc.contains("playlist") ? &doc["playlist"] : nullptr;
      if (rows && rows->is_array()) {
        for (const nlohmann::json& o : *rows) {
          if (!o.is_object()) continue;
          PlaylistItem row;
          try {
            ApplySessionItemJson(o, row);
          } catch (const std::exception&) {
            continue;  // the session reader drops such a row's saved state
          }
          const nlohmann::json back = SessionItemToJson(row);
          (void)back.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
      }
      break;
    }
  }
  return std::string();
}

inline std::string UrlsFuzzOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const HttpBaseUrl url = ParseBaseUrl(text);
  if (url.ok) {
    if (url.scheme != "http" && url.scheme != "https") return "a site URL of another scheme";
    if (url.port < 1 || url.port > 65535) return "a site URL with a port out of range";
    if (url.host.empty()) return "a site URL without a host";
    if (!url.path.empty() && (url.path[0] != '/' || url.path.back() == '/'))
      return "a site URL path that does not start, or ends, with a slash";
    (void)url.SiteHost();
    // The origin written out reads back as the same site. A host holding a
    // bracket of its own is taken as written (text after "]" is ignored) and
    // cannot be written back unchanged, so it is left out here.
    if (url.host.find_first_of("[]") == std::string::npos) {
      const HttpBaseUrl again = ParseBaseUrl(url.Origin());
      if (!again.ok || again.Origin() != url.Origin()) return "the origin does not read back: " + url.Origin();
    }
  }
  const HttpProxy proxy = ParseProxyUrl(text);
  if (proxy.ok && (proxy.port < 1 || proxy.port > 65535)) return "a proxy with a port out of range";
  const std::string masked = MaskUrlCredentials(text);
  if (MaskUrlCredentials(masked) != masked) return "masking a masked URL changed it";
  (void)PlaylistFormats::PathOfTargetUrl(text);
  (void)PlaylistFormats::PercentDecoded(text);
  return std::string();
}

}  // namespace session_fuzz
