// The steps every thumbnail goes through, whatever thread makes it: the
// 160-wide raw float picture (kept for regrades), and the colour step that
// turns a copy of it into the 8-bit RGBA picture of a texture.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "color/grading_params.h"
#include "media/frame_data.h"
#include "playlist/playlist_item.h"

class ByteGradeMemo;

class ColorTwin;
class PlaylistManager;

inline constexpr int32_t kThumbnailWidth = 160;
inline constexpr uint64_t kRawThumbnailByteCap = 0x20000000ull;  // 512 MiB

// Height of the raw picture for a w x h source: h / w * 160 in single
// precision, truncated, at least 1 (0 for an unusable size).
int32_t ThumbnailHeightFor(int32_t w, int32_t h);

// Nearest-neighbour sampling of a packed buffer of `components` (3 or 4)
// samples per pixel in a GL sample type (5131 half, 5126 float, else bytes)
// into a 160 x H RGBA float picture. The integer form computes the source
// column x * w / 160 exactly; the float form multiplies by single-precision
// factors and clamps. Empty when the size is unusable or the buffer short.
std::vector<float> SampleThumbnailInteger(const void* buffer, size_t bytes, int32_t w, int32_t h, uint32_t gl_type,
                                          int32_t components, int32_t& out_height);
std::vector<float> SampleThumbnailFloat(const void* buffer, size_t bytes, int32_t w, int32_t h, uint32_t gl_type,
                                        int32_t components, int32_t& out_height);

struct ThumbnailSource {
  bool color_space_resolved = false;
  bool apply_grade = false;
  GradingParams grade;
};

// Only what the colour step reads, copied from a row; a private copy.
PlaylistItem ThumbnailGradingSnapshot(const PlaylistItem& row);
// The channel mask never makes a thumbnail stale.
bool ThumbnailGradeDiffers(const GradingParams& a, const GradingParams& b);
ThumbnailSource ThumbnailSourceForPathWithoutItem(const std::string& path);

bool ProcessThumbnailPixels(std::vector<float> pixels, int32_t& width, int32_t& height, const ThumbnailSource& source,
                            const PlaylistItem& item, std::vector<uint8_t>& out);
// Row form: the source from the row's own flags and grade.
bool ProcessThumbnailPixels(std::vector<float> pixels, int32_t& width, int32_t& height, const PlaylistItem& item,
                            std::vector<uint8_t>& out);
// Shared with export: flips, colour, alpha composite, pixel aspect last.
std::vector<uint8_t> ProcessFrameForExportOrThumbnail(const std::vector<float>& pixels, int32_t& width,
                                                      int32_t& height, const PlaylistItem& item, bool apply_colour,
                                                      bool composite_alpha);
// The same over pixels the caller gives up (changed where they lie), the
// bytes into `out`, whose storage is reused from picture to picture.
void ProcessFrameForExportInPlace(std::vector<float>& pixels, int32_t& width, int32_t& height,
                                  const PlaylistItem& item, bool apply_colour, bool composite_alpha,
                                  std::vector<uint8_t>& out);
// The same bytes for 8-bit pixels (3 or 4 channels) as if given as v / 255:
// colours graded once in `memo`, kept by the caller for one row.
void ProcessFrameBytesForExport(const std::uint8_t* pixels, int channels, int32_t& width, int32_t& height,
                                const PlaylistItem& item, bool apply_colour, bool composite_alpha,
                                ByteGradeMemo& memo, std::vector<uint8_t>& out);

// The row's CPU colour transform, from the colour layer's installed source;
// none means the built-in transforms of the row's input and display spaces.
using RowTwinSource = std::function<std::shared_ptr<const ColorTwin>(const PlaylistItem& row)>;
void SetRowTwinSource(RowTwinSource source);
std::shared_ptr<const ColorTwin> OcioTwinForRow(const PlaylistItem& item);

// Raw pictures kept on rows for regrades, capped over all rows together.
extern std::atomic<int64_t> g_raw_thumbnail_refusals;
void NoteRawThumbnailRefused(const std::string& kind, size_t float_count, int32_t width, int32_t height);
uint64_t CurrentRawThumbnailBytes(const PlaylistManager& store);
uint64_t CurrentRawThumbnailBytes();
// Moves `pixels` out on success. UI thread.
void StoreRawThumbnail(PlaylistManager& store, int32_t row, int32_t layer, int32_t frame, std::vector<float>& pixels,
                       int32_t width, int32_t height);
void StoreRawThumbnail(int32_t row, int32_t layer, int32_t frame, std::vector<float>& pixels, int32_t width,
                       int32_t height);

// Checksum and mean colour of a set of 8-bit thumbnails (automation dump).
struct ThumbnailPixelSummary {
  uint64_t hash = 0x14650fb0739d0383ull;
  double sum_r = 0.0;
  double sum_g = 0.0;
  double sum_b = 0.0;
  uint64_t pixel_count = 0;

  void Add(int32_t key, const uint8_t* rgba, int32_t width, int32_t height);
  std::string Checksum() const;
  nlohmann::json MeanRgb() const;
};
