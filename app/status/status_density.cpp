/*
 * Turns the live interface state into JSON in two steps. DensityUiStatusBlock gathers style,
 * scale, theme and level into a DensityMetricsInputs, and the Density functions compute sizes from
 * that struct alone, with no ImGui call. It then adds what the dock layer and ImGui's internal
 * window and tab bar records hold, through ChipJson and PanelJson. Those records outlive the
 * things they describe, so their age in frames decides what is still reported as on screen.
 * Reading them needs a current ImGui context, which the block tests first.
 */
#include "app/status/status_density.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/status/status_reply.h"
#include "app/timeline/timeline_window.h"
#include "ui/dock/dock_host.h"
#include "ui/shell/icon_buttons.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/view_copies.h"

using nlohmann::json;

bool g_timeline_close_notice_open = false;

namespace {

// A skin length: round(k × s), the bare k when the scale is not set.
float Px(float k, float s) { return s > 0.0f ? std::round(k * s) : k; }

double D(float v) { return static_cast<double>(v); }

// Two opposite corners, not a position and a size: a 100 by 20 area at (10, 5) becomes [10, 5,
// 110, 25]. Callers holding a width and height must add the origin themselves.
json Corners(float x0, float y0, float x1, float y1) { return json::array({D(x0), D(y0), D(x1), D(y1)}); }

// The label a tab or title shows: the text before "##".
std::string Shown(const std::string& name) {
  // The search for "##" also stops at "###", so "Timeline###Timeline & Version Board" shows as
  // "Timeline".
  const size_t at = name.find("##");
  return at == std::string::npos ? name : name.substr(0, at);
}

// The identity of a "label###id" name; the whole name without one.
std::string Identity(const std::string& name) {
  const size_t at = name.find("###");
  return at == std::string::npos ? name : name.substr(at + 3);
}

// The skinned labels of the windows that have one.
std::string SkinnedLabel(const std::string& window) {
  // Only the text before "###" differs from the plain window name; the part after it keeps the
  // identity. PanelJson uses the result for the title and still looks the window up by its plain
  // name.
  if (window == "Timeline & Version Board") return "Timeline###Timeline & Version Board";
  if (window == "Version Board") return "Versions###Version Board";
  return window;
}

// These strings are hashed in PanelJson to find a tab bar, so they must match the names the panels
// give their tab bars exactly. Otherwise the lookup finds nothing and "tab_bar" is left out.
const char* TabBarIdOf(int view) {
  switch (view) {
    case 0: return "MediaTabs";
    case 1: return "InspectorTabs";
    default: return "TimelineVersionBoardTabs";
  }
}

// The toolbar's total height without captions: two rules and the button row.
float ToolbarNoLabelsPx(float s) { return s > 0.0f ? std::round(40.0f * s) + 2.0f * std::round(s) : 42.0f; }

json PanelJson(int view, bool skinned, const std::vector<DockPanelFacts>& facts) {
  const DockViewRow& row = DockViewRowOf(static_cast<DockView>(view));
  const std::string window = row.title;
  json out{{"view", row.key}, {"window", window}, {"title", Shown(skinned ? SkinnedLabel(window) : window)}};
  ImGuiWindow* w = ImGui::FindWindowByName(window.c_str());
  // Stays null when the dock layer lists no panel of this name, so each later use tests it first.
  // It points into facts, which must outlive the call.
  const DockPanelFacts* f = nullptr;
  for (const DockPanelFacts& x : facts)
    if (x.id == window) f = &x;
  // ImGui clears Active at the start of a frame and sets it again when the window begins.
  // WasActive keeps the previous frame's answer, so a block built before the window is submitted
  // still counts it as drawn.
  const bool drawn = w && (w->Active || w->WasActive);
  out["drawn"] = drawn;
  // An undrawn panel carries only "view", "window", "title" and "drawn"; readers must expect the
  // other keys to be missing.
  if (!drawn) return out;
  const bool docked = f && f->open && !f->floating;
  // The count includes the panel itself, so 1 means it is alone in its region and 0 means it is
  // floating, closed or unknown to the dock layer.
  int in_node = 0;
  if (docked)
    for (const DockPanelFacts& x : facts)
      if (x.open && !x.floating && x.region == f->region) ++in_node;
  out["docked"] = docked;
  out["windows_in_node"] = in_node;
  // A panel alone in its place has no tab row of the dock's: its own tab
  // bar takes the title row, with the chip and the squares at its end.
  out["title_row_hidden"] = docked && in_node == 1;
  // The window's own title bar height is the fallback; a docked panel on screen takes the height
  // of the dock's tab row when that has one.
  float row_h = w->TitleBarHeight();
  if (docked && f->on_screen && f->tab_row.h > 0.0f) row_h = f->tab_row.h;
  out["title_row_h"] = D(row_h);
  if (f && f->on_screen && f->tab_row.w > 0.0f)
    out["title_row"] = Corners(f->tab_row.x, f->tab_row.y, f->tab_row.x + f->tab_row.w, f->tab_row.y + f->tab_row.h);
  json squares = json::array();
  for (const TitleBarButtonDrawn& b : TitleBarButtonsDrawn()) {
    // Records more than two frames old belong to squares no longer being drawn, and are skipped
    // along with those of other windows.
    if (b.window != window || ImGui::GetFrameCount() - b.frame > 2) continue;
    squares.push_back(json{{"id", b.id},
                           {"rect", Corners(b.rect.x0, b.rect.y0, b.rect.x1, b.rect.y1)},
                           {"active", b.active},
                           {"icon", b.has_icon}});
  }
  out["title_buttons"] = squares;
  out["window_rect"] = Corners(w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
  if (f && f->body_window != 0) {
    ImGuiContext& g = *GImGui;
    // Seeding the hash with the body window's id gives the id ImGui makes for that name at the
    // root of the window. A tab bar begun inside a pushed id would not be found here.
    const ImGuiID id = ImHashStr(TabBarIdOf(view), 0, f->body_window);
    const ImGuiTabBar* bar = g.TabBars.GetByKey(id);
    // ImGui keeps tab bars after they stop being submitted, so finding one is not enough.
    // PrevFrameVisible lags one submission behind: for a bar drawn every frame it is now - 1 after
    // drawing and now - 2 before, and both pass.
    if (bar && bar->PrevFrameVisible >= ImGui::GetFrameCount() - 2) {
      json tabs = json::array();
      for (const ImGuiTabItem& t : bar->Tabs) {
        // The offset is checked against the name buffer because a tab without a submitted name has
        // none to read; such a tab is reported with an empty label and id.
        const std::string name = t.NameOffset >= 0 && t.NameOffset < bar->TabsNames.Buf.Size ? bar->GetTabName(&t) : "";
        const float x0 = bar->BarRect.Min.x + t.Offset;
        tabs.push_back(json{{"label", Shown(name)},
                            {"id", Identity(name)},
                            {"rect", Corners(x0, bar->BarRect.Min.y, x0 + t.Width, bar->BarRect.Max.y)}});
      }
      out["tab_bar"] = json{{"rect", Corners(bar->BarRect.Min.x, bar->BarRect.Min.y, bar->BarRect.Max.x,
                                             bar->BarRect.Max.y)},
                            {"under", D(bar->ItemSpacingY)},
                            {"tabs", tabs}};
    }
  }
  return out;
}

json ChipJson() {
  const DockChipFacts chip = DockChipNow();
  // A negative frame means no chip has been recorded. That case and a record older than two frames
  // both give null, not an object with empty fields.
  if (chip.frame < 0 || ImGui::GetFrameCount() - chip.frame > 2) return nullptr;
  ImGuiWindow* w = chip.panel.empty() ? nullptr : ImGui::FindWindowByName(chip.panel.c_str());
  const DockArea& r = chip.rect;
  return json{{"window", w ? std::string(w->Name) : std::string()},
              {"name", Shown(chip.panel)},
              {"rect", r.w > 0.0f && r.h > 0.0f ? Corners(r.x, r.y, r.x + r.w, r.y + r.h) : json(nullptr)},
              {"menu_open", chip.menu_open},
              {"move", chip.offers_move},
              {"enlarge", chip.offers_enlarge},
              {"close", chip.offers_close},
              {"enlarged", chip.enlarged}};
}

}  // namespace

float DensityHeaderHeight(const DensityMetricsInputs& in) {
  if (!in.skinned) return in.frame_height;
  // An unset scale falls back to a 24 pixel target height.
  const float t = in.scale > 0.0f ? std::max(std::round(22.0f * in.scale), std::round(24.0f * in.scale)) : 24.0f;
  const float f = in.font_size;
  // The padding is rounded up per side, which keeps it equal above and below the text. With a 13
  // pixel font and a target of 24, (24 - 13) / 2 = 5.5 becomes 6, and the height is 13 + 12 = 25.
  // A font taller than the target gets no padding, never a negative one.
  return f + 2.0f * std::max(std::ceil((t - f) / 2.0f), 0.0f);
}

float DensityFactoryBottomSplit(const DensityMetricsInputs& in) {
  if (!in.skinned) return 0.26f;
  const float s = in.scale;
  const float top = std::ceil(std::max(Px(42.0f, s), 0.0f) + std::max(in.window_border_size, 0.0f));
  const float avail = in.work_h - top;
  // Written as a negated test so that a NaN height takes the fallback too, along with a work area
  // no taller than the toolbar. It also keeps the division below from dividing by zero.
  if (!(avail > 0.0f)) return 0.26f;
  const float q = 0.26f * avail;
  const float b = Px(200.0f, s);
  const float c = std::max(in.window_padding_y - Px(6.0f, s), 0.0f) + std::max(in.frame_height, 0.0f);
  // The bottom row aims at 200 scaled pixels, but gets no more than 26% of the space and no less
  // than that minus c. With the default inputs and work_h 1080, avail is 1037, q 269.62 and c 21,
  // so 248.62 wins and the share is about 0.24. With avail 500, q is 130 and the share stays 0.26.
  return std::max(std::min(b, q), q - c) / avail;
}

float DensityTimelineContentPx(bool essential, float padding_y, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  if (!essential) {
    const float tb = std::max(ToolbarNoLabelsPx(scale), 0.0f);
    // Only the toolbar is rounded on its own; the rest is summed and rounded up once. At scale 1
    // with padding 8: 42 + 30 + 50 + 117 + 20 + 8 = 267.
    return std::ceil(tb + 30.0f * s + 50.0f * s + (28.0f * s + 88.0f * s + 1.0f) + 20.0f * s + std::max(padding_y, 0.0f));
  }
  auto r = [s](float k) { return std::round(k * s); };
  // Each part is rounded before adding, and padding_y plays no role at this level. Scale 1 gives
  // 162. The max keeps one 2 pixel part from shrinking at small scales: at 0.5 it stays 2 where
  // rounding gives 1.
  return std::ceil(r(18) + r(32) + r(6) + r(10) + r(44) + r(2) + std::max(r(2), 2.0f) + r(6) + r(34) + 0.0f +
                   2.0f * r(4));
}

json DensityMetricsJson(const DensityMetricsInputs& in) {
  const float h = DensityHeaderHeight(in);
  const float pad = Px(6.0f, in.scale), gap = Px(2.0f, in.scale);
  json out;
  out["skinned"] = in.skinned;
  out["tab_bar"] = in.skinned ? json{{"h", D(h)}, {"pad_x", D(pad)}, {"gap_x", D(gap)}, {"under", D(pad)}}
                              : json{{"h", D(h)},
                                     {"pad_x", D(in.frame_padding_x)},
                                     {"gap_x", D(in.item_inner_spacing_x)},
                                     {"under", D(in.item_spacing_y)}};
  out["section_header"] = json{{"h", D(h)}, {"under", D(in.skinned ? pad : in.item_spacing_y)}};
  out["factory_bottom_split"] = D(DensityFactoryBottomSplit(in));
  // Null in the classic theme, so readers must not expect a number.
  out["timeline_content_px"] =
      in.skinned ? json(D(DensityTimelineContentPx(in.essential, in.window_padding_y, in.scale))) : json(nullptr);
  return out;
}

json DensityUiStatusBlock() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  const ImGuiStyle& st = ImGui::GetStyle();
  DensityMetricsInputs in;
  in.skinned = CurrentThemeMode() != ThemeMode::Classic;
  in.scale = g_dpi_scale.load();
  in.font_size = ImGui::GetFontSize();
  in.frame_height = ImGui::GetFrameHeight();
  in.frame_padding_x = st.FramePadding.x;
  in.item_spacing_y = st.ItemSpacing.y;
  in.item_inner_spacing_x = st.ItemInnerSpacing.x;
  in.window_padding_y = st.WindowPadding.y;
  in.window_border_size = st.WindowBorderSize;
  in.work_h = ImGui::GetMainViewport()->WorkSize.y;
  in.essential = g_ui_level.load() == 0;
  json out = DensityMetricsJson(in);
  out["timeline_body_top"] =
      json::array({D(g_timeline_body_top[0]), D(g_timeline_body_top[1]), D(g_timeline_body_top[2])});
  out["chip"] = ChipJson();
  const std::string enlarged = EnlargedDockPanel();
  // The name is reported only while ImGui knows a window by it; otherwise the value is null.
  out["enlarged"] = !enlarged.empty() && ImGui::FindWindowByName(enlarged.c_str()) ? json(enlarged) : json(nullptr);
  const DockCounters n = DockCountersNow();
  out["enlarges"] = n.enlarges;
  out["restores"] = n.restores;
  out["splitter_resets"] = n.splitter_resets;
  out["notice_open"] = g_timeline_close_notice_open;
  // Taken once, so the three panels are described from the same dock snapshot and their
  // "windows_in_node" counts agree.
  const std::vector<DockPanelFacts> facts = DockPanelsNow();
  json panels = json::array();
  for (int v = 0; v < 3; ++v) panels.push_back(PanelJson(v, in.skinned, facts));
  out["panels"] = panels;
  return out;
}

// Registers a function, not a finished block, so the values are read when the builder runs.
void RegisterDensityStatusBlock(StatusBlockBuilders& blocks) { blocks.Set("density_ui", [] { return DensityUiStatusBlock(); }); }
