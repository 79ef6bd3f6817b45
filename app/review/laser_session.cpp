/*
 * Exchanges laser positions with the other seats as JSON messages and draws their lasers.
 * LaserSendStep paces the local pointer into SendLaserPointer. HandleLaserMessage files what
 * arrives by sender, the latest sample in one map and the trail in another, and DrawRemoteLasers
 * expires, ages and paints both. Receiving and drawing hold g_remote_lasers_mut while they touch
 * those maps.
 */
#include "app/review/laser_session.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "app/review/laser_pointer.h"
#include "app/review/paint_session.h"
#include "media/redraw.h"
#include "review/laser_pacing.h"
#include "review/laser_samples.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

// Written by LaserPointerStep and read when a message arrives, to convert the sender's size to
// this seat's picture. It stays 0 until a picture has been stepped.
float g_laser_my_plate_h = 0.0f;
// Keyed by sender id and guarded by g_remote_lasers_mut. DrawRemoteLasers removes a trail whose
// sender has no sample left.
std::map<std::string, LaserTrail> g_remote_laser_trails;

namespace {

// Pacing state that must persist from frame to frame.
LaserSendState g_send;

// Clamps before rounding, so out-of-range values cannot wrap; NaN becomes 0 through fmax.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); }

// The packed alpha byte is ignored, since each dot circle or trail vertex brings its own alpha.
ImU32 Rgb(std::uint32_t packed, int alpha) {
  return IM_COL32(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, alpha);
}

LaserPicture Pic(const PaintPicture& p) { return {p.x, p.y, p.width, p.height, p.flipX != 0, p.flipY != 0}; }

}  // namespace

// Red sits in the lowest byte and alpha in the highest. The default laser colour, 255, 77, 77 and
// full alpha, packs to 0xFF4D4DFF.
std::uint32_t PackLaserColor(const float c[4]) {
  return static_cast<std::uint32_t>(Byte(c[0])) | static_cast<std::uint32_t>(Byte(c[1])) << 8 |
         static_cast<std::uint32_t>(Byte(c[2])) << 16 | static_cast<std::uint32_t>(Byte(c[3])) << 24;
}

// True means the message was handed to the seat, not that it was delivered. plate_h travels with
// size because the size is in pixels of the sender's picture and means nothing without its height.
bool SendLaserPointer(float x, float y, bool active, float size, std::uint32_t color, float plate_h) {
  if (!SessionCanSend()) return false;
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
  const json msg = {{"type", "laser_pointer"}, {"session_id", facts.session_id}, {"sender_id", facts.sender_id},
                    {"timestamp", ms / 1000.0}, {"x", x}, {"y", y}, {"is_active", active}, {"size", size},
                    {"color", color}, {"plate_h", plate_h}};
  seat.Send(msg.dump());
  return true;
}

// The result tells whether the message was a laser one, not whether it was used: a malformed
// sample still returns true. Times come from the local now, so trail ageing does not depend on the
// sender's clock.
bool HandleLaserMessage(const json& msg, const std::string& sender_id, double now) {
  if (!msg.is_object() || msg.value("type", "") != "laser_pointer") return false;
  // A missing or non-numeric field gives the fallback instead of making get throw.
  const auto num = [&](const char* key, double fallback) {
    const auto it = msg.find(key);
    return it != msg.end() && it->is_number() ? it->get<double>() : fallback;
  };
  const auto x = msg.find("x"), y = msg.find("y");
  // A sample without a place, or from nobody, is dropped.
  if (sender_id.empty() || x == msg.end() || y == msg.end() || !x->is_number() || !y->is_number()) return true;
  const auto act = msg.find("is_active");
  // Only an explicit boolean false ends the pointer; a missing or mistyped flag counts as active.
  const bool active = act == msg.end() || !act->is_boolean() || act->get<bool>();
  const float size = LaserSizeOnReceipt(static_cast<float>(num("size", 10)), static_cast<float>(num("plate_h", 0)),
                                        g_laser_my_plate_h);
  const auto col = msg.find("color");
  // Anything but an unsigned integer, including a negative number, falls back to the default red.
  const std::uint32_t color =
      col != msg.end() && col->is_number_unsigned() ? col->get<std::uint32_t>() : 0xFF4D4DFFu;
  const float fx = static_cast<float>(x->get<double>()), fy = static_cast<float>(y->get<double>());
  // Taken after parsing, and held so that sample and trail change together.
  std::lock_guard<std::mutex> lock(g_remote_lasers_mut);
  RecordLaserSample(g_remote_laser_samples, g_remote_laser_samples_session, PaintSessionSeat().Facts().session_id,
                    sender_id, fx, fy, active, size, color, now);
  if (active) {
    g_remote_laser_trails[sender_id].push_back({fx, fy, now});
  } else {
    // Both entries go at once, so a remote laser that ends vanishes without fading.
    g_remote_laser_samples.erase(sender_id);
    g_remote_laser_trails.erase(sender_id);
  }
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  return true;
}

void DrawRemoteLaserWithName(ImDrawList* dl, const std::string& sender_id, float x, float y, float size,
                             std::uint32_t color, const PaintPicture& pic, float zoom) {
  if (!dl) return;
  // Maps the fraction back to the screen, mirrored if this seat flips the picture: x 0.2 in a
  // flipped picture 800 wide starting at 100 lands at 740.
  const float X = pic.x + pic.width * (pic.flipX ? 1 - x : x);
  const float Y = pic.y + pic.height * (pic.flipY ? 1 - y : y);
  for (const LaserDotCircle& c : LaserDotCircles(size, zoom, static_cast<std::uint8_t>(color >> 24)))
    dl->AddCircleFilled(ImVec2(X, Y), c.radius, Rgb(color, c.alpha), 48);
  if (sender_id.empty()) return;
  const SessionParticipant* who = nullptr;
  // This local copy must outlive who, which points into it. The dot is already drawn by now, so an
  // unknown sender loses just the label.
  const auto people = PaintSessionSeat().Participants();
  for (const SessionParticipant& p : people)
    if (p.sender_id == sender_id) who = &p;
  if (!who) return;
  const std::string text = LaserNameLabelText(who->display_name);
  if (text.empty()) return;
  const ImVec4 clip = dl->GetClipRectMax().x > 0 ? ImVec4(dl->GetClipRectMin().x, dl->GetClipRectMin().y,
                                                          dl->GetClipRectMax().x, dl->GetClipRectMax().y)
                                                 : ImVec4(0, 0, 0, 0);
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  const float s = std::fmax(0.5f, g_dpi_scale.load());
  const LaserLabelBox box = PlaceLaserLabel(X, Y, size, zoom, ts.x, ts.y, s, {clip.x, clip.y, clip.z, clip.w});
  if (!box.shown) return;
  dl->AddRectFilled(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), OverPictureU32A(ThemeRole::app_bg, 170),
                    box.rounding);
  const LaserRgb ink = LaserLabelTextColor({who->color[0], who->color[1], who->color[2]});
  dl->AddText(ImVec2(box.textX, box.textY), ImGui::ColorConvertFloat4ToU32(ImVec4(ink.r, ink.g, ink.b, 1)),
              text.c_str());
}

void DrawRemoteLasers(ImDrawList* dl, const PaintPicture& pic, float zoom, double now) {
  std::lock_guard<std::mutex> lock(g_remote_lasers_mut);
  // Samples expire first, because the loop below drops the trails whose sample is gone. Both come
  // before the picture check, so stale entries are cleared even when nothing can be drawn.
  ExpireRemoteLasers(g_remote_laser_samples, now);
  for (auto it = g_remote_laser_trails.begin(); it != g_remote_laser_trails.end();)
    it = g_remote_laser_samples.count(it->first) ? std::next(it) : g_remote_laser_trails.erase(it);
  if (!dl || pic.width <= 0 || pic.height <= 0) return;
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  for (auto& [sender, sample] : g_remote_laser_samples) {
    LaserTrail& trail = g_remote_laser_trails[sender];
    const auto ribbons = LaserRibbons(LaserCentreLine(AgeLaserTrail(trail, now, Pic(pic))), sample.size, zoom);
    for (const auto& strip : ribbons) {
      const int segments = static_cast<int>(strip.size() / 2) - 1;
      if (segments <= 0) continue;
      dl->PrimReserve(segments * 6, static_cast<int>(strip.size()));
      // Must follow PrimReserve, which can restart the index count, and precede the vertex writes
      // that advance it.
      const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
      for (const LaserVertex& v : strip) dl->PrimWriteVtx(ImVec2(v.x, v.y), uv, Rgb(sample.color, v.alpha));
      for (int i = 0; i < segments; ++i) {
        const ImDrawIdx a = static_cast<ImDrawIdx>(base + 2 * i);
        // Two triangles share the edge between vertices 1 and 2 of the quad. For base 0 and i 1
        // they are 2, 3, 4 and 3, 5, 4.
        for (int k : {0, 1, 2, 1, 3, 2}) dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + k));
      }
    }
    DrawRemoteLaserWithName(dl, sender, sample.x, sample.y, sample.size, sample.color, pic, zoom);
  }
  // The last pointer must still go away without other input.
  if (!g_remote_laser_samples.empty()) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void LaserSendStep(const LaserSendFrame& frame, float size, float plate_h) {
  LaserPointerFrame f;
  f.here = frame.here;
  f.x = frame.x;
  f.y = frame.y;
  f.now = frame.now;
  // Without an ImGui context the mouse queries would fail, so the button fields keep their initial
  // values.
  if (ImGui::GetCurrentContext()) {
    f.clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    f.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  }
  // Pacing may return nothing, and then this frame sends no sample.
  if (const auto out = PaceLaserSample(g_send, f))
    SendLaserPointer(out->x, out->y, out->active, size, PackLaserColor(g_laser_color), plate_h);
  // An idle render loop would not come back here by itself, so a wake is scheduled for the next
  // heartbeat. This is skipped when nothing could be sent.
  if (SessionCanSend())
    if (const auto due = LaserHeartbeatDue(g_send)) RedrawLogic::WakeAt(*due);
}
