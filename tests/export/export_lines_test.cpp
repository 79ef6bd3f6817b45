/*
 * Checks the short texts that describe an export to the user: size, frame range, final file name,
 * encoder and the reason an export cannot start. The functions under test take a job and, where
 * needed, facts about the clip, and return finished text, so each case compares a complete string.
 * Clip supplies a known clip, while a default ExportClipFacts stands for no clip on screen. The
 * tests for blockers and spec lines change one job step by step, so the order of their statements
 * matters.
 */
#include "export/export_lines.h"

#include <gtest/gtest.h>

namespace {

// Written as UTF-8 bytes, so the tests do not depend on how this source file is encoded. The
// spaces are part of the constants. The source line sets its range and size without spaces, which
// is why that test spells the bytes out itself.
const std::string kDot = " \xC2\xB7 ";
const std::string kX = " \xC3\x97 ";
const std::string kDash = " \xE2\x80\x93 ";
const std::string kArrow = "\xE2\x86\x92 ";

// With the default first frame, 100 frames run from 1001 to 1100. The in and out points are left
// unset, and tests that need them fill them in afterwards.
ExportClipFacts Clip(int frames, int first_frame = 1001) {
  ExportClipFacts c;
  c.known = true;
  c.name = "shot_010.mov";
  c.version = "v003";
  c.width = 1920;
  c.height = 1080;
  c.fps = 24.0;
  c.frames = frames;
  c.first_frame = first_frame;
  return c;
}

// With one side given, the other follows the source's proportions: 1000 wide from 1920 by 1080
// gives 562.5 high. Movies bring odd sides down to even ones, so a height of 301 becomes 300 and
// its width, about 535.1, becomes 534.
TEST(ExportLines, SizeTextWithAndWithoutASourceSize) {
  struct Case {
    // A source size of 0 means unknown, and then only the sides asked for can be named. A resize
    // side of 0 means it was not asked for.
    int src_w, src_h, rw, rh;
    ExportFormat format;
    std::string want;
  } cases[] = {
      {0, 0, 0, 0, ExportFormat::Exr, "source size"},
      {0, 0, 1920, 0, ExportFormat::Exr, "1920 wide"},
      {0, 0, 0, 720, ExportFormat::Exr, "720 high"},
      {0, 0, 1280, 720, ExportFormat::Exr, "1280" + kX + "720"},
      {1920, 1080, 0, 0, ExportFormat::Exr, "1920" + kX + "1080"},
      {1920, 1080, 1000, 0, ExportFormat::Exr, "1000" + kX + "563"},  // 562.5 rounds up
      {1920, 1080, 1000, 0, ExportFormat::Mov, "1000" + kX + "562"},  // movies take even sides
      {1920, 1080, 0, 301, ExportFormat::Mp4, "534" + kX + "300"},
      {1921, 1081, 0, 0, ExportFormat::Mov, "1920" + kX + "1080"},
      {1, 1, 0, 0, ExportFormat::Mov, "2" + kX + "2"},  // never below 2
  };
  for (const Case& c : cases) {
    ExportJob job;
    job.format = c.format;
    job.resize_w = c.rw;
    job.resize_h = c.rh;
    EXPECT_EQ(ExportSizeText(c.src_w, c.src_h, job), c.want) << c.src_w << " " << c.rw << " " << c.rh;
  }
}

// In and out count from 0 and are shown as frame numbers by adding the clip's first frame: 4 to 40
// reads 1005 to 1041, which is 37 frames as both ends count. The step does not reduce the number
// shown, so ten frames at step 2 still read as ten. A reversed range gives 0 frames, not a
// negative count.
TEST(ExportLines, RangeLineForOneClipThePlaylistAndNoClip) {
  struct Case {
    // For in and out, -1 means not set. The job's own values win, then the clip's points, then the
    // whole clip.
    int in, out, step;
    // Without a clip there is no first frame to add, so in and out appear as given, with "start"
    // or "end" for a missing one. For a whole playlist the range gives way to each clip's own
    // points.
    bool clip, whole;
    int clip_in, clip_out;
    std::string want;
  } cases[] = {
      {-1, -1, 1, true, false, -1, -1, "1001" + kDash + "1100 (100 frames)" + kDot + "step 1"},
      {-1, -1, 2, true, false, 10, 19, "1011" + kDash + "1020 (10 frames)" + kDot + "step 2"},
      {4, 40, 1, true, false, 10, 19, "1005" + kDash + "1041 (37 frames)" + kDot + "step 1"},
      {5, 500, 1, true, false, -1, -1, "1006" + kDash + "1100 (95 frames)" + kDot + "step 1"},  // out held to the clip
      {7, 7, 0, true, false, -1, -1, "1008" + kDash + "1008 (1 frame)" + kDot + "step 1"},      // step at least 1
      {10, 5, 1, true, false, -1, -1, "1011" + kDash + "1006 (0 frames)" + kDot + "step 1"},
      {-1, -1, 3, true, true, -1, -1, "each clip's own in and out" + kDot + "step 3"},
      {-1, -1, 1, false, false, -1, -1, "the whole clip" + kDot + "step 1"},
      {4, -1, 1, false, false, -1, -1, "frames 4" + kDash + "end" + kDot + "step 1"},
      {-1, 9, 1, false, false, -1, -1, "frames start" + kDash + "9" + kDot + "step 1"},
  };
  for (const Case& c : cases) {
    ExportJob job;
    job.in = c.in;
    job.out = c.out;
    job.step = c.step;
    ExportClipFacts facts = c.clip ? Clip(100) : ExportClipFacts{};
    facts.in_point = c.clip_in;
    facts.out_point = c.clip_out;
    EXPECT_EQ(ExportRangeLineFor(job, facts, c.whole), c.want) << c.in << " " << c.out;
  }
}

TEST(ExportLines, FinalNameLineForOneClipAndThePlaylist) {
  struct Case {
    ExportFormat format;
    std::string output;
    // Sets the last number shown: three frames from 1001 end at 1003. A single frame shows one
    // name without the dots.
    int frames;
    bool whole;
    // Used only for a playlist, where the line gives the count and the first clip's name as an
    // example. Even a sequence then shows just its first frame.
    int clips;
    std::string want;
  } cases[] = {
      {ExportFormat::Mov, "/out/<clip>_<version>.mov", 10, false, 1, kArrow + "/out/shotA_v003.mov"},
      {ExportFormat::Mov, "/out/<clip>.mov", 10, true, 3, kArrow + "3 files, e.g. /out/shotA.mov"},
      {ExportFormat::Mp4, "/out/<clip>.mp4", 10, true, 1, kArrow + "1 file, e.g. /out/shotA.mp4"},
      {ExportFormat::Png, "/out", 3, false, 1, kArrow + "/out/shotA.1001.png ... shotA.1003.png"},
      {ExportFormat::Exr, "/out/<clip>.####.exr", 1, false, 1, kArrow + "/out/shotA.1001.exr"},
      {ExportFormat::Dpx, "/out/<clip>/f.%06d.dpx", 5, true, 2, kArrow + "2 sequences, e.g. /out/shotA/f.001001.dpx"},
      {ExportFormat::Mov, "", 10, false, 1, ""},
  };
  for (const Case& c : cases) {
    ExportJob job;
    job.format = c.format;
    job.output = c.output;
    job.start_number = 1001;
    EXPECT_EQ(ExportFinalNameLine(job, "shotA.mov", "v003", c.frames, c.whole, c.clips), c.want) << c.output;
  }
}

// The file name is what follows the last slash of either kind, so a path ending in one gives an
// empty name. The encoder label comes from the ending after the codec name; "_qsv" has no codec
// before it and is returned unchanged, as is any name the table does not know.
TEST(ExportLines, FileNameOfAndEncoderShortLabels) {
  struct {
    const char* path;
    const char* want;
  } names[] = {{"a/b\\c/d.mov", "d.mov"}, {"C:\\x\\y/z.exr", "z.exr"}, {"plain.mov", "plain.mov"}, {"dir/", ""}, {"", ""}};
  for (const auto& n : names) EXPECT_EQ(ExportFileNameOf(n.path), n.want) << n.path;
  struct {
    const char* name;
    const char* want;
  } labels[] = {{"h264_nvenc", "NVENC"},   {"hevc_vaapi", "VA-API"}, {"h264_qsv", "Quick Sync"},
                {"hevc_amf", "AMF"},       {"h264_mf", "Media Foundation"}, {"_qsv", "_qsv"},
                {"libx264", "libx264"},    {"", ""}};
  for (const auto& l : labels) EXPECT_EQ(MovieEncoderShortLabel(l.name), l.want) << l.name;
}

TEST(ExportLines, NamePartsSplitTokensIntoChips) {
  const std::vector<ExportNamePart> p = ExportNameParts("<clip>_v<version>.<recipient>.mov");
  // Must stop the test on failure, because the loop below uses p's size to index the six expected
  // parts.
  ASSERT_EQ(p.size(), 6u);
  const std::pair<std::string, bool> want[] = {{"clip", true},      {"_v", false},   {"version", true},
                                               {".", false},        {"recipient", true}, {".mov", false}};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].text, want[i].first) << i;
    EXPECT_EQ(p[i].token, want[i].second) << i;
  }
  EXPECT_TRUE(ExportNameParts("").empty());
  const std::vector<ExportNamePart> tail = ExportNameParts("a<clip>");
  ASSERT_EQ(tail.size(), 2u);  // no empty trailing part
  EXPECT_TRUE(tail[1].token);
  // A bracket that is never closed starts no token and stays in a single part.
  ASSERT_EQ(ExportNameParts("<clip").size(), 1u);
}

// Only the first blocker is returned. Each step clears the one just seen, so that the next in line
// appears.
TEST(ExportLines, BlockersComeInTheirOrder) {
  ExportJob job;
  job.format = ExportFormat::Mov;
  ExportBlockerInput in;
  EXPECT_EQ(ExportBlocker(in), "Nothing to export.");
  // The input points at the job, so later changes to it are seen without setting this again. The
  // job must outlive the input.
  in.job = &job;
  in.whole_playlist = true;
  EXPECT_EQ(ExportBlocker(in), "The playlist is empty.");
  in.clip_count = 2;
  EXPECT_EQ(ExportBlocker(in), "Choose where to save: a folder and a file name (Browse...).");
  job.output = "/out/all.mov";
  EXPECT_EQ(ExportBlocker(in), "A playlist export needs <clip> in the file name, so that each clip gets its own file.");
  job.format = ExportFormat::Exr;
  job.output = "/out/f.####.exr";
  EXPECT_EQ(ExportBlocker(in),
            "A playlist export needs <clip> in the pattern, or a folder, so that each clip gets its own files.");
  job.output = "/out";  // a folder is fine
  // The job has no source in this test, so the empty answer also shows that a missing source does
  // not block here.
  EXPECT_EQ(ExportBlocker(in), "");
  in.whole_playlist = false;
  EXPECT_EQ(ExportBlocker(in), "No clip on screen: open one, or export a clip from the playlist.");
  in.has_clip_on_screen = true;
  job.step = 0;
  EXPECT_EQ(ExportBlocker(in), "Step must be at least 1.");
  job.step = 1;
  job.format = ExportFormat::Mp4;
  job.codec = ExportCodec::H264;
  // The default audio is PCM, which mp4 cannot hold. Left as it was, that problem could hide the
  // encoder message wanted next.
  job.audio = ExportAudio::Aac;
  job.output = "/out/a.mp4";
  const std::string none = ExportBlocker(in);
  EXPECT_EQ(none, NoMovieEncoderMessage(ExportCodec::H264, "", {}, EncoderPlatform::Linux));
  // One usable encoder is enough to lift the block.
  in.encoders = {"h264_vaapi"};
  EXPECT_EQ(ExportBlocker(in), "");
}

// An empty encoder list gives a warning with the same text the blocker shows. Otherwise the note
// lists the candidates in the order they are tried.
TEST(ExportLines, EncoderNoteNamesTheCandidatesOrTheLastEncoder) {
  const ExportEncoderNote none = ExportEncoderNoteFor(ExportCodec::H264, "420", {}, "", EncoderPlatform::Linux);
  EXPECT_TRUE(none.warning);
  EXPECT_EQ(none.text, NoMovieEncoderMessage(ExportCodec::H264, "420", {}, EncoderPlatform::Linux));
  const std::vector<std::string> all = {"h264_nvenc", "h264_vaapi", "h264_qsv"};
  const ExportEncoderNote some = ExportEncoderNoteFor(ExportCodec::H264, "420", all, "", EncoderPlatform::Linux);
  EXPECT_FALSE(some.warning);
  EXPECT_EQ(some.text,
            "Encoded on the graphics card or by the system encoder, trying in turn: h264_nvenc, h264_vaapi, h264_qsv.");
  EXPECT_EQ(ExportEncoderNoteFor(ExportCodec::H265, "", {"hevc_qsv"}, "", EncoderPlatform::Linux).text,
            "Encoded by the system encoder, trying in turn: hevc_qsv.");
  // The encoder that opened last time is named in place of the list, even when it is not the first
  // candidate.
  EXPECT_EQ(ExportEncoderNoteFor(ExportCodec::H265, "", {"hevc_nvenc", "hevc_qsv"}, "hevc_qsv", EncoderPlatform::Linux).text,
            "Encoded by Quick Sync (hevc_qsv), the encoder the last HEVC export opened on this machine.");
  // ProRes needs none of these encoders, so an empty list gives no text.
  EXPECT_EQ(ExportEncoderNoteFor(ExportCodec::ProresHq, "", {}, "", EncoderPlatform::Linux).text, "");
}

TEST(ExportLines, SourceLineAndSpecLines) {
  ExportJob job;
  job.format = ExportFormat::Mov;
  EXPECT_EQ(ExportSourceLine(Clip(100), job, false, 1),
            "shot_010.mov" + kDot + "1001\xE2\x80\x93" "1100" + kDot + "1920\xC3\x97" "1080" + kDot + "24 fps");
  // With no frames the range is left out entirely. The rate keeps its decimals here, while 24.0
  // above is written as 24.
  ExportClipFacts odd = Clip(0);
  odd.fps = 23.976;
  EXPECT_EQ(ExportSourceLine(odd, job, false, 1), "shot_010.mov" + kDot + "1920\xC3\x97" "1080" + kDot + "23.976 fps");
  EXPECT_EQ(ExportSourceLine(ExportClipFacts{}, job, false, 1), "no clip on screen");
  EXPECT_EQ(ExportSourceLine(Clip(5), job, true, 1), "1 clip" + kDot + "one file each");
  job.format = ExportFormat::Png;
  EXPECT_EQ(ExportSourceLine(Clip(5), job, true, 3), "3 clips" + kDot + "one sequence each");

  job.format = ExportFormat::Exr;
  job.bit_depth = 32;
  job.compression = "piz";
  EXPECT_EQ(ExportCodecPreview(job), "Float" + kDot + "PIZ");
  EXPECT_EQ(ExportPresetSpecLine(job), "EXR" + kDot + "Float" + kDot + "PIZ");
  job.format = ExportFormat::Mp4;
  job.codec = ExportCodec::H264;
  job.audio = ExportAudio::Aac;
  // The bit depth and compression set for EXR are still in the job, but a movie's line ignores
  // them.
  EXPECT_EQ(ExportPresetSpecLine(job), "MP4" + kDot + "H.264" + kDot + "AAC");
  EXPECT_EQ(ExportFormatOptionsSummary(job), "CRF 18");
  job.format = ExportFormat::Jpg;
  job.chroma = "4:2:0";
  // Quality, first frame and digits are the job's defaults, so this text changes when those do.
  EXPECT_EQ(ExportFormatOptionsSummary(job), "q90" + kDot + "first frame 1001" + kDot + "4 digits" + kDot + "4:2:0");
  job.format = ExportFormat::Kvfx;
  job.compression = "HTJ2K";
  EXPECT_EQ(KevoProfileOf(job), 1);
  job.compression = "zip";
  // A compression that is not a kvfx one falls back to profile 0 and is not reported here.
  EXPECT_EQ(KevoProfileOf(job), 0);
  EXPECT_EQ(ExportSpaceField("In", ""), "In" + kDot + "as the grade");
}

}  // namespace
