/*
 * Checks how a playlist row is turned into JSON and filled from it, and how the notes of removed
 * rows are kept. Reading goes mostly through Apply, which runs ApplyVplRow on a copy of a row and
 * collects the reported problems in the global g_reports. PlaylistItemToVplJson gives the other
 * direction, and several tests chain the two. The KeptBlock test works on a PlaylistManager
 * instead, where entries are merged by path.
 */
#include "playlist/vpl_row.h"

#include <cmath>

#include "playlist_test_support.h"

namespace {

std::vector<std::string> g_reports;
void Report(const std::string& m) { g_reports.push_back(m); }

// Clears the reports first, so g_reports speaks for the latest call alone. The row comes in by
// value: a caller can reuse one starting row for several reads, as StatusAndDefaults does.
PlaylistItem Apply(const nlohmann::json& o, PlaylistItem row = pltest::Row("/m/a.mov")) {
  g_reports.clear();
  ApplyVplRow(o, row, Report);
  return row;
}

TEST(VplRow, NoteTextRule) {
  PlaylistItem r = pltest::Row("/m/a.mov");
  r.notes = std::string(20000, 'x');  // unedited long note: buffer empty
  EXPECT_EQ(PlaylistItemToVplJson(r)["notes"].get<std::string>().size(), 20000u);
  SetRowNotes(r, std::string(20000, 'y'));  // buffer full and a prefix of notes
  EXPECT_EQ(PlaylistItemToVplJson(r)["notes"].get<std::string>().size(), 20000u);
  r.notes = std::string(16383, 'z');
  SetRowNotes(r, std::string(16383, 'z'));
  EXPECT_EQ(PlaylistItemToVplJson(r)["notes"].get<std::string>().size(), 16383u);
  r.notes = "the old text";
  // Zeroing comes first because memcpy brings no terminator; the text then ends after the six
  // bytes. "edited" is no prefix of "the old text", so it counts as an edit and is written in
  // place of notes.
  std::fill(r.notes_edit_buffer.begin(), r.notes_edit_buffer.end(), 0);
  std::memcpy(r.notes_edit_buffer.data(), "edited", 6);
  EXPECT_EQ(PlaylistItemToVplJson(r)["notes"], "edited");

  // A long note is read whole into notes, while the buffer takes its first 16383 characters. The
  // writer must therefore tell such a cut copy from a real edit, or saving would shorten the note.
  const PlaylistItem back = Apply({{"notes", std::string(20000, 'q')}});
  EXPECT_EQ(back.notes.size(), 20000u);
  EXPECT_EQ(NotesBufferText(back).size(), 16383u);
}

TEST(VplRow, StartFrameValues) {
  // Valid frames run from 0 to 10000000 inclusive and must be JSON integers: 5.0 is a float and
  // "5" a string, so both give -1, as does a frame one past the end.
  const std::pair<nlohmann::json, int32_t> cases[] = {
      {10000000, 10000000}, {10000001, -1}, {-1, -1}, {5.0, -1}, {"5", -1}, {0, 0}, {nullptr, -1}};
  for (const auto& [v, want] : cases) {
    EXPECT_EQ(StartFrameFromJson({{"start_frame", v}}), want) << v.dump();
    EXPECT_EQ(StartFrameFieldIsValid({{"start_frame", v}}), want >= 0) << v.dump();
  }
  EXPECT_EQ(StartFrameFromJson(nlohmann::json::array()), -1);
  // An absent field is valid, unlike a field that is present and null.
  EXPECT_TRUE(StartFrameFieldIsValid(nlohmann::json::object()));
  PlaylistItem r = pltest::Row("/a.mov");
  EXPECT_FALSE(PlaylistItemToVplJson(r).contains("start_frame"));
  // Frame 0 is a real start frame and must be written; a test for "not zero" in the writer would
  // lose it.
  r.start_frame = 0;
  EXPECT_EQ(PlaylistItemToVplJson(r)["start_frame"], 0);
}

TEST(VplRow, StatusAndDefaults) {
  PlaylistItem added = pltest::Row("/m/a.mov");
  added.status = 1;
  // An unaccepted number leaves the row's status of 1 alone, whereas a missing field sets it back
  // to 0.
  EXPECT_EQ(Apply({{"status", 7}}, added).status, 1);
  EXPECT_EQ(Apply(nlohmann::json::object(), added).status, 0);
  EXPECT_EQ(Apply({{"status", 2}}, added).status, 2);
  EXPECT_EQ(Apply({{"status", true}}, added).status, 1);  // a boolean reads as 0 or 1
  const PlaylistItem d = Apply(nlohmann::json::object());
  EXPECT_EQ(d.in_frame, -1);
  EXPECT_EQ(d.target_fps_idx, 1);
  EXPECT_EQ(d.custom_fps, 24.0f);
  // Numbers are fitted into int32_t: 12.9 loses its fraction and 1e300 stops at INT32_MAX, because
  // a plain cast of a double outside the range is undefined. A string throws instead of being
  // reported, so a caller has to be ready for the exception.
  EXPECT_EQ(Apply({{"in_frame", 12.9}}).in_frame, 12);
  EXPECT_EQ(Apply({{"in_frame", 1e300}}).in_frame, INT32_MAX);
  EXPECT_THROW(Apply({{"in_frame", "12"}}), nlohmann::json::exception);
}

TEST(VplRow, SavedSettingsGateTheViewMembers) {
  PlaylistItem r = pltest::Row("/a.mov");
  r.zoom = 3.0f;
  r.grading.exposure = 2.0f;
  // The name carries the index of the space it was recorded for. It is written only while that
  // index equals grading.input_space, so an outdated name cannot label another space.
  r.input_space_name = {"ACEScg", r.grading.input_space, ColorSpaceNames::SpaceNameFrom::File};
  nlohmann::json o = PlaylistItemToVplJson(r);
  EXPECT_FALSE(o.contains("zoom"));
  EXPECT_FALSE(o.contains("grading"));
  EXPECT_FALSE(o.contains("input_space_name"));
  r.has_saved_settings = true;
  o = PlaylistItemToVplJson(r);
  EXPECT_EQ(o["zoom"], 3.0);
  EXPECT_EQ(o["input_space_name"], "ACEScg");
  r.input_space_name.index = r.grading.input_space + 1;  // recorded for another space
  EXPECT_FALSE(PlaylistItemToVplJson(r).contains("input_space_name"));

  // The flag gates reading as well: a zoom of 4 is taken only with has_saved_settings true and
  // otherwise stays at 1.0. With the flag alone, fit_mode comes out true.
  EXPECT_TRUE(Apply({{"has_saved_settings", true}}).fit_mode);
  EXPECT_EQ(Apply({{"has_saved_settings", false}, {"zoom", 4}}).zoom, 1.0f);
  EXPECT_EQ(Apply({{"zoom", 4}}).zoom, 1.0f);
  EXPECT_EQ(Apply({{"has_saved_settings", true}, {"zoom", 4}}).zoom, 4.0f);
  PlaylistItem fps = pltest::Row("/a.mov");
  fps.custom_fps = 23.976f;
  // 23.976 has no exact float; the nearest one, widened to double, prints as 23.97599983215332.
  // The file thus holds the float's own value, not a rounded 23.976.
  EXPECT_EQ(PlaylistItemToVplJson(fps).dump().find("23.97599983215332") != std::string::npos, true);
}

TEST(VplRow, InputSpaceNameProblems) {
  // The fourth value breaks two rules, with a tab and the invalid byte 0xFF, and is reported for
  // the control character, so that check comes before the UTF-8 one. "bad\xC3" ends in a lead byte
  // without its continuation byte.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {5, "input_space_name is not a string"},
      {"", "input_space_name is empty"},
      {std::string(256, 'a'), "input_space_name is longer than 255 bytes"},
      {"with\ttab\xff", "input_space_name has a control character"},
      {"bad\xC3", "input_space_name is not UTF-8"},
  };
  for (const auto& [v, want] : cases) {
    const PlaylistItem r = Apply({{"has_saved_settings", true}, {"input_space_name", v}});
    // The message prints want because dump() throws on text that is not UTF-8.
    ASSERT_EQ(g_reports.size(), 1u) << want;
    EXPECT_EQ(g_reports[0], "/m/a.mov: " + want + ", left out");
    EXPECT_TRUE(r.input_space_name.name.empty());
  }
  const PlaylistItem ok = Apply({{"has_saved_settings", true}, {"input_space_name", "ACES2065-1"}});
  EXPECT_EQ(ok.input_space_name.name, "ACES2065-1");
  EXPECT_EQ(ok.input_space_name.from, ColorSpaceNames::SpaceNameFrom::File);
}

TEST(VplRow, GradeValuesThatAreNotNumbersAreReportedByKey) {
  PlaylistItem r = Apply({{"has_saved_settings", true},
                          {"grading", {{"exposure", "bright"}, {"gamma", 2.0}, {"offset", {0, "x", 0}}}}});
  // Both keys share one report, and a single bad channel is enough to name offset as a whole.
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "/m/a.mov: grading exposure, offset are not a number, left at the neutral value");
  EXPECT_EQ(r.grading.exposure, 0.0f);
  EXPECT_EQ(r.grading.gamma, 2.0f);  // the readable values stay
  Apply({{"has_saved_settings", true}, {"grading", {{"gamma", 2.0}}}});
  EXPECT_TRUE(g_reports.empty());
}

TEST(VplRow, UnreadableCdlIsWrittenBackUnchanged) {
  // Two slope values where three are needed make the block unreadable. The row keeps the original
  // JSON beside its absent cdl, so saving loses neither the slope nor the unknown key "custom".
  // Unlike the grading, cdl is read without has_saved_settings.
  const nlohmann::json bad = {{"slope", {1, 2}}, {"custom", "kept"}};
  PlaylistItem r = Apply({{"cdl", bad}});
  ASSERT_EQ(g_reports.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(g_reports[0].rfind("/m/a.mov: cdl ", 0), 0u);
  EXPECT_FALSE(r.cdl.present);
  EXPECT_EQ(PlaylistItemToVplJson(r)["cdl"], bad);

  const nlohmann::json good = {{"slope", {1.1, 1, 1}}, {"offset", {0, 0, 0.01}}, {"power", {1, 1, 1}},
                               {"saturation", 0.9}, {"id", "sh010_grade"}, {"source", "/grades/sh010.cdl"},
                               {"on", false}};
  r = Apply({{"cdl", good}});
  EXPECT_TRUE(r.cdl.present);
  EXPECT_FALSE(r.cdl.on);
  EXPECT_EQ(r.cdl.source, "sh010.cdl");
  const nlohmann::json back = PlaylistItemToVplJson(r)["cdl"];
  EXPECT_EQ(back["on"], false);
  EXPECT_EQ(back["id"], "sh010_grade");
}

TEST(VplRow, DrawingsByFrameKey) {
  nlohmann::json stroke = pltest::Stroke(0.5f);
  // A key counts by its leading number: "12abc" gives 12 and " -3" gives -3, while "x1" has none
  // and "99999999999" does not fit int32_t, so both are dropped. Frame 7 goes because its one
  // stroke is unreadable, but 8, which has no strokes at all, stays as an empty frame. That leaves
  // 12, -3 and 8.
  const nlohmann::json o = {{"annotations",
                             {{"12abc", {{"strokes", {stroke}}}},
                              {"x1", {{"strokes", {stroke}}}},
                              {" -3", {{"strokes", {stroke}}}},
                              {"99999999999", {{"strokes", {stroke}}}},
                              {"7", {{"strokes", {{{"points", "bad"}}}}}},
                              {"8", nlohmann::json::object()}}}};
  const PlaylistItem r = Apply(o);
  EXPECT_EQ(r.annotations.size(), 3u);
  EXPECT_EQ(r.annotations.at(12).strokes.size(), 1u);
  EXPECT_EQ(r.annotations.at(-3).strokes.size(), 1u);
  EXPECT_TRUE(r.annotations.at(8).strokes.empty());
  EXPECT_TRUE(SameStroke(r.annotations.at(12).strokes[0], pltest::Stroke(0.5f)));

  PlaylistItem w = pltest::Row("/a.mov");
  w.annotations[10].strokes.push_back(pltest::Stroke(0.1f));
  w.annotations[9];  // empty frames are written on rows
  const std::string text = PlaylistItemToVplJson(w)["annotations"].dump();
  // JSON object keys are strings and sort as text, so "10" comes before "9" ('1' < '9').
  EXPECT_LT(text.find("\"10\""), text.find("\"9\""));
}

TEST(VplRow, TrackerNamesForTrackerCacheFiles) {
  const std::string hex(64, 'a');
  nlohmann::json o = {{"x_tracking", {{"tracker_kind", "kitsu"}, {"shot_name", "SH020"}, {"version_id", "v7"}}}};
  PlaylistItem r = pltest::Row("/cache/" + hex + ".mov");
  // The display name still equals the 64-character cache name, so the tracker's shot name may
  // replace it.
  r.display_name = hex;
  r = Apply(o, r);
  EXPECT_EQ(r.display_name, "SH020");
  EXPECT_EQ(r.version_tag, "v7");
  o["x_tracking"]["shot_name"] = "";
  PlaylistItem keep = pltest::Row("/cache/" + hex + ".mov");
  keep.display_name = "own";
  EXPECT_EQ(Apply(o, keep).display_name, "own");
}

TEST(VplRow, RowFlagIsStrict) {
  // Only a JSON true counts; 1 and "true" do not, although status accepts a boolean as a number. A
  // value that is no object gives false instead of throwing.
  EXPECT_TRUE(RowFlag({{"single_frame", true}}, "single_frame"));
  EXPECT_FALSE(RowFlag({{"single_frame", "true"}}, "single_frame"));
  EXPECT_FALSE(RowFlag({{"single_frame", 1}}, "single_frame"));
  EXPECT_FALSE(RowFlag(nlohmann::json::array(), "single_frame"));
}

TEST(VplRow, NoteRangeNeedsText) {
  PlaylistItem r = pltest::Row("/a.mov");
  r.note_range = {3, 9};
  EXPECT_FALSE(PlaylistItemToVplJson(r).contains("note_in"));
  SetRowNotes(r, "x");
  EXPECT_EQ(PlaylistItemToVplJson(r)["note_out"], 9);
  // note_in alone makes a range of one frame, 4 to 4. An end before its start, or a range without
  // note text, gives the empty range.
  EXPECT_EQ(Apply({{"notes", "x"}, {"note_in", 4}}).note_range, (NoteRange{4, 4}));
  EXPECT_EQ(Apply({{"notes", "x"}, {"note_in", 4}, {"note_out", 2}}).note_range, NoteRange());
  EXPECT_EQ(Apply({{"note_in", 4}, {"note_out", 6}}).note_range, NoteRange());
}

TEST(KeptBlock, WriteAndMergeRules) {
  PlaylistManager s;
  s.SetAutoSavePath(pltest::TestDir() + "/a.vpl");
  PlaylistItem blank = pltest::Row("/m/blank.mov");
  blank.annotations[1];  // a frame without strokes is not kept as a drawing
  blank.attachments.push_back({std::string(64, 'b'), "b.png", "image/png", 1, 1, 1, ""});
  s.push_back(blank);
  // The row has no note and no stroke, but its attachment is enough to leave an entry behind on
  // removal.
  s.RemoveRow(0);
  nlohmann::json block = s.ClipAnnotationsJson();
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0]["annotations"], nlohmann::json::object());
  EXPECT_FALSE(block[0].contains("notes"));
  EXPECT_EQ(block[0]["attachments"].size(), 1u);

  const nlohmann::json file = nlohmann::json::array(
      {{{"path", "/s/a.0001.exr"}, {"notes", "one"}, {"shot", std::string(257, 's')}},
       {{"path", "/s/a.0002.exr"}, {"notes", "one"}, {"shot", std::string(256, 't')}, {"note_in", 2}},
       {{"path", 5}},
       {{"notes", "no path"}}});
  const int32_t epoch = s.KeptNotesEpoch();
  s.ReadClipAnnotationsJson(file);
  s.ReadClipAnnotationsJson(file);
  // Both frame paths fall under the key /s/a.#.exr, so the two reads make four merges into one
  // entry. Equal note text is not repeated, and the path is that of the last one merged.
  auto e = s.KeptNotesSnapshot("/s/a.#.exr");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->notes, "one");
  EXPECT_EQ(e->path, "/s/a.0002.exr");
  EXPECT_EQ(e->shot.size(), 256u);
  EXPECT_EQ(e->note_range, (NoteRange{2, 2}));
  // Two usable entries in each of two reads make 2 x 2 = 4 steps. Entries whose path is missing or
  // not a string add none, while reading the same data again does.
  EXPECT_EQ(s.KeptNotesEpoch(), epoch + 4);
  s.ReadClipAnnotationsJson({{"not", "an array"}});
  EXPECT_EQ(s.KeptNotesEpoch(), epoch + 4);
}

}  // namespace

namespace {

TEST(Strokes, ValuesOutsideTheirRangeAreKeptInsideIt) {
  nlohmann::json good = pltest::Stroke(0.5f);
  nlohmann::json big_type = good, big_size = good, big_track = good;
  // 1e12 stops at INT32_MAX, 1e300 is beyond float and must still come out finite, and 4000000000
  // is above 2147483647 and falls back to track 0. The strokes themselves are kept in all three
  // cases.
  big_type["type"] = 1e12;
  big_size["size"] = 1e300;
  big_track["track"] = 4000000000u;
  const nlohmann::json o = {{"annotations",
                             {{"1", {{"strokes", {good}}}},
                              {"2", {{"strokes", {big_type}}}},
                              {"3", {{"strokes", {big_size}}}},
                              {"4", {{"strokes", {big_track}}}}}}};
  PlaylistItem row = pltest::Row("/a.mov");
  ApplyVplRow(o, row, nullptr);
  ASSERT_EQ(row.annotations.size(), 4u);
  EXPECT_EQ(row.annotations.at(2).strokes[0].type, INT32_MAX);
  EXPECT_TRUE(std::isfinite(row.annotations.at(3).strokes[0].size));
  EXPECT_EQ(row.annotations.at(4).strokes[0].track, 0);
}

}  // namespace
