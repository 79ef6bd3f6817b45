/*
 * Turns a playlist row dragged over the picture's B side into a clip on track B, and reports B's
 * source and cached frames as JSON. PictureBRowDropStep makes a polygon from the viewport hint,
 * AcceptPlaylistRowAsB draws it while the row hovers and returns the row on release, and
 * CompareRowAsB then loads it. The hint has to be filled in earlier in the same frame, because
 * without it no drop on the picture is accepted.
 */
#include "app/compare/track_b_drop.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/globals.h"
#include "app/compare/track_b_media.h"
#include "compare/ab_labels.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/track_b_keys.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"
#include "playlist/drops.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_window.h"
#include "playlist/row_menu.h"
#include "playlist/track_b_strip.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

ViewportBHint g_viewport_b_hint;
// Starts far enough back that the first frames do not count as a hover.
int64_t g_row_over_b_frame = -100;
int32_t g_track_b_from_row = -1;
std::string g_track_b_from_row_how;

void ClearViewportBHint() { g_viewport_b_hint = ViewportBHint(); }

bool DropPointOnEmptyViewportB(float x, float y) { return PointOnViewportBHint(g_viewport_b_hint, x, y); }

bool EmptyViewportBDropPoint(float* x, float* y) {
  const ViewportBHint& h = g_viewport_b_hint;
  // Written as !(x > 0) so that a NaN size is refused too.
  if (!h.shown || !(h.width > 0) || !(h.height > 0)) return false;
  float cx = 0, cy = 0;
  if (!ViewportBSideCentre(h.wipe_position, h.wipe_angle, h.flip_h, h.flip_v, h.rotation, &cx, &cy)) return false;
  *x = h.x + cx * h.width;
  *y = h.y + cy * h.height;
  // The centre is a fraction of the viewport: 0.5 with x 100 and width 800 gives 500. The point
  // then has to pass the same test as DropPointOnEmptyViewportB makes for any drop, so the outputs
  // can be set even when this returns false.
  return DropPointOnEmptyViewportB(*x, *y);
}

namespace {

ImU32 WithAlpha(ImU32 c, unsigned a) { return (c & ~IM_COL32_A_MASK) | (ImU32(a) << IM_COL32_A_SHIFT); }

void HighlightRowDrop(const ImVec2* points, int count, int32_t row) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const float s = std::max(1.0f, g_dpi_scale.load());
  const ImU32 hi = ThemeU32(ThemeRole::track_b);
  dl->AddConvexPolyFilled(points, count, WithAlpha(hi, 0x38));
  dl->AddPolyline(points, count, WithAlpha(hi, 0xE6), ImDrawFlags_Closed, 2.0f * s);
  ImVec2 c(0, 0);
  // The label sits on the mean of the corners, which lies inside the shape as long as it is
  // convex, as the fill needs too.
  for (int i = 0; i < count; ++i) c = ImVec2(c.x + points[i].x / count, c.y + points[i].y / count);
  PlaylistItem item;
  std::string name;
  if (g_playlist.GetItemCopyForViews(size_t(row), item)) name = item.display_name.empty() ? item.path : item.display_name;
  const std::string label = "Compare " + name + " as B";
  const ImVec2 ts = ImGui::CalcTextSize(label.c_str());
  const ImVec2 p0(c.x - ts.x / 2 - 6 * s, c.y - ts.y / 2 - 3 * s), p1(c.x + ts.x / 2 + 6 * s, c.y + ts.y / 2 + 3 * s);
  dl->AddRectFilled(p0, p1, ImGui::GetColorU32(ImGuiCol_PopupBg), 4 * s);
  dl->AddRect(p0, p1, WithAlpha(hi, 0xE6), 4 * s, 0, 1.5f * s);
  dl->AddText(ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
}

}  // namespace

int32_t AcceptPlaylistRowAsB(const char* id, float x0, float y0, float x1, float y1, RowDropTarget target,
                             const ImVec2* points, int count) {
  if (target == RowDropTarget::None) return -1;
  const int32_t dragged = DraggedPlaylistRow();
  if (dragged < 0) return -1;
  const ImRect r(ImVec2(x0, y0), ImVec2(x1, y1));
  // Once this has succeeded, ImGui needs the matching EndDragDropTarget, so there must be no
  // return between here and that call.
  if (!ImGui::BeginDragDropTargetCustom(r, ImGui::GetID(id))) return -1;
  int32_t out = -1;
  // The payload arrives already while the row hovers, so the highlight shows before the release.
  // ImGui's own frame is off because the polygon takes its place.
  const ImGuiPayload* p = ImGui::AcceptDragDropPayload(
      "PLAYLIST_ITEM", ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  if (p) {
    g_row_over_b_frame = ImGui::GetFrameCount();
    if (count > 2 && points) HighlightRowDrop(points, count, dragged);
    if (p->IsDelivery()) {
      g_track_b_from_row_how = target == RowDropTarget::PictureB ? "picture_b" : "track_b_row";
      out = dragged;
    }
  }
  ImGui::EndDragDropTarget();
  return out;
}

void PictureBRowDropStep(RAMCache& cache, const std::function<void(bool)>& ab_mode) {
  if (!g_viewport_b_hint.shown || DraggedPlaylistRow() < 0) return;
  const std::vector<ScreenPoint> outline = ViewportBSideOutline(g_viewport_b_hint);
  if (outline.empty()) return;
  std::vector<ImVec2> pts;
  // ImGui tests a rectangle, so the outline's bounding box is the hit area and the polygon is only
  // drawn.
  float x0 = outline[0].x, y0 = outline[0].y, x1 = x0, y1 = y0;
  for (const ScreenPoint& q : outline) {
    pts.emplace_back(q.x, q.y);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  const int32_t row = AcceptPlaylistRowAsB("##PlaylistRowOnPictureB", x0, y0, x1, y1, RowDropTarget::PictureB,
                                           pts.data(), int(pts.size()));
  if (row >= 0) CompareRowAsB(row, "picture_b", cache, ab_mode);
}

namespace {

nlohmann::json RectJson(float x0, float y0, float x1, float y1) { return nlohmann::json::array({x0, y0, x1, y1}); }

}  // namespace

nlohmann::json TrackBFromPlaylistJson(RAMCache* cache) {
  using nlohmann::json;
  json j = json::object();
  j["row"] = g_track_b_from_row;
  j["how"] = g_track_b_from_row_how;
  const int64_t frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  j["dragged_row"] = ImGui::GetCurrentContext() ? DraggedPlaylistRow() : -1;
  // A hover in frame 50 still counts in frame 51 but not in 52, so a status asked before this
  // frame's targets have run does not lose it. The second test rules out a hover frame later than
  // the count, which is 0 without an ImGui context.
  j["over_b"] = frame - g_row_over_b_frame <= 1 && frame >= g_row_over_b_frame;
  const SessionUiRect& m = g_playlist_row_menu_last.compare_as_b;
  j["menu_entry"] = m.drawn && frame - g_playlist_row_menu_frame <= 2 ? RectJson(m.x0, m.y0, m.x1, m.y1) : json(nullptr);
  j["track_b_row"] = g_drop_row_b.drawn ? RectJson(g_drop_row_b.x0, g_drop_row_b.y0, g_drop_row_b.x1, g_drop_row_b.y1)
                                        : json(nullptr);
  json c = {{"key", nullptr}, {"shared_from", nullptr}, {"frames", 0},
            {"own_frames", 0}, {"shared_frames", 0},    {"own_bytes", 0.0}};
  if (cache && TrackBHoldsClip()) {
    const bool movie = g_is_video_b.load();
    std::string movie_path;
    if (movie) {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      movie_path = g_video_path_b;
    }
    // The key goes through FrameID, as it does where B's frames are shared with a row, so both
    // look up the same cache entry.
    const std::string key = FrameID(movie ? movie_path : TrackBSequenceClipKeyOr(""), 0).path;
    const int32_t layer = movie ? 0 : g_active_layer_idx_b.load();
    const int64_t frames = int64_t(cache->get_cached_frames(key, layer).size());
    const int64_t shared = int64_t(cache->shared_frame_count(key, layer));
    const std::string from = cache->shared_from(key);
    c["key"] = key;
    c["shared_from"] = from.empty() ? json(nullptr) : json(from);
    c["frames"] = frames;
    c["shared_frames"] = shared;
    // With 100 cached and 60 shared frames, 40 are B's own. The counts come from two separate
    // calls, so the difference is kept from going below 0.
    c["own_frames"] = std::max<int64_t>(0, frames - shared);
    c["own_bytes"] = double(cache->bytes_of_clip(key));
  }
  j["cache"] = c;
  return j;
}
