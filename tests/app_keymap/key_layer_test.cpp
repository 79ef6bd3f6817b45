// The key layer: the stored key numbering, names, the GLFW table and the
// layout translation, and the per-frame press tracker.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/shell/key_layer.h"

using namespace VrKeys;

// Pins the numeric value of keys. A key inserted in the middle would shift all that follow it, and
// a stored number would then mean another key.
TEST(KeyLayer, NumberingMatchesWhatKeymapFilesStore) {
  const std::map<std::int32_t, std::int32_t> numbers = {
      {Tab, 512},    {Space, 524},   {Enter, 525},   {Escape, 526}, {LeftCtrl, 527}, {RightSuper, 534},
      {Menu, 535},   {K0, 536},      {K9, 545},      {A, 546},      {Z, 571},        {F1, 572},
      {F12, 583},    {F13, 584},     {F24, 595},     {Keypad0, 612}, {Keypad1, 613},  {Oem102, 631},
      {ReservedForModSuper, 666},
  };
  for (const auto& [key, n] : numbers) EXPECT_EQ(key, n) << KeyName(key);
  // The named keys run from 512 to 666 without a gap: 666 - 512 + 1 = 155.
  EXPECT_EQ(kNamedKeyCount, 155);
}

TEST(KeyLayer, NamesRoundTripAndOutsideKeysHaveNone) {
  // Reading each name back also proves the names unique: if two keys shared one, the lookup would
  // return the wrong key for one of them.
  for (std::int32_t k = kNamedKeyBegin; k < NamedKeyEnd; ++k) {
    const std::string name = KeyName(k);
    ASSERT_FALSE(name.empty()) << k;
    EXPECT_EQ(KeyFromName(name), k) << name;
  }
  const std::map<std::int32_t, std::string> some = {{LeftBracket, "LeftBracket"}, {K5, "5"}, {Keypad1, "Keypad1"},
                                                    {F11, "F11"}, {Oem102, "Oem102"}, {GraveAccent, "GraveAccent"}};
  for (const auto& [k, n] : some) EXPECT_EQ(KeyName(k), n);
  // 511 and 667 lie just outside the named range. The result is an empty string and not null, so
  // callers can build a std::string from it.
  EXPECT_STREQ(KeyName(0), "");
  EXPECT_STREQ(KeyName(511), "");
  EXPECT_STREQ(KeyName(667), "");
  // 0 stands for no key, which is free because the named keys start at 512.
  EXPECT_EQ(KeyFromName("Nothing"), 0);
}

TEST(KeyLayer, GlfwTableByPosition) {
  // Both world keys lead to Oem102, so the table cannot be reversed. GLFW_KEY_UNKNOWN is -1, so
  // the lookup has to take a negative number as well.
  const std::map<int, std::int32_t> table = {
      {GLFW_KEY_SPACE, Space},          {GLFW_KEY_RIGHT, RightArrow},     {GLFW_KEY_0, K0},
      {GLFW_KEY_9, K9},                 {GLFW_KEY_A, A},                  {GLFW_KEY_Z, Z},
      {GLFW_KEY_F1, F1},                {GLFW_KEY_F24, F24},              {GLFW_KEY_KP_0, Keypad0},
      {GLFW_KEY_KP_EQUAL, KeypadEqual}, {GLFW_KEY_LEFT_BRACKET, LeftBracket}, {GLFW_KEY_GRAVE_ACCENT, GraveAccent},
      {GLFW_KEY_WORLD_1, Oem102},       {GLFW_KEY_WORLD_2, Oem102},       {GLFW_KEY_MENU, Menu},
      {GLFW_KEY_RIGHT_ALT, RightAlt},   {GLFW_KEY_LEFT_SUPER, LeftSuper}, {GLFW_KEY_ESCAPE, Escape},
      {GLFW_KEY_F25, 0},                {GLFW_KEY_UNKNOWN, 0},
  };
  for (const auto& [g, k] : table) EXPECT_EQ(KeyFromGlfw(g), k) << g;
}

TEST(KeyLayer, CharacterTranslationOfKeyNames) {
  // Only a single character that names a key translates, and letters do so in either case. Shifted
  // signs, longer texts, the empty name and a two-byte character give 0.
  const std::map<std::string, std::int32_t> table = {
      {"a", A},  {"Q", Q},          {"7", K7},           {"`", GraveAccent}, {"-", Minus},
      {"=", Equal}, {"[", LeftBracket}, {"]", RightBracket}, {"\\", Backslash}, {",", Comma},
      {";", Semicolon}, {"'", Apostrophe}, {".", Period}, {"/", Slash},
      {"^", 0},  {"&", 0},          {"ab", 0},           {"", 0},            {"\xC3\xA9", 0},
  };
  for (const auto& [name, k] : table) EXPECT_EQ(KeyFromCharName(name.c_str()), k) << name;
  EXPECT_EQ(KeyFromCharName(nullptr), 0);
}

TEST(KeyLayer, PrintableKeysAreReportedByTheCharacterTheLayoutGives) {
  // Part of a French layout as GLFW names it.
  const GlfwKeyNameFn french = [](int key, int) -> const char* {
    switch (key) {
      case GLFW_KEY_Q: return "a";
      case GLFW_KEY_A: return "q";
      case GLFW_KEY_SEMICOLON: return "m";
      case GLFW_KEY_M: return ",";
      case GLFW_KEY_6: return "-";
      case GLFW_KEY_1: return "&";
      case GLFW_KEY_KP_1: return "1";
      default: return nullptr;
    }
  };
  // The character decides first: Q types "a" and is reported as A. Where it gives no key, as with
  // "&", or there is no name, as for Space, the position decides.
  const std::map<int, std::int32_t> table = {
      {GLFW_KEY_Q, A},   {GLFW_KEY_A, Q},     {GLFW_KEY_SEMICOLON, M}, {GLFW_KEY_M, Comma},
      {GLFW_KEY_6, Minus}, {GLFW_KEY_1, K1},  // "&" does not translate: by position
      {GLFW_KEY_KP_1, Keypad1},               // the keypad is never translated
      {GLFW_KEY_SPACE, Space},
  };
  for (const auto& [g, k] : table) EXPECT_EQ(ReportedKey(g, 0, french), k) << g;
  // Without a name function everything goes by position.
  EXPECT_EQ(ReportedKey(GLFW_KEY_Q, 0, nullptr), Q);
}

TEST(KeyLayer, TrackerKeepsEveryPressOfAFrameWithItsModifiers) {
  KeyTracker t;
  // Pressed and released between two frames: still a press of the next one.
  t.OnKeyEvent(Space, GLFW_PRESS, 0);
  t.OnKeyEvent(Space, GLFW_RELEASE, 0);
  t.OnKeyEvent(RightArrow, GLFW_PRESS, kModShift);
  t.OnKeyEvent(RightArrow, GLFW_REPEAT, kModShift);
  EXPECT_FALSE(t.Pressed(Space, false)) << "nothing counts before the frame starts";
  // Events wait in the tracker until this call, which turns them into the presses of the new
  // frame.
  t.NewFrame();
  EXPECT_TRUE(t.Pressed(Space, false));
  // The release came in the same batch, so Space was pressed but is not down. RightArrow had no
  // release and stays down.
  EXPECT_FALSE(t.Down(Space));
  EXPECT_TRUE(t.Down(RightArrow));
  // The flag says whether repeats count: one entry for the press alone, two with the repeat, each
  // with its own modifiers.
  EXPECT_EQ(t.PressMods(RightArrow, false), std::vector<int>{kModShift});
  EXPECT_EQ(t.PressMods(RightArrow, true), (std::vector<int>{kModShift, kModShift}));
  EXPECT_EQ(t.presses_seen(), 2u) << "repeats are not new presses";
  t.NewFrame();
  EXPECT_FALSE(t.Pressed(Space, true)) << "a press counts in one frame only";
  // A modifier key's own event carries the state before it: the tracker
  // knows the modifier is held from its press on.
  t.OnKeyEvent(LeftCtrl, GLFW_PRESS, 0);
  // No frame was started in between: the held modifiers follow the events at once.
  EXPECT_EQ(t.HeldMods() & kModCtrl, kModCtrl);
  // This event still carries Ctrl, as the state before the release, yet the modifier must read as
  // up afterwards.
  t.OnKeyEvent(LeftCtrl, GLFW_RELEASE, kModCtrl);
  EXPECT_EQ(t.HeldMods() & kModCtrl, 0);
}

TEST(KeyLayer, SyntheticChordsHappenInTheNextFrameOnly) {
  KeyTracker t;
  t.QueueChord(E, kModCtrl | kModShift);
  t.QueueChord(12345, 0);  // not a key: dropped
  t.NewFrame();
  // One entry shows that 12345 was dropped. It is an ASSERT because the next line indexes the
  // list.
  ASSERT_EQ(t.Presses().size(), 1u);
  EXPECT_TRUE(t.Presses()[0].synthetic);
  EXPECT_EQ(t.PressMods(E, false), std::vector<int>{kModCtrl | kModShift});
  EXPECT_EQ(t.HeldMods(), kModCtrl | kModShift) << "its modifiers are held for that frame";
  EXPECT_TRUE(t.Down(LeftShift));
  // The chord ends by itself: key and modifiers are let go here without a release event.
  t.NewFrame();
  EXPECT_TRUE(t.Presses().empty());
  EXPECT_EQ(t.HeldMods(), 0);
}
