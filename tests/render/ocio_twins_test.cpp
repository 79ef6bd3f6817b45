// The twins of the screen's OCIO view: published only on a change, shared by
// rows of one input space and context, and off while a pilot on another
// configuration decides the picture.
#include "color/ocio_config.h"
#include "color/ocio_view.h"
#include "render/grading_shader.h"
#include "render/ocio_twins.h"

#include <gtest/gtest.h>

namespace {

class OcioTwins : public ::testing::Test {
 protected:
  void SetUp() override {
    OcioResetTwinsForTests();
    auto r = OcioConfigLogic::LoadOcioConfig(
        {OcioConfigLogic::OcioSource::File, std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"},
        1);
    ASSERT_TRUE(r.ok) << r.error;
    g_ocio.active = true;
    g_ocio.config = r.config;
    g_ocio.summary = r.summary;
    ++g_ocio.generation;
    ++g_ocio.configGeneration;
    g_ocio_view_wanted = {};
    ++g_ocio_view_generation;
    g_ocio_following = false;
    changes_ = 0;
    g_ocio_twins_changed = [this] { ++changes_; };
  }
  void TearDown() override {
    OcioConfigLogic::OcioUseBuiltIn(g_ocio);
    g_ocio_following = false;
    g_ocio_driver_wire = ColorSpaceNames::WireNames::None;
    g_ocio_twins_changed = nullptr;
    OcioResetTwinsForTests();
  }
  int changes_ = 0;
};

TEST_F(OcioTwins, PublishedOnChangeAndSharedPerInputAndContext) {
  OcioPublishTwins();
  ASSERT_TRUE(OcioTwinsOn());
  EXPECT_EQ(changes_, 1);
  OcioPublishTwins();  // nothing changed: no regrade
  EXPECT_EQ(changes_, 1);
  auto base = OcioCurrentTwinBase();
  ASSERT_NE(base, nullptr);
  auto a = OcioTwinOf(base, "ACEScg", {});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(OcioTwinOf(base, "ACEScg", {}), a);
  auto other = OcioTwinOf(base, "sRGB - Texture", {});
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, a);
  // The twin turns a picture as the view does: a mid grey shows as a grey.
  float px[4] = {0.18f, 0.18f, 0.18f, 1.0f};
  a->ToDisplay(px, 1);
  EXPECT_GT(px[0], 0.2f);
  EXPECT_NEAR(px[0], px[1], 1e-3);
  EXPECT_EQ(OcioTwinOf(base, "No Such Space", {}), nullptr);

  // A new view republishes: the old base gets no twins any more.
  const auto& d = g_ocio.summary.displays.front();
  PickOcioView({d.display, d.views.back(), ""}, false);
  OcioPublishTwins();
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(OcioTwinOf(base, "ACEScg", {}), nullptr);
  EXPECT_NE(OcioTwinOf(OcioCurrentTwinBase(), "ACEScg", {}), a);
}

TEST_F(OcioTwins, OffWithoutConfigOrWithAPilotOnAnotherConfig) {
  OcioPublishTwins();
  ASSERT_TRUE(OcioTwinsOn());
  g_ocio_following = true;
  g_ocio_driver_wire = ColorSpaceNames::WireNames::OtherConfig;
  OcioPublishTwins();
  EXPECT_FALSE(OcioTwinsOn());
  EXPECT_EQ(OcioCurrentTwinBase(), nullptr);
  g_ocio_driver_wire = ColorSpaceNames::WireNames::SameConfig;
  OcioPublishTwins();
  EXPECT_TRUE(OcioTwinsOn());
  OcioConfigLogic::OcioUseBuiltIn(g_ocio);
  OcioPublishTwins();
  EXPECT_FALSE(OcioTwinsOn());
  EXPECT_EQ(changes_, 4);
}

}  // namespace
