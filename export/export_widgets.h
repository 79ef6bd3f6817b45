// The small controls every export window is drawn from: buttons, labels,
// framed fields, toggle rows, drop-down rows, menu fields, segmented
// controls, folding rows, the close cross and a text clipper. Controls that
// automation must find report their rectangle in an `ExportUiRect`.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "export/export_lines.h"
#include "export/export_ui_rect.h"

namespace ExportViewDetail {

// round(n x scale), with a scale that is not positive counting as 1.
float Px(float n, float scale);
// The colour of a skin role given by its number.
ImU32 Role(int role);
ImU32 RoleA(int role, float alpha_factor);

float UnscaledFontSize();
// The text, or its longest leading part of whole characters and "...".
std::string ClippedText(const std::string& text, float max_width);
void DrawTextClipped(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text, float max_width);
bool PrimaryButton(const char* label, ImVec2 size, bool enabled);
bool SecondaryButton(const char* label, ImVec2 size, bool selected);
bool SecondaryButton(const char* label, ImVec2 size);
bool CloseCross(float size, float scale);
void FieldLabel(const char* text);
void MonoLine(ImFont* font, const std::string& text, int role);
void SectionRule(float scale);
// Three style values and two colours; the caller pops them after the field.
void PushFieldLook(float height, float scale);
void PopFieldLook();
bool ToggleRow(const char* id, const char* title, const char* hint, bool* value, float width, float scale,
               ExportUiRect* rect, bool enabled);
// True while the list is open; the caller adds its choices and calls
// ImGui::EndCombo.
bool BeginRowList(const char* label, const char* id, const char* preview, float width, float scale, bool enabled,
                  ExportUiRect* rect);
bool MenuField(const char* id, const std::string& text, float width, float scale, bool enabled, ExportUiRect* rect);
// The index clicked this frame, else -1.
int Segmented(const char* id, const std::vector<std::string>& labels, int selected, float scale, float width,
              float height, std::vector<ExportUiRect>* rects, const std::vector<bool>* disabled);
void FoldingRow(const char* id, const char* title, bool* open, float scale);
ExportUiRect ExportUiLastItemRect();

// Begins a window in the export windows' look (no title bar, fixed size,
// padding 0, border role 6 on background role 2, the given corner radius);
// the caller ends it whatever this returns.
bool BeginExportWindow(const char* name, bool* open, float rounding, float scale);

// The interface facts every export window's model starts from.
struct ExportViewBasics {
  float scale = 1.0f;
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  ImVec2 work_pos{0.0f, 0.0f};
  ImVec2 work_size{0.0f, 0.0f};
};
// Read from the running interface: the scale (1 when not positive), the
// brand semibold face, the section label font and the main work area.
ExportViewBasics CurrentExportViewBasics();
template <typename Model>
void FillExportViewBasics(Model& m) {
  const ExportViewBasics b = CurrentExportViewBasics();
  m.scale = b.scale;
  m.title_font = b.title_font;
  m.label_font = b.label_font;
  m.work_pos = b.work_pos;
  m.work_size = b.work_size;
}

// The font pushed at a fraction of the unscaled size; pops on scope exit.
class ScopedFontSize {
 public:
  ScopedFontSize(ImFont* font, float factor);
  ~ScopedFontSize();
  ScopedFontSize(const ScopedFontSize&) = delete;
  ScopedFontSize& operator=(const ScopedFontSize&) = delete;

 private:
  float old_scale_ = 1.0f;
  bool pushed_ = false;
};

}  // namespace ExportViewDetail
