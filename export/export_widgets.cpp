/*
 * Holds the building blocks the export windows share: scaled lengths, theme colours, font sizes as
 * fractions of a base size, and the controls made from them. Most custom controls place an
 * invisible ImGui button, read its rectangle and paint over it through the draw list, so the
 * clickable area and the picture match. The controls keep no state; they report clicks or flip a
 * bool the caller passes in. What is shared is the nesting depth and base size used by
 * ScopedFontSize, so its scopes must close in reverse order.
 */
#include "export/export_widgets.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

namespace ExportViewDetail {

namespace {

// The size the fractions are taken of: the font size outside every pushed
// size, so nested controls never shrink twice.
int g_font_depth = 0;
// Meaningful only while the depth is above zero; the outermost scope sets it anew each time.
float g_base_font_size = 0.0f;

ExportUiRect ToRect(ImVec2 a, ImVec2 b) {
  ExportUiRect r;
  r.min = a;
  r.max = b;
  r.drawn = true;
  return r;
}

// Lets a row work out its height before any of its text is drawn.
float TextHeightAt(float factor) {
  ScopedFontSize f(nullptr, factor);
  return ImGui::GetTextLineHeight();
}

}  // namespace

// Each length is rounded to whole pixels by itself, so sums can differ from the scaled sum: at
// 1.25, Px(2) twice is 6 but Px(4) is 5. Layouts that must line up should add the same rounded
// parts.
float Px(float n, float scale) { return std::round(n * (scale > 0 ? scale : 1.0f)); }

// The number is cast without a check, so it must be a valid ThemeRole.
ImU32 Role(int role) { return ThemeU32(static_cast<ThemeRole>(role)); }

// The factor multiplies the theme colour's own alpha and does not replace it: 0.5 on a colour at
// 0.5 gives 0.25.
ImU32 RoleA(int role, float alpha_factor) {
  ImVec4 c = ThemeVec4(static_cast<ThemeRole>(role));
  c.w *= alpha_factor;
  return ImGui::ColorConvertFloat4ToU32(c);
}

// A null font means the current one. If there is no usable font nothing is pushed, and the
// destructor then does nothing either.
ScopedFontSize::ScopedFontSize(ImFont* font, float factor) {
  if (!font) font = ImGui::GetFont();
  if (!font || font->FontSize <= 0) return;
  // Only the outermost scope records the base. A scope of 0.8 opened inside one of 0.85 therefore
  // asks for 0.8 of the base, not 0.68.
  if (g_font_depth == 0) g_base_font_size = ImGui::GetFontSize();
  const float global = ImGui::GetIO().FontGlobalScale > 0 ? ImGui::GetIO().FontGlobalScale : 1.0f;
  old_scale_ = font->Scale;
  // ImGui multiplies the font's own size by its scale and the global scale, so both are divided
  // out here. With a base of 16, a factor of 0.85, a font of 20 and a global scale of 1, the scale
  // is 0.68 and the size 13.6.
  font->Scale = factor * g_base_font_size / (global * font->FontSize);
  ImGui::PushFont(font);
  // Only the push reads the scale; the font keeps its own for everyone else.
  font->Scale = old_scale_;
  pushed_ = true;
  ++g_font_depth;
}

ScopedFontSize::~ScopedFontSize() {
  // A scope that pushed nothing must not pop, or it would take away a font somebody else pushed.
  if (!pushed_) return;
  --g_font_depth;
  ImGui::PopFont();
}

// Inside a scope the current size is already a fraction, so the recorded base is used instead. A
// base of 20 at a global scale of 1.25 gives 16.
float UnscaledFontSize() {
  const float base = g_font_depth > 0 ? g_base_font_size : ImGui::GetFontSize();
  const float global = ImGui::GetIO().FontGlobalScale;
  return global > 0 ? base / global : base;
}

// Measures with the current font, so it has to be called under the font the text will be drawn in.
// If even the dots do not fit, the result is still "...", which is then wider than the limit.
std::string ClippedText(const std::string& text, float max_width) {
  if (ImGui::CalcTextSize(text.c_str()).x <= max_width) return text;
  const float dots = ImGui::CalcTextSize("...").x;
  std::string copy = text;
  while (!copy.empty() && ImGui::CalcTextSize(copy.c_str()).x + dots > max_width) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so that a whole character goes at once.
    // For "a\xC3\xA9" the cut falls at 1, before the lead byte, and leaves "a".
    size_t at = copy.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(copy[at]) & 0xC0) == 0x80) --at;
    copy.resize(at);
  }
  return copy + "...";
}

// Shortens the text and sets no clip rectangle; a width of 0 still draws the dots for a text that
// is not empty.
void DrawTextClipped(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text, float max_width) {
  const std::string shown = ClippedText(text, max_width);
  dl->AddText(pos, colour, shown.c_str());
}

// The label also gives the ImGui id, and a part after "##" is not shown. The five colours pushed
// must match the count popped below.
bool PrimaryButton(const char* label, ImVec2 size, bool enabled) {
  ImGui::PushStyleColor(ImGuiCol_Button, Role(12));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, RoleA(12, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, Role(12));
  ImGui::PushStyleColor(ImGuiCol_Border, Role(12));
  ImGui::PushStyleColor(ImGuiCol_Text, Role(13));
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::Button(label, size);
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopStyleColor(5);
  return clicked && enabled;
}

// `selected` changes the colours alone; the click is reported either way, and the caller decides
// what it means.
bool SecondaryButton(const char* label, ImVec2 size, bool selected) {
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, Role(6));
  ImGui::PushStyleColor(ImGuiCol_Button, Role(selected ? 6 : 41));
  ImGui::PushStyleColor(ImGuiCol_Text, Role(selected ? 7 : 8));
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();
  return clicked;
}

bool SecondaryButton(const char* label, ImVec2 size) { return SecondaryButton(label, size, false); }

// Reports the click and leaves the closing to the caller. The id is fixed, so two crosses in one
// window need a different ImGui id scope around each.
bool CloseCross(float size, float scale) {
  const bool clicked = ImGui::InvisibleButton("##export_close", ImVec2(size, size));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) dl->AddRectFilled(a, b, Role(3), Px(8, scale));
  const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
  const float h = Px(6, scale), t = std::max(1.0f, 1.5f * (scale > 0 ? scale : 1.0f));
  dl->AddLine(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), Role(9), t);
  dl->AddLine(ImVec2(c.x - h, c.y + h), ImVec2(c.x + h, c.y - h), Role(9), t);
  return clicked;
}

// A normal text item, so the field that follows lands on the line below it.
void FieldLabel(const char* text) {
  ScopedFontSize f(nullptr, 0.8f);
  ImGui::PushStyleColor(ImGuiCol_Text, Role(8));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void MonoLine(ImFont* font, const std::string& text, int role) {
  ScopedFontSize f(font, 0.8f);
  const float avail = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  DrawTextClipped(ImGui::GetWindowDrawList(), pos, Role(role), text, avail);
  // Reserves no more than the available width, so a long text does not widen the window's content.
  ImGui::Dummy(ImVec2(std::min(ImGui::CalcTextSize(text.c_str()).x, avail), ImGui::GetTextLineHeight()));
}

void SectionRule(float scale) {
  ImGui::Dummy(ImVec2(0, Px(4, scale)));
  // Read after the first spacer, so the rule lies below it. The line takes no room in the layout;
  // the two spacers do.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + w, p.y), Role(5), std::max(1.0f, scale > 0 ? scale : 1.0f));
  ImGui::Dummy(ImVec2(0, Px(6, scale)));
}

void PushFieldLook(float height, float scale) {
  // ImGui makes a frame as high as the font plus twice the padding, so the wanted height is
  // reached through the padding. The field's font must be pushed first: 36 with a font of 13.6
  // gives a padding of 11. A font taller than the field gives 0.
  const float pad_y = std::max(0.0f, std::floor((height - ImGui::GetFontSize()) / 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(Px(12, scale), pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Px(8, scale));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, Role(3));
  ImGui::PushStyleColor(ImGuiCol_Border, Role(6));
}

// The counts mirror PushFieldLook, two colours and three variables; change both together.
void PopFieldLook() {
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

// The whole row takes the click, not just the switch. A null `value` is drawn as off and a click
// is still returned; `rect` and `hint` may be null as well.
bool ToggleRow(const char* id, const char* title, const char* hint, bool* value, float width, float scale,
               ExportUiRect* rect, bool enabled) {
  const float tw = Px(34, scale), th = Px(20, scale);
  const float t = TextHeightAt(0.85f), n = TextHeightAt(0.78f);
  const float h = std::max(t + n, th);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, width), h));
  if (!enabled) ImGui::EndDisabled();
  clicked = clicked && enabled;
  if (clicked && value) *value = !*value;
  if (rect) *rect = ToRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  // Read after the flip, so the switch shows its new state in the same frame.
  const bool on = value && *value;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The switch and the two text lines are each centred in the row. With lines of 16 and 14 at
  // scale 1 the row is 30 high and the switch starts 5 down.
  const ImVec2 ta(top.x, top.y + std::round((h - th) / 2));
  dl->AddRectFilled(ta, ImVec2(ta.x + tw, ta.y + th), Role(!enabled ? 4 : on ? 11 : 6), th / 2);
  const float radius = th / 2 - Px(2, scale);
  const float inset = Px(2, scale) + radius;
  const ImVec2 knob(on ? ta.x + tw - inset : ta.x + inset, ta.y + th / 2);
  dl->AddCircleFilled(knob, radius, Role(!enabled ? 10 : on ? 13 : 9));
  const float gap = Px(10, scale);
  const float text_x = top.x + tw + gap;
  const float text_w = std::max(0.0f, width - tw - gap);
  const float text_y = top.y + std::round((h - t - n) / 2);
  {
    ScopedFontSize f(nullptr, 0.85f);
    DrawTextClipped(dl, ImVec2(text_x, text_y), Role(enabled ? 7 : 10), title, text_w);
  }
  {
    ScopedFontSize f(nullptr, 0.78f);
    DrawTextClipped(dl, ImVec2(text_x, text_y + t), Role(enabled ? 9 : 10), hint ? hint : "", text_w);
  }
  return clicked;
}

// After true the caller must submit its rows and call ImGui::EndCombo; after false it must not.
bool BeginRowList(const char* label, const char* id, const char* preview, float width, float scale, bool enabled,
                  ExportUiRect* rect) {
  FieldLabel(label);
  bool open = false;
  {
    ScopedFontSize f(nullptr, 0.85f);
    PushFieldLook(Px(36, scale), scale);
    ImGui::SetNextItemWidth(width);
    if (!enabled) ImGui::BeginDisabled();
    open = ImGui::BeginCombo(id, preview, ImGuiComboFlags_HeightLarge);
    if (!enabled) ImGui::EndDisabled();
    if (rect) *rect = ToRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    PopFieldLook();
  }
  // A list that was already open when the field became disabled can still report open. The caller
  // is told false and will not end it, so it is ended here.
  if (open && !enabled) {
    ImGui::EndCombo();
    return false;
  }
  return open;
}

// Reports the click; opening a menu is up to the caller.
bool MenuField(const char* id, const std::string& text, float width, float scale, bool enabled, ExportUiRect* rect) {
  ScopedFontSize f(nullptr, 0.8f);
  const float h = ImGui::GetTextLineHeight() + Px(14, scale);
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, width), h)) && enabled;
  if (!enabled) ImGui::EndDisabled();
  const bool hovered = enabled && ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  if (rect) *rect = ToRect(a, b);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, Role(hovered ? 2 : 3), Px(7, scale));
  dl->AddRect(a, b, Role(4), Px(7, scale), 0, std::max(1.0f, scale > 0 ? scale : 1.0f));
  // Of the 28, 10 are the left margin and 18 are kept for the arrow, which spans from 16 to 8
  // before the right edge at scale 1.
  DrawTextClipped(dl, ImVec2(a.x + Px(10, scale), a.y + Px(7, scale)), Role(enabled ? 9 : 10), text,
                  width - Px(28, scale));
  const float c = Px(8, scale);
  const float x = b.x - Px(12, scale), y = a.y + h / 2;
  const ImVec2 pts[3] = {ImVec2(x - c / 2, y - c / 4), ImVec2(x, y + c / 4), ImVec2(x + c / 2, y - c / 4)};
  dl->AddPolyline(pts, 3, Role(9), 0, std::max(1.0f, 1.6f * (scale > 0 ? scale : 1.0f)));
  return clicked;
}

// Returns the index clicked in this frame or -1, and leaves storing the selection to the caller.
// No labels draw nothing. `rects` is appended to, not cleared.
int Segmented(const char* id, const std::vector<std::string>& labels, int selected, float scale, float width,
              float height, std::vector<ExportUiRect>* rects, const std::vector<bool>* disabled) {
  const int n = static_cast<int>(labels.size());
  if (n == 0) return -1;
  const float p = Px(3, scale), g = Px(4, scale);
  std::vector<float> widths(static_cast<size_t>(n));
  float total = 0;
  if (width > 0) {
    // A given width is split evenly after the outer padding and the gaps: 300 with three labels
    // gives (300 - 6 - 8) / 3 = 95.33 each.
    for (float& w : widths) w = (width - 2 * p - (n - 1) * g) / n;
    total = width;
  } else {
    total = 2 * p + (n - 1) * g;
    for (int i = 0; i < n; ++i) {
      // Without a given width each segment fits its label plus 24. The last argument leaves out
      // any part after "##", which is not drawn.
      widths[static_cast<size_t>(i)] = ImGui::CalcTextSize(labels[static_cast<size_t>(i)].c_str(), nullptr, true).x +
                                       Px(24, scale);
      total += widths[static_cast<size_t>(i)];
    }
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float s1 = std::max(1.0f, scale > 0 ? scale : 1.0f);
  dl->AddRectFilled(origin, ImVec2(origin.x + total, origin.y + height + 2 * p), Role(3), Px(9, scale));
  dl->AddRect(origin, ImVec2(origin.x + total, origin.y + height + 2 * p), Role(4), Px(9, scale), 0, s1);
  ImGui::PushID(id);
  int clicked = -1;
  float x = origin.x + p;
  for (int i = 0; i < n; ++i) {
    const std::string& label = labels[static_cast<size_t>(i)];
    // The list may be shorter than the labels; segments past its end count as enabled.
    const bool off = disabled && static_cast<size_t>(i) < disabled->size() && (*disabled)[static_cast<size_t>(i)];
    // Both edges are rounded from the exact running x, so fractions do not add up. In the example
    // above, from origin 0, the segments cover 3 to 98, 102 to 198 and 202 to 297.
    const float x0 = std::round(x), x1 = std::round(x + widths[static_cast<size_t>(i)]);
    ImGui::SetCursorScreenPos(ImVec2(x0, origin.y + p));
    if (off) ImGui::BeginDisabled();
    // The label serves as the id within the pushed one, so labels in one control must differ.
    if (ImGui::InvisibleButton(label.c_str(), ImVec2(std::max(1.0f, x1 - x0), height)) && !off) clicked = i;
    if (off) ImGui::EndDisabled();
    const bool hovered = !off && ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    if (rects) rects->push_back(ToRect(a, b));
    if (i == selected) dl->AddRectFilled(a, b, Role(6), Px(6, scale));
    else if (hovered) dl->AddRectFilled(a, b, Role(2), Px(6, scale));
    const char* end = ImGui::FindRenderedTextEnd(label.c_str());
    const ImVec2 ts = ImGui::CalcTextSize(label.c_str(), end);
    const ImVec2 tp(std::round(a.x + (b.x - a.x - ts.x) / 2), std::round(a.y + (b.y - a.y - ts.y) / 2));
    dl->AddText(tp, Role(off ? 10 : i == selected ? 7 : 8), label.c_str(), end);
    x += widths[static_cast<size_t>(i)] + g;
  }
  ImGui::PopID();
  // The segments moved the cursor by hand. Going back and reserving the whole area makes the
  // control count as one item, with the next one below it.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(total, height + 2 * p));
  return clicked;
}

// A null `open` draws the closed arrow and ignores clicks. The flip comes before the arrow is
// chosen, so it turns in the same frame.
void FoldingRow(const char* id, const char* title, bool* open, float scale) {
  ScopedFontSize f(nullptr, 0.85f);
  const ImVec2 ts = ImGui::CalcTextSize(title);
  const float h = std::max(Px(24, scale), ts.y);
  if (ImGui::InvisibleButton(id, ImVec2(ts.x + Px(18, scale), h)) && open) *open = !*open;
  const ImU32 col = Role(ImGui::IsItemHovered() ? 7 : 8);
  const ImVec2 a = ImGui::GetItemRectMin();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float y = a.y + h / 2, t = std::max(1.0f, 1.6f * (scale > 0 ? scale : 1.0f));
  if (open && *open) {
    const float x = a.x + Px(6, scale), w = 1.2f * Px(6, scale);
    const ImVec2 pts[3] = {ImVec2(x - w / 2, y - w / 4), ImVec2(x, y + w / 4), ImVec2(x + w / 2, y - w / 4)};
    dl->AddPolyline(pts, 3, col, 0, t);
  } else {
    const float x = a.x + Px(4, scale), c = 0.6f * Px(6, scale);
    const ImVec2 pts[3] = {ImVec2(x, y - c), ImVec2(x + c, y), ImVec2(x, y + c)};
    dl->AddPolyline(pts, 3, col, 0, t);
  }
  dl->AddText(ImVec2(a.x + Px(18, scale), y - ts.y / 2), col, title);
}

// Call it straight after the item, since the next one submitted replaces the rectangle.
ExportUiRect ExportUiLastItemRect() { return ToRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// The caller must call ImGui::End whatever this returns. There is no title bar, so the caller has
// to offer its own way to close. The position is not saved between runs.
bool BeginExportWindow(const char* name, bool* open, float rounding, float scale) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Px(rounding, scale));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, std::max(scale > 0 ? scale : 1.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, Role(2));
  ImGui::PushStyleColor(ImGuiCol_Border, Role(6));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  const bool shown = ImGui::Begin(name, open, flags);
  // Begin has taken these values by now, so they are popped at once and do not reach the window's
  // content or its child windows.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  return shown;
}

// Call it within a frame, since ImGui refreshes the main viewport's work area in NewFrame. A scale
// of zero or less becomes 1.
ExportViewBasics CurrentExportViewBasics() {
  ExportViewBasics b;
  const float scale = g_dpi_scale.load();
  b.scale = scale > 0 ? scale : 1.0f;
  b.title_font = DefaultBrandLockupFonts().semibold;
  b.label_font = g_section_label_font;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  b.work_pos = vp->WorkPos;
  b.work_size = vp->WorkSize;
  return b;
}

}  // namespace ExportViewDetail
