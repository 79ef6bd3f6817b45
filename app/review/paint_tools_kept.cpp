/*
 * Moves the drawing tools' settings between the brush globals that new strokes copy, the per-tool
 * slots in g_paint_tool_settings and the saved configuration. The slot logic works on a copy of
 * the brush, so callers here first pull the globals in with BrushFromGlobals and, where that logic
 * may change the brush, push the result out with BrushToGlobals. LoadPaintToolsAtStart registers
 * the writer through which later saves reach PaintToolSettingsForProfileNow; after it, the
 * per-frame observer follows the active tool and asks for those saves. Presets exchange the same
 * slots as a whole.
 */
#include "app/review/paint_tools_kept.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "app/core/singleshot.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_input.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_session.h"
#include "app/review/paint_state.h"
#include "app/review/paint_text.h"
#include "media/redraw.h"
#include "review/paint_bar_layout.h"
#include "ui/shell/theme_style.h"

using json = nlohmann::json;

PaintTools g_paint_tool_settings;
PenWidthFilter g_pen_width_filter;

namespace {

// The brush globals every new stroke copies are the bar's; the settings
// code works on its own copy, exchanged around each call.
void BrushFromGlobals() {
  PaintBrush& b = g_paint_tool_settings.brush;
  std::copy(g_paint_color, g_paint_color + 4, b.color);
  b.colorSet = g_paint_color_user_set;
  b.size = g_paint_size;
  b.opacity = g_paint_opacity;
  b.feather = g_paint_feather;
  g_paint_tool_settings.shapeType = g_shape_type;
}

// Whatever the settings code changed in its copy is lost unless this runs afterwards, as the next
// BrushFromGlobals overwrites the copy.
void BrushToGlobals() {
  const PaintBrush& b = g_paint_tool_settings.brush;
  std::copy(b.color, b.color + 4, g_paint_color);
  g_paint_color_user_set = b.colorSet;
  g_paint_size = b.size;
  g_paint_opacity = b.opacity;
  g_paint_feather = b.feather;
  g_shape_type = g_paint_tool_settings.shapeType;
}

// Parsed without exceptions; null when missing or unreadable.
json ReadJsonQuietly(const std::string& path) {
  // The error_code overload keeps a failed file query from throwing, and the `false` given to
  // parse turns broken JSON into a discarded value. Callers test is_object(), which rejects that
  // as well as null.
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return json();
  std::ifstream in(path, std::ios::binary);
  return json::parse(in, nullptr, false);
}

}  // namespace

void PaintToolStartColor(float out[4]) {
  if (PaintSessionSeat().Facts().active) {
    if (const auto c = PaintSessionSeat().LocalColour()) {
      out[0] = (*c)[0];
      out[1] = (*c)[1];
      out[2] = (*c)[2];
      out[3] = 1.0f;
      return;
    }
  }
  // The packed colour has 8 bits a channel; a channel of 51 becomes 51 / 255 = 0.2. The theme's
  // own alpha is left out.
  const ImU32 c = g_theme_paint_colours.annotation;
  out[0] = static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

void LoadPaintToolsAtStart() {
  const json& config = SessionConfigAtStart();
  json real_block;
  const std::string real = SingleShotRealConfigPath();
  if (!real.empty() && config.is_object()) {
    const json doc = ReadJsonQuietly(real);
    if (doc.is_object()) {
      const auto it = doc.find("paint_tools");
      if (it != doc.end() && !it->is_null()) real_block = *it;
    }
  }
  float start[4];
  PaintToolStartColor(start);
  BrushFromGlobals();
  LoadPaintToolSettings(g_paint_tool_settings, config, real_block, ActivePaintTool(), start);
  BrushToGlobals();
  RegisterSessionConfigWriter("paint_tools",
                              [](json& doc, std::int32_t) { doc["paint_tools"] = PaintToolSettingsForProfileNow(); });
}

void ObservePaintToolsFrame(double now, bool button_held) {
  const int tool = ActivePaintTool();
  const bool may_draw = PaintAllowedHere();
  float start[4];
  PaintToolStartColor(start);
  BrushFromGlobals();
  ObservePaintToolChange(g_paint_tool_settings, tool, may_draw);
  // The text being edited shows its own colour and size in the brush.
  PaintSelectedText selected;
  const PaintTextEdit& e = g_paint_text_edit;
  // Frame, index and type are all checked before the pointer is taken, as the strokes may have
  // changed since the edit began. It points into the annotation map and serves only the call
  // below.
  if (e.index >= 0) {
    const FrameAnnotationMap& frames = GetAnnotations(e.track);
    const auto it = frames.find(e.frame);
    if (it != frames.end() && e.index < static_cast<int>(it->second.strokes.size()) &&
        it->second.strokes[static_cast<std::size_t>(e.index)].type == 1)
      selected = {e.index, &it->second.strokes[static_cast<std::size_t>(e.index)]};
  }
  const PaintSaveDecision d =
      ObservePaintToolSettings(g_paint_tool_settings, tool, may_draw, start, selected, now, button_held);
  BrushToGlobals();
  // A negative wakeAt asks for no wake-up; otherwise a frame is requested for that time, so that a
  // delayed save also happens while nothing else redraws.
  if (d.wakeAt >= 0.0) RedrawLogic::WakeAt(d.wakeAt);
  if (d.save) SaveSessionConfigAuto();
}

void ApplyPaintBarPresetNow(const PaintBarPreset& preset) {
  PaintTools& t = g_paint_tool_settings;
  const int tool = preset.bar.tool > 3 ? 0 : static_cast<int>(preset.bar.tool);
  BrushFromGlobals();
  t.shapeType = preset.bar.shapeKind == 1 ? 1 : 0;
  // Has to run before ChoosePaintTool, since it is given the tool being left as well as the new
  // one.
  NotePaintToolChosen(ActivePaintTool(), tool);
  ChoosePaintTool(tool, false);
  ObservePaintToolChange(t, tool, PaintAllowedHere());
  // The slots are replaced after the tool change has been observed, so nothing that step writes to
  // them survives over the preset's values.
  for (int i = 0; i < kPaintToolSlots; ++i) t.settings.tools[i] = preset.bar.tools[i];
  t.settings.liveTool = tool;
  t.settings.showingStroke = false;
  t.settings.shownStroke = -1;
  if (preset.bar.eraserSizeSet) {
    t.memory.eraserSize = preset.bar.eraserSize;
    t.memory.eraserSizeKnown = true;
  }
  t.previousActiveTool = tool;
  // The brush follows the chosen tool's slot at once; a slot with no chosen colour takes the
  // current start colour, while colorSet stays false.
  const PaintToolSettings& slot = t.settings.tools[tool];
  t.brush.size = slot.size;
  t.brush.opacity = slot.opacity;
  t.brush.feather = slot.softness;
  t.brush.colorSet = slot.colorSet;
  if (slot.colorSet) std::copy(slot.color, slot.color + 4, t.brush.color);
  else PaintToolStartColor(t.brush.color);
  BrushToGlobals();
}

bool SavePaintBarPresetNow(const std::string& name) {
  const std::string kept_name = PaintBarPresetName(name);
  if (kept_name.empty()) return false;
  BrushFromGlobals();
  PaintTools& t = g_paint_tool_settings;
  // The brush of this frame, even before the frame's observer wrote it back.
  const int slot = t.settings.liveTool;
  // While a stroke is being shown, the brush holds that stroke's look and not the tool's, so it
  // must not be copied into the slot.
  if (slot >= 0 && slot < kPaintToolSlots && !t.settings.showingStroke) {
    PaintToolSettings& k = t.settings.tools[slot];
    std::copy(t.brush.color, t.brush.color + 4, k.color);
    k.colorSet = t.brush.colorSet;
    k.size = t.brush.size;
    k.opacity = t.brush.opacity;
    k.softness = t.brush.feather;
  }
  const PaintBarKept kept = PaintBarKeptNow(t, ActivePaintTool(), PaintAllowedHere());
  const std::int32_t at = PaintBarPresetIndex(t.presets, kept_name);
  // Overwriting a preset of the same name works even when the list is full; the limit applies to
  // additions alone.
  if (at >= 0) {
    t.presets[static_cast<std::size_t>(at)].bar = kept;
  } else {
    if (t.presets.size() >= kMaxPaintPresets) return false;
    t.presets.push_back({kept_name, kept});
  }
  return true;
}

// Forwards to the overload that takes the filter, so that callers share the one g_pen_width_filter
// from point to point.
float PenBrushWidth(bool pressure_valid, float pressure, bool primary_down, bool restart) {
  return PenBrushWidth(g_pen_width_filter, pressure_valid, pressure, primary_down, restart);
}

json PaintToolSettingsForProfileNow() {
  BrushFromGlobals();
  const json value = PaintToolSettingsForProfile(g_paint_tool_settings, ActivePaintTool(), PaintAllowedHere());
  const std::string real = SingleShotRealConfigPath();
  // Compared with the value last written, so repeated saves of unchanged settings leave the real
  // file alone.
  if (real.empty() || value == g_paint_tool_settings.realProfileKept) return value;
  // A real profile that is missing or unreadable is the user's to mend.
  if (!ReadJsonQuietly(real).is_object()) return value;
  std::string why;
  const bool ok = UpdateJsonFileLocked(
      real, [&](json& doc) { doc["paint_tools"] = value; }, &why);
  // The value is remembered on success only, so the next call tries a failed write again.
  if (ok)
    g_paint_tool_settings.realProfileKept = value;
  else
    LogMsg("[Paint] the paint bar could not be kept in the real profile " + real);
  return value;
}

json PaintToolsStatusJson() {
  static const char* const kSlots[] = {"brush", "text", "arrow", "shape"};
  const PaintTools& t = g_paint_tool_settings;
  const int slot = t.settings.liveTool;
  float start[4];
  PaintToolStartColor(start);
  auto rgba = [](const float* c) { return json::array({c[0], c[1], c[2], c[3]}); };
  return json{{"active_tool", ActivePaintTool()},
              {"slot", slot >= 0 && slot < 4 ? kSlots[slot] : ""},
              {"brush",
               {{"color", rgba(g_paint_color)},
                {"color_chosen", g_paint_color_user_set},
                {"size", g_paint_size},
                {"opacity", g_paint_opacity},
                {"softness", g_paint_feather}}},
              {"start_color", rgba(start)},
              {"eraser_size", t.memory.eraserSizeKnown ? json(t.memory.eraserSize) : json()},
              {"shape_kind", g_shape_type == 1 ? "circle" : "square"},
              {"previous_tool", t.previousActiveTool},
              {"pen_width", g_pen_width_filter.last}};
}
