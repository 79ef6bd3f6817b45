/*
 * Computes where and how large the picture appears, and how pointer input changes that. The
 * texture size is divided by the proxy scale to get back source pixels, widened by the pixel
 * aspect and turned, then ApplyFit sets the zoom and PictureTopLeft places the result. Zoom and
 * pan live in the caller's PictureView; nothing is kept here between calls.
 */
#include "render/viewport_view.h"

#include <algorithm>
#include <cmath>

float DisplayScaleFor(float frame_scale, bool hold_without_index, float texture_scale, float proxy_setting) {
  if (frame_scale > 0.0f) return frame_scale;
  if (hold_without_index && texture_scale > 0.0f) return texture_scale;
  if (proxy_setting > 0.0f) return proxy_setting;
  return 1.0f;
}

float PixelAspectFor(int par_idx, float custom_par, float metadata_par, int texture_w, int texture_h, float scale) {
  switch (par_idx) {
    case 0: {
      if (metadata_par > 0.0f) return metadata_par;
      const float s = scale > 0.0f ? scale : 1.0f;
      // The known sizes are source sizes, so the proxy scale is undone first: a 720x540 texture at
      // scale 0.5 is 1440x1080 and gets 1.33.
      const int w = int(std::lround(texture_w / s));
      const int h = int(std::lround(texture_h / s));
      if (w == 1440 && h == 1080) return 1.33f;
      if (w == 2880 && h == 2160) return 2.0f;
      return 1.0f;
    }
    case 1: return 1.0f;
    case 2: return 1.33f;
    case 3: return 1.5f;
    case 4: return 2.0f;
    case 5: return custom_par;
    default: return 1.0f;
  }
}

ViewVec DisplaySize(int texture_w, int texture_h, float scale, float par, int rotation) {
  const float s = scale > 0.0f ? scale : 1.0f;
  const float bw = float(texture_w) / s;
  const float bh = float(texture_h) / s;
  // The aspect stretches the texture's own width, which an odd quarter turn shows as height:
  // 1440x1080 at 1.33 is 1915.2x1080 upright and 1080x1915.2 turned.
  if (rotation % 2 != 0) return {bh, par * bw};
  return {par * bw, bh};
}

ViewVec ApplyFit(PictureView& view, ViewVec display, ViewVec area) {
  if (area.x > 0.0f && area.y > 0.0f && view.fit) {
    if (display.x > 0.0f && display.y > 0.0f) {
      // The smaller ratio lets the whole picture fit on both axes. An empty area, as tested above,
      // leaves zoom and pan alone.
      const float z = std::min(area.y / display.y, area.x / display.x);
      if (z > 0.0f) view.zoom = z;
    }
    view.pan = {0.0f, 0.0f};
  }
  return {display.x * view.zoom, display.y * view.zoom};
}

void WheelZoom(PictureView& view, float wheel, ViewVec m, ViewVec c) {
  const float old_zoom = view.zoom;
  const float factor = wheel > 0.0f ? 1.1f : 0.9f;
  const float new_zoom = std::clamp(old_zoom * factor, 0.01f, 100.0f);
  view.zoom = new_zoom;
  view.fit = false;
  view.initial_fit = false;
  if (old_zoom <= 0.0f) return;
  // The ratio comes from the clamped zoom, so at a limit it is 1 and the pan stays. With zoom
  // going from 1 to 1.1, no pan and the pointer 100 pixels right of the centre, the pan becomes
  // -10, which holds that picture point still.
  const float r = new_zoom / old_zoom;
  view.pan.x = r * view.pan.x + (1.0f - r) * (m.x - c.x);
  view.pan.y = r * view.pan.y + (1.0f - r) * (m.y - c.y);
}

ViewVec PictureTopLeft(ViewVec cursor, ViewVec area, ViewVec shown, ViewVec pan) {
  return {cursor.x + 0.5f * (area.x - shown.x) + pan.x, cursor.y + 0.5f * (area.y - shown.y) + pan.y};
}

bool IsClick(ViewVec press, ViewVec release) {
  return std::fabs(release.x - press.x) < 5.0f && std::fabs(release.y - press.y) < 5.0f;
}

std::int32_t ScrubPlayhead(float start_playhead, float start_x, float pointer_x, float window_w,
                           std::int32_t frame_count, std::int32_t out_point) {
  const std::int32_t last = (out_point < 0 || out_point >= frame_count) ? frame_count - 1 : out_point;
  // Half the window's width covers the whole clip: in a 1000 pixel window, 100 pixels move a 100
  // frame clip by 20 frames.
  const double moved = std::trunc(2.0 * double(pointer_x - start_x) / double(window_w) * double(frame_count));
  const double p = std::trunc(double(start_playhead)) + moved;
  // The inner max keeps the upper bound at 0 when there are no frames.
  const double clamped = std::min(std::max(p, 0.0), double(std::max(last, 0)));
  return static_cast<std::int32_t>(clamped);
}

PictureUv PictureUvFor(bool program_exists, bool flip_h, bool flip_v) {
  PictureUv uv;
  if (program_exists) return uv;
  if (flip_h) std::swap(uv.u0, uv.u1);
  if (flip_v) std::swap(uv.v0, uv.v1);
  return uv;
}
