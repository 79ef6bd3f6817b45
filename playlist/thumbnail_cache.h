// The thumbnail cache beside a playlist file: one "item_<row>.bin" per row
// ("VPLC", version 4) with the row's waveform and float strip thumbnails.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

class PlaylistManager;
struct PlaylistItem;

namespace ThumbCacheFile {
struct Thumb {
  int32_t frame = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool whole_words = true;
  std::vector<float> pixels;
};
struct Layer {
  int32_t layer = 0;
  std::vector<Thumb> thumbs;
};
struct Contents {
  std::string media_path;
  std::vector<float> waveform;
  std::vector<Layer> layers;
};
// Every count is checked, in 64 bits, against the bytes left before anything
// is sized from it.
bool DecodeFrom(std::istream& source, int64_t size, Contents& out);
std::string Encode(const PlaylistItem& row);
uint64_t SignatureOf(const Contents& c);
uint64_t SignatureOfRow(const PlaylistItem& row);
}  // namespace ThumbCacheFile

std::string ThumbCacheFolderOf(const std::string& playlist_path);
void SavePlaylistCacheLocal(const PlaylistManager& store, const std::string& playlist_path);
void LoadPlaylistCacheLocal(PlaylistManager& store, const std::string& playlist_path);
// The same two on the one playlist, under its lock; loading first resolves
// each row's thumbnail colour space.
void SavePlaylistCache(const std::string& playlist_path);
void LoadPlaylistCache(const std::string& playlist_path);
void NoteCacheFile(const std::string& file, uint64_t signature, bool ok);

// Hooks of the layers that own textures: the display conversion of a row's
// float pixels (false when the row's colour space is not resolved yet) and
// the upload to a GL texture (0 on failure). Without them the pixels and the
// waveform come back and no texture is made.
using ThumbPixelsToDisplay = std::function<bool(std::vector<float> pixels, int32_t& w, int32_t& h,
                                                const PlaylistItem& row, std::vector<uint8_t>& out)>;
using ThumbTextureUpload = std::function<uint32_t(int32_t w, int32_t h, const uint8_t* rgba)>;
void SetThumbCacheTextureHooks(ThumbPixelsToDisplay convert, ThumbTextureUpload upload);
