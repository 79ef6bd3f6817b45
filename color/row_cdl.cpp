/*
 * Turns a row's CDL into a line of text and into JSON, reads it back, compares two rows and
 * decides which CDL each viewer track gets. The readers fill a local record and assign `out` only
 * after the last check, so a refused input leaves the caller's data alone. RowCdlFromJson builds
 * on CdlValuesFromJson, which also serves callers that need only the numbers.
 */
#include "color/row_cdl.h"

#include "color/cdl_file.h"

#include <cstdio>

namespace CdlLogic {

namespace {

std::string Triple(const double* v, int precision) {
  char buf[128];
  // snprintf stops at the buffer's size, so a huge number is cut off instead of running past the
  // end.
  std::snprintf(buf, sizeof buf, "%.*f %.*f %.*f", precision, v[0], precision, v[1], precision, v[2]);
  return buf;
}

bool ReadTriple(const nlohmann::json& j, const char* key, double out[3], std::string& error) {
  auto it = j.find(key);
  // A missing key counts as success and leaves `out` at the value it came with, which is how
  // partial CDLs keep their defaults.
  if (it == j.end()) return true;
  bool ok = it->is_array() && it->size() == 3;
  if (ok)
    for (const auto& e : *it)
      if (!e.is_number()) ok = false;
  if (!ok) {
    error = std::string(key) + " is not a list of three numbers";
    return false;
  }
  for (int i = 0; i < 3; ++i) out[i] = (*it)[i].get<double>();
  return true;
}

}  // namespace

std::string RowCdlLine(const RowCdl& r) {
  if (r.present) {
    std::string s = "CDL";
    if (!r.id.empty()) s += " " + r.id;
    if (!r.source.empty()) s += " (" + r.source + ")";
    char sat[32];
    std::snprintf(sat, sizeof sat, "%.2f", r.cdl.saturation);
    s += ": slope " + Triple(r.cdl.slope, 2) + " \xC2\xB7 offset " + Triple(r.cdl.offset, 3) + " \xC2\xB7 power " +
         Triple(r.cdl.power, 2) + " \xC2\xB7 sat " + sat;
    if (!r.on) s += ", not applied";
    return s;
  }
  // The refusal text appears only when the row has no CDL; a present one takes precedence.
  if (!r.refused.empty()) return "CDL refused: " + r.refused;
  return {};
}

nlohmann::json CdlValuesToJson(const Cdl& c) {
  return {{"slope", {c.slope[0], c.slope[1], c.slope[2]}},
          {"offset", {c.offset[0], c.offset[1], c.offset[2]}},
          {"power", {c.power[0], c.power[1], c.power[2]}},
          {"saturation", c.saturation}};
}

nlohmann::json RowCdlToJson(const RowCdl& r) {
  if (!r.present) return nullptr;
  nlohmann::json j = CdlValuesToJson(r.cdl);
  if (!r.id.empty()) j["id"] = r.id;
  if (!r.source.empty()) j["source"] = r.source;
  // Only false is written, because RowCdlFromJson reads a missing "on" as true.
  if (!r.on) j["on"] = false;
  return j;
}

// Keys left out take the defaults of a new Cdl, not the previous values in `out`: {"saturation":
// 0.8} resets slope, offset and power. At least one of the four keys must be there, and CdlProblem
// then judges the completed set.
std::string CdlValuesFromJson(const nlohmann::json& j, Cdl& out) {
  if (!j.is_object()) return "is not an object";
  Cdl c;
  std::string error;
  if (!ReadTriple(j, "slope", c.slope, error) || !ReadTriple(j, "offset", c.offset, error) ||
      !ReadTriple(j, "power", c.power, error))
    return error;
  auto sat = j.find("saturation");
  if (sat != j.end()) {
    if (!sat->is_number()) return "saturation is not a number";
    c.saturation = sat->get<double>();
  }
  if (!j.contains("slope") && !j.contains("offset") && !j.contains("power") && !j.contains("saturation"))
    return "has none of slope, offset, power, saturation";
  std::string p = CdlProblem(c);
  if (!p.empty()) return p;
  out = c;
  return {};
}

std::string RowCdlFromJson(const nlohmann::json& j, RowCdl& out) {
  Cdl c;
  std::string e = CdlValuesFromJson(j, c);
  if (!e.empty()) return e;
  std::string id, source;
  auto it = j.find("id");
  if (it != j.end()) {
    if (!it->is_string()) return "id is not a string";
    id = it->get<std::string>();
    std::string p = IdProblem(id);
    if (!p.empty()) return "id " + p;
  }
  it = j.find("source");
  if (it != j.end()) {
    if (!it->is_string()) return "source is not a string";
    // Reduced before the checks, so they apply to the text that is stored.
    source = FileNameOf(it->get<std::string>());
    if (!detail::IsUtf8(source)) return "source is not UTF-8";
    for (unsigned char ch : source)
      if (ch < 32 || ch == 127) return "source has a control character";
  }
  bool on = true;
  it = j.find("on");
  if (it != j.end()) {
    if (!it->is_boolean()) return "on is not true or false";
    on = it->get<bool>();
  }
  // Starting from a new record also clears any refusal that `out` held before.
  RowCdl r;
  r.present = true;
  r.on = on;
  r.cdl = c;
  r.id = id;
  r.source = source;
  out = r;
  return {};
}

bool RowCdlChanged(const RowCdl& a, const RowCdl& b) {
  if (a.present != b.present || a.refused != b.refused) return true;
  if (b.present && b.on)
    return a.on != b.on || a.cdl != b.cdl || a.id != b.id || a.source != b.source;
  return a.on != b.on || a.id != b.id || a.source != b.source || a.cdl != b.cdl;
}

// While following, the seat's own rows are ignored entirely, so a pilot without a CDL for a track
// means none is shown there even if the row has one. Otherwise a row counts only when its CDL is
// present, on and not the identity; a null row counts as none. Track B stays off unless it is
// being compared.
ViewerCdls DecideViewerCdls(const RowCdl* row_a, const RowCdl* row_b, bool b_compared, bool following,
                            bool pilot_has_a, const Cdl& pilot_a, bool pilot_has_b, const Cdl& pilot_b) {
  ViewerCdls v;
  auto shown = [](const RowCdl* r) { return r && r->present && r->on && !r->cdl.IsIdentity(); };
  if (following) {
    v.a_on = pilot_has_a;
    if (pilot_has_a) v.a = pilot_a;
  } else if (shown(row_a)) {
    v.a_on = true;
    v.a = row_a->cdl;
  }
  if (b_compared) {
    if (following) {
      v.b_on = pilot_has_b;
      if (pilot_has_b) v.b = pilot_b;
    } else if (shown(row_b)) {
      v.b_on = true;
      v.b = row_b->cdl;
    }
  }
  return v;
}

}  // namespace CdlLogic
