/*
 * Turns board JSON into version specs and builds the outgoing request event. A text or flag that
 * is missing or of the wrong type falls back to a default, and an unusable spec is left out of the
 * list without failing the rest of the array. TakeDepartmentVersions files the resulting specs
 * into the matrix.
 */
#include "compare/version_matrix.h"

using nlohmann::json;

namespace VersionRequestDetail {

std::string Text(const json& obj, const char* key, const std::string& fallback) {
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool Flag(const json& obj, const char* key, bool fallback) {
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace VersionRequestDetail

bool BoardVersionSpecFromJson(const json& value, BoardVersionSpec& out) {
  if (!value.is_object()) return false;
  using namespace VersionRequestDetail;
  // Clears what the previous element left, since BoardVersionSpecsFromJson passes one spec object
  // for the whole array; without it, x_tracking would carry over to an element that lacks the key.
  out = BoardVersionSpec();
  out.version = Text(value, "version", "v01");
  out.path = Text(value, "path", "");
  out.version_id = Text(value, "version_id", "");
  out.id = Text(value, "id", "");
  out.available = Flag(value, "available", true);
  // An unavailable version gets no playlist row even when the JSON asks for one, as it may come
  // without a path.
  out.playlist = out.available && Flag(value, "playlist", true);
  out.active = Flag(value, "active", false);
  if (const auto it = value.find("x_tracking"); it != value.end()) out.x_tracking = TrackingFromJson(*it);
  // `out` has been overwritten by now even when this is false, so callers must go by the result.
  return !(out.available && out.path.empty());
}

std::vector<BoardVersionSpec> BoardVersionSpecsFromJson(const json& value) {
  std::vector<BoardVersionSpec> out;
  BoardVersionSpec spec;
  if (value.is_array()) {
    for (const json& e : value)
      if (BoardVersionSpecFromJson(e, spec)) out.push_back(spec);
  } else if (BoardVersionSpecFromJson(value, spec)) {
    out.push_back(spec);
  }
  return out;
}

json MediaRequestEvent(const std::string& sequence, const std::string& shot, const std::string& department,
                       const std::string& version, const std::string& version_id, int track,
                       const TrackingMetadata& tracking) {
  json e = json::object();
  e["event"] = "media-request";
  e["sequence"] = sequence;
  e["shot"] = shot;
  e["department"] = department;
  e["version"] = version;
  e["version_id"] = version_id;
  e["track"] = track == 1 ? "B" : "A";
  e["x_tracking"] = TrackingToJson(tracking);
  return e;
}
