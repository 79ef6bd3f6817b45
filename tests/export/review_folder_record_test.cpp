// The review record "export.json" to the byte, the names of the files beside
// it, display frames and the reading of a shot's range.
#include <gtest/gtest.h>

#include <limits>

#include "export/review_folder_record.h"

using nlohmann::json;

namespace {

// A colour of -1 means that the author has none; the record then leaves "rgb" out.
AnnotationStroke Stroke(const std::string& author, int32_t colour, int32_t hold = 1, bool proposed = false) {
  AnnotationStroke s;
  s.points = {{0.1f, 0.1f, 1.0f}};
  s.author.name = author;
  s.author.rgb = colour;
  s.hold = hold;
  s.proposed = proposed;
  return s;
}

// An empty path stands for a row without media, which yields no pictures even if it has strokes.
PlaylistItem Row(const std::string& name, const std::string& path = {}) {
  PlaylistItem r;
  r.display_name = name;
  r.path = path;
  return r;
}

// Follows the export's two steps: the frames of each row first, then the text made from them.
// "firsts" needs an entry for each row, and the index becomes the row number in picture names.
std::string Record(const std::vector<PlaylistItem>& rows, const std::vector<int32_t>& firsts) {
  std::vector<std::vector<ReviewExportFrame>> frames;
  for (size_t i = 0; i < rows.size(); ++i) frames.push_back(ReviewRecord::RowFrames(rows[i], i, firsts[i]));
  return ReviewRecord::RecordText(rows, firsts, frames);
}

// The sum is made in a wider type and then clamped: 1000 + 2147483000 is 2147484000, above the
// 32-bit maximum of 2147483647. Wrapping would give a negative frame number.
TEST(ReviewFolderRecord, DisplayFramesAddTheFirstNumberAndSaturate) {
  struct Case {
    int64_t frame, first;
    int32_t shown;
  } cases[] = {
      {11, 1001, 1012},
      {0, 1001, 1001},
      {1000, 2147483000, std::numeric_limits<int32_t>::max()},
      {-5, 0, -5},
      {std::numeric_limits<int32_t>::min(), -10, std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(ReviewRecord::DisplayFrame(c.frame, c.first), c.shown) << c.frame;
  PlaylistItem r;
  // -1 means that the row has no start frame and takes the fallback; 0 is a real start frame and
  // must not be treated as unset.
  r.start_frame = -1;
  EXPECT_EQ(ReviewRecord::RowFirstNumber(r, 1001), 1001);
  r.start_frame = 0;
  EXPECT_EQ(ReviewRecord::RowFirstNumber(r, 1001), 0);
}

TEST(ReviewFolderRecord, SafeNamesAndFileNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A010", "A010"},
      {"sh 010.v2-final", "sh_010_v2_final"},
      {"\xc3\xa9t\xc3\xa9", "__t__"},  // every byte of a multi-byte letter
      {"\xe6\x97\xa5", "___"},
      {"", ""},
  };
  // Replacement works byte by byte, so one letter of two bytes leaves two underscores, and
  // different names can become the same safe name.
  for (const Case& c : cases) EXPECT_EQ(ReviewRecord::SafeShotName(c.in), c.out) << c.in;
  EXPECT_EQ(ReviewRecord::FramePictureName("sh 1", 0, 1012), "sh_1_1_frame_1012.jpg");
  // The row number, counted from 1, keeps two rows with the same shot name from sharing a picture
  // file.
  EXPECT_EQ(ReviewRecord::FramePictureName("sh 1", 1, 1012), "sh_1_2_frame_1012.jpg");
  struct Img {
    std::string type, name;
  } images[] = {{"image/png", "A_3_image_2.png"},  {"image/jpeg", "A_3_image_2.jpg"},
                {"image/webp", "A_3_image_2.webp"}, {"image/x-exr", "A_3_image_2.exr"},
                {"image/tiff", "A_3_image_2.tif"},  {"image/gif", "A_3_image_2"}};
  for (const Img& i : images) {
    NoteAttachment a;
    a.content_type = i.type;
    // Row 2 is written as 3, while the image number is passed already counted from 1. A type that
    // is not known gives a name without an extension.
    EXPECT_EQ(NoteAttachments::ExportImageName("A", 2, 2, a), i.name) << i.type;
  }
}

TEST(ReviewFolderRecord, PicturesAreTheFramesWithStrokesOfRowsWithMedia) {
  PlaylistItem r = Row("S", "/m.mov");
  r.annotations[12].strokes = {Stroke("", -1)};
  r.annotations[3].strokes = {Stroke("", -1)};
  r.annotations[7];  // drawn and erased: no strokes
  // Frame 12 was added before frame 3, yet the frames come back in ascending order.
  EXPECT_EQ(ReviewExportAnnotatedFrames(r.annotations, true), (std::vector<int32_t>{3, 12}));
  EXPECT_TRUE(ReviewExportAnnotatedFrames(r.annotations, false).empty());
  const auto frames = ReviewRecord::RowFrames(r, 4, 1001);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].row, 4u);
  // Frame 12 with a first number of 1001 is shown as 1013, and that shown number also goes into
  // the file name.
  EXPECT_EQ(frames[1].display_frame, 1013);
  EXPECT_EQ(frames[1].image, "S_5_frame_1013.jpg");
  r.path.clear();
  EXPECT_TRUE(ReviewRecord::RowFrames(r, 0, 1001).empty());
}

TEST(ReviewFolderRecord, TextIsExactToTheByte) {
  // Without a range, guest notes, attachments or tracking, the row has just the four basic
  // members, and its empty "frames" still has a blank line.
  PlaylistItem empty = Row("");
  PlaylistItem a = Row("A \"1\"", "/media/a.mov");
  SetRowNotes(a, "say \"hi\"\\\n\x01 \xe6\x97\xa5");
  a.status = 7;
  // The upper end is the highest that is still written. The display numbers add 1001, giving 1011
  // and 10001001.
  a.note_range = {10, 10000000};
  a.decided_status = 7;
  // Ann wrote no text, so "guest_notes" comes out empty, but her image is kept: it follows the
  // row's own attachment as image 2.
  a.guest_notes = {GuestNote{"Ann", "", {NoteAttachment{std::string(64, 'a'), "g.png", "image/png", 5, 2, 3, ""}}}};
  a.attachments = {NoteAttachment{std::string(64, 'b'), "n.tif", "image/tiff", 9, 4, 6, ""}};
  // The author without a name is left out. One held and one proposed stroke are enough to give the
  // whole frame "hold" and "proposed"; frame 2 has neither and gets the short form.
  a.annotations[12].strokes = {Stroke("Bo", 0x00ff00, 3), Stroke("", -1), Stroke("Cy", -1, 1, true)};
  a.annotations[2].strokes = {Stroke("", -1)};
  a.x_tracking.media_ref = "ref";
  // The fourth value must not show up in the record; only the note id, hash and date are written.
  a.x_tracking.published = {"n1", "h", "2026-12-01", "not written"};
  // Extra members follow the fixed ones in key order, and "studio_status" is held back.
  a.x_tracking.extra = json{{"zz", json::array({1, 2})}, {"aa", 5}, {"studio_status", "x"}};
  PlaylistItem b = Row("B");
  b.status = 2;
  // A range that ends before it starts is dropped, and the rest of the row is still written.
  b.note_range = {20, 10};
  b.decided_status = 2;
  b.decided_by_name = "Guest";
  // The byte 0xff is not valid UTF-8, and nlohmann's dump throws on it by default. The record has
  // to carry it through unchanged, while the tab is escaped.
  b.guest_notes = {GuestNote{"G\xff", "line\tone", {}}};
  const std::string want =
      "{\n"
      "  \"shots\": [\n"
      "    {\n"
      "      \"name\": \"\",\n"
      "      \"status\": \"Pending\",\n"
      "      \"note\": \"\",\n"
      "      \"frames\": [\n"
      "\n"
      "      ]\n"
      "    },\n"
      "    {\n"
      "      \"name\": \"A \\\"1\\\"\",\n"
      "      \"status\": \"Pending\",\n"
      "      \"note\": \"say \\\"hi\\\"\\\\\\n\\u0001 \xe6\x97\xa5\",\n"
      "      \"frame_in\": 10, \"frame_out\": 10000000, \"display_frame_in\": 1011, \"display_frame_out\": 10001001,\n"
      "      \"guest_notes\": [],\n"
      "      \"attachments\": [{\"bytes\":9,\"content_type\":\"image/tiff\",\"height\":6,\"image\":\"A__1__2_image_1.tif\","
      "\"name\":\"n.tif\",\"sha256\":\"" + std::string(64, 'b') + "\",\"width\":4},"
      "{\"bytes\":5,\"content_type\":\"image/png\",\"height\":3,\"image\":\"A__1__2_image_2.png\",\"name\":\"g.png\","
      "\"sha256\":\"" + std::string(64, 'a') + "\",\"width\":2}],\n"
      "      \"frames\": [\n"
      "        { \"frame\": 2, \"display_frame\": 1003, \"image\": \"A__1__2_frame_1003.jpg\" },\n"
      "        { \"frame\": 12, \"display_frame\": 1013, \"image\": \"A__1__2_frame_1013.jpg\", \"authors\": "
      "[{\"name\":\"Bo\",\"rgb\":\"#00ff00\"},{\"name\":\"Cy\"}], \"hold\": 3, \"proposed\": true }\n"
      "      ],\n"
      "      \"x_tracking\": {\n"
      "        \"shot_id\": \"\",\n"
      "        \"shot_name\": \"\",\n"
      "        \"version_id\": \"\",\n"
      "        \"shotgrid_version_id\": 0,\n"
      "        \"ftrack_id\": \"\",\n"
      "        \"artist\": \"\",\n"
      "        \"task\": \"\",\n"
      "        \"media_ref\": \"ref\",\n"
      "        \"published\": {\"note_id\": \"n1\", \"hash\": \"h\", \"at\": \"2026-12-01\"},\n"
      "        \"aa\": 5,\n"
      "        \"zz\": [1,2]\n"
      "      }\n"
      "    },\n"
      "    {\n"
      "      \"name\": \"B\",\n"
      "      \"status\": \"Not Approved\",\n"
      "      \"note\": \"\",\n"
      "      \"decided_by\": \"Not Approved by Guest (online review)\",\n"
      "      \"guest_notes\": [{\"author\": \"G\xff\", \"text\": \"line\\tone\"}],\n"
      "      \"frames\": [\n"
      "\n"
      "      ]\n"
      "    }\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(Record({empty, a, b}, {1001, 1001, 1}), want);
}

TEST(ReviewFolderRecord, NoteRangesOutsideTheLimitsAreLeftOut) {
  struct Case {
    int32_t in, out;
    bool written;
  } cases[] = {{10, 10000000, true}, {10, 10000001, false}, {20, 10, false}, {-1, 5, false}, {0, 0, true}};
  // Both ends must lie from 0 to 10000000 with the start not after the end; one frame over the
  // limit drops the whole range.
  for (const Case& c : cases) {
    PlaylistItem r = Row("R");
    r.note_range = {c.in, c.out};
    EXPECT_EQ(Record({r}, {0}).find("\"frame_in\"") != std::string::npos, c.written) << c.in << ".." << c.out;
  }
}

TEST(ReviewFolderRecord, ReadingAShotRangeTakesOnlyWholeDisplayNumbers) {
  // Each end is chosen separately: a display number wins if it is a whole number from 0 to
  // 20000000, otherwise the plain frame is used, and -1 if there is none. The fourth case
  // therefore mixes 1 with 20000000.
  struct Case {
    json shot;
    int32_t in, out;
  } cases[] = {
      {{{"frame_in", 11}, {"frame_out", 20}, {"display_frame_in", 1012}, {"display_frame_out", 1021}}, 1012, 1021},
      {{{"frame_in", 11}, {"frame_out", 20}, {"display_frame_in", 1012.5}, {"display_frame_out", "1021"}}, 11, 20},
      {{{"frame_in", 11}, {"frame_out", 20}, {"display_frame_in", -3}, {"display_frame_out", 20000001}}, 11, 20},
      {{{"frame_in", 1}, {"display_frame_out", 20000000u}}, 1, 20000000},
      {json::object(), -1, -1},
  };
  for (const Case& c : cases) {
    const NoteRange r = NoteRange::ExportShotRange(c.shot);
    EXPECT_EQ(r.note_in, c.in) << c.shot.dump();
    EXPECT_EQ(r.note_out, c.out) << c.shot.dump();
  }
  EXPECT_EQ(NotesExportText(json{{"a", "x"}}, "a"), "x");
  // A value of another type, or a document that is not an object, reads as empty text instead of
  // throwing.
  EXPECT_EQ(NotesExportText(json{{"a", 1}}, "a"), "");
  EXPECT_EQ(NotesExportText(json::array(), "a"), "");
}

}  // namespace
