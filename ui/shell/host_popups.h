// Popups, combo boxes, context menus and tooltips that open inside the OS
// window hosting the window that opens them, so a panel copy's menus and
// tooltips never leave it. Each takes the arguments of the Dear ImGui call
// it wraps and returns its result. UI thread, inside the frame.
#pragma once

#include <imgui.h>

bool BeginPopupInHost(const char* str_id, ImGuiWindowFlags flags = 0);
bool ComboInHost(const char* label, int* current_item, const char* const items[], int items_count,
                 int popup_max_height_in_items = -1);
bool BeginComboInHost(const char* label, const char* preview_value, ImGuiComboFlags flags = 0);
bool BeginTooltipInHost();
void SetTooltipInHost(const char* fmt, ...) IM_FMTARGS(1);
bool BeginPopupContextItemInHost(const char* str_id = nullptr, ImGuiPopupFlags popup_flags = 1);
bool BeginPopupContextWindowInHost(const char* str_id = nullptr, ImGuiPopupFlags popup_flags = 1);

// A modal popup (BeginPopupModal). On the frame a modal first shows, this
// Dear ImGui asserts when any other window appears after it; the modal is
// marked as shown already, so such a window goes behind it instead.
bool BeginModalPopup(const char* name, bool* p_open = nullptr, ImGuiWindowFlags flags = 0);

