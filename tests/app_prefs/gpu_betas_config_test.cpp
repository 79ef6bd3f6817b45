/*
 * Checks how the GPU beta switches pass between the session's JSON, a GpuBetas value and the
 * global routes that decoding reads. Reading combines each switch with its "chosen" companion,
 * writing must survive being read again, and applying changes process-wide state, so the last test
 * puts the earlier values back.
 */
#include "app/prefs/gpu_betas_config.h"
#include "app/routes/kevo_gpu_route.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// A switch is on only if it was also chosen. A companion that is missing or not a boolean counts
// as chosen, but only beside a boolean switch: 1 with a true companion gives neither.
TEST(GpuBetasConfig, ChosenCompanionDecidesAndOlderFilesCountAsChosen) {
  struct Case {
    const char* doc;
    bool enabled, chosen;
  } cases[] = {
      {R"({"gpu_yuv_upload": true, "gpu_yuv_upload_chosen": true})", true, true},
      {R"({"gpu_yuv_upload": true, "gpu_yuv_upload_chosen": false})", false, false},
      {R"({"gpu_yuv_upload": false, "gpu_yuv_upload_chosen": true})", false, true},
      {R"({"gpu_yuv_upload": true})", true, true},  // older file
      {R"({"gpu_yuv_upload": true, "gpu_yuv_upload_chosen": "yes"})", true, true},
      {R"({"gpu_yuv_upload": 1, "gpu_yuv_upload_chosen": true})", false, false},
      {R"({})", false, false},
      {R"([])", false, false},
  };
  for (const Case& c : cases) {
    const GpuBetas b = GpuBetasOf(json::parse(c.doc));
    EXPECT_EQ(b.gpu_yuv_upload.enabled, c.enabled) << c.doc;
    EXPECT_EQ(b.gpu_yuv_upload.chosen, c.chosen) << c.doc;
    EXPECT_FALSE(b.gpu_video_decode.enabled) << c.doc;
  }
}

TEST(GpuBetasConfig, WrittenBetasReadBackTheSame) {
  GpuBetas b;
  b.kevo_gpu_decode = {false, true};
  b.gpu_yuv_upload = {true, true};
  b.gpu_video_decode = {false, false};
  b.gpu_prores_decode = true;
  json doc = json::object();
  GpuBetasInto(doc, b);
  const GpuBetas r = GpuBetasOf(doc);
  EXPECT_FALSE(r.kevo_gpu_decode.enabled);
  EXPECT_TRUE(r.kevo_gpu_decode.chosen);
  EXPECT_TRUE(r.gpu_yuv_upload.enabled);
  EXPECT_TRUE(r.gpu_yuv_upload.chosen);
  EXPECT_FALSE(r.gpu_video_decode.chosen);
  EXPECT_TRUE(r.gpu_prores_decode);
  EXPECT_TRUE(r.gpu_prores_read);
  // gpu_prores_read tells whether the file held a usable boolean, so the text "on" leaves it
  // false.
  EXPECT_FALSE(GpuBetasOf(json::parse(R"({"gpu_prores_decode": "on"})")).gpu_prores_read);
}

TEST(GpuBetasConfig, AppliedBetasAreTheLiveRoutes) {
  const GpuBetas before = GpuBetasLive();
  GpuBetas b;
  b.gpu_yuv_upload = {true, true};
  b.gpu_prores_decode = true;
  b.gpu_prores_read = true;
  b.kevo_gpu_decode = {true, true};
  GpuBetasApply(b);
  const GpuBetas live = GpuBetasLive();
  EXPECT_TRUE(live.gpu_yuv_upload.enabled);
  EXPECT_TRUE(live.gpu_yuv_upload.chosen);
  EXPECT_TRUE(live.gpu_prores_decode);
  EXPECT_TRUE(live.kevo_gpu_decode.enabled);
  EXPECT_TRUE(g_kevo_gpu.enabled.load()) << "the kevo beta switches the route itself";
  EXPECT_TRUE(g_kevo_gpu_chosen.load());
  // Set by hand as if the route were running; switching the beta off has to clear it at once.
  g_kevo_gpu.ready.store(true);
  b.kevo_gpu_decode = {false, true};
  GpuBetasApply(b);
  EXPECT_FALSE(g_kevo_gpu.ready.load()) << "decode threads stop packing as soon as the beta is off";
  GpuBetasApply(before);
  EXPECT_EQ(GpuBetasLive().gpu_yuv_upload.enabled, before.gpu_yuv_upload.enabled);
}

}  // namespace
