// The UI thread's side of thumbnails: the results of the workers become
// textures on rows (the UI thread alone owns textures and rows), and the
// frame on screen becomes its own timeline thumbnail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/frame_data.h"
#include "playlist/thumbnail_records.h"

class PlaylistManager;

// GL work, installed by the render layer; without it no texture is made.
struct ThumbnailTextureOps {
  // An RGBA 8-bit texture, linear filtering, clamped; 0 on failure.
  std::function<uint32_t(int32_t w, int32_t h, const uint8_t* rgba)> create;
  // New pixels (and size) for an existing texture.
  std::function<bool(uint32_t texture, int32_t w, int32_t h, const uint8_t* rgba)> replace;
  std::function<void(uint32_t texture)> remove;
};
void SetThumbnailTextureOps(ThumbnailTextureOps ops);
const ThumbnailTextureOps& ThumbnailTextures();

// A playlist worker's result: the row's card (or a folder-popup entry).
// Returns true when a texture was made.
bool AcceptThumbnailResult(PlaylistManager& store, ThumbnailResult&& r);
// A regrade result, judged against the generations read once per drain.
bool AcceptRegradeResult(PlaylistManager& store, const RegradeGenerations& now, ThumbnailRegradeResult&& r);
// The pass's share of the two result queues, at most `limit` from each;
// returns how many were taken.
int DrainThumbnailResults(PlaylistManager& store, int limit);

// The pixels of a frame packed for a GPU route ("KVG1"): its processor copy, or none while that
// is still being made (the thumbnail is then tried again on a later pass). Installed at start-up.
using ThumbnailTwinReader = std::function<SharedFrame(const FrameData&)>;
void SetThumbnailTwinReader(ThumbnailTwinReader reader);

// The frame on screen of `row` as its timeline thumbnail for `layer`.
void GenerateThumbnailForFrame(PlaylistManager& store, int32_t row, int32_t layer, int32_t frame,
                               const SharedFrame& frame_data);
// The loop's call after the picture of track A was chosen (`shown_clip` its
// RAM-cache clip key): the current row's frame gets its thumbnail unless it
// has one on the active layer.
void ThumbnailOfShownFrame(const std::string& shown_clip, const SharedFrame& frame_data, int32_t frame);

// Frees the folder-popup textures (the drop pipeline's clear hook).
void FreeDirImportTextures();
