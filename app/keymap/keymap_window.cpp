/*
 * Draws the window in which chords are recorded, assigned, imported, exported and reset, and
 * reports what was drawn. One pass of RenderKeymapWindow clears g_building, lets the drawing
 * functions add their rectangles to it, then copies it to g_drawn, which the status reply reads. A
 * click on a cell puts its action into g_edit; on later passes ChordCell looks for a key press and
 * hands it to the editing functions, which get the two save functions through Effects(). Popups
 * asked for elsewhere are opened from flags, since ImGui needs the opening and the drawing of a
 * popup in one ID scope. InstallKeymapWindowConfig has to run before the F13-F24 row setting can
 * be restored or written.
 */
#include "app/keymap/keymap_window.h"

#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "app/core/session_config_file.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/keyboard_layout.h"
#include "app/keymap/keymap_editing.h"
#include "app/keymap/keymap_file.h"
#include "app/keymap/visual_keyboard.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/key_layer.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

bool g_show_keymap_window = false;

namespace {

// The editing state shared by both tabs: the cell being recorded, the conflict awaiting an answer
// and the F13-F24 row setting. It outlives the window's being hidden; hiding clears the recording.
KeymapEditState g_edit;
// Edited in place by ImGui::InputText, so the text is limited to 255 bytes plus the terminator.
char g_search[256] = {};
// The modifiers ticked on the keyboard tab. The checkboxes and clicks on drawn modifier keys
// change the same three flags, and the assignment popup builds its chord from them.
bool g_vk_ctrl = false, g_vk_shift = false, g_vk_alt = false;
// Kept between passes because the click that chose the key lasts one pass while the assignment
// popup stays open for many.
std::int32_t g_vk_selected_key = 0;
// Tells the first pass after the window appears from the later ones, so that it is centred once
// and can then be moved.
bool g_was_shown = false;

// The message box after an import or export: its title, text and whether it
// reports a failure.
struct MessageBox {
  // Raised by ShowBox and lowered by DrawMessageBox, which opens the popup in its own ID scope.
  bool open_request = false;
  // Whether the box was on screen in the last pass that drew it. The status reply joins it with
  // open_request, so a box still waiting to open is reported too.
  bool shown = false;
  std::string title;
  std::string text;
  bool error = false;
};
MessageBox g_box;

// Outcome of the last import or export. An empty path means that none has been carried out yet;
// the count is filled for imports and stays 0 for exports.
struct LastFileResult {
  std::string path;
  bool ok = false;
  std::string error;
  int count = 0;
};
LastFileResult g_last_export, g_last_import;

// Rectangles of the last drawn frame, for the status reply.
struct DrawnRects {
  // Stays -1 until RenderKeymapWindow has run once.
  int frame = -1;
  std::map<std::string, ImVec4> buttons;
  struct Row {
    ActionID id;
    ImVec4 pri, alt;
    std::string pri_text, alt_text;
    // True when either of the two chord cells was in view, not scrolled out of the table.
    bool visible;
  };
  std::vector<Row> rows;
  ImVec4 window{0, 0, 0, 0};
  std::string tab;
  std::vector<VisualKeyDrawn> keys;
  std::string assign_chord;  // the assignment popup's chord while it is open
};
// The pass under way writes g_building and the finished pass is copied to g_drawn, so a reader of
// g_drawn does not meet a half-filled list.
DrawnRects g_drawn, g_building;

// Corners of the item submitted last, in screen coordinates. Call it straight after the widget:
// another widget in between would give that one's rectangle instead.
ImVec4 LastItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return ImVec4(a.x, a.y, b.x, b.y);
}

// The order is left, top, right, bottom: two corners, not a position and a size.
json RectJson(const ImVec4& r) { return json::array({r.x, r.y, r.z, r.w}); }

// A failed write is logged and the chords in memory stay as they are, so the session goes on with
// the new keymap.
void SaveProfileKeymap() {
  const KeymapSaveResult r = SaveKeymap("");
  if (!r.ok) LogMsg("[Keymap] the keymap was not saved: " + r.error);
}

// Writes the session configuration. The row setting gets into it through the writer registered in
// InstallKeymapWindowConfig.
void SaveConfigNow() {
  std::string error;
  if (!SaveSessionConfig(SessionPlayheadNow(), &error)) LogMsg("[Keymap] the F13-F24 row setting was not saved: " + error);
}

// Built on the first call and kept for the life of the program, so the reference stays valid for
// whoever holds it.
const KeymapEditEffects& Effects() {
  static const KeymapEditEffects fx{SaveProfileKeymap, SaveConfigNow};
  return fx;
}

std::vector<NativeDialogFilter> JsonFilters() { return {{"JSON Files", "*.json"}, {"All Files", "*"}}; }

// Fills in the state without calling ImGui, so it can be used from a dialog's callback when no
// window is being drawn. A second message before the next pass replaces the first.
void ShowBox(const std::string& title, const std::string& text, bool error) {
  g_box = {true, false, title, text, error};
}

// Asks for a file; the work happens in the callback once the dialog is answered. The result is
// judged by both opened and parsed, and the failure text depends on which of them was missing.
void StartImport() {
  NativeDialogRequest r;
  r.name = "Select Keymap File";
  r.kind = NativeDialogKind::Open;
  r.filters = JsonFilters();
  StartNativeDialog(r, [](std::vector<std::string> paths) {
    // No path, or an empty one, ends the import before the chords or the last result are touched.
    if (paths.empty() || paths.front().empty()) return;
    const std::string path = paths.front();
    // A file that does not read leaves the user's chords as they were.
    const ShortcutMap keep = g_shortcuts, keep_alt = g_shortcuts_alt;
    // The second argument asks for a reset first, so the file replaces the current chords and is
    // not mixed into them. That is why the copies are taken beforehand.
    const KeymapLoadResult r = LoadKeymap(path, true);
    g_last_import = {path, r.opened && r.parsed, "", r.entries};
    if (!g_last_import.ok) {
      g_shortcuts = keep;
      g_shortcuts_alt = keep_alt;
      g_last_import.error = r.opened ? "the file is not a keymap (it does not read as JSON)" : "the file cannot be opened";
      ShowBox("Import Failed", "The keymap was not imported from:\n" + path + "\n" + g_last_import.error +
                                   "; your chords are unchanged.",
              true);
      return;
    }
    // The import changed the chords in memory; this write puts them into the profile, where the
    // next start-up reads them.
    SaveProfileKeymap();
  });
}

void StartExport() {
  NativeDialogRequest r;
  r.name = "Save Keymap";
  r.kind = NativeDialogKind::Save;
  r.default_name = "keymap.json";
  r.filters = JsonFilters();
  StartNativeDialog(r, [](std::vector<std::string> paths) {
    if (paths.empty()) return;
    // The path that comes back is the one written, stored and shown in the message, so the user
    // sees where the file really went even if it differs from the one picked.
    const std::string path = KeymapExportPath(paths.front());
    if (path.empty()) return;
    const KeymapSaveResult s = SaveKeymap(path);
    g_last_export = {path, s.ok, s.error, 0};
    if (s.ok)
      ShowBox("Export Complete", "Keymap successfully exported to:\n" + path, false);
    else {
      LogMsg("[Keymap] export failed: " + s.error);
      ShowBox("Export Failed", "The keymap was not exported to:\n" + path + "\n" + s.error, true);
    }
  });
}

// Given to KeymapListRows as the source of a row's chord text. Key 0 means unbound, and an action
// with neither chord gives an empty string.
std::string ShortcutTextOrEmpty(ActionID id) {
  if (g_shortcuts[id].key == 0 && g_shortcuts_alt[id].key == 0) return std::string();
  return GetShortcutString(id);
}

// The first key pressed this frame from Tab to Oem102 (modifiers skipped),
// the digit key when the digit row produced it; 0 when none.
std::int32_t FirstPressedKey(int* mods) {
  const VrKeys::KeyTracker& t = VrKeys::Keys();
  // Keys are tried in the order of their codes, so of two keys pressed in one pass the one with
  // the lower code is taken.
  for (std::int32_t k = VrKeys::Tab; k <= VrKeys::Oem102; ++k) {
    // Modifiers are passed over so that pressing Ctrl on the way to Ctrl+K does not end the
    // recording with Ctrl alone.
    if (VrKeys::IsModifierKey(k) || !t.Pressed(k, false)) continue;
    const std::vector<int> m = t.PressMods(k, false);
    *mods = m.empty() ? 0 : m.front();
    // On a layout whose digit row types accented letters or signs, k can differ from the digit's
    // key. Returning the origin there ties the chord to the digit; for other keys k itself is
    // returned.
    const std::int32_t origin = KeyOrigin(k);
    return VrKeys::IsDigitKey(origin) ? origin : k;
  }
  // The caller's mods is left unwritten here, so it should be set before the call.
  return 0;
}

// Draws one chord button and, while it is the recording one, reads the next key. The row must
// already have been added to g_building.rows, because the rectangle and text go into the last one.
void ChordCell(ActionID id, bool secondary, float width) {
  const Shortcut chord = secondary ? g_shortcuts_alt[id] : g_shortcuts[id];
  // An action has two cells, so the column has to match as well as the id; otherwise both would
  // show as recording.
  const bool recording = g_edit.recording == id && g_edit.recording_secondary == secondary;
  const std::string text = recording ? std::string("Press a key...") : ChordText(chord, CurrentKeyboardLayout(),
                                                                                  InterfaceKeyNames(), UiModifierNames());
  // ImGui displays what stands before the ## and uses the whole string as the ID. The alternate
  // cell of action 12 ends in "##12_alt", which keeps it apart from a primary cell with the same
  // text.
  const std::string label = text + "##" + std::to_string(id) + (secondary ? "_alt" : "_pri");
  if (recording) ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::keymap_recording_bg));
  const bool clicked = ImGui::Button(label.c_str(), ImVec2(width, 0));
  if (recording) ImGui::PopStyleColor();
  DrawnRects::Row& row = g_building.rows.back();
  (secondary ? row.alt : row.pri) = LastItemRect();
  (secondary ? row.alt_text : row.pri_text) = text;
  row.visible = row.visible || ImGui::IsItemVisible();
  // Since g_edit holds one target, a click here takes the recording over from any other cell. A
  // newly clicked cell starts listening for keys on the next pass, as recording was worked out
  // before the click.
  if (clicked) {
    g_edit.recording = id;
    g_edit.recording_secondary = secondary;
    return;
  }
  if (!recording) return;
  // A press outside the cell cancels. ImGui buttons report a click on release, so pressing on
  // another cell ends this recording and releasing there starts the new one.
  if ((ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) &&
      !ImGui::IsItemHovered()) {
    g_edit.recording = kNoAction;
    return;
  }
  int mods = 0;
  const std::int32_t key = FirstPressedKey(&mods);
  // The editing code decides what the key means, including Escape and Backspace, and may leave a
  // conflict in g_edit for DrawConflictPopup.
  if (key != 0) RecordKeyPress(g_edit, key, mods, Effects());
}

// Adds the (!) mark when the primary or the alternate chord has a direct use. It must follow the
// action's name in the same column, because SameLine continues from the last item.
void DrawRawUsesMark(ActionID id) {
  std::vector<std::string> uses = RawUsesOfChord(g_shortcuts[id], id);
  for (std::string& u : RawUsesOfChord(g_shortcuts_alt[id], id)) uses.push_back(std::move(u));
  if (uses.empty()) return;
  ImGui::SameLine();
  ImGui::TextDisabled("(!)");
  if (ImGui::IsItemHovered()) {
    std::string tip = "The player also reads this key directly, outside the table, to:";
    for (const std::string& u : uses) tip += "\n  " + u;
    tip += "\nBoth happen when it is pressed.";
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    SetTooltipInHost("%s", tip.c_str());
  }
}

void DrawListView(float scale) {
  ImGui::TextWrapped(
      "Click on a shortcut button and press a new key to assign it. An action can carry two chords: the second "
      "column is the alternate one, which fires the same action (the in and out points ship with both the bracket "
      "keys and the editorial I and O keys). Press Escape while recording to cancel, Backspace to clear the chord. "
      "A (!) marks a chord the player also reads directly, outside this table.");
  ImGui::InputText("Search", g_search, sizeof g_search);
  g_building.buttons["search"] = LastItemRect();
  ImGui::Separator();
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp;
  // ImGui wants EndTable called just when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("KeymapTable", 3, flags)) return;
  // Keeps the heading row in place while the actions scroll beneath it.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("Shortcut", ImGuiTableColumnFlags_WidthFixed, 150.0f * scale);
  ImGui::TableSetupColumn("Alternate", ImGuiTableColumnFlags_WidthFixed, 150.0f * scale);
  ImGui::TableHeadersRow();
  // Interface level 0 asks KeymapListRows for its essential selection.
  const bool essential = g_ui_level.load() == 0;
  for (ActionID id : KeymapListRows(g_search, essential, ShortcutTextOrEmpty)) {
    // The ID scope follows the action and not the row's position, so a widget keeps its identity
    // when a search moves its row.
    ImGui::PushID(id);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(ActionLabel(id).c_str());
    // Added before the two cells are drawn, because ChordCell writes into rows.back().
    g_building.rows.push_back({id, ImVec4(), ImVec4(), "", "", false});
    DrawRawUsesMark(id);
    ImGui::TableSetColumnIndex(1);
    // A negative width makes ImGui stretch the button across the column.
    ChordCell(id, false, -1.0f);
    ImGui::TableSetColumnIndex(2);
    ChordCell(id, true, -1.0f);
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void DrawConflictPopup(float scale) {
  // The conflict arises deep inside a table cell or another popup, under different pushed IDs.
  // Opening it from the flag here puts OpenPopup and BeginModalPopup in the same scope, without
  // which the popup would not appear.
  if (g_edit.open_conflict_popup) {
    ImGui::OpenPopup("Shortcut Conflict");
    g_edit.open_conflict_popup = false;
  }
  const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
  // Centred when it appears and not afterwards, so the user can drag it aside.
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!BeginModalPopup("Shortcut Conflict", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // A reference into g_edit: the text is drawn before the buttons, which may change the pending
  // conflict.
  const KeymapPendingConflict& p = g_edit.pending;
  ImGui::Text("%s is already assigned to:\n'%s'%s\n\nDo you want to reassign it?", ChordLabel(p.chord).c_str(),
              ActionLabel(p.conflicting).c_str(), p.conflicting_secondary ? " (as its alternate chord)" : "");
  g_building.buttons["conflict_popup"] = ImVec4(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y,
                                                ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                                ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
  ImGui::Separator();
  // Gives the keyboard focus to the next widget, the Reassign button, on the popup's first pass.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Reassign", ImVec2(120 * scale, 0))) {
    ReassignPending(g_edit, Effects());
    ImGui::CloseCurrentPopup();
  }
  g_building.buttons["reassign"] = LastItemRect();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120 * scale, 0))) {
    CancelPending(g_edit);
    ImGui::CloseCurrentPopup();
  }
  g_building.buttons["conflict_cancel"] = LastItemRect();
  ImGui::EndPopup();
}

void DrawMessageBox(float scale) {
  if (g_box.open_request) {
    ImGui::OpenPopup("##keymap_box");
    g_box.open_request = false;
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Stored on each pass that gets here, so closing the box also clears it for the status reply.
  // The popup has a fixed hidden name and no title bar; the changing title is drawn as text
  // inside.
  g_box.shown = BeginModalPopup("##keymap_box", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar);
  if (!g_box.shown) return;
  ImGui::TextUnformatted(g_box.title.c_str());
  ImGui::Separator();
  if (g_box.error)
    ImGui::TextColored(ThemeVec4(ThemeRole::error_text), "%s", g_box.text.c_str());
  else
    ImGui::TextUnformatted(g_box.text.c_str());
  if (ImGui::Button("OK", ImVec2(120 * scale, 0))) ImGui::CloseCurrentPopup();
  g_building.buttons["box_ok"] = LastItemRect();
  ImGui::EndPopup();
}

void DrawAssignPopup(float scale) {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!BeginModalPopup("VK_Assign_Popup", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Built again on each pass from the key last clicked and the ticked modifiers. As the popup is
  // modal, the checkboxes behind it cannot be changed meanwhile.
  Shortcut chord;
  chord.key = g_vk_selected_key;
  chord.ctrl = g_vk_ctrl;
  chord.shift = g_vk_shift;
  chord.alt = g_vk_alt;
  ImGui::Text("Assign Action to: %s", ChordLabel(chord).c_str());
  ImGui::Separator();
  ImGui::BeginChild("ActionList", ImVec2(420 * scale, 300 * scale), true);
  bool done = false;
  // The first round lists actions without a primary chord, the second those with one. The primary
  // alone decides: an action holding just an alternate chord appears among the unbound.
  for (int bound = 0; bound < 2 && !done; ++bound) {
    if (bound == 1) ImGui::Separator();
    ImGui::TextDisabled(bound == 0 ? "--- Unbound Actions ---" : "--- Bound Actions (Reassign) ---");
    for (ActionID id = 0; id < kActionCount && !done; ++id) {
      if ((g_shortcuts[id].key != 0) != (bound == 1)) continue;
      std::string text = ActionLabel(id);
      if (bound == 1) text += " (was " + GetShortcutString(id) + ")";
      text += "##assign" + std::to_string(id);
      if (ImGui::Selectable(text.c_str())) {
        // The false chooses the primary chord. Setting done stops both loops, so one pass makes at
        // most one assignment.
        AssignChord(g_edit, id, false, chord, Effects());
        done = true;
      }
      // The list scrolls, so rectangles are kept for entries in view; the others would point
      // outside the popup.
      if (ImGui::IsItemVisible()) g_building.buttons["assign_" + std::to_string(id)] = LastItemRect();
    }
  }
  ImGui::EndChild();
  if (done) ImGui::CloseCurrentPopup();
  if (ImGui::Button("Cancel", ImVec2(120 * scale, 0))) ImGui::CloseCurrentPopup();
  g_building.buttons["assign_cancel"] = LastItemRect();
  ImGui::SameLine();
  if (ImGui::Button("Unbind Key", ImVec2(120 * scale, 0))) {
    UnbindChordEverywhere(chord, Effects());
    ImGui::CloseCurrentPopup();
  }
  g_building.buttons["assign_unbind"] = LastItemRect();
  g_building.assign_chord = ChordLabel(chord);
  ImGui::EndPopup();
}

void DrawVisualKeyboardTab(float scale) {
  // Scrolls sideways because the drawn keys have a smallest size, below which the keyboard no
  // longer shrinks to the window.
  ImGui::BeginChild("VK_Scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::TextWrapped(
      "Your keyboard, as your layout prints it. Tick the modifiers (or click a modifier key), then click a key to "
      "give it an action. A key in color already does something with those modifiers: hover it to see what.");
  const ModifierNames& names = UiModifierNames();
  ImGui::Checkbox(names.ctrl, &g_vk_ctrl);
  ImGui::SameLine();
  ImGui::Checkbox(names.shift, &g_vk_shift);
  ImGui::SameLine();
  ImGui::Checkbox(names.alt, &g_vk_alt);
  ImGui::SameLine(0, 24 * scale);
  // A local copy of the row's effective state. A click is turned back into a setting by
  // ExtendedFRowSettingFor, which also weighs the rest of g_edit.
  bool shown = ExtendedFRowShown(g_edit);
  // The literal is split after \x93 because F, 2 and 4 are hexadecimal digits and would otherwise
  // be read as part of the escape.
  if (ImGui::Checkbox("Show F13\xE2\x80\x93" "F24", &shown)) {
    g_edit.extended_f_row = ExtendedFRowSettingFor(g_edit, shown);
    SaveConfigNow();
  }
  g_building.buttons["show_f13_f24"] = LastItemRect();
  if (ImGui::IsItemHovered())
    SetTooltipInHost(
        "The row of ExpressKeys, Stream Decks and macro pads. It shows by itself when a chord is on one of its keys; "
        "tick or clear the box to choose.");
  ImGui::Separator();
  VisualKeyboardInputs in;
  in.iso = LayoutIsIso(CurrentKeyboardLayout());
  in.function_row = ExtendedFRowShown(g_edit);
  // Pointers, so that clicking Ctrl, Shift or Alt on the drawn keyboard flips the same flags as
  // the checkboxes.
  in.ctrl = &g_vk_ctrl;
  in.shift = &g_vk_shift;
  in.alt = &g_vk_alt;
  in.scale = scale;
  const VisualKeyboardIntent intent = DrawVisualKeyboard(in, &g_building.keys);
  // Zero means that no assignable key was clicked in this pass. The popup is opened inside the
  // VK_Scroll child, where DrawAssignPopup also begins it, so their IDs agree.
  if (intent.assign_key != 0) {
    g_vk_selected_key = intent.assign_key;
    ImGui::OpenPopup("VK_Assign_Popup");
  }
  DrawAssignPopup(scale);
  ImGui::EndChild();
}

}  // namespace

void OpenKeymapWindow() { g_show_keymap_window = true; }
bool KeymapWindowShown() { return g_show_keymap_window; }
ActionID KeymapRecordingAction() { return g_edit.recording; }

// One pass of the window. The snapshot is replaced even when the window is hidden or collapsed, so
// old rectangles are not reported as still on screen.
void RenderKeymapWindow() {
  g_building = DrawnRects{};
  g_building.frame = ImGui::GetFrameCount();
  if (!g_show_keymap_window) {
    g_edit.recording = kNoAction;
    g_was_shown = false;
    g_drawn = g_building;
    return;
  }
  const float scale = g_dpi_scale.load();
  if (!g_was_shown)
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  g_was_shown = true;
  // Applies when ImGui has no size remembered for this window; otherwise the user's own size
  // stands.
  ImGui::SetNextWindowSize(ImVec2(940 * scale, 620 * scale), ImGuiCond_FirstUseEver);
  // Begin returns false when the window is collapsed, for instance. End has to be called either
  // way, so it stands outside the if.
  const bool open =
      ImGui::Begin("Keyboard Mapping", &g_show_keymap_window, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (open) {
    g_building.window = ImVec4(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y,
                               ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                               ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
    {
      // Where Dear ImGui puts the title bar's close button.
      const ImGuiStyle& style = ImGui::GetStyle();
      const float fs = ImGui::GetFontSize();
      const float x = g_building.window.z - style.FramePadding.x - fs;
      g_building.buttons["close"] =
          ImVec4(x, g_building.window.y, x + fs + 2 * style.FramePadding.x, g_building.window.y + fs + 2 * style.FramePadding.y);
    }
    if (ImGui::Button("Import Keymap...")) StartImport();
    g_building.buttons["import"] = LastItemRect();
    ImGui::SameLine();
    if (ImGui::Button("Export Keymap...")) StartExport();
    g_building.buttons["export"] = LastItemRect();
    // Starts 150 scaled units before the right edge; with the button 130 wide, 20 are left as a
    // margin.
    ImGui::SameLine(ImGui::GetWindowWidth() - 150 * scale);
    if (ImGui::Button("Reset to Defaults", ImVec2(130 * scale, 0))) {
      // Stopped first, so that the next key press does not land in a cell that was waiting before
      // the reset.
      g_edit.recording = kNoAction;
      ResetKeymap();
      SaveProfileKeymap();
    }
    g_building.buttons["reset"] = LastItemRect();
    const KeyboardLayout& layout = CurrentKeyboardLayout();
    ImGui::TextDisabled("Keys shown for your keyboard layout: %s (%s, %s)", layout.name.c_str(), layout.source.c_str(),
                        LayoutIsIso(layout) ? "ISO" : "ANSI");
    ImGui::Separator();
    if (ImGui::BeginTabBar("KeymapTabs")) {
      // BeginTabItem returns true for the selected tab, so a pass fills either the rows or the
      // keys of the snapshot.
      if (ImGui::BeginTabItem("List View")) {
        g_building.tab = "list";
        DrawListView(scale);
        ImGui::EndTabItem();
      }
      g_building.buttons["tab_list"] = LastItemRect();
      if (ImGui::BeginTabItem("Visual Keyboard")) {
        g_building.tab = "keyboard";
        DrawVisualKeyboardTab(scale);
        ImGui::EndTabItem();
      }
      g_building.buttons["tab_keyboard"] = LastItemRect();
      ImGui::EndTabBar();
    }
    // Drawn after the tabs, at window level, so that these popups work whichever tab is selected.
    DrawConflictPopup(scale);
    DrawMessageBox(scale);
  }
  ImGui::End();
  // The close button, or any frame it is not shown, ends a recording.
  if (!g_show_keymap_window) g_edit.recording = kNoAction;
  g_drawn = g_building;
}

void InstallKeymapWindowConfig() {
  const json& doc = SessionConfigAtStart();
  const auto it = doc.find("keymap_f13_f24_row");
  // The type is checked because get<std::string> throws on any other JSON type. A missing or
  // non-string value gives 0.
  g_edit.extended_f_row = it != doc.end() && it->is_string() ? ExtendedFRowFromText(it->get<std::string>()) : 0;
  // The writer reads g_edit when the configuration is saved, so it picks up later changes of the
  // setting.
  RegisterSessionConfigWriter("keymap_window", [](json& d, std::int32_t) {
    d["keymap_f13_f24_row"] = ExtendedFRowText(g_edit.extended_f_row);
  });
}

// Mixes two sources: the editing state, flags and messages as they are now, and the rectangles,
// tab, rows and keys of the last finished pass. Nothing is drawn or changed here.
json KeymapWindowStatusJson() {
  json b;
  b["shown"] = g_show_keymap_window;
  b["frame"] = g_drawn.frame;
  b["recording"] = g_edit.recording == kNoAction ? json(nullptr) : json(g_edit.recording);
  // Has meaning while "recording" is not null; the column of the last recording may linger here
  // afterwards.
  b["recording_secondary"] = g_edit.recording_secondary;
  b["search"] = std::string(g_search);
  b["tab"] = g_drawn.tab;
  b["extended_f_row"] = ExtendedFRowText(g_edit.extended_f_row);
  b["extended_f_row_shown"] = ExtendedFRowShown(g_edit);
  b["modifiers"] = {{"ctrl", g_vk_ctrl}, {"shift", g_vk_shift}, {"alt", g_vk_alt}};
  const KeymapPendingConflict& p = g_edit.pending;
  b["pending"] = p.target == kNoAction
                     ? json(nullptr)
                     : json{{"target", p.target},
                            {"target_secondary", p.target_secondary},
                            {"chord", ChordLabel(p.chord)},
                            {"conflicting", p.conflicting},
                            {"conflicting_label", ActionLabel(p.conflicting)},
                            {"conflicting_secondary", p.conflicting_secondary}};
  b["message_box"] = g_box.shown || g_box.open_request
                         ? json{{"title", g_box.title}, {"text", g_box.text}, {"error", g_box.error}}
                         : json(nullptr);
  b["last_export"] = g_last_export.path.empty()
                         ? json(nullptr)
                         : json{{"path", g_last_export.path}, {"ok", g_last_export.ok}, {"error", g_last_export.error}};
  b["last_import"] = g_last_import.path.empty()
                         ? json(nullptr)
                         : json{{"path", g_last_import.path}, {"ok", g_last_import.ok}, {"error", g_last_import.error},
                                {"entries", g_last_import.count}};
  json rects = json::object();
  // A hidden or collapsed window leaves the rectangle at zero, and the entry is then omitted.
  if (g_drawn.window.z > g_drawn.window.x) rects["window"] = RectJson(g_drawn.window);
  for (const auto& [name, r] : g_drawn.buttons) rects[name] = RectJson(r);
  b["rects"] = rects;
  json rows = json::array();
  // Empty unless the last pass drew the list tab.
  for (const DrawnRects::Row& r : g_drawn.rows)
    rows.push_back({{"id", r.id},
                    {"label", ActionLabel(r.id)},
                    {"primary", r.pri_text},
                    {"alternate", r.alt_text},
                    {"primary_rect", RectJson(r.pri)},
                    {"alternate_rect", RectJson(r.alt)},
                    {"visible", r.visible}});
  b["rows"] = rows;
  json keys = json::array();
  for (const VisualKeyDrawn& k : g_drawn.keys)
    keys.push_back({{"key", VrKeys::KeyName(k.key)}, {"rect", RectJson(ImVec4(k.x0, k.y0, k.x1, k.y1))},
                    {"assigned", k.assigned}});
  b["keys"] = keys;
  b["assign_popup"] = g_drawn.assign_chord.empty() ? json(nullptr) : json(g_drawn.assign_chord);
  return b;
}
