/*
 * Connects the set of panel copies to ImGui: it draws them, and reports on windows, popups and
 * hovering from ImGui's own state. OpenViewCopy adds a copy placed from the original panel's
 * window, and DrawViewCopies then begins a window for it and calls the content registered for its
 * view with SetViewCopyContent. The queries return empty facts when there is no ImGui context, so
 * they can be asked before the interface exists.
 */
#include "ui/shell/view_copy_windows.h"

#include "ui/shell/skin_widgets.h"

#include <array>

#include <imgui.h>
#include <imgui_internal.h>

namespace {

// A static inside the function is built on first use, so content can be registered before this
// file's own globals are set up.
std::array<ViewCopyContent, kDockViewCount>& Contents() {
  static std::array<ViewCopyContent, kDockViewCount> contents;
  return contents;
}

WindowRect RectOf(const ImGuiWindow* w) { return {w->Pos.x, w->Pos.y, w->Size.x, w->Size.y}; }

// The label a copy's window begins with: the timeline's copies read
// "Timeline (Copy n)" on screen; the identity is always the full name.
std::string CopyLabel(const ViewCopy& c) {
  const std::string name = ViewCopyWindowName(c.view, c.number);
  if (c.view != DockView::Timeline) return name;
  const std::string title = DockViewRowOf(c.view).title;
  // Copy 2 gets "Timeline (Copy 2)###Timeline & Version Board (Copy 2)". ImGui shows the part
  // before "###" and takes the identity from there on, so the short title does not change which
  // window it is.
  return "Timeline" + name.substr(title.size()) + "###" + name;
}

}  // namespace

WindowRect MainMonitorWorkRect() {
  // The zero rectangle returned here makes PlaceViewCopy fall back to its 1280 by 720 area.
  if (ImGui::GetCurrentContext() == nullptr) return {};
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return {vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
}

PanelWindowFacts UiWindowFactsByName(const std::string& name) {
  PanelWindowFacts f;
  if (ImGui::GetCurrentContext() == nullptr) return f;
  const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
  if (w == nullptr) return f;
  f.exists = true;
  // Between frames Active is the last frame's and WasActive the one before.
  f.active_recently = w->Active || w->WasActive;
  f.hidden = w->Hidden;
  f.collapsed = w->Collapsed;
  f.rect = RectOf(w);
  return f;
}

bool UiWindowDrawnRecently(const PanelWindowFacts& facts) {
  return facts.exists && facts.active_recently && !facts.hidden;
}

// The rectangle is written only when the result is true.
bool ViewOriginalOnScreen(DockView view, WindowRect& rect) {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  // Between frames Active tells whether the last frame drew the window.
  const ImGuiWindow* w = ImGui::FindWindowByName(DockViewRowOf(view).title);
  if (w == nullptr || !(w->Active || w->WasActive) || w->Hidden || w->Collapsed) return false;
  rect = RectOf(w);
  return true;
}

int OpenViewCopy(DockView view) {
  return OpenViewCopyIn(g_view_copies, view, g_dpi_scale.load(), MainMonitorWorkRect(),
                        UiWindowFactsByName(DockViewRowOf(view).title));
}

std::vector<ViewCopyFacts> ViewCopiesNow() {
  std::vector<ViewCopyFacts> out;
  for (const ViewCopy& c : g_view_copies.copies()) {
    ViewCopyFacts f;
    f.copy = c;
    f.name = ViewCopyWindowName(c.view, c.number);
    f.rect = c.rect;
    // Looked up by the same label DrawViewCopies passes to Begin, since a timeline copy's label
    // differs from its name.
    const PanelWindowFacts w = UiWindowFactsByName(CopyLabel(c));
    // A copy still waiting for placement is not reported as drawn, because ImGui may remember a
    // window of the same name from a copy closed earlier. Its stored rectangle is reported
    // instead.
    if (w.exists && !c.place_pending && w.active_recently) {
      f.drawn = true;
      f.rect = w.rect;
    }
    out.push_back(f);
  }
  return out;
}

std::vector<UiPopupFacts> UiOpenPopups() {
  std::vector<UiPopupFacts> out;
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return out;
  for (const ImGuiPopupData& p : g->OpenPopupStack) {
    // A popup that was opened but not yet begun has no window to describe.
    if (p.Window == nullptr) continue;
    UiPopupFacts f;
    f.name = p.Window->Name;
    f.drawn = (p.Window->Active || p.Window->WasActive) && !p.Window->Hidden;
    f.rect = RectOf(p.Window);
    out.push_back(f);
  }
  return out;
}

UiHovered UiHoveredNow() {
  UiHovered h;
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return h;
  if (g->HoveredWindow != nullptr) h.window = g->HoveredWindow->Name;
  // ImGui clears the hovered id when a frame starts, so the previous frame's id fills in until an
  // item claims the hover again.
  h.id = g->HoveredId != 0 ? g->HoveredId : g->HoveredIdPreviousFrame;
  h.wheel_ready = SkinWheelReadyNow();
  return h;
}

std::int64_t UiFrameCount() { return ImGui::GetCurrentContext() == nullptr ? 0 : ImGui::GetFrameCount(); }

void SetViewCopyContent(DockView view, ViewCopyContent content) {
  const int v = static_cast<int>(view);
  if (v >= 0 && v < kDockViewCount) Contents()[v] = std::move(content);
}

void DrawViewCopies(bool main_fullscreen) {
  // Every copy lives on the main window: in full screen none is drawn.
  if (main_fullscreen) return;
  // By index, re-reading the list: drawing may close a copy.
  for (std::size_t i = 0; i < g_view_copies.copies().size();) {
    // copies() is read-only, so Find supplies the pointer that lets the pending flag be cleared.
    ViewCopy* copy = g_view_copies.Find(g_view_copies.copies()[i].view, g_view_copies.copies()[i].number);
    // Kept as values because the content may change the list, after which the pointer must not be
    // used.
    const DockView view = copy->view;
    const int number = copy->number;
    const std::string name = ViewCopyWindowName(view, number);
    const std::string label = CopyLabel(*copy);
    // Position and size are forced for one draw only; after that the user can move and resize the
    // window.
    if (copy->place_pending) {
      ImGui::SetNextWindowPos(ImVec2(copy->rect.x, copy->rect.y), ImGuiCond_Always);
      ImGui::SetNextWindowSize(ImVec2(copy->rect.w, copy->rect.h), ImGuiCond_Always);
      copy->place_pending = false;
    }
    ImGuiWindowFlags flags = 0;
    if (view == DockView::Chat) flags |= ImGuiWindowFlags_NoScrollbar;
    if (view == DockView::ContactSheet) flags |= ImGuiWindowFlags_NoCollapse;
    bool open = true;
    if (ImGui::Begin(label.c_str(), &open, flags)) {
      // The request holds the full name, not the label, and waits until the window's contents are
      // shown. It is used up even when an open modal keeps the focus from moving.
      if (!g_view_copy_focus_request.empty() && g_view_copy_focus_request == name) {
        g_view_copy_focus_request.clear();
        if (ImGui::GetTopMostPopupModal() == nullptr) ImGui::SetWindowFocus();
      }
      if (const ViewCopyContent& content = Contents()[static_cast<int>(view)]) content(name);
    }
    ImGui::End();
    // Erasing moves the next copy to index i, so the index stays where it is.
    if (!open && g_view_copies.Close(view, number)) continue;
    ++i;
  }
}
