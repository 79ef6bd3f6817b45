/*
 * Pins the colour tables of the skin and the rules that choose among them. A mode leads to a
 * palette, a palette holds one packed colour per role, and the helpers read the palette of the
 * current mode. That mode is shared state, so tests that change it do so through ModeScope. The
 * second half covers the modes themselves: which ones are offered, how stepping moves through
 * them, and how a mode is read from the configuration or from a typed name.
 */
#include "ui/shell/theme_palette.h"

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// 0xRRGGBB and alpha as the packed form (red in the lowest byte).
std::uint32_t Packed(std::uint32_t rgb, std::uint32_t a = 255) {
  // For example 0x8FB0FF with alpha 33 gives 0x21FFB08F: red 8F ends up lowest, then B0, then FF,
  // with the alpha 0x21 on top.
  return ((rgb >> 16) & 0xFF) | (((rgb >> 8) & 0xFF) << 8) | ((rgb & 0xFF) << 16) | (a << 24);
}

// Sets a mode for the length of a block. The old mode is read in the initializer list, before the
// body changes it, and comes back even when an assertion leaves the test early.
struct ModeScope {
  explicit ModeScope(ThemeMode m) : before(CurrentThemeMode()) { SetCurrentThemeMode(m); }
  ~ModeScope() { SetCurrentThemeMode(before); }
  ThemeMode before;
};

// Names and colours are found by the number of a role, so a role inserted in the middle shifts
// those after it. The fixed numbers spread over the list catch such a shift, and the set catches a
// name entered twice.
TEST(ThemePalette, RoleNamesFollowTheEnumeration) {
  EXPECT_STREQ(kThemeRoleNames[0], "app_bg");
  EXPECT_STREQ(kThemeRoleNames[static_cast<int>(ThemeRole::accent)], "accent");
  EXPECT_EQ(static_cast<int>(ThemeRole::accent), 11);
  EXPECT_EQ(static_cast<int>(ThemeRole::child_bg), 27);
  EXPECT_EQ(static_cast<int>(ThemeRole::docking_empty_bg), 40);
  EXPECT_EQ(static_cast<int>(ThemeRole::link_text), 50);
  EXPECT_EQ(static_cast<int>(ThemeRole::annotation_sheet), 337);
  EXPECT_STREQ(kThemeRoleNames[382], "review_approved_text");
  std::set<std::string> unique(kThemeRoleNames, kThemeRoleNames + kThemeRoleCount);
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThemeRoleCount));
}

// Samples chosen to tell the palettes apart: roles that differ in colour, roles that differ in
// alpha too, and some that must be the same everywhere.
TEST(ThemePalette, TellingRows) {
  struct Row {
    ThemeRole role;
    std::uint32_t classic, dark, light, neon;
  };
  const Row rows[] = {
      {ThemeRole::app_bg, Packed(0x242424), Packed(0x0A0B0D), Packed(0x9DA2A8), Packed(0x06070B)},
      {ThemeRole::panel_bg, Packed(0x1F1F1F, 245), Packed(0x0E1013), Packed(0xB4B8BD), Packed(0x0A0C12)},
      {ThemeRole::border, Packed(0x3D3D3D, 128), Packed(0x2C3137), Packed(0x868C93), Packed(0x252B3A)},
      {ThemeRole::text, Packed(0xE6E6E6), Packed(0xECEEF0), Packed(0x111316), Packed(0xEAF0F7)},
      {ThemeRole::accent, Packed(0x4296FA), Packed(0x8FB0FF), Packed(0x1F43A8), Packed(0x2DE2E6)},
      {ThemeRole::playing_row_bg, Packed(0x4296FA), Packed(0x8FB0FF, 33), Packed(0x1F43A8, 41),
       Packed(0x2DE2E6, 28)},
      {ThemeRole::tool_active_bg, Packed(0x34A0A4), Packed(0x8FB0FF, 36), Packed(0x1F43A8, 41),
       Packed(0xFF3EA5, 36)},
      {ThemeRole::viewport_bg, Packed(0), Packed(0), Packed(0x767676), Packed(0)},
      {ThemeRole::audio_wave_l, Packed(0x00FFFF, 200), Packed(0xA6C4FF), Packed(0x12307F), Packed(0xA6C4FF)},
      {ThemeRole::review_not_approved_bg, Packed(0xC85A5A), Packed(0xDC2626), Packed(0xDC2626),
       Packed(0xDC2626)},
      // Equal in every palette.
      {ThemeRole::transparent, Packed(0, 0), Packed(0, 0), Packed(0, 0), Packed(0, 0)},
      {ThemeRole::track_b, Packed(0x50AAFF), Packed(0x50AAFF), Packed(0x50AAFF), Packed(0x50AAFF)},
      {ThemeRole::brush_cursor_outline, Packed(0, 150), Packed(0, 150), Packed(0, 150), Packed(0, 150)},
  };
  for (const Row& r : rows) {
    const std::string name = kThemeRoleNames[static_cast<int>(r.role)];
    EXPECT_EQ(ThemeFor(ThemeMode::Classic).packed[static_cast<int>(r.role)], r.classic) << name;
    EXPECT_EQ(ThemeFor(ThemeMode::Dark).packed[static_cast<int>(r.role)], r.dark) << name;
    EXPECT_EQ(ThemeFor(ThemeMode::Light).packed[static_cast<int>(r.role)], r.light) << name;
    EXPECT_EQ(ThemeFor(ThemeMode::Neon).packed[static_cast<int>(r.role)], r.neon) << name;
  }
}

TEST(ThemePalette, FloatsAreThePackedBytes) {
  for (int p = 0; p < 4; ++p) {
    for (int r = 0; r < kThemeRoleCount; ++r) {
      // The float table repeats the packed one for code that wants fractions. A byte of 255
      // becomes 1.0 and one of 51 becomes 0.2, so a colour changed in one table has to change in
      // the other.
      const std::uint32_t c = kThemeTokens[p][r];
      const ThemeColorF& f = kThemeTokensF[p][r];
      // Stops at the first mismatch, since two tables out of step could otherwise report
      // thousands.
      ASSERT_FLOAT_EQ(f.r, float(c & 0xFF) / 255.0f) << p << " " << r;
      ASSERT_FLOAT_EQ(f.a, float(c >> 24) / 255.0f) << p << " " << r;
    }
  }
}

// Rows 1 and 2 are compared as dark and light. Roles drawn over a picture keep their dark colours,
// because the picture behind them does not turn light with the interface. The limit of 60 is a
// lower bound, so further shared roles do not break the test.
TEST(ThemePalette, PictureRolesKeepTheDarkColoursInLight) {
  int equal = 0;
  for (int r = 0; r < kThemeRoleCount; ++r) equal += kThemeTokens[1][r] == kThemeTokens[2][r];
  EXPECT_GE(equal, 60);
  for (ThemeRole role : {ThemeRole::scope_trace, ThemeRole::ab_label_text, ThemeRole::edge_handle_bg,
                         ThemeRole::viewer_overlay_text, ThemeRole::spinner}) {
    EXPECT_EQ(kThemeTokens[1][static_cast<int>(role)], kThemeTokens[2][static_cast<int>(role)])
        << kThemeRoleNames[static_cast<int>(role)];
  }
  // The palettes as a whole are apart.
  EXPECT_NE(kThemeTokens[1], kThemeTokens[3]);
}

TEST(ThemePalette, ModeToPalette) {
  // Addresses are compared, which shows that the modes share one palette object and not merely
  // equal colours.
  EXPECT_EQ(&ThemeFor(ThemeMode::System), &ThemeFor(ThemeMode::Dark));
  // Numbers that are no palette of their own fall back to the classic one, so a stray value still
  // yields colours.
  for (int m : {0, 5, -1}) EXPECT_EQ(&ThemeFor(static_cast<ThemeMode>(m)), &ThemeFor(ThemeMode::Classic)) << m;
  EXPECT_NE(&ThemeFor(ThemeMode::Light), &ThemeFor(ThemeMode::Dark));
  ModeScope neon(ThemeMode::Neon);
  EXPECT_EQ(&Theme(), &ThemeFor(ThemeMode::Neon));
  EXPECT_EQ(ThemeU32(ThemeRole::accent), Packed(0x2DE2E6));
  // The vector form has red in x and alpha in w, here 0x2D / 255 and 1.
  const ImVec4 v = ThemeVec4(ThemeRole::accent);
  EXPECT_FLOAT_EQ(v.x, 0x2D / 255.0f);
  EXPECT_FLOAT_EQ(v.w, 1.0f);
}

// The given alpha takes the place of the stored 33 and is not multiplied with it. Just its low 8
// bits count, so 256 becomes 0 and the colour turns fully transparent.
TEST(ThemePalette, AlphaReplacesTheStoredOne) {
  ModeScope dark(ThemeMode::Dark);
  EXPECT_EQ(ThemeU32A(ThemeRole::playing_row_bg, 200), Packed(0x8FB0FF, 200));
  EXPECT_EQ(ThemeU32A(ThemeRole::text, 256), Packed(0xECEEF0, 0));
  EXPECT_EQ(ThemeU32A(ThemeRole::text, 0), Packed(0xECEEF0, 0));
}

// Text over a picture takes the dark palette's colour whatever the mode; under Light the ordinary
// text role gives 0x111316 instead, as the last check shows.
TEST(ThemePalette, OverPictureStaysDark) {
  for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Neon}) {
    ModeScope scope(m);
    EXPECT_EQ(OverPictureU32(ThemeRole::text), Packed(0xECEEF0)) << int(m);
    EXPECT_EQ(OverPictureU32A(ThemeRole::text, 200), Packed(0xECEEF0, 200)) << int(m);
  }
  ModeScope light(ThemeMode::Light);
  EXPECT_EQ(ThemeU32(ThemeRole::text), Packed(0x111316));
}

// The offered list leaves Classic out, and the messages to users are built from it. The selectable
// list is the offered one plus Classic, so the two must not be swapped.
TEST(ThemeModes, OfferedListAndTexts) {
  const std::vector<ThemeMode> want = {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Neon, ThemeMode::System};
  EXPECT_EQ(ThemeModesOffered(), want);
  EXPECT_EQ(ThemeModesOfferedText(), "Dark, Light, Neon or System");
  EXPECT_EQ(ThemeModeAliasesOfferedText(), "dark, light, neon or system");
  EXPECT_EQ(ThemeModeKey(7), "classique");
  EXPECT_EQ(ThemeModeDisplayName(ThemeMode::Neon), "Neon");
  // The Preferences add the classic look after the offered modes.
  const std::vector<ThemeMode> selectable = {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Neon, ThemeMode::System,
                                             ThemeMode::Classic};
  EXPECT_EQ(ThemeModesSelectable(), selectable);
}

// A step moves through the offered list and stops at its ends instead of wrapping. Dark + 10 would
// be place 10 and is held at place 3, System. Classic is not in the list and steps as if from the
// first place, so + 1 gives Light.
TEST(ThemeModes, StepClampsAtTheEnds) {
  struct Case {
    ThemeMode from;
    int delta;
    ThemeMode want;
  };
  const Case cases[] = {
      {ThemeMode::System, +1, ThemeMode::System}, {ThemeMode::Dark, -1, ThemeMode::Dark},
      {ThemeMode::System, -1, ThemeMode::Neon},   {ThemeMode::Dark, +1, ThemeMode::Light},
      {ThemeMode::Light, +1, ThemeMode::Neon},    {ThemeMode::Classic, +1, ThemeMode::Light},
      {ThemeMode::Dark, +10, ThemeMode::System},
  };
  for (const Case& c : cases) EXPECT_EQ(ThemeModeStep(c.from, c.delta), c.want) << int(c.from) << " " << c.delta;
}

// The configuration holds the keys, such as "clair", and they must match exactly: "Clair" and the
// English "light" both give Dark. A value that is no string, a missing key and a document that is
// no object give Dark as well, so a damaged configuration still starts.
TEST(ThemeModes, FromConfig) {
  using nlohmann::json;
  struct Case {
    json config;
    ThemeMode want;
  };
  const Case cases[] = {
      {json{{"appearance", "clair"}}, ThemeMode::Light},  {json{{"appearance", "neon"}}, ThemeMode::Neon},
      {json{{"appearance", "systeme"}}, ThemeMode::System}, {json{{"appearance", "Clair"}}, ThemeMode::Dark},
      {json{{"appearance", "light"}}, ThemeMode::Dark},   {json{{"appearance", "classique"}}, ThemeMode::Classic},
      {json{{"appearance", 2}}, ThemeMode::Dark},         {json::array({"clair"}), ThemeMode::Dark},
      {json::object(), ThemeMode::Dark},
  };
  for (const Case& c : cases) EXPECT_EQ(ThemeModeFromConfig(c.config), c.want) << c.config.dump();
}

// Typed names are taken more freely than stored ones: keys and English names both work, in upper
// or lower case. A refused name leaves the mode at Dark, which is also a valid answer, so callers
// have to look at ok first. The error quotes the name as it was typed and ends with the offered
// list; "classique" has a message of its own, while "Classic" is treated as unknown.
TEST(ThemeModes, FromRequest) {
  struct Case {
    std::string name;
    bool ok;
    ThemeMode mode;
    std::string error;
  };
  const std::string list = "dark, light, neon or system";
  const Case cases[] = {
      {"Light", true, ThemeMode::Light, ""},
      {"LIGHT", true, ThemeMode::Light, ""},
      {"clair", true, ThemeMode::Light, ""},
      {"systeme", true, ThemeMode::System, ""},
      {"sYsTeM", true, ThemeMode::System, ""},
      {"classique", false, ThemeMode::Dark,
       "the Classic display mode no longer exists (removed on 2026-10-06): " + list},
      {"Classic", false, ThemeMode::Dark, "unknown display mode \"Classic\": " + list},
      {"", false, ThemeMode::Dark, "unknown display mode \"\": " + list},
  };
  for (const Case& c : cases) {
    const ThemeModeRequest r = ThemeModeFromRequest(c.name);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.mode, c.mode) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

}  // namespace
