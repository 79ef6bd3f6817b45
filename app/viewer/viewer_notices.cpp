/*
 * Decides which notices apply to the loaded media, supplies the measuring and drawing of a single
 * card, and reports the last frame as JSON. BuildViewerNotices makes the list;
 * DrawViewerNoticeStack passes a model holding such a list to the installed stack function, which
 * uses Measure to plan and Card to draw. These two must agree on font sizes, or text and buttons
 * no longer fit their boxes. The status block only reads the frame globals, so it shows whatever
 * was last stored in them.
 */
#include "app/viewer/viewer_notices.h"
#include "app/prefs/panel_settings.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/viewer/viewer_palette.h"
#include "media/redraw.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

ViewerNoticesFrame g_viewer_notices_frame;
ViewerHudShown g_viewer_hud_shown;
ScreenRect g_viewer_headline_rect;

namespace {

// A media notice is shown while it is younger than this.
constexpr double kMediaNoticeSeconds = 30.0;

// A static inside the function is built on first use, so a stack can be installed during start-up
// without depending on the order in which globals are initialised.
ViewerNoticeStackFn& Stack() {
  static ViewerNoticeStackFn s;
  return s;
}

}  // namespace

void PostViewerNotice(const std::string& text) {
  ShowMediaNotice(text);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

// The id and the drawn label are separate because several notices have a "Dismiss" button and can
// share one ImGui window. The "##" suffix keeps their ids apart; without it, the buttons would
// clash. An unknown kind gets no buttons.
ViewerNotice MakeViewerNotice(std::int32_t kind, const std::string& text) {
  ViewerNotice n;
  n.kind = kind;
  n.text = text;
  n.warn = kind == kNoticePrecision;
  switch (kind) {
    case kNoticePrecision:
      n.buttons = {{"16-bit Half", "16-bit Half", kNoticeActionCacheHalf, false},
                   {"32-bit Float", "32-bit Float", kNoticeActionCacheFloat, true}};
      break;
    case kNoticeAlpha:
      n.buttons = {{"Dismiss##Alpha", "Dismiss", kNoticeActionDismissAlpha, false},
                   {"Enable Alpha", "Enable Alpha", kNoticeActionEnableAlpha, true}};
      break;
    case kNoticeLayers: n.buttons = {{"Dismiss##Layers", "Dismiss", kNoticeActionDismissLayers, false}}; break;
    case kNoticeMedia: n.buttons = {{"Dismiss##Notice", "Dismiss", kNoticeActionDismissMedia, false}}; break;
    default: break;
  }
  return n;
}

std::vector<ViewerNotice> BuildViewerNotices(const ViewerNoticesInput& in, bool setting_on,
                                             const std::set<std::string>& dismissed) {
  std::vector<ViewerNotice> out;
  if (!setting_on) return out;
  // One slot per kind, indexed by the kind constant, so each kind appears at most once and the
  // result follows the order of the constants, not that of the checks below. A new kind needs a
  // larger array.
  std::array<std::vector<ViewerNotice>, 4> slots;
  if (in.precision) {
    const std::string text = in.level == 0
                                 ? std::string("The cache is 8-bit: colors may band while you grade. Switch to:")
                                 : std::string("Warning: 8-bit Cache. For accurate color grading, switch to:");
    slots[kNoticePrecision] = {MakeViewerNotice(kNoticePrecision, text)};
  }
  // A dismissal counts from either source: the flag in the input or the "alpha" entry in the set.
  // The layers notice works the same way with "layers".
  if (in.has_alpha && !in.alpha_loaded && !in.alpha_dismissed && !dismissed.count("alpha"))
    slots[kNoticeAlpha] = {MakeViewerNotice(kNoticeAlpha, "Alpha detected (not loaded to save 25% RAM).")};
  if (in.has_layers && !in.layers_dismissed && !dismissed.count("layers")) {
    const std::string name = in.layer_name.empty() ? std::string("Beauty") : in.layer_name;
    slots[kNoticeLayers] = {MakeViewerNotice(
        kNoticeLayers, "Multi-layer detected. Active layer: '" + name + "' (memory optimized). Change via Timeline.")};
  }
  // The range is half open: a notice aged 29.9 seconds is shown and one aged 30.0 is not. A
  // negative age hides it as well.
  if (!in.media_notice.empty() && in.media_notice_age >= 0.0 && in.media_notice_age < kMediaNoticeSeconds)
    slots[kNoticeMedia] = {MakeViewerNotice(kNoticeMedia, in.media_notice)};
  for (auto& s : slots)
    if (!s.empty()) out.push_back(std::move(s.back()));
  return out;
}

std::vector<ViewerNotice> BuildViewerNotices(const ViewerNoticesInput& input) {
  return BuildViewerNotices(input, g_enable_chat_notifications.load(), g_dismissed_viewer_notices);
}

std::string ViewerNoticeKindName(std::int32_t kind) {
  switch (kind) {
    case kNoticePrecision: return "precision";
    case kNoticeAlpha: return "alpha";
    case kNoticeLayers: return "layers";
    case kNoticeMedia: return "media";
    default: return std::string();
  }
}

std::string ViewerNoticesCountText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " notice" : " notices");
}

void InstallViewerNoticeStack(ViewerNoticeStackFn stack) { Stack() = std::move(stack); }
bool ViewerNoticeStackInstalled() { return static_cast<bool>(Stack()); }
// Without an installed stack nothing is drawn and the caller gets default facts.
NoticeStackFacts DrawViewerNoticeStack(const ViewerNoticesModel& model) {
  return Stack() ? Stack()(model) : NoticeStackFacts();
}

namespace viewer_notices_view_detail {

std::uint32_t RoleAlpha(std::int32_t role, float alpha) { return PackPaletteColour(ViewerPaletteRole(role), alpha); }

// The functions keep the font pointer and size that are current at this call, so a measure belongs
// to the frame it was made in; DrawViewerNotices makes a new one each time.
ViewerNoticeMeasure Measure(float scale) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  ViewerNoticeMeasure m;
  m.text_height = [font, size](const std::string& text, float wrap) {
    // ImGui reads a wrap width of 0 as no wrapping, which would report too small a height for a
    // card without inner width, hence the minimum of 1.
    return font->CalcTextSizeA(size * 0.8125f, 1e30f, std::max(1.0f, wrap), text.c_str()).y;
  };
  m.button_width = [font, size, scale](const std::string& label) {
    const float w = font->CalcTextSizeA(size * 0.75f, 1e30f, 0.0f, label.c_str()).x;
    if (scale <= 0.0f) return std::round(w + 20.0f);
    // The padding is rounded before it is added: at scale 1.25 it is 13 on each side, so a label
    // 61.4 wide gives 87.4, rounded to 87.
    return std::round(w + 2.0f * std::round(10.0f * scale));
  };
  m.text_width = [font, size](const std::string& text) {
    return font->CalcTextSizeA(size * 0.75f, 1e30f, 0.0f, text.c_str()).x;
  };
  return m;
}

std::int32_t Card(const ViewerNotice& notice, const NoticeCardPlan& plan, float scale) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float f = scale > 0.0f ? scale : 1.0f;
  const float rounding = scale > 0.0f ? std::round(10.0f * scale) : 10.0f;
  const float thick = std::max(1.0f, std::round(f));
  const ImVec2 c0(plan.card.x0, plan.card.y0), c1(plan.card.x1, plan.card.y1);
  dl->AddRectFilled(c0, c1, RoleAlpha(2, 0.93f), rounding);
  dl->AddRect(c0, c1, notice.warn ? RoleAlpha(45, 0.4f) : RoleAlpha(4, 1.0f), rounding, 0, thick);
  dl->AddText(font, size * 0.8125f, ImVec2(plan.text.x0, plan.text.y0), RoleAlpha(7, 1.0f), notice.text.c_str(),
              nullptr, std::max(1.0f, plan.text.x1 - plan.text.x0));

  std::int32_t action = kNoticeActionNone;
  // Boxes and buttons are paired by position, so a plan made from a different notice cannot index
  // past either list.
  const std::size_t n = std::min(plan.buttons.size(), notice.buttons.size());
  const float br = std::round(6.0f * f);
  for (std::size_t i = 0; i < n; ++i) {
    const ScreenRect& r = plan.buttons[i];
    const ViewerNoticeButton& b = notice.buttons[i];
    ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
    // Submitted before the button is painted, because the hover state chooses the fill below.
    const bool clicked = ImGui::InvisibleButton(b.id, ImVec2(std::max(1.0f, r.x1 - r.x0), std::max(1.0f, r.y1 - r.y0)));
    const bool hovered = ImGui::IsItemHovered();
    if (b.primary) {
      dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), RoleAlpha(12, 1.0f), br);
    } else {
      if (hovered) dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), RoleAlpha(91, 1.0f), br);
      dl->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), RoleAlpha(6, 1.0f), br, 0, thick);
    }
    const ImVec2 ls = font->CalcTextSizeA(size * 0.75f, 1e30f, 0.0f, b.label);
    // Centres the label on whole pixels: in a box from 100 to 187, a label 61 wide starts at (287
    // - 61) / 2 = 113.
    const ImVec2 at(std::round((r.x0 + r.x1 - ls.x) * 0.5f), std::round((r.y0 + r.y1 - ls.y) * 0.5f));
    dl->AddText(font, size * 0.75f, at, RoleAlpha(b.primary ? 13 : 8, 1.0f), b.label);
    if (clicked) action = b.action;
  }
  return action;
}

}  // namespace viewer_notices_view_detail

json ScreenRectJson(const ScreenRect& r) {
  if (r.Empty()) return nullptr;
  return {{"x", r.x0}, {"y", r.y0}, {"w", r.x1 - r.x0}, {"h", r.y1 - r.y0}};
}

namespace {

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

json HudJson() {
  const ViewerHudShown& h = g_viewer_hud_shown;
  // `split` is the index of a separator that belongs to neither part. For "1920x1080 half" with
  // split 9, size is "1920x1080" and aside is "half". A split at or past the end means there is no
  // aside, and size is the whole text.
  const bool split = h.split < h.resolution.size();
  std::string size = split ? h.resolution.substr(0, h.split) : h.resolution;
  std::string aside = split && h.split + 1 < h.resolution.size() ? h.resolution.substr(h.split + 1) : std::string();
  return {{"skinned", h.skinned},
          {"resolution", h.resolution},
          {"size", size},
          {"aside", aside},
          {"decode", h.decode},
          {"decode_warning", h.decode_warning},
          {"rect", ScreenRectJson(g_viewer_headline_rect)}};
}

}  // namespace

json ViewerNoticesStatusBlock() {
  const ViewerNoticesFrame& f = g_viewer_notices_frame;
  const NoticeStackFacts& s = f.stack;
  json kinds = json::array();
  for (const ViewerNotice& n : f.notices) kinds.push_back(ViewerNoticeKindName(n.kind));
  json cards = json::array();
  // Boxes come from the plan and texts from the frame's notices, matched by position; this holds
  // because LayOutNoticeCards adds one card per notice in list order. While the pill stands for
  // the stack its card list is empty, so "cards" is empty although "notices" still names the
  // kinds.
  for (std::size_t i = 0; i < s.cards.size() && i < f.notices.size(); ++i) {
    const NoticeCardPlan& p = s.cards[i];
    const ViewerNotice& n = f.notices[i];
    json buttons = json::array();
    for (std::size_t j = 0; j < p.buttons.size() && j < n.buttons.size(); ++j)
      buttons.push_back({{"id", n.buttons[j].id},
                         {"label", n.buttons[j].label},
                         {"primary", n.buttons[j].primary},
                         {"rect", ScreenRectJson(p.buttons[j])}});
    cards.push_back({{"kind", ViewerNoticeKindName(p.kind)},
                     {"box", ScreenRectJson(p.card)},
                     {"text_box", ScreenRectJson(p.text)},
                     {"text", n.text},
                     {"warn", n.warn},
                     {"buttons", buttons}});
  }
  json r = {{"skinned", f.skinned},
            {"frame", f.frame},
            {"notices", kinds},
            {"count_text", ViewerNoticesCountText(f.notices.size())},
            {"collapsed", s.collapsed},
            {"opened", s.opened},
            {"unseen", s.unseen},
            {"shown", s.shown},
            {"pill", s.pill},
            {"folded_for_room", s.folded_for_room},
            {"over_obstacles", s.over_obstacles},
            {"clipped", s.clipped},
            {"overflow", s.overflow},
            {"unfolded_by_new", s.unfolded_by_new},
            {"width", s.width},
            {"height", s.height},
            {"viewport", ScreenRectJson(f.viewport)},
            {"stack", ScreenRectJson(s.stack)},
            {"header", ScreenRectJson(s.header)},
            {"count", ScreenRectJson(s.count)},
            {"collapse", ScreenRectJson(s.collapse)},
            {"pill_box", ScreenRectJson(s.pill_box)},
            {"cards", cards},
            {"hud", HudJson()}};
  // The notifications box is cut to the viewport here as it is in the stack's planning, so the
  // report shows the part that can push the cards down.
  r["obstacles"] = {{"headline", ScreenRectJson(f.headline)},
                    {"before_badge", ScreenRectJson(f.badge)},
                    {"label_a", ScreenRectJson(f.label_a)},
                    {"label_b", ScreenRectJson(f.label_b)},
                    {"essential_toolbar", ScreenRectJson(f.essential_toolbar)},
                    {"notifications", ScreenRectJson(Intersect(f.notifications, f.viewport))}};
  return r;
}
