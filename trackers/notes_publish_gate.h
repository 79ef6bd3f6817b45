// Whether a review's notes can go to the tracker, what a publish would send,
// and the lines that say so. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NotesPublishRowFacts {
  bool linked = false;
  int32_t annotated_frames = 0;
  bool sends_frames = false;
  bool unchanged = false;
  bool status_to_send = false;
  bool no_notes = false;
};

struct NotesPublishGate {
  bool allowed = false;
  std::string reason;
};

struct NotesPublishCounts {
  int32_t notes = 0;
  int32_t annotated_frames = 0;
  int32_t statuses = 0;
  int32_t unchanged = 0;
  int32_t status_only = 0;
  int32_t unlinked = 0;
  int32_t unlinked_with_notes = 0;
};

NotesPublishGate NotesPublishGateOf(bool connected, const std::string& site, const std::vector<NotesPublishRowFacts>& rows,
                                    bool with_statuses, const std::string& title);
NotesPublishCounts NotesPublishCountsOf(const std::vector<NotesPublishRowFacts>& rows, bool with_statuses);
std::string NotesPublishSummaryText(const NotesPublishCounts& counts, const std::string& site);
std::string NotesPublishProgressText(int32_t done, int32_t total, bool dry_run, bool running);
