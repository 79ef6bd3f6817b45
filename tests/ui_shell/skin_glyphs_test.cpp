/*
 * Checks how icons are prepared and drawn, from pixels and image files to vector shapes. The first
 * tests build small RGBA images in memory and split them into ground and glyph, then choose window
 * icon sources through a fake file loader. The later ones check the transport shapes as plain
 * geometry, then the button sizes and the colours of each state, and finally the vertices that
 * drawing leaves in an ImGui draw list. The theme mode is global and the last test needs an ImGui
 * context, so those tests put back or destroy what they set up.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/shell/icon_buttons.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/transport_glyphs.h"
#include "ui_shell/headless_ui.h"

namespace {

// Makes a flat grey RGBA image. All four bytes are filled with the ground level first, then every
// fourth byte, starting at index 3, is overwritten with the alpha.
std::vector<std::uint8_t> Image(int w, int h, std::uint8_t ground, std::uint8_t alpha) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, ground);
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = alpha;
  return px;
}

// Sets the colour of one pixel and leaves its alpha alone. Rows are stored one after another, so
// (2, 5) in an image 10 wide starts at byte (5 * 10 + 2) * 4 = 208. Nothing checks the range, so x
// and y must lie inside the image.
void Paint(std::vector<std::uint8_t>& px, int w, int x, int y, std::uint8_t v) {
  std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
  p[0] = p[1] = p[2] = v;
}

TEST(SkinIcons, SplitsALightGlyphOnADarkGround) {
  const int w = 10, h = 10;
  auto px = Image(w, h, 40, 255);
  for (int x = 0; x < 10; ++x) Paint(px, w, x, 5, 255);  // a white line: 10 % of the pixels
  std::vector<std::uint8_t> ground, glyph;
  ASSERT_TRUE(SplitIconGroundAndGlyph(px.data(), w, h, ground, glyph));
  ASSERT_EQ(glyph.size(), px.size());
  EXPECT_EQ(ground[3], 255);                     // the ground keeps the source alpha
  EXPECT_EQ(glyph[3], 0);                        // a pixel at the ground's level has no glyph
  // Pixel (2, 5) lies on the painted line, while index 3 above belongs to the corner pixel, which
  // is plain ground.
  EXPECT_EQ(glyph[(5 * w + 2) * 4 + 3], 255);    // white on the dark ground is all glyph
  EXPECT_EQ(glyph[(5 * w + 2) * 4 + 0], 255);    // both layers are white
}

TEST(SkinIcons, RefusesIconsThatAreNotLightOnDark) {
  // All cases share these two buffers, so each refusal must leave them empty.
  std::vector<std::uint8_t> ground, glyph;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> px;
  };
  // The line always contrasts with its ground, black on a light one and white on a dark one. The
  // transparent and light cases are therefore not refused for want of marks.
  auto marked = [](std::uint8_t g, std::uint8_t a) {
    auto px = Image(10, 10, g, a);
    for (int x = 0; x < 10; ++x) Paint(px, 10, x, 5, g > 128 ? 0 : 255);
    return px;
  };
  const Case cases[] = {
      {"mostly transparent", marked(40, 100)},
      {"light ground", marked(200, 255)},
      {"flat without marks", Image(10, 10, 40, 255)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SplitIconGroundAndGlyph(c.px.data(), 10, 10, ground, glyph)) << c.what;
    EXPECT_TRUE(ground.empty() && glyph.empty()) << c.what;
  }
  // A null pointer and a zero width are refused as well, whatever the other arguments are.
  EXPECT_FALSE(SplitIconGroundAndGlyph(nullptr, 10, 10, ground, glyph));
  EXPECT_FALSE(SplitIconGroundAndGlyph(cases[0].px.data(), 0, 10, ground, glyph));
}

TEST(SkinIcons, WindowIconSources) {
  // Stands in for the icon files: it maps each name to a size and counts how often the logo is
  // read.
  struct Fake {
    std::map<std::string, std::pair<int, int>> files;
    int logo_reads = 0;
  };
  // The returned function keeps a reference to the Fake, so the Fake has to outlive it and
  // collects the read count.
  auto loader = [](Fake& f) {
    return [&f](const std::string& name, int& w, int& h, std::vector<std::uint8_t>& px) {
      const auto it = f.files.find(name);
      if (it == f.files.end()) return false;
      if (name == "logo.png") ++f.logo_reads;
      w = it->second.first;
      h = it->second.second;
      // The content is flat because only the dimensions and the name influence the choice of
      // source.
      px.assign(static_cast<std::size_t>(w) * h * 4, 200);
      return true;
    };
  };
  std::string log;
  Fake none;
  EXPECT_TRUE(WindowIconImagesFrom(loader(none), &log).empty());
  EXPECT_EQ(log, "[Brand] window icon: none");

  Fake logo_only{{{"logo.png", {512, 512}}}};
  const auto all = WindowIconImagesFrom(loader(logo_only), &log);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].size, 256);
  EXPECT_EQ(all[3].rgba.size(), 256u * 256 * 4);
  // One read serves all four sizes.
  EXPECT_EQ(logo_only.logo_reads, 1);
  EXPECT_EQ(log, "[Brand] window icon: 16 px (logo.png), 32 px (logo.png), 48 px (logo.png), 256 px (logo.png)");

  // The 48 px file is really 47x48, so it is passed over and the logo takes its place, as it does
  // for the sizes without a file. The 64x64 logo also serves 256 px, so a smaller source is
  // accepted.
  Fake mixed{{{"share/icons/hicolor/16x16/apps/vestrelplayer.png", {16, 16}},
              {"share/icons/hicolor/48x48/apps/vestrelplayer.png", {47, 48}},
              {"logo.png", {64, 64}}}};
  WindowIconImagesFrom(loader(mixed), &log);
  EXPECT_EQ(log, "[Brand] window icon: 16 px (hicolor), 32 px (logo.png), 48 px (logo.png), 256 px (logo.png)");
}

TEST(SkinIcons, EveryToolbarIconHasItsFiles) {
  const auto& files = UserIconFiles();
  // These totals are tied to the table, so adding or removing an icon means changing them here
  // too.
  EXPECT_EQ(files.size(), 30u);
  EXPECT_STREQ(files[1].over, "icons/Arrow__over.png");
  EXPECT_STREQ(files.back().over, "");  // copy: no hover twin
  int inverted = 0;
  for (const auto& f : files) inverted += f.inverted;
  EXPECT_EQ(inverted, 2);
}

TEST(TransportGlyphs, Geometry) {
  // Kinds without a shape give empty parts and an empty label instead of failing.
  for (int k : {10, 11, 12, 13, -1, 3, 103}) {
    const TransportIconShape s = TransportIconGeometry(k, true);
    EXPECT_TRUE(s.parts.empty() && s.label.empty()) << k;
  }
  EXPECT_EQ(TransportIconGeometry(15, false).label, "A|B");
  const TransportIconShape pause = TransportIconGeometry(102, false);
  // Pause is two parts of kind 1, each given by two points.
  ASSERT_EQ(pause.parts.size(), 2u);
  EXPECT_EQ(pause.parts[0].kind, 1);
  EXPECT_FLOAT_EQ(pause.parts[0].points[0].x, -0.38f);
  // Volume: the speaker first, then the arc (nine points) or the slash.
  const TransportIconShape on = TransportIconGeometry(14, true), off = TransportIconGeometry(14, false);
  ASSERT_EQ(on.parts.size(), 4u);
  EXPECT_EQ(on.parts.back().points.size(), 9u);
  ASSERT_EQ(off.parts.size(), 4u);
  EXPECT_EQ(off.parts.back().points.size(), 2u);
  EXPECT_FLOAT_EQ(off.parts.back().points[1].x, 0.36f);
  // Previous and next mirror each other.
  const auto prev = TransportIconGeometry(4, false), next = TransportIconGeometry(9, false);
  // The parts are listed from left to right in both icons, so the first part of one is compared
  // with the third of the other.
  EXPECT_FLOAT_EQ(prev.parts[0].points[0].x, -next.parts[2].points[0].x);
  for (int k : {4, 5, 6, 7, 8, 9, 14, 16, 100, 101, 102}) {
    for (const auto& part : TransportIconGeometry(k, true).parts) {
      if (part.kind == 0) {
        EXPECT_EQ(part.points.size(), 3u) << k;
      } else if (part.kind == 1) {
        EXPECT_EQ(part.points.size(), 2u) << k;
      }
      // Staying within half a unit of the centre keeps the points inside the button when they are
      // scaled to it.
      for (ImVec2 p : part.points) EXPECT_TRUE(std::abs(p.x) <= 0.5f && std::abs(p.y) <= 0.5f) << k;
    }
  }
}

TEST(TransportGlyphs, ButtonSizes) {
  struct Case {
    ImVec2 in;
    float scale;
    ImVec2 want;
  };
  // With no size given the button is 34 square, and a scale of 0 counts as 1. A height alone also
  // sets the width, a width alone is ignored, so 50 at scale 2 gives 34 * 2 = 68, and a full size
  // is kept.
  for (const Case& c : {Case{{0, 0}, 0, {34, 34}}, Case{{0, 20}, 1, {20, 20}}, Case{{50, 0}, 2, {68, 68}},
                        Case{{40, 20}, 1, {40, 20}}}) {
    const ImVec2 got = TransportButtonSize(c.in, c.scale);
    EXPECT_FLOAT_EQ(got.x, c.want.x);
    EXPECT_FLOAT_EQ(got.y, c.want.y);
  }
  IconPair wide;
  wide.normal = {7, 64, 32};
  // The image is twice as wide as high, so a height of 20 gives a width of 40. Without an image
  // the square default applies: 34 * 1.5 = 51.
  EXPECT_FLOAT_EQ(IconButtonSize({0, 20}, wide, 1).x, 40);
  EXPECT_FLOAT_EQ(IconButtonSize({0, 0}, IconPair{}, 1.5f).x, 51);
  // A hover image alone is no raster icon.
  IconPair hover_only;
  hover_only.over = {9, 64, 32};
  EXPECT_FLOAT_EQ(IconButtonSize({0, 20}, hover_only, 1).x, 20);
  const TitleBarSlot s = TitleBarButtonRect(500, 10, 30, 12, 2);
  // The slot is measured leftwards from the right edge: 500 - 42 - 64 = 394. Its bottom is the top
  // plus the size, 10 + 30 = 40.
  EXPECT_FLOAT_EQ(s.x0, 500 - 42 - 64);
  EXPECT_FLOAT_EQ(s.y1, 40);
}

TEST(TransportGlyphs, FacesByStateAndTheme) {
  // The mode is shared by the whole process, so it is remembered here and put back at the end.
  const ThemeMode before = CurrentThemeMode();
  SetCurrentThemeMode(ThemeMode::Dark);
  // Light icons: the png ground and glyph multiplied by the tint.
  const TransportFace idle = TransportFaceFor(false, false, false);
  const TransportFace lit = TransportFaceFor(true, true, false);
  EXPECT_EQ(idle.fill2, 0u);
  EXPECT_NE(idle.glyph, lit.glyph);
  // Once the third argument is true, the first two no longer change the glyph's colour.
  EXPECT_EQ(TransportFaceFor(true, true, true).glyph, TransportFaceFor(false, false, true).glyph);
  // Dark icons: the tool faces, a second fill while lit, glyph in the tint's colour.
  SetCurrentThemeMode(ThemeMode::Light);
  const TransportFace l = TransportFaceFor(true, false, false);
  EXPECT_EQ(l.fill, ThemeU32(ThemeRole::tool_bg));
  EXPECT_EQ(l.fill2, ThemeU32(ThemeRole::tool_active_bg));
  // The mask drops the alpha byte, so only the colour has to match the accent.
  EXPECT_EQ(l.glyph & 0xFFFFFFu, ThemeU32(ThemeRole::accent) & 0xFFFFFFu);
  EXPECT_EQ(TransportFaceFor(false, true, false).fill, ThemeU32(ThemeRole::tool_bg_hover));
  SetCurrentThemeMode(before);
}

TEST(TransportGlyphs, MuteSlashTakesTheAlternativeColour) {
  ImGuiContext* ctx = uitest::CreateHeadlessContext(ImVec2(200, 200));
  // ImGui hands out the foreground draw list only within a frame, so the frame has to begin first.
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  auto colours = [&](bool flag, ImU32 alt) {
    // The reset drops the vertices of the previous call along with the clip rectangles, so a
    // full-screen clip is pushed again before drawing.
    dl->_ResetForNewFrame();
    dl->PushClipRectFullScreen();
    DrawTransportIconIn(dl, 14, ImVec2(0, 0), ImVec2(40, 20), 0xFF0000FFu, 1.0f, flag, alt);
    std::set<ImU32> seen;
    for (const ImDrawVert& v : dl->VtxBuffer) {
      // Anti-aliased edges add vertices whose alpha is 0, and counting them would put extra
      // colours into the set.
      if ((v.col >> 24) != 0) seen.insert(v.col);  // not the anti-aliasing fringe
    }
    return seen;
  };
  // With the flag off the slash takes the alternative colour, and an alternative of 0 falls back
  // to the main one. With the flag on there is no slash, so the alternative never appears.
  EXPECT_EQ(colours(false, 0xFF00FF00u), (std::set<ImU32>{0xFF0000FFu, 0xFF00FF00u}));
  EXPECT_EQ(colours(false, 0), (std::set<ImU32>{0xFF0000FFu}));
  EXPECT_EQ(colours(true, 0xFF00FF00u), (std::set<ImU32>{0xFF0000FFu}));
  // Stretched: the rectangle of the speaker spans a box twice as wide as high.
  dl->_ResetForNewFrame();
  dl->PushClipRectFullScreen();
  DrawTransportIconIn(dl, 102, ImVec2(0, 0), ImVec2(40, 20), 0xFFFFFFFFu, 1.0f, false, 0);
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
  for (const ImDrawVert& v : dl->VtxBuffer) {
    min_x = std::min(min_x, v.pos.x);
    max_x = std::max(max_x, v.pos.x);
    min_y = std::min(min_y, v.pos.y);
    max_y = std::max(max_y, v.pos.y);
  }
  // The box is 40x20 with its centre at (20, 10), and one unit is half of each side: 20 across and
  // 10 down. The left edge is therefore 20 - 7.6 = 12.4 and the bottom 10 + 4.6 = 14.6.
  EXPECT_NEAR(min_x, 20 - 0.38f * 20, 0.01f);
  EXPECT_NEAR(max_y, 10 + 0.46f * 10, 0.01f);
  ImGui::EndFrame();
  ImGui::DestroyContext(ctx);
}

}  // namespace
