#include "ui/dock/dock_host.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/dock/dock_host_detail.h"
#include "ui/dock/dock_layout_state.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/view_copies.h"
#include "ui/shell/view_copy_windows.h"

namespace dock_detail {

DockHostData& Host() {
  static DockHostData d;
  return d;
}

}  // namespace dock_detail

using dock_detail::DockIntent;
using dock_detail::Host;

namespace {

int Index(DockRegion r) { return static_cast<int>(r); }

DockPanelSpec* FindSpec(const std::string& id) {
  for (DockPanelSpec& s : Host().specs)
    if (s.id == id) return &s;
  return nullptr;
}

std::vector<DockDefault> Defaults() {
  std::vector<DockDefault> d;
  for (const DockPanelSpec& s : Host().specs) d.push_back({s.id, s.region});
  return d;
}

const char* Title(const DockPanelSpec& s) { return s.title.empty() ? s.id.c_str() : s.title.c_str(); }

float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0.0f ? s : 1.0f;
}

// Panel copies of the table's views draw the panel's own body.
void InstallCopyContent(const DockPanelSpec& spec) {
  for (int i = 0; i < kDockViewCount; ++i) {
    const DockView v = static_cast<DockView>(i);
    const DockViewRow& row = DockViewRowOf(v);
    if (row.copyable && spec.id == row.title && spec.body) {
      DockPanelBody body = spec.body;
      SetViewCopyContent(v, [body](const std::string& window) { body(window); });
    }
  }
}

constexpr ImGuiWindowFlags kDockedFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

void RegisterDockPanel(const DockPanelSpec& spec) {
  if (spec.id.empty()) return;
  auto& h = Host();
  if (DockPanelSpec* old = FindSpec(spec.id)) {
    old->title = spec.title;
    old->body = spec.body;
    old->closable = spec.closable;
  } else {
    h.specs.push_back(spec);
  }
  DockPanelPlace* place = FindPlace(h.state, spec.id);
  if (!place) {
    // Not in a saved layout: it joins its factory region.
    DockPanelPlace p;
    p.id = spec.id;
    p.region = DockRegionTakesTabs(spec.region) ? spec.region : DockRegion::Left;
    p.open = spec.open;
    h.state.panels.push_back(p);
    place = &h.state.panels.back();
  }
  place->present = true;
  InstallCopyContent(*FindSpec(spec.id));
}

void UnregisterDockPanel(const std::string& id) {
  auto& h = Host();
  h.specs.erase(std::remove_if(h.specs.begin(), h.specs.end(), [&](const DockPanelSpec& s) { return s.id == id; }),
                h.specs.end());
  if (DockPanelPlace* p = FindPlace(h.state, id)) p->present = false;
  if (h.state.enlarged == id) h.state.enlarged.clear();
}

bool SetDockPanelOpen(const std::string& id, bool open) {
  DockPanelPlace* p = FindPlace(Host().state, id);
  if (!p || !FindSpec(id)) return false;
  p->open = open;
  if (!open && Host().state.enlarged == id) Host().state.enlarged.clear();
  if (open && !p->floating) Host().state.front[Index(p->region)] = id;
  return true;
}

bool DockPanelOpen(const std::string& id) {
  const DockPanelPlace* p = FindPlace(Host().state, id);
  return p && p->present && p->open;
}

void SetDockTopBarHeight(float px) { Host().top_bar_px = std::max(0.0f, px); }

void ResetDockLayout() { Host().reset_pending = true; }

bool MoveDockPanel(const std::string& id, DockRegion region) {
  if (!FindSpec(id)) return false;
  return MovePlace(Host().state, id, region);
}

bool FloatDockPanel(const std::string& id) {
  if (!FindSpec(id)) return false;
  auto& h = Host();
  DockArea at;
  for (const DockPanelFacts& f : h.facts)
    if (f.id == id && f.on_screen) at = f.rect;
  const DockPanelPlace* p = FindPlace(h.state, id);
  if (p && p->float_rect.w > 0.0f) at = p->float_rect;
  if (at.w <= 0.0f || at.h <= 0.0f) {
    const float s = Scale();
    at = {h.rects.space.x + 0.5f * (h.rects.space.w - 420.0f * s), h.rects.space.y + 0.5f * (h.rects.space.h - 520.0f * s),
          420.0f * s, 520.0f * s};
  }
  if (!FloatPlace(h.state, id, at)) return false;
  h.focus_next = id;
  return true;
}

bool ToggleEnlargeDockPanel(const std::string& id) {
  auto& h = Host();
  if (h.state.enlarged == id) {
    h.state.enlarged.clear();
    ++h.restores;
    return true;
  }
  const DockPanelPlace* p = FindPlace(h.state, id);
  if (!p || !FindSpec(id) || !p->open) return false;
  h.state.enlarged = id;
  h.focus_next = id;
  ++h.enlarges;
  return true;
}

std::string EnlargedDockPanel() { return Host().state.enlarged; }

DockArea DockTopBarRect() { return Host().rects.region[Index(DockRegion::Top)]; }
DockArea DockViewerRect() { return Host().rects.region[Index(DockRegion::Centre)]; }
DockArea DockRegionRect(DockRegion region) { return Host().rects.region[Index(region)]; }
DockArea DockSpaceRect() { return Host().rects.space; }

std::vector<DockPanelFacts> DockPanelsNow() { return Host().facts; }

// ---- drawing ----

namespace {

void DrawSplitters() {
  auto& h = Host();
  if (!h.state.enlarged.empty()) return;
  static const char* names[kDockSplitCount] = {"##DockSplitLeft", "##DockSplitRight", "##DockSplitBottom"};
  const ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < kDockSplitCount; ++i) {
    const DockArea& a = h.rects.splitter[i];
    if (a.w <= 0.0f || a.h <= 0.0f) continue;
    const bool vertical = i != static_cast<int>(DockSplit::Bottom);
    ImGui::SetNextWindowPos(ImVec2(a.x, a.y));
    ImGui::SetNextWindowSize(ImVec2(a.w, a.h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(names[i], nullptr,
                 kDockedFlags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleVar(3);
    ImGui::SetCursorScreenPos(ImVec2(a.x, a.y));
    ImGui::InvisibleButton("##split", ImVec2(a.w, a.h));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      // Double-click puts the split back to the factory size.
      h.state.split_px[i] = -1.0f;
      ++h.splitter_resets;
    } else if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
      h.state.split_px[i] = DraggedSplitPx(static_cast<DockSplit>(i), h.rects, vertical ? io.MousePos.x : io.MousePos.y);
    }
    const ImU32 col = ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive
                                                : (hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (vertical) {
      const float x = a.x + 0.5f * a.w;
      dl->AddLine(ImVec2(x, a.y), ImVec2(x, a.y + a.h), col, hovered || active ? 2.0f : 1.0f);
    } else {
      const float y = a.y + 0.5f * a.h;
      dl->AddLine(ImVec2(a.x, y), ImVec2(a.x + a.w, y), col, hovered || active ? 2.0f : 1.0f);
    }
    ImGui::End();
  }
}

// The chip's menu: move, float, enlarge or put back, close.
void ChipMenu(const DockPanelSpec& spec, const DockPanelPlace& place, bool enlarged) {
  auto& h = Host();
  if (ImGui::BeginMenu("Move to")) {
    const DockRegion targets[] = {DockRegion::Left, DockRegion::Right, DockRegion::Bottom};
    const char* labels[] = {"Left Side", "Right Side", "Bottom"};
    for (int i = 0; i < 3; ++i) {
      const bool here = !place.floating && place.region == targets[i];
      if (ImGui::MenuItem(labels[i], nullptr, here, !here)) h.intents.push_back({DockIntent::Move, spec.id, targets[i]});
    }
    if (ImGui::MenuItem("Floating Window", nullptr, place.floating, !place.floating))
      h.intents.push_back({DockIntent::Float, spec.id, place.region});
    ImGui::EndMenu();
  }
  if (ImGui::MenuItem(enlarged ? "Put Back" : "Enlarge")) h.intents.push_back({DockIntent::Enlarge, spec.id, place.region});
  if (spec.closable && ImGui::MenuItem("Close")) h.intents.push_back({DockIntent::Close, spec.id, place.region});
}

// The row above a panel's body: its region's tabs and the panel chip.
void TabRow(const std::vector<std::string>& tabs, const std::string& front, const DockPanelSpec& spec,
            const DockPanelPlace& place, bool enlarged) {
  auto& h = Host();
  const float chip_w = ImGui::GetFrameHeight();
  const float right = ImGui::GetWindowContentRegionMax().x;
  for (size_t i = 0; i < tabs.size(); ++i) {
    const DockPanelSpec* t = FindSpec(tabs[i]);
    if (!t) continue;
    if (i > 0) ImGui::SameLine();
    const bool is_front = tabs[i] == front;
    ImGui::PushID(static_cast<int>(i));
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(is_front ? ImGuiCol_TabActive : ImGuiCol_Tab));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_TabHovered));
    if (ImGui::Button(Title(*t)) && !is_front) h.intents.push_back({DockIntent::Front, tabs[i], place.region});
    ImGui::PopStyleColor(2);
    ImGui::PopID();
  }
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - chip_w));
  if (ImGui::Button("...##PanelMenuButton", ImVec2(chip_w, 0))) ImGui::OpenPopup("##PanelMenu");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Move, enlarge or close this panel");
  if (ImGui::BeginPopup("##PanelMenu")) {
    ChipMenu(spec, place, enlarged);
    ImGui::EndPopup();
  }
  ImGui::Separator();
}

void Body(const DockPanelSpec& spec) {
  ImGui::BeginChild("##PanelBody", ImVec2(0, 0), false);
  if (spec.body) spec.body(std::string());
  ImGui::EndChild();
}

void NoteDrawn(const std::string& id) {
  auto& h = Host();
  for (DockPanelFacts& f : h.facts) {
    if (f.id != id) continue;
    f.on_screen = true;
    const ImVec2 p = ImGui::GetWindowPos();
    const ImVec2 s = ImGui::GetWindowSize();
    f.rect = {p.x, p.y, s.x, s.y};
  }
}

void DrawDockedRegion(DockRegion region) {
  auto& h = Host();
  const DockArea a = h.rects.region[Index(region)];
  if (a.w <= 0.0f || a.h <= 0.0f) return;
  const std::vector<std::string> tabs = RegionTabs(h.state, region);
  const std::string front = FrontTab(h.state, region);
  if (front.empty() || front == h.state.enlarged) return;
  const DockPanelSpec* spec = FindSpec(front);
  const DockPanelPlace* place = FindPlace(h.state, front);
  if (!spec || !place) return;
  ImGui::SetNextWindowPos(ImVec2(a.x, a.y));
  ImGui::SetNextWindowSize(ImVec2(a.w, a.h));
  if (ImGui::Begin(front.c_str(), nullptr, kDockedFlags | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
    NoteDrawn(front);
    TabRow(tabs, front, *spec, *place, false);
    Body(*spec);
  }
  ImGui::End();
}

void DrawFloating(const DockPanelSpec& spec, DockPanelPlace& place) {
  auto& h = Host();
  const float s = Scale();
  const DockArea& r = place.float_rect;
  if (r.w > 0.0f && r.h > 0.0f) {
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y), ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(r.w, r.h), ImGuiCond_Appearing);
  } else {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420.0f * s, 520.0f * s), ImGuiCond_Appearing);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(160.0f * s, 120.0f * s), ImVec2(1e9f, 1e9f));
  if (h.focus_next == spec.id) {
    ImGui::SetNextWindowFocus();
    h.focus_next.clear();
  }
  bool open = true;
  const bool shown = ImGui::Begin(spec.id.c_str(), spec.closable ? &open : nullptr,
                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  const ImVec2 p = ImGui::GetWindowPos();
  const ImVec2 sz = ImGui::GetWindowSize();
  place.float_rect = {p.x, p.y, sz.x, sz.y};
  if (shown) {
    NoteDrawn(spec.id);
    TabRow({spec.id}, spec.id, spec, place, false);
    Body(spec);
  }
  ImGui::End();
  if (!open) h.intents.push_back({DockIntent::Close, spec.id, place.region});
}

void DrawEnlarged() {
  auto& h = Host();
  const std::string id = h.state.enlarged;
  const DockPanelSpec* spec = FindSpec(id);
  DockPanelPlace* place = FindPlace(h.state, id);
  if (!spec || !place || !place->open) {
    h.state.enlarged.clear();
    return;
  }
  const DockArea top = h.rects.region[Index(DockRegion::Top)];
  const DockArea sp = h.rects.space;
  const float y = sp.y + top.h;
  ImGui::SetNextWindowPos(ImVec2(sp.x, y));
  ImGui::SetNextWindowSize(ImVec2(sp.w, std::max(0.0f, sp.y + sp.h - y)));
  if (h.focus_next == id) {
    ImGui::SetNextWindowFocus();
    h.focus_next.clear();
  }
  if (ImGui::Begin(id.c_str(), nullptr, kDockedFlags)) {
    NoteDrawn(id);
    TabRow({id}, id, *spec, *place, true);
    Body(*spec);
  }
  ImGui::End();
}

void ApplyIntents() {
  auto& h = Host();
  std::vector<DockIntent> intents;
  intents.swap(h.intents);
  for (const DockIntent& in : intents) {
    switch (in.kind) {
      case DockIntent::Front: h.state.front[Index(in.region)] = in.id; break;
      case DockIntent::Move: MoveDockPanel(in.id, in.region); break;
      case DockIntent::Float: FloatDockPanel(in.id); break;
      case DockIntent::Enlarge: ToggleEnlargeDockPanel(in.id); break;
      case DockIntent::Close: SetDockPanelOpen(in.id, false); break;
    }
  }
}

}  // namespace

void DockHostBegin(bool fullscreen) {
  auto& h = Host();
  if (h.reset_pending) {
    h.state = FactoryDockLayout(h.state, Defaults());
    for (DockPanelPlace& p : h.state.panels) p.present = FindSpec(p.id) != nullptr;
    h.reset_pending = false;
    ++h.resets;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  DockFrameInputs in;
  in.work = fullscreen ? DockArea{vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y}
                       : DockArea{vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
  in.scale = Scale();
  in.top_bar_px = h.top_bar_px;
  in.frame_height = ImGui::GetFrameHeight();
  in.window_padding_y = ImGui::GetStyle().WindowPadding.y;
  h.rects = LayOutDock(h.state, in);
  DrawSplitters();
}

void DockHostDrawPanels() {
  auto& h = Host();
  h.facts.clear();
  for (const DockPanelSpec& s : h.specs) {
    const DockPanelPlace* p = FindPlace(h.state, s.id);
    if (!p) continue;
    DockPanelFacts f;
    f.id = s.id;
    f.title = Title(s);
    f.region = p->region;
    f.open = p->open;
    f.floating = p->floating;
    f.enlarged = h.state.enlarged == s.id;
    h.facts.push_back(f);
  }
  for (DockRegion r : {DockRegion::Left, DockRegion::Right, DockRegion::Bottom}) DrawDockedRegion(r);
  for (DockPanelSpec& s : h.specs) {
    DockPanelPlace* p = FindPlace(h.state, s.id);
    if (p && p->present && p->open && p->floating && h.state.enlarged != s.id) DrawFloating(s, *p);
  }
  if (!h.state.enlarged.empty()) DrawEnlarged();
  ApplyIntents();
}
