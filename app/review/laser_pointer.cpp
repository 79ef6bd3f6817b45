/*
 * Shows the local laser and feeds its position to the session. Each frame the mouse is turned into
 * a fraction of the picture, offered for sending and added to g_local_trail. The local trail is
 * painted first, then the remote lasers, then the local dot on top. Because the trail stores
 * fractions, it stays on the same picture spot when the view is panned or zoomed.
 */
#include "app/review/laser_pointer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/review/laser_session.h"
#include "review/laser_samples.h"
#include "review/laser_trail.h"

float g_laser_color[4] = {255 / 255.0f, 77 / 255.0f, 77 / 255.0f, 1.0f};
float g_laser_size = 8.0f;

namespace {

LaserTrail g_local_trail;

ImU32 Rgb(const float c[4], std::uint8_t alpha) {
  const auto b = [](float v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); };
  return IM_COL32(b(c[0]), b(c[1]), b(c[2]), alpha);
}

void DrawTrail(ImDrawList* dl, LaserTrail& trail, const PaintPicture& pic, const float color[4], float width,
               float zoom, double now) {
  const auto points =
      AgeLaserTrail(trail, now, {pic.x, pic.y, pic.width, pic.height, pic.flipX != 0, pic.flipY != 0});
  const auto ribbons = LaserRibbons(LaserCentreLine(points), width, zoom);
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  for (const auto& strip : ribbons) {
    // Vertices come in pairs across the ribbon, so 8 vertices make 3 segments and 18 indices.
    const int segments = static_cast<int>(strip.size() / 2) - 1;
    if (segments <= 0) continue;
    dl->PrimReserve(segments * 6, static_cast<int>(strip.size()));
    // Read after PrimReserve, which may restart the index count for 16-bit indices, and before
    // PrimWriteVtx advances it.
    const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    for (const LaserVertex& v : strip) dl->PrimWriteVtx(ImVec2(v.x, v.y), uv, Rgb(color, v.alpha));
    for (int i = 0; i < segments; ++i) {
      const ImDrawIdx a = static_cast<ImDrawIdx>(base + 2 * i);
      dl->PrimWriteIdx(a);
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + 1));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + 2));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + 1));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + 3));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + 2));
    }
  }
}

}  // namespace

void LaserPointerStep(ImDrawList* dl, const PaintPicture& pic, float picture_height_px, float zoom, bool here,
                      double now) {
  if (!dl || pic.width <= 0 || pic.height <= 0) return;
  g_laser_my_plate_h = picture_height_px;
  const float size = PaintLaserPicturePx(g_laser_size, picture_height_px);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  float u = (mouse.x - pic.x) / pic.width, v = (mouse.y - pic.y) / pic.height;
  // Undoes mirroring, so a pointer at 0.25 of a flipped picture is stored as 0.75.
  if (pic.flipX) u = 1 - u;
  if (pic.flipY) v = 1 - v;
  // Runs even when the pointer is not here, so the pacing sees it leave.
  LaserSendStep({here, u, v, now}, size, picture_height_px);
  if (here) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_None);
    // Limits the trail to about 60 points a second, however fast frames are drawn.
    if (g_local_trail.empty() || now - g_local_trail.back().time > 0.016) g_local_trail.push_back({u, v, now});
  }
  // Left alone, the trail still fades out.
  if (!g_local_trail.empty()) DrawTrail(dl, g_local_trail, pic, g_laser_color, size, zoom, now);
  DrawRemoteLasers(dl, pic, zoom, now);
  if (here) {
    const auto alpha = static_cast<std::uint8_t>(std::lround(g_laser_color[3] * 255));
    for (const LaserDotCircle& c : LaserDotCircles(size, zoom, alpha))
      dl->AddCircleFilled(mouse, c.radius, Rgb(g_laser_color, c.alpha), 48);
  }
}
