/*
 * Lays a track's clip out as equally wide picture slots over the timeline's width. Each visible
 * slot is matched to a frame, drawn with the thumbnail picked for it, and queued for a request
 * when that pick is not good enough. The caller's mutex guards both the thumbnail map and the
 * record of what was asked for, and is held only for short lookups. The part of the timeline after
 * a shorter clip is hatched on the same slot grid.
 */
#include "app/timeline/track_thumb_strip.h"
#include "app/timeline/timeline_track_switches.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "app/player_context.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/track_b_strip.h"
#include "ui/shell/theme_palette.h"
#include "ui/timeline/track_strip_plan.h"

StripLast g_strip_last[2];

namespace {

ImU32 Role(int r) { return ThemeU32(static_cast<ThemeRole>(r)); }

// (path, frame) pairs asked for once, per track, under the track's mutex;
// forgotten when the track's clip changes.
struct Requested {
  // The movie's path or the first image's path; this alone decides whether the clip has changed.
  std::string clip;
  std::set<std::pair<std::string, int>> pairs;
};
Requested g_requested[2];

}  // namespace

int DrawTrackThumbStrip(PlayerContext& ctx, int track, ImDrawList* dl, float x0, float width, float y0, float height,
                        float span_left, float span_right, std::map<int32_t, uint32_t>& thumbs, std::mutex& mut,
                        const SequenceLogic::SharedFrames& images_a, const SequenceLogic::SharedFrames& images_b) {
  const bool b = track == 1;
  std::string movie;
  {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    movie = b ? g_video_path_b : g_video_path;
  }
  // The movie flag alone is not enough: with an empty path the track is treated as an image
  // sequence.
  const bool is_movie = b ? g_is_video_b.load() && !movie.empty() : g_is_video.load() && !movie.empty();
  const SequenceLogic::SharedFrames& images = b ? images_b : images_a;
  // Counts are 64-bit, so they are capped before the cast to int.
  const int V = is_movie ? int(std::min<int64_t>((b ? g_video_total_frames_b : g_video_total_frames).load(), INT32_MAX))
                         : (images ? int(images->size()) : 0);
  const int W = int(std::min<int64_t>(ctx.timeline_frames, INT32_MAX));
  const std::string clip = is_movie ? movie : (images && !images->empty() ? images->front() : std::string());

  {
    std::lock_guard<std::mutex> lk(mut);
    if (g_requested[track].clip != clip) {
      g_requested[track].clip = clip;
      g_requested[track].pairs.clear();
      // Drops the former clip's thumbnail shape, which would otherwise set the slot width for the
      // new clip.
      g_strip_aspect[track].store(0.0f);
    }
  }

  // Slot aspect: the received thumbnails' shape, else the picture's.
  int nw = 0, nh = 0;
  // Only track A has a picture size to fall back on; track B passes 0 x 0.
  if (!b) {
    if (ctx.texture_width > 1 && ctx.texture_height > 1) {
      nw = ctx.texture_width;
      nh = ctx.texture_height;
    } else if (is_movie && g_video_native_width.load() > 0 && g_video_native_height.load() > 0) {
      nw = g_video_native_width.load();
      nh = g_video_native_height.load();
    }
  }
  const float aspect = StripSlotAspect(g_strip_aspect[track].load(), nw, nh, 0, 0.0f, 1.0f);
  // At least one pixel, because both slot loops advance by this width and would never reach the
  // right edge with zero.
  const float slot_w = std::max(1.0f, aspect * height);
  StripLast& last = g_strip_last[track];
  // Everything starts afresh for this draw except the request count, which is a running total.
  last = StripLast{x0, y0, x0 + width, y0 + height, true, ImGui::GetFrameCount(), 0, 0, last.requested};
  // Since ceil lifts any positive fraction to 1, this stops only widths of zero or less; the frame
  // count is still returned.
  if (std::ceil(width / slot_w) < 1.0f) return V;

  // A clip of 50 frames on a 200-frame timeline 800 pixels wide ends 200 pixels from x0. An empty
  // clip takes the full width and so gets plain slots, no hatching.
  const float clip_end = (V >= 1 && V < W) ? x0 + float(V) / float(W) * width : x0 + width;
  dl->PushClipRect(ImVec2(span_left, y0), ImVec2(std::min(clip_end, span_right), y0 + height), true);
  const int drop = g_drop_state.load();
  const int32_t row = g_current_playlist_idx.load();
  const int32_t layer = (b ? g_active_layer_idx_b : g_active_layer_idx).load();
  for (int j = 0;; ++j) {
    const float x = x0 + float(j) * slot_w;
    if (x > x0 + width) break;
    // Slots outside the visible span are skipped before the lookup, so they cause no requests
    // either.
    if (x + slot_w < span_left || x > span_right) continue;
    const ImVec2 a(x, y0), z(x + slot_w, y0 + height);
    ++last.slots;
    if (V < 1) {
      dl->AddRectFilled(a, z, Role(240));
      continue;
    }
    const int f = StripSlotFrame(j, slot_w, width, W, V, is_movie);
    if (f < 0) continue;
    StripPick pick;
    {
      // Locked per slot for the lookup only, so the mutex is free again while drawing.
      std::lock_guard<std::mutex> lk(mut);
      pick = PickStripThumbnail(thumbs, f, W);
    }
    if (pick.texture) {
      ++last.with_picture;
      dl->AddRectFilled(a, z, Role(239));
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pick.texture)), a, z);
    } else {
      dl->AddRectFilled(a, z, Role(240));
    }
    // A pick that is not good is still drawn, and a request follows for the right one. Drop states
    // 2 and 3 stop here, before the pair is recorded, so the slot can ask at a later draw.
    if (pick.good || drop == 2 || drop == 3) continue;
    std::string path;
    if (is_movie) {
      path = movie;
    } else if (b) {
      path = SequenceLogic::FrameAt(images_b, f);
    } else if (images_a && f < int(images_a->size())) {
      path = (*images_a)[size_t(f)];
    }
    if (path.empty()) continue;
    {
      std::lock_guard<std::mutex> lk(mut);
      // insert reports false for a pair already recorded, which keeps a slot from queueing the
      // same frame on every draw.
      if (!g_requested[track].pairs.insert({path, f}).second) continue;
    }
    TimelineThumbnailRequest req;
    req.path = path;
    req.track = track;
    req.frame = f;
    req.is_video = is_movie;
    req.layer = layer;
    req.row = row;
    if (b) {
      req.generation = g_regrade_generation_b.load();
      req.item = TrackBThumbnailItem(CurrentTrackBClipIdentity());
    } else {
      // The sign is tested first because the cast would turn -1 into a huge index.
      if (row < 0 || size_t(row) >= g_playlist.size()) continue;
      req.item = g_playlist.GradingSnapshot(size_t(row));
    }
    timeline_thumbnail_request_queue.enqueue(std::move(req));
    ++last.requested;
  }
  dl->PopClipRect();

  // After a short clip's end: hatched slots.
  if (clip_end < x0 + width && slot_w > 0.0f) {
    dl->PushClipRect(ImVec2(std::floor(std::max(clip_end, span_left)), y0), ImVec2(span_right, y0 + height), true);
    for (int j = 0;; ++j) {
      const float x = x0 + float(j) * slot_w;
      if (x > x0 + width) break;
      // Slots wholly inside the clip are skipped; one that straddles its end is drawn in full and
      // trimmed by the clip rectangle, so the hatching stays on the grid.
      if (x + slot_w <= clip_end) continue;
      dl->AddRectFilled(ImVec2(x, y0), ImVec2(x + slot_w, y0 + height), Role(237));
      dl->AddLine(ImVec2(x + slot_w, y0), ImVec2(x, y0 + height), Role(238), 1.0f);
    }
    dl->PopClipRect();
  }
  return V;
}

void DrawTrackAThumbsIn(PlayerContext& ctx, ImDrawList* dl, float x0, float y0, float x1, float y1, float span_left,
                        float span_right) {
  // An empty or inverted rectangle draws nothing and queues no requests.
  if (x1 <= x0 || y1 <= y0) return;
  DrawTrackThumbStrip(ctx, 0, dl, x0, x1 - x0, y0, y1 - y0, span_left, span_right, g_thumbnails_a, g_thumbnails_mut_a,
                      g_sequence_store_a.Get(), g_sequence_store_b.Get());
}

bool TrackThumbsShown() { return g_show_audio_row_a || g_show_audio_row_b; }
