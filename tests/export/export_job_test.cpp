/*
 * Pins down how an export job turns into file names, into a list of problems and into JSON. The
 * name tests call the path helpers directly. The validation tests start from one sound job, spoil
 * a few settings and compare the messages ValidateExportJob returns. The JSON tests read and write
 * a whole job and check that bad input leaves the old values in place. Messages are compared word
 * for word, so rewording one in the exporter means changing it here too.
 */
#include "export/export_job.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

// Matches a whole entry, not a part of one. It suits tests where other problems may stand beside
// the expected one; where the order counts, the tests compare the full vectors.
bool Has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The baseline that must pass validation with nothing to report, which ProblemsComeInTheirOrder
// checks. The output is a folder, so the job needs no frame pattern. Were this job to become
// invalid, each test expecting an empty list from it would fail as well.
ExportJob SoundJob() {
  ExportJob job;
  job.source = "/media/clip.mov";
  job.output = "/out/";
  job.format = ExportFormat::Png;
  return job;
}

}  // namespace

// The folder goes first, with either kind of slash, then the extension, then a frame number set
// off by a dot or underscore. So "shot_010_v003.1001.exr" loses ".exr" and ".1001" but keeps
// "_v003", which is not all digits. A name that is only a number stays, digits without a separator
// stay, a leading dot starts no extension, and an empty path gives "frame".
TEST(ExportJobNames, ClipStemTable) {
  const struct {
    const char* path;
    const char* stem;
  } cases[] = {
      {"/a/shot_010_v003.1001.exr", "shot_010_v003"},
      {"A001_C002.mov", "A001_C002"},
      {"clip_0001.exr", "clip"},
      {"1001.exr", "1001"},
      {"", "frame"},
      {"C:\\plates\\bg.0042.dpx", "bg"},
      {"/a/.hidden", ".hidden"},
      {"/a/take2", "take2"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportdetail::ClipStem(c.path), c.stem) << c.path;
}

TEST(ExportJobNames, FrameOutputPathTable) {
  const struct {
    // Stands in for <clip>, and names the files when the pattern is only a folder.
    const char* pattern;
    const char* stem;
    ExportFormat format;
    int frame;
    // Counts only when the pattern is a folder, as in frame 7 with padding 6 giving "000007". A
    // pattern brings its own width: "##" writes 5 as "05" although the padding is 4. The width is
    // a minimum, so 12345 keeps its five digits.
    int padding;
    const char* path;
  } cases[] = {
      {"/out/", "clip", ExportFormat::Png, 1001, 4, "/out/clip.1001.png"},
      {"/out", "clip", ExportFormat::Exr, 7, 6, "/out/clip.000007.exr"},
      {"/out/shot.####.dpx", "clip", ExportFormat::Dpx, 12, 4, "/out/shot.0012.dpx"},
      {"/out/shot.##.dpx", "clip", ExportFormat::Dpx, 12345, 4, "/out/shot.12345.dpx"},
      {"/out/<clip>_%05d.tiff", "bg", ExportFormat::Tiff, 3, 4, "/out/bg_00003.tiff"},
      {"/out/<clip>/f_%0d.jpg", "bg", ExportFormat::Jpg, 3, 4, "/out/bg/f_3.jpg"},
      {"/out/a.#.b.##.kvfx", "x", ExportFormat::Kvfx, 5, 4, "/out/a.5.b.05.kvfx"},
      // A stem that tries to leave the folder stays one file name.
      {"/out/", "../../etc/passwd", ExportFormat::Png, 1, 4, "/out/___etc_passwd.0001.png"},
      {"/out/<clip>.#.png", "..", ExportFormat::Png, 1, 4, "/out/frame.1.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrameOutputPath(c.pattern, c.stem, c.format, c.frame, c.padding), c.path) << c.pattern;
}

// Characters that cannot stand in a file name, control characters included, each become one
// underscore, and spaces and dots are trimmed from both ends. Thus "../.." keeps just the
// underscore made from its slash, while ".." leaves nothing. Bytes above ASCII pass unchanged, so
// accented names survive.
TEST(ExportJobNames, HostileValuesNeverLeaveTheFolder) {
  const struct {
    const char* value;
    const char* safe;
  } cases[] = {
      {"Anna Berg", "Anna Berg"},
      {"  ..Anna..  ", "Anna"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x7f", "tab_here_"},
      {"..", ""},
      {"../..", "_"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
  };
  for (const auto& c : cases) EXPECT_EQ(RecipientForPath(c.value), c.safe) << c.value;
  // Values put into paths lose inner runs of dots as well.
  EXPECT_EQ(PathPartFor("v1..2"), "v1_2");
  // The leading dots are dropped, each slash gives an underscore and the inner pair of dots gives
  // one more, so three underscores come before the x.
  EXPECT_EQ(PathPartFor("../../x"), "___x");
  // Both tokens are cleaned before they enter the path. The version "v2/../../x" has three slashes
  // and two runs of dots, hence five underscores. The slash of "/out/" belongs to the pattern and
  // stays a real separator.
  EXPECT_EQ(ExpandClipToken("/out/<clip>_<version>.mov", "../../etc", "v2/../../x"), "/out/___etc_v2_____x.mov");
  // An empty clip name becomes "clip" here, whereas ClipStem answers "frame" for an empty path.
  EXPECT_EQ(ExpandClipToken("/out/<clip>.mov", "", "v1"), "/out/clip.mov");
  // Each occurrence of a token is replaced, not just the first, and a line break in the name
  // becomes an underscore.
  EXPECT_EQ(ExpandClipToken("/out/<clip>_<clip>.mov", "a\nb", ""), "/out/a_b_a_b.mov");
}

// The name has to go in both spellings: as typed, and as RecipientForPath writes it into a path,
// where "Anna: B" turns into "Anna_ B". Searching for the typed form alone would leave the name
// readable in the folder.
TEST(ExportJobNames, RedactRecipient) {
  EXPECT_EQ(RedactRecipient("/out/Anna: B/x.mov wrote Anna: B", "Anna: B"), "/out/<recipient>/x.mov wrote <recipient>");
  EXPECT_EQ(RedactRecipient("/out/Anna_ B/x.mov", "Anna: B"), "/out/<recipient>/x.mov");
  // An empty recipient must leave the text alone, since an empty search text would match at every
  // position.
  EXPECT_EQ(RedactRecipient("nothing here", ""), "nothing here");
  EXPECT_EQ(RedactRecipient("a..a", "."), "a<recipient><recipient>a");
}

// The extension is read from the last path component and in any letter case. A folder ending in
// ".kvfx" does not count, nor does a bare "kvfx" without a dot.
TEST(ExportJobNames, IsKvfxPath) {
  EXPECT_TRUE(IsKvfxPath("/a/shot.0001.kvfx"));
  EXPECT_TRUE(IsKvfxPath("SHOT.KVFX"));
  EXPECT_FALSE(IsKvfxPath("/a.kvfx/shot.exr"));
  EXPECT_FALSE(IsKvfxPath("kvfx"));
}

// Validation gathers all problems instead of stopping at the first, and their order is part of
// what callers get. Each setting below breaks one rule, such as out 5 lying before in 10, or
// padding 11 being one past the limit.
TEST(ExportJobCheck, ProblemsComeInTheirOrder) {
  ExportJob job;
  job.output = "";
  job.step = 0;
  job.in = 10;
  job.out = 5;
  job.proxy_scale = 0.0f;
  job.resize_w = -1;
  job.padding = 11;
  job.chroma = "411";
  const std::vector<std::string> want = {
      "no source: give a video, RAW clip or a frame of an image sequence",
      "no output: a file for a movie, a pattern (shot.####.exr) or a directory for a sequence",
      "step must be at least 1",
      "out frame is before in frame",
      "proxy_scale must be in (0, 1]",
      "resize must not be negative",
      "padding must be 1..10",
      "chroma is 444, 422 or 420",
  };
  EXPECT_EQ(ValidateExportJob(job, true), want);
  // Without the run flag the source is not asked for.
  std::vector<std::string> without = want;
  // The missing source is reported first, so dropping the first entry gives the list expected
  // without the flag.
  without.erase(without.begin());
  EXPECT_EQ(ValidateExportJob(job, false), without);
  EXPECT_TRUE(ValidateExportJob(SoundJob(), true).empty());
}

// A name ending in the format's own extension, with no frame number in it, would be one file for
// many frames and is refused. "SHOT.JPEG" shows that letter case and the longer spelling count
// too. With a frame token, or as a folder, the output is accepted.
TEST(ExportJobCheck, FormatAndPatternProblems) {
  const struct {
    ExportFormat format;
    const char* output;
    // Zero leaves the depth to the format and passes for each format in the table; another value
    // must be one the format can write.
    int bit_depth;
    // Empty leaves the choice to the format. Names are accepted in any letter case, as "PIZ"
    // shows, but they belong to one format: "htj2k" is for kvfx.
    const char* compression;
    const char* problem;  // empty: sound
  } cases[] = {
      {ExportFormat::Exr, "/out/shot.exr", 0, "", "a sequence needs a pattern such as shot.####.exr, or a folder"},
      {ExportFormat::Jpg, "/out/SHOT.JPEG", 0, "", "a sequence needs a pattern such as shot.####.jpg, or a folder"},
      {ExportFormat::Exr, "/out/shot.####.exr", 0, "", ""},
      {ExportFormat::Exr, "/out/shot.%04d.exr", 32, "PIZ", ""},
      {ExportFormat::Exr, "/out/plates.exr.d/", 0, "", ""},
      {ExportFormat::Png, "/out/shot.exr", 0, "", ""},  // another format's name is a folder
      {ExportFormat::Exr, "/out/", 8, "", "exr bit_depth is 16 or 32"},
      {ExportFormat::Exr, "/out/", 16, "jpeg", "exr compression is none, rle, zips, zip, piz, pxr24, b44, b44a, dwaa or dwab"},
      {ExportFormat::Dpx, "/out/", 14, "", "dpx bit_depth is 10, 12 or 16"},
      {ExportFormat::Tiff, "/out/", 10, "", "tiff bit_depth is 8, 16 or 32"},
      {ExportFormat::Kvfx, "/out/", 0, "jpeg", "kvfx compression is wavelet, htj2k, lossless or raw"},
      {ExportFormat::Kvfx, "/out/", 0, "htj2k", ""},
      {ExportFormat::Mov, "/out/<clip>.mov", 0, "", ""},
  };
  for (const auto& c : cases) {
    ExportJob job = SoundJob();
    job.format = c.format;
    job.output = c.output;
    job.bit_depth = c.bit_depth;
    job.compression = c.compression;
    const std::vector<std::string> p = ValidateExportJob(job, true);
    // A sound row must give no problem at all, while a faulty row only has to contain its text.
    // The inner check for an empty list keeps the message from reading p[0] when there is none.
    if (std::string(c.problem).empty()) EXPECT_TRUE(p.empty()) << c.output << ": " << (p.empty() ? "" : p[0]);
    else EXPECT_TRUE(Has(p, c.problem)) << c.output << " lacks " << c.problem;
  }
}

// PNG takes no watermark, yet the watermark's own settings are still checked after the refusal, so
// the user sees everything at once. The text is left at its default, which prints {recipient}. The
// watermark and the file name therefore each ask for a recipient, in separate messages.
TEST(ExportJobCheck, WatermarkRecipientAndWhatThisBuildCannotDo) {
  ExportJob job = SoundJob();
  job.watermark.enabled = true;
  job.watermark.opacity = 5;
  job.watermark.size = 30;
  job.output = "/out/<recipient>/";
  const std::vector<std::string> p = ValidateExportJob(job, true);
  const std::vector<std::string> want = {
      "watermark refused: Watermarks are for review formats; plates stay clean (MOV, MP4 and JPEG take one)",
      "watermark opacity is 10 to 100 (percent)",
      "watermark size is 1 to 20 (percent of the height)",
      "the watermark prints {recipient}: say who receives the export",
      "the file name uses <recipient>: say who receives the export",
  };
  EXPECT_EQ(p, want);
  // A recipient that reduces to nothing cannot name the folder either.
  job.watermark = ExportWatermark{};
  job.watermark_facts.recipient = " .. ";
  // With the watermark reset only the file name's complaint remains. The recipient " .. " is not
  // empty as typed, but trimming leaves nothing to name a folder with.
  EXPECT_EQ(ValidateExportJob(job, true), std::vector<std::string>{want[4]});
  job.watermark_facts.recipient = "Anna";
  EXPECT_TRUE(ValidateExportJob(job, true).empty());

  ExportJob more = SoundJob();
  more.color = ExportColor::Viewer;
  more.burn_in = true;
  more.annotations = true;
  // Grades, burn-ins and drawings are exported now.
  EXPECT_TRUE(ValidateExportJob(more, true).empty());
}

// What a movie job may hold: FFmpeg's mp4 stores neither ProRes, DNxHR nor
// PCM; each codec writes its own depth.
TEST(ExportJobCheck, MovieContainerCodecDepthAndAudio) {
  const struct {
    ExportFormat format;
    ExportCodec codec;
    ExportAudio audio;
    // Zero takes the codec's own depth. Any other value must equal it: dnxhr_sq writes 8 bits, so
    // 10 is refused, and prores_lt writes 10, so 16 is refused.
    int bit_depth;
    // The complete list, in order: a codec the container cannot hold comes before the audio it
    // cannot hold. A codec value outside the enum gives the codec message alone.
    std::vector<std::string> problems;
  } cases[] = {
      {ExportFormat::Mov, ExportCodec::ProresHq, ExportAudio::Pcm, 0, {}},
      {ExportFormat::Mov, ExportCodec::Prores4444, ExportAudio::Aac, 10, {}},
      {ExportFormat::Mov, ExportCodec::DnxhrSq, ExportAudio::None, 8, {}},
      {ExportFormat::Mov, ExportCodec::DnxhrHqx, ExportAudio::Pcm, 10, {}},
      {ExportFormat::Mov, ExportCodec::Mjpeg, ExportAudio::Pcm, 0, {}},
      {ExportFormat::Mp4, ExportCodec::Mjpeg, ExportAudio::Aac, 0, {}},
      {ExportFormat::Mp4, ExportCodec::H264, ExportAudio::None, 0, {}},
      {ExportFormat::Mp4, ExportCodec::H265, ExportAudio::Aac, 8, {}},
      {ExportFormat::Mov, ExportCodec::DnxhrSq, ExportAudio::Pcm, 10, {"dnxhr_sq writes 8-bit video: bit_depth is 0 or 8"}},
      {ExportFormat::Mov, ExportCodec::ProresLt, ExportAudio::Pcm, 16,
       {"prores_lt writes 10-bit video: bit_depth is 0 or 10"}},
      {ExportFormat::Mp4, ExportCodec::ProresHq, ExportAudio::Aac, 0,
       {"mp4 cannot hold prores_hq video: export it as mov, or choose mjpeg for mp4"}},
      {ExportFormat::Mp4, ExportCodec::Dnxhr444, ExportAudio::None, 0,
       {"mp4 cannot hold dnxhr_444 video: export it as mov, or choose mjpeg for mp4"}},
      {ExportFormat::Mp4, ExportCodec::Mjpeg, ExportAudio::Pcm, 0,
       {"mp4 cannot hold pcm audio: set audio to aac, or export as mov"}},
      {ExportFormat::Mp4, ExportCodec::DnxhrLb, ExportAudio::Pcm, 0,
       {"mp4 cannot hold dnxhr_lb video: export it as mov, or choose mjpeg for mp4",
        "mp4 cannot hold pcm audio: set audio to aac, or export as mov"}},
      {ExportFormat::Mov, static_cast<ExportCodec>(13), ExportAudio::Pcm, 0,
       {"codec: prores_proxy, prores_lt, prores_422, prores_hq, prores_4444, dnxhr_lb, dnxhr_sq, dnxhr_hq, "
        "dnxhr_hqx, dnxhr_444, h264, h265 or mjpeg"}},
  };
  for (const auto& c : cases) {
    ExportJob job = SoundJob();
    job.format = c.format;
    job.codec = c.codec;
    job.audio = c.audio;
    job.bit_depth = c.bit_depth;
    // The mp4 rows use a .mov name too and still pass, so the container is judged by the format
    // setting and not by the extension.
    job.output = "/out/a.mov";
    EXPECT_EQ(ValidateExportJob(job, true), c.problems) << ExportCodecKey(c.codec) << " " << c.bit_depth;
  }
  // A grade is no longer refused, nor is a chroma of either kind for movies.
  ExportJob graded = SoundJob();
  graded.format = ExportFormat::Mov;
  graded.output = "/out/a.mov";
  graded.color = ExportColor::Custom;
  graded.chroma = "4:2:0";
  EXPECT_TRUE(ValidateExportJob(graded, true).empty());
  graded.chroma = "411";
  EXPECT_EQ(ValidateExportJob(graded, true), std::vector<std::string>{"chroma is 444, 422 or 420"});
}

// First writes a default job and reads it back, then does the same with changed values. The
// defaults are spelled out because JSON written earlier may lean on them: changing one alters what
// a job that omits the key will do.
TEST(ExportJobJson, DefaultsRoundTripAndEveryKey) {
  const ExportJob fresh;
  const json j = ExportJobToJson(fresh);
  EXPECT_EQ(j["format"], "exr");
  EXPECT_EQ(j["codec"], "prores_hq");
  EXPECT_EQ(j["color"], "source");
  EXPECT_EQ(j["audio"], "pcm");
  EXPECT_EQ(j["start_number"], 1001);
  EXPECT_EQ(j["padding"], 4);
  EXPECT_EQ(j["quality"], 90);
  EXPECT_EQ(j["crf"], 18);
  EXPECT_EQ(j["noise_floor_fade"], "0,0.5");
  EXPECT_EQ(j["watermark"]["text"], kWatermarkDefaultText);
  EXPECT_EQ(j["watermark"]["position"], "bottom_right");
  EXPECT_TRUE(fresh.start_number_auto);
  // A new setting changes this count. Give it a changed value in the list below as well, or its
  // trip through JSON goes untested.
  EXPECT_EQ(j.size(), 39u);

  ExportJob back;
  EXPECT_TRUE(ExportJobFromJson(j, back).empty());
  EXPECT_EQ(ExportJobToJson(back), j);

  // Every key changed from its default survives the trip.
  json changed = {{"source", "/a/b.mov"}, {"sources", {"/a/1.mov", "/a/2.mov"}}, {"in", 3}, {"out", 40},
                  {"step", 2}, {"proxy_scale", 0.5}, {"resize_w", 1280}, {"resize_h", 720}, {"color", "clip"},
                  {"input_space", "ACEScg"}, {"display_space", "sRGB"}, {"layer", "diffuse"},
                  {"all_layers", false}, {"noise_floor", 0.25}, {"noise_floor_fade", "0.125,0.75"},
                  {"temporal_gop", 8}, {"bc6h", true}, {"burn_in", true}, {"annotations", true},
                  {"frame_offset", 86400}, {"chroma", "422"}, {"hardware", false}, {"smart_tier", false},
                  {"format", "kvfx"}, {"output", "/out/<clip>.####.kvfx"}, {"start_number", 1}, {"padding", 6},
                  {"compression", "htj2k"}, {"bit_depth", 32}, {"quality", 70}, {"codec", "dnxhr_hqx"},
                  {"crf", 23}, {"bitrate_kbps", 9000}, {"audio", "aac"}, {"fps", 23.976}, {"preset", "Plates"},
                  {"watermark", {{"text", "for {recipient}"}, {"position", "tiled"}, {"opacity", 40}, {"size", 5}}}};
  ExportJob read;
  EXPECT_TRUE(ExportJobFromJson(changed, read).empty());
  // Giving start_number switches the automatic number off, and giving frame_offset is remembered,
  // so later code can tell a chosen value from a default.
  EXPECT_FALSE(read.start_number_auto);
  EXPECT_TRUE(read.frame_offset_given);
  const json written = ExportJobToJson(read);
  for (auto it = changed.begin(); it != changed.end(); ++it) {
    // The input object has no "enabled" member but the written one does, so the two objects would
    // differ. The watermark is checked by hand after the loop.
    if (it.key() == "watermark") continue;
    // The comparison is exact. The fractions 0.5 and 0.25 fit a float without rounding, but 23.976
    // comes back unchanged only because fps is kept as a double.
    EXPECT_EQ(written[it.key()], it.value()) << it.key();
  }
  // Giving a watermark object is enough to switch the watermark on.
  EXPECT_EQ(written["watermark"]["enabled"], true);
  EXPECT_EQ(written["watermark"]["position"], "tiled");
  EXPECT_EQ(written["watermark"]["opacity"], 40);
}

TEST(ExportJobJson, OneProblemPerBadMemberAndUnknownKeys) {
  ExportJob job;
  const json bad = {{"step", "two"},      {"format", "gif"},       {"in", 1.5},
                    {"color", "film"},    {"all_layers", "maybe"}, {"sources", {1, 2}},
                    {"output", 7},        {"burn_in", {{"middle", "x"}}}, {"watermark", 3},
                    {"noise_floor_fade", "high"}, {"out_point", 3}};
  const std::vector<std::string> p = ExportJobFromJson(bad, job);
  // One problem for each member, neither more nor fewer. For noise_floor_fade this count is the
  // only check, as its message is not looked up below.
  EXPECT_EQ(p.size(), bad.size());
  EXPECT_TRUE(Has(p, "step: a whole number"));
  EXPECT_TRUE(Has(p, "format: exr, dpx, tiff, jpg, png, kvfx, mov or mp4"));
  // A fraction such as 1.5 is refused, not cut down to 1.
  EXPECT_TRUE(Has(p, "in: a whole number"));
  EXPECT_TRUE(Has(p, "color: source, viewer, clip or custom"));
  EXPECT_TRUE(Has(p, "all_layers: true or false"));
  EXPECT_TRUE(Has(p, "sources: a list of texts"));
  EXPECT_TRUE(Has(p, "output: a text"));
  EXPECT_TRUE(Has(p, "burn_in: unknown key 'middle'"));
  EXPECT_TRUE(Has(p, "watermark: true/false or an object (text, position, opacity, size)"));
  EXPECT_TRUE(Has(p, "unknown key 'out_point'"));
  // Bad members keep their values.
  EXPECT_EQ(job.step, 1);
  EXPECT_EQ(job.format, ExportFormat::Exr);
  EXPECT_EQ(job.in, -1);
  // The object marks the burn-in as custom even though its only key was unknown and reported.
  EXPECT_TRUE(job.custom_burn_in);
  // Anything but an object at the top gives this single message.
  EXPECT_EQ(ExportJobFromJson(json::array(), job), std::vector<std::string>{"an export job is a JSON object of settings"});
}

// Command line values arrive as texts, so numbers and true/false must be read from strings as well
// as from real JSON types. Format names may be in any letter case, and a start number may be
// negative.
TEST(ExportJobJson, CommandLineTextsReadAsTheirKinds) {
  ExportJob job;
  const json line = {{"in", "4"}, {"out", "20"}, {"step", "4"}, {"proxy_scale", "0.5"}, {"bc6h", "true"},
                     {"format", "PNG"}, {"chroma", "4:2:0"}, {"start_number", "-3"}, {"fps", "25"}};
  EXPECT_TRUE(ExportJobFromJson(line, job).empty());
  EXPECT_EQ(job.in, 4);
  EXPECT_EQ(job.out, 20);
  EXPECT_EQ(job.step, 4);
  EXPECT_FLOAT_EQ(job.proxy_scale, 0.5f);
  EXPECT_TRUE(job.bc6h);
  EXPECT_EQ(job.format, ExportFormat::Png);
  EXPECT_EQ(NormalizeChroma(job.chroma), "420");
  EXPECT_EQ(job.start_number, -3);
  EXPECT_DOUBLE_EQ(job.fps, 25.0);
  ExportJob other;
  // The whole text must be a number, so "4x" is not read as 4. The second value lies beyond a
  // 32-bit int and is refused instead of wrapping round.
  EXPECT_EQ(ExportJobFromJson(json{{"in", "4x"}, {"step", "99999999999"}}, other),
            (std::vector<std::string>{"in: a whole number", "step: a whole number"}));
}
