/*
 * Checks how a clip's input colour space is chosen: from metadata first, then from the file
 * extension and the configurable defaults. Results are space indices, with -1 for no match and -2
 * for cryptomatte data. Later tests cover the track B and thumbnail state that records whether a
 * space is already resolved, and the lookup of OCIO names. The defaults and track B state are
 * globals shared between tests.
 */
#include "color/input_space_detect.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Meta = std::map<std::string, std::string>;

// An explicit colorspace beats chromaticities, which beat a plain "Linear" tag: the same file goes
// from 5 to 0 to 1 as tags are added. Chromaticities need eight comma-separated numbers; a
// trailing comma is accepted, a ninth number is not.
TEST(InputSpace, MetadataTable) {
  const std::string ap1 = "0.713, 0.293, 0.165, 0.83, 0.128, 0.044, 0.32168, 0.33767";
  struct Case {
    Meta meta;
    int want;
  } cases[] = {
      {{{"colorspace", "ACEScg"}, {"exr/cryptomatte/abc/name", "x"}}, -2},
      {{{"oiio:ColorSpace", "Linear"}}, 5},
      {{{"oiio:ColorSpace", "Linear"}, {"chromaticities", ap1}}, 0},
      {{{"oiio:ColorSpace", "Linear"}, {"chromaticities", ap1}, {"colorspace", "sRGB"}}, 1},
      {{{"chromaticities", "0.713 0.293 0.165 0.83 0.128 0.044 0.32168 0.33767"}}, -1},
      {{{"chromaticities", ap1 + ", 0.5"}}, -1},
      {{{"chromaticities", ap1 + ","}}, 0},
      {{{"chromaticities", "0.7347,0.2653,0,1,0.0001,-0.077,0.32168,0.33767"}}, 2},
      {{{"ColorSpace", "ARRI LogC4"}}, 7},
      {{{"space", "scene_linear"}}, 5},
      {{{"other", "x"}}, -1},
      {{{"a_colorspace", "ProPhoto linear"}, {"b_colorspace", "sRGB"}}, 4},
      {{{"colorspace", "ACEScg linear"}}, 0},
      {{{"colorspace", "lin_ap1"}}, 5},
      {{{"colorspace", "Gamma 2.2"}}, 1},
      {{{"colorspace", "something"}}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectInputSpaceFromMeta(c.meta), c.want) << c.meta.begin()->second;
  std::unordered_map<std::string, std::string> hashed = {{"colorspace", "AdobeRGB"}};
  EXPECT_EQ(DetectInputSpaceFromMeta(hashed), 3);
}

TEST(InputSpace, ExtensionRulesAndTrackB) {
  EXPECT_EQ(DefaultInputSpaceForPath("/a/b.EXR", 5, 1), 5);
  EXPECT_EQ(DefaultInputSpaceForPath("/a/b.kvfx", 5, 1), 5);
  // DPX gets the display default here although IsSceneLinearSourcePath accepts it below, so the
  // two extension rules are not interchangeable.
  for (const char* p : {"/a/b.dpx", "/a/b.mov", "/a/noext", "/a/b."}) EXPECT_EQ(DefaultInputSpaceForPath(p, 5, 1), 1) << p;
  EXPECT_TRUE(IsSceneLinearSourcePath("x.DPX"));
  EXPECT_TRUE(IsSceneLinearSourcePath("x.sxr"));
  EXPECT_FALSE(IsSceneLinearSourcePath("x.hdri"));
  EXPECT_FALSE(IsSceneLinearSourcePath("noext"));
  EXPECT_EQ(ResolveInputSpaceForMedia(Meta{}, "/x.exr"), 5);
  // Cryptomatte metadata wins over the extension, which alone would give 5.
  EXPECT_EQ(ResolveInputSpaceForMedia(Meta{{"cryptomatte", "1"}}, "/x.exr"), -2);
  // 0 is a valid index and is stored, while 12 is out of range and leaves the display default at
  // 1.
  ReadDefaultSpaceSettings({{"default_space_scene_linear", 0}, {"default_space_display", 12}});
  EXPECT_EQ(g_default_space_scene_linear, 0);
  EXPECT_EQ(g_default_space_display, 1);
  GradingParams b;
  // Stale state from a previous clip: resolving a new path must drop the user's choice and the old
  // name.
  g_track_b_space_user_set = true;
  g_track_b_space_name = {"x", 1, ColorSpaceNames::SpaceNameFrom::Chosen};
  ApplyResolvedInputSpaceForTrackB("/b.exr", b);
  EXPECT_EQ(b.input_space, 0);
  EXPECT_TRUE(g_track_b_color_space_resolved.load());
  EXPECT_EQ(g_track_b_name_path, "/b.exr");
  EXPECT_TRUE(g_track_b_space_name.name.empty());
  EXPECT_FALSE(g_track_b_space_user_set);
  // Restores the global, since the thumbnail test expects 5 for an .exr.
  g_default_space_scene_linear = 5;
}

}  // namespace

#include "color/ocio_display.h"

namespace {

TEST(InputSpace, ThumbnailResolutionContextsAndRowInputs) {
  bool resolved = false;
  int32_t space = 1;
  EXPECT_TRUE(ResolveThumbnailColorSpace("/a/b.exr", false, resolved, space));
  EXPECT_EQ(space, 5);
  // The first call set resolved, so a second one must not overwrite the space.
  space = 3;
  EXPECT_FALSE(ResolveThumbnailColorSpace("/a/b.exr", false, resolved, space));
  EXPECT_EQ(space, 3);
  resolved = false;
  EXPECT_TRUE(ResolveThumbnailColorSpace("/a/b.exr", true, resolved, space));
  EXPECT_EQ(space, 3);  // the user's choice stays
  std::string problem;
  // The explicit SHOT entry replaces sh010, and the empty second argument adds no variable.
  auto v = OcioDisplayLogic::OcioContextOfTracking("sh010", "", "comp", {{"ocio_context", {{"SHOT", "override"}}}},
                                                   &problem);
  EXPECT_EQ(v.Key(), "SHOT=override;TASK=comp;");
  EXPECT_TRUE(OcioDisplayLogic::OcioContextOfTracking("", "", "", nullptr, &problem).vars.empty());
  OcioConfigLogic::OcioConfigSummary s;
  s.colorSpaces = {"ACEScg", "sRGB - Texture"};
  s.aliases = {{}, {}};
  s.twins = {0, 1};
  ColorSpaceNames::ColorSpaceNameTag none;
  std::map<std::string, std::string> meta = {{"kevo:input_space_name", "ACEScg"}};
  // The name in the metadata beats index 1, which otherwise maps to the sRGB entry. Without a
  // config summary the result is empty.
  EXPECT_EQ(ColorSpaceNames::OcioInputOfRowFacts(&s, nullptr, none, 1, false, "/a.exr", &meta), "ACEScg");
  EXPECT_EQ(ColorSpaceNames::OcioInputOfRowFacts(&s, nullptr, none, 1, false, "", nullptr), "sRGB - Texture");
  EXPECT_EQ(ColorSpaceNames::OcioInputOfRowFacts(nullptr, nullptr, none, 1, false, "", nullptr), "");
}

}  // namespace
