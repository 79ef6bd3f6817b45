// "dump-thumbnails": the timeline thumbnails of the shot on screen (track A)
// or of track B's strip, drawn into one PNG sheet with a checksum and mean
// colour per frame, for inspection from automation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"
#include "playlist/track_b_strip.h"

struct PlaylistItem;

// The track-A sheet of one row's layer; writes the PNG with `write_png`.
nlohmann::json DumpTrackAThumbnails(const PlaylistItem& row, int32_t layer, const std::string& output,
                                    const std::function<bool(const std::string& path, const std::vector<uint8_t>& rgba,
                                                             int32_t w, int32_t h)>& write_png);

// What track B's strip shows (TrackBSheetNow in the running player). Without
// a source there are no track-B thumbnails.
using TrackBSheetSource = std::function<std::vector<TrackBSheetEntry>()>;
void SetTrackBSheetSource(TrackBSheetSource source);

// The track-B sheet; `read_texture` reads one texture back as RGBA 8-bit.
nlohmann::json DumpTrackBThumbnails(
    const std::string& output,
    const std::function<bool(uint32_t texture, int32_t& w, int32_t& h, std::vector<uint8_t>& rgba)>& read_texture,
    const std::function<bool(const std::string& path, const std::vector<uint8_t>& rgba, int32_t w, int32_t h)>&
        write_png);

// Writes RGBA 8-bit as PNG (parent folders made, failures there ignored).
bool WriteThumbnailSheetPng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t w, int32_t h);

// Registers "dump-thumbnails".
void RegisterThumbnailCommands(IpcCommandHandlers& handlers);
