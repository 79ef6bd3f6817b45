// Framing guides: the packed field, the JSON rules of a change, the layout on
// a picture and the automation reply.
#include "app/viewer/framing_guides.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/viewer/viewport_picture.h"
#include "playlist/playlist_manager.h"

namespace {

using namespace FramingGuidesLogic;
using nlohmann::json;

TEST(FramingGuides, PackedField) {
  // The opacity sits above the low eight bits, and 0x3C is 60. Default guides are therefore not
  // zero when packed: a plain 0 means opacity 0.
  EXPECT_EQ(Pack(Guides()), 0x3C00u);
  struct Case {
    std::uint32_t packed;
    int mask;
    bool safe, cross;
    int opacity;
  };
  // The low three bits hold the mask, 8 is the safe areas and 16 the cross. Masks 6 and 7 fit the
  // bits but name nothing, so they read as 0. 0x7F is 127 and is cut to 100; 0x32 is 50.
  const Case cases[] = {
      {0x3C00u, 0, false, false, 60}, {0x0006u, 0, false, false, 0}, {0x0007u, 0, false, false, 0},
      {0x7F00u, 0, false, false, 100}, {0x3200u | 8u | 16u | 2u, 2, true, true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const Guides g = Unpack(c.packed);
    EXPECT_EQ(g.mask, c.mask);
    EXPECT_EQ(g.safe_areas, c.safe);
    EXPECT_EQ(g.center_cross, c.cross);
    EXPECT_EQ(g.opacity, c.opacity);
  }
  Guides g;
  // The opacity is clamped before it is shifted; otherwise the bits of a negative number would
  // spill over the rest of the field.
  g.opacity = -5;
  EXPECT_EQ(Pack(g), 0u);
  g.opacity = 150;
  EXPECT_EQ(Pack(g) >> 8, 100u);
}

TEST(FramingGuides, ChangesFromJson) {
  // A mask and an opacity to start from, so a field the request leaves out must come back as 3 and
  // 60.
  Guides start;
  start.mask = 3;
  start.opacity = 60;
  struct Case {
    json request;
    bool strict;
    bool ok;
    std::string error;  // or the expected "mask" name and opacity
    int mask = 0;
    bool safe = false;
    int opacity = 60;
  };
  // Strict mode refuses unknown fields but lets the request's own cmd and id pass. "off" is
  // applied before the other fields wherever it stands, so off with 16:9 ends at mask 3. The
  // opacity is checked against its range before it is rounded: 99.5 becomes 100, while 100.4 is
  // refused.
  const std::vector<Case> cases = {
      {json::array(), true, false, "the guides must be an object"},
      {{{"cmd", "set-guides"}, {"id", 3}, {"mask", "2.39"}}, true, true, "", 2},
      {{{"colour", "red"}}, true, false, "unknown field 'colour' (expected off, mask, safe_areas, center_cross, opacity)"},
      {{{"colour", "red"}}, false, true, "", 3},
      {{{"off", 1}}, true, false, "'off' must be a boolean"},
      {{{"off", true}, {"opacity", 40}}, true, true, "", 0, false, 40},
      {{{"off", true}, {"mask", "16:9"}}, true, true, "", 3},
      {{{"mask", "2.35"}}, true, false, "'mask' must be one of none, 1.85, 2.39, 16:9, 4:3, 1:1"},
      {{{"mask", 1.85}}, true, false, "'mask' must be one of none, 1.85, 2.39, 16:9, 4:3, 1:1"},
      {{{"mask", "off"}}, true, true, "", 0},
      {{{"safe_areas", "yes"}}, true, false, "'safe_areas' must be a boolean"},
      {{{"center_cross", 0}}, true, false, "'center_cross' must be a boolean"},
      {{{"safe_areas", true}}, true, true, "", 3, true},
      {{{"opacity", 100.4}}, true, false, "'opacity' must be a number from 0 to 100"},
      {{{"opacity", "50"}}, true, false, "'opacity' must be a number from 0 to 100"},
      {{{"opacity", true}}, true, false, "'opacity' must be a number from 0 to 100"},
      {{{"opacity", 99.5}}, true, true, "", 3, false, 100},
      {{{"opacity", 0}}, true, true, "", 3, false, 0},
      // The first failure wins and nothing changes.
      {{{"off", true}, {"mask", "bad"}}, true, false, "'mask' must be one of none, 1.85, 2.39, 16:9, 4:3, 1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Guides out;
    // No successful case ends with mask 5, so finding it afterwards proves that a failed change
    // wrote nothing.
    out.mask = 5;
    std::string error;
    EXPECT_EQ(ApplyJson(start, c.request, &out, &error, c.strict), c.ok);
    if (!c.ok) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(out.mask, 5);  // untouched
      continue;
    }
    EXPECT_EQ(out.mask, c.mask);
    EXPECT_EQ(out.safe_areas, c.safe);
    EXPECT_EQ(out.opacity, c.opacity);
  }
  Guides out;
  EXPECT_FALSE(ApplyJson(start, json::array(), &out, nullptr, true));  // no error string asked for
}

TEST(FramingGuides, LayoutOnAPicture) {
  Guides g;
  // 16:9 picture, 2.39 mask: bands top and bottom.
  g.mask = 2;
  // The mask is wider than the picture, so the frame keeps the full width and is 1600 / 2.39,
  // about 669.5, high. The remaining 230.5 is split evenly between the two bands.
  Layout l = ComputeLayout(g, 10, 20, 1600, 900);
  ASSERT_EQ(l.band_count, 2);
  const float fh = float(1600 / 2.39);
  EXPECT_NEAR(l.frame.y1 - l.frame.y0, fh, 0.01);
  EXPECT_NEAR(l.frame.y0, 20 + (900 - fh) / 2, 0.01);
  EXPECT_FLOAT_EQ(l.bands[0].y0, 20);
  EXPECT_FLOAT_EQ(l.bands[1].y1, 920);
  EXPECT_FLOAT_EQ(l.frame.x0, 10);
  // 4:3 mask: bands left and right.
  g.mask = 4;
  // A narrower mask keeps the height instead: 900 * 4 / 3 = 1200, which leaves 200 on either side.
  l = ComputeLayout(g, 0, 0, 1600, 900);
  ASSERT_EQ(l.band_count, 2);
  EXPECT_NEAR(l.frame.x1 - l.frame.x0, 1200, 0.01);
  EXPECT_NEAR(l.bands[0].x1, 200, 0.01);
  EXPECT_NEAR(l.bands[1].x0, 1400, 0.01);
  // A picture of exactly 1.85: no bands; safe areas and cross follow the frame.
  g.mask = 1;
  g.safe_areas = true;
  g.center_cross = true;
  // Action safe is set in by 3.5 % of the frame and title safe by 5 %, on each side. The arm of 30
  // is 3 % of the height of 1000.
  l = ComputeLayout(g, 0, 0, 1850, 1000);
  EXPECT_EQ(l.band_count, 0);
  EXPECT_FLOAT_EQ(l.frame.x1, 1850);
  EXPECT_NEAR(l.action_safe.x0, 0.035 * 1850, 0.01);
  EXPECT_NEAR(l.title_safe.y1, 1000 - 0.05 * 1000, 0.01);
  EXPECT_FLOAT_EQ(l.cross_x, 925);
  EXPECT_FLOAT_EQ(l.cross_y, 500);
  EXPECT_NEAR(l.arm, 30, 1e-4);

  // 60 % of 255 is 153.
  EXPECT_EQ(BandAlpha(60), 153);
  EXPECT_EQ(BandAlpha(100), 255);
  EXPECT_EQ(BandAlpha(0), 0);

  const json bare = LayoutJson(ComputeLayout(Guides(), 0, 0, 64, 32));
  EXPECT_EQ(bare["picture"], json({{"x", 0.0}, {"y", 0.0}, {"w", 64.0}, {"h", 32.0}}));
  EXPECT_TRUE(bare["frame"].is_object());
  EXPECT_EQ(bare["bands"], json::array());
  EXPECT_EQ(bare["band_alpha"], 153);
  // Parts that are switched off are left out of the reply, whereas the bands stay as an empty
  // array. A reader must test for these keys first.
  EXPECT_FALSE(bare.contains("cross"));
  EXPECT_FALSE(bare.contains("action_safe"));
  const json full = LayoutJson(l);
  EXPECT_TRUE(full.contains("cross"));
  EXPECT_TRUE(full.contains("title_safe"));
}

TEST(FramingGuides, AutomationReplyStoresInThePlaylistAndAutosaves) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/tmp/framing-guides";
  std::filesystem::create_directories(dir);
  const std::string autosave = dir + "/autosave.vpl";
  // A file left by an earlier run could satisfy the check below even if nothing was saved.
  std::filesystem::remove(autosave);
  g_playlist.SetAutoSavePath(autosave);
  g_playlist.framing_guides = kDefaultFramingGuides;
  g_picture_rect = {100, 50, 320, 180, true, false};
  json r = FramingGuidesIpcReply("set-guides", {{"cmd", "set-guides"}, {"mask", "4:3"}, {"center_cross", true}});
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["guides"], json({{"on", true}, {"mask", "4:3"}, {"safe_areas", false}, {"center_cross", true},
                              {"opacity", 60}}));
  // Mask 4 is 4:3 and 16 is the cross; the opacity was not in the request and stays at 60.
  EXPECT_EQ(g_playlist.framing_guides, 0x3C00u | 4u | 16u);
  {
    // The file is read straight after the reply, so the save must be finished when the call
    // returns. With exceptions turned off, a broken file gives a discarded value and fails the
    // assertion instead of throwing.
    std::ifstream in(autosave);
    const json doc = json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["framing_guides"]["mask"], "4:3");
  }
  ASSERT_TRUE(r.contains("rects"));
  // In a picture 320 by 180 the 4:3 frame is 180 * 4 / 3 = 240 wide, and its centre lies at 100 +
  // 160 = 260.
  EXPECT_NEAR(r["rects"]["frame"]["w"].get<double>(), 240.0, 1e-3);
  EXPECT_NEAR(r["rects"]["cross"]["x"].get<double>(), 260.0, 1e-3);

  r = FramingGuidesIpcReply("set-guides", {{"opacity", 101}});
  EXPECT_EQ(r, json({{"cmd", "set-guides"}, {"reason", "'opacity' must be a number from 0 to 100"},
                     {"status", "error"}}));
  // The refused request leaves the stored guides as they were.
  EXPECT_EQ(g_playlist.framing_guides, 0x3C00u | 4u | 16u);

  // With a picture of 1 by 1 the reply still succeeds but carries no rectangles.
  g_picture_rect = {0, 0, 1, 1, true, false};
  r = FramingGuidesIpcReply("get-guides", {{"cmd", "get-guides"}});
  EXPECT_EQ(r["cmd"], "get-guides");
  EXPECT_FALSE(r.contains("rects"));
  // Both are globals, so they are put back for tests that run later in the same process.
  g_playlist.framing_guides = kDefaultFramingGuides;
  g_picture_rect = PictureRect();
}

}  // namespace
