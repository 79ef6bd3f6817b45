/*
 * Checks how an "export" request turns into an ExportJob and what the client hears when the export
 * starts. ExportJobFromIpcRequest fills a job from a preset and the request's members and collects
 * complaints in a reasons list, while ExportWatermarkFactsFromIpc copies text members into the
 * job's watermark facts. ExportStartedReply then describes a finished job, and the last test feeds
 * it jobs built by hand.
 */
#include "app/ipc/ipc_export_commands.h"

#include <gtest/gtest.h>

using nlohmann::json;

// What an "export" request asks for before the player fills it: the preset
// first, the request's members over it, one reason per bad member.
TEST(ExportRequest, JobFromTheRequestTable) {
  const struct {
    json request;
    // Fragments to look for in the reasons, in the order they are reported; an empty list means
    // the request is accepted whole.
    std::vector<std::string> reasons;
    ExportFormat format;
    int step;
  } cases[] = {
      {{{"cmd", "export"}, {"format", "png"}, {"output", "/o/"}, {"in", 4}, {"out", 40}}, {}, ExportFormat::Png, 1},
      // The preset fills, the request's own members win.
      {{{"cmd", "export"}, {"preset", "plates_exr_half_zip"}, {"step", 2}, {"playlist", true}, {"id", "r1"}},
       {},
       ExportFormat::Exr,
       2},
      {{{"cmd", "export"}, {"preset", "nope"}, {"step", "x"}},
       {"unknown preset 'nope'", "step: a whole number"},
       ExportFormat::Exr,
       1},
      {{{"cmd", "export"}, {"format", "gif"}}, {"format"}, ExportFormat::Exr, 1},
      {{{"cmd", "export"}, {"format", "mov"}, {"codec", "vp9"}}, {"codec"}, ExportFormat::Mov, 1},
      {{{"cmd", "export"}, {"frobnicate", 1}}, {"frobnicate"}, ExportFormat::Exr, 1},
      // A relative output would land wherever the player was started.
      {{{"cmd", "export"}, {"format", "png"}, {"output", "x"}}, {"output: give an absolute path"}, ExportFormat::Png, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> reasons;
    const ExportJob job = ExportJobFromIpcRequest(c.request, reasons);
    // This must stop the test on a mismatch, because the loop below indexes c.reasons by the
    // positions in reasons.
    ASSERT_EQ(reasons.size(), c.reasons.size()) << c.request.dump() << " -> " << json(reasons).dump();
    for (size_t i = 0; i < reasons.size(); ++i)
      EXPECT_NE(reasons[i].find(c.reasons[i]), std::string::npos) << reasons[i];
    // A refused member leaves the default in place: "gif" still gives Exr, and a step of "x" still
    // gives 1. The job is returned even when there are reasons, so a caller has to look at the
    // list before using it.
    EXPECT_EQ(job.format, c.format) << c.request.dump();
    EXPECT_EQ(job.step, c.step) << c.request.dump();
  }
  std::vector<std::string> reasons;
  // The preset alone decides these fields, and its name is kept in the job next to the values it
  // filled.
  const ExportJob preset = ExportJobFromIpcRequest({{"preset", "plates_exr_half_zip"}}, reasons);
  EXPECT_EQ(preset.preset, "plates_exr_half_zip");
  EXPECT_EQ(preset.compression, "zip");
  EXPECT_EQ(preset.bit_depth, 16);
}

// A fact is overwritten only by a string. The number 4 for studio leaves "kept" in place, and a
// request that is an array instead of an object changes nothing.
TEST(ExportRequest, WatermarkFactsOnlyFromTexts) {
  ExportJob job;
  job.watermark_facts.studio = "kept";
  ExportWatermarkFactsFromIpc({{"recipient", "Acme Post"}, {"studio", 4}, {"session", "dailies"}}, job);
  EXPECT_EQ(job.watermark_facts.recipient, "Acme Post");
  EXPECT_EQ(job.watermark_facts.studio, "kept");
  EXPECT_EQ(job.watermark_facts.session, "dailies");
  ExportWatermarkFactsFromIpc(json::array({1, 2}), job);
  EXPECT_EQ(job.watermark_facts.recipient, "Acme Post");
  std::vector<std::string> reasons;
  // The full request reader takes the same facts along, and "recipient" is not reported as an
  // unknown member the way "frobnicate" is.
  const ExportJob from_request = ExportJobFromIpcRequest({{"recipient", "B"}, {"format", "png"}}, reasons);
  EXPECT_TRUE(reasons.empty());
  EXPECT_EQ(from_request.watermark_facts.recipient, "B");
}

// The format, output and colour are reported for both jobs, the codec only for a movie, where it
// tells apart files of the same format.
TEST(ExportRequest, StartedReplyNamesCodecForMoviesAndTheColour) {
  ExportJob still;
  still.source = "/m/a.mov";
  still.output = "/o/";
  still.format = ExportFormat::Png;
  still.color = ExportColor::Viewer;
  EXPECT_EQ(ExportStartedReply(still, false, 1), json({{"status", "ok"},
                                                       {"cmd", "export"},
                                                       {"source", "/m/a.mov"},
                                                       {"jobs", 1},
                                                       {"output", "/o/"},
                                                       {"format", "png"},
                                                       {"color", "viewer"}}));
  ExportJob movie = still;
  movie.format = ExportFormat::Mov;
  movie.codec = ExportCodec::DnxhrSq;
  movie.color = ExportColor::Source;
  // The movie is a copy of the still and still has /m/a.mov as its source, but the playlist flag
  // makes the reply say "(playlist)" instead.
  const json reply = ExportStartedReply(movie, true, 3);
  EXPECT_EQ(reply["source"], "(playlist)");
  EXPECT_EQ(reply["jobs"], 3);
  EXPECT_EQ(reply["codec"], "dnxhr_sq");
  EXPECT_EQ(reply["color"], "source");
  EXPECT_FALSE(ExportStartedReply(still, false, 1).contains("codec"));
}
