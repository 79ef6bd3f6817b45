/*
 * Covers the path from a wanted display mode to what is drawn: the request is stored, the desktop
 * is asked when the mode is System, and applying it rebuilds the style while the font atlas is
 * kept if possible. The state involved is global, so SkinTest resets it and replaces the desktop
 * by a variable the test can change. Further tests load fonts from a folder with chosen faces
 * missing, compare an atlas made on a worker with one made in place, and check how the answers of
 * desktop tools are read.
 */
#include "ui/shell/theme_style.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/log.h"
#include "ui/shell/system_theme.h"

namespace fs = std::filesystem;

namespace {

const std::string kGeist = std::string(VP_BINARY_DIR) + "/fonts/geist";

// A fresh interface context and skin state per test; the desktop is faked.
class SkinTest : public ::testing::Test {
 protected:
  // The context comes first, since the calls after it work on its data. The globals outlive a test
  // and would otherwise carry its mode, counters and font pointers into the next one.
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    // Without a file name the toolkit neither reads nor writes a window layout, so runs do not
    // influence each other.
    ImGui::GetIO().IniFilename = nullptr;
    g_theme_mode_wanted = ThemeMode::Dark;
    SetCurrentThemeMode(ThemeMode::Dark);
    g_system_theme = 0;
    g_system_theme_read = false;
    g_theme_rebuilds = 0;
    g_theme_font_builds = 0;
    g_theme_font_sets = ThemeFontSet();
    g_theme_paint_colours = ThemePaintColours();
    // The fake answers 1 for dark, 2 for light, 0 for no preference and -1 while the answer is
    // still coming. It holds a pointer to this fixture.
    SetSystemThemeAsk([this](bool) {
      ++asks_;
      return desktop_;
    });
  }
  void TearDown() override {
    SetThemeFontResolver(nullptr);
    // Replaces the function that points into the fixture, which is about to go, so a later call
    // cannot reach a dead object.
    SetSystemThemeAsk([](bool) { return 0; });
    ImGui::DestroyContext(ctx_);
  }
  // A resources folder holding the named Geist faces only.
  std::string ResourcesWith(std::initializer_list<const char*> faces) {
    // The process number keeps test programs running side by side out of each other's folder; what
    // an earlier run left there is removed first.
    const fs::path root = fs::path(VP_BINARY_DIR) / "test-home" / ("skin-fonts-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "fonts/geist");
    for (const char* f : faces) fs::copy_file(fs::path(kGeist) / f, root / "fonts/geist" / f);
    const std::string r = root.string();
    // The path is captured by value because the resolver is called long after this function has
    // returned.
    SetThemeFontResolver([r](const std::string& rel) { return r + "/" + rel; });
    return r;
  }

  ImGuiContext* ctx_ = nullptr;
  int desktop_ = 1;  // what the fake desktop answers
  int asks_ = 0;
};

TEST_F(SkinTest, StyleSizesAtScaleOneAndOneAndAHalf) {
  // Starts from the toolkit's defaults, here and before the second scale, so that the sizes
  // measured at 1.5 do not build on those of the first call.
  ImGui::GetStyle() = ImGuiStyle();
  SetupImGuiStyle(1.0f);
  const ImGuiStyle one = ImGui::GetStyle();
  EXPECT_EQ(one.WindowPadding.x, 12);
  EXPECT_EQ(one.WindowRounding, 8);
  EXPECT_EQ(one.FramePadding.x, 12);
  EXPECT_EQ(one.FramePadding.y, 6);
  EXPECT_EQ(one.ItemSpacing.y, 10);
  EXPECT_EQ(one.ItemInnerSpacing.x, 8);
  EXPECT_EQ(one.ScrollbarRounding, 12);
  EXPECT_EQ(one.WindowMenuButtonPosition, ImGuiDir_Left);  // folded free windows open through it
  EXPECT_EQ(one.FrameBorderSize, 1);
  // Sizes not in the skin's table keep the toolkit's own.
  EXPECT_EQ(one.ScrollbarSize, ImGuiStyle().ScrollbarSize);

  ImGui::GetStyle() = ImGuiStyle();
  SetupImGuiStyle(1.5f);
  const ImGuiStyle big = ImGui::GetStyle();
  EXPECT_FLOAT_EQ(big.WindowPadding.x, 18);
  EXPECT_FLOAT_EQ(big.FramePadding.y, 9);
  EXPECT_FLOAT_EQ(big.WindowRounding, 12);
  // Sizes outside the table are scaled too and cut to whole pixels: a default of 14 gives 21.
  EXPECT_FLOAT_EQ(big.ScrollbarSize, std::floor(ImGuiStyle().ScrollbarSize * 1.5f));
}

// The style copies colours when it is set up, so it has to be set up again after a change of mode.
// One channel per slot is enough to see which role it came from.
TEST_F(SkinTest, ColourSlotsComeFromTheCurrentPalette) {
  for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Neon}) {
    SetCurrentThemeMode(m);
    SetupImGuiStyle(1.0f);
    const ImVec4* c = ImGui::GetStyle().Colors;
    const ImVec4 panel = ThemeVec4(ThemeRole::panel_bg);
    EXPECT_EQ(c[ImGuiCol_WindowBg].x, panel.x) << int(m);
    EXPECT_EQ(c[ImGuiCol_MenuBarBg].z, ThemeVec4(ThemeRole::app_bg).z) << int(m);
    EXPECT_EQ(c[ImGuiCol_CheckMark].y, ThemeVec4(ThemeRole::accent).y) << int(m);
    // These two slots get a fixed alpha of their own in all three palettes, whatever the role
    // behind them stores.
    EXPECT_FLOAT_EQ(c[ImGuiCol_TextSelectedBg].w, 0.35f);
    EXPECT_FLOAT_EQ(c[ImGuiCol_ModalWindowDimBg].w, 0.6f);
  }
}

TEST_F(SkinTest, RequestsOnlySelectableModes) {
  RequestThemeMode(ThemeMode::Light);
  EXPECT_EQ(g_theme_mode_wanted, ThemeMode::Light);
  // The number 5 is no selectable mode, so the request is dropped and the earlier wish for Light
  // stands.
  RequestThemeMode(static_cast<ThemeMode>(5));
  EXPECT_EQ(g_theme_mode_wanted, ThemeMode::Light);
  // Classic, chosen in the Preferences, is taken.
  RequestThemeMode(ThemeMode::Classic);
  EXPECT_EQ(g_theme_mode_wanted, ThemeMode::Classic);
  RequestThemeMode(ThemeMode::Light);
  // Nothing applies until the frame does.
  EXPECT_EQ(CurrentThemeMode(), ThemeMode::Dark);
}

// StartTheme records the atlas it filled. A later change of mode can then reuse it and redo just
// the colours, which spares building the glyphs again and keeps font pointers valid.
TEST_F(SkinTest, ApplyingKeepsTheFontsAndCountsTheChange) {
  ImGuiIO& io = ImGui::GetIO();
  StartTheme(io, 1.0f, R"({"appearance": "sombre"})");
  const int faces = io.Fonts->Fonts.Size;
  ASSERT_GT(faces, 0);
  // Start-up already applied the configured mode, so there is nothing pending and the change
  // counter stays at 0.
  EXPECT_FALSE(ApplyPendingThemeMode(io));
  EXPECT_EQ(g_theme_rebuilds, 0);

  // Marks the sheet colour as the user's own choice, while the annotation colour stays unmarked.
  g_theme_paint_colours.sheet_picked = true;
  g_theme_paint_colours.sheet = 0x12345678u;
  RequestThemeMode(ThemeMode::Light);
  EXPECT_TRUE(ApplyPendingThemeMode(io));
  EXPECT_EQ(CurrentThemeMode(), ThemeMode::Light);
  EXPECT_EQ(g_theme_rebuilds, 1);
  EXPECT_EQ(g_theme_font_builds, 0);
  EXPECT_EQ(io.Fonts->Fonts.Size, faces);
  // The log names modes by their configuration keys; its final number is the change counter
  // checked above.
  EXPECT_EQ(LastThemeChangeLog(), "[Theme] sombre -> clair: style rebuilt, font atlas shared (colors only) (" +
                                      std::to_string(faces) + " faces, change 1)");
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, ThemeVec4(ThemeRole::text).x);
  // An unpicked paint colour follows the theme; a picked one stays.
  EXPECT_EQ(g_theme_paint_colours.annotation, ThemeU32(ThemeRole::annotation));
  EXPECT_EQ(g_theme_paint_colours.sheet, 0x12345678u);
}

// Without StartTheme there is no recorded font set, so applying a mode cannot know what the
// context's atlas holds. It builds a new one, puts it into the context and records it as owned.
TEST_F(SkinTest, AnAtlasNotRecordedIsRebuilt) {
  ImGuiIO& io = ImGui::GetIO();
  // Kept because the context forgets this atlas once another takes its place, and the test has to
  // free it at the end.
  ImFontAtlas* context_atlas = io.Fonts;
  RequestThemeMode(ThemeMode::Neon);
  EXPECT_TRUE(ApplyPendingThemeMode(io));
  EXPECT_NE(io.Fonts, context_atlas);
  EXPECT_EQ(g_theme_font_builds, 1);
  EXPECT_TRUE(g_theme_font_sets.owned);
  EXPECT_EQ(g_theme_font_sets.atlas, io.Fonts);
  EXPECT_NE(LastThemeChangeLog().find("font atlas rebuilt"), std::string::npos);
  EXPECT_TRUE(io.Fonts->IsBuilt());
  // The context frees the atlas in use when it goes; the one it made is ours now.
  IM_DELETE(context_atlas);
}

TEST_F(SkinTest, SystemFollowsTheDesktop) {
  ImGuiIO& io = ImGui::GetIO();
  StartTheme(io, 1.0f, R"({"appearance": "systeme"})");
  // Start-up asks once by itself, since System cannot be turned into a palette without an answer.
  EXPECT_EQ(asks_, 1);
  EXPECT_EQ(CurrentThemeMode(), ThemeMode::Dark);
  EXPECT_TRUE(g_system_theme_read);

  // Within 2 s nothing is asked; after, the change to light is applied.
  desktop_ = 2;
  FollowSystemTheme(1.0);
  EXPECT_EQ(asks_, 1);
  FollowSystemTheme(2.5);
  EXPECT_EQ(asks_, 2);
  EXPECT_EQ(g_system_theme, 2);
  EXPECT_TRUE(ApplyPendingThemeMode(io));
  EXPECT_EQ(CurrentThemeMode(), ThemeMode::Light);
  EXPECT_EQ(LastThemeChangeLog().rfind("[Theme] sombre -> clair: style rebuilt, font atlas shared (colors only)", 0),
            0u);

  // Dark wanted, then System again with a dark desktop: the same mode, no change.
  desktop_ = 1;
  // Wanting another mode than System clears the read flag. Had the old answer of 2 been kept, the
  // return to System would resolve to Light and count as a change, although the desktop is dark by
  // now.
  RequestThemeMode(ThemeMode::Dark);
  FollowSystemTheme(3.0);
  EXPECT_FALSE(g_system_theme_read);
  // This call does change something, from Light to Dark, so the counter is read after it and not
  // before.
  ApplyPendingThemeMode(io);
  const int changes = g_theme_rebuilds;
  RequestThemeMode(ThemeMode::System);
  FollowSystemTheme(3.1);
  EXPECT_FALSE(ApplyPendingThemeMode(io));
  EXPECT_EQ(g_theme_rebuilds, changes);
}

// The answer 0 ends the questions, unlike 1 or 2, which are checked again after 2 s: the 20 calls
// from 0 to 9.5 s ask once. System then means Dark. Choosing another mode and coming back to
// System allows one more question.
TEST_F(SkinTest, ADesktopWithoutAnswerIsAskedOnce) {
  desktop_ = 0;
  RequestThemeMode(ThemeMode::System);
  for (double t = 0; t < 10; t += 0.5) FollowSystemTheme(t);
  EXPECT_EQ(asks_, 1);
  EXPECT_EQ(ResolveWantedThemeMode(), ThemeMode::Dark);
  RequestThemeMode(ThemeMode::Light);
  FollowSystemTheme(10.5);
  RequestThemeMode(ThemeMode::System);
  FollowSystemTheme(11.0);
  EXPECT_EQ(asks_, 2);
}

// An answer of -1 is not stored as read, so the next frame asks again at once; the 2 s pause does
// not apply, and the light answer is taken at 0.2 s.
TEST_F(SkinTest, AnAnswerStillComingIsWaitedFor) {
  desktop_ = -1;  // the worker has not answered yet
  RequestThemeMode(ThemeMode::System);
  FollowSystemTheme(0.0);
  FollowSystemTheme(0.1);
  EXPECT_FALSE(g_system_theme_read);
  desktop_ = 2;
  FollowSystemTheme(0.2);
  EXPECT_TRUE(g_system_theme_read);
  EXPECT_EQ(ResolveWantedThemeMode(), ThemeMode::Light);
}

// ---- fonts ----------------------------------------------------------------

TEST(SkinFonts, SizesForTheScale) {
  struct Case {
    float s, base, label, brand;
  };
  for (const Case& c : {Case{1.0f, 16, 14, 36}, Case{1.25f, 20, 17, 45}, Case{2.0f, 32, 27, 73}}) {
    EXPECT_FLOAT_EQ(BaseFontSize(c.s), c.base) << c.s;
    EXPECT_FLOAT_EQ(SectionLabelFontSize(c.s), c.label) << c.s;
    EXPECT_FLOAT_EQ(BrandFontSize(c.s), c.brand) << c.s;
  }
}

// The path asked for comes first, followed by the places where other distributions keep the same
// file: a folder per family if one is known, then the same folder without "truetype". The family
// folder depends on the face, so DejaVuSansMono and DejaVuSans-Bold get different ones. A path
// elsewhere, or one without a file name, comes back alone.
TEST(SkinFonts, LinuxCandidates) {
  using V = std::vector<std::string>;
  EXPECT_EQ(LinuxFontCandidates("/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf"),
            (V{"/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
               "/usr/share/fonts/liberation-serif/LiberationSerif-Bold.ttf",
               "/usr/share/fonts/liberation/LiberationSerif-Bold.ttf"}));
  EXPECT_EQ(LinuxFontCandidates("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
            (V{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
               "/usr/share/fonts/dejavu-sans-mono-fonts/DejaVuSansMono.ttf",
               "/usr/share/fonts/dejavu/DejaVuSansMono.ttf"}));
  EXPECT_EQ(LinuxFontCandidates("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")[1],
            "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf");
  EXPECT_EQ(LinuxFontCandidates("/usr/share/fonts/truetype/msttcorefonts/comic.ttf"),
            (V{"/usr/share/fonts/truetype/msttcorefonts/comic.ttf", "/usr/share/fonts/msttcorefonts/comic.ttf"}));
  EXPECT_EQ(LinuxFontCandidates("/opt/fonts/x.ttf"), V{"/opt/fonts/x.ttf"});
  EXPECT_EQ(LinuxFontCandidates("/usr/share/fonts/truetype/liberation/"),
            V{"/usr/share/fonts/truetype/liberation/"});
}

TEST_F(SkinTest, ShippedFacesLoadWithMonospaceDigits) {
  // The resolver must be in place before the fonts load, because the paths go through it.
  ResourcesWith({"Geist-Regular.ttf", "GeistMono-Regular.ttf", "Geist-SemiBold.ttf", "Geist-Light.ttf"});
  ImGuiIO& io = ImGui::GetIO();
  LoadStandardFonts(*io.Fonts, 1.0f);
  const std::string log = LoadBrandFonts(*io.Fonts, 1.0f);
  // Glyphs and their widths exist once the atlas is built, so the checks on them come after this.
  ASSERT_TRUE(io.Fonts->Build());
  ASSERT_NE(g_text_fonts[0], nullptr);
  EXPECT_EQ(g_text_fonts[0]->FontSize, 16.0f);
  ASSERT_NE(g_section_label_font, nullptr);
  EXPECT_EQ(g_section_label_font->FontSize, 14.0f);
  EXPECT_NE(g_menu_font, g_text_fonts[0]);
  // Every digit as wide as the others: they come from the monospace face.
  const float zero = g_text_fonts[0]->FindGlyph('0')->AdvanceX;
  for (char d = '1'; d <= '9'; ++d) EXPECT_FLOAT_EQ(g_text_fonts[0]->FindGlyph(d)->AdvanceX, zero) << d;
  // Letters still have widths of their own, which shows that just the digits were taken from the
  // monospace face.
  EXPECT_NE(g_text_fonts[0]->FindGlyph('i')->AdvanceX, g_text_fonts[0]->FindGlyph('W')->AdvanceX);
  EXPECT_NE(DefaultBrandLockupFonts().light, g_menu_font);
  EXPECT_NE(log.find("[Brand] lockup fonts at 36 px: 600 = "), std::string::npos) << log;
  EXPECT_NE(log.find("Geist-SemiBold.ttf, 300 = "), std::string::npos) << log;
  EXPECT_NE(log.find("Geist-Light.ttf"), std::string::npos) << log;
}

TEST_F(SkinTest, WithoutTheLightFaceTheLockupUsesTheMenuFont) {
  ResourcesWith({"Geist-Regular.ttf", "GeistMono-Regular.ttf", "Geist-SemiBold.ttf"});
  ImGuiIO& io = ImGui::GetIO();
  LoadStandardFonts(*io.Fonts, 1.0f);
  const std::string log = LoadBrandFonts(*io.Fonts, 1.0f);
  EXPECT_EQ(DefaultBrandLockupFonts().light, g_menu_font);
  EXPECT_NE(DefaultBrandLockupFonts().semibold, g_menu_font);
  const std::string tail = ", 300 = the regular font";
  // Guards the subtraction below: with a shorter log the unsigned difference would wrap around and
  // substr would throw.
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

// The start-up atlas made on a worker before any context exists is the one
// the context would have made itself: the same faces in the same order, the
// same glyphs and texture, the shared font pointers into it, the same log.
TEST_F(SkinTest, AtlasMadeAheadEqualsTheOneMadeInPlace) {
  ResourcesWith({"Geist-Regular.ttf", "GeistMono-Regular.ttf", "Geist-SemiBold.ttf", "Geist-Light.ttf"});
  // What one atlas holds, in a form that can be compared with another. Fonts are kept as places in
  // the atlas, since the pointers themselves differ between two atlases even when the contents
  // agree.
  struct Made {
    std::vector<std::string> names;
    std::vector<float> sizes;
    std::vector<int> glyphs;
    std::vector<int> text_fonts, large_fonts;  // indexes into the atlas, -1 for none
    int menu = -1, section = -1, semibold = -1, light = -1;
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
    std::string brand_log;
  };
  // Reads the shared font pointers as well as the atlas, so it has to run before the next atlas is
  // made and those pointers move on.
  auto read = [](ImFontAtlas& atlas, const std::string& log) {
    Made m;
    // Built first: the faces know their configuration from then on.
    unsigned char* px = nullptr;
    atlas.GetTexDataAsRGBA32(&px, &m.w, &m.h);
    // Copies the texture, 4 bytes per pixel, because the atlas it belongs to is cleared on the
    // next round.
    m.pixels.assign(px, px + std::size_t(m.w) * m.h * 4);
    auto index = [&atlas](const ImFont* f) {
      return f ? atlas.Fonts.index_from_ptr(atlas.Fonts.find(const_cast<ImFont*>(f))) : -1;
    };
    for (const ImFont* f : atlas.Fonts) {
      m.names.push_back(f->ConfigData->Name);
      m.sizes.push_back(f->FontSize);
      m.glyphs.push_back(f->Glyphs.Size);
    }
    for (int i = 0; i < kTextFontFamilies * 4; ++i) {
      m.text_fonts.push_back(index(g_text_fonts[i]));
      m.large_fonts.push_back(index(g_text_fonts_large[i]));
    }
    m.menu = index(g_menu_font);
    m.section = index(g_section_label_font);
    m.semibold = index(DefaultBrandLockupFonts().semibold);
    m.light = index(DefaultBrandLockupFonts().light);
    m.brand_log = log;
    return m;
  };
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    ImGuiIO& io = ImGui::GetIO();
    // Empties the context's own atlas, so that the second scale starts without the faces of the
    // first.
    io.Fonts->Clear();
    LoadStandardFonts(*io.Fonts, scale);
    const std::string log = LoadBrandFonts(*io.Fonts, scale);
    const Made in_place = read(*io.Fonts, log);

    // No context while it is made, as at start-up (the worker ends first).
    ImGui::SetCurrentContext(nullptr);
    std::string ahead_log;
    ImFontAtlas* ahead = nullptr;
    std::thread worker([&] { ahead = MakeThemeFontAtlas(scale, &ahead_log); });
    // The worker writes to local variables through references, so it must have ended before they
    // are read and before the context returns.
    worker.join();
    ImGui::SetCurrentContext(ctx_);
    ASSERT_NE(ahead, nullptr);
    EXPECT_TRUE(ahead->IsBuilt());
    EXPECT_NE(ahead->TexPixelsRGBA32, nullptr);  // the upload's form is made too
    const Made made = read(*ahead, ahead_log);
    // Makes sure the comparison below is about real content, as two empty atlases would be equal
    // too.
    EXPECT_GT(made.names.size(), 20u);
    EXPECT_EQ(made.names, in_place.names);
    EXPECT_EQ(made.sizes, in_place.sizes);
    EXPECT_EQ(made.glyphs, in_place.glyphs);
    EXPECT_EQ(made.text_fonts, in_place.text_fonts);
    EXPECT_EQ(made.large_fonts, in_place.large_fonts);
    EXPECT_EQ(made.menu, in_place.menu);
    EXPECT_EQ(made.section, in_place.section);
    EXPECT_EQ(made.semibold, in_place.semibold);
    EXPECT_EQ(made.light, in_place.light);
    EXPECT_EQ(made.w, in_place.w);
    EXPECT_EQ(made.h, in_place.h);
    // Compared as a plain truth value, so a difference does not print the whole texture.
    EXPECT_TRUE(made.pixels == in_place.pixels);
    EXPECT_EQ(made.brand_log, in_place.brand_log);

    // A context over it: the start takes the fonts as they are, adding none.
    ImGuiContext* over = ImGui::CreateContext(ahead);
    ImGui::SetCurrentContext(over);
    ImGui::GetIO().IniFilename = nullptr;
    // Handing over the worker's log goes with fonts that are already loaded, and the face count
    // below shows that none were added.
    StartTheme(ImGui::GetIO(), scale, "{}", &ahead_log);
    EXPECT_EQ(ImGui::GetIO().Fonts, ahead);
    EXPECT_EQ(ahead->Fonts.Size, static_cast<int>(in_place.names.size()));
    EXPECT_EQ(g_theme_font_sets.atlas, ahead);
    EXPECT_EQ(g_theme_font_sets.menu_font, ahead->Fonts[in_place.menu]);
    ImGui::DestroyContext(over);
    IM_DELETE(ahead);
    ImGui::SetCurrentContext(ctx_);
    // The recorded set points into the atlas just deleted, so it is emptied before the next round
    // or the teardown can use it.
    g_theme_font_sets = ThemeFontSet();
  }
}

TEST_F(SkinTest, AFileThatIsNoFontCountsAsMissing) {
  const std::string root = ResourcesWith({"GeistMono-Regular.ttf"});
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the fonts load.
  std::ofstream(root + "/fonts/geist/Geist-Regular.ttf") << "not a font";
  ImGuiIO& io = ImGui::GetIO();
  LoadStandardFonts(*io.Fonts, 1.0f);
  ASSERT_TRUE(io.Fonts->Build());
  ASSERT_NE(g_text_fonts[0], nullptr);
  // The interface still has a text font (a system face or the built-in one),
  // and no shipped face stands behind it.
  EXPECT_EQ(std::string(g_text_fonts[0]->ConfigData->Name).find("Geist-Regular"), std::string::npos);
  // The check looks at the contents: the file exists and has a font's name, and is still refused,
  // while the real face beside it passes.
  EXPECT_FALSE(FontFileLoadable(root + "/fonts/geist/Geist-Regular.ttf"));
  EXPECT_TRUE(FontFileLoadable(root + "/fonts/geist/GeistMono-Regular.ttf"));
}

// ---- the desktop query ---------------------------------------------------

TEST(SystemTheme, PortalAndGsettingsAnswers) {
  // The portal wraps its number in a nested value, and the bare form is read as well. The whole
  // number counts, so 12 gives 0 and is not taken for 1 or 2; empty or unreadable output gives 0
  // too.
  struct Case {
    std::string out;
    int want;
  };
  for (const Case& c : {Case{"(<<uint32 1>>,)", 1}, Case{"(<<uint32 2>>,)", 2}, Case{"(<<uint32 0>>,)", 0},
                        Case{"(<<uint32 12>>,)", 0}, Case{"uint32 2", 2}, Case{"", 0}, Case{"uint32 x", 0}}) {
    EXPECT_EQ(PortalColorSchemeAnswer(c.out), c.want) << c.out;
  }
  // The setting is printed in quotes with a line end, and both have to be accepted.
  EXPECT_EQ(GsettingsColorSchemeAnswer("'prefer-dark'\n"), 1);
  EXPECT_EQ(GsettingsColorSchemeAnswer("'prefer-light'\n"), 2);
  EXPECT_EQ(GsettingsColorSchemeAnswer("'default'\n"), 0);
}

TEST(SystemTheme, RunForOutputUsesNoShell) {
  // A shell would expand the variable and run the second command.
  EXPECT_EQ(RunForOutput({"echo", "$HOME; echo two"}, 2.0, 255), "$HOME; echo two\n");
  // The last argument limits the output in bytes, so three of the six letters remain. A program
  // that cannot be started gives an empty text instead of an error.
  EXPECT_EQ(RunForOutput({"printf", "abcdef"}, 2.0, 3), "abc");
  EXPECT_EQ(RunForOutput({"vp-no-such-program-here"}, 2.0, 255), "");
  // A program that outlives the limit is stopped; what it wrote is kept.
  EXPECT_EQ(RunForOutput({"sh", "-c", "echo early; exec sleep 30"}, 0.3, 255), "early\n");
}

TEST(SystemTheme, QueryRunsOnAWorker) {
  SystemThemeQuery q;
  // Poll does not block and gives a negative number until the worker is done. The loop waits up to
  // 400 times 10 ms, about 4 s, and the check after it fails if no answer has come by then.
  int a = q.Poll();
  for (int i = 0; a < 0 && i < 400; ++i) {
    usleep(10000);
    a = q.Poll();
  }
  EXPECT_GE(a, 0);
  EXPECT_LE(a, 2);
  // Waiting after the answer has already been polled must still return it and not hang.
  const int b = q.Wait();
  EXPECT_GE(b, 0);
}

}  // namespace
