/*
 * Converts a shot's tracking data to and from JSON, and reads path rules from JSON. One table of
 * text fields drives the emptiness test, the writer and the reader, so the three stay in step.
 * Reading is lenient: a missing value or one of the wrong type leaves the default and raises no
 * error.
 */
#include "trackers/tracking_metadata.h"

namespace {

// Ties a JSON key to a member through a pointer to member. A text field added to the table is
// tested, written and read with no other change here.
struct TextKey {
  const char* key;
  std::string TrackingMetadata::*field;
  bool always;  // written even when empty
};

const TextKey kTextKeys[] = {
    {"shot_id", &TrackingMetadata::shot_id, true},
    {"shot_name", &TrackingMetadata::shot_name, true},
    {"version_id", &TrackingMetadata::version_id, true},
    {"ftrack_id", &TrackingMetadata::ftrack_id, true},
    {"artist", &TrackingMetadata::artist, true},
    {"task", &TrackingMetadata::task, true},
    {"tracker_kind", &TrackingMetadata::tracker_kind, false},
    {"tracker_site", &TrackingMetadata::tracker_site, false},
    {"task_id", &TrackingMetadata::task_id, false},
    {"playlist_id", &TrackingMetadata::playlist_id, false},
    {"media_ref", &TrackingMetadata::media_ref, false},
    {"studio_status", &TrackingMetadata::studio_status, false},
};

}  // namespace

// Any nonzero version number counts as set, while an empty "extra" object does not.
bool TrackingMetadata::IsSet() const {
  for (const TextKey& k : kTextKeys)
    if (!(this->*k.field).empty()) return true;
  return shotgrid_version_id != 0 || !published.Empty() || (extra.is_object() && !extra.empty());
}

nlohmann::json TrackingToJson(const TrackingMetadata& t) {
  nlohmann::json o = nlohmann::json::object();
  for (const TextKey& k : kTextKeys)
    if (k.always || !(t.*k.field).empty()) o[k.key] = t.*k.field;
  // Written even when 0, like the text keys marked always; "published" and "extra" appear only
  // when they hold something.
  o["shotgrid_version_id"] = t.shotgrid_version_id;
  if (!t.published.Empty())
    o["published"] = {{"note_id", t.published.note_id},
                      {"hash", t.published.hash},
                      {"at", t.published.at},
                      {"content", t.published.content}};
  if (t.extra.is_object() && !t.extra.empty()) o["extra"] = t.extra;
  return o;
}

TrackingMetadata TrackingFromJson(const nlohmann::json& value) {
  TrackingMetadata t;
  if (!value.is_object()) return t;
  for (const TextKey& k : kTextKeys) {
    auto it = value.find(k.key);
    if (it != value.end() && it->is_string()) t.*k.field = it->get<std::string>();
  }
  auto n = value.find("shotgrid_version_id");
  // A number with a fraction or a number given as text is ignored, and the id keeps its default.
  if (n != value.end() && n->is_number_integer()) t.shotgrid_version_id = n->get<int64_t>();
  auto p = value.find("published");
  if (p != value.end() && p->is_object()) {
    auto text = [&](const char* key) {
      auto it = p->find(key);
      return (it != p->end() && it->is_string()) ? it->get<std::string>() : std::string();
    };
    // The values are placed by position, so their order must follow the members of the published
    // record. Missing texts become empty.
    t.published = {text("note_id"), text("hash"), text("at"), text("content")};
  }
  auto e = value.find("extra");
  if (e != value.end() && e->is_object()) t.extra = *e;
  return t;
}

// Rules keep their order in the array. An entry is dropped only when it is not an object or has no
// text under "from".
std::vector<PathRule> PathRulesFromJson(const nlohmann::json& value) {
  std::vector<PathRule> out;
  if (!value.is_array()) return out;
  for (const auto& e : value) {
    if (!e.is_object()) continue;
    auto from = e.find("from");
    if (from == e.end() || !from->is_string()) continue;
    PathRule r;
    r.from = from->get<std::string>();
    auto to = e.find("to");
    // A rule without a usable "to" is still kept, with all three targets empty.
    if (to != e.end() && to->is_object()) {
      auto text = [&](const char* key) {
        auto it = to->find(key);
        return (it != to->end() && it->is_string()) ? it->get<std::string>() : std::string();
      };
      r.windows = text("windows");
      r.linux = text("linux");
      r.macos = text("macos");
    }
    out.push_back(std::move(r));
  }
  return out;
}
