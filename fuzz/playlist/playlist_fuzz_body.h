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

inline void PlaylistFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return;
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
      if (store->LoadFromJsonText("/nonexistent-fuzz/p.vpl", text, (data[0] & 0x80) != 0)) {
        const std::string again = store->VplJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        (void)again;
      }
      break;
    }
    case 1:
    case 2:
    case 3: {
      const auto kind = static_cast<PlaylistFormats::Kind>(which);
      const auto r = PlaylistFormats::ReadOtherPlaylist(kind, text, "/nonexistent-fuzz",
                                                        [](const std::string&) { return false; });
      (void)r;
      break;
    }
    default: {
      std::istringstream in(text);
      ThumbCacheFile::Contents c;
      (void)ThumbCacheFile::DecodeFrom(in, static_cast<int64_t>(text.size()), c);
      break;
    }
  }
}
