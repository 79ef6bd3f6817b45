/*
 * Checks how a playlist row, the viewer's live state and the export job's own settings combine
 * into the job that gets run. FillExportJobFromRow takes a partly filled job, the row and facts
 * about the player, and completes the job in place. Some tests also set the globals gdata and
 * g_info_bar_spec first, because the live grade and the burn-in slots come from there.
 * PlaylistOutputProblem is tested apart, on format and output path alone.
 */
#include "app/export/export_from_player.h"

#include <gtest/gtest.h>

#include "color/builtin_spaces.h"
#include "export/burn_in.h"
#include "playlist/playlist_item.h"
#include "render/grading_shader.h"

namespace {

// The row's exposure of 0.5 differs from the live 1.5 and the job's own 0.25 used below, so the
// resulting number tells which grade was taken.
PlaylistItem Row() {
  PlaylistItem row;
  row.path = "/media/shot_010_v003.mov";
  row.version_tag = "v7";
  row.grading.exposure = 0.5f;
  row.grading.input_space = 1;
  row.grading.display_space = 0;
  row.cdl.present = true;
  row.cdl.on = true;
  row.cdl.cdl.slope[0] = 1.3;
  AnnotationStroke held;
  held.hold = 3;
  row.annotations[5].strokes.push_back(held);
  row.annotations[2].strokes.push_back(AnnotationStroke{});
  row.annotations[9] = FrameAnnotation{};  // a frame whose drawings were all undone
  return row;
}

}  // namespace

// The colour mode decides whose grade and CDL the job takes: the live one
// of the viewer for the clip on screen, the row's kept one otherwise, none
// for "source".
TEST(ExportFromPlayer, GradeAndCdlByColourMode) {
  gdata.grade_a = GradingParams{};
  gdata.grade_a.exposure = 1.5f;
  // The live CDL is off while the row's is on, so cdl_on shows which of the two was used.
  gdata.cdl_a_on = false;
  const struct {
    ExportColor color;
    bool on_screen;
    float exposure;
    bool cdl_on;
    bool twin;
  } cases[] = {
      {ExportColor::Viewer, true, 1.5f, false, true},  {ExportColor::Viewer, false, 0.5f, true, true},
      {ExportColor::Clip, true, 0.5f, true, true},     {ExportColor::Source, true, 0.0f, false, false},
      {ExportColor::Custom, true, 0.25f, false, false},
  };
  for (const auto& c : cases) {
    ExportJob job;
    job.color = c.color;
    job.cc.exposure = 0.25f;
    job.output = "/out/";
    exportdetail::PlayerRowFacts facts;
    facts.on_screen = c.on_screen;
    exportdetail::FillExportJobFromRow(job, Row(), facts);
    const int mode = static_cast<int>(c.color);
    EXPECT_EQ(job.source, "/media/shot_010_v003.mov") << mode;
    // For Source the job's own 0.25 is left as it was, so the table's 0.0 is not compared.
    EXPECT_FLOAT_EQ(job.cc.exposure, c.color == ExportColor::Source ? 0.25f : c.exposure) << mode;
    EXPECT_EQ(job.cdl_on, c.cdl_on) << mode;
    if (c.cdl_on) {
      EXPECT_DOUBLE_EQ(job.cdl.slope[0], 1.3);
    }
    EXPECT_EQ(static_cast<bool>(job.color_twin_maker), c.twin) << mode;
    if (c.color == ExportColor::Clip) {
      EXPECT_EQ(job.input_space, InputSpaceNames()[1]);
      EXPECT_EQ(job.display_space, DisplaySpaceNames()[0]);
    }
    if (c.color == ExportColor::Source) {
      EXPECT_TRUE(job.input_space.empty());
    }
    EXPECT_EQ(job.version, "v7");
  }
}

TEST(ExportFromPlayer, RangeNumberingBurnInAndDrawings) {
  g_info_bar_spec = DefaultBurnInSpec();
  g_info_bar_spec.slots[0] = "{shot} info bar";
  exportdetail::PlayerRowFacts facts;
  facts.first_number = 86400;
  facts.in_point = 4;
  facts.out_point = 30;

  ExportJob job;
  job.burn_in = true;
  job.annotations = true;
  exportdetail::FillExportJobFromRow(job, Row(), facts);
  EXPECT_EQ(job.in, 4);
  EXPECT_EQ(job.out, 30);
  // The first number counts from the clip's start, so the in point is added: 86400 + 4 = 86404.
  EXPECT_EQ(job.start_number, 86404);
  EXPECT_EQ(job.burn_in_spec.slots[0], "{shot} info bar");
  EXPECT_EQ(job.burn_in_info.version, "v7");
  EXPECT_FALSE(job.burn_in_info.date.empty());
  // Frame 2's own stroke, frame 5's held over 6 and 7; nothing on 9.
  std::vector<int> frames;
  for (const auto& [frame, strokes] : job.annotation_strokes) frames.push_back(frame);
  EXPECT_EQ(frames, (std::vector<int>{2, 5, 6, 7}));

  // What the job gives stays: its own range, number, slots; no drawings unasked.
  ExportJob own;
  own.in = 10;
  own.out = 12;
  own.start_number = 1;
  // Without this the number would count as automatic, and the 1 set above would not be a choice to
  // keep.
  own.start_number_auto = false;
  own.burn_in = true;
  own.custom_burn_in = true;
  own.burn_in_spec.slots[0] = "mine";
  exportdetail::FillExportJobFromRow(own, Row(), facts);
  EXPECT_EQ(own.in, 10);
  EXPECT_EQ(own.out, 12);
  EXPECT_EQ(own.start_number, 1);
  EXPECT_EQ(own.burn_in_spec.slots[0], "mine");
  EXPECT_TRUE(own.annotation_strokes.empty());
}

TEST(ExportFromPlayer, PlaylistOutputProblems) {
  const struct {
    ExportFormat format;
    const char* output;
    bool fine;
  } cases[] = {
      {ExportFormat::Png, "/out/", true},
      {ExportFormat::Png, "/out/<clip>/", true},
      {ExportFormat::Png, "/out/<clip>.####.png", true},
      {ExportFormat::Png, "/out/shot.####.png", false},
      {ExportFormat::Exr, "/out/shot.%04d.exr", false},
      {ExportFormat::Mov, "/out/review.mov", false},
      {ExportFormat::Mov, "/out/<clip>_review.mov", true},
      {ExportFormat::Png, "", false},
  };
  // An empty answer means the output is fine. In these cases a file name must contain <clip>: a
  // frame pattern such as #### tells frames apart but not clips. A bare folder passes for Png, and
  // an empty path is a problem.
  for (const auto& c : cases) {
    ExportJob job;
    job.format = c.format;
    job.output = c.output;
    EXPECT_EQ(exportdetail::PlaylistOutputProblem(job).empty(), c.fine) << c.output;
  }
}
