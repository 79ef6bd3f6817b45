// Keyboard layouts: the forced reference tables, key labels, ISO or ANSI,
// and which physical key produced each reported key.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "app/keymap/keyboard_layout.h"
#include "ui/shell/key_layer.h"

using namespace VrKeys;

namespace {

// Supplies the fallback label for keys that have no character in the layout, such as "Space" or
// "F11".
KeyNameFn Names() {
  return [](std::int32_t k) { return KeyName(k); };
}

}  // namespace

TEST(KeyboardLayout, EnvironmentForcesAReferenceTableCaseBlind) {
  // Layout names, country codes and language tags lead to the same few tables, in upper, lower or
  // mixed case.
  const std::map<std::string, std::string> values = {
      {"AZERTY", "French (AZERTY)"}, {"fr-FR", "French (AZERTY)"}, {"qwertz", "German (QWERTZ)"},
      {"De", "German (QWERTZ)"},     {"GB", "United Kingdom (QWERTY)"}, {"en-us", "US (QWERTY)"},
  };
  for (const auto& [value, name] : values) {
    setenv("VESTREL_KEYBOARD_LAYOUT", value.c_str(), 1);
    // A forced layout is kept once built, so without the reset the second value would still show
    // the first one's table.
    keyboard_layout_detail::ResetForTests();
    // Read before the layout is asked for, because that first call builds it and raises the
    // generation by one.
    const std::uint64_t before = KeyboardLayoutGeneration();
    const KeyboardLayout& l = CurrentKeyboardLayout();
    EXPECT_EQ(l.name, name) << value;
    EXPECT_EQ(l.source, "reference table, VESTREL_KEYBOARD_LAYOUT");
    EXPECT_TRUE(KeyboardLayoutForced());
    EXPECT_EQ(KeyboardLayoutGeneration(), before + 1);
    CurrentKeyboardLayout();
    EXPECT_EQ(KeyboardLayoutGeneration(), before + 1) << "a forced layout is never rebuilt";
  }
  setenv("VESTREL_KEYBOARD_LAYOUT", "es", 1);
  keyboard_layout_detail::ResetForTests();
  EXPECT_FALSE(KeyboardLayoutForced());
  EXPECT_EQ(CurrentKeyboardLayout().source, "GLFW") << "an unknown value is ignored";
  // The variable belongs to the whole process. Removing it and resetting keeps later tests from
  // running on a forced layout.
  unsetenv("VESTREL_KEYBOARD_LAYOUT");
  keyboard_layout_detail::ResetForTests();
}

TEST(KeyboardLayout, LabelsOnTheReferenceTables) {
  const KeyboardLayout us = ReferenceKeyboardLayout(kLayoutUs);
  const KeyboardLayout fr = ReferenceKeyboardLayout(kLayoutFrench);
  const KeyboardLayout de = ReferenceKeyboardLayout(kLayoutGerman);
  const KeyboardLayout uk = ReferenceKeyboardLayout(kLayoutUk);
  // key is the key as reported, not its position, so the label may come from another physical key:
  // A on the French table is found on the physical Q.
  struct Case {
    const KeyboardLayout* layout;
    std::int32_t key;
    const char* label;
  };
  const Case cases[] = {
      {&fr, A, "A"},                 // typed by the physical Q key
      {&fr, Semicolon, ";"},         // typed by the physical Comma key
      {&fr, M, "M"},
      {&fr, K1, "1"},                // the digit key, although it types &
      {&fr, Comma, ","},             // the physical M key
      {&us, LeftBracket, "["},       {&us, Space, "Space"}, {&us, F11, "F11"},
      {&de, LeftBracket, "\xC3\x9C"}, {&de, Y, "Y"},        {&de, Backslash, "#"},
      {&uk, Backslash, "\\"},        // the ISO key left of Z types the backslash
  };
  for (const Case& c : cases) EXPECT_EQ(KeyLabel(*c.layout, c.key, Names()), c.label) << c.layout->name << " " << c.key;
  // Space has no character in the layout, and without a name function there is nothing left to
  // fall back on.
  EXPECT_EQ(KeyLabel(us, Space, nullptr), "Unknown");

  // Of the four tables only the US one lacks the extra key left of Z.
  EXPECT_FALSE(LayoutIsIso(us));
  EXPECT_TRUE(LayoutIsIso(fr));
  EXPECT_TRUE(LayoutIsIso(de));
  EXPECT_TRUE(LayoutIsIso(uk));
  // Here the key is a position: Q on the French table gives "A", while KeyLabel above was asked
  // for A itself.
  EXPECT_EQ(PhysicalKeyLabel(us, LeftBracket), "[");
  EXPECT_EQ(PhysicalKeyLabel(fr, Apostrophe), "\xC3\xB9") << "its shift % is not the capital";
  EXPECT_EQ(PhysicalKeyLabel(fr, K2), "2");
  EXPECT_EQ(PhysicalKeyLabel(fr, Q), "A");
  EXPECT_EQ(PhysicalKeyLabel(de, LeftBracket), "\xC3\x9C");
  EXPECT_EQ(de.keypad_decimal, ",");
  EXPECT_EQ(fr.keys.at(LeftBracket).base_dead, true);
  // "AltGr" needs both the layout's flag and a second argument of 1: without the flag, or with 2,
  // the cap reads "Alt".
  EXPECT_EQ(FixedKeyCap(RightAlt, 1, fr.has_altgr, UiModifierNames()), "AltGr");
  EXPECT_EQ(FixedKeyCap(RightAlt, 1, us.has_altgr, UiModifierNames()), "Alt");
  EXPECT_EQ(FixedKeyCap(RightAlt, 2, true, UiModifierNames()), "Alt");
}

TEST(KeyboardLayout, UpperLatin1) {
  // For two-byte letters the second byte drops by 0x20: A0 becomes 80 and BE becomes 9E. B7 and BF
  // stay unchanged, so subtracting over the whole range would be wrong. Three-byte characters pass
  // through as they are.
  const std::map<std::string, std::string> table = {
      {"a", "A"}, {"z1", "Z1"}, {"\xC3\xA0", "\xC3\x80"}, {"\xC3\xBE", "\xC3\x9E"},
      {"\xC3\xB7", "\xC3\xB7"}, {"\xC3\xBF", "\xC3\xBF"}, {"\xE2\x82\xAC", "\xE2\x82\xAC"}, {"#", "#"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(UpperLatin1(in), out) << in;
}

TEST(KeyboardLayout, BuiltFromKeyNames) {
  // A system that names no key gives an empty layout, and the labels must still work from the
  // fallback names.
  const KeyboardLayout none = BuildLayoutFromKeyNames([](int, int) -> const char* { return nullptr; });
  EXPECT_TRUE(none.keys.empty());
  EXPECT_FALSE(LayoutIsIso(none));
  EXPECT_EQ(KeyLabel(none, A, Names()), "A") << "falls back to the key's name";
  EXPECT_EQ(KeyLabel(none, K4, Names()), "4");
  const KeyboardLayout fr = BuildLayoutFromKeyNames([](int key, int) -> const char* {
    switch (key) {
      case GLFW_KEY_Q: return "a";
      case GLFW_KEY_BACKSLASH: return "*";
      // No name for the first world key makes the builder go on to the second, which supplies
      // Oem102 and with it the ISO shape.
      case GLFW_KEY_WORLD_1: return nullptr;
      case GLFW_KEY_WORLD_2: return "<";
      case GLFW_KEY_KP_DECIMAL: return ",";
      default: return nullptr;
    }
  });
  EXPECT_EQ(fr.name, "System layout (X11)");
  EXPECT_EQ(fr.source, "GLFW");
  EXPECT_EQ(fr.keys.at(Q).base, "a");
  EXPECT_EQ(fr.keys.at(Oem102).base, "<") << "the second world key is tried";
  EXPECT_EQ(fr.keypad_decimal, ",");
  // Derived by the builder, since key names do not state it.
  EXPECT_TRUE(fr.has_altgr);
  EXPECT_TRUE(LayoutIsIso(fr));
  EXPECT_EQ(KeyLabel(fr, A, Names()), "A");
}

TEST(KeyboardLayout, KeyOriginsRecordThePhysicalKey) {
  keyboard_layout_detail::ResetForTests();
  const std::string minus = "-";
  // Returns a pointer into minus, so that string has to outlive the calls below.
  auto six_types_minus = [&](int key, int) -> const char* { return key == GLFW_KEY_6 ? minus.c_str() : nullptr; };
  RecordKeyEvent(GLFW_KEY_6, 0, GLFW_PRESS, 0, six_types_minus);
  EXPECT_EQ(KeyOrigin(Minus), K6);
  // By position this key is Minus too, so recording the repeat would have replaced K6. The real
  // press that follows does replace it: the latest press wins.
  RecordKeyEvent(GLFW_KEY_MINUS, 0, GLFW_REPEAT, 0, six_types_minus);
  EXPECT_EQ(KeyOrigin(Minus), K6) << "repeats are not recorded";
  RecordKeyEvent(GLFW_KEY_MINUS, 0, GLFW_PRESS, 0, six_types_minus);
  EXPECT_EQ(KeyOrigin(Minus), Minus);
  RecordKeyEvent(GLFW_KEY_WORLD_2, 0, GLFW_PRESS, 0, six_types_minus);
  EXPECT_EQ(KeyOrigin(Oem102), Oem102);
  RecordKeyEvent(GLFW_KEY_F5, 0, GLFW_PRESS, 0, six_types_minus);
  EXPECT_EQ(KeyOrigin(F5), 0) << "keys without a character are not physical character keys";
  // The presses above also went to the shared tracker. The first frame takes them in and the
  // second lets them expire, so the next test does not see them.
  Keys().NewFrame();
  Keys().NewFrame();
}
