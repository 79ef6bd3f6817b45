// The tracker controller as the notes panel and Finish Review see it: the
// tracker block's model, the requests of the tracker line and its publish
// dialog, the reviewer name, and the publish run of a finish. A tracker
// installs its own side; until one does, the player has no site and every
// answer is the no-site one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trackers/notes_publish_gate.h"

struct NotesTrackerEntry {
  std::string label;
  std::string id;
  bool enabled = false;
};

struct NotesPublishLine {
  std::string label;  // the shot
  std::string text;   // what happened to it
  bool ok = false;
  bool failed = false;  // wins over ok
};

// The tracker block of the notes panel's model.
struct NotesTrackerModel {
  std::vector<NotesTrackerEntry> sites;
  bool connected = false;
  std::string site_id;
  std::string connecting_id;
  std::string error;
  bool can_publish = false;
  std::string why_not;
  std::vector<NotesPublishRowFacts> facts;
  std::string reviewer_line;
  bool publishing = false;
  int32_t done = 0;
  int32_t total = 0;
  std::vector<NotesPublishLine> lines;
  // Filled by the notes panel itself.
  int32_t to_publish = 0;
  bool show_finish = false;
  int32_t undecided = 0;
};

// What the tracker line and the publish dialog asked for in one frame.
struct NotesTrackerAsk {
  std::string connect_site;
  bool open_tracker_window = false;
  bool publish = false;
  bool publish_dry_run = false;
  bool publish_with_status = false;
  bool cancel_publish = false;
  bool Any() const {
    return !connect_site.empty() || open_tracker_window || publish || cancel_publish;
  }
};

// The outcome of one publish run.
struct TrackerPublishTotals {
  int32_t published = 0;
  int32_t skipped = 0;
  int32_t dry_run = 0;
  int32_t status_only = 0;  // published as a status alone, also counted in `published`
  std::vector<std::pair<int32_t, std::string>> failed;  // row, message
};

// How the publish of a finish started.
struct TrackerRunStart {
  int32_t rows = 0;      // rows asked to go; 0: nothing to publish
  bool started = false;  // the tracker took them; the run ends later
  int32_t unlinked = 0;  // shots not linked, not sent
  std::string tracker_name;
  std::string error;  // why it did not start
};

struct NotesTrackerSide {
  virtual ~NotesTrackerSide() = default;
  virtual bool Connected() const { return false; }
  virtual NotesTrackerModel Model() const;
  virtual void Apply(const NotesTrackerAsk&) {}
  // The connection form of the Connect popup; false: none to draw.
  virtual bool HasConnectionForm() const { return false; }
  virtual void DrawConnection() {}
  virtual bool ReviewerNameNeeded() const { return false; }
  virtual bool HasReviewerNameSetter() const { return false; }
  virtual void SetReviewerName(const std::string&) {}
  virtual int32_t PublishPendingAtClose() const { return 0; }
  // All linked rows when the player closes after the run, else those with
  // something to publish.
  virtual TrackerRunStart StartFinishRun(bool all_linked_rows) {
    (void)all_linked_rows;
    return {};
  }
  virtual TrackerPublishTotals RunTotals() const { return {}; }
};

// The model with no site: the placeholder entry, "Not connected", and the
// gate's reason.
NotesTrackerModel NotesTrackerNoSiteModel();

NotesTrackerSide& NotesTracker();
// nullptr puts the no-site side back.
void InstallNotesTracker(NotesTrackerSide* side);

// Surrounding blanks removed.
std::string TrackerTrimmedName(const std::string& text);
