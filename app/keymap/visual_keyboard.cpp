/*
 * Lays out a full-size keyboard, finds what each key does with the ticked modifiers, and draws it
 * as clickable keys. VisualKeyboardKeys gives positions in units of one key width;
 * DrawVisualKeyboard scales them to the window, and VisualKeyAssignKey turns a physical key into
 * the one a chord stores. ActionsOnChord then looks that chord up, which decides the key's color
 * and its tooltip. The shortcut tables are read but not changed: a click flips one of the caller's
 * modifier flags or comes back as an intent, and the caller does the assigning.
 */
#include "app/keymap/visual_keyboard.h"

#include <imgui.h>

#include <algorithm>
#include <set>

#include "app/keymap/chord_text.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/key_layer.h"
#include "ui/shell/theme_palette.h"

using namespace VrKeys;

namespace {

// Adds keys one unit wide and high. Larger ones are widened or heightened afterwards through Find.
void Row(std::vector<VisualKey>& out, float y, std::initializer_list<std::pair<std::int32_t, float>> keys) {
  for (const auto& [k, x] : keys) out.push_back({k, x, y, 1, 1});
}

// The pointer goes into the vector, so use it before the next push_back, which may move the
// elements. Callers here do not test for null: the key must have been added already.
VisualKey* Find(std::vector<VisualKey>& keys, std::int32_t key) {
  for (VisualKey& k : keys)
    if (k.key == key) return &k;
  return nullptr;
}

bool IsCharKey(std::int32_t key) {
  const std::vector<std::int32_t>& c = CharKeyPhysicals();
  return std::find(c.begin(), c.end(), key) != c.end();
}

Shortcut ChordOf(std::int32_t key, bool ctrl, bool shift, bool alt) {
  Shortcut s;
  s.key = key;
  s.ctrl = ctrl;
  s.shift = shift;
  s.alt = alt;
  return s;
}

bool IsSuper(std::int32_t k) { return k == LeftSuper || k == RightSuper; }

}  // namespace

// Key rectangles in key units, x to the right and y down. The main block ends at x = 15, the
// navigation keys span 15.25 to 18.25, and the keypad runs from 18.5 to 22.5. Showing F13-F24
// moves the other rows down by one unit.
std::vector<VisualKey> VisualKeyboardKeys(bool iso, bool show_function_row, KeyPlatform platform) {
  std::vector<VisualKey> k;
  const float d = show_function_row ? 1.0f : 0.0f;
  if (show_function_row) {
    // The same columns as F1 to F12 below, gaps included, so F13 stands above F1.
    const float xs[] = {2, 3, 4, 5, 6.5f, 7.5f, 8.5f, 9.5f, 11, 12, 13, 14};
    for (int i = 0; i < 12; ++i) k.push_back({F13 + i, xs[i], 0, 1, 0.8f});
  }
  Row(k, 0 + d, {{Escape, 0}, {F1, 2}, {F2, 3}, {F3, 4}, {F4, 5}, {F5, 6.5f}, {F6, 7.5f}, {F7, 8.5f}, {F8, 9.5f},
                 {F9, 11}, {F10, 12}, {F11, 13}, {F12, 14}, {PrintScreen, 15.25f}, {ScrollLock, 16.25f},
                 {Pause, 17.25f}});
  // A quarter unit separates the function keys from the digit row: y is 1.25, or 2.25 with the
  // extra row.
  float y = 1.25f + d;
  k.push_back({GraveAccent, 0, y});
  // Digits 1 to 9 follow K0 in code and stand at x = 1 to 9; 0 comes after 9 on the keyboard, so
  // it is placed on its own at 10.
  for (int i = 1; i <= 9; ++i) k.push_back({K0 + i, float(i), y});
  Row(k, y, {{K0, 10}, {Minus, 11}, {Equal, 12}, {Backspace, 13}, {Insert, 15.25f}, {Home, 16.25f}, {PageUp, 17.25f},
             {NumLock, 18.5f}, {KeypadDivide, 19.5f}, {KeypadMultiply, 20.5f}, {KeypadSubtract, 21.5f}});
  // From 13 to 15, level with the right edge of the rows below.
  Find(k, Backspace)->w = 2;
  y = 2.25f + d;
  k.push_back({Tab, 0, y, 1.5f, 1});
  {
    const std::int32_t q[] = {Q, W, E, R, T, Y, U, I, O, P};
    for (int i = 0; i < 10; ++i) k.push_back({q[i], 1.5f + i, y});
  }
  Row(k, y, {{LeftBracket, 11.5f}, {RightBracket, 12.5f}, {Backslash, 13.5f}, {Delete, 15.25f}, {End, 16.25f},
             {PageDown, 17.25f}, {Keypad7, 18.5f}, {Keypad8, 19.5f}, {Keypad9, 20.5f}, {KeypadAdd, 21.5f}});
  Find(k, Backslash)->w = 1.5f;
  // Two units high, so it also covers the keypad's next row, where no fourth key is added.
  Find(k, KeypadAdd)->h = 2;
  y = 3.25f + d;
  k.push_back({CapsLock, 0, y, 1.75f, 1});
  {
    const std::int32_t a[] = {A, S, D, F, G, H, J, K, L};
    for (int i = 0; i < 9; ++i) k.push_back({a[i], 1.75f + i, y});
  }
  Row(k, y, {{Semicolon, 10.75f}, {Apostrophe, 11.75f}, {Enter, 12.75f}, {Keypad4, 18.5f}, {Keypad5, 19.5f},
             {Keypad6, 20.5f}});
  Find(k, Enter)->w = 2.25f;
  y = 4.25f + d;
  k.push_back({LeftShift, 0, y, 2.25f, 1});
  {
    const std::int32_t z[] = {Z, X, C, V, B, N, M};
    for (int i = 0; i < 7; ++i) k.push_back({z[i], 2.25f + i, y});
  }
  Row(k, y, {{Comma, 9.25f}, {Period, 10.25f}, {Slash, 11.25f}, {RightShift, 12.25f}, {UpArrow, 16.25f},
             {Keypad1, 18.5f}, {Keypad2, 19.5f}, {Keypad3, 20.5f}, {KeypadEnter, 21.5f}});
  Find(k, RightShift)->w = 2.75f;
  Find(k, KeypadEnter)->h = 2;
  y = 5.25f + d;
  // Both bottom rows fill 0 to 15 without holes: 13.25 + 1.75 here and 13.75 + 1.25 in the other
  // branch. Key 0 marks a key the player does not receive; it is drawn but takes no chord.
  if (platform == 2) {
    k.push_back({0, 0, y, 1.25f, 1});
    k.push_back({LeftSuper, 1.25f, y, 1.25f, 1});
    k.push_back({LeftAlt, 2.5f, y, 1.25f, 1});
    k.push_back({LeftCtrl, 3.75f, y, 1.5f, 1});
    k.push_back({Space, 5.25f, y, 6.5f, 1});
    k.push_back({RightCtrl, 11.75f, y, 1.5f, 1});
    k.push_back({RightAlt, 13.25f, y, 1.75f, 1});
  } else {
    k.push_back({LeftCtrl, 0, y, 1.25f, 1});
    k.push_back({LeftSuper, 1.25f, y, 1.25f, 1});
    k.push_back({LeftAlt, 2.5f, y, 1.25f, 1});
    k.push_back({Space, 3.75f, y, 6.25f, 1});
    k.push_back({RightAlt, 10, y, 1.25f, 1});
    k.push_back({RightSuper, 11.25f, y, 1.25f, 1});
    k.push_back({Menu, 12.5f, y, 1.25f, 1});
    k.push_back({RightCtrl, 13.75f, y, 1.25f, 1});
  }
  Row(k, y, {{LeftArrow, 15.25f}, {DownArrow, 16.25f}, {RightArrow, 17.25f}, {Keypad0, 18.5f}, {KeypadDecimal, 20.5f}});
  // Covers 18.5 to 20.5, where the decimal key begins.
  Find(k, Keypad0)->w = 2;
  // The ISO form changes the finished ANSI one. Backslash moves down to 12.75-13.75, beside the
  // lower part of Enter, which spans 13.75 to 15; the upper part starts further left, at 13.5.
  // Left Shift shrinks to 1.25 so that Oem102 fits before the letter at 2.25.
  if (iso) {
    VisualKey* bs = Find(k, Backslash);
    bs->x = 12.75f;
    bs->y = 3.25f + d;
    bs->w = 1;
    VisualKey* en = Find(k, Enter);
    *en = {Enter, 13.5f, 2.25f + d, 1.5f, 2, true, 13.75f, 1.25f};
    Find(k, LeftShift)->w = 1.25f;
    // Added last, since growing the vector may invalidate bs and en.
    k.push_back({Oem102, 1.25f, 4.25f + d});
  }
  return k;
}

// Gives the key a chord on this physical key should name, or 0 when it cannot carry one. Character
// keys go by what the layout prints: where the physical Q key types "a", the name "a" is looked
// up, so the chord follows the letter and not the position.
std::int32_t VisualKeyAssignKey(const KeyboardLayout& layout, std::int32_t physical) {
  if (physical == 0 || IsSuper(physical)) return 0;
  // Digit keys keep their physical key even if the layout prints something else on them unshifted,
  // as FirstPressedKey in the window does when recording.
  if (IsCharKey(physical) && !IsDigitKey(physical)) {
    const auto it = layout.keys.find(physical);
    // A single byte is required, so a character that takes several bytes, such as an accented
    // letter in UTF-8, falls back to the physical key, as does a name KeyFromCharName does not
    // know.
    if (it != layout.keys.end() && it->second.base.size() == 1) {
      const std::int32_t t = KeyFromCharName(it->second.base.c_str());
      if (t != 0) return t;
    }
  }
  return physical;
}

// Labels of what the chord does: primary bindings, then alternates, then direct reads. An empty
// result means the chord is free.
std::vector<std::string> ActionsOnChord(const Shortcut& chord) {
  std::vector<std::string> out;
  // Unbound entries have key 0 as well, so without this test an empty chord would match them.
  if (chord.key == 0) return out;
  std::set<ActionID> on;
  for (const auto& [id, s] : g_shortcuts)
    if (s == chord) {
      out.push_back(ActionLabel(id));
      on.insert(id);
    }
  for (const auto& [id, s] : g_shortcuts_alt)
    if (s == chord) {
      out.push_back(ActionLabel(id) + " (alternate)");
      on.insert(id);
    }
  // A direct read is left out when its action is already listed for this chord, so one action is
  // not shown twice.
  for (const RawKeyUse& u : RawKeyUses())
    if (u.chord == chord && !on.count(u.belongs_to)) out.push_back(std::string(u.description) + " (read directly, outside the table)");
  return out;
}

// Chooses between one centred meaning and a pair of characters. With base "a" and shifted "A" the
// result is one label; with base "é" and shifted "2" it is two, "2" above "é"; with base ";" and
// shifted ":" it is ":" above ";".
CharKeyCap CharKeyCapOf(const KeyboardLayout& layout, std::int32_t physical) {
  CharKeyCap cap;
  const auto it = layout.keys.find(physical);
  // Stands in for a key the layout does not list. It has to be a named variable, because c refers
  // to it until the function returns.
  const LayoutKeyChars none;
  const LayoutKeyChars& c = it != layout.keys.end() ? it->second : none;
  cap.altgr = c.altgr;
  if (c.base.empty() && !IsDigitKey(physical)) {
    // The layout gave nothing for it: its name, so no key is blank.
    cap.one = KeyName(physical);
    return cap;
  }
  // Capitalising changes letters and leaves signs and digits alone, so a difference marks a
  // letter.
  const std::string upper = UpperLatin1(c.base);
  if (upper != c.base) {
    // A letter: its capital alone unless Shift prints something else.
    if (c.shifted.empty() || c.shifted == upper) {
      cap.one = PhysicalKeyLabel(layout, physical);
    } else {
      cap.two = true;
      cap.upper = c.shifted;
      cap.lower = c.base;
    }
  } else if (IsDigitKey(physical) && c.shifted.empty()) {
    cap.two = true;
    // With no shifted character known, the digit itself goes on top: K0 + 7 gives "7".
    cap.upper = std::string(1, char('0' + (physical - K0)));
    cap.lower = c.base;
  } else if (!c.shifted.empty()) {
    cap.two = true;
    cap.upper = c.shifted;
    cap.lower = c.base;
  } else {
    cap.one = c.base;
  }
  return cap;
}

// The key's name, then either why it takes no chord or what the chord does now, and last the same
// key's chords with other modifiers.
std::string VisualKeyTooltip(const KeyboardLayout& layout, const VisualKey& vk, bool ctrl, bool shift, bool alt) {
  std::string name;
  if (IsCharKey(vk.key))
    name = PhysicalKeyLabel(layout, vk.key);
  else if (vk.key != LeftArrow && vk.key != RightArrow && vk.key != UpArrow && vk.key != DownArrow)
    name = FixedKeyCap(vk.key, 1, layout.has_altgr, UiModifierNames());
  if (name.empty()) name = KeyName(vk.key);
  if (const auto it = layout.keys.find(vk.key); it != layout.keys.end() && it->second.base_dead)
    name += "  (a dead key: an accent for the next letter)";
  // Tested before the general modifier case, since IsModifierKey may also accept these keys and
  // its text would promise a click that does nothing.
  if (IsSuper(vk.key)) return name + "\nA chord cannot hold this key: the system keeps its combinations.";
  if (IsModifierKey(vk.key)) return name + "\nA modifier: click it to hold it for the chords the keyboard shows.";
  if (vk.key == 0) return name + "\nThe system keeps this key: the player never sees it.";
  // Looked up by the key a chord would store, not the physical one, so the tooltip agrees with the
  // coloring and with what a click assigns.
  const Shortcut chord = ChordOf(VisualKeyAssignKey(layout, vk.key), ctrl, shift, alt);
  std::string tip = name + "\n" + ChordLabel(chord);
  const std::vector<std::string> on = ActionsOnChord(chord);
  if (on.empty())
    tip += " is free";
  else {
    tip += " does:";
    for (const std::string& a : on) tip += "\n  " + a;
  }
  const std::vector<ChordOnKey> others = ChordsOnKeyBesides(g_shortcuts, g_shortcuts_alt, chord);
  if (!others.empty()) {
    tip += "\nWith other modifiers:";
    for (const ChordOnKey& c : others)
      tip += "\n  " + ChordLabel(c.chord) + ": " + ActionLabel(c.action) + (c.secondary ? " (alternate)" : "");
  }
  return tip;
}

// Draws the keyboard at the cursor and returns the key to assign, or 0. Rectangles are appended to
// drawn when it is given; the caller clears the list.
VisualKeyboardIntent DrawVisualKeyboard(const VisualKeyboardInputs& in, std::vector<VisualKeyDrawn>* drawn) {
  VisualKeyboardIntent intent;
  const KeyboardLayout& layout = CurrentKeyboardLayout();
  const float avail = ImGui::GetContentRegionAvail().x;
  // One key unit in pixels. The layout is 22.5 units wide: 900 pixels at scale 1 give 40, while
  // 300 would give about 13 and are raised to 22, making the keyboard 495 wide, so it needs a
  // scrolling parent.
  const float u = std::clamp(avail / 22.5f, 22.0f * in.scale, 46.0f * in.scale);
  // Half of it is taken off each side of a key, which leaves one full gap between neighbours.
  const float gap = std::max(1.0f, 0.08f * u);
  const float r = 0.12f * u;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  const ImU32 text_col = ImGui::GetColorU32(ImGuiCol_Text);
  int index = 0;
  for (const VisualKey& vk : VisualKeyboardKeys(in.iso, in.function_row, 1)) {
    // The invisible buttons share their labels, so the index is what keeps their IDs apart.
    ImGui::PushID(index++);
    const ImVec2 a(origin.x + vk.x * u + gap / 2, origin.y + vk.y * u + gap / 2);
    const ImVec2 b(origin.x + (vk.x + vk.w) * u - gap / 2, origin.y + (vk.y + (vk.stepped ? 1 : vk.h)) * u - gap / 2);
    ImGui::SetCursorScreenPos(a);
    bool clicked = ImGui::InvisibleButton(vk.stepped ? "##vk_top" : "##vk", ImVec2(b.x - a.x, b.y - a.y));
    bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    ImVec2 la, lb;
    // The stepped Enter needs two hit areas. The lower one starts exactly where the upper ends
    // (la.y equals b.y), and their states are joined so that the two behave as one key.
    if (vk.stepped) {
      la = ImVec2(origin.x + vk.lower_x * u + gap / 2, origin.y + (vk.y + 1) * u - gap / 2);
      lb = ImVec2(origin.x + (vk.lower_x + vk.lower_w) * u - gap / 2, origin.y + (vk.y + vk.h) * u - gap / 2);
      ImGui::SetCursorScreenPos(la);
      clicked |= ImGui::InvisibleButton("##vk_low", ImVec2(lb.x - la.x, lb.y - la.y));
      hovered |= ImGui::IsItemHovered();
      active |= ImGui::IsItemActive();
    }
    const std::int32_t assign = VisualKeyAssignKey(layout, vk.key);
    const bool modifier = IsModifierKey(vk.key) && !IsSuper(vk.key);
    const bool on = assign != 0 && !modifier && !ActionsOnChord(ChordOf(assign, *in.ctrl, *in.shift, *in.alt)).empty();
    // The flags do not tell left from right, so both keys of a pair light up together.
    const bool held = ((vk.key == LeftCtrl || vk.key == RightCtrl) && *in.ctrl) ||
                      ((vk.key == LeftShift || vk.key == RightShift) && *in.shift) ||
                      ((vk.key == LeftAlt || vk.key == RightAlt) && *in.alt);
    ImU32 fill;
    // A held modifier outranks the assigned color, and within a color set a pressed key outranks a
    // hovered one.
    if (held)
      fill = ThemeU32(ThemeRole::keymap_recording_bg);
    else if (on)
      fill = ThemeU32(active ? ThemeRole::vk_key_assigned_active
                             : hovered ? ThemeRole::vk_key_assigned_hover : ThemeRole::vk_key_assigned);
    else
      fill = ThemeU32(active ? ThemeRole::vk_key_active : hovered ? ThemeRole::vk_key_hover : ThemeRole::vk_key);
    if (vk.stepped) {
      dl->AddRectFilled(a, b, fill, r, ImDrawFlags_RoundCornersTop | ImDrawFlags_RoundCornersBottomLeft);
      // Begins one gap higher than the lower part, overlapping the upper one so that no seam shows
      // between them.
      dl->AddRectFilled(ImVec2(la.x, b.y - gap), lb, fill, r, ImDrawFlags_RoundCornersBottom);
      const ImVec2 poly[] = {a, ImVec2(b.x, a.y), ImVec2(b.x, lb.y), la.x < lb.x ? ImVec2(la.x, lb.y) : la,
                             ImVec2(la.x, b.y), ImVec2(a.x, b.y)};
      // One outline around both parts, so no border line crosses the middle of the key.
      dl->AddPolyline(poly, 6, border, ImDrawFlags_Closed, 1.0f);
    } else {
      dl->AddRectFilled(a, b, fill, r);
      if (on) dl->AddRect(a, b, ThemeU32(ThemeRole::vk_key_assigned_hover), r, 0, 2.0f);
      dl->AddRect(a, b, border, r, 0, 1.0f);
    }
    // The label: the layout's characters for character keys, else the cap.
    std::string label;
    ImFont* font = ImGui::GetFont();
    if (IsCharKey(vk.key)) {
      const CharKeyCap cap = CharKeyCapOf(layout, vk.key);
      const float small = 0.3f * u;
      if (cap.two) {
        dl->AddText(font, 1.15f * small, ImVec2(a.x + r, a.y + 0.4f * r), text_col, cap.upper.c_str());
        // A digit key with no shifted character can carry the same text twice; it is then drawn
        // once.
        if (cap.lower != cap.upper)
          dl->AddText(font, 1.15f * small, ImVec2(a.x + r, a.y + 0.48f * (b.y - a.y)), text_col, cap.lower.c_str());
      } else if (!cap.one.empty()) {
        dl->AddText(font, 0.4f * u, ImVec2(a.x + r, a.y + 0.6f * r), text_col, cap.one.c_str());
      }
      if (!cap.altgr.empty()) {
        // Measured first so that the AltGr character can be set against the lower right corner.
        const ImVec2 sz = font->CalcTextSizeA(small, 1e9f, 0, cap.altgr.c_str());
        dl->AddText(font, small, ImVec2(b.x - r - sz.x, b.y - r - sz.y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                    cap.altgr.c_str());
      }
    } else if (vk.key == KeypadDecimal)
      label = layout.keypad_decimal;
    else
      label = FixedKeyCap(vk.key, 1, layout.has_altgr, UiModifierNames());
    const bool arrow = vk.key == LeftArrow || vk.key == RightArrow || vk.key == UpArrow || vk.key == DownArrow;
    if (arrow) {
      const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
      const float s = 0.18f * u;
      // The points run clockwise on screen, the order ImGui expects for filled shapes with smooth
      // edges.
      ImVec2 p0, p1, p2;
      if (vk.key == LeftArrow) p0 = ImVec2(c.x - s, c.y), p1 = ImVec2(c.x + s, c.y - s), p2 = ImVec2(c.x + s, c.y + s);
      else if (vk.key == RightArrow) p0 = ImVec2(c.x + s, c.y), p1 = ImVec2(c.x - s, c.y + s), p2 = ImVec2(c.x - s, c.y - s);
      else if (vk.key == UpArrow) p0 = ImVec2(c.x, c.y - s), p1 = ImVec2(c.x + s, c.y + s), p2 = ImVec2(c.x - s, c.y + s);
      else p0 = ImVec2(c.x, c.y + s), p1 = ImVec2(c.x - s, c.y - s), p2 = ImVec2(c.x + s, c.y - s);
      dl->AddTriangleFilled(p0, p1, p2, text_col);
    } else if (!label.empty()) {
      // Longer labels start smaller: with u = 40, three bytes or more begin at 12 and shorter ones
      // at 14.4. The size then drops by 1 until the text fits or is no larger than 6.
      float size = (label.size() > 2 ? 0.3f : 0.36f) * u;
      while (size > 6 && font->CalcTextSizeA(size, 1e9f, 0, label.c_str()).x > (b.x - a.x) - 1.5f * r) size -= 1;
      dl->AddText(font, size, ImVec2(a.x + 0.8f * r, a.y + 0.6f * r), text_col, label.c_str());
    }
    if (hovered) SetTooltipInHost("%s", VisualKeyTooltip(layout, vk, *in.ctrl, *in.shift, *in.alt).c_str());
    // Modifier clicks flip the caller's flag, so keys later in this loop already use the new state
    // and earlier ones follow on the next pass. Keys whose assign is 0 do nothing.
    if (clicked) {
      if (vk.key == LeftCtrl || vk.key == RightCtrl) *in.ctrl = !*in.ctrl;
      else if (vk.key == LeftShift || vk.key == RightShift) *in.shift = !*in.shift;
      else if (vk.key == LeftAlt || vk.key == RightAlt) *in.alt = !*in.alt;
      else if (assign != 0) intent.assign_key = assign;
    }
    // For the stepped Enter this is the upper part alone.
    if (drawn) drawn->push_back({vk.key, a.x, a.y, b.x, b.y, on});
    ImGui::PopID();
  }
  // Room for the keyboard, then the note on the F13-F24 row.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + (in.function_row ? 7.25f : 6.25f) * u));
  // An item as wide as the keyboard, so that the scrolling parent learns the full width.
  ImGui::Dummy(ImVec2(22.5f * u, 1));
  ImGui::TextDisabled(in.function_row
                          ? "F13 to F24 (top row) are on few keyboards; a chord on them is recorded like any other."
                          : "F13 to F24 are hidden: they show when a chord is on one of them, or with the box above.");
  return intent;
}
