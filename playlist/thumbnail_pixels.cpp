/*
 * Turns decoded frames into small RGBA float thumbnails, grades float pixels to 8-bit RGBA for
 * thumbnails and export, and keeps raw thumbnails on playlist rows within a byte cap. Sampling
 * comes first; its result can be stored on a row and later graded from the stored floats, without
 * decoding the frame again. Grading builds a look from the row, asks the installed twin source for
 * a colour twin when colour is wanted, and hands both to the CPU grading functions. The twin
 * source sits behind its own mutex, stored pixels behind the store's lock, and refused buffers
 * share one atomic counter.
 */
#include "playlist/thumbnail_pixels.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/core/log.h"
#include "color/color_twin.h"
#include "color/cpu_grade.h"
#include "playlist/playlist_manager.h"

// Counts refusals from both grading and storing; the step away from zero is also what triggers the
// single log line.
std::atomic<int64_t> g_raw_thumbnail_refusals{0};

namespace {

std::mutex g_twin_mut;
RowTwinSource g_twin_source;

size_t SampleBytesOf(uint32_t gl_type) {
  if (gl_type == GlType::kFloat) return 4;
  if (gl_type == GlType::kHalfFloat) return 2;
  return 1;
}

// The shared body of both sampling forms; `pick` maps an output coordinate
// to a source one.
template <class Pick>
std::vector<float> SampleThumbnail(const void* buffer, size_t bytes, int32_t w, int32_t h, uint32_t gl_type,
                                   int32_t components, int32_t& out_height, Pick pick) {
  // Cleared first, so a refused frame gives height 0 along with the empty vector.
  out_height = 0;
  if (!buffer || w < 1 || h < 1 || components < 3 || components > 4) return {};
  // The buffer must hold the whole frame with no padding between rows. A 1920x1080 half-float
  // frame with 4 components needs 16588800 bytes.
  const uint64_t need = uint64_t(w) * uint64_t(h) * uint64_t(components) * SampleBytesOf(gl_type);
  if (bytes < need) return {};
  const int32_t H = ThumbnailHeightFor(w, h);
  std::vector<float> out(size_t(kThumbnailWidth) * size_t(H) * 4);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < kThumbnailWidth; ++x) {
      int32_t sx = 0, sy = 0;
      pick(x, y, H, sx, sy);
      float px[4];
      // The pixel index is worked out in 64 bits, as sy * w can pass the 32-bit range on huge
      // frames.
      GetPixelRGBA(buffer, (long long)sy * w + sx, gl_type, components, px);
      // Three-component sources have no alpha, so the pixel is made opaque.
      if (components < 4) px[3] = 1.0f;
      std::memcpy(&out[(size_t(y) * kThumbnailWidth + x) * 4], px, sizeof(px));
    }
  }
  out_height = H;
  return out;
}

FrameRowLook LookOf(const PlaylistItem& item) {
  FrameRowLook look;
  look.flip_h = item.flip_h;
  look.flip_v = item.flip_v;
  look.grade = item.grading;
  look.has_cdl = item.cdl.present;
  look.cdl_on = item.cdl.on;
  look.cdl = item.cdl.cdl;
  look.pixel_aspect_choice = item.par_idx;
  look.pixel_aspect = item.custom_par;
  return look;
}

}  // namespace

// Keeps the aspect ratio and drops the fraction: 1920x1080 gives 0.5625 times kThumbnailWidth. A
// very wide frame still gets one row, while an invalid size gives 0.
int32_t ThumbnailHeightFor(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return 0;
  const float f = float(h) / float(w) * float(kThumbnailWidth);
  const int32_t H = static_cast<int32_t>(f);
  return H < 1 ? 1 : H;
}

std::vector<float> SampleThumbnailInteger(const void* buffer, size_t bytes, int32_t w, int32_t h, uint32_t gl_type,
                                          int32_t components, int32_t& out_height) {
  return SampleThumbnail(buffer, bytes, w, h, gl_type, components, out_height,
                         [w, h](int32_t x, int32_t y, int32_t H, int32_t& sx, int32_t& sy) {
                           // Since x is below kThumbnailWidth and y below H, the whole-number
                           // division stays below w and h and needs no clamp.
                           sx = static_cast<int32_t>(int64_t(x) * w / kThumbnailWidth);
                           sy = static_cast<int32_t>(int64_t(y) * h / H);
                         });
}

std::vector<float> SampleThumbnailFloat(const void* buffer, size_t bytes, int32_t w, int32_t h, uint32_t gl_type,
                                        int32_t components, int32_t& out_height) {
  const float fx = float(w) / float(kThumbnailWidth);
  // The height is 0 for an invalid size, and this division runs before SampleThumbnail refuses it,
  // hence the floor of 1.
  const float fy = float(h) / float(std::max(1, ThumbnailHeightFor(w, h)));
  return SampleThumbnail(buffer, bytes, w, h, gl_type, components, out_height,
                         [w, h, fx, fy](int32_t x, int32_t y, int32_t, int32_t& sx, int32_t& sy) {
                           // Float rounding could land on w or h, one past the last pixel, so both
                           // coordinates are clamped. For the same reason this form can pick a
                           // neighbour of the pixel the integer form picks.
                           sx = std::min(static_cast<int32_t>(float(x) * fx), w - 1);
                           sy = std::min(static_cast<int32_t>(float(y) * fy), h - 1);
                         });
}

// Copies the fields that grading works from and leaves out the row's waveform and stored pixels,
// which may be large. The twin source is given this copy when a thumbnail is graded, so a row
// field it starts to read has to be added here.
PlaylistItem ThumbnailGradingSnapshot(const PlaylistItem& r) {
  PlaylistItem s;
  s.path = r.path;
  s.display_name = r.display_name;
  s.is_video = r.is_video;
  s.duration_frames = r.duration_frames;
  s.color_space_user_set = r.color_space_user_set;
  s.thumbnail_space_resolved = r.thumbnail_space_resolved;
  s.grading = r.grading;
  s.input_space_name = r.input_space_name;
  s.cdl = r.cdl;
  s.x_tracking.shot_id = r.x_tracking.shot_id;
  s.x_tracking.shot_name = r.x_tracking.shot_name;
  s.x_tracking.task = r.x_tracking.task;
  // The key is checked first because reading a missing key from a const JSON object is undefined.
  if (r.x_tracking.extra.is_object() && r.x_tracking.extra.contains("ocio_context"))
    s.x_tracking.extra["ocio_context"] = r.x_tracking.extra["ocio_context"];
  s.par_idx = r.par_idx;
  s.custom_par = r.custom_par;
  s.flip_h = r.flip_h;
  s.flip_v = r.flip_v;
  s.rotation = r.rotation;
  return s;
}

// Compares bytes with the mask cleared on copies, so a change of mask alone is no difference.
// Being bytewise, it does tell 0.0 from -0.0.
bool ThumbnailGradeDiffers(const GradingParams& a, const GradingParams& b) {
  GradingParams x = a, y = b;
  x.mask = 0;
  y.mask = 0;
  return std::memcmp(&x, &y, sizeof(GradingParams)) != 0;
}

// Resolves a temporary row that has nothing but the path. With apply_grade off,
// ProcessThumbnailPixels takes just the input and display spaces from the grade returned here.
ThumbnailSource ThumbnailSourceForPathWithoutItem(const std::string& path) {
  PlaylistItem row;
  row.path = path;
  ResolveThumbnailColorSpaceForItem(row);
  ThumbnailSource s;
  s.color_space_resolved = row.thumbnail_space_resolved || row.color_space_user_set;
  s.apply_grade = false;
  s.grade = row.grading;
  return s;
}

void SetRowTwinSource(RowTwinSource source) {
  std::lock_guard<std::mutex> lk(g_twin_mut);
  g_twin_source = std::move(source);
}

// The source is copied under the mutex and called outside it, so a slow source does not block
// others and may itself call SetRowTwinSource. Without a source the result is null.
std::shared_ptr<const ColorTwin> OcioTwinForRow(const PlaylistItem& item) {
  RowTwinSource source;
  {
    std::lock_guard<std::mutex> lk(g_twin_mut);
    source = g_twin_source;
  }
  return source ? source(item) : nullptr;
}

// The size is written back because processing may change it. The shared pointer keeps the twin
// alive while the grading call uses the raw pointer.
std::vector<uint8_t> ProcessFrameForExportOrThumbnail(const std::vector<float>& pixels, int32_t& width,
                                                      int32_t& height, const PlaylistItem& item, bool apply_colour,
                                                      bool composite_alpha) {
  std::shared_ptr<const ColorTwin> twin;
  if (apply_colour) twin = OcioTwinForRow(item);
  int w = width, h = height;
  std::vector<uint8_t> out = ProcessFramePixelsRgba8(pixels.data(), static_cast<long long>(pixels.size()), w, h,
                                                     LookOf(item), apply_colour, composite_alpha, twin.get());
  width = w;
  height = h;
  return out;
}

// Works on the caller's own buffer, so the float pixels should not be relied on afterwards.
void ProcessFrameForExportInPlace(std::vector<float>& pixels, int32_t& width, int32_t& height,
                                  const PlaylistItem& item, bool apply_colour, bool composite_alpha,
                                  std::vector<uint8_t>& out) {
  std::shared_ptr<const ColorTwin> twin;
  if (apply_colour) twin = OcioTwinForRow(item);
  int w = width, h = height;
  ProcessFramePixelsRgba8InPlace(pixels, w, h, LookOf(item), apply_colour, composite_alpha, twin.get(), out);
  width = w;
  height = h;
}

// No byte count comes with the pointer, so the caller must make sure the buffer covers width,
// height and channels. The memo belongs to the caller and is passed on by reference.
void ProcessFrameBytesForExport(const std::uint8_t* pixels, int channels, int32_t& width, int32_t& height,
                                const PlaylistItem& item, bool apply_colour, bool composite_alpha,
                                ByteGradeMemo& memo, std::vector<uint8_t>& out) {
  std::shared_ptr<const ColorTwin> twin;
  if (apply_colour) twin = OcioTwinForRow(item);
  int w = width, h = height;
  ProcessFrameBytesRgba8(pixels, channels, w, h, LookOf(item), apply_colour, composite_alpha, twin.get(), memo, out);
  width = w;
  height = h;
}

// Returns false for an unresolved colour space, a buffer that does not fit its size, or an empty
// result. In each case out keeps what it held; the first is not counted as a refusal.
bool ProcessThumbnailPixels(std::vector<float> pixels, int32_t& width, int32_t& height, const ThumbnailSource& source,
                            const PlaylistItem& item, std::vector<uint8_t>& out) {
  if (!source.color_space_resolved) {
    if (LogVerboseEnabled())
      LogTrace("[Thumbs] held back: color space not resolved for " +
               (item.path.empty() ? std::string("<a producer with no clip path>") : item.path));
    return false;
  }
  GradingParams grade = source.grade;
  if (!source.apply_grade) {
    // No grade, but the picture keeps the input and display spaces it was
    // resolved with: a neutral grade's defaults would recolour it.
    GradingParams neutral;
    neutral.input_space = grade.input_space;
    neutral.display_space = grade.display_space;
    grade = neutral;
  }
  if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height) * 4) {
    NoteRawThumbnailRefused("grade", pixels.size(), width, height);
    return false;
  }
  PlaylistItem snapshot = ThumbnailGradingSnapshot(item);
  // Puts the chosen grade in place of the item's own, so the look and the twin source work from
  // the same one.
  snapshot.grading = grade;
  std::vector<uint8_t> done = ProcessFrameForExportOrThumbnail(pixels, width, height, snapshot, true, true);
  if (done.empty()) return false;
  out = std::move(done);
  return true;
}

// Grades with the item's own settings. A colour space picked by the user counts as resolved.
bool ProcessThumbnailPixels(std::vector<float> pixels, int32_t& width, int32_t& height, const PlaylistItem& item,
                            std::vector<uint8_t>& out) {
  ThumbnailSource s;
  s.color_space_resolved = item.thumbnail_space_resolved || item.color_space_user_set;
  s.apply_grade = true;
  s.grade = item.grading;
  return ProcessThumbnailPixels(std::move(pixels), width, height, s, item, out);
}

void NoteRawThumbnailRefused(const std::string& kind, size_t float_count, int32_t width, int32_t height) {
  // fetch_add returns the earlier value, so exactly one caller sees 0 and logs, even when several
  // threads refuse at once.
  const int64_t before = g_raw_thumbnail_refusals.fetch_add(1);
  if (before != 0) return;
  LogMsg("[Thumbs] kept pixels refused (" + kind + "): " + std::to_string(float_count) + " floats for a " +
         std::to_string(width) + "x" + std::to_string(height) +
         " picture -- not graded, not kept; logged once, counted in dump-thumbnails raw_size_refusals");
}

uint64_t CurrentRawThumbnailBytes(const PlaylistManager& store) {
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  uint64_t total = 0;
  for (const PlaylistItem& r : store.rows_unlocked()) total += r.raw_thumbnail_bytes;
  return total;
}

uint64_t CurrentRawThumbnailBytes() { return CurrentRawThumbnailBytes(g_playlist); }

// Takes the pixels over on success and leaves the vector empty. When they are refused for their
// size, the row index or the cap, the caller still has them.
void StoreRawThumbnail(PlaylistManager& store, int32_t row, int32_t layer, int32_t frame, std::vector<float>& pixels,
                       int32_t width, int32_t height) {
  if (width < 1 || height < 1 || pixels.empty()) return;
  if (pixels.size() != size_t(width) * size_t(height) * 4) {
    NoteRawThumbnailRefused("store", pixels.size(), width, height);
    return;
  }
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (row < 0 || size_t(row) >= store.size()) return;
  PlaylistItem& r = store[size_t(row)];
  auto& frames = r.raw_thumbnails[layer];
  const uint64_t new_bytes = uint64_t(pixels.size()) * sizeof(float);
  auto it = frames.find(frame);
  if (it != frames.end()) {
    const uint64_t old_bytes = uint64_t(it->second.size()) * sizeof(float);
    // Swaps the old size for the new: a row at 1000 bytes that replaces 400 with 600 ends at 1200.
    // If the counter is below the old size, the rest is 0 instead of wrapping round. A replacement
    // is not held to the cap.
    const uint64_t rest = r.raw_thumbnail_bytes >= old_bytes ? r.raw_thumbnail_bytes - old_bytes : 0;
    r.raw_thumbnail_bytes = rest + new_bytes;
    it->second = std::move(pixels);
  } else {
    // The cap covers all rows together, and a total exactly equal to it is accepted. The call
    // locks the store again, which the recursive mutex allows.
    if (CurrentRawThumbnailBytes(store) + new_bytes > kRawThumbnailByteCap) return;
    r.raw_thumbnail_bytes += new_bytes;
    frames[frame] = std::move(pixels);
  }
  // A moved-from vector has no specified contents, so it is emptied explicitly.
  pixels.clear();
  r.raw_thumbnail_sizes[layer][frame] = {width, height};
}

void StoreRawThumbnail(int32_t row, int32_t layer, int32_t frame, std::vector<float>& pixels, int32_t width,
                       int32_t height) {
  StoreRawThumbnail(g_playlist, row, layer, frame, pixels, width, height);
}

// Folds key, size and all RGBA bytes into one running hash, so the order of the calls changes the
// checksum. Alpha enters the hash but not the sums. An invalid picture adds nothing.
void ThumbnailPixelSummary::Add(int32_t key, const uint8_t* rgba, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || !rgba) return;
  auto fold = [this](uint8_t b) { hash = (hash ^ b) * 0x100000001b3ull; };
  auto fold32 = [&fold](int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) fold(static_cast<uint8_t>(u >> (8 * i)));
  };
  fold32(key);
  fold32(width);
  fold32(height);
  const size_t n = size_t(width) * size_t(height);
  for (size_t i = 0; i < n * 4; ++i) fold(rgba[i]);
  for (size_t i = 0; i < n; ++i) {
    sum_r += rgba[i * 4];
    sum_g += rgba[i * 4 + 1];
    sum_b += rgba[i * 4 + 2];
  }
  pixel_count += n;
}

std::string ThumbnailPixelSummary::Checksum() const {
  // Sixteen hex digits, padded with zeros, and the terminator.
  char buf[17];
  std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

// Averages over pixels, not pictures: 100 pixels of red 10 and 300 of red 50 give 40. Without
// pixels it returns zeros instead of dividing by zero.
nlohmann::json ThumbnailPixelSummary::MeanRgb() const {
  if (pixel_count == 0) return nlohmann::json::array({0, 0, 0});
  const double n = static_cast<double>(pixel_count);
  return nlohmann::json::array({sum_r / n, sum_g / n, sum_b / n});
}
