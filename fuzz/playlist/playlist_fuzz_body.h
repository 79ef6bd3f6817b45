// One input for the playlist readers: the first byte picks the reader (the
// player's own playlist file, OpenTimelineIO, CSV, EDL, a thumbnail cache
// file), the rest is the file's content. Shared by the fuzz target and the
// unit test that replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "playlist/add_media.h"
#include "playlist/playlist_formats.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_cache.h"

// What the chosen reader made of the input: whether it took it, and how many
// rows (paths, layers) it found.
struct PlaylistFuzzResult {
  bool accepted = false;
  size_t items = 0;
};

inline PlaylistFuzzResult PlaylistFuzzOne(const uint8_t* data, size_t size) {
  PlaylistFuzzResult out;
  if (size == 0) return out;
  const uint8_t which = data[0] % 5;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (which) {
    case 0: {
      static PlaylistManager* store = [] {
        auto* s = new PlaylistManager();
        s->path_rules = nullptr;
        s->autosave_writer = [](const std::string&, const std::string&) { return true; };
        s->SetAutoSavePath("/nonexistent-fuzz/autosave.vpl");
        SetMediaProbeOverride([](const std::string&, bool video) {
          MediaProbe p;
          p.is_video = video;
          p.ok = !video;
          p.frames = video ? 0 : 1;
          return p;
        });
        return s;
      }();
      std::lock_guard<std::recursive_mutex> lk(store->lock);
      if (store->size() > 2000) {
        store->clear();
        for (const auto& [key, kept] : store->KeptNotesCopy()) store->ForgetKeptNotes(key);
      }
      const bool append = (data[0] & 0x80) != 0;
      const size_t before = append ? store->size() : 0;
      if (store->LoadFromJsonText("/nonexistent-fuzz/p.vpl", text, append)) {
        const std::string again = store->VplJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        (void)again;
        out.accepted = true;
        out.items = store->size() >= before ? store->size() - before : 0;
      }
      break;
    }
    case 1:
    case 2:
    case 3: {
      const auto kind = static_cast<PlaylistFormats::Kind>(which);
      const auto r = PlaylistFormats::ReadOtherPlaylist(kind, text, "/nonexistent-fuzz",
                                                        [](const std::string&) { return false; });
      out.accepted = r.paths.has_value();
      out.items = r.paths ? r.paths->size() : 0;
      break;
    }
    default: {
      std::istringstream in(text);
      ThumbCacheFile::Contents c;
      out.accepted = ThumbCacheFile::DecodeFrom(in, static_cast<int64_t>(text.size()), c);
      out.items = out.accepted ? c.layers.size() : 0;
      break;
    }
  }
  return out;
}
