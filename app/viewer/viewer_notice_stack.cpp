/*
 * Turns the viewer's current notices into a column of cards or a small pill, once per frame.
 * DrawViewerNotices works in a fixed order: NoteSeenNotices updates the state, PlanNoticeStack
 * computes rectangles from state and model without drawing, the windows are drawn from that plan,
 * and clicks change the state last, so they show in the next plan. Planning gets its text sizes
 * through ViewerNoticeMeasure. InstallViewerNoticeCards ties this to the shared
 * g_viewer_notice_stack and turns each frame into status facts.
 */
#include "app/viewer/viewer_notice_stack.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/shell/host_popups.h"

NoticeStackState g_viewer_notice_stack;

namespace {

// Palette roles the stack draws with.
constexpr std::int32_t kRaisedBg = 2, kFieldBorder = 4, kText = 7, kTextMuted = 9, kAccent = 11;
constexpr std::int32_t kViewerOverlayText = 303;

float R(float v) { return std::round(v); }

float Scale(float s) { return s > 0.0f ? s : 1.0f; }

float TextHeight(const ViewerNoticeMeasure& m, const std::string& text, float wrap) {
  return m.text_height ? std::max(0.0f, m.text_height(text, wrap)) : 0.0f;
}
float ButtonWidth(const ViewerNoticeMeasure& m, const std::string& label) {
  return m.button_width ? std::max(0.0f, m.button_width(label)) : 0.0f;
}

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

std::vector<ScreenRect> Obstacles(const ViewerNoticesModel& m) {
  std::vector<ScreenRect> out;
  for (const ScreenRect& r : {m.headline, m.badge, m.ab_label_a, m.ab_label_b, m.essential_toolbar, m.view_control})
    if (!r.Empty()) out.push_back(r);
  const ScreenRect n = Intersect(m.notifications, m.viewer);
  if (!n.Empty()) out.push_back(n);
  return out;
}

// Moves a box of height h at x0..x1 down past every obstacle it meets;
// returns its new top.
float SlideDown(const std::vector<ScreenRect>& obstacles, float x0, float x1, float y, float h, float gap) {
  // A move can push the box into an obstacle already checked, so the list is gone through again
  // until a pass moves nothing. Moves only go down, so an obstacle once passed stays above and
  // size() + 1 passes are enough. With y 16, h 24 and gap 4, an obstacle from 10 to 40 gives y 44;
  // one from 50 to 70 then meets 44..68 and gives y 74.
  for (std::size_t pass = 0; pass <= obstacles.size(); ++pass) {
    bool moved = false;
    for (const ScreenRect& o : obstacles) {
      if (!Overlaps({x0, y, x1, y + h}, o)) continue;
      y = o.y1 + gap;
      moved = true;
    }
    if (!moved) break;
  }
  return y;
}

// Empties the cards and header boxes as well, because PlanNoticeStack may already have laid out
// cards in the same plan before it falls back to the pill. `automatic` tells a fold for lack of
// room from the user's own choice.
void CollapsedPlan(NoticeStackPlan& plan, const ViewerNoticesModel& model, const ViewerNoticeMeasure& m,
                   bool automatic) {
  const float s = Scale(model.scale);
  const float margin = R(16.0f * s), gap = R(4.0f * s);
  const float right = model.viewer.x1 - margin, top = model.viewer.y0 + margin;
  const float bottom_limit = model.viewer.y1 - margin;
  // Padding of 10 on each side and 12 for the triangle, 32 at scale 1 before the text is added.
  // DrawViewerNotices places text and triangle with the same numbers, so they must change
  // together.
  float w = R(12.0f * s) + 2.0f * R(10.0f * s);
  if (m.text_width) w = R(w + std::max(0.0f, m.text_width(ViewerNoticesCountText(model.notices.size()))));
  const float h = R(24.0f * s);
  float y = SlideDown(Obstacles(model), right - w, right, top, h, gap);
  plan.clipped = false;
  plan.overflow = false;
  // No free place above the lower margin: the pill returns to the top, over whatever is there.
  // Overflow is measured at the viewer's edge, not the margin: at scale 1 in a viewer 50 high the
  // pill ends at 40, past the limit of 34, so it is clipped but does not overflow.
  if (y + h > bottom_limit) {
    y = top;
    plan.clipped = true;
    plan.overflow = top + h > model.viewer.y1 || right - w < model.viewer.x0;
  }
  plan.collapsed = true;
  plan.auto_collapsed = automatic;
  plan.pill = {right - w, y, right, y + h};
  plan.stack = plan.pill;
  plan.width = w;
  plan.height = h;
  plan.cards.clear();
  plan.header = plan.count = plan.collapse = ScreenRect();
}

// Window settings shared by the header, the pill and the card groups.
constexpr ImGuiWindowFlags kOverlayFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse |
    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoNav;

// One overlay window over `r`, its drawing clipped to the viewer; ends it
// and its style when `body` returns.
template <typename Body>
void OverlayWindow(const char* name, const ScreenRect& r, const ScreenRect& viewer, Body body) {
  // There is one OS window here, so the viewer's host is the main viewport.
  ImGui::SetNextWindowPos(ImVec2(r.x0, r.y0), ImGuiCond_Always);
  // ImGui takes a size of 0 as a request to fit the axis to its content, so each side is at least
  // 1.
  ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, r.x1 - r.x0), std::max(1.0f, r.y1 - r.y0)), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  if (ImGui::Begin(name, nullptr, kOverlayFlags)) {
    ImGui::PushClipRect(ImVec2(viewer.x0, viewer.y0), ImVec2(viewer.x1, viewer.y1), false);
    body();
    ImGui::PopClipRect();
  }
  // End() must follow Begin() even when that returned false, so it stands outside the if.
  ImGui::End();
  ImGui::PopStyleVar(3);
}

// Uses the same 0.75 of the font size as text_width in Measure, so the drawn text matches the
// width the plan reserved. The 0 turns wrapping off.
float SmallTextWidth(const char* text) {
  return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize() * 0.75f, 1e30f, 0.0f, text).x;
}

void SmallText(float x, float band_y0, float band_y1, std::uint32_t colour, const std::string& text) {
  const float size = ImGui::GetFontSize() * 0.75f;
  const float h = ImGui::GetFont()->CalcTextSizeA(size, 1e30f, 0.0f, text.c_str()).y;
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, ImVec2(x, R((band_y0 + band_y1 - h) * 0.5f)), colour,
                                      text.c_str());
}

// ImGui asserts on an invisible button of zero size, so an empty box is skipped and counts as not
// clicked.
bool HitButton(const char* id, const ScreenRect& r) {
  if (r.Empty()) return false;
  ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
  return ImGui::InvisibleButton(id, ImVec2(r.x1 - r.x0, r.y1 - r.y0));
}

}  // namespace

// With the text in the key, a notice whose wording changes, for example to another layer name,
// counts as new.
std::string ViewerNoticeKey(const ViewerNotice& notice) {
  return ViewerNoticeKindName(notice.kind) + ":" + notice.text;
}

bool NoteSeenNotices(NoticeStackState& state, const std::vector<ViewerNotice>& notices) {
  std::vector<std::string> keys;
  keys.reserve(notices.size());
  bool any_new = false;
  for (const ViewerNotice& n : notices) {
    keys.push_back(ViewerNoticeKey(n));
    if (std::find(state.keys.begin(), state.keys.end(), keys.back()) == state.keys.end()) any_new = true;
  }
  // The list is replaced, not extended, so a notice that is gone for one frame and returns is new
  // again. This is also why `collapsed` can stay set while there are no notices: the next one is
  // new and clears it.
  state.keys = std::move(keys);
  if (notices.empty()) {
    state.expanded = false;
    state.attention = false;
  } else if (any_new) {
    state.collapsed = false;
    state.attention = true;
  }
  return any_new;
}

// Ignores obstacles and the viewer's edges. The height does not depend on `top`, so
// PlanNoticeStack can call this once to measure and again at the final place. At scale 1, a card
// with text 16 high and one row of buttons takes 10 + 16 + 8 + 26 + 10 = 70; with the header's 18
// and the gap of 8 the stack is 96 high.
float LayOutNoticeCards(NoticeStackPlan& plan, const std::vector<ViewerNotice>& notices, float right, float top,
                        float width, float scale, const ViewerNoticeMeasure& m) {
  const float s = Scale(scale);
  const float left = right - width;
  const float pad = R(12.0f * s), gap = R(6.0f * s), row_h = R(26.0f * s);
  plan.header = {left, top, right, top + R(18.0f * s)};
  if (m.text_width) {
    const float cw = std::min(width, std::max(0.0f, m.text_width("Collapse")));
    plan.collapse = {right - cw, top, right, plan.header.y1};
    const float tw = std::max(0.0f, m.text_width(ViewerNoticesCountText(notices.size())));
    plan.count = {left, top, std::min(left + tw, plan.collapse.x0), plan.header.y1};
  } else {
    plan.collapse = {right, top, right, plan.header.y1};
    plan.count = {left, top, left, plan.header.y1};
  }
  const float iw = std::max(0.0f, width - 2.0f * pad);
  plan.cards.clear();
  float y = plan.header.y1 + R(8.0f * s);
  float bottom = plan.header.y1;
  for (std::uint32_t i = 0; i < notices.size(); ++i) {
    const ViewerNotice& n = notices[i];
    NoticeCardPlan c;
    c.index = i;
    c.kind = n.kind;
    const float ty = y + R(10.0f * s);
    c.text = {left + pad, ty, right - pad, ty + TextHeight(m, n.text, iw)};
    float end = c.text.y1;
    std::vector<float> widths;
    for (const ViewerNoticeButton& b : n.buttons) widths.push_back(std::min(ButtonWidth(m, b.label), iw));
    c.buttons.resize(widths.size());
    float row_top = c.text.y1 + R(8.0f * s);
    // Each row takes at least one button, so the loop always advances. At scale 1 with an inner
    // width of 306, buttons of 100 and 110 need 100 + 6 + 110 = 216 and share a row; with 156 the
    // second goes to a row 32 lower.
    for (std::size_t first = 0; first < widths.size();) {
      std::size_t last = first;  // one past the row's last button
      float row_w = widths[first];
      for (last = first + 1; last < widths.size() && row_w + gap + widths[last] <= iw; ++last)
        row_w += gap + widths[last];
      // The row's last button sits at the right edge, the others leftwards.
      float x1 = right - pad;
      for (std::size_t k = last; k-- > first;) {
        c.buttons[k] = {x1 - widths[k], row_top, x1, row_top + row_h};
        x1 -= widths[k] + gap;
      }
      end = row_top + row_h;
      row_top = end + gap;
      first = last;
    }
    c.card = {left, y, right, end + R(10.0f * s)};
    // Taken before the gap for a next card is added, so the stack's height ends with the last
    // card, or with the header when there are no cards.
    bottom = c.card.y1;
    y = c.card.y1 + R(8.0f * s);
    plan.cards.push_back(std::move(c));
  }
  plan.stack = {left, top, right, bottom};
  plan.width = width;
  plan.height = bottom - top;
  return plan.height;
}

NoticeStackPlan PlanNoticeStack(const NoticeStackState& state, const ViewerNoticesModel& model,
                                const ViewerNoticeMeasure& m) {
  NoticeStackPlan plan;
  plan.has_notices = !model.notices.empty();
  if (!plan.has_notices) return plan;
  if (state.collapsed) {
    CollapsedPlan(plan, model, m, false);
    return plan;
  }
  const float s = Scale(model.scale);
  const float margin = R(16.0f * s), gap = R(4.0f * s);
  const float right = model.viewer.x1 - margin, top = model.viewer.y0 + margin;
  const float bottom_limit = model.viewer.y1 - margin;
  float widest = 0.0f;
  for (const ViewerNotice& n : model.notices)
    for (const ViewerNoticeButton& b : n.buttons) widest = std::max(widest, ButtonWidth(m, b.label));
  // At scale 1 the cards need the widest button plus 24, but at least 180, and get at most 330. A
  // viewer 400 wide leaves 368 between the margins, cut to 330; one 200 wide leaves 168, which is
  // too little for cards unless the user opened them.
  const float needed = std::max(2.0f * R(12.0f * s) + widest, R(180.0f * s));
  const float offered = std::min(std::max(0.0f, right - (model.viewer.x0 + margin)), R(330.0f * s));
  if (offered >= needed) {
    const float h = LayOutNoticeCards(plan, model.notices, right, top, offered, s, m);
    const float y = SlideDown(Obstacles(model), right - offered, right, top, h, gap);
    if (y + h <= bottom_limit) {
      LayOutNoticeCards(plan, model.notices, right, y, offered, s, m);
      return plan;
    }
  }
  if (state.expanded) {
    // The user asked for the cards, so they start at the top margin even over obstacles. Widening
    // to `needed` can push them out of a narrow viewer on the left, and tall cards can run past
    // the bottom; `overflow` records both.
    LayOutNoticeCards(plan, model.notices, right, top, std::max(offered, needed), s, m);
    plan.clipped = true;
    plan.overflow = plan.stack.y1 > model.viewer.y1 || plan.stack.x0 < model.viewer.x0;
    return plan;
  }
  CollapsedPlan(plan, model, m, true);
  return plan;
}

NoticeStackFrame DrawViewerNotices(NoticeStackState& state, const ViewerNoticesModel& model) {
  using viewer_notices_view_detail::RoleAlpha;
  NoticeStackFrame out;
  // Comes before planning because a new notice clears `collapsed`, and this frame's plan must
  // already see that.
  out.any_new = NoteSeenNotices(state, model.notices);
  out.plan = PlanNoticeStack(state, model, viewer_notices_view_detail::Measure(model.scale));
  const NoticeStackPlan& plan = out.plan;
  if (!plan.has_notices) return out;
  const float s = Scale(model.scale);
  const bool attention = state.attention;
  // The flag outlives frames that show only the pill, including a pill forced by lack of room, and
  // goes once cards are shown or either control is clicked.
  if (!plan.collapsed) state.attention = false;

  const std::string count_text = ViewerNoticesCountText(model.notices.size());
  OverlayWindow("##ViewerNotices", plan.collapsed ? plan.pill : plan.header, model.viewer, [&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (plan.collapsed) {
      const ScreenRect& p = plan.pill;
      out.pill_clicked = HitButton("##ViewerNoticesPill", p);
      if (ImGui::IsItemHovered()) SetTooltipInHost("%s", "Show the viewer's notices");
      const float h = p.y1 - p.y0;
      dl->AddRectFilled(ImVec2(p.x0, p.y0), ImVec2(p.x1, p.y1), RoleAlpha(kRaisedBg, 0.93f), h * 0.5f);
      dl->AddRect(ImVec2(p.x0, p.y0), ImVec2(p.x1, p.y1), RoleAlpha(attention ? kAccent : kFieldBorder, 1.0f),
                  h * 0.5f, 0, std::max(1.0f, R(s)));
      const float tx = p.x0 + R(10.0f * s);
      SmallText(tx, p.y0, p.y1, RoleAlpha(attention ? kText : kTextMuted, 1.0f), count_text);
      const float tri_x1 = tx + SmallTextWidth(count_text.c_str()) + R(12.0f * s) - R(3.0f * s);
      const float tri_w = R(5.0f * s), tri_h = R(3.0f * s);
      const float tip_y = (p.y0 + p.y1) * 0.5f + R(4.0f * s) - R(3.0f * s);
      dl->AddTriangleFilled(ImVec2(tri_x1 - tri_w, tip_y - tri_h), ImVec2(tri_x1, tip_y - tri_h),
                            ImVec2(tri_x1 - tri_w * 0.5f, tip_y), RoleAlpha(attention ? kAccent : kTextMuted, 1.0f));
      return;
    }
    SmallText(plan.count.x0, plan.header.y0, plan.header.y1, RoleAlpha(kViewerOverlayText, 0.62f), count_text);
    out.collapse_clicked = HitButton("Collapse", plan.collapse);
    if (!plan.collapse.Empty())
      SmallText(plan.collapse.x0, plan.header.y0, plan.header.y1, RoleAlpha(kAccent, 1.0f), "Collapse");
  });

  if (!plan.collapsed) {
    // The leading precision notices have a window of their own.
    std::size_t split = 0;
    while (split < plan.cards.size() && plan.cards[split].kind == kNoticePrecision) ++split;
    auto group = [&](const char* name, std::size_t from, std::size_t to) {
      if (from >= to) return;
      ScreenRect box = plan.cards[from].card;
      for (std::size_t i = from + 1; i < to; ++i) {
        const ScreenRect& c = plan.cards[i].card;
        box = {std::min(box.x0, c.x0), std::min(box.y0, c.y0), std::max(box.x1, c.x1), std::max(box.y1, c.y1)};
      }
      OverlayWindow(name, box, model.viewer, [&] {
        for (std::size_t i = from; i < to; ++i) {
          const NoticeCardPlan& c = plan.cards[i];
          if (c.index >= model.notices.size()) continue;
          const std::int32_t a = viewer_notices_view_detail::Card(model.notices[c.index], c, s);
          if (a != kNoticeActionNone) out.action = a;
        }
      });
    };
    group("##ColorPrecisionWarning", 0, split);
    group("##MemoryOptimizationWarning", split, plan.cards.size());
  }

  // Applied after the drawing, so the plan in `out` still describes what was on screen. A click on
  // the pill sets `expanded`, which makes the next plan show cards even without room; "Collapse"
  // takes that back.
  if (out.collapse_clicked) {
    state.collapsed = true;
    state.expanded = false;
    state.attention = false;
  }
  if (out.pill_clicked) {
    state.collapsed = false;
    state.expanded = true;
    state.attention = false;
  }
  return out;
}

// Combines the state after this frame's clicks with the plan drawn before them: when "Collapse" is
// clicked, `collapsed` is already true while `pill` is still false.
NoticeStackFacts NoticeStackFactsOf(const NoticeStackFrame& f, const NoticeStackState& state, bool was_collapsed,
                                    const ViewerNoticesModel& model) {
  const NoticeStackPlan& p = f.plan;
  NoticeStackFacts out;
  out.action = f.action;
  out.collapsed = state.collapsed;
  out.opened = state.expanded;
  out.unseen = state.attention;
  out.shown = p.has_notices;
  out.pill = p.has_notices && p.collapsed;
  out.folded_for_room = p.auto_collapsed;
  out.clipped = p.clipped;
  out.overflow = p.overflow;
  out.unfolded_by_new = f.any_new && was_collapsed && !p.collapsed;
  out.width = p.width;
  out.height = p.height;
  out.stack = p.stack;
  out.header = p.header;
  out.count = p.count;
  out.collapse = p.collapse;
  out.pill_box = p.pill;
  out.cards = p.cards;
  // An overlap can remain when the plan gave up the search and went back to the top margin, as a
  // clipped plan does.
  if (p.has_notices)
    for (const ScreenRect& o : Obstacles(model))
      if (Overlaps(o, p.stack)) out.over_obstacles = true;
  return out;
}

void InstallViewerNoticeCards() {
  InstallViewerNoticeStack([](const ViewerNoticesModel& model) {
    // Read before drawing, because a new notice clears the flag there and the unfolding could no
    // longer be detected.
    const bool was_collapsed = g_viewer_notice_stack.collapsed;
    const NoticeStackFrame f = DrawViewerNotices(g_viewer_notice_stack, model);
    return NoticeStackFactsOf(f, g_viewer_notice_stack, was_collapsed, model);
  });
}
