/*
 * Draws the notices over the viewer's corners and carries out what their buttons ask for.
 * CornerFactsNow gathers the input; DrawViewerCornerNotices then draws the technical-check banner,
 * the layout control and the notice cards, the last through the installed card stack or else as
 * plain windows. What was drawn is kept in g_viewer_notices_frame, which the next frame's banner
 * reads to stay clear of the cards. A clicked button comes back as an action number and is applied
 * at the very end.
 */
#include "app/viewer/viewer_corner_notices.h"
#include "app/prefs/panel_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "compare/ab_labels.h"
#include "app/core/thread_names.h"
#include "ui/shell/view_control.h"
#include "app/viewer/viewer_badge_overlay.h"
#include "app/viewer/viewer_palette.h"
#include "color/grading_params.h"
#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/drop_decoded_frames.h"
#include "media/sequence_layers.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/notifications.h"
#include "ui/shell/view_control.h"

namespace {

constexpr double kMediaNoticeSeconds = 30.0;

bool g_alpha_warning_dismissed = false;
bool g_layers_warning_dismissed = false;
// The playlist row the two dismissed flags belong to; a different row clears them.
std::int32_t g_last_notified_playlist_idx = -1;

// Points (0, 0), (0.5, 0.5), (1, 1) pass, while (0.5, 0.6) fails. A count outside 2 to 16 is
// reported as not diagonal, so such a curve makes the grade count as changed.
bool CurveIsDiagonal(const ToneCurve& c) {
  if (c.count < 2 || c.count > 16) return false;
  for (int i = 0; i < c.count; ++i)
    if (c.points[i].x != c.points[i].y) return false;
  return true;
}

ImVec4 Vec(std::int32_t role) {
  const PaletteColour c = ViewerPaletteRole(role);
  return ImVec4(c.r, c.g, c.b, c.a);
}

// Reads ImGui's current window, so it has to be called between Begin and End.
ScreenRect RectOfLastWindow() {
  const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// Refers to the item submitted just before the call, so nothing may be drawn in between.
ScreenRect RectOfLastItem() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

// The plain presentation, used while no card stack is installed: two small
// windows at the viewer's top-left, the precision one above. Each drawn
// window is recorded as a card, so that the status shows what is on screen.
std::int32_t DrawPlainWindows(const CornerNoticeFacts& f, const std::vector<ViewerNotice>& notices,
                              NoticeStackFacts& out) {
  std::int32_t action = kNoticeActionNone;
  float y = f.viewport.y0 + 40.0f;
  const float x = f.viewport.x0 + 20.0f;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  auto window = [&](const char* name, std::int32_t bg, std::int32_t border, bool precision_group) {
    // Collects the notices of one group by their index in the full list. For media, precision and
    // layers notices in that order, the second window gets 0 and 2.
    std::vector<std::uint32_t> members;
    for (std::uint32_t i = 0; i < notices.size(); ++i)
      if ((notices[i].kind == kNoticePrecision) == precision_group) members.push_back(i);
    // An empty group leaves y alone, so the memory window moves up to the top place when there is
    // no precision notice.
    if (members.empty()) return;
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, Vec(bg));
    ImGui::PushStyleColor(ImGuiCol_Border, Vec(border));
    if (ImGui::Begin(name, nullptr, flags)) {
      for (std::size_t m = 0; m < members.size(); ++m) {
        const ViewerNotice& n = notices[members[m]];
        if (m > 0) ImGui::Separator();
        NoticeCardPlan plan;
        // The index into the full notice list, not the position within this window, so that a
        // recorded card can be matched to its notice.
        plan.index = members[m];
        const ImVec2 start = ImGui::GetCursorScreenPos();
        ImGui::TextColored(Vec(n.kind == kNoticePrecision ? 332 : (n.kind == kNoticeMedia ? 335 : 336)), "%s",
                           n.text.c_str());
        plan.text = RectOfLastItem();
        for (const ViewerNoticeButton& b : n.buttons) {
          ImGui::SameLine();
          if (ImGui::Button(b.id)) action = b.action;
          plan.buttons.push_back(RectOfLastItem());
        }
        // The last item is the last button, or the text when there are no buttons. The card takes
        // the larger edge of the two: a text ending at 60 and a button ending at 64 give 64.
        const ImVec2 end = ImGui::GetItemRectMax();
        plan.card = {start.x, start.y, std::max(end.x, plan.text.x1), std::max(end.y, plan.text.y1)};
        out.cards.push_back(std::move(plan));
      }
      const ScreenRect r = RectOfLastWindow();
      // The next window starts below this one's measured height, which depends on its content
      // because the window sizes itself.
      y = r.y1 + 4.0f * f.scale;
      // The stack grows to enclose each window: (20, 40, 220, 70) and (20, 74, 180, 110) become
      // (20, 40, 220, 110).
      out.stack = out.stack.Empty() ? r
                                    : ScreenRect{std::min(out.stack.x0, r.x0), std::min(out.stack.y0, r.y0),
                                                 std::max(out.stack.x1, r.x1), std::max(out.stack.y1, r.y1)};
    }
    // ImGui wants End after each Begin, whatever Begin returned, so this and the pops stay outside
    // the condition. The pop counts must equal the pushes above.
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
  };
  window("##ColorPrecisionWarning", 330, 331, true);
  window("##MemoryOptimizationWarning", 333, 334, false);
  out.shown = !out.cards.empty();
  out.width = out.stack.x1 - out.stack.x0;
  return action;
}

void ApplyAction(std::int32_t action, const CornerNoticeFacts& f) {
  switch (action) {
    case kNoticeActionCacheHalf:
      // The new depth is stored before the decoded frames are dropped, so that a decode started
      // after the drop finds it.
      g_cache_bit_depth.store(16);
      g_force_32bit.store(false);
      DropDecodedFrames(f.cache, nullptr, nullptr);
      break;
    case kNoticeActionCacheFloat:
      g_cache_bit_depth.store(32);
      g_force_32bit.store(true);
      DropDecodedFrames(f.cache, nullptr, nullptr);
      break;
    case kNoticeActionDismissAlpha:
      // The flag lasts until the playlist row changes.
      g_alpha_warning_dismissed = true;
      g_dismissed_viewer_notices.insert("alpha");
      break;
    case kNoticeActionDismissLayers:
      g_layers_warning_dismissed = true;
      g_dismissed_viewer_notices.insert("layers");
      break;
    case kNoticeActionDismissMedia: {
      // The drawing code copies the text under this same mutex and has released it by the time an
      // action is applied, so taking it here cannot deadlock.
      std::lock_guard<std::mutex> lock(g_media_notice_mut);
      g_media_notice.clear();
      break;
    }
    default: break;  // alpha channels are always loaded in this build
  }
}

}  // namespace

bool GradeIsNeutralForPrecision(const GradingParams& g) {
  if (g.exposure != 0.0f || g.gamma != 1.0f || g.contrast != 1.0f || g.brightness != 0.0f) return false;
  for (int i = 0; i < 3; ++i)
    if (g.rgb[i] != 1.0f || g.offset[i] != 0.0f) return false;
  if (g.white_balance_temp != 0.0f || g.white_balance_tint != 0.0f) return false;
  for (const ToneCurve& c : g.curves.curves)
    if (!CurveIsDiagonal(c)) return false;
  for (const HueRange& r : g.hue_ranges.ranges)
    if (r.hue != 0.0f || r.saturation != 1.0f || r.lightness != 0.0f) return false;
  return g.hue_ranges.lightness == 0.0f;
}

// Returns a copy made under the lock. An index outside the list gives "Beauty", for example index
// 2 with two layers, or any index with none.
std::string ViewerActiveLayerName() {
  std::lock_guard<std::mutex> lock(g_video_layers_mut);
  const std::int32_t i = g_active_layer_idx.load();
  if (i < 0 || static_cast<std::size_t>(i) >= g_video_layers.size()) return "Beauty";
  return g_video_layers[static_cast<std::size_t>(i)];
}

CornerNoticeFacts CornerFactsNow(std::uint32_t ui_frame, const ScreenRect& viewport, RAMCache* cache) {
  CornerNoticeFacts f;
  f.ui_frame = ui_frame;
  // A scale not yet set or negative becomes 1, so that distances multiplied by it do not collapse.
  f.scale = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  f.viewport = viewport;
  f.row = g_current_playlist_idx.load();
  f.cache = cache;
  // Without a current row the path stays empty, which also turns the precision notice off.
  if (f.row >= 0) g_playlist.GetItemPath(static_cast<std::size_t>(f.row), f.media_path);
  return f;
}

void DrawViewerCornerNotices(const CornerNoticeFacts& f) {
  std::vector<ScreenRect> toolbar;
  AddEssentialToolbarObstacle(toolbar);
  const NotificationsArea area = NotificationsOverlayArea();
  const ScreenRect notifications{area.x0, area.y0, area.x1, area.y1};
  // A label that is not drawn yields an empty rectangle instead of the coordinates it had before.
  const auto label_rect = [](const AbLabelScreen& l) {
    return l.drawn ? ScreenRect{l.x0, l.y0, l.x1, l.y1} : ScreenRect{};
  };
  const ScreenRect badge{g_badge_rect_min_x.load(), g_badge_rect_min_y.load(), g_badge_rect_max_x.load(),
                         g_badge_rect_max_y.load()};
  {
    // The banner keeps clear of what the notice cards keep clear of; the
    // view control's rectangle is the last frame's.
    std::vector<ScreenRect> obstacles = {g_viewer_headline_rect, badge, label_rect(g_ab_label_screen[0]),
                                         label_rect(g_ab_label_screen[1]), g_view_control_rect};
    obstacles.insert(obstacles.end(), toolbar.begin(), toolbar.end());
    // Only the part of the notifications over the viewport matters to the banner: 900 to 1300
    // across a viewport of 0 to 1200 becomes 900 to 1200.
    const ScreenRect clipped{std::max(notifications.x0, f.viewport.x0), std::max(notifications.y0, f.viewport.y0),
                             std::min(notifications.x1, f.viewport.x1), std::min(notifications.y1, f.viewport.y1)};
    if (!notifications.Empty()) obstacles.push_back(clipped);
    // The notice cards (or their "1 notice" pill) as last drawn: the banner
    // goes under them rather than over them.
    const NoticeStackFacts& cards = g_viewer_notices_frame.stack;
    // Still the previous frame's record, because g_viewer_notices_frame is replaced only at the
    // end of this function.
    if (cards.shown) obstacles.push_back(cards.pill ? cards.pill_box : cards.stack);
    DrawTechnicalCheckBanner(f.tech, f.viewport, f.scale, obstacles);
  }
  DrawViewerLayoutControl();
  // Must come before the input is filled in, or a dismissal made on the previous row would hide
  // this row's notices for a frame.
  if (f.row != g_last_notified_playlist_idx) {
    g_alpha_warning_dismissed = false;
    g_layers_warning_dismissed = false;
    g_last_notified_playlist_idx = f.row;
  }
  ViewerNoticesInput in;
  // Folds the interface levels into two: 0 stays 0 and any other value becomes 1.
  in.level = g_ui_level.load() == 0 ? 0 : 1;
  const bool high_bits = g_current_media_is_high_bit_depth.load();
  // A high-bit clip with exposure 0.5 and an effective cache depth of 8 sets this; the same clip
  // with a neutral grade, or with a deeper cache, does not.
  in.precision = high_bits && !f.media_path.empty() && !GradeIsNeutralForPrecision(gdata.grade_a) &&
                 EffectiveCacheDepth(f.media_path) == 8;
  in.has_alpha = g_current_media_has_alpha.load();
  in.alpha_loaded = true;  // the decoders load alpha channels whenever present
  in.alpha_dismissed = g_alpha_warning_dismissed;
  in.has_layers = g_current_media_has_layers.load();
  in.layers_dismissed = g_layers_warning_dismissed;
  // The name is fetched only when the layers notice can use it, which avoids taking the layer lock
  // otherwise.
  if (in.has_layers && !in.layers_dismissed) in.layer_name = ViewerActiveLayerName();
  {
    // Text and time are read under one lock so that the age belongs to the message copied with it.
    std::lock_guard<std::mutex> lock(g_media_notice_mut);
    in.media_notice = g_media_notice;
    // A negative time means none was recorded; the age is then set to the full 30 seconds.
    in.media_notice_age = g_media_notice_time >= 0.0 ? SecondsSinceStart() - g_media_notice_time : kMediaNoticeSeconds;
  }

  ViewerNoticesModel model;
  model.scale = f.scale;
  model.viewer = f.viewport;
  model.headline = g_viewer_headline_rect;
  model.notifications = notifications;
  model.notices = BuildViewerNotices(in);
  // The cards keep clear of what is drawn over the picture's corners.
  model.badge = badge;
  // The cards take only the first toolbar rectangle, whereas the banner above takes the whole
  // list.
  if (!toolbar.empty()) model.essential_toolbar = toolbar.front();
  model.ab_label_a = label_rect(g_ab_label_screen[0]);
  model.ab_label_b = label_rect(g_ab_label_screen[1]);
  model.view_control = g_view_control_rect;

  ViewerNoticesFrame frame;
  frame.frame = f.ui_frame;
  frame.viewport = f.viewport;
  frame.headline = model.headline;
  frame.badge = model.badge;
  frame.label_a = model.ab_label_a;
  frame.label_b = model.ab_label_b;
  frame.essential_toolbar = model.essential_toolbar;
  frame.notifications = model.notifications;
  frame.view_control = model.view_control;
  std::int32_t action = kNoticeActionNone;
  // The installed stack returns its action inside the facts it drew, the plain windows as their
  // return value; both fill frame.stack.
  if (ViewerNoticeStackInstalled()) {
    frame.skinned = true;
    frame.stack = DrawViewerNoticeStack(model);
    action = frame.stack.action;
  } else {
    action = DrawPlainWindows(f, model.notices, frame.stack);
  }
  // Moved only now because both drawing paths read the list. It is stored beside the stack since
  // the recorded cards of the plain windows refer to notices by index.
  frame.notices = std::move(model.notices);
  g_viewer_notices_frame = std::move(frame);
  // Applied after the frame is stored, so the record shows the notices as they were when the
  // button was clicked.
  ApplyAction(action, f);
}

// Called after the banner and before the card model reads g_view_control_rect; moving the call
// changes which rectangle the cards work with.
void DrawViewerLayoutControl() {
  // No before badge is drawn over the viewer in this build.
  DrawViewControl(ScreenRect{}, {g_viewer_headline_rect});
}
