// Word-wrapped multi-line text fields over Dear ImGui 1.86, which wraps no
// multi-line input: the shown text carries soft line breaks ("\r\n"; Dear
// ImGui draws no "\r" and never lets one be typed or pasted) that are
// taken out again before the text is used, and put back after every edit.
#pragma once

#include <functional>
#include <string>

#include <imgui.h>

// The text with a soft break wherever a line would pass `width` (as
// TextWrapped breaks it); `measure` is Dear ImGui's word-wrap search. Real
// "\r" bytes are dropped.
std::string SoftWrapText(const std::string& text, float width, ImFont* font, float font_size);
// The text without its soft breaks.
std::string SoftUnwrapText(const std::string& shown);
// Bytes before `pos` in `shown` that are not part of a soft break.
int SoftWrapRealOffset(const std::string& shown, int pos);
// The position in `shown` after `real` bytes of real text.
int SoftWrapShownOffset(const std::string& shown, int real);
// The real text after an edit turned the shown text `before` into `after`,
// and where the cursor goes in it: a soft break cut by the edit is no line
// break, and deleting a soft break deletes the character beside it.
std::string SoftWrapEditedText(const std::string& before, const std::string& after, int* real_cursor);

// A read-only wrapped text that fills the space left, selectable and copyable.
void DrawWrappedSelectableText(const char* id, const std::string& text);

// An editable wrapped field on `text` (the real text, changed in place).
// `edit` (may be empty) sees every edit first, on the shown text with its
// soft breaks. The text has no length limit. True when it changed this
// frame.
struct WrappedInputState {
  std::string shown;       // the text with its soft breaks
  std::string built_from;  // the real text `shown` was built from
  float built_width = -1;
};
bool WrappedInputMultiline(const char* id, std::string& text, WrappedInputState& state, ImVec2 size,
                           ImGuiInputTextCallback edit, bool disabled, ImGuiInputTextFlags extra_flags = 0);
