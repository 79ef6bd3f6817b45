/*
 * Keeps named watermark looks in a list and converts that list to and from JSON. Names are trimmed
 * and shortened the same way for adding and for lookup, and compared without regard to ASCII case.
 * Loading adds each entry through AddWatermarkPreset, so a list from a file obeys the same rules
 * as one built by hand: no blank names, no duplicates and a fixed maximum length. The functions
 * work on the list they are given, not on the global one.
 */
#include "export/watermark_presets.h"

#include <algorithm>
#include <cmath>

std::vector<WatermarkPreset> g_watermark_presets;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The kept part is [a, b); for an all-blank string the two meet and the result is empty.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && Blank(s[a])) ++a;
  while (b > a && Blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Changes A to Z only, so UTF-8 bytes pass through intact; accented letters that differ in case
// still count as different.
std::string Folded(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

const char* LegibilityWord(int v) { return v == 0 ? "off" : v == 1 ? "outline" : "shadow"; }

}  // namespace

// Trims before measuring, so outer blanks do not use up the limit, and again after cutting, as the
// cut may fall just behind a space.
std::string WatermarkPresetName(const std::string& text) {
  std::string s = Trim(text);
  if (s.size() <= kWatermarkPresetNameMax) return s;
  // s[cut] is the first byte to be dropped, and it exists because the string is longer than the
  // limit. If a two-byte character straddles the limit, that byte is its second half, so the cut
  // moves back by one and the whole character goes.
  std::size_t cut = kWatermarkPresetNameMax;
  // Back off continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return Trim(s.substr(0, cut));
}

// Cleans the name as AddWatermarkPreset does, so " Client A " finds "client a". Returns the index
// of the first match, or -1 for no match or a blank name.
int FindWatermarkPreset(const std::vector<WatermarkPreset>& presets, const std::string& name) {
  const std::string want = Folded(WatermarkPresetName(name));
  if (want.empty()) return -1;
  for (std::size_t i = 0; i < presets.size(); ++i)
    if (Folded(presets[i].name) == want) return static_cast<int>(i);
  return -1;
}

// Returns 0 when added, 1 for a blank name, 2 for a name already taken and 4 for a full list; the
// list changes only on 0. The duplicate test comes first, so a taken name gives 2 even when the
// list is full.
int AddWatermarkPreset(std::vector<WatermarkPreset>& presets, const std::string& name, const WatermarkLook& look) {
  const std::string clean = WatermarkPresetName(name);
  if (clean.empty()) return 1;
  if (FindWatermarkPreset(presets, clean) >= 0) return 2;
  if (presets.size() >= kWatermarkPresetMax) return 4;
  presets.push_back({clean, look});
  return 0;
}

namespace watermark_logic_detail {

// `p` is put before each key, so "x_" would write "x_type". LookFromJson reads the bare names,
// which is why presets are written with an empty prefix.
void LookToJson(const WatermarkLook& l, nlohmann::json& o, const std::string& p) {
  o[p + "type"] = l.type;
  o[p + "source"] = l.source;
  o[p + "show_name"] = l.show_name;
  o[p + "show_email"] = l.show_email;
  o[p + "show_ip"] = l.show_ip;
  o[p + "show_time"] = l.show_time;
  o[p + "custom_text"] = l.custom_text;
  o[p + "image_path"] = l.image_path;
  o[p + "pos_mode"] = l.pos_mode;
  o[p + "cell"] = l.cell;
  o[p + "scale"] = static_cast<double>(l.scale);
  o[p + "opacity"] = static_cast<double>(l.opacity);
  o[p + "tile_angle"] = static_cast<double>(l.tile_angle);
  o[p + "tile_spacing"] = static_cast<double>(l.tile_spacing);
  o[p + "legibility"] = LegibilityWord(l.legibility);
}

// Starts from the default look, and a missing or mistyped field keeps its default, so one bad
// field does not cost the whole preset.
WatermarkLook LookFromJson(const nlohmann::json& o) {
  WatermarkLook l;
  if (!o.is_object()) return l;
  auto boolean = [&](const char* k, bool& v) {
    const auto it = o.find(k);
    if (it != o.end() && it->is_boolean()) v = it->get<bool>();
  };
  auto integer = [&](const char* k, int lo, int hi, std::int32_t& v) {
    const auto it = o.find(k);
    if (it == o.end() || !it->is_number()) return;
    const double d = it->get<double>();
    // Out-of-range values are ignored, but a fraction within the range is truncated: 1.7 is read
    // as 1.
    if (std::isfinite(d) && d >= lo && d <= hi) v = static_cast<std::int32_t>(d);
  };
  auto number = [&](const char* k, float lo, float hi, float& v) {
    const auto it = o.find(k);
    if (it == o.end() || !it->is_number()) return;
    const double d = it->get<double>();
    // Unlike the integers, these are pulled to the nearest bound: a scale of 0.2 becomes 0.5.
    if (std::isfinite(d)) v = std::clamp(static_cast<float>(d), lo, hi);
  };
  auto text = [&](const char* k, std::size_t max, std::string& v) {
    const auto it = o.find(k);
    if (it != o.end() && it->is_string()) v = it->get<std::string>().substr(0, max);
  };
  integer("type", 0, 1, l.type);
  integer("source", 0, 1, l.source);
  boolean("show_name", l.show_name);
  boolean("show_email", l.show_email);
  boolean("show_ip", l.show_ip);
  boolean("show_time", l.show_time);
  // These limits equal kWatermarkCustomTextMax and kWatermarkImagePathMax, the sizes of the live
  // fields, and should change with them.
  text("custom_text", 127, l.custom_text);
  text("image_path", 255, l.image_path);
  integer("pos_mode", 0, 2, l.pos_mode);
  integer("cell", 0, 8, l.cell);
  number("scale", 0.5f, 10.0f, l.scale);
  number("opacity", 0.0f, 1.0f, l.opacity);
  number("tile_angle", -90.0f, 90.0f, l.tile_angle);
  number("tile_spacing", 0.5f, 8.0f, l.tile_spacing);
  const auto it = o.find("legibility");
  if (it != o.end() && it->is_string()) {
    const std::string w = Folded(it->get<std::string>());
    if (w == "off") l.legibility = 0;
    else if (w == "outline") l.legibility = 1;
    else if (w == "shadow") l.legibility = 2;
  }
  return l;
}

}  // namespace watermark_logic_detail

std::vector<WatermarkPreset> WatermarkPresetsFromJson(const nlohmann::json& array) {
  std::vector<WatermarkPreset> presets;
  if (!array.is_array()) return presets;
  for (const nlohmann::json& item : array) {
    if (!item.is_object()) continue;
    const auto it = item.find("name");
    if (it == item.end() || !it->is_string()) continue;
    // The result code is ignored on purpose of continuing: blank, repeated and surplus entries are
    // left out, and the first of two equal names wins.
    AddWatermarkPreset(presets, it->get<std::string>(), watermark_logic_detail::LookFromJson(item));
  }
  return presets;
}

nlohmann::json WatermarkPresetsToJson(const std::vector<WatermarkPreset>& presets) {
  nlohmann::json a = nlohmann::json::array();
  for (const WatermarkPreset& p : presets) {
    // The name shares one flat object with the look's fields, which lets the loader pass the same
    // item to LookFromJson.
    nlohmann::json o = {{"name", p.name}};
    watermark_logic_detail::LookToJson(p.look, o, "");
    a.push_back(o);
  }
  return a;
}
