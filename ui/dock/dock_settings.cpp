/*
 * Connects the dock layout to Dear ImGui's settings file through three callbacks. ReadOpen clears
 * the shared host state and hands it to ReadLine as the entry, and WriteAll writes that same state
 * back as text.
 */
#include "ui/dock/dock_settings.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "ui/dock/dock_host_detail.h"

namespace {

void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  if (std::string_view(name) != kDockSectionName) return nullptr;
  // A section read from a file replaces the layout; panels already
  // registered keep being drawn with the places it gives them.
  DockLayoutState& s = dock_detail::Host().state;
  // The file omits undragged splits and empty fronts, so old values must be cleared or they would
  // survive the load. The panel places stay, because they carry the registered marks.
  s.split_px[0] = s.split_px[1] = s.split_px[2] = -1.0f;
  for (std::string& f : s.front) f.clear();
  s.enlarged.clear();
  return &s;
}

void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  ReadDockSectionLine(*static_cast<DockLayoutState*>(entry), line);
}

void WriteAll(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out) {
  const std::string text = DockSectionText(dock_detail::Host().state);
  out->append(text.c_str(), text.c_str() + text.size());
}

}  // namespace

void RegisterDockSettingsHandler() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return;
  const ImGuiID hash = ImHashStr(kDockSectionType);
  // Keeps a second call on the same context from adding the handler twice.
  if (ImGui::FindSettingsHandler(kDockSectionType)) return;
  ImGuiSettingsHandler h;
  h.TypeName = kDockSectionType;
  h.TypeHash = hash;
  h.ReadOpenFn = ReadOpen;
  h.ReadLineFn = ReadLine;
  h.WriteAllFn = WriteAll;
  ctx->SettingsHandlers.push_back(h);
}
