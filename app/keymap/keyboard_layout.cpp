/*
 * Works out which character each physical key prints, from GLFW's key names or one of four
 * built-in tables, and turns keys into label text with it. CurrentKeyboardLayout caches that
 * layout in the globals below and polls GLFW for changes unless the environment forced a table.
 * Key events take a separate path through RecordKeyEvent, which feeds the key tracker and notes
 * the physical key behind each reported one. Physical keys go by their US position, so the French
 * key printing "a" is Q. The globals have no lock and glfwGetKeyName belongs to the main thread,
 * so calls stay there.
 */
#include "app/keymap/keyboard_layout.h"

#include <GLFW/glfw3.h>

#include <cstdlib>

#include "ui/shell/key_layer.h"

using namespace VrKeys;

namespace {

// Indexed by reported key minus kNamedKeyBegin; the value is a physical key, and 0 means no press
// has been recorded.
std::int32_t g_key_origin[kNamedKeyCount] = {};
KeyboardLayout g_kb_layout;
bool g_kb_layout_ready = false;
bool g_kb_layout_forced = false;
bool g_kb_env_read = false;
double g_kb_layout_checked_at = 0.0;
std::uint64_t g_kb_layout_generation = 0;

// One key of a reference table; an empty string means the table gives no character at that level.
// The dead flags mark accents that wait for the next letter, such as French "^" and "¨" on
// LeftBracket.
struct Row {
  std::int32_t key;
  const char* base;
  const char* shifted;
  const char* altgr;
  bool base_dead, shifted_dead, altgr_dead;
};

const std::vector<Row> kUs = {
    {GraveAccent, "`", "~", "", 0, 0, 0}, {K1, "1", "!", "", 0, 0, 0},     {K2, "2", "@", "", 0, 0, 0},
    {K3, "3", "#", "", 0, 0, 0},          {K4, "4", "$", "", 0, 0, 0},     {K5, "5", "%", "", 0, 0, 0},
    {K6, "6", "^", "", 0, 0, 0},          {K7, "7", "&", "", 0, 0, 0},     {K8, "8", "*", "", 0, 0, 0},
    {K9, "9", "(", "", 0, 0, 0},          {K0, "0", ")", "", 0, 0, 0},     {Minus, "-", "_", "", 0, 0, 0},
    {Equal, "=", "+", "", 0, 0, 0},       {LeftBracket, "[", "{", "", 0, 0, 0},
    {RightBracket, "]", "}", "", 0, 0, 0}, {Semicolon, ";", ":", "", 0, 0, 0},
    {Apostrophe, "'", "\"", "", 0, 0, 0}, {Backslash, "\\", "|", "", 0, 0, 0},
    {Oem102, "\\", "|", "", 0, 0, 0},     {Comma, ",", "<", "", 0, 0, 0},  {Period, ".", ">", "", 0, 0, 0},
    {Slash, "/", "?", "", 0, 0, 0},
};

// Only letters that move or gain an AltGr character need a row: Q prints "a", and "m" sits on
// Semicolon while M prints ",".
const std::vector<Row> kFrench = {
    {GraveAccent, "²", "", "", 0, 0, 0},     {K1, "&", "1", "", 0, 0, 0},
    {K2, "é", "2", "~", 0, 0, 1},            {K3, "\"", "3", "#", 0, 0, 0},
    {K4, "'", "4", "{", 0, 0, 0},            {K5, "(", "5", "[", 0, 0, 0},
    {K6, "-", "6", "|", 0, 0, 0},            {K7, "è", "7", "`", 0, 0, 1},
    {K8, "_", "8", "\\", 0, 0, 0},           {K9, "ç", "9", "^", 0, 0, 0},
    {K0, "à", "0", "@", 0, 0, 0},            {Minus, ")", "°", "]", 0, 0, 0},
    {Equal, "=", "+", "}", 0, 0, 0},         {Q, "a", "A", "", 0, 0, 0},
    {W, "z", "Z", "", 0, 0, 0},              {E, "e", "E", "€", 0, 0, 0},
    {LeftBracket, "^", "¨", "", 1, 1, 0},    {RightBracket, "$", "£", "¤", 0, 0, 0},
    {A, "q", "Q", "", 0, 0, 0},              {Semicolon, "m", "M", "", 0, 0, 0},
    {Apostrophe, "ù", "%", "", 0, 0, 0},     {Backslash, "*", "µ", "", 0, 0, 0},
    {Oem102, "<", ">", "", 0, 0, 0},         {Z, "w", "W", "", 0, 0, 0},
    {M, ",", "?", "", 0, 0, 0},              {Comma, ";", ".", "", 0, 0, 0},
    {Period, ":", "/", "", 0, 0, 0},         {Slash, "!", "§", "", 0, 0, 0},
};

const std::vector<Row> kGerman = {
    {GraveAccent, "^", "°", "", 1, 0, 0},    {K1, "1", "!", "", 0, 0, 0},
    {K2, "2", "\"", "²", 0, 0, 0},           {K3, "3", "§", "³", 0, 0, 0},
    {K4, "4", "$", "", 0, 0, 0},             {K5, "5", "%", "", 0, 0, 0},
    {K6, "6", "&", "", 0, 0, 0},             {K7, "7", "/", "{", 0, 0, 0},
    {K8, "8", "(", "[", 0, 0, 0},            {K9, "9", ")", "]", 0, 0, 0},
    {K0, "0", "=", "}", 0, 0, 0},            {Minus, "ß", "?", "\\", 0, 0, 0},
    {Equal, "´", "`", "", 1, 1, 0},          {Q, "q", "Q", "@", 0, 0, 0},
    {E, "e", "E", "€", 0, 0, 0},             {Y, "z", "Z", "", 0, 0, 0},
    {LeftBracket, "ü", "Ü", "", 0, 0, 0},    {RightBracket, "+", "*", "~", 0, 0, 0},
    {Semicolon, "ö", "Ö", "", 0, 0, 0},      {Apostrophe, "ä", "Ä", "", 0, 0, 0},
    {Backslash, "#", "'", "", 0, 0, 0},      {Oem102, "<", ">", "|", 0, 0, 0},
    {Z, "y", "Y", "", 0, 0, 0},              {M, "m", "M", "µ", 0, 0, 0},
    {Comma, ",", ";", "", 0, 0, 0},          {Period, ".", ":", "", 0, 0, 0},
    {Slash, "-", "_", "", 0, 0, 0},
};

// The vowel rows repeat the plain letters because a row replaces the whole entry; leaving out "a"
// and "A" beside "á" would blank them.
const std::vector<Row> kUk = {
    {GraveAccent, "`", "¬", "¦", 0, 0, 0},   {K1, "1", "!", "", 0, 0, 0},
    {K2, "2", "\"", "", 0, 0, 0},            {K3, "3", "£", "", 0, 0, 0},
    {K4, "4", "$", "€", 0, 0, 0},            {K5, "5", "%", "", 0, 0, 0},
    {K6, "6", "^", "", 0, 0, 0},             {K7, "7", "&", "", 0, 0, 0},
    {K8, "8", "*", "", 0, 0, 0},             {K9, "9", "(", "", 0, 0, 0},
    {K0, "0", ")", "", 0, 0, 0},             {Minus, "-", "_", "", 0, 0, 0},
    {Equal, "=", "+", "", 0, 0, 0},          {E, "e", "E", "é", 0, 0, 0},
    {U, "u", "U", "ú", 0, 0, 0},             {I, "i", "I", "í", 0, 0, 0},
    {O, "o", "O", "ó", 0, 0, 0},             {A, "a", "A", "á", 0, 0, 0},
    {LeftBracket, "[", "{", "", 0, 0, 0},    {RightBracket, "]", "}", "", 0, 0, 0},
    {Semicolon, ";", ":", "", 0, 0, 0},      {Apostrophe, "'", "@", "", 0, 0, 0},
    {Backslash, "#", "~", "", 0, 0, 0},      {Oem102, "\\", "|", "", 0, 0, 0},
    {Comma, ",", "<", "", 0, 0, 0},          {Period, ".", ">", "", 0, 0, 0},
    {Slash, "/", "?", "", 0, 0, 0},
};

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The key a physical key produces: a digit key itself, another its one
// translating base character, else itself.
std::int32_t ProducedBy(const KeyboardLayout& layout, std::int32_t physical) {
  // Digits are settled before the layout is consulted: French K1 prints "&" but still counts as
  // K1.
  if (IsDigitKey(physical)) return physical;
  const auto it = layout.keys.find(physical);
  if (it != layout.keys.end()) {
    const std::int32_t t = KeyFromCharName(it->second.base.c_str());
    if (t) return t;
  }
  return physical;
}

}  // namespace

const std::vector<std::int32_t>& CharKeyPhysicals() {
  static const std::vector<std::int32_t> keys = {
      GraveAccent, K1, K2, K3, K4, K5, K6, K7, K8, K9, K0, Minus, Equal,
      Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket,
      A, S, D, F, G, H, J, K, L, Semicolon, Apostrophe, Backslash,
      Oem102, Z, X, C, V, B, N, M, Comma, Period, Slash};
  return keys;
}

// Digits and letters map by offset, which needs K0 to K9 and A to Z to be consecutive: K3 gives
// GLFW_KEY_0 + 3. A result of 0 means the key is not a character key.
int UsCodeOf(std::int32_t physical) {
  if (IsDigitKey(physical)) return GLFW_KEY_0 + (physical - K0);
  if (physical >= A && physical <= Z) return GLFW_KEY_A + (physical - A);
  switch (physical) {
    case Apostrophe: return 39;
    case Comma: return 44;
    case Minus: return 45;
    case Period: return 46;
    case Slash: return 47;
    case Semicolon: return 59;
    case Equal: return 61;
    case LeftBracket: return 91;
    case Backslash: return 92;
    case RightBracket: return 93;
    case GraveAccent: return 96;
    case Oem102: return GLFW_KEY_WORLD_1;
    default: return 0;
  }
}

// Each action reaches the tracker, but only a press updates the origin. If GLFW's code Q is
// reported as A, the origin of A becomes Q, until a press of another physical key reported as A
// overwrites it. Keys such as Tab match no character position and record nothing.
void RecordKeyEvent(int key, int scancode, int action, int mods,
                    const std::function<const char*(int, int)>& key_name) {
  const std::int32_t reported = ReportedKey(key, scancode, key_name);
  Keys().OnKeyEvent(reported, action, mods);
  if (action != GLFW_PRESS) return;
  std::int32_t physical = 0;
  // GLFW has two codes for extra non-US keys; both count as the one Oem102, which is why the loop
  // below passes over it.
  if (key == GLFW_KEY_WORLD_1 || key == GLFW_KEY_WORLD_2) {
    physical = Oem102;
  } else {
    for (std::int32_t p : CharKeyPhysicals())
      if (p != Oem102 && UsCodeOf(p) == key) physical = p;
  }
  if (!physical || reported < kNamedKeyBegin || reported >= NamedKeyEnd) return;
  g_key_origin[reported - kNamedKeyBegin] = physical;
}

void KeyOriginCallback(GLFWwindow*, int key, int scancode, int action, int mods) {
  RecordKeyEvent(key, scancode, action, mods, [](int k, int s) { return glfwGetKeyName(k, s); });
}

std::int32_t KeyOrigin(std::int32_t key) {
  if (key < kNamedKeyBegin || key >= NamedKeyEnd) return 0;
  return g_key_origin[key - kNamedKeyBegin];
}

void ClearKeyOrigins() {
  for (std::int32_t& o : g_key_origin) o = 0;
}

int ReferenceLayoutFromName(const std::string& value) {
  const std::string v = LowerAscii(value);
  if (v == "us" || v == "en-us" || v == "qwerty") return kLayoutUs;
  if (v == "fr" || v == "fr-fr" || v == "azerty") return kLayoutFrench;
  if (v == "de" || v == "de-de" || v == "qwertz") return kLayoutGerman;
  if (v == "uk" || v == "gb" || v == "en-gb") return kLayoutUk;
  return -1;
}

const KeyboardLayout& CurrentKeyboardLayout() {
  if (!g_kb_env_read) {
    g_kb_env_read = true;
    const char* env = std::getenv("VESTREL_KEYBOARD_LAYOUT");
    const int which = env ? ReferenceLayoutFromName(env) : -1;
    if (which >= 0) {
      g_kb_layout = ReferenceKeyboardLayout(which);
      g_kb_layout.source = "reference table, VESTREL_KEYBOARD_LAYOUT";
      g_kb_layout_ready = true;
      g_kb_layout_forced = true;
      ++g_kb_layout_generation;
    }
  }
  if (g_kb_layout_forced) return g_kb_layout;
  const double now = glfwGetTime();
  // The first call builds the layout, and a later one rebuilds it once more than a second has
  // passed: 0.8 s after a build the cached one is returned, at 1.2 s it is replaced. The returned
  // reference stays valid, but its contents change, and references into its keys map do not
  // survive a rebuild.
  if (!g_kb_layout_ready || now - g_kb_layout_checked_at > 1.0) {
    g_kb_layout = BuildGlfwKeyboardLayout();
    g_kb_layout_ready = true;
    g_kb_layout_checked_at = now;
    // Raised even when the new layout equals the old one, so a changed number means rebuilt, not
    // necessarily different.
    ++g_kb_layout_generation;
  }
  return g_kb_layout;
}

std::uint64_t KeyboardLayoutGeneration() { return g_kb_layout_generation; }
bool KeyboardLayoutForced() { return g_kb_layout_forced; }

// Fills base characters only, since key_name answers with one text per key; shifted, altgr and the
// dead flags keep their defaults. A key without a name gets no entry, so readers look it up with
// find.
KeyboardLayout BuildLayoutFromKeyNames(const std::function<const char*(int, int)>& key_name) {
  KeyboardLayout l;
  l.name = "System layout (X11)";
  l.source = "GLFW";
  if (!key_name) return l;
  if (const char* kp = key_name(GLFW_KEY_KP_DECIMAL, 0); kp && kp[0]) l.keypad_decimal = kp;
  for (std::int32_t p : CharKeyPhysicals()) {
    // GLFW ignores the scancode when a real key code is given, hence the 0. The returned string
    // may not outlive the next glfwGetKeyName call, so it is copied before another key is asked
    // for.
    const char* name = key_name(UsCodeOf(p), 0);
    if (p == Oem102 && (!name || !name[0])) name = key_name(GLFW_KEY_WORLD_2, 0);
    if (name && name[0]) l.keys[p].base = name;
  }
  const auto bs = l.keys.find(Backslash);
  // AltGr is inferred from the Backslash position, as the names say nothing about it: "#" gives
  // true, while "\" or no name gives false.
  l.has_altgr = bs != l.keys.end() && !bs->second.base.empty() && bs->second.base != "\\";
  return l;
}

KeyboardLayout BuildGlfwKeyboardLayout() {
  return BuildLayoutFromKeyNames([](int k, int s) { return glfwGetKeyName(k, s); });
}

KeyboardLayout ReferenceKeyboardLayout(int which) {
  KeyboardLayout l;
  l.source = "reference table";
  const std::vector<Row>* rows = &kUs;
  switch (which) {
    case kLayoutUs: l.name = "US (QWERTY)"; break;
    case kLayoutFrench: l.name = "French (AZERTY)"; rows = &kFrench; break;
    case kLayoutGerman: l.name = "German (QWERTZ)"; rows = &kGerman; break;
    case kLayoutUk: l.name = "United Kingdom (QWERTY)"; rows = &kUk; break;
    default: break;
  }
  l.has_altgr = which == kLayoutFrench || which == kLayoutGerman || which == kLayoutUk;
  l.keypad_decimal = which == kLayoutGerman ? "," : ".";
  // The letters go in before the rows so that rows can override them: for French, keys[Q] starts
  // as "q" and "Q" and ends as "a" and "A". An unknown `which` gets the US rows and an empty name.
  for (std::int32_t k = A; k <= Z; ++k) {
    l.keys[k].base = std::string(1, char('a' + (k - A)));
    l.keys[k].shifted = std::string(1, char('A' + (k - A)));
  }
  for (const Row& r : *rows) {
    LayoutKeyChars& c = l.keys[r.key];
    c = LayoutKeyChars{r.base, r.shifted, r.altgr, r.base_dead, r.shifted_dead, r.altgr_dead};
  }
  return l;
}

bool LayoutIsIso(const KeyboardLayout& layout) {
  const auto it = layout.keys.find(Backslash);
  if (it == layout.keys.end() || it->second.base.empty()) return false;
  if (it->second.base.size() > 1) return true;
  return it->second.base != "\\";
}

// Upper-cases ASCII letters and the two-byte UTF-8 letters that begin with 0xC3; other text passes
// unchanged. "é" is C3 A9, and A9 - 20 = 89 in hex makes C3 89, "É".
std::string UpperLatin1(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = char(c - 0x20);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      // B7 is the division sign, which has no capital; "ÿ" at BF has its capital outside this
      // block, and "ß" at 9F falls below the range.
      if (n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = char(n - 0x20);
      ++i;
    }
  }
  return out;
}

std::string PhysicalKeyLabel(const KeyboardLayout& layout, std::int32_t physical) {
  if (IsDigitKey(physical)) return std::string(1, char('0' + (physical - K0)));
  const auto it = layout.keys.find(physical);
  if (it == layout.keys.end() || it->second.base.empty()) return {};
  const std::string& base = it->second.base;
  const std::string upper = UpperLatin1(base);
  if (upper == base) return base;
  // The capital is used only if Shift gives it: German "ü" becomes "Ü", but French "ù" stays,
  // since its shifted character is "%". A layout from GLFW has no shifted text, so there "ù"
  // becomes "Ù".
  if (!it->second.shifted.empty() && it->second.shifted != upper) return base;
  return upper;
}

// Works backwards from a key to the physical keys that produce it and labels one of them; key_name
// serves keys without a printed character.
std::string KeyLabel(const KeyboardLayout& layout, std::int32_t key, const KeyNameFn& key_name) {
  auto by_name = [&]() -> std::string {
    const char* n = key_name ? key_name(key) : nullptr;
    return n && n[0] ? std::string(n) : std::string("Unknown");
  };
  std::vector<std::int32_t> candidates;
  for (std::int32_t p : CharKeyPhysicals())
    if (ProducedBy(layout, p) == key) candidates.push_back(p);
  if (candidates.empty()) return by_name();
  std::int32_t chosen = candidates.front();
  // A physical key whose printed character names `key` beats one that merely fell back to itself
  // in ProducedBy. If "m" translates to M, the French M is labelled from Semicolon.
  for (std::int32_t p : candidates) {
    const auto it = layout.keys.find(p);
    if (it != layout.keys.end() && KeyFromCharName(it->second.base.c_str()) == key) {
      chosen = p;
      break;
    }
  }
  if (IsDigitKey(chosen)) return std::string(1, char('0' + (chosen - K0)));
  const std::string label = PhysicalKeyLabel(layout, chosen);
  return label.empty() ? by_name() : label;
}

// Covers keys whose cap does not depend on the layout's characters; an empty string means there is
// none, as for letters. Function and keypad digits go by offset: F13 is 12 + 1.
std::string FixedKeyCap(std::int32_t key, KeyPlatform platform, bool has_altgr, const ModifierNames& names) {
  if (key >= F1 && key <= F24) return "F" + std::to_string(key - F1 + 1);
  if (key >= Keypad0 && key <= Keypad9) return std::string(1, char('0' + (key - Keypad0)));
  switch (key) {
    case Tab: return "Tab";
    case PageUp: return "PgUp";
    case PageDown: return "PgDn";
    case Home: return "Home";
    case End: return "End";
    case Insert: return "Ins";
    case Delete: return "Del";
    case Backspace: return "Backspace";
    case Space: return "Space";
    case Enter: case KeypadEnter: return "Enter";
    case Escape: return "Esc";
    case LeftCtrl: case RightCtrl: return names.ctrl;
    case LeftShift: case RightShift: return names.shift;
    case LeftSuper: case RightSuper: return names.super;
    case LeftAlt: return names.alt;
    case RightAlt: return has_altgr && platform != 2 ? "AltGr" : names.alt;
    case Menu: return "Menu";
    case CapsLock: return "Caps";
    case ScrollLock: return "ScrLk";
    case NumLock: return "Num";
    case PrintScreen: return "PrtSc";
    case Pause: return "Pause";
    case KeypadDivide: return "/";
    case KeypadMultiply: return "*";
    case KeypadSubtract: return "-";
    case KeypadAdd: return "+";
    case 0: return platform == 2 ? "fn" : "";
    default: return {};
  }
}

const ModifierNames& UiModifierNames() {
  static const ModifierNames names;
  return names;
}

namespace keyboard_layout_detail {
// Clearing g_kb_env_read makes the next CurrentKeyboardLayout read the variable again. The
// generation keeps counting, so the next build gets a number not handed out before.
void ResetForTests() {
  g_kb_layout = KeyboardLayout{};
  g_kb_layout_ready = g_kb_layout_forced = g_kb_env_read = false;
  g_kb_layout_checked_at = 0.0;
  ClearKeyOrigins();
}
}  // namespace keyboard_layout_detail
