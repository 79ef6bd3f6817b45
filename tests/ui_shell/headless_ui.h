// A Dear ImGui context for unit tests: no window, no ini file, a built font
// atlas, so widget code can run whole frames without a display.
#pragma once

#include <functional>

#include <imgui.h>

namespace uitest {

// Creates the context, makes it current and returns it; the caller destroys it.
inline ImGuiContext* CreateHeadlessContext(ImVec2 display_size) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display_size;
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return ctx;
}

// The same context for the lifetime of a scope.
class HeadlessUi {
 public:
  explicit HeadlessUi(ImVec2 display_size) : ctx(CreateHeadlessContext(display_size)) {}
  ~HeadlessUi() { ImGui::DestroyContext(ctx); }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  ImGuiContext* const ctx;
};

// Presses Escape as a back end maps it, for one `frame`, and lets it go in the next.
inline void PressEscape(const std::function<void()>& frame) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = 27;
  const int key = ImGui::GetKeyIndex(ImGuiKey_Escape);
  io.KeysDown[key] = true;
  frame();
  io.KeysDown[key] = false;
  frame();
}

}  // namespace uitest
