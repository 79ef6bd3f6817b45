// Where a row's notes go on its tracker: the entity a note is written to, and
// the badge and sentence that tell the reviewer so (or why not). Pure.
#pragma once

#include <cstdint>
#include <string>

#include "trackers/tracking_metadata.h"

struct TrackerNoteTarget {
  bool found = false;
  std::string entity_id;
  std::string task_id;
  std::string error;  // "missing_id" when not found
};
// The last "v"/"V" plus digits at the start of a name or after "-", "."
// or "_" ("v003"); empty when there is none.
std::string NameVersionToken(const std::string& name);

TrackerNoteTarget TrackerNoteTargetFor(const TrackingMetadata& t);

// "Kitsu", "ftrack", "Flow", or the kind itself.
std::string TrackerKindLabel(const std::string& kind);

namespace TrackerLink {
// state: 0 none, 1 linked, 2 not linked, 3 linked to another site, 4 linked
// without the id its notes need. 2 to 4 are warnings.
struct Badge {
  int32_t state = 0;
  std::string text;
  std::string tooltip;
};
}  // namespace TrackerLink

// `site_kind` and `site_host` are the connected site's, both empty when no
// site is connected.
TrackerLink::Badge TrackerLinkBadgeOf(const TrackingMetadata& t, const std::string& site_kind,
                                      const std::string& site_host);
