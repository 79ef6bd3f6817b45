/*
 * Packs a track's timeline thumbnails into one sheet and reports figures for each frame and for
 * the whole. Track A works on the raw pixels kept in a copy of the playlist row, while track B
 * asks a registered source for its entries and reads their textures back. Both use the same grid
 * and cell copy, and hand the finished sheet to a `write_png` callback. The command handler picks
 * the track and supplies the real texture reader and PNG writer.
 */
#include "app/ipc/ipc_thumbnail_commands.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include <stb/stb_image_write.h>

#include "app/core/atomic_file.h"
#include "app/ipc/ipc_commands.h"
#include "app/ipc/ipc_request.h"
#include "media/sequence_layers.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "render/gl_ext.h"

using json = nlohmann::json;

namespace {

// Guards g_b_source, and is held just long enough to replace or copy the function, never while it
// runs.
std::mutex g_b_source_mut;
TrackBSheetSource g_b_source;

json Error(const std::string& reason) {
  return json{{"status", "error"}, {"cmd", "dump-thumbnails"}, {"reason", reason}};
}

// The factor by which a track-A cell is wider than the raw thumbnail; an index without a case
// counts as square pixels.
float PixelAspectOf(const PlaylistItem& row) {
  switch (row.par_idx) {
    case 2: return 1.33f;
    case 3: return 1.5f;
    case 4: return 2.0f;
    case 5: return row.custom_par != 1.0f ? row.custom_par : 1.0f;
    default: return 1.0f;
  }
}

struct Grid {
  int32_t columns = 0, rows = 0;
};
// A near-square grid, filled row by row: 7 images give ceil(2.65) = 3 columns and (7 + 2) / 3 = 3
// rows. The minimum of one column keeps the division valid for n = 0, which gives no rows.
Grid GridFor(size_t n) {
  Grid g;
  g.columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  if (g.columns < 1) g.columns = 1;
  g.rows = static_cast<int32_t>((n + size_t(g.columns) - 1) / size_t(g.columns));
  return g;
}

// Copies without scaling from the cell's top left corner. A larger image is cropped, so it can't
// run into its neighbour; a smaller one leaves the rest of the cell as it was, which is
// transparent black in a new sheet. The caller must keep the cell inside the sheet.
void CopyIntoCell(std::vector<uint8_t>& sheet, int32_t sheet_w, const std::vector<uint8_t>& px, int32_t w, int32_t h,
                  int32_t cell_x, int32_t cell_y, int32_t cell_w, int32_t cell_h) {
  const int32_t cw = std::min(w, cell_w), ch = std::min(h, cell_h);
  for (int32_t y = 0; y < ch; ++y)
    std::memcpy(&sheet[(size_t(cell_y + y) * sheet_w + cell_x) * 4], &px[size_t(y) * w * 4], size_t(cw) * 4);
}

// Write callback for stb: `context` is the std::string that collects the encoded file.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

bool WriteThumbnailSheetPng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
  // The encoder gets no buffer length and reads w * h * 4 bytes, so a shorter buffer has to be
  // refused first.
  if (w < 1 || h < 1 || rgba.size() < size_t(w) * size_t(h) * 4) return false;
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::string png;
  // Encoding goes to memory, so a failed encode leaves the file at `path` untouched.
  if (stbi_write_png_to_func(&AppendBytes, &png, w, h, 4, rgba.data(), w * 4) == 0 || png.empty()) return false;
  return WriteFileAtomic(path, png, nullptr);
}

json DumpTrackAThumbnails(const PlaylistItem& row, int32_t layer, const std::string& output,
                          const std::function<bool(const std::string&, const std::vector<uint8_t>&, int32_t,
                                                   int32_t)>& write_png) {
  // Frames are chosen by their texture, but drawn from raw pixels held in separate maps, so a
  // chosen frame may still turn out to be missing below.
  std::vector<int32_t> frames;
  auto tl = row.timeline_thumbnails.find(layer);
  if (tl != row.timeline_thumbnails.end())
    for (const auto& [frame, texture] : tl->second)
      if (texture != 0) frames.push_back(frame);
  auto raws = row.raw_thumbnails.find(layer);
  auto sizes = row.raw_thumbnail_sizes.find(layer);
  if (frames.empty() || raws == row.raw_thumbnails.end() || sizes == row.raw_thumbnail_sizes.end() ||
      sizes->second.empty())
    return Error("no timeline thumbnails yet");

  // One cell size serves the whole sheet, taken from the layer's first recorded size: raw 160x90
  // with a pixel aspect of 2.0 gives cells of 320x90.
  const auto [raw_w0, raw_h0] = sizes->second.begin()->second;
  int32_t cell_w = static_cast<int32_t>(std::lround(double(raw_w0) * PixelAspectOf(row)));
  // A zero or negative custom aspect would leave no usable width, so the raw width is used
  // instead.
  if (cell_w < 1) cell_w = raw_w0;
  const int32_t cell_h = raw_h0;
  const Grid g = GridFor(frames.size());
  const int32_t sheet_w = g.columns * cell_w, sheet_h = g.rows * cell_h;
  // Clamped before the multiplication, since a negative size converted to size_t would ask for a
  // huge buffer.
  std::vector<uint8_t> sheet(size_t(std::max(0, sheet_w)) * size_t(std::max(0, sheet_h)) * 4, 0);

  ThumbnailPixelSummary all;
  int64_t missing = 0;
  json entries = json::array();
  // The cell follows from `i`, so a skipped frame leaves its cell empty and later frames keep
  // their places.
  for (size_t i = 0; i < frames.size(); ++i) {
    const int32_t frame = frames[i];
    auto raw = raws->second.find(frame);
    auto size = sizes->second.find(frame);
    if (raw == raws->second.end() || size == sizes->second.end() || raw->second.empty()) {
      ++missing;
      continue;
    }
    // Working copies: size->second keeps the raw size for the reply, whatever the processing does
    // to `w` and `h`.
    int32_t w = size->second.first, h = size->second.second;
    std::vector<uint8_t> px;
    if (!ProcessThumbnailPixels(raw->second, w, h, row, px)) {
      ++missing;
      continue;
    }
    ThumbnailPixelSummary one;
    one.Add(frame, px.data(), w, h);
    all.Add(frame, px.data(), w, h);
    entries.push_back({{"frame", frame},
                       {"width", w},
                       {"height", h},
                       {"raw_width", size->second.first},
                       {"raw_height", size->second.second},
                       {"mean_rgb", one.MeanRgb()},
                       {"checksum", one.Checksum()}});
    CopyIntoCell(sheet, sheet_w, px, w, h, int32_t(i % size_t(g.columns)) * cell_w,
                 int32_t(i / size_t(g.columns)) * cell_h, cell_w, cell_h);
  }
  // Only the write decides the status. "count" includes the missing frames: 10 frames with 2
  // missing give a count of 10 and 8 entries in "frames".
  const bool written = write_png && write_png(output, sheet, sheet_w, sheet_h);
  return json{{"status", written ? "ok" : "error"},
              {"cmd", "dump-thumbnails"},
              {"output", output},
              {"count", frames.size()},
              {"missing_raw_pixels", missing},
              {"thumb_width", cell_w},
              {"thumb_height", cell_h},
              {"track", "A"},
              {"mean_rgb", all.MeanRgb()},
              {"checksum", all.Checksum()},
              {"frames", entries},
              {"raw_size_refusals", static_cast<uint64_t>(g_raw_thumbnail_refusals.load())}};
}

// An empty function removes the source, and track B then reports that it has no thumbnails.
void SetTrackBSheetSource(TrackBSheetSource source) {
  std::lock_guard<std::mutex> lk(g_b_source_mut);
  g_b_source = std::move(source);
}

json DumpTrackBThumbnails(
    const std::string& output,
    const std::function<bool(uint32_t, int32_t&, int32_t&, std::vector<uint8_t>&)>& read_texture,
    const std::function<bool(const std::string&, const std::vector<uint8_t>&, int32_t, int32_t)>& write_png) {
  // The source is copied under the lock and called after its release, so it may take its time or
  // even call SetTrackBSheetSource without a deadlock.
  TrackBSheetSource source;
  {
    std::lock_guard<std::mutex> lk(g_b_source_mut);
    source = g_b_source;
  }
  std::vector<TrackBSheetEntry> list = source ? source() : std::vector<TrackBSheetEntry>();
  json reply{{"cmd", "dump-thumbnails"}, {"track", "B"}};
  if (list.empty()) {
    reply["status"] = "error";
    reply["reason"] = "no track-B thumbnails yet";
    return reply;
  }
  // Counts entries flagged as having no raw pixels. The drawing below uses textures, so such an
  // entry can still appear in "frames".
  int64_t missing = 0;
  for (const TrackBSheetEntry& e : list)
    if (!e.has_raw) ++missing;
  struct Read {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> px;
  };
  // The cell size is known only once every texture has been read, so the pixels are kept here and
  // drawn in a second pass.
  std::vector<Read> read;
  ThumbnailPixelSummary all;
  json entries = json::array();
  int32_t widest = 0, tallest = 0;
  for (const TrackBSheetEntry& e : list) {
    Read r;
    // The sizes are checked before the casts to size_t, where a negative one would become huge. An
    // entry that fails is left out of "count" and, unlike on track A, takes up no cell.
    if (!read_texture || !read_texture(e.texture, r.w, r.h, r.px) || r.w < 1 || r.h < 1 ||
        r.px.size() < size_t(r.w) * size_t(r.h) * 4)
      continue;
    ThumbnailPixelSummary one;
    one.Add(e.frame, r.px.data(), r.w, r.h);
    all.Add(e.frame, r.px.data(), r.w, r.h);
    entries.push_back({{"frame", e.frame},
                       {"width", r.w},
                       {"height", r.h},
                       {"mean_rgb", one.MeanRgb()},
                       {"checksum", one.Checksum()}});
    widest = std::max(widest, r.w);
    tallest = std::max(tallest, r.h);
    read.push_back(std::move(r));
  }
  reply["status"] = "ok";
  reply["count"] = read.size();
  reply["missing_raw_pixels"] = missing;
  reply["mean_rgb"] = all.MeanRgb();
  reply["checksum"] = all.Checksum();
  reply["thumb_width"] = widest;
  reply["thumb_height"] = tallest;
  reply["frames"] = entries;
  reply["raw_size_refusals"] = static_cast<uint64_t>(g_raw_thumbnail_refusals.load());
  // The path is optional for track B: without one the reply still carries the checksums and
  // colours, and no sheet is built.
  if (!output.empty() && !read.empty()) {
    const Grid g = GridFor(read.size());
    const int32_t sheet_w = g.columns * widest, sheet_h = g.rows * tallest;
    std::vector<uint8_t> sheet(size_t(sheet_w) * size_t(sheet_h) * 4, 0);
    for (size_t i = 0; i < read.size(); ++i)
      CopyIntoCell(sheet, sheet_w, read[i].px, read[i].w, read[i].h, int32_t(i % size_t(g.columns)) * widest,
                   int32_t(i / size_t(g.columns)) * tallest, widest, tallest);
    reply["output"] = output;
    // A failed write changes the status alone; the figures already gathered stay in the reply.
    if (!(write_png && write_png(output, sheet, sheet_w, sheet_h))) reply["status"] = "error";
  }
  return reply;
}

void RegisterThumbnailCommands(IpcCommandHandlers& h) {
  h.Set("dump-thumbnails", [](IpcCall& c) {
    const json& req = c.request();
    std::string output;
    IpcReadString(req, "output", output);
    // Track 1 is B and 0 is A; any other result is refused. B is handled first because it needs
    // neither an output path nor an active clip.
    const int track = IpcTrackFromJson(req);
    if (track == 1) {
      c.Reply(DumpTrackBThumbnails(
          output,
          [](uint32_t texture, int32_t& w, int32_t& hgt, std::vector<uint8_t>& rgba) {
            int tw = 0, th = 0;
            const bool ok = ReadTextureRGBA8(texture, tw, th, rgba);
            w = tw;
            hgt = th;
            return ok;
          },
          &WriteThumbnailSheetPng));
      return;
    }
    if (track != 0) {
      c.Reply(Error("unknown track (A or B)"));
      return;
    }
    const int32_t current = g_current_playlist_idx.load();
    PlaylistItem row;
    // The index is tested for being negative before the cast, which would turn -1 into a huge
    // position. Working on a copy of the row lets the playlist change while the sheet is built.
    if (output.empty() || current < 0 || !g_playlist.GetItemCopy(size_t(current), row)) {
      c.Reply(Error("no output path or no active clip"));
      return;
    }
    c.Reply(DumpTrackAThumbnails(row, g_active_layer_idx.load(), output, &WriteThumbnailSheetPng));
  });
}
