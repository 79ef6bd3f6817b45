/*
 * Tests how the program tells that a row's notes changed since they were published, and what the
 * user is then offered. A signature over the row's content is stored as text in its published
 * record; the row mark compares that record with the signature of the row as it is now, through a
 * cache that follows a generation taken over the rows. The gate tests start from plain facts per
 * row, which are counted and turned into a permission, a reason or a summary. The values are built
 * in the tests, so no tracker has to be connected.
 */
#include <gtest/gtest.h>

#include "playlist/notes_marks.h"
#include "trackers/notes_publish_gate.h"
#include "trackers/tracker_link.h"

namespace {

// A row with all the tracker fields a kitsu row needs to be published. The mark test clears the
// task id to show that the row then counts as unlinked.
PlaylistItem Linked(const std::string& note) {
  PlaylistItem r;
  r.path = "/shots/sh010_v003.mov";
  SetRowNotes(r, note);
  r.x_tracking.tracker_kind = "kitsu";
  r.x_tracking.tracker_site = "kitsu.example";
  r.x_tracking.task_id = "t1";
  r.x_tracking.version_id = "v003";
  return r;
}

// A short red stroke whose position depends on x, so two calls with different x give different
// content.
AnnotationStroke Stroke(float x) {
  AnnotationStroke s;
  s.points = {{x, 0.5f, 1.0f}, {x + 0.1f, 0.5f, 1.0f}};
  s.color[0] = 1.0f;
  s.color[3] = 1.0f;
  return s;
}

}  // namespace

TEST(NotesSignature, TextIsSixteenHexDigitsOfTheFnvOverTheContent) {
  PlaylistItem empty;
  EXPECT_EQ(NotesContentSignatureText(NotesContentSignature(empty)), "14650fb0739d0383");
  PlaylistItem a;
  SetRowNotes(a, "a");
  // The expected value worked by hand for a note of one byte: mix the byte into the start value
  // with xor, then multiply by the FNV prime, wrapping at 64 bits. It also shows that a plain note
  // adds nothing but its own bytes.
  const uint64_t expect = (0x14650fb0739d0383ULL ^ 'a') * 0x100000001b3ULL;
  EXPECT_EQ(NotesContentSignature(a), expect);
  // The text is padded with zeros to 16 lower-case digits, so 0xABC becomes 0000000000000abc. The
  // signature is compared as text, so this form has to stay fixed.
  EXPECT_EQ(NotesContentSignatureText(0), "0000000000000000");
  EXPECT_EQ(NotesContentSignatureText(0xABCULL), "0000000000000abc");
}

// Each case changes one thing on a copy of the base row and must move the signature; the checks
// after the table cover what must leave it alone.
TEST(NotesSignature, EachFieldChangesItOnceAndUndoingRestoresIt) {
  PlaylistItem base = Linked("Fix the edge");
  base.annotations[12].strokes.push_back(Stroke(0.2f));
  NoteAttachment img;
  img.sha256 = std::string(64, 'a');
  base.attachments.push_back(img);
  const uint64_t s0 = NotesContentSignature(base);
  // A plain function pointer is enough here because the lambdas capture nothing.
  struct Case {
    const char* what;
    void (*change)(PlaylistItem&);
  };
  const Case cases[] = {
      {"note text", [](PlaylistItem& r) { SetRowNotes(r, "Fix the edges"); }},
      {"range", [](PlaylistItem& r) { r.note_range = {2, 9}; }},
      {"stroke point", [](PlaylistItem& r) { r.annotations[12].strokes[0].points[0].x = 0.3f; }},
      {"stroke colour", [](PlaylistItem& r) { r.annotations[12].strokes[0].color[1] = 0.5f; }},
      {"stroke track", [](PlaylistItem& r) { r.annotations[12].strokes[0].track = 1; }},
      {"new frame", [](PlaylistItem& r) { r.annotations[3].strokes.push_back(Stroke(0.1f)); }},
      {"image digest", [](PlaylistItem& r) { r.attachments[0].sha256 = std::string(64, 'b'); }},
      {"guest note", [](PlaylistItem& r) { r.guest_notes.push_back({"", "more grain", {}}); }},
  };
  for (const Case& c : cases) {
    PlaylistItem r = base;
    c.change(r);
    EXPECT_NE(NotesContentSignature(r), s0) << c.what;
  }
  // What the signature leaves out: an erased frame, the stroke's width factor, the status.
  PlaylistItem same = base;
  // Indexing is enough to create frame 40 without strokes, which is the state an erased frame
  // leaves behind.
  same.annotations[40];
  same.annotations[12].strokes[0].points[0].w = 0.2f;
  same.status = 2;
  EXPECT_EQ(NotesContentSignature(same), s0);
  // A guest without a name enters as "Guest".
  PlaylistItem g1 = base, g2 = base;
  g1.guest_notes.push_back({"", "grain", {}});
  g2.guest_notes.push_back({"Guest", "grain", {}});
  EXPECT_EQ(NotesContentSignature(g1), NotesContentSignature(g2));
}

// The generation tells when cached signatures are out of date, so it has to notice more than the
// signature does: status, undo history, the published record, row order and row count.
TEST(NotesGeneration, FollowsRangeStatusUndoAndOrder) {
  std::vector<PlaylistItem> rows = {Linked("one"), Linked("two")};
  // The rows differ in path and text, so swapping them is a real change.
  rows[1].path = "/shots/sh020.mov";
  const uint64_t g0 = NotesTabGeneration(rows);
  EXPECT_EQ(NotesTabGeneration(rows), g0);
  // Applies one change to a copy of the rows and tells whether the generation moved away from g0,
  // so the cases don't influence each other.
  auto changed = [&](void (*f)(std::vector<PlaylistItem>&)) {
    std::vector<PlaylistItem> r = rows;
    f(r);
    return NotesTabGeneration(r) != g0;
  };
  EXPECT_TRUE(changed([](std::vector<PlaylistItem>& r) { r[0].note_range = {1, 4}; }));
  EXPECT_TRUE(changed([](std::vector<PlaylistItem>& r) { r[1].status = 1; }));
  EXPECT_TRUE(changed([](std::vector<PlaylistItem>& r) { std::swap(r[0], r[1]); }));
  // Creates frame 5 with one undo entry and no stroke: undo history alone must move the
  // generation.
  EXPECT_TRUE(changed([](std::vector<PlaylistItem>& r) { r[0].annotations[5].undo_stack.emplace_back(); }));
  EXPECT_TRUE(changed([](std::vector<PlaylistItem>& r) { r[0].x_tracking.published.content = "x"; }));
  EXPECT_TRUE(changed([](std::vector<PlaylistItem>& r) { r.pop_back(); }));
}

// The marks are 0 for nothing to show, 1 for something to publish, 2 for published and unchanged,
// and 3 for notes on a row that has no tracker shot.
TEST(NotesRowMark, Cases) {
  const PlaylistItem row = Linked("Fix the edge");
  // Taken from the untouched row, so a record holding this text matches until the row's content
  // changes.
  const std::string sig = NotesContentSignatureText(NotesContentSignature(row));
  // The content flag says whether the row has anything to publish. The caller passes it in, which
  // is why a linked row that does have note text can still be tested with false and gives 0.
  struct Case {
    const char* what;
    PlaylistItem row;
    bool content;
    int mark;
    const char* tip;
  };
  PlaylistItem published = row;
  published.x_tracking.published = {"n1", "h1", "2026-12-01 10:00", sig};
  PlaylistItem published_no_at = published;
  published_no_at.x_tracking.published.at.clear();
  PlaylistItem edited = published;
  SetRowNotes(edited, "Fix the edge!");
  // The text is unchanged, but the range is part of the signature, so the row has to be offered
  // for publishing again.
  PlaylistItem range_only = published;
  range_only.note_range = {0, 5};
  // A record without a stored signature can't show that the note is unchanged, so the row is
  // marked as still to publish.
  PlaylistItem old_record = published;
  old_record.x_tracking.published.content.clear();
  PlaylistItem unlinked;
  SetRowNotes(unlinked, "note");
  PlaylistItem no_task = row;
  no_task.x_tracking.task_id.clear();
  const std::string to_publish =
      "Not sent yet, or changed since it was: Publish... sends it (an unchanged note never goes twice)";
  const Case cases[] = {
      {"never published", row, true, 1, to_publish.c_str()},
      {"published", published, true, 2, "Published on 2026-12-01 10:00 to kitsu.example"},
      {"published without a time", published_no_at, true, 2, "Published to kitsu.example"},
      {"note edited", edited, true, 1, to_publish.c_str()},
      {"range only changed", range_only, true, 1, to_publish.c_str()},
      {"record without content", old_record, true, 1, to_publish.c_str()},
      {"linked without content", row, false, 0, ""},
      {"unlinked with content", unlinked, true, 3,
       "This shot was not loaded from a tracker: there is no tracker shot to publish it to"},
      {"unlinked without content", unlinked, false, 0, ""},
      {"kitsu row without task id", no_task, true, 3,
       "This shot was not loaded from a tracker: there is no tracker shot to publish it to"},
  };
  for (const Case& c : cases) {
    // The empty row in front puts the tested one at index 1, so a mark that read the wrong row
    // would be noticed.
    std::vector<PlaylistItem> rows = {PlaylistItem{}, c.row};
    NotesKeptValue<std::vector<uint64_t>> cache;
    std::string tip;
    EXPECT_EQ(NotesRowMark(1, rows, c.content, NotesTabGeneration(rows), cache, &tip), c.mark) << c.what;
    EXPECT_EQ(tip, c.tip) << c.what;
  }
  // The cache follows the generation: an edit after a mark was cached shows.
  std::vector<PlaylistItem> rows = {published};
  // One cache is shared by the calls below. Each passes a freshly computed generation; with a
  // stale one the cache would have no sign that the row had changed.
  NotesKeptValue<std::vector<uint64_t>> cache;
  EXPECT_EQ(NotesRowMark(0, rows, true, NotesTabGeneration(rows), cache, nullptr), 2);
  rows[0].note_range = {3, 8};
  EXPECT_EQ(NotesRowMark(0, rows, true, NotesTabGeneration(rows), cache, nullptr), 1);
  // Clearing the range brings back the exact content that was published, so the mark returns to 2
  // without a new publish.
  rows[0].note_range = {};
  EXPECT_EQ(NotesRowMark(0, rows, true, NotesTabGeneration(rows), cache, nullptr), 2);
  // An index past the end gives 0 instead of reading outside the rows.
  EXPECT_EQ(NotesRowMark(5, rows, true, NotesTabGeneration(rows), cache, nullptr), 0);
}

// A target is the id a note is sent to, and each tracker kind takes it from its own field. The
// badge states checked here are 0 for nothing to show, 1 for linked, 3 for another tracker
// connected and 4 for a missing task id.
TEST(TrackerLink, TargetsAndBadgesWithoutAConnectedSite) {
  TrackingMetadata t;
  EXPECT_FALSE(TrackerNoteTargetFor(t).found);
  EXPECT_EQ(TrackerNoteTargetFor(t).error, "missing_id");
  t.tracker_kind = "flow";
  t.shotgrid_version_id = 42;
  EXPECT_EQ(TrackerNoteTargetFor(t).entity_id, "42");
  // Starts from empty metadata again, so the flow id set above can't be mistaken for the ftrack
  // one.
  t = {};
  t.tracker_kind = "ftrack";
  t.ftrack_id = "f-9";
  EXPECT_EQ(TrackerNoteTargetFor(t).entity_id, "f-9");

  TrackingMetadata k;
  k.tracker_kind = "kitsu";
  k.tracker_site = "kitsu.example";
  k.shot_name = "SH010";
  k.version_id = "sh010_comp_v003";
  k.task_id = "t1";
  TrackerLink::Badge b = TrackerLinkBadgeOf(k, "", "");
  EXPECT_EQ(b.state, 1);
  // The badge shortens sh010_comp_v003 to its version part, v003. The escaped bytes are the UTF-8
  // form of the middle dot, and the space after them ends the hex escape.
  EXPECT_EQ(b.text, "Kitsu \xC2\xB7 SH010 \xC2\xB7 v003");
  EXPECT_EQ(b.tooltip, "Loaded from Kitsu (kitsu.example): its notes and drawings are published there.");
  EXPECT_EQ(TrackerLinkBadgeOf(k, "flow", "flow.example").state, 3);
  k.task_id.clear();
  b = TrackerLinkBadgeOf(k, "kitsu", "kitsu.example");
  EXPECT_EQ(b.state, 4);
  EXPECT_EQ(b.text, "Kitsu \xC2\xB7 SH010 \xC2\xB7 no task id");
  EXPECT_EQ(TrackerLinkBadgeOf(TrackingMetadata{}, "", "").state, 0);
  // The same empty metadata gives state 0 when no tracker is connected, but the text "Not linked"
  // as soon as one is.
  EXPECT_EQ(TrackerLinkBadgeOf(TrackingMetadata{}, "kitsu", "k").text, "Not linked");
}

TEST(TrackingMetadata, PublishedRecordSurvivesTheJsonRoundTrip) {
  TrackingMetadata t;
  t.tracker_kind = "kitsu";
  t.published = {"n1", "h1", "at", "0123456789abcdef"};
  const TrackingMetadata back = TrackingFromJson(TrackingToJson(t));
  EXPECT_EQ(back.published.content, "0123456789abcdef");
  EXPECT_EQ(back.published.note_id, "n1");
  // A row that was never published writes no such key at all, so its JSON gains nothing from the
  // record.
  EXPECT_FALSE(TrackingToJson(TrackingMetadata{}).contains("published"));
}

TEST(NotesPublishGate, ReasonsAndCounts) {
  using F = NotesPublishRowFacts;
  // The facts are, in order: linked, number of drawn frames, whether those frames are to be
  // counted, already published and unchanged, a status to send, and nothing to publish. They are
  // filled by position, so a new member in the middle would shift the meaning of these rows.
  const F changed{true, 2, true, false, false, false};
  const F same{true, 0, true, true, false, false};
  const F same_status{true, 0, true, true, true, false};
  const F loose_note{false, 0, false, false, false, false};
  const F loose_empty{false, 0, false, false, false, true};
  // The statuses flag says whether statuses are sent too. It decides the same_status row: with it
  // the row is worth sending, without it the row counts as unchanged.
  struct Case {
    const char* what;
    bool connected;
    std::vector<F> rows;
    bool statuses;
    bool allowed;
    std::string reason;
  };
  const Case cases[] = {
      {"not connected", false, {changed}, false, false, "Connect to a tracker first."},
      {"no rows", true, {}, false, false, "No shot loaded from S has a note or a drawing."},
      {"one changed", true, {changed}, false, true, ""},
      {"two unchanged", true, {same, same}, false, false, "Nothing to send to S: 2 already published, unchanged since."},
      {"status to send", true, {same_status, same}, true, true, ""},
      {"status ignored", true, {same_status}, false, false, "Nothing to send to S: 1 already published, unchanged since."},
      {"three loose notes", true, {loose_note, loose_note, loose_note, loose_empty}, false, false,
       "Your 3 shots with notes are not linked to S. Open a S playlist to publish (File > Open Playlist from S...)."},
      {"one loose note", true, {loose_note}, false, false,
       "Your shot with notes is not linked to S. Open a S playlist to publish (File > Open Playlist from S...)."},
      {"loose rows without notes", true, {loose_empty}, false, false, "No shot loaded from S has a note or a drawing."},
  };
  // The last argument names the tracker for the text about loose rows. Empty, it falls back on the
  // connected name "S"; the check after this loop passes "Kitsu" and gets that name instead.
  for (const Case& c : cases) {
    const NotesPublishGate g = NotesPublishGateOf(c.connected, "S", c.rows, c.statuses, "");
    EXPECT_EQ(g.allowed, c.allowed) << c.what;
    EXPECT_EQ(g.reason, c.reason) << c.what;
  }
  EXPECT_EQ(NotesPublishGateOf(true, "S", {loose_note}, false, "Kitsu").reason,
            "Your shot with notes is not linked to Kitsu. Open a Kitsu playlist to publish (File > Open Playlist from "
            "Kitsu...).");

  // Has seven drawn frames, but the flag after them is off, so they must not be added to the
  // total.
  const F no_frames{true, 7, false, false, false, false};
  // Traced by row: changed and no_frames are the 2 notes, and the 2 frames come from changed
  // alone. The 3 statuses are those two rows plus same_status, which is also the status-only row.
  // Only same stays unchanged. Both loose rows are unlinked, one of them with notes.
  NotesPublishCounts c = NotesPublishCountsOf({changed, no_frames, same, same_status, loose_note, loose_empty}, true);
  EXPECT_EQ(c.notes, 2);
  EXPECT_EQ(c.annotated_frames, 2);
  EXPECT_EQ(c.statuses, 3);
  EXPECT_EQ(c.unchanged, 1);
  EXPECT_EQ(c.status_only, 1);
  EXPECT_EQ(c.unlinked, 2);
  EXPECT_EQ(c.unlinked_with_notes, 1);
}

TEST(NotesPublishGate, SummaryAndProgressTexts) {
  using F = NotesPublishRowFacts;
  const F same{true, 0, true, true, false, false};
  const F same_status{true, 0, true, true, true, false};
  EXPECT_EQ(NotesPublishSummaryText(NotesPublishCountsOf({{true, 0, false, false, false, false}}, false), "S"),
            "1 to send to S: 1 note");
  EXPECT_EQ(NotesPublishSummaryText(NotesPublishCountsOf({same, same}, false), "S"),
            "Nothing to send to S: 2 already published");
  // The row with just a status to send counts towards "to send", and the other one as already
  // published.
  EXPECT_EQ(NotesPublishSummaryText(NotesPublishCountsOf({same_status, same}, true), "S"),
            "1 to send, 1 already published to S: 1 status");
  EXPECT_EQ(NotesPublishSummaryText(NotesPublishCounts{}, "S"), "Nothing to publish to S");
  // The number to send is 3, from the notes: their three statuses and five frames go with them and
  // are listed after the colon without raising it.
  NotesPublishCounts many;
  many.notes = 3;
  many.annotated_frames = 5;
  many.statuses = 3;
  many.unchanged = 2;
  EXPECT_EQ(NotesPublishSummaryText(many, "S"), "3 to send, 2 already published to S: 3 notes, 5 annotated frames, 3 statuses");
  // The arguments are shots done, total, dry run, and still running. The plural follows the total,
  // so 1 gives "shot" and 0 gives "shots".
  EXPECT_EQ(NotesPublishProgressText(2, 7, false, true), "Publishing: 2 of 7 shots");
  EXPECT_EQ(NotesPublishProgressText(1, 1, true, true), "Dry run: 1 of 1 shot");
  EXPECT_EQ(NotesPublishProgressText(0, 0, false, false), "Done: 0 of 0 shots");
  EXPECT_EQ(NotesPublishProgressText(3, 3, true, false), "Dry run done: 3 of 3 shots");
}
