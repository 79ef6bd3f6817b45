/*
 * Draws one set of watermark controls in two forms, a settings window and a Preferences page, and
 * writes each edit straight into the caller's PrefsValues, with a boolean telling that something
 * moved. Preset actions copy a look between that record and its preset list, and the selection,
 * the typed name and the last message live in the view state. While drawing, each control's
 * rectangle and value is gathered in a scratch record that is published whole at the end of the
 * form, and the status reply reads the published copy. The image path comes back from a native
 * dialog through a global that is collected in a later call.
 */
#include "app/prefs/prefs_watermark.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "export/viewport_watermark.h"
#include "ui/shell/theme_palette.h"

// The window's close button clears this through the pointer given to ImGui::Begin, and the draw
// function returns at once while it is false.
bool g_show_watermark_settings_window = false;

namespace {

// Zero, negative and NaN scales all fail the comparison and become 1, so sizes derived from it
// cannot collapse.
float S(float scale) { return scale > 0.0f ? scale : 1.0f; }
// A length in whole pixels: R(300, 1.5) is 450.
float R(float k, float s) { return std::round(k * S(s)); }

// The path the image dialog returned, applied on the next frame.
std::string g_chosen_watermark_image;

// The order is that of the fixed position number, 0 to 4, as WatermarkFixedPosOfCell returns it.
// Reordering the labels would change what a stored number means.
const char* const kFivePositionLabels[5] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right", "Center"};

// What one form drew on its last frame, for the status reply.
struct WatermarkUi {
  // -1 means the form has not been drawn yet.
  int frame = -1;
  // Filled for the dialog alone, after its controls are published; the page leaves it untouched.
  SessionUiRect window;
  struct Row {
    SessionUiRect rect;
    bool enabled = true;
    // Null stands for a control without a value, such as a button, and is left out of the reply.
    nlohmann::json value;
  };
  // Keyed by label, so two controls of one form must not share a label or the later replaces the
  // earlier.
  std::map<std::string, Row> rows;
  // Filled when the page draws its position grid; otherwise the entries stay undrawn and the reply
  // skips them.
  SessionUiRect cells[9];
  std::map<std::string, SessionUiRect> combo_items;  // "<combo>/<item>" while a list is open
};
// The form being drawn now. Keeping it apart from the published copies means a status reply does
// not see a half-filled form.
WatermarkUi g_ui_now;
WatermarkUi g_ui_last[2];  // dialog, page

// The width SetWidth gave the next field: the recorded rectangle keeps to
// the field, so a click on its middle does not land on the label beside it.
float g_field_width = 0.0f;

// Reads the flag that BeginDisabled pushes, not the last item's own state, so it has to be called
// before the matching EndDisabled.
bool ItemEnabled() { return (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

// Call it right after the control, inside any disabled block around it: both the rectangle and the
// enabled state are taken from ImGui's current state.
void Record(const char* label, nlohmann::json value = nullptr) {
  WatermarkUi::Row row;
  SessionUiLastItemRect(row.rect);
  row.enabled = ItemEnabled();
  row.value = std::move(value);
  // ImGui's item rectangle includes the label. With x0 at 100, a field width of 300 and a label
  // ending at 480, x1 becomes 400.
  if (g_field_width > 0.0f) row.rect.x1 = std::min(row.rect.x1, row.rect.x0 + g_field_width);
  // Used up here, so that a following button or checkbox, which has no SetWidth call, is not
  // trimmed to this width.
  g_field_width = 0.0f;
  g_ui_now.rows[label] = row;
}

// A combo of fixed items with each open item's rectangle recorded; true when
// one was chosen.
bool Combo(const char* label, int* current, const char* const* items, int count, const char* preview_override = nullptr,
           bool override_preview = false) {
  // An index outside the list previews as blank instead of reading past the array. The override
  // lets a caller supply the preview for such a value itself.
  const char* preview = override_preview ? preview_override
                                         : (*current >= 0 && *current < count ? items[*current] : "");
  bool chosen = false;
  if (ImGui::BeginCombo(label, preview ? preview : "")) {
    for (int i = 0; i < count; ++i) {
      ImGui::PushID(i);
      // Picking the item that is already selected closes the list but does not count as a change,
      // so it returns false.
      if (ImGui::Selectable(items[i], *current == i) && *current != i) {
        *current = i;
        chosen = true;
      }
      SessionUiRect r;
      SessionUiLastItemRect(r);
      g_ui_now.combo_items[std::string(label) + "/" + items[i]] = r;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

// Works on the last item. The flag lets a greyed control still explain itself.
void Tooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Takes 60% of the room left, kept between 120 and 300 scaled pixels. At scale 1, 400 available
// gives 240, 600 gives 300 and 150 gives 120. The width is also remembered for the next Record, so
// the two calls belong around one field.
void SetWidth(float s) {
  g_field_width = std::min(R(300, s), std::max(R(120, s), ImGui::GetContentRegionAvail().x * 0.6f));
  ImGui::SetNextItemWidth(g_field_width);
}

// Cuts the text to size - 1 bytes and always ends it with a zero. The size must be at least 1,
// since size - 1 is unsigned and would wrap at 0.
void Copy(char* buffer, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Turns the view's row number into a name, or an empty string when nothing is selected or the row
// no longer exists. The actions below look presets up by this name.
std::string ChosenName(const PrefsViewState& view, const PrefsValues& v) {
  if (view.preset_index < 0 || view.preset_index >= static_cast<int>(v.watermark_presets.size())) return {};
  return v.watermark_presets[static_cast<std::size_t>(view.preset_index)].name;
}

}  // namespace

// The position in the list is the stored mode, and the form passes a count of 3 and tests for 0
// and 2, so a new mode needs changes there too.
const std::vector<const char*>& WatermarkPosModeLabels() {
  static const std::vector<const char*> labels = {"Fixed Position", "Dynamic Random (Floating)", "Tiled (diagonal)"};
  return labels;
}

// Cells are numbered row by row from the top left. The four corners and the centre have a fixed
// position number, so cell 6, bottom left, gives 2. The cells at the middle of an edge give -1,
// and callers then keep the previous fixed position.
int WatermarkFixedPosOfCell(int cell) {
  switch (cell) {
    case 0: return 0;
    case 2: return 1;
    case 4: return 4;
    case 6: return 2;
    case 8: return 3;
    default: return -1;
  }
}

// Finiteness is tested first because clamp would let NaN through. 120 becomes 90, and NaN falls
// back to -30, the default in PrefsValues.
float WatermarkTileAngleClamped(float degrees) {
  return std::isfinite(degrees) ? std::clamp(degrees, -90.0f, 90.0f) : -30.0f;
}

// Same scheme as the angle: 0.2 becomes 0.5, and a non-finite value becomes the default of 2.
float WatermarkTileSpacingClamped(float spacing) {
  return std::isfinite(spacing) ? std::clamp(spacing, 0.5f, 8.0f) : 2.0f;
}

// Gathers what a preset stores. The on/off switch and the fixed position number are left out:
// applying a preset does not turn the overlay on or off, and the number is derived from the cell.
// A new look field must be added here and in WatermarkLookInto, or presets would drop it.
WatermarkLook WatermarkLookOf(const PrefsValues& v) {
  WatermarkLook l;
  l.type = v.watermark_type;
  l.source = v.watermark_source;
  l.show_name = v.watermark_show_name;
  l.show_email = v.watermark_show_email;
  l.show_ip = v.watermark_show_ip;
  l.show_time = v.watermark_show_time;
  l.custom_text = v.watermark_custom_text;
  l.image_path = v.watermark_image_path;
  l.pos_mode = v.watermark_pos_mode;
  l.cell = v.watermark_cell;
  l.scale = v.watermark_scale;
  l.opacity = v.watermark_opacity;
  l.tile_angle = v.watermark_tile_angle;
  l.tile_spacing = v.watermark_tile_spacing;
  l.legibility = v.watermark_legibility;
  return l;
}

// The reverse copy. It leaves watermark_fixed_pos alone, so the caller has to bring that in line
// with the new cell.
void WatermarkLookInto(const WatermarkLook& l, PrefsValues& v) {
  v.watermark_type = l.type;
  v.watermark_source = l.source;
  v.watermark_show_name = l.show_name;
  v.watermark_show_email = l.show_email;
  v.watermark_show_ip = l.show_ip;
  v.watermark_show_time = l.show_time;
  v.watermark_custom_text = l.custom_text;
  v.watermark_image_path = l.image_path;
  v.watermark_pos_mode = l.pos_mode;
  v.watermark_cell = l.cell;
  v.watermark_scale = l.scale;
  v.watermark_opacity = l.opacity;
  v.watermark_tile_angle = l.tile_angle;
  v.watermark_tile_spacing = l.tile_spacing;
  v.watermark_legibility = l.legibility;
}

// Texts for the results of AddWatermarkPreset. SaveNew treats 0 as success and any other code as
// failure; an unknown code gives an empty text, which the form does not show.
const char* WatermarkPresetAddMessage(int result) {
  switch (result) {
    case 0: return "Saved.";
    case 1: return "Type a name first.";
    case 2: return "A preset already has that name.";
    case 3: return "Choose a preset first.";
    case 4: return "The list is full (32 presets).";
    default: return "";
  }
}

namespace WatermarkPresetActions {

// Replaces the current look with the preset's; edits not saved in a preset are overwritten.
// Returns false and changes nothing when no preset is chosen.
bool Apply(PrefsViewState& view, PrefsValues& v) {
  const int i = FindWatermarkPreset(v.watermark_presets, ChosenName(view, v));
  if (i < 0) return false;
  WatermarkLookInto(v.watermark_presets[static_cast<std::size_t>(i)].look, v);
  // A preset with cell 8 sets the fixed position to 3; one with cell 1 has no equivalent and
  // leaves the old number.
  const int fixed = WatermarkFixedPosOfCell(v.watermark_cell);
  if (fixed >= 0) v.watermark_fixed_pos = fixed;
  view.preset_message = "Applied.";
  return true;
}

// Overwrites the look but keeps the preset's name and place. It returns true because the preset
// list is itself part of the settings record, so the caller must treat this as a change.
bool Update(PrefsViewState& view, PrefsValues& v) {
  const int i = FindWatermarkPreset(v.watermark_presets, ChosenName(view, v));
  if (i < 0) {
    view.preset_message = "Choose a preset first.";
    return false;
  }
  v.watermark_presets[static_cast<std::size_t>(i)].look = WatermarkLookOf(v);
  view.preset_message = "Saved over.";
  return true;
}

bool Delete(PrefsViewState& view, PrefsValues& v) {
  const int i = FindWatermarkPreset(v.watermark_presets, ChosenName(view, v));
  if (i < 0) return false;
  v.watermark_presets.erase(v.watermark_presets.begin() + i);
  // Later rows move up by one, so keeping the number would silently select the neighbour: after
  // deleting row 1 of three, index 1 would be the former row 2.
  view.preset_index = -1;
  view.preset_message = "Deleted.";
  return true;
}

// On failure the typed name stays in the field for correction, and the message says why. On
// success the field is emptied and the new preset becomes the selected one.
bool SaveNew(PrefsViewState& view, PrefsValues& v) {
  const int result = AddWatermarkPreset(v.watermark_presets, view.preset_name_edit, WatermarkLookOf(v));
  view.preset_message = WatermarkPresetAddMessage(result);
  if (result != 0) return false;
  view.preset_name_edit[0] = '\0';
  // Relies on the new preset being added at the end of the list.
  view.preset_index = static_cast<int>(v.watermark_presets.size()) - 1;
  return true;
}

// Needs both a chosen preset and a usable name; each refusal leaves the list and the typed text as
// they were.
bool Rename(PrefsViewState& view, PrefsValues& v) {
  const int i = FindWatermarkPreset(v.watermark_presets, ChosenName(view, v));
  if (i < 0) {
    view.preset_message = "Choose a preset first.";
    return false;
  }
  // The name is put in its stored form first, so the empty and duplicate tests look at what would
  // really be saved.
  const std::string name = WatermarkPresetName(view.preset_name_edit);
  if (name.empty()) {
    view.preset_message = "Type a name first.";
    return false;
  }
  // Finding the preset itself is no clash, so giving it its own name again is accepted.
  const int other = FindWatermarkPreset(v.watermark_presets, name);
  if (other >= 0 && other != i) {
    view.preset_message = "A preset already has that name.";
    return false;
  }
  v.watermark_presets[static_cast<std::size_t>(i)].name = name;
  view.preset_message = "Renamed.";
  view.preset_name_edit[0] = '\0';
  return true;
}

}  // namespace WatermarkPresetActions

// Returns the cell clicked in this frame, or -1. It does not move the selection; that is up to the
// caller. The rects argument may be null, otherwise it must have room for nine entries.
int DrawWatermarkCellGrid(const char* id, int selected, float scale, SessionUiRect* rects) {
  const float s = S(scale);
  // Three cells and four gaps make the side: at scale 1 that is 3 * 22 + 4 * 4 = 82 pixels, at 1.5
  // it is 3 * 33 + 4 * 6 = 123. Each part is rounded before adding, so the cells land evenly.
  const float c = std::round(22.0f * s), g = std::round(4.0f * s), B = 3 * c + 4 * g;
  const float thick = std::max(1.0f, std::round(s));
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(o, ImVec2(o.x + B, o.y + B), ThemeU32(ThemeRole::field_bg), std::round(10.0f * s));
  dl->AddRect(o, ImVec2(o.x + B, o.y + B), ThemeU32(ThemeRole::border), std::round(10.0f * s), 0, thick);
  int clicked = -1;
  for (int j = 0; j < 9; ++j) {
    // Column is j % 3 and row j / 3. At scale 1, cell 5 is in column 2, row 1, and starts 56
    // pixels right of and 30 below the origin.
    const ImVec2 a(o.x + g + static_cast<float>(j % 3) * (c + g), o.y + g + static_cast<float>(j / 3) * (c + g));
    const ImVec2 b(a.x + c, a.y + c);
    char item_id[160];
    // The caller's id is part of the name, so two grids in one window do not share buttons.
    std::snprintf(item_id, sizeof item_id, "##%s_cell%d", id, j);
    ImGui::SetCursorScreenPos(a);
    if (ImGui::InvisibleButton(item_id, ImVec2(c, c))) clicked = j;
    if (rects) SessionUiLastItemRect(rects[j]);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetTooltip("%s", WatermarkCellLabel(j));
    if (j == selected) {
      dl->AddRectFilled(a, b, ThemeU32(ThemeRole::accent), g);
    } else if (hovered) {
      dl->AddRectFilled(a, b, ThemeU32(ThemeRole::tool_bg_hover), g);
      dl->AddRect(a, b, ThemeU32(ThemeRole::border), g, 0, thick);
    } else {
      dl->AddRect(a, b, ThemeU32(ThemeRole::border), g, 0, thick);
    }
  }
  // Placing the buttons moved the cursor about. Going back and reserving the full square lets the
  // layout continue below it, and makes the whole grid the last item, which is what the caller
  // then records.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(B, B));
  return clicked;
}

// Returns true when a setting or the preset list changed. Browsing is only a request left in the
// output record. The page form keeps unusable controls visible but grey and offers the grid; the
// dialog hides them and offers two lists instead.
bool DrawWatermarkControls(PrefsViewState& view, PrefsValues& v, const PrefsModel& model, PrefsOutput& out,
                           bool page_form) {
  using PrefsViewDetail::Mark;
  const float s = S(model.dpi_scale);
  g_ui_now = WatermarkUi();
  bool changed = false;
  // Must run on every way out of the form, or the status reply would keep showing an older frame.
  auto publish = [&] {
    g_ui_now.frame = ImGui::GetFrameCount();
    g_ui_last[page_form ? 1 : 0] = std::move(g_ui_now);
    g_ui_now = WatermarkUi();
  };

  // 1-2. The switch; the dialog shows nothing else while it is off.
  if (ImGui::Checkbox("Enable Watermark Overlay", &v.show_watermark)) changed = true;
  Record("Enable Watermark Overlay", v.show_watermark);
  Mark(view, "Enable Watermark Overlay", s);
  ImGui::SameLine();
  ImGui::TextDisabled("(?)");
  Tooltip("Overlays the viewer's identity on the image: name, e-mail, IP and\ntime, a custom label, or a logo. Shown in "
          "and out of a\nreview session. Live viewport only -- exports are not marked.");
  // Leaves before BeginDisabled is called, so there is no disabled block to close here.
  if (!v.show_watermark && !page_form) {
    publish();
    return changed;
  }
  // Starts after the switch is drawn; otherwise a page with the overlay off could not turn it on
  // again.
  if (page_form) ImGui::BeginDisabled(!v.show_watermark);

  // 3-5. What is drawn.
  ImGui::Separator();
  static const char* const kTypes[2] = {"Text Watermark", "Image Logo Watermark"};
  SetWidth(s);
  if (Combo("Watermark Type", &v.watermark_type, kTypes, 2)) changed = true;
  Record("Watermark Type", v.watermark_type);
  Mark(view, "Watermark Type", s);
  if (v.watermark_type == 1) {
    ImGui::TextUnformatted("Watermark Image Path:");
    ImGui::TextWrapped("%s", v.watermark_image_path.empty() ? "(No image loaded)" : v.watermark_image_path.c_str());
    // No path is known yet, so this does not count as a change.
    if (ImGui::Button("Browse...")) out.browse_watermark_image = true;
    Record("Browse...");
    Mark(view, "Browse...", s);
    ImGui::SameLine();
    if (ImGui::Button("Clear") && !v.watermark_image_path.empty()) {
      v.watermark_image_path.clear();
      changed = true;
    }
    Record("Clear");
    Mark(view, "Clear", s);
  } else {
    static const char* const kSources[2] = {"User Info", "Custom Text"};
    SetWidth(s);
    if (Combo("Content Source", &v.watermark_source, kSources, 2)) changed = true;
    Record("Content Source", v.watermark_source);
    Mark(view, "Content Source", s);
    if (v.watermark_source == 1) {
      // The edit buffer is reloaded when the setting differs from the text last put in it, for
      // example after a preset with another label was applied. Without this the field would go on
      // showing the old text.
      if (v.watermark_custom_text != view.watermark_text_shown) {
        Copy(view.watermark_text_edit, sizeof view.watermark_text_edit, v.watermark_custom_text);
        view.watermark_text_shown = v.watermark_custom_text;
      }
      SetWidth(s);
      if (ImGui::InputText("Custom Label", view.watermark_text_edit, sizeof view.watermark_text_edit)) {
        v.watermark_custom_text = view.watermark_text_edit;
        // Keeps the two in step while typing, so the next frame does not reload the buffer under
        // the cursor.
        view.watermark_text_shown = v.watermark_custom_text;
        changed = true;
      }
      Record("Custom Label", v.watermark_custom_text);
      Mark(view, "Custom Label", s);
    } else {
      ImGui::Indent(15.0f);
      struct Flag {
        const char* label;
        bool* value;
      } const flags[] = {{"Show Name", &v.watermark_show_name},
                         {"Show E-mail", &v.watermark_show_email},
                         {"Show IP Address", &v.watermark_show_ip},
                         {"Show Date/Time", &v.watermark_show_time}};
      for (const Flag& f : flags) {
        if (ImGui::Checkbox(f.label, f.value)) changed = true;
        Record(f.label, *f.value);
        Mark(view, f.label, s);
      }
      ImGui::Unindent(15.0f);
    }
  }

  // 6-7. Where it sits.
  ImGui::Separator();
  SetWidth(s);
  if (Combo("Position Mode", &v.watermark_pos_mode, WatermarkPosModeLabels().data(), 3)) changed = true;
  Record("Position Mode", v.watermark_pos_mode);
  Mark(view, "Position Mode", s);
  // Shared because the two sliders come at a different place in each branch below. Each branch
  // must call it exactly once, as the controls' ids and recorded rows are tied to their labels.
  auto size_rows = [&] {
    SetWidth(s);
    if (ImGui::SliderFloat("Scale", &v.watermark_scale, 0.5f, 10.0f, "%.1fx", ImGuiSliderFlags_Logarithmic))
      changed = true;
    Record("Scale", v.watermark_scale);
    Mark(view, "Scale", s);
    SetWidth(s);
    if (ImGui::SliderFloat("Opacity", &v.watermark_opacity, 0.05f, 1.0f, "%.2f")) changed = true;
    Record("Opacity", v.watermark_opacity);
    Mark(view, "Opacity", s);
    ImGui::Separator();
  };
  if (v.watermark_pos_mode != 0) {
    size_rows();
  } else if (!page_form) {
    // For a cell at the middle of an edge this is -1: the list shows a blank preview, and any of
    // the five choices then counts as a change.
    int five = WatermarkFixedPosOfCell(v.watermark_cell);
    SetWidth(s);
    if (Combo("Fixed Position", &five, kFivePositionLabels, 5, five >= 0 ? kFivePositionLabels[five] : "", true)) {
      // The cell and the older number describe one position, so both are written together.
      v.watermark_fixed_pos = five;
      v.watermark_cell = WatermarkCellFromLegacy(five);
      changed = true;
    }
    // Computed again from the cell, because the choice may just have moved it.
    Record("Fixed Position", WatermarkFixedPosOfCell(v.watermark_cell));
    Mark(view, "Fixed Position", s);
    size_rows();
    const char* cells[9];
    for (int j = 0; j < 9; ++j) cells[j] = WatermarkCellLabel(j);
    // Edits the same cell as the list above, with all nine places. Choosing a middle-edge cell
    // leaves the fixed position number at its last value.
    int cell = v.watermark_cell;
    SetWidth(s);
    if (Combo("Grid Position", &cell, cells, 9, cell >= 0 && cell <= 8 ? cells[cell] : "", true)) {
      v.watermark_cell = cell;
      const int fixed = WatermarkFixedPosOfCell(cell);
      if (fixed >= 0) v.watermark_fixed_pos = fixed;
      changed = true;
    }
    Record("Grid Position", v.watermark_cell);
  } else {
    ImGui::TextUnformatted("Fixed Position");
    // The current cell may be clicked again; the test further down ignores that.
    const int cell = DrawWatermarkCellGrid("wm_page", v.watermark_cell, s, g_ui_now.cells);
    Record("Fixed Position", v.watermark_cell);
    Mark(view, "Fixed Position", s);
    if (cell >= 0 && cell != v.watermark_cell) {
      v.watermark_cell = cell;
      const int fixed = WatermarkFixedPosOfCell(cell);
      if (fixed >= 0) v.watermark_fixed_pos = fixed;
      changed = true;
    }
    size_rows();
  }

  // 8. Tiles.
  const bool tiled = v.watermark_pos_mode == 2;
  if (tiled || page_form) {
    if (!tiled) ImGui::BeginDisabled();
    SetWidth(s);
    if (ImGui::SliderFloat("Tile Angle", &v.watermark_tile_angle, -90.0f, 90.0f, "%.0f deg")) {
      // The slider's limits hold for dragging, but a number typed after Ctrl+click can pass them:
      // 120 is brought back to 90.
      v.watermark_tile_angle = WatermarkTileAngleClamped(v.watermark_tile_angle);
      changed = true;
    }
    Record("Tile Angle", v.watermark_tile_angle);
    Mark(view, "Tile Angle", s);
    SetWidth(s);
    if (ImGui::SliderFloat("Tile Spacing", &v.watermark_tile_spacing, 0.5f, 8.0f, "%.1f")) {
      v.watermark_tile_spacing = WatermarkTileSpacingClamped(v.watermark_tile_spacing);
      changed = true;
    }
    Record("Tile Spacing", v.watermark_tile_spacing);
    Mark(view, "Tile Spacing", s);
    if (!tiled) ImGui::EndDisabled();
  }

  // 9. Legibility of text.
  const bool text = v.watermark_type == 0;
  // Legibility applies to text, so with an image the dialog drops the row and the page greys it.
  if (text || page_form) {
    if (!text) ImGui::BeginDisabled();
    static const char* const kLegibility[3] = {"Off", "Outline", "Shadow"};
    SetWidth(s);
    if (Combo("Legibility", &v.watermark_legibility, kLegibility, 3)) changed = true;
    Record("Legibility", v.watermark_legibility);
    Mark(view, "Legibility", s);
    Tooltip("Off: the text alone. Outline: a thin dark edge. Shadow: the light shadow (the default).");
    if (!text) ImGui::EndDisabled();
  }

  // 10-16. Presets.
  ImGui::Separator();
  // The list can have become shorter since the last frame. This has to come before the selection
  // decides which buttons are enabled.
  if (view.preset_index >= static_cast<int>(v.watermark_presets.size())) view.preset_index = -1;
  // A copy, so the preview text stays valid whatever happens to the list.
  const std::string chosen = ChosenName(view, v);
  const char* preview = !chosen.empty()              ? chosen.c_str()
                        : v.watermark_presets.empty() ? "(none saved)"
                                                      : "(choose a preset)";
  SetWidth(s);
  if (ImGui::BeginCombo("Presets", preview)) {
    for (std::size_t i = 0; i < v.watermark_presets.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // Choosing a row only selects it. The settings do not change until Apply Preset is pressed,
      // so nothing is reported here.
      if (ImGui::Selectable(v.watermark_presets[i].name.c_str(), view.preset_index == static_cast<int>(i)))
        view.preset_index = static_cast<int>(i);
      SessionUiRect r;
      SessionUiLastItemRect(r);
      g_ui_now.combo_items["Presets/" + v.watermark_presets[i].name] = r;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  Record("Presets", preview);
  Mark(view, "Presets", s);
  // Held in a variable because Delete Preset can clear the selection between BeginDisabled and
  // EndDisabled; testing the index again would unbalance the pair.
  const bool none = view.preset_index < 0;
  if (none) ImGui::BeginDisabled();
  // The action stands left of the || on purpose: with the operands swapped, it would be skipped
  // whenever an earlier control had already changed something.
  if (ImGui::Button("Apply Preset")) changed = WatermarkPresetActions::Apply(view, v) || changed;
  Record("Apply Preset");
  Mark(view, "Apply Preset", s);
  ImGui::SameLine();
  if (ImGui::Button("Update Preset")) changed = WatermarkPresetActions::Update(view, v) || changed;
  Tooltip("Saves the settings above over the chosen preset.");
  Record("Update Preset");
  Mark(view, "Update Preset", s);
  ImGui::SameLine();
  if (ImGui::Button("Delete Preset")) changed = WatermarkPresetActions::Delete(view, v) || changed;
  Record("Delete Preset");
  Mark(view, "Delete Preset", s);
  if (none) ImGui::EndDisabled();
  SetWidth(s);
  // Input for Save as New Preset and Rename Preset, not a setting, so typing here is not a change.
  ImGui::InputTextWithHint("Preset Name", "Client, Internal...", view.preset_name_edit, sizeof view.preset_name_edit);
  Record("Preset Name", std::string(view.preset_name_edit));
  Mark(view, "Preset Name", s);
  if (ImGui::Button("Save as New Preset")) changed = WatermarkPresetActions::SaveNew(view, v) || changed;
  Record("Save as New Preset");
  Mark(view, "Save as New Preset", s);
  ImGui::SameLine();
  // Tested afresh, since the buttons above may have moved the selection: saving a first preset
  // enables Rename Preset in the same frame.
  const bool none_now = view.preset_index < 0;
  if (none_now) ImGui::BeginDisabled();
  if (ImGui::Button("Rename Preset")) changed = WatermarkPresetActions::Rename(view, v) || changed;
  Record("Rename Preset");
  Mark(view, "Rename Preset", s);
  if (none_now) ImGui::EndDisabled();
  if (!view.preset_message.empty()) ImGui::TextDisabled("%s", view.preset_message.c_str());

  if (page_form) ImGui::EndDisabled();
  publish();
  return changed;
}

namespace PrefsViewDetail {

// The flag is only ever set here, so a change already noted in the output record is kept.
void PageWatermark(Page& p) {
  BeginCard(p, "##card_watermark", "Watermark Overlay");
  Hint("The same controls as the Watermark Settings window.");
  RowGap(p.scale);
  if (DrawWatermarkControls(*p.view, *p.values, *p.model, *p.out, true)) p.out->changed = true;
  EndCard();
}

}  // namespace PrefsViewDetail

void DrawWatermarkSettingsWindow(PrefsViewState& view, PrefsValues& values, const PrefsModel& model,
                                 PrefsOutput& out) {
  if (!g_show_watermark_settings_window) return;
  ImGui::SetNextWindowSize(ImVec2(340, 320), ImGuiCond_FirstUseEver);
  const bool shown = ImGui::Begin("Watermark Settings", &g_show_watermark_settings_window,
                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
  // Begin returns false when nothing of the window is visible. End is still called, as ImGui
  // requires it for each Begin.
  if (shown) {
    ImGui::TextUnformatted("Configure Watermark Options");
    ImGui::Separator();
    if (DrawWatermarkControls(view, values, model, out, false)) out.changed = true;
    const ImVec2 a = ImGui::GetWindowPos();
    // Comes after the controls, because publishing replaces the whole record and would wipe a
    // rectangle stored earlier.
    g_ui_last[0].window = {a.x, a.y, a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight(), true};
  }
  ImGui::End();
}

void StartWatermarkImageDialog() {
  NativeDialogRequest request;
  request.name = "Select Watermark Image";
  request.kind = NativeDialogKind::Open;
  request.filters = {{"Image Files (*.png *.jpg *.jpeg *.bmp)", "*.png *.jpg *.jpeg *.bmp"}, {"All Files", "*"}};
  StartNativeDialog(request, [](std::vector<std::string> paths) {
    // An empty list, as when nothing was picked, leaves an earlier path waiting and the settings
    // untouched.
    if (!paths.empty()) g_chosen_watermark_image = paths.front();
  });
}

// Hands a chosen path over once: it is cleared here, so the next call returns false until another
// image is picked. True tells the caller that the values changed.
bool TakeChosenWatermarkImage(PrefsValues& values) {
  if (g_chosen_watermark_image.empty()) return false;
  values.watermark_image_path = g_chosen_watermark_image;
  g_chosen_watermark_image.clear();
  LogMsg("[UI] Watermark image chosen");
  return true;
}

// Describes the last published frame of one form. When that is too old, the reply stops after the
// basic fields, so a caller does not get rectangles of controls that are gone.
nlohmann::json WatermarkControlsStatusJson(bool page_form) {
  const WatermarkUi& ui = g_ui_last[page_form ? 1 : 0];
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  // A form drawn in frame 100 still counts in frame 102 but not in 103. The margin covers a
  // question asked between two drawings.
  const bool recent = ui.frame >= 0 && now - ui.frame < 3;
  nlohmann::json r = {{"drawn", recent}, {"frame", ui.frame}};
  // Given even when the window has not been drawn lately, so open and drawn can differ.
  if (!page_form) r["open"] = g_show_watermark_settings_window;
  if (!recent) return r;
  auto rect = [](const SessionUiRect& x) { return nlohmann::json::array({x.x0, x.y0, x.x1, x.y1}); };
  if (!page_form) r["window"] = rect(ui.window);
  nlohmann::json rows = nlohmann::json::object();
  for (const auto& [label, row] : ui.rows) {
    nlohmann::json j = {{"rect", rect(row.rect)}, {"enabled", row.enabled}};
    if (!row.value.is_null()) j["value"] = row.value;
    rows[label] = j;
  }
  r["rows"] = rows;
  nlohmann::json cells = nlohmann::json::array();
  // Undrawn cells are skipped, so the array is empty for the dialog and in modes without the grid.
  for (const SessionUiRect& c : ui.cells)
    if (c.drawn) cells.push_back(rect(c));
  r["cells"] = cells;
  nlohmann::json items = nlohmann::json::object();
  for (const auto& [key, x] : ui.combo_items) items[key] = rect(x);
  r["combo_items"] = items;
  nlohmann::json names = nlohmann::json::array();
  // Unlike the rows, which are a snapshot of the drawn frame, the preset names, index and message
  // are read at the time of the call.
  for (const WatermarkPreset& p : g_watermark_presets) names.push_back(p.name);
  r["presets"] = names;
  r["preset_index"] = g_prefs_view.preset_index;
  r["preset_message"] = g_prefs_view.preset_message;
  return r;
}
