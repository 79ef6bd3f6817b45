// The storyboard on the contact-sheet canvas: every clip unfolded into a
// strip of slices from head to tail, or only the active clip's slices laid
// in the grid. Slice pictures are the rows' thumbnails at the slice frames,
// asked for once each.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/essential/contact_sheet_storyboard.h"
#include "app/essential/contact_sheet_views.h"
#include "app/playback_globals.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/row_layout.h"
#include "playlist/thumbnail_records.h"
#include "ui/panels/status_icons.h"
#include "ui/shell/theme_palette.h"

namespace {

// One slice as drawn, kept for the status reply. `shown` stays -1 while the waiting sign is up and
// equals `frame` once a picture is drawn; `rect` is then the fitted picture, otherwise the whole
// slice box.
struct UiSlice {
  int row = 0, slice = 0, frame = 0, shown = -1;
  CsRect rect;
  std::string caption;
};
struct UiStory {
  int frame = -1;
  int variant = 0;
  int slices = 3;
  std::vector<UiSlice> items;
  std::map<int, CsRect> headers;
};
// Emptied and refilled by each DrawContactSheetStoryboard call, and read by the status function.
// Slices and headers outside the visible area are not in it.
UiStory g_story;

// Entries stay after the picture arrives; RefreshContactSheetRowThumbnails takes a path's entries
// out so that its frames can be asked for again.
std::set<std::pair<std::string, int>> g_requested;  // (path, frame) asked of the thumbnail worker

const char* const kStatusWords[3] = {"Pending", "Approved", "Not Approved"};

// Text follows the zoom between two limits. With base 12 it is 8.4 up to zoom 0.7, 12 at zoom 1
// and 14.4 above 1.2; since 12 x 0.7 = 8.4 and 12 x 1.2 = 14.4, the size does not jump at the
// limits.
float FontFor(float zoom, float base, float low, float high, float at_low, float at_high) {
  if (zoom <= at_low) return low;
  if (zoom > at_high) return high;
  return base * zoom;
}

// The row's thumbnail at `frame` (0 none yet); asked for once when missing.
std::uint32_t SliceTexture(int row_index, const PlaylistItem& row, int frame, int tag) {
  const auto layer = row.timeline_thumbnails.find(0);
  if (layer != row.timeline_thumbnails.end()) {
    const auto it = layer->second.find(frame);
    // A stored 0 counts as no texture yet and falls through to the request below.
    if (it != layer->second.end() && it->second) return it->second;
  }
  // insert reports true just the first time a pair is added, so a frame still waiting is not
  // queued again on each redraw. A row without a path asks for nothing.
  if (!row.path.empty() && g_requested.insert({row.path, frame}).second) {
    TimelineThumbnailRequest req;
    req.path = row.path;
    req.track = tag;
    req.frame = frame;
    req.is_video = row.is_video;
    req.layer = 0;
    req.row = row_index;
    req.item = ThumbnailGradingSnapshot(row);
    timeline_thumbnail_request_queue.enqueue(std::move(req));
  }
  return 0;
}

// The picture fitted into the slice, its ratio from the thumbnail's size.
CsRect FitPicture(const PlaylistItem& row, int frame, const CsRect& r) {
  // 16:9 stands in until the thumbnail's real size is recorded with both sides above zero, which
  // also keeps the divisions below from a zero ratio.
  float aspect = 16.0f / 9.0f;
  const auto layer = row.raw_thumbnail_sizes.find(0);
  if (layer != row.raw_thumbnail_sizes.end()) {
    const auto it = layer->second.find(frame);
    if (it != layer->second.end() && it->second.first > 0 && it->second.second > 0)
      aspect = float(it->second.first) / float(it->second.second);
  }
  const float w = r.x1 - r.x0, h = r.y1 - r.y0;
  if (w <= 0 || h <= 0) return r;
  // Full width first; if that is too tall, full height. A 4:3 picture in a 190 x 107 box would be
  // over 142 high, so it becomes 143 x 107 and starts floor(47 / 2) = 23 pixels in.
  float pw = w, ph = std::round(w / aspect);
  if (ph > h) ph = h, pw = std::round(h * aspect);
  const float x0 = r.x0 + std::floor((w - pw) / 2), y0 = r.y0 + std::floor((h - ph) / 2);
  return {x0, y0, x0 + pw, y0 + ph};
}

// Three dots around the middle in the accent colour at reduced alpha. Their spacing and radius are
// in screen pixels and do not follow the zoom.
void DrawWaiting(ImDrawList* dl, const CsRect& r) {
  const ImVec4 a = ThemeVec4(ThemeRole::accent);
  const ImU32 col = ImGui::GetColorU32(ImVec4(a.x, a.y, a.z, 140.0f / 255.0f));
  const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  for (int i = -1; i <= 1; ++i) dl->AddCircleFilled(ImVec2(cx + i * 9, cy), 2.5f, col, 12);
}

// Edges that merely touch count as visible.
bool Visible(const CsRect& r, const CsRect& clip) {
  return !(r.x1 < clip.x0 || r.x0 > clip.x1 || r.y1 < clip.y0 || r.y0 > clip.y1);
}

// One slice: picture (or the waiting sign), caption, and the button that
// puts the playhead on its frame.
void DrawSlice(const CsStoryboardDraw& d, int i, int k, int frame, int tag, const CsRect& r,
               const std::string& caption, bool load_row) {
  const PlaylistItem& row = (*d.rows)[static_cast<std::size_t>(i)];
  ImDrawList* dl = d.dl;
  const float z = d.grid.zoom;
  UiSlice rec;
  rec.row = i;
  rec.slice = k;
  rec.frame = frame;
  rec.caption = caption;
  // Looking the texture up also queues it when missing, so drawing a visible slice is what gets
  // its picture made. Slices scrolled out of view are skipped by the callers and ask for nothing.
  const std::uint32_t tex = SliceTexture(i, row, frame, tag);
  dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ThemeU32(ThemeRole::sheet_thumb_bg));
  if (tex) {
    const CsRect p = FitPicture(row, frame, r);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), ImVec2(p.x0, p.y0), ImVec2(p.x1, p.y1));
    rec.rect = p;
    rec.shown = frame;
  } else {
    rec.rect = r;
    DrawWaiting(dl, r);
  }
  dl->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ThemeU32(ThemeRole::sheet_cell_border), 3, 0, 1);
  dl->AddText(ImGui::GetFont(), FontFor(z, 12, 8.4f, 14.4f, 0.7f, 1.2f), ImVec2(r.x0, r.y1 + 4 * z),
              ThemeU32(ThemeRole::sheet_label_text), caption.c_str());
  // Row and slice make one id: row 2, slice 3 gives 131. Ids stay distinct while a clip has at
  // most 64 slices.
  ImGui::PushID(i * 64 + k);
  ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
  // ImGui does not accept a button of zero size, which a far zoomed-out slice could round to,
  // hence the minimum of one pixel.
  if (ImGui::InvisibleButton("##slice_btn", ImVec2(std::max(1.0f, r.x1 - r.x0), std::max(1.0f, r.y1 - r.y0)))) {
    // The row is loaded before the playhead is set, so the slice's frame is the last value written
    // here. Playback then stops, which keeps the playhead on the chosen frame.
    if (load_row && d.host->load_row) d.host->load_row(i);
    if (d.host->playhead) *d.host->playhead = frame;
    if (d.host->playing) *d.host->playing = false;
  }
  ImGui::PopID();
  g_story.items.push_back(std::move(rec));
}

void DrawAllClips(const CsStoryboardDraw& d) {
  const int n = std::max(2, g_cs_temporal_slices);
  const float z = d.grid.zoom;
  ImDrawList* dl = d.dl;
  for (int i = 0; i < static_cast<int>(d.rows->size()); ++i) {
    const PlaylistItem& row = (*d.rows)[static_cast<std::size_t>(i)];
    const CsStoryboardStrip strip = LayoutStoryboardStrip(d.grid, i, n);
    const CsRect& h = strip.header;
    // Tests the vertical range alone. Header and slices share it, so the whole strip can be
    // skipped, while a header panned off to the left may still have slices in view.
    if (h.y1 < d.clip.y0 || h.y0 > d.clip.y1) continue;
    const bool current = i == d.current;
    dl->AddRectFilled(ImVec2(h.x0, h.y0), ImVec2(h.x1, h.y1),
                      ThemeU32(current ? ThemeRole::sheet_row_bg_current : ThemeRole::sheet_row_bg), 4);
    dl->AddRect(ImVec2(h.x0, h.y0), ImVec2(h.x1, h.y1),
                ThemeU32(current ? ThemeRole::sheet_current_outline : ThemeRole::sheet_row_border), 4, 0,
                current ? 2.0f : 1.0f);
    // A long path is cut at the header's edge instead of running over the first slice.
    dl->PushClipRect(ImVec2(h.x0, h.y0), ImVec2(h.x1, h.y1), true);
    char b[512];
    std::snprintf(b, sizeof b, "#%02d %s", i + 1, row.path.c_str());
    dl->AddText(ImGui::GetFont(), FontFor(z, 12, 8.4f, 14.4f, 0.7f, 1.2f), ImVec2(h.x0 + 8 * z, h.y0 + 6 * z),
                ThemeU32(ThemeRole::sheet_title_text), b);
    std::snprintf(b, sizeof b, "Frames: %d", row.duration_frames);
    const float meta = FontFor(z, 11, 7.7f, 12.1f, 0.7f, 1.1f);
    dl->AddText(ImGui::GetFont(), meta, ImVec2(h.x0 + 8 * z, h.y0 + 24 * z), ThemeU32(ThemeRole::sheet_meta_text), b);
    // A status outside 0 to 2 is shown as pending, which also keeps the index into kStatusWords in
    // range.
    const int status = row.status >= 0 && row.status <= 2 ? row.status : 0;
    const ThemeRole role = status == 1 ? ThemeRole::review_approved_bg
                           : status == 2 ? ThemeRole::review_not_approved_bg : ThemeRole::review_pending_bg;
    DrawStatusIcon(dl, ImVec2(h.x0 + 8 * z, h.y0 + 40 * z), meta, ThemeU32(role), status);
    const std::string badge = std::string("[ ") + kStatusWords[status] + " ]";
    dl->AddText(ImGui::GetFont(), meta, ImVec2(h.x0 + 8 * z + meta + 4, h.y0 + 40 * z), ThemeU32(role), badge.c_str());
    dl->PopClipRect();
    // The plain row number may equal a slice's id, but the button labels differ, so the final ids
    // do too.
    ImGui::PushID(i);
    ImGui::SetCursorScreenPos(ImVec2(h.x0, h.y0));
    if (ImGui::InvisibleButton("##hdr_btn", ImVec2(std::max(1.0f, h.x1 - h.x0), std::max(1.0f, h.y1 - h.y0))) &&
        d.host->load_row)
      d.host->load_row(i);
    ImGui::PopID();
    g_story.headers[i] = h;
    const std::vector<int> frames = CsSliceFrames(row.duration_frames, n);
    for (int k = 0; k < n; ++k) {
      const CsRect& r = strip.slices[static_cast<std::size_t>(k)];
      if (!Visible(r, d.clip)) continue;
      const int f = frames[static_cast<std::size_t>(k)];
      DrawSlice(d, i, k, f, 200 + k + i * 10, r, CsStripSliceCaption(k, n, f), true);
    }
  }
}

// Lays out the current row's slices in grid slots. Without a valid current row nothing is drawn
// and the note keeps its empty lists. Clicks here move the playhead without loading a row, since
// the clip is already the current one.
void DrawActiveClip(const CsStoryboardDraw& d) {
  const int i = d.current;
  if (i < 0 || i >= static_cast<int>(d.rows->size())) return;
  const PlaylistItem& row = (*d.rows)[static_cast<std::size_t>(i)];
  const int n = std::max(2, g_cs_temporal_slices);
  const std::vector<int> frames = CsSliceFrames(row.duration_frames, n);
  const std::vector<CsCellLayout> cells = LayoutActiveClipSlices(d.grid, d.columns, n);
  const double rate = CsRateOfChoice(row.target_fps_idx, row.custom_fps);
  for (int k = 0; k < n; ++k) {
    const CsCellLayout& c = cells[static_cast<std::size_t>(k)];
    if (!Visible(c.outer, d.clip)) continue;
    d.dl->AddRectFilled(ImVec2(c.card.x0 - 4, c.card.y0 - 4), ImVec2(c.card.x1 + 4, c.card.y1 + 4),
                        ThemeU32(ThemeRole::sheet_card_bg), 5);
    const int f = frames[static_cast<std::size_t>(k)];
    DrawSlice(d, i, k, f, 200 + k, c.card, CsActiveSliceCaption(f, rate), false);
  }
}

}  // namespace

void DrawContactSheetStoryboard(const CsStoryboardDraw& d) {
  // The note is reset before the pointer check, so a call that cannot draw reports empty lists and
  // not the slices of an earlier frame.
  g_story.items.clear();
  g_story.headers.clear();
  g_story.frame = ImGui::GetFrameCount();
  // Any mode other than 1 means all clips.
  g_story.variant = g_cs_storyboard_mode == 1 ? 1 : 0;
  g_story.slices = std::max(2, g_cs_temporal_slices);
  if (!d.rows || !d.host || !d.dl) return;
  if (g_story.variant == 1) DrawActiveClip(d);
  else DrawAllClips(d);
}

// Makes a row's pictures anew after its grade changed. It copies the row under the lock, forgets
// what was asked for and kept under its path, then queues fresh pictures; the caller has to store
// the new grade first.
void RefreshContactSheetRowThumbnails(int index) {
  PlaylistItem snapshot;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (index < 0 || index >= static_cast<int>(g_playlist.size())) return;
    snapshot = ThumbnailGradingSnapshot(g_playlist[static_cast<std::size_t>(index)]);
  }
  // Erasing hands back the next position, so the loop advances itself in both cases. SliceTexture
  // can then ask for this path's frames again.
  for (auto it = g_requested.begin(); it != g_requested.end();)
    it = it->first == snapshot.path ? g_requested.erase(it) : std::next(it);
  PlaylistThumbForgetPath(snapshot.path);
  // The middle of the clip, 50 for 100 frames, or frame 0 when the length is unknown.
  const int middle = snapshot.duration_frames > 0 ? snapshot.duration_frames / 2 : 0;
  // The same frame is queued under two track tags. Unlike the slice requests these set
  // replace_existing, because a picture of that frame with the earlier grade may already be there.
  for (int tag : {100 + index, 200 + index}) {
    TimelineThumbnailRequest req;
    req.path = snapshot.path;
    req.track = tag;
    req.frame = middle;
    req.is_video = snapshot.is_video;
    req.layer = 0;
    req.row = index;
    req.item = snapshot;
    req.replace_existing = true;
    timeline_thumbnail_request_queue.enqueue(std::move(req));
  }
}

nlohmann::json ContactSheetStoryboardStatus() {
  using nlohmann::json;
  // Null before the first drawing and once the last one is more than two frames old, so a
  // storyboard that is no longer drawn is not reported.
  if (g_story.frame < 0 || ImGui::GetFrameCount() - g_story.frame > 2) return nullptr;
  auto rect = [](const CsRect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); };
  json slices = json::array();
  for (const UiSlice& s : g_story.items)
    slices.push_back({{"row", s.row}, {"slice", s.slice}, {"frame", s.frame}, {"shown", s.shown},
                      {"rect", rect(s.rect)}, {"caption", s.caption}});
  json headers = json::array();
  for (const auto& [i, r] : g_story.headers) headers.push_back({{"row", i}, {"rect", rect(r)}});
  return {{"variant", g_story.variant == 1 ? "active" : "all"}, {"slices_per_clip", g_story.slices},
          {"slices", slices}, {"headers", headers}};
}
