#include "ui/shell/host_popups.h"

#include <cstdarg>

#include <imgui_internal.h>

// This Dear ImGui has a single viewport: every window, panel copies
// included, lives in the main OS window, and Dear ImGui keeps popups and
// tooltips inside it. So the next window is already in the current window's
// host and each wrapper is the plain call; they stay the one place where a
// multi-viewport build pins the viewport.

bool BeginPopupInHost(const char* str_id, ImGuiWindowFlags flags) {
  return ImGui::BeginPopup(str_id, flags);
}

bool ComboInHost(const char* label, int* current_item, const char* const items[], int items_count,
                 int popup_max_height_in_items) {
  return ImGui::Combo(label, current_item, items, items_count, popup_max_height_in_items);
}

bool BeginComboInHost(const char* label, const char* preview_value, ImGuiComboFlags flags) {
  return ImGui::BeginCombo(label, preview_value, flags);
}

bool BeginTooltipInHost() {
  ImGui::BeginTooltip();
  return true;
}

void SetTooltipInHost(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  ImGui::SetTooltipV(fmt, args);
  va_end(args);
}

bool BeginPopupContextItemInHost(const char* str_id, ImGuiPopupFlags popup_flags) {
  return ImGui::BeginPopupContextItem(str_id, popup_flags);
}

bool BeginPopupContextWindowInHost(const char* str_id, ImGuiPopupFlags popup_flags) {
  return ImGui::BeginPopupContextWindow(str_id, popup_flags);
}

bool BeginModalPopup(const char* name, bool* p_open, ImGuiWindowFlags flags) {
  if (!ImGui::BeginPopupModal(name, p_open, flags)) return false;
  ImGui::GetCurrentWindow()->WasActive = true;
  return true;
}

