// A playlist row's tracker identity and publish record ("x_tracking"), and the
// studio path-map rules kept per tracker site.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// What the last publish of a row's notes stored ("published").
struct TrackingPublished {
  std::string note_id;
  std::string hash;
  std::string at;
  std::string content;  // the notes content signature text at that publish
  bool Empty() const { return note_id.empty() && hash.empty() && at.empty() && content.empty(); }
};

struct TrackingMetadata {
  std::string shot_id;
  std::string shot_name;
  std::string version_id;
  int64_t shotgrid_version_id = 0;
  std::string ftrack_id;
  std::string artist;
  std::string task;
  std::string tracker_kind;
  std::string tracker_site;
  std::string task_id;
  std::string playlist_id;
  std::string media_ref;
  std::string studio_status;
  TrackingPublished published;
  nlohmann::json extra = nlohmann::json::object();  // any other members, kept as read

  bool IsSet() const;
};

nlohmann::json TrackingToJson(const TrackingMetadata& t);
// Missing or wrong-typed members read as empty.
TrackingMetadata TrackingFromJson(const nlohmann::json& value);

struct PathRule {
  std::string from;
  std::string windows;
  std::string linux;
  std::string macos;
};
// Never fails: a value that is not an array gives no rules.
std::vector<PathRule> PathRulesFromJson(const nlohmann::json& value);
