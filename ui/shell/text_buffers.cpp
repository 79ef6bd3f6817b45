/*
 * Copies an active field's cursor offset into the caller's integer, skipping null user data.
 */
#include "ui/shell/text_buffers.h"

#include <imgui.h>

int TextEditCallback(ImGuiInputTextCallbackData* data) {
  if (data == nullptr || data->EventFlag != ImGuiInputTextFlags_CallbackAlways) return 0;
  if (auto* cursor = static_cast<std::int32_t*>(data->UserData)) *cursor = data->CursorPos;
  return 0;
}
