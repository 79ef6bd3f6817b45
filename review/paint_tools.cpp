/*
 * Keeps one live brush in step with four tool slots and decides when their state should be saved.
 * ObservePaintToolSettings loads a slot into the brush when the tool changes, otherwise copies
 * brush edits back, then compares a snapshot with the last one saved. ObservePaintToolChange swaps
 * the eraser's size in and out of the same brush, so it has to run first in a frame; otherwise
 * that size could end up in a drawing tool's slot. PenBrushWidth stands apart and turns pen
 * pressure into width factors.
 */
#include "review/paint_tools.h"

#include <algorithm>
#include <cmath>

using json = nlohmann::json;

namespace {

// The drawing tools' numbers 0 to 3 are also their slot indexes, so a tool that passes this test
// can index settings.tools directly.
bool IsDrawingTool(int tool) { return tool >= kToolBrush && tool <= kToolShape; }

PaintToolSettings BrushAsSlot(const PaintBrush& b) {
  PaintToolSettings s;
  std::copy(b.color, b.color + 4, s.color);
  s.colorSet = b.colorSet;
  s.size = b.size;
  s.opacity = b.opacity;
  s.softness = b.feather;
  return s;
}

void BrushFromSlot(PaintTools& t, int slot, const float start[4]) {
  const PaintToolSettings& s = t.settings.tools[slot];
  t.brush.size = s.size;
  t.brush.opacity = s.opacity;
  t.brush.feather = s.softness;
  t.brush.colorSet = s.colorSet;
  std::copy(s.colorSet ? s.color : start, (s.colorSet ? s.color : start) + 4, t.brush.color);
}

void BrushIntoSlot(PaintTools& t, int slot) {
  if (slot >= 0 && slot < kPaintToolSlots) t.settings.tools[slot] = BrushAsSlot(t.brush);
}

// The slot step: a new drawing tool brings its own values, the same tool
// keeps what the bar changed.
void SlotStep(PaintTools& t, int active, const float start[4]) {
  // A switch overwrites the brush, so the old slot keeps just what earlier calls copied into it.
  if (active != t.settings.liveTool) {
    t.settings.liveTool = active;
    BrushFromSlot(t, active, start);
  } else {
    BrushIntoSlot(t, active);
  }
}

bool SameTool(const PaintToolSettings& a, const PaintToolSettings& b) {
  if (a.colorSet != b.colorSet || a.size != b.size || a.opacity != b.opacity || a.softness != b.softness) return false;
  return !a.colorSet || std::equal(a.color, a.color + 4, b.color);
}

}  // namespace

PaintToolSettings PaintToolSlotDefault() {
  PaintToolSettings s;
  std::fill(s.color, s.color + 4, 1.0f);
  return s;
}

PaintTools::PaintTools() {
  for (auto& slot : settings.tools) slot = PaintToolSlotDefault();
  for (auto& slot : writer.latest.tools) slot = PaintToolSlotDefault();
  for (auto& slot : writer.saved.tools) slot = PaintToolSlotDefault();
}

void LoadPaintToolSettings(PaintTools& t, const json& config, const json& real_block, int active_tool,
                           const float start[4]) {
  json source;
  if (config.is_object() && !real_block.is_null()) {
    source = real_block;
  } else if (config.is_object()) {
    const auto it = config.find("paint_tools");
    if (it != config.end()) source = *it;
  }
  // Whatever the source lacks is filled from the brush as it was before the load, so this has to
  // come before BrushFromSlot.
  PaintToolSettingsFromJson(t.settings, source, BrushAsSlot(t.brush));
  const PaintBarExtras extras = PaintBarExtrasFromJson(source);
  if (source.is_object()) {
    t.shapeType = extras.shapeKind == 1 ? 1 : 0;
    if (extras.eraserSizeSet) {
      t.memory.eraserSize = extras.eraserSize;
      t.memory.eraserSizeKnown = true;
    }
    if (!IsDrawingTool(active_tool)) {
      t.previousActiveTool = static_cast<int>(extras.tool);
      t.oneLineBrushTool = static_cast<int>(extras.tool);
    }
  }
  const int saved_tool = static_cast<int>(extras.tool);
  // An active drawing tool wins over the saved one; with the eraser (5) active and "arrow" saved,
  // slot 2 goes live.
  const int slot = IsDrawingTool(active_tool) ? active_tool : (IsDrawingTool(saved_tool) ? saved_tool : 0);
  t.settings.liveTool = slot;
  t.settings.showingStroke = false;
  t.settings.shownStroke = -1;
  BrushFromSlot(t, slot, start);
  const PaintBarKept now = PaintBarKeptNow(t, active_tool, true);
  // Both snapshots take the loaded state, so loading alone does not count as a change to save.
  t.writer.latest = now;
  t.writer.saved = now;
  if (source.is_object()) {
    const auto presets = source.find("presets");
    t.presets = PaintBarPresetsFromJson(presets != source.end() ? *presets : json(), BrushAsSlot(t.brush));
  }
  // This comes after the presets are read, because the profile JSON includes them.
  if (config.is_object()) t.realProfileKept = PaintBarProfileJson(t, now);
}

PaintBarKept PaintBarKeptNow(const PaintTools& t, int active_tool, bool may_draw) {
  PaintBarKept k;
  std::copy(t.settings.tools, t.settings.tools + kPaintToolSlots, k.tools);
  k.tool = t.settings.liveTool < 0 ? 0u : static_cast<std::uint32_t>(t.settings.liveTool);
  k.shapeKind = t.shapeType == 1 ? 1u : 0u;
  // ObservePaintToolChange makes no swap while drawing is not allowed, so the brush's size is not
  // taken for the eraser's then.
  if (active_tool == kToolEraser && may_draw) {
    k.eraserSize = t.brush.size;
    k.eraserSizeSet = true;
  } else {
    k.eraserSize = t.memory.eraserSize;
    k.eraserSizeSet = t.memory.eraserSizeKnown;
  }
  return k;
}

json PaintBarProfileJson(const PaintTools& t, const PaintBarKept& kept) {
  json out = PaintBarKeptToJson(kept);
  if (!t.presets.empty()) out["presets"] = PaintBarPresetsToJson(t.presets);
  return out;
}

bool PaintBarKeptDiffers(const PaintBarKept& a, const PaintBarKept& b) {
  for (int i = 0; i < kPaintToolSlots; ++i)
    if (!SameTool(a.tools[i], b.tools[i])) return true;
  if (a.tool != b.tool || a.shapeKind != b.shapeKind || a.eraserSizeSet != b.eraserSizeSet) return true;
  // A size that is not set is ignored, so the memory's default 20 against a fresh snapshot's 0 is
  // no difference.
  return a.eraserSizeSet && a.eraserSize != b.eraserSize;
}

bool ObservePaintToolChange(PaintTools& t, int active_tool, bool may_draw) {
  if (!t.toolSeen) {
    t.toolSeen = true;
    t.lastTool = active_tool;
    return false;
  }
  if (active_tool == t.lastTool) return false;
  const int previous = t.lastTool;
  t.lastTool = active_tool;
  const bool drop_selection = active_tool != kToolSelect;
  // The new tool is already recorded, so this change is not replayed once drawing is allowed
  // again.
  if (!may_draw) return drop_selection;
  if (active_tool == kToolEraser) {
    if (previous >= kToolSelect && previous <= kToolShape) {
      t.memory.toolBeforeEraser = previous;
      t.previousActiveTool = previous;
    }
    // With brush size 10 and a remembered eraser size of 40, entering saves 10 and sets the brush
    // to 40. If the size is then changed to 50, leaving stores 50 for the eraser and puts 10 back.
    t.memory.savedSize = t.brush.size;
    t.memory.savedOpacity = t.brush.opacity;
    t.memory.savedSoftness = t.brush.feather;
    t.memory.saved = true;
    if (t.memory.eraserSizeKnown && t.memory.eraserSize != t.brush.size) t.brush.size = t.memory.eraserSize;
    return drop_selection;
  }
  if (previous == kToolEraser) {
    t.memory.eraserSize = t.brush.size;
    t.memory.eraserSizeKnown = true;
    if (t.memory.saved) {
      t.memory.saved = false;
      if (t.memory.savedSize != t.brush.size || t.memory.savedOpacity != t.brush.opacity ||
          t.memory.savedSoftness != t.brush.feather) {
        t.brush.size = t.memory.savedSize;
        t.brush.opacity = t.memory.savedOpacity;
        t.brush.feather = t.memory.savedSoftness;
      }
    }
  }
  return drop_selection;
}

PaintSaveDecision ObservePaintToolSettings(PaintTools& t, int active_tool, bool may_draw, const float start[4],
                                           const PaintSelectedText& selected, double now, bool button_held) {
  if (!may_draw) {
    // Nothing follows or is saved while another seat drives.
    t.drawingAllowedBefore = false;
    return {};
  }
  if (t.settings.liveTool == -1) LoadPaintToolSettings(t, json(), json(), active_tool, start);

  auto& st = t.settings;
  bool follow_start = true;
  // The first allowed call puts the live slot back into the brush, dropping what it held; a tool
  // changed in the meantime is taken up by the next call.
  if (!t.drawingAllowedBefore) {
    t.drawingAllowedBefore = true;
    st.showingStroke = false;
    st.shownStroke = -1;
    if (st.liveTool >= 0) BrushFromSlot(t, st.liveTool, start);
  } else if (active_tool == kToolText && selected.index >= 0 && selected.stroke && selected.stroke->type == 1) {
    const AnnotationStroke& s = *selected.stroke;
    if (selected.index != st.shownStroke) {
      st.shownStroke = selected.index;
      st.liveTool = kToolText;
      const PaintToolSettings& slot = st.tools[kToolText];
      const float* c = slot.colorSet ? slot.color : start;
      // A stroke keeps its opacity in the colour's alpha, so that is compared with the slot's
      // opacity. On a match the slot goes live as usual and later edits are kept in it.
      const bool same = c[0] == s.color[0] && c[1] == s.color[1] && c[2] == s.color[2] && slot.size == s.size &&
                        slot.opacity == s.color[3] && slot.softness == s.feather;
      if (same) {
        BrushFromSlot(t, kToolText, start);
        st.showingStroke = false;
      } else {
        // The brush shows the text's own values without writing them into the slot.
        st.showingStroke = true;
        std::copy(s.color, s.color + 4, t.brush.color);
        t.brush.colorSet = true;
        t.brush.size = s.size;
        t.brush.opacity = s.color[3];
        t.brush.feather = s.feather;
      }
    } else if (st.showingStroke) {
      // While the brush mirrors the text, nothing is copied into the slot, so the tool's own
      // values are there to return to.
      follow_start = false;
    } else {
      SlotStep(t, active_tool, start);
    }
  } else if (IsDrawingTool(active_tool)) {
    st.shownStroke = -1;
    if (st.showingStroke) {
      st.showingStroke = false;
      st.liveTool = active_tool;
      BrushFromSlot(t, active_tool, start);
    } else {
      SlotStep(t, active_tool, start);
    }
  } else {
    // With the eraser active no slot is written below, because the brush then holds the eraser's
    // size.
    st.shownStroke = -1;
    if (st.showingStroke) {
      st.showingStroke = false;
      if (st.liveTool >= 0) BrushFromSlot(t, st.liveTool, start);
    } else if (active_tool != kToolEraser) {
      // A colour taken with the picker lands in the last drawing tool's memory.
      BrushIntoSlot(t, st.liveTool);
    }
  }
  if (follow_start && !t.brush.colorSet && !std::equal(t.brush.color, t.brush.color + 4, start))
    std::copy(start, start + 4, t.brush.color);

  PaintSaveDecision out;
  const PaintBarKept k = PaintBarKeptNow(t, active_tool, may_draw);
  if (PaintBarKeptDiffers(k, t.writer.latest)) {
    t.writer.latest = k;
    t.writer.changedAt = now;
  }
  // A change undone in time needs no save. A held button requests no wake-up, but the time keeps
  // counting, so a late release saves on the next call.
  if (!PaintBarKeptDiffers(t.writer.latest, t.writer.saved) || button_held) return out;
  // A change at 10.0 seen again at 10.2 asks for a frame at 10.5, and a call at 10.5 saves.
  if (now - t.writer.changedAt < 0.5) {
    if (t.writer.changedAt + 0.5 >= 0.0) out.wakeAt = t.writer.changedAt + 0.5;
    return out;
  }
  // The state is marked as saved at the decision, so the caller has to act on it; the same change
  // is not reported again.
  t.writer.saved = t.writer.latest;
  out.save = true;
  return out;
}

json PaintToolSettingsForProfile(PaintTools& t, int active_tool, bool may_draw) {
  const PaintBarKept k = PaintBarKeptNow(t, active_tool, may_draw);
  t.writer.latest = k;
  t.writer.saved = k;
  return PaintBarProfileJson(t, k);
}

namespace {

float ClampWidth(float f) {
  if (!std::isfinite(f) || f >= 1.0f) return 1.0f;
  if (f <= 0.1f) return 0.1f;
  return std::round(f * 1000.0f) / 1000.0f;
}

}  // namespace

float PenBrushWidth(PenWidthFilter& filter, bool pressure_valid, float p, bool primary_down, bool restart) {
  float result;
  if (pressure_valid) {
    float target;
    if (!std::isfinite(p) || p >= 1.0f) {
      target = 1.0f;
    } else if (p <= 0.0f) {
      target = 0.1f;
    } else {
      // The power lifts light pressure: p = 0.5 gives 0.9 * 0.595 + 0.1, rounded to 0.635, where a
      // straight line would give 0.55.
      target = ClampWidth(0.9f * std::pow(p, 0.75f) + 0.1f);
    }
    if (restart || !filter.filtering) {
      filter.f = target;
      filter.filtering = true;
    } else {
      // A reading closes half the gap, so from 0.2 towards 1 the factor goes 0.6, 0.8, 0.9. The
      // first reading skips this, so a stroke does not ramp up from an old width.
      filter.f = filter.f + (target - filter.f) * 0.5f;
    }
    result = ClampWidth(filter.f);
  } else if (primary_down && filter.filtering && !restart) {
    // A pen that briefly loses contact keeps the stroke's last width.
    result = ClampWidth(filter.f);
  } else {
    // Resetting makes the next pressure reading start at its own target; -1 tells the caller there
    // is no pressure.
    filter.filtering = false;
    filter.f = 1.0f;
    result = -1.0f;
  }
  filter.last = result;
  return result;
}
