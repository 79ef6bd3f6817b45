/*
 * Converts tool settings, the bar's remembered state and named presets to JSON and back. The
 * writers share ToolsInto, so a preset's bar has the same form as the bar itself. That object is
 * read in two passes, PaintToolSettingsFromJson for the tools and PaintBarExtrasFromJson for the
 * rest. Numbers of the wrong type fall back to a given value, and a preset without a usable name
 * or bar is logged and skipped.
 */
#include "review/paint_tool_settings.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "review/paint_bar_layout.h"

using nlohmann::json;

namespace paintdetail {
namespace {

// The index is the slot number, so the order has to match the kPaintSlot values. The names are
// also the stored keys; renaming one would leave that tool's saved settings unread.
constexpr const char* kSlotNames[kPaintToolSlots] = {"draw", "text", "arrow", "shape"};

// Numbers of either JSON kind, held to [lo, hi]; `fallback` otherwise.
float NumberIn(const json& obj, const char* key, float lo, float hi, float fallback) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  if (std::isnan(v)) return fallback;
  // Clamping in double comes before the narrowing, so 1e300 becomes hi instead of overflowing a
  // float.
  return static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

json ToolToJson(const PaintToolSettings& t) {
  json o = {{"size", static_cast<double>(t.size)},
            {"opacity", static_cast<double>(t.opacity)},
            {"softness", static_cast<double>(t.softness)}};
  if (t.colorSet) {
    o["color"] = json::array();
    for (float c : t.color) o["color"].push_back(static_cast<double>(c));
  }
  return o;
}

PaintToolSettings ToolFromJson(const json& value, const char* slot, const PaintToolSettings& fallback) {
  // A missing or malformed field keeps the fallback's value, and that includes the colour and
  // colorSet.
  PaintToolSettings t = fallback;
  const auto it = value.is_object() ? value.find(slot) : value.end();
  if (it != value.end() && it->is_object()) {
    const json& o = *it;
    t.size = NumberIn(o, "size", 1.0f, 100.0f, t.size);
    t.opacity = NumberIn(o, "opacity", 0.0f, 1.0f, t.opacity);
    t.softness = NumberIn(o, "softness", 0.0f, 1.0f, t.softness);
    const auto c = o.find("color");
    // A colour is taken whole or not at all: [2, 0.5, -1] is read as 1, 0.5, 0, while a text entry
    // or a fifth number leaves the colour as it was.
    if (c != o.end() && c->is_array() && (c->size() == 3 || c->size() == 4) &&
        std::all_of(c->begin(), c->end(), [](const json& e) { return e.is_number(); })) {
      for (std::size_t i = 0; i < 4; ++i) {
        const double v = i < c->size() ? (*c)[i].get<double>() : 1.0;
        t.color[i] = std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, 0.0, 1.0));
      }
      t.colorSet = true;
    }
  }
  // Opacity lives apart from the colour: a stored alpha never hides a tool.
  t.color[3] = 1.0f;
  return t;
}

void ToolsInto(json& out, const PaintToolSettings (&tools)[kPaintToolSlots]) {
  for (int i = 0; i < kPaintToolSlots; ++i) out[kSlotNames[i]] = ToolToJson(tools[i]);
}

}  // namespace
}  // namespace paintdetail

json PaintToolSettingsToJson(const PaintToolSettingsState& state) {
  json out = json::object();
  paintdetail::ToolsInto(out, state.tools);
  return out;
}

void PaintToolSettingsFromJson(PaintToolSettingsState& state, const json& value, const PaintToolSettings& fallback) {
  for (int i = 0; i < kPaintToolSlots; ++i)
    state.tools[i] = paintdetail::ToolFromJson(value, paintdetail::kSlotNames[i], fallback);
}

json PaintBarKeptToJson(const PaintBarKept& kept) {
  json out = json::object();
  paintdetail::ToolsInto(out, kept.tools);
  // An out-of-range tool is written as "draw", which keeps the lookup inside the array.
  out["tool"] = paintdetail::kSlotNames[kept.tool <= 3 ? kept.tool : 0];
  out["shape_kind"] = kept.shapeKind == 1 ? "circle" : "square";
  if (kept.eraserSizeSet) out["eraser"] = {{"size", static_cast<double>(kept.eraserSize)}};
  return out;
}

PaintBarExtras PaintBarExtrasFromJson(const json& value) {
  PaintBarExtras e;
  if (!value.is_object()) return e;
  const auto tool = value.find("tool");
  if (tool != value.end() && tool->is_string()) {
    // A name outside the list leaves tool at 0, the draw slot.
    for (std::uint32_t i = 0; i < kPaintToolSlots; ++i)
      if (tool->get_ref<const std::string&>() == paintdetail::kSlotNames[i]) e.tool = i;
  }
  const auto shape = value.find("shape_kind");
  if (shape != value.end() && shape->is_string() && shape->get_ref<const std::string&>() == "circle") e.shapeKind = 1;
  const auto eraser = value.find("eraser");
  if (eraser != value.end() && eraser->is_object()) {
    const auto size = eraser->find("size");
    if (size != eraser->end() && size->is_number() && !std::isnan(size->get<double>())) {
      e.eraserSize = static_cast<float>(std::clamp(size->get<double>(), 1.0, 100.0));
      e.eraserSizeSet = true;
    }
  }
  return e;
}

json PaintBarPresetsToJson(const std::vector<PaintBarPreset>& presets) {
  json out = json::array();
  // The nested braces build a JSON object, because both inner pairs start with a string.
  for (const PaintBarPreset& p : presets) out.push_back({{"name", p.name}, {"bar", PaintBarKeptToJson(p.bar)}});
  return out;
}

std::vector<PaintBarPreset> PaintBarPresetsFromJson(const json& value, const PaintToolSettings& fallback) {
  std::vector<PaintBarPreset> out;
  if (!value.is_array()) return out;
  std::size_t n = 0;
  // A preset that cannot be read goes alone; the others are kept.
  const auto drop = [&n](const std::string& why) {
    LogMsg("[Paint] preset " + std::to_string(n) + " of \"paint_tools\" is left out: " + why);
  };
  for (const json& item : value) {
    ++n;
    // The limit counts presets kept, not entries read, so skipped entries use up none of the 32
    // places.
    if (out.size() >= kMaxPaintPresets) break;
    if (!item.is_object()) {
      drop("it is not an object");
      continue;
    }
    const auto name = item.find("name");
    const auto bar = item.find("bar");
    if (name == item.end() || !name->is_string()) {
      drop("it has no \"name\" text");
      continue;
    }
    if (bar == item.end() || !bar->is_object()) {
      drop("it has no \"bar\" object");
      continue;
    }
    PaintBarPreset p;
    // The name is normalised before the empty and duplicate checks, so they see the text that will
    // be stored.
    p.name = PaintBarPresetName(name->get<std::string>());
    if (p.name.empty()) {
      drop("its name is empty");
      continue;
    }
    if (PaintBarPresetIndex(out, p.name) != -1) {
      drop("its name " + json(p.name).dump() + " is taken by an earlier preset");
      continue;
    }
    PaintToolSettingsState tools;
    PaintToolSettingsFromJson(tools, *bar, fallback);
    // Only the tools are carried over from the temporary state; its live tool and shown stroke
    // have no place in a preset.
    std::copy(std::begin(tools.tools), std::end(tools.tools), std::begin(p.bar.tools));
    const PaintBarExtras e = PaintBarExtrasFromJson(*bar);
    p.bar.tool = e.tool;
    p.bar.shapeKind = e.shapeKind;
    p.bar.eraserSize = e.eraserSize;
    p.bar.eraserSizeSet = e.eraserSizeSet;
    out.push_back(std::move(p));
  }
  return out;
}
