/*
 * Turns the facts of a review's rows into a yes or no on publishing, the numbers a publish would
 * send, and the lines shown for them. The gate and the counts each walk the rows on their own and
 * share one rule: a linked row goes out when its notes changed, or when statuses are wanted and it
 * has one to send. The summary line is built from the counts. Nothing is kept between calls.
 */
#include "trackers/notes_publish_gate.h"

namespace {

std::string Counted(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// The first obstacle found gives the reason; when publishing is allowed the reason stays empty.
// One linked row is enough to settle the answer, and unlinked rows are then ignored.
NotesPublishGate NotesPublishGateOf(bool connected, const std::string& site, const std::vector<NotesPublishRowFacts>& rows,
                                    bool with_statuses, const std::string& title) {
  NotesPublishGate g;
  if (!connected) {
    g.reason = "Connect to a tracker first.";
    return g;
  }
  int linked = 0, to_send = 0, unchanged = 0, with_notes = 0;
  for (const NotesPublishRowFacts& r : rows) {
    if (r.linked) {
      ++linked;
      if (!r.unchanged || (with_statuses && r.status_to_send))
        ++to_send;
      else
        ++unchanged;
    } else if (!r.no_notes) {
      ++with_notes;
    }
  }
  if (linked > 0) {
    g.allowed = to_send > 0;
    if (!g.allowed)
      g.reason = "Nothing to send to " + site + ": " + std::to_string(unchanged) + " already published, unchanged since.";
    return g;
  }
  if (with_notes == 0) {
    g.reason = "No shot loaded from " + site + " has a note or a drawing.";
    return g;
  }
  // The title is only a display name, and the site stands in when it is empty.
  const std::string& t = title.empty() ? site : title;
  g.reason = (with_notes == 1 ? std::string("Your shot with notes is")
                              : "Your " + std::to_string(with_notes) + " shots with notes are") +
             " not linked to " + t + ". Open a " + t + " playlist to publish (File > Open Playlist from " + t + "...).";
  return g;
}

// notes + status_only equals the gate's to_send. With statuses wanted, one changed row and two
// unchanged ones, of which one has a status to send, give notes 1, status_only 1 and unchanged 1.
NotesPublishCounts NotesPublishCountsOf(const std::vector<NotesPublishRowFacts>& rows, bool with_statuses) {
  NotesPublishCounts c;
  for (const NotesPublishRowFacts& r : rows) {
    if (!r.linked) {
      ++c.unlinked;
      if (!r.no_notes) ++c.unlinked_with_notes;
      continue;
    }
    const bool status = with_statuses && r.status_to_send;
    if (!r.unchanged) {
      ++c.notes;
      if (r.sends_frames) c.annotated_frames += r.annotated_frames;
    }
    // A changed row counts as a status even when status_to_send is false.
    if (with_statuses && (!r.unchanged || status)) ++c.statuses;
    if (r.unchanged && !status) ++c.unchanged;
    if (r.unchanged && status) ++c.status_only;
  }
  return c;
}

std::string NotesPublishSummaryText(const NotesPublishCounts& c, const std::string& site) {
  // Adding statuses here would count changed rows twice. One note with 3 annotated frames, one
  // status-only row and one unchanged row read "2 to send, 1 already published to X: 1 note, 3
  // annotated frames, 2 statuses".
  const int32_t s = c.notes + c.status_only, u = c.unchanged;
  if (s < 1) {
    if (u < 1) return "Nothing to publish to " + site;
    return "Nothing to send to " + site + ": " + std::to_string(u) + " already published";
  }
  std::string out = std::to_string(s) + " to send";
  if (u > 0) out += ", " + std::to_string(u) + " already published";
  out += " to " + site + ": ";
  std::string parts;
  auto add = [&](const std::string& p) { parts += (parts.empty() ? "" : ", ") + p; };
  if (c.notes > 0) add(Counted(c.notes, " note", " notes"));
  if (c.annotated_frames > 0) add(Counted(c.annotated_frames, " annotated frame", " annotated frames"));
  if (c.statuses > 0) add(Counted(c.statuses, " status", " statuses"));
  return out + parts;
}

std::string NotesPublishProgressText(int32_t done, int32_t total, bool dry_run, bool running) {
  const char* prefix = running ? (dry_run ? "Dry run: " : "Publishing: ") : (dry_run ? "Dry run done: " : "Done: ");
  return prefix + std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " shot" : " shots");
}
