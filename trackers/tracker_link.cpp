/*
 * Works out from a row's tracking data where its notes would go and words that as a badge. The
 * badge compares the row's tracker with the connected site first, and asks for the note target
 * only when they match. The version token is there only to shorten the badge's text.
 */
#include "trackers/tracker_link.h"

#include <cctype>

namespace {

const char* const kDot = " \xC2\xB7 ";

}  // namespace

// Later matches overwrite earlier ones, so "shot_v002_v013" gives "v013". The loop stops one short
// of the end because a "v" needs a digit after it.
std::string NameVersionToken(const std::string& name) {
  std::string found;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    // Without this check the "v12" in "rev12" would pass for a version.
    const bool at_start = i == 0 || name[i - 1] == '-' || name[i - 1] == '.' || name[i - 1] == '_';
    if (!at_start || (name[i] != 'v' && name[i] != 'V') || !std::isdigit(static_cast<unsigned char>(name[i + 1])))
      continue;
    size_t j = i + 1;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
    found = name.substr(i, j - i);
    // The loop's own step then lands on the first character after the digits.
    i = j - 1;
  }
  return found;
}

// Each tracker needs a different id: ftrack its own, Flow a version number above 0, Kitsu a task.
// For Kitsu the entity id may therefore be empty although the target is found. On failure the task
// id is cleared too, so no half-filled target gets out.
TrackerNoteTarget TrackerNoteTargetFor(const TrackingMetadata& t) {
  TrackerNoteTarget out;
  out.task_id = t.task_id;
  if (t.tracker_kind == "ftrack" && !t.ftrack_id.empty()) {
    out.found = true;
    out.entity_id = t.ftrack_id;
  } else if (t.tracker_kind == "flow" && t.shotgrid_version_id > 0) {
    out.found = true;
    out.entity_id = std::to_string(t.shotgrid_version_id);
  } else if (t.tracker_kind == "kitsu" && !t.task_id.empty()) {
    out.found = true;
    out.entity_id = t.version_id;
  }
  if (!out.found) {
    out.task_id.clear();
    out.error = "missing_id";
  }
  return out;
}

std::string TrackerKindLabel(const std::string& kind) {
  if (kind == "kitsu") return "Kitsu";
  if (kind == "ftrack") return "ftrack";
  if (kind == "flow") return "Flow";
  return kind;
}

TrackerLink::Badge TrackerLinkBadgeOf(const TrackingMetadata& t, const std::string& site_kind,
                                      const std::string& site_host) {
  TrackerLink::Badge b;
  const bool connected = !site_kind.empty();
  const std::string label = TrackerKindLabel(t.tracker_kind);
  const std::string site = t.tracker_site.empty() ? std::string() : " (" + t.tracker_site + ")";
  if (!t.tracker_kind.empty()) {
    // With no site connected there is nothing to compare with, so the row counts as linked.
    // Otherwise both the kind and the host must match.
    if (!connected || (t.tracker_kind == site_kind && t.tracker_site == site_host)) {
      b.state = 1;
      b.text = label;
      const std::string& shot = t.shot_name.empty() ? t.shot_id : t.shot_name;
      if (!shot.empty()) b.text += kDot + shot;
      // A missing id is only reported while connected.
      if (!connected || TrackerNoteTargetFor(t).found) {
        if (!t.version_id.empty()) {
          // Kitsu, shot "sh010" and version "sh010_v003" read "Kitsu · sh010 · v003"; a version id
          // without a token is shown whole.
          const std::string token = NameVersionToken(t.version_id);
          b.text += kDot + (token.empty() ? t.version_id : token);
        }
        b.tooltip = "Loaded from " + label + site + ": its notes and drawings are published there.";
      } else {
        const bool kitsu = t.tracker_kind == "kitsu";
        b.state = 4;
        b.text += std::string(kDot) + (kitsu ? "no task id" : "no version id");
        b.tooltip = "Loaded from " + label + ", but the " + (kitsu ? "task" : "version") +
                    " its notes would go to is not known: they are not sent. Load the playlist from " + label +
                    " again.";
      }
    } else {
      b.state = 3;
      b.text = "Linked to another site";
      b.tooltip = "Loaded from " + label + site + ", not from the " + TrackerKindLabel(site_kind) +
                  " site connected: its notes are not sent there.";
    }
    return b;
  }
  // Only rows with no tracker kind get here; with no site connected either, the badge stays empty
  // with state 0.
  if (connected) {
    const std::string c = TrackerKindLabel(site_kind);
    b.state = 2;
    b.text = "Not linked";
    b.tooltip = "Opened from a file: not linked to a " + c + " shot. Its notes stay in the player and are not sent. " +
                "File > Open Playlist from " + c + "... loads the shots from " + c + ".";
  }
  return b;
}
