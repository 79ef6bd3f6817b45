// The fingerprint of the review's notes and drawings: what it depends on and
// what it ignores.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "playlist/notes_fingerprint.h"

namespace {

// The baseline stroke for the tests below. The table of changes relies on its values: a change
// that set a field to what it already holds here would test nothing.
AnnotationStroke Stroke() {
  AnnotationStroke s;
  s.points = {{0.1f, 0.2f, 1.0f}, {0.3f, 0.4f, 0.5f}, {0.5f, 0.6f, 0.7f}};
  s.color[0] = 1.0f;
  s.color[3] = 1.0f;
  s.text = "here";
  s.version = "v2";
  return s;
}

NoteAttachment Image(const std::string& sha, const std::string& name) {
  NoteAttachment a;
  a.sha256 = sha;
  a.name = name;
  return a;
}

// A row with something in each part the fingerprint covers: path, note text, drawings on two
// frames, an erased frame, an image and a guest note. The change table indexes straight into frame
// 4, the first image and the first guest note, so those have to stay.
PlaylistItem Row() {
  PlaylistItem r;
  r.path = "/shots/a010.mov";
  SetRowNotes(r, "Softer key light");
  r.annotations[4].strokes = {Stroke()};
  r.annotations[9].strokes = {Stroke(), Stroke()};
  r.annotations[12] = FrameAnnotation{};  // erased: no strokes
  r.attachments.push_back(Image(std::string(64, 'a'), "ref.png"));
  r.guest_notes.push_back({"Dana", "More contrast", {}});
  return r;
}

// Fingerprint of a review with this single row, without kept notes unless a test passes some.
uint64_t Of(const PlaylistItem& r, const std::map<std::string, ClipAnnotations>& kept = {}) {
  return NotesFingerprint::Of({r}, kept);
}

// With no rows and no kept notes nothing is mixed in, so the start value comes out unchanged.
TEST(NotesFingerprint, EmptyReviewIsTheSeed) {
  EXPECT_EQ(NotesFingerprint::Of({}, {}), 0x14650fb0739d0383ULL);
}

TEST(NotesFingerprint, FrameOrderDoesNotMatterButTheFrameDoes) {
  const PlaylistItem a = Row();
  // The same frames inserted in the other order.
  PlaylistItem b = a;
  // Builds the frames as 12, 9, 4 where Row() built them as 4, 9, 12, with the same strokes on
  // each.
  b.annotations.clear();
  b.annotations[12] = FrameAnnotation{};
  b.annotations[9] = a.annotations.at(9);
  b.annotations[4] = a.annotations.at(4);
  EXPECT_EQ(Of(a), Of(b));
  // An erased frame counts as no frame.
  PlaylistItem c = a;
  c.annotations.erase(12);
  EXPECT_EQ(Of(a), Of(c));
  // A stroke moved to another frame.
  PlaylistItem d = a;
  // The stroke stays identical and only its frame number goes from 4 to 5, so the number itself
  // has to be part of the fingerprint.
  d.annotations[5] = d.annotations[4];
  d.annotations.erase(4);
  EXPECT_NE(Of(a), Of(d));
}

// Two tables guard both directions: each change in the first must give a new value, each in the
// second must leave it alone. A new stroke or row field belongs in one of them.
TEST(NotesFingerprint, EachStrokeAndNoteFieldChangesIt) {
  const uint64_t base = Of(Row());
  // The kept note text and the edit buffer are changed separately, because both enter the
  // fingerprint: changing either without the other must already show.
  const std::vector<std::pair<const char*, std::function<void(PlaylistItem&)>>> changes = {
      {"point x", [](PlaylistItem& r) { r.annotations[4].strokes[0].points[0].x = 0.11f; }},
      {"pen factor", [](PlaylistItem& r) { r.annotations[4].strokes[0].points[2].w = 0.8f; }},
      {"one point less", [](PlaylistItem& r) { r.annotations[4].strokes[0].points.pop_back(); }},
      {"red", [](PlaylistItem& r) { r.annotations[4].strokes[0].color[0] = 0.5f; }},
      {"green", [](PlaylistItem& r) { r.annotations[4].strokes[0].color[1] = 0.5f; }},
      {"blue", [](PlaylistItem& r) { r.annotations[4].strokes[0].color[2] = 0.5f; }},
      {"alpha", [](PlaylistItem& r) { r.annotations[4].strokes[0].color[3] = 0.5f; }},
      {"size", [](PlaylistItem& r) { r.annotations[4].strokes[0].size = 6.0f; }},
      {"feather", [](PlaylistItem& r) { r.annotations[4].strokes[0].feather = 0.5f; }},
      {"type", [](PlaylistItem& r) { r.annotations[4].strokes[0].type = 3; }},
      {"shape type", [](PlaylistItem& r) { r.annotations[4].strokes[0].shape_type = 1; }},
      {"text", [](PlaylistItem& r) { r.annotations[4].strokes[0].text = "there"; }},
      {"font", [](PlaylistItem& r) { r.annotations[4].strokes[0].font_idx = 2; }},
      {"bold", [](PlaylistItem& r) { r.annotations[4].strokes[0].is_bold = true; }},
      {"italic", [](PlaylistItem& r) { r.annotations[4].strokes[0].is_italic = true; }},
      {"alignment", [](PlaylistItem& r) { r.annotations[4].strokes[0].alignment = 1; }},
      {"track", [](PlaylistItem& r) { r.annotations[4].strokes[0].track = 1; }},
      {"media version", [](PlaylistItem& r) { r.annotations[4].strokes[0].version = "v3"; }},
      {"hold", [](PlaylistItem& r) { r.annotations[4].strokes[0].hold = 2; }},
      {"proposed", [](PlaylistItem& r) { r.annotations[4].strokes[0].proposed = true; }},
      {"path", [](PlaylistItem& r) { r.path = "/shots/a020.mov"; }},
      {"kept note text", [](PlaylistItem& r) { r.notes = "Softer key"; }},
      {"edited note", [](PlaylistItem& r) { r.notes_edit_buffer[0] = 'Z'; }},
      {"note image name", [](PlaylistItem& r) { r.attachments[0].name = "ref2.png"; }},
      {"note image", [](PlaylistItem& r) { r.attachments[0].sha256[0] = 'b'; }},
      {"guest note text", [](PlaylistItem& r) { r.guest_notes[0].text = "Less contrast"; }},
      {"guest note image", [](PlaylistItem& r) { r.guest_notes[0].attachments.push_back(Image(std::string(64, 'c'), "g.png")); }},
  };
  for (const auto& [name, change] : changes) {
    // Each case starts from a fresh row, so changes don't pile up and a field that has no effect
    // can't hide behind an earlier one.
    PlaylistItem r = Row();
    change(r);
    EXPECT_NE(Of(r), base) << name;
  }
  // Who drew a stroke, the row's status, the undo history and the in point can all change without
  // the notes or drawings counting as changed.
  const std::vector<std::pair<const char*, std::function<void(PlaylistItem&)>>> ignored = {
      {"stroke author", [](PlaylistItem& r) { r.annotations[4].strokes[0].author = {"Kim", 0xff0000}; }},
      {"status", [](PlaylistItem& r) { r.status = 1; }},
      {"undo history", [](PlaylistItem& r) { r.annotations[4].undo_stack.push_back({}); }},
      {"in point", [](PlaylistItem& r) { r.in_frame = 3; }},
  };
  for (const auto& [name, change] : ignored) {
    PlaylistItem r = Row();
    change(r);
    EXPECT_EQ(Of(r), base) << name;
  }
}

TEST(NotesFingerprint, WholeEditedNoteAndRowsInOrder) {
  // Two notes that differ only past the first 16,383 bytes of the buffer are
  // told apart by the kept text.
  PlaylistItem a = Row(), b = Row();
  // At 20,001 bytes the two notes differ only in their last byte, far past the end of what the
  // edit buffer holds.
  SetRowNotes(a, std::string(20000, 'x') + "a");
  SetRowNotes(b, std::string(20000, 'x') + "b");
  EXPECT_NE(Of(a), Of(b));
  PlaylistItem other = Row();
  other.path = "/shots/b010.mov";
  // Unlike the frames within a row, the rows themselves count in order: the same two swapped give
  // another value.
  EXPECT_NE(NotesFingerprint::Of({Row(), other}, {}), NotesFingerprint::Of({other, Row()}, {}));
}

// Kept notes belong to clips that have no row, so these cases pass an empty row list and vary only
// the map.
TEST(NotesFingerprint, KeptNotesCountByKeyTextAndDrawnFrames) {
  ClipAnnotations clip;
  clip.notes = "kept";
  clip.annotations[3].strokes = {Stroke()};
  const uint64_t base = NotesFingerprint::Of({}, {{"k1", clip}});
  EXPECT_NE(base, NotesFingerprint::Of({}, {}));
  EXPECT_NE(base, NotesFingerprint::Of({}, {{"k2", clip}}));
  ClipAnnotations blank = clip;
  // Whitespace alone counts as no text, so this clip goes from having a note to having none while
  // its drawing stays.
  blank.notes = " \n";
  EXPECT_NE(base, NotesFingerprint::Of({}, {{"k1", blank}}));
  ClipAnnotations other_text = clip;
  other_text.notes = "another";
  EXPECT_EQ(base, NotesFingerprint::Of({}, {{"k1", other_text}})) << "only whether a kept note has text counts";
  ClipAnnotations more = clip;
  // A second drawn frame changes the value even though the key and the presence of text stay the
  // same.
  more.annotations[4].strokes = {Stroke()};
  EXPECT_NE(base, NotesFingerprint::Of({}, {{"k1", more}}));
}

}  // namespace
