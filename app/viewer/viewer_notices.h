// The standing notices over the viewer: which exist this frame (8-bit cache
// while grading high-bit-depth media, a skipped alpha channel, one layer of
// a multi-layer file, a recent media notice), the plain records that carry
// them to the card stack, the drawing of one card, the text measures of the
// card layout, and the record of the last frame for the automation status.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/screen_rect.h"

// Posts a notice about the picture on screen (an unreadable frame, a colour
// configuration that did not load, a refused LUT...): it shows in the viewer
// for 30 s, replaces the previous media notice and is logged. Any thread.
void PostViewerNotice(const std::string& text);

enum ViewerNoticeKind : std::int32_t {
  kNoticePrecision = 0,
  kNoticeAlpha = 1,
  kNoticeLayers = 2,
  kNoticeMedia = 3,
};

enum ViewerNoticeAction : std::int32_t {
  kNoticeActionNone = 0,
  kNoticeActionCacheHalf = 1,
  kNoticeActionCacheFloat = 2,
  kNoticeActionEnableAlpha = 3,
  kNoticeActionDismissAlpha = 4,
  kNoticeActionDismissLayers = 5,
  kNoticeActionDismissMedia = 6,
};

struct ViewerNoticeButton {
  const char* id = "";     // widget id, may carry a "##" suffix
  const char* label = "";  // shown text
  std::int32_t action = kNoticeActionNone;
  bool primary = false;
};

struct ViewerNotice {
  std::int32_t kind = kNoticeMedia;
  std::string text;
  bool warn = false;
  std::vector<ViewerNoticeButton> buttons;
};

struct ViewerNoticesInput {
  std::int32_t level = 1;  // 0 Essential, 1 Complete
  bool precision = false;
  bool has_alpha = false;
  bool alpha_loaded = false;
  bool alpha_dismissed = false;
  bool has_layers = false;
  bool layers_dismissed = false;
  std::string layer_name;
  std::string media_notice;
  double media_notice_age = 0.0;
};

// The notices of this frame, at most one per kind, in kind order. The first
// form reads the notifications setting and the dismissed set.
std::vector<ViewerNotice> BuildViewerNotices(const ViewerNoticesInput& input);
std::vector<ViewerNotice> BuildViewerNotices(const ViewerNoticesInput& input, bool setting_on,
                                             const std::set<std::string>& dismissed);
// The notice with its kind's buttons; warn only for the precision kind.
ViewerNotice MakeViewerNotice(std::int32_t kind, const std::string& text);

// "precision", "alpha", "layers", "media"; "" for any other kind.
std::string ViewerNoticeKindName(std::int32_t kind);
// "1 notice", "0 notices", "2 notices".
std::string ViewerNoticesCountText(std::size_t count);

// One card as the stack laid it out.
struct NoticeCardPlan {
  std::uint32_t index = 0;  // the notice's index in the model
  std::int32_t kind = kNoticeMedia;
  ScreenRect card;
  ScreenRect text;  // top-left is where the text starts; wraps at its width
  std::vector<ScreenRect> buttons;
};

// What the card stack is given: the viewer and what is drawn over the
// picture that the stack keeps clear of (empty when not drawn).
struct ViewerNoticesModel {
  float scale = 1.0f;
  ScreenRect viewer;
  ScreenRect headline, badge, ab_label_a, ab_label_b, essential_toolbar, notifications, view_control;
  std::vector<ViewerNotice> notices;
};

// The sizes the card layout asks for, at the current font and size; an
// absent measure counts as 0.
struct ViewerNoticeMeasure {
  std::function<float(const std::string& text, float wrap_width)> text_height;
  std::function<float(const std::string& label)> button_width;
  std::function<float(const std::string& text)> text_width;
};

// What the card stack reports of the frame it drew.
struct NoticeStackFacts {
  std::int32_t action = kNoticeActionNone;
  bool collapsed = false, opened = false, unseen = false;
  bool shown = false, pill = false, folded_for_room = false, over_obstacles = false, clipped = false;
  bool overflow = false;
  bool unfolded_by_new = false;
  float width = 0.0f, height = 0.0f;
  ScreenRect stack, header, count, collapse, pill_box;
  std::vector<NoticeCardPlan> cards;
};

// The card stack of the skinned themes lays the cards out and draws each
// through viewer_notices_view_detail::Card; until one is installed the
// notices are drawn as the two plain windows.
using ViewerNoticeStackFn = std::function<NoticeStackFacts(const ViewerNoticesModel&)>;
void InstallViewerNoticeStack(ViewerNoticeStackFn stack);
bool ViewerNoticeStackInstalled();
NoticeStackFacts DrawViewerNoticeStack(const ViewerNoticesModel& model);

// The record of the last frame, read by the automation status.
struct ViewerNoticesFrame {
  std::uint32_t frame = 0;
  bool skinned = false;  // the card stack drew this frame
  std::vector<ViewerNotice> notices;
  ScreenRect viewport, headline, badge, label_a, label_b, essential_toolbar, notifications, view_control;
  NoticeStackFacts stack;
};
extern ViewerNoticesFrame g_viewer_notices_frame;

// What the headline drew last, read by the automation status.
struct ViewerHudShown {
  bool skinned = false;
  std::string resolution;
  std::uint64_t split = UINT64_MAX;  // length of the size part; max: no split
  std::string decode;
  bool decode_warning = false;
};
extern ViewerHudShown g_viewer_hud_shown;
extern ScreenRect g_viewer_headline_rect;

namespace viewer_notices_view_detail {
// A palette role's colour with its alpha multiplied by `alpha`, packed.
std::uint32_t RoleAlpha(std::int32_t role, float alpha);
ViewerNoticeMeasure Measure(float scale);
// Draws one card into the current window; the action of the button clicked
// this frame, 0 when none.
std::int32_t Card(const ViewerNotice& notice, const NoticeCardPlan& plan, float scale);
}  // namespace viewer_notices_view_detail

// The "viewer_notices" block of "status".
nlohmann::json ViewerNoticesStatusBlock();
nlohmann::json ScreenRectJson(const ScreenRect& r);
