/*
 * Keeps the one tracker side in use for the whole program, at first a built-in one whose model
 * offers a single disabled site and takes its refusal from the publish gate.
 */
#include "trackers/notes_tracker_side.h"

namespace {

NotesTrackerSide g_no_site;
NotesTrackerSide* g_side = &g_no_site;

}  // namespace

NotesTrackerModel NotesTrackerNoSiteModel() {
  NotesTrackerModel m;
  m.sites.push_back({"Vestrel Engine (coming soon)", "", false});
  const NotesPublishGate gate = NotesPublishGateOf(false, "", {}, true, "");
  m.can_publish = gate.allowed;
  m.why_not = gate.reason;
  return m;
}

NotesTrackerModel NotesTrackerSide::Model() const { return NotesTrackerNoSiteModel(); }

NotesTrackerSide& NotesTracker() { return *g_side; }
// The pointer is borrowed: put nullptr back before the installed side is destroyed.
void InstallNotesTracker(NotesTrackerSide* side) { g_side = side ? side : &g_no_site; }

std::string TrackerTrimmedName(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t a = text.find_first_not_of(blanks);
  if (a == std::string::npos) return std::string();
  const size_t b = text.find_last_not_of(blanks);
  return text.substr(a, b - a + 1);
}
