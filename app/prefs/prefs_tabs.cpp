// The classic theme's Preferences: one compact dialog of stock controls on
// six tabs, with no search, cards or highlights. It edits the same values
// and reports through the same output as the sidebar layout.
#include "app/prefs/prefs_tabs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/text.h"
#include "app/prefs/prefs_search.h"
#include "app/prefs/prefs_settings.h"
#include "app/prefs/prefs_watermark.h"
#include "color/builtin_spaces.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

namespace {

// The index is the inverse of check_for_updates: 0 stands for true and 1 for false, so a new order
// here needs the two conversions in TabGeneral changed with it.
const char* const kUpdatesChoices[] = {"Ask", "Never"};
// Entry i labels info_bar.slots[i], so the order must follow that array. The same text serves as
// the ImGui ID of the field and as its key in the status reply, so the names must stay distinct.
const char* const kSlotNames[6] = {"Top Left", "Top Center", "Top Right", "Bottom Left", "Bottom Center", "Bottom Right"};
// The index picks the case in the switch of DrawPreferencesTabs, so a tab moved here must be moved
// there too. The names are also the keys under which the status reply lists the tab rectangles.
const char* const kTabNames[6] = {"General", "Color", "Watermark", "Notifications", "Info Bar & Burn-in",
                                  "Cache & Performance"};

// What the dialog drew on its last frame, for the status reply only.
struct TabsLast {
  // Minus one means no frame has been completed yet; PreferencesTabsStatusJson tests for it before
  // it compares frame numbers.
  int frame = -1;
  std::string tab;
  json window = json::array();
  json tabs = json::object();
  json controls = json::object();
};
// A frame is gathered in g_now and moved to g_last only once the whole window has been drawn, so a
// status request never reads a half-filled frame.
TabsLast g_last;
TabsLast g_now;

// Gives left, top, right and bottom in screen coordinates. It describes whichever item ImGui
// handled last, so it has to be called before another item is submitted.
json LastRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return json::array({a.x, a.y, b.x, b.y});
}

// Records the last item under its shown label (the part before "##").
void Record(const char* label) { g_now.controls[PrefsVisibleLabel(label)] = LastRect(); }

void Section(const char* title) {
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::TextDisabled("%s", title);
  ImGui::Separator();
}

// Copies as much as fits and always ends the text with a zero: with a size of 8 and ten
// characters, seven are copied and the zero goes to index 7. The size must be at least 1, since
// size - 1 would wrap around for 0.
void CopyInto(char* buffer, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Belongs to the item submitted just before the call. Disabled items count as hovered here, so the
// locked Updates choice can still explain itself. The text goes through "%s", so a percent sign in
// it is printed as it stands.
void Tooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Returns true only in the frame in which the user flips the box; the value itself is written
// straight through the pointer. The label must be unique among the controls drawn together, as it
// is both the ImGui ID and, up to "##", the status key.
bool Check(const char* label, bool* value, const char* tooltip = nullptr) {
  const bool changed = ImGui::Checkbox(label, value);
  if (tooltip) Tooltip(tooltip);
  Record(label);
  return changed;
}

// Any value without a case of its own, 0 included, reads as "Classic". The results are string
// literals, so callers may keep the pointers.
const char* ThemeName(ThemeMode m) {
  switch (static_cast<int>(m)) {
    case 1: return "Dark";
    case 2: return "Light";
    case 3: return "System";
    case 4: return "Neon";
    default: return "Classic";
  }
}

// Edits v in place and returns whether a value was changed in this frame. The file browser is only
// requested, through out, and does not count as a change.
bool TabGeneral(PrefsViewState& view, PrefsValues& v, const PrefsModel& m, PrefsOutput& out, float s) {
  bool changed = false;
  Section("Startup Behavior");
  {
    static const char* const kStartup[] = {"Offer to reopen (default)", "Start empty"};
    // The stored values are not the list's indices: 2 is shown as index 1, and everything else as
    // index 0. A stored 1 therefore appears as the first choice and stays 1 until the user picks
    // something, when it becomes 0 or 2.
    int shown = v.startup_behavior == 2 ? 1 : 0;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::Combo("##startup", &shown, kStartup, 2)) {
      v.startup_behavior = shown == 1 ? 2 : 0;
      changed = true;
    }
    // The combo's own label is hidden behind "##", so the visible heading is passed here to give
    // the status reply a readable key.
    Record("Startup Behavior");
  }
  // The call has to stand on the right of |=, here and in the lines like it: a short-circuiting
  // "changed || Check(...)" would leave the box undrawn in the frame in which an earlier control
  // changed.
  changed |= Check("Open files in the running player", &v.open_in_running_player,
                   "A file opened from the Explorer (double-click, Open with) while the player is open goes to\n"
                   "this player instead of opening a second one. Off: each file opens its own player.");
  {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Updates");
    ImGui::SameLine();
    // A note in the model locks the choice. The combo still shows the stored value, which is left
    // as it is, and the note is printed below to give the reason. Being constant, the flag also
    // keeps BeginDisabled and EndDisabled paired.
    const bool forced = !m.update_forced_off_note.empty();
    int choice = v.check_for_updates ? 0 : 1;
    ImGui::SetNextItemWidth(3.0f * ImGui::CalcTextSize("Never").x);
    if (forced) ImGui::BeginDisabled();
    if (ImGui::Combo("##updates_choice", &choice, kUpdatesChoices, 2)) {
      v.check_for_updates = choice == 0;
      changed = true;
    }
    if (forced) ImGui::EndDisabled();
    Tooltip("Ask: at start the player reads, in the background, which version is the latest on the Vestrel Review\n"
            "download site and offers a newer one in a banner. Nothing is downloaded or installed without\n"
            "a click, never during a review. Never: no check. Takes effect at the next start.");
    Record("Updates");
    if (forced) ImGui::TextDisabled("%s", m.update_forced_off_note.c_str());
  }

  Section("Playback Options");
  changed |= Check("Resume playback from previous position", &v.resume_playback_by_default);
  changed |= Check("Start playback when a file is opened", &v.start_playback_on_open,
                   "A file opened from the Explorer (a double-click, Open with) plays at once. Untick it to have it\n"
                   "open paused on its first frame.");
  changed |= Check("Real-Time Playback (Drop Frames)", &v.realtime_playback);
  changed |= Check("VSync (no tearing on fast camera moves)", &v.vsync_enabled,
                   "Waits for the monitor's refresh before showing a frame. Off, fast pans show a sweep\n"
                   "across the picture (tearing). Leave it on unless you are measuring raw decode speed.");

  Section("Flash (SWF)");
  {
    // The text field needs a buffer of its own, refilled only when the value differs from the one
    // last shown. That brings in a path set from elsewhere without overwriting the buffer on every
    // frame while the user types.
    if (v.ruffle_exporter_path != view.ruffle_path_shown) {
      CopyInto(view.ruffle_path_edit, sizeof(view.ruffle_path_edit), v.ruffle_exporter_path);
      view.ruffle_path_shown = v.ruffle_exporter_path;
    }
    // A negative width ends the field that far before the right edge, which leaves 140 scaled
    // pixels for its label and the Browse button.
    ImGui::SetNextItemWidth(-140.0f * s);
    if (ImGui::InputText("Ruffle exporter", view.ruffle_path_edit, sizeof(view.ruffle_path_edit))) {
      v.ruffle_exporter_path = view.ruffle_path_edit;
      // Marks the typed text as already shown, so the comparison above finds nothing to copy on
      // the next frame.
      view.ruffle_path_shown = v.ruffle_exporter_path;
      changed = true;
    }
    Record("Ruffle exporter");
    ImGui::SameLine();
    // Only raises a request for the caller. A path chosen that way has to arrive in
    // v.ruffle_exporter_path, from where the comparison above takes it into the field.
    if (ImGui::Button("Browse...##ruffle")) out.browse_ruffle = true;
    if (!m.ruffle_exporter_found.empty()) {
      ImGui::TextDisabled("Using %s", m.ruffle_exporter_found.c_str());
    } else {
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::warning_text));
      ImGui::TextWrapped(
          "Not found: vector Flash files cannot be rendered. Video SWFs still play. Get the exporter from "
          "Ruffle's page, https://ruffle.rs");
      ImGui::PopStyleColor();
    }
  }

  Section("Defaults & UI");
  {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Default Start Frame:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    // The edit runs on a copy so that only a clamped number is stored: typing -5 stores 0, and
    // 20000000 stores 10000000.
    int start = v.default_start_number;
    if (ImGui::InputInt("##default_start_frame", &start, 1, 100)) {
      v.default_start_number = std::clamp(start, 0, 10000000);
      changed = true;
    }
    Tooltip("The first frame number of a movie, or of a sequence whose files carry no number (1001 by default). A "
            "sequence's own numbers, and a start typed on a shot's ruler, come first.");
    Record("Default Start Frame");

    ImGui::AlignTextToFramePadding();
    ImGui::Text("%s:", "Frame rate for image sequences without one");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    // A copy again, so that the raw number never reaches the settings without passing
    // SequenceFpsClamped. The two zero steps leave out ImGui's plus and minus buttons.
    float fps = v.sequence_default_fps;
    if (ImGui::InputFloat("##sequence_default_fps", &fps, 0.0f, 0.0f, "%.3f")) {
      v.sequence_default_fps = PrefsDetail::SequenceFpsClamped(fps);
      changed = true;
    }
    Tooltip("The frame rate a JPEG, PNG, TIFF, EXR or DPX sequence takes when it is added. A movie keeps its own. "
            "Shots\nalready in the playlist keep theirs; edit a shot's rate in the transport bar.");
    Record("Frame rate for image sequences without one");
  }
  changed |= Check("Auto-Detect Sequence", &v.auto_detect_sequence,
                   "Ticked: a numbered image you add (dropped, opened, or given to the player) brings in its whole\n"
                   "sequence as one shot.\nUnticked: every image you add is a shot of its own, one frame long.\n"
                   "The shots already in the playlist keep what they were added as.");
  {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%s:", "Still duration when playing a playlist");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    // The index is the number of seconds, with 0 for Off. Clamping touches only the copy: a stored
    // 30 is shown as "10 s" and stays 30 until the user picks an entry.
    int still = std::clamp<int>(v.still_seconds, 0, 10);
    if (ImGui::Combo("##still_seconds", &still, StillsLogic::kStillSecondsChoices, 11)) {
      v.still_seconds = still;
      changed = true;
    }
    Tooltip("How long Play shows a still (a picture of one frame) before the next shot, with Play All on. Off: Play "
            "stays on the still; with Play All, Off goes on to the next shot at once, as before.");
    Record("Still duration when playing a playlist");
  }
  changed |= Check("Show panel edge hover indicators", &v.show_hover_indicators);
  {
    // The built-in names are fallbacks that the model's list replaces one by one. A list with a
    // single name changes only the first entry, and names past the third are ignored, so the combo
    // has three valid pointers in every case.
    const char* modes[3] = {"Always", "On interaction", "Never"};
    for (std::size_t i = 0; i < 3 && i < m.ab_label_mode_names.size(); ++i) modes[i] = m.ab_label_mode_names[i].c_str();
    int mode = std::clamp<int>(v.ab_label_mode, 0, 2);
    ImGui::SetNextItemWidth(160.0f * s);
    if (ImGui::Combo("A/B labels", &mode, modes, 3)) {
      v.ab_label_mode = mode;
      changed = true;
    }
    Tooltip("The \"A\" and \"B\" letters over the picture in an A/B comparison.\nOn interaction: while you drag, turn "
            "or hover the wipe, and when the\nview or a version changes, then they fade out after 1.5 s.\nAlways: on "
            "the picture for as long as A/B is on. Never: not drawn.");
    Record("A/B labels");
  }
  changed |= Check("Show the clip name beside the A/B labels", &v.ab_label_show_clip_name,
                   "In an A/B comparison the viewport marks each side with its letter,\n\"A\" or \"B\". With this on, "
                   "the clip's name follows the letter.\nThe labels are the player's own: never in the stream to "
                   "remote guests.");
  {
    // The text is rebuilt on each frame with the current shortcuts. snprintf cuts it at 511
    // characters if the key names are very long, and the buffer has to live until Check has used
    // it.
    char tip[512];
    std::snprintf(tip, sizeof(tip),
                  "While paused in an A/B comparison, the frame under the playhead of the\nprevious and the next "
                  "version of B's shot is read ahead, so the version\nkeys (%s / %s) show the new version at once. It "
                  "takes at most a tenth\nof the RAM budget, shared with the other layers of an EXR.",
                  m.prev_version_b_keys.c_str(), m.next_version_b_keys.c_str());
    changed |= Check("Pre-load B's previous and next versions", &v.preload_b_versions, tip);
  }
  {
    // Both help texts name shortcuts taken from the model, so they are built anew each frame
    // instead of being fixed literals. The strings own the characters that Check is given.
    const std::string hint = AutoHidePanelsHint(m);
    changed |= Check("Auto-Hide Panels (Fullscreen)", &v.auto_hide_panels, hint.c_str());
    const std::string help = DoubleClickFullscreenHelp(m.fullscreen_keys);
    changed |= Check("Double-click on the picture: fullscreen", &v.double_click_fullscreen, help.c_str());
  }
  changed |= Check("Bilinear Image Filtering (Smooth)", &v.bilinear_filtering);

  Section("Scaling");
  {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Global UI Scale:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150.0f);
    // The slider writes straight into the value while it is dragged. The widths in this dialog
    // follow the model's scale instead, which DrawPreferencesTabs reads once at the start of the
    // frame.
    if (ImGui::SliderFloat("##ui_scale", &v.dpi_scale, 1.0f, 4.0f, "%.2fx")) changed = true;
    Record("Global UI Scale");
    ImGui::SameLine();
    if (ImGui::Button("Reset##ui_scale")) {
      v.dpi_scale = 1.0f;
      changed = true;
    }
    ImGui::TextDisabled("(Requires restart to apply correctly to all fonts)");
  }

  Section("Appearance");
  {
    std::vector<const char*> names;
    // The appearance setting is a position in ThemeModesSelectable, not a ThemeMode value, so the
    // names are collected in that same order. Storing the enum value here would select a different
    // entry whenever the two numberings differ.
    for (ThemeMode mode : ThemeModesSelectable()) names.push_back(ThemeName(mode));
    // The empty case is handled apart because the upper bound would be -1, and std::clamp must not
    // be given a lower bound above its upper one.
    int shown = names.empty() ? 0 : std::clamp<int>(v.appearance, 0, static_cast<int>(names.size()) - 1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::Combo("##appearance", &shown, names.data(), static_cast<int>(names.size()))) {
      v.appearance = shown;
      changed = true;
    }
    Record("Appearance");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Interface");
    ImGui::SameLine();
    static const char* const kLevels[] = {"Essential", "Complete"};
    // Index 0 is Essential, so the flag is inverted on the way in and compared with 0 on the way
    // out. Unlike the other controls, this one leaves the changed flag alone.
    int level = v.ui_level_essential ? 0 : 1;
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The level's own setter keeps it in the configuration.
    if (ImGui::Combo("##ui_level", &level, kLevels, 2)) v.ui_level_essential = level == 0;
    Record("Interface");
  }

  Section("Identity");
  changed |= DrawProfileIdentityLineOneRow(view, v, m, s);
  return changed;
}

bool TabColor(PrefsValues& v) {
  bool changed = false;
  Section("Default Input Color Space");
  ImGui::TextWrapped(
      "Used when a clip carries no color space of its own. A clip that states one -- camera RAW, or an EXR with an "
      "OCIO name -- always wins, and a space you pick by hand is remembered per clip.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const std::vector<const char*>& labels = InputSpaceLabels();
  const int count = static_cast<int>(labels.size());
  // The setting is an index into InputSpaceLabels, so reordering that list changes what a stored
  // number means. With no labels the upper bound becomes max(0, -1) = 0, which keeps the clamp
  // valid. An index past the end shows the last label and is replaced only by a pick.
  int scene = std::clamp<int>(v.default_space_scene_linear, 0, std::max(0, count - 1));
  ImGui::SetNextItemWidth(240.0f);
  if (ImGui::Combo("Scene-linear sources", &scene, labels.data(), count)) {
    v.default_space_scene_linear = scene;
    changed = true;
  }
  // Must come before the "(?)" mark: afterwards the last item is the mark, and the status would
  // hold its rectangle instead of the combo's. The tooltip that follows belongs to the mark for
  // the same reason.
  Record("Scene-linear sources");
  ImGui::SameLine();
  ImGui::TextDisabled("(?)");
  Tooltip("EXR and HDR. Set this to Linear ACEScg if your\npipeline is ACES; leave it on Linear sRGB / Rec.709\notherwise.");
  int display = std::clamp<int>(v.default_space_display, 0, std::max(0, count - 1));
  ImGui::SetNextItemWidth(240.0f);
  if (ImGui::Combo("Everything else", &display, labels.data(), count)) {
    v.default_space_display = display;
    changed = true;
  }
  Record("Everything else");
  ImGui::SameLine();
  ImGui::TextDisabled("(?)");
  Tooltip("JPEG, PNG, TIFF, DPX and ordinary video. These are\ndisplay-referred, not scene-linear -- treating them\nas "
          "linear crushes the picture.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::TextDisabled("Takes effect the next time a clip is loaded.");
  return changed;
}

bool TabNotifications(PrefsValues& v, PrefsOutput& out) {
  bool changed = false;
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::TextUnformatted("Review Session Notifications");
  ImGui::Separator();
  changed |= Check("Notifications", &v.enable_chat_notifications,
                   "On: the toasts, the notices over the viewer, the Finish review banner and the RAM fit suggestion\n"
                   "show. Off: none of them. Errors that block, questions, the notes' Undo and the update banner "
                   "stay.\nA notice you dismiss stays dismissed; \"Reset dismissed notices\" shows them again.");
  // A request to the caller, not a setting, so the changed flag stays as it is.
  if (ImGui::Button("Reset Dismissed Notices")) out.reset_dismissed_notices = true;
  Record("Reset Dismissed Notices");
  // The boxes for single events are hidden while the main switch is off, but their values are kept
  // and reappear with it. The test follows the switch, so the list opens or closes in the same
  // frame as the click.
  if (v.enable_chat_notifications) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::TextDisabled("Select Events to Notify:");
    ImGui::Indent(15.0f);
    changed |= Check("Chat Messages", &v.notify_chat_messages);
    changed |= Check("Hand Raises", &v.notify_hand_raises);
    changed |= Check("User Connections & Presence", &v.notify_presence);
    changed |= Check("Pilot Changes", &v.notify_driver_changes);
    changed |= Check("Emoji Reactions", &v.notify_reactions);
    ImGui::Unindent(15.0f);
  }
  return changed;
}

bool TabInfoBar(PrefsViewState& view, PrefsValues& v, const PrefsModel& m, float s) {
  bool changed = false;
  Section("Info Bar Under the Image");
  changed |= Check("Show the info bar under the image", &v.info_bar_enabled);
  ImGui::TextDisabled("The same layout is burned into exports when \"Burn-in\" is checked in the Export window.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  for (int i = 0; i < 6; ++i) {
    // Each slot has its own buffer and its own copy of the text last shown, so a layout replaced
    // from outside reloads only the fields that differ. Typing updates both sides and so triggers
    // no reload.
    if (v.info_bar.slots[i] != view.info_slot_shown[i]) {
      CopyInto(view.info_slot_edit[i].data(), view.info_slot_edit[i].size(), v.info_bar.slots[i]);
      view.info_slot_shown[i] = v.info_bar.slots[i];
    }
    ImGui::SetNextItemWidth(-140.0f * s);
    if (ImGui::InputText(kSlotNames[i], view.info_slot_edit[i].data(), view.info_slot_edit[i].size())) {
      v.info_bar.slots[i] = view.info_slot_edit[i].data();
      view.info_slot_shown[i] = v.info_bar.slots[i];
      changed = true;
    }
    Record(kSlotNames[i]);
  }
  ImGui::SetNextItemWidth(200.0f * s);
  if (ImGui::SliderFloat("Text size", &v.info_bar.scale, 0.5f, 2.5f, "%.2fx")) changed = true;
  Record("Text size");
  changed |= Check("Dark band behind the text", &v.info_bar.background);
  // The two buttons present one flag from opposite sides, so exactly one is marked. The second
  // reads the flag after the first may have cleared it, and both agree within the frame.
  if (ImGui::RadioButton("Under the image", !v.info_bar_on_top)) {
    v.info_bar_on_top = false;
    changed = true;
  }
  Record("Under the image");
  ImGui::SameLine();
  if (ImGui::RadioButton("Above the image", v.info_bar_on_top)) {
    v.info_bar_on_top = true;
    changed = true;
  }
  Record("Above the image");
  ImGui::TextDisabled("In A/B the bar describes the editing track (Track A / Track B in the Inspector).");
  // Restores the slot texts, the text size and the band, but not whether the bar is shown or on
  // which side. The edit buffers are not touched here: on the next frame the comparison in the
  // loop above sees the new slot texts and reloads them.
  if (ImGui::Button("Reset to the Dailies Layout")) {
    v.info_bar.slots = m.factory.info_bar.slots;
    v.info_bar.scale = m.factory.info_bar.scale;
    v.info_bar.background = m.factory.info_bar.background;
    changed = true;
  }
  Record("Reset to the Dailies Layout");
  Section("Tokens");
  std::string tokens;
  // Wraps each name in braces with two blanks after it: the names "frame" and "notes" would give
  // "{frame}  {notes}  ". The blanks also let the line wrap between tokens.
  for (const std::string& name : m.burn_in_token_names) tokens += "{" + name + "}  ";
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f * s);
  ImGui::TextDisabled("%s", tokens.c_str());
  ImGui::TextDisabled(
      "{frame} follows the timeline's numbering (start-frame offset); {source_frame} is the 0-based index; "
      "{file_number} is the number written in a sequence file name; {timecode} is HH:MM:SS:FF at the clip's rate; "
      "{notes} is the first line of the review notes.");
  ImGui::PopTextWrapPos();
  return changed;
}

// Divides by 2^30, so 3221225472 bytes read as 3.00, although the labels say GB. The limits in
// UsageBar use the same unit.
double Gib(double bytes) { return bytes / double(1ull << 30); }

void UsageBar(double used, double limit_gb, float s) {
  const double fraction = limit_gb < 2.0 ? used : used / (limit_gb * double(1ull << 30));
  // Usage can exceed a limit that was just lowered: 12 against 8 gives 1.5, which is drawn as a
  // full bar. The empty overlay text suppresses the percentage ImGui would otherwise print.
  ImGui::ProgressBar(static_cast<float>(std::clamp(fraction, 0.0, 1.0)), ImVec2(-FLT_MIN, 14.0f * s), "");
}

bool TabCache(PrefsViewState& view, PrefsValues& v, const PrefsModel& m, PrefsOutput& out, float s) {
  bool changed = false;
  Section("RAM Cache (L1)");
  ImGui::Text("RAM Cache Usage: %.2f GB / %d GB", Gib(double(m.ram_cache_bytes)), v.ram_limit_gb);
  UsageBar(double(m.ram_cache_bytes), double(v.ram_limit_gb), s);
  ImGui::Text("Recycled Buffer Pool: %.2f GB / %.2f GB", Gib(double(m.pool_idle_bytes)), Gib(double(m.pool_idle_cap_bytes)));
  Tooltip("Idle pixel buffers kept warm for reuse. Bounded automatically\nas a fraction of the RAM Cache limit above.");
  ImGui::AlignTextToFramePadding();
  ImGui::Text("RAM Limit (GB, %d GB available):", m.available_ram_gb);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200.0f);
  int gb = v.ram_limit_gb;
  // The upper end is at least 1, so the range stays valid even if the model reports no available
  // memory. AlwaysClamp also holds numbers typed into the slider to that range.
  if (ImGui::SliderInt("##ram_limit", &gb, 1, std::max(1, m.available_ram_gb), "%d GB", ImGuiSliderFlags_AlwaysClamp)) {
    v.ram_limit_gb = gb;
    changed = true;
  }
  Record("RAM Limit");
  // Applies whether or not the slider was moved, so a limit carried over from a machine with more
  // memory is lowered as soon as this tab is drawn: 64 with 32 available becomes 32.
  if (v.ram_limit_gb > m.available_ram_gb) v.ram_limit_gb = std::max(1, m.available_ram_gb);
  changed |= Check("Preload Media to RAM (Ultra-smooth Reverse & Scrub)", &v.preload_all_to_ram,
                   "Continuously loads the entire video or image sequence into RAM.\nEnables smooth reverse playback, "
                   "real-time FPS scrubbing and zero latency.");

  Section("When Decoding Is Too Slow");
  {
    static const char* const kSlow[] = {"Auto (lower the proxy tier, and say so)", "Off (warn only)"};
    int shown = v.slow_decode_tier_auto ? 0 : 1;
    ImGui::SetNextItemWidth(300.0f * s);
    if (ImGui::Combo("##slow_decode_tier", &shown, kSlow, 2)) {
      v.slow_decode_tier_auto = shown == 0;
      changed = true;
    }
    Tooltip("When a clip decodes slower than its frame rate (more than 1/fps per frame),\nAuto takes a Smart RAM-Fit "
            "clip one proxy tier lower (down to 1/8), says so in a\nnotification and in the Cache & Performance tab, "
            "and goes back up when decoding\nis fast enough again. A lower tier that is not at least 25% faster is "
            "undone.\nA tier you fixed yourself is never changed. Off (the default): frames are\nskipped, with the "
            "warning.");
    Record("When Decoding Is Too Slow");
  }

  Section("NVMe Scratch Disk Cache (L2)");
  changed |= Check("Enable L2 NVMe Disk Cache (Fast Playlist & Frame Reloading)", &v.disk_cache_enabled);
  // The remaining disk cache controls exist only while the cache is on, and their values are kept
  // while hidden. Indent and Unindent must both stay inside this block.
  if (v.disk_cache_enabled) {
    ImGui::Indent(15.0f);
    changed |= Check("Clear disk cache on exit (Keep SSD clean)", &v.disk_cache_clear_on_exit,
                     "When enabled (default), temporary cached frames are wiped on quitting.\nWhen disabled "
                     "(persistent mode), cached frames are preserved across sessions.");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Disk Quota (GB):");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##disk_quota", &v.disk_cache_max_gb, 5, 250, "%d GB")) changed = true;
    Record("Disk Quota");
    ImGui::Text("Disk Cache Usage: %.2f GB / %d GB", Gib(double(m.disk_cache_bytes)), v.disk_cache_max_gb);
    UsageBar(double(m.disk_cache_bytes), double(v.disk_cache_max_gb), s);
    if (ImGui::Button("Clear Disk Cache Now", ImVec2(180.0f * s, 28.0f * s))) {
      // The click leaves a request for the caller and starts the message with the current ImGui
      // time, which the test below measures against.
      out.clear_disk_cache = true;
      view.disk_cleared_message = "Disk cache cleared! (0 MB)";
      view.disk_cleared_at = ImGui::GetTime();
    }
    Record("Clear Disk Cache Now");
    // The message is shown for three seconds after the click. It is not erased afterwards; only
    // its age hides it, and another click restarts the time.
    if (!view.disk_cleared_message.empty() && ImGui::GetTime() - view.disk_cleared_at < 3.0) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::feedback_ok_text));
      ImGui::TextUnformatted(view.disk_cleared_message.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::TextDisabled("Location: %s", m.disk_cache_dir.c_str());
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("Written %llu frames, skipped %llu cheaper to re-decode. Persists across sessions unless "
                        "cleared on exit; a frame is never served for a modified source file.",
                        static_cast<unsigned long long>(m.disk_cache_frames_written),
                        static_cast<unsigned long long>(m.disk_cache_frames_skipped));
    ImGui::PopTextWrapPos();
    ImGui::Unindent(15.0f);
  }

  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::TextDisabled("Tracker Previews");
  ImGui::Separator();
  {
    ImGui::SetNextItemWidth(120.0f * s);
    // Edited as a copy so that a typed number passes TrackerCacheDaysClamped before it is stored.
    int days = v.tracker_cache_days;
    if (ImGui::InputInt("Keep downloaded previews (days)", &days, 1, 100)) {
      v.tracker_cache_days = PrefsDetail::TrackerCacheDaysClamped(days);
      changed = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("A preview older than this is removed from the cache\n(%s/tracker-media) before the next download.",
                        m.profile_dir.c_str());
    Record("Keep downloaded previews (days)");
  }
  return changed;
}

}  // namespace

// Draws both identity fields on one line, edits v in place and returns whether either was typed
// into. It needs the current window to be open, since it measures the width left in it.
bool DrawProfileIdentityLineOneRow(PrefsViewState& view, PrefsValues& v, const PrefsModel& m, float s) {
  bool changed = false;
  // Refills the buffer only when the name differs from the one last shown, as for the exporter
  // path, so a name set elsewhere appears here.
  if (v.user_name != view.user_name_shown) {
    CopyInto(view.user_name_edit, sizeof(view.user_name_edit), v.user_name);
    view.user_name_shown = v.user_name;
  }
  if (v.user_email != view.user_email_shown) {
    CopyInto(view.user_email_edit, sizeof(view.user_email_edit), v.user_email);
    view.user_email_shown = v.user_email;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // The name takes half of what the two labels and four gaps leave, but at least 60 scaled pixels.
  // With 460 available, labels of 32 and 40 and gaps of 8, that is (460 - 72 - 32) / 2 = 178; the
  // e-mail field then fills the rest of the line.
  const float w = std::max(60.0f * s, std::floor((ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("Name").x -
                                                  ImGui::CalcTextSize("E-mail").x - 4 * style.ItemSpacing.x) /
                                                 2));
  const char* tip =
      "Your name and e-mail, kept in your profile. The watermark's User Info and your review\nsessions show them. "
      "Empty the e-mail to show none; empty the name for the default.";
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Name");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(w);
  // The model's name appears only as a hint while the buffer is empty, so it is never taken for
  // typed text or stored by this field.
  if (ImGui::InputTextWithHint("##profile_name", m.identity_name.c_str(), view.user_name_edit,
                               sizeof(view.user_name_edit))) {
    v.user_name = view.user_name_edit;
    // Remembers the cleaned form, not the typed one. If the value comes back cleaned in the same
    // way, the next frame finds the two equal and leaves the user's buffer alone in the middle of
    // typing.
    view.user_name_shown = IdentityFieldText(Utf8Sanitize(v.user_name));
    changed = true;
  }
  PrefsViewDetail::NoteIdentityField(view.identity_name_rect, view.identity_frame);
  Tooltip(tip);
  Record("Name");
  ImGui::SameLine();
  ImGui::TextUnformatted("E-mail");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::InputTextWithHint("##profile_email", m.identity_email.empty() ? "No e-mail" : m.identity_email.c_str(),
                               view.user_email_edit, sizeof(view.user_email_edit))) {
    v.user_email = view.user_email_edit;
    view.user_email_shown = IdentityFieldText(Utf8Sanitize(v.user_email));
    changed = true;
  }
  PrefsViewDetail::NoteIdentityField(view.identity_email_rect, view.identity_frame);
  Tooltip(tip);
  Record("E-mail");
  return changed;
}

// Runs once per frame between ImGui's NewFrame and Render. Only the open tab's function is called;
// it edits the values directly, and its result is passed on through out.
void DrawPreferencesTabs(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, PrefsOutput& out) {
  // Starts from an empty record, so controls of a tab that is no longer open do not linger in the
  // status.
  g_now = TabsLast();
  // A scale of zero or below would collapse or invert the widths computed from it, so such a value
  // counts as 1.
  const float s = model.dpi_scale > 0.0f ? model.dpi_scale : 1.0f;
  ImGui::SetNextWindowSize(ImVec2(460.0f, 360.0f), ImGuiCond_FirstUseEver);
  // Focus has to be asked for before Begin, and the request is cleared so that the window does not
  // take the focus again on every frame.
  if (view.focus_request) {
    ImGui::SetNextWindowFocus();
    view.focus_request = false;
  }
  const bool shown = ImGui::Begin("Preferences", model.window_open, ImGuiWindowFlags_NoCollapse);
  if (!shown) {
    // ImGui requires End even when Begin returns false. Leaving here keeps the previous g_last,
    // whose frame number then ages until the status reports the window as not drawn.
    ImGui::End();
    return;
  }
  {
    const ImVec2 a = ImGui::GetWindowPos();
    g_now.window = json::array({a.x, a.y, a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight()});
  }
  bool changed = false;
  if (ImGui::BeginTabBar("PreferencesTabs")) {
    for (int t = 0; t < 6; ++t) {
      const bool open = ImGui::BeginTabItem(kTabNames[t]);
      // Recorded before the closed tabs are skipped, because BeginTabItem submits the tab button
      // either way. The status can thus tell where to click for a tab that is not open.
      g_now.tabs[kTabNames[t]] = LastRect();
      if (!open) continue;
      g_now.tab = kTabNames[t];
      switch (t) {
        case 0: changed |= TabGeneral(view, values, model, out, s); break;
        case 1: changed |= TabColor(values); break;
        case 2:
          ImGui::Dummy(ImVec2(0.0f, 4.0f));
          ImGui::TextUnformatted("Watermark Overlay");
          ImGui::Separator();
          changed |= DrawWatermarkControls(view, values, model, out, false);
          break;
        case 3: changed |= TabNotifications(values, out); break;
        case 4: changed |= TabInfoBar(view, values, model, s); break;
        case 5: changed |= TabCache(view, values, model, out, s); break;
        default: break;
      }
      // Reached only for a tab whose BeginTabItem returned true, which is the only case in which
      // ImGui allows this call.
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  // Only ever sets the flag, so a change already noted in out by someone else is not wiped by a
  // frame without edits.
  if (changed) out.changed = true;
  g_now.frame = ImGui::GetFrameCount();
  ImGui::End();
  // Publishes the finished frame. The moved-from record is then replaced by a fresh one, so it is
  // never left in an unspecified state.
  g_last = std::move(g_now);
  g_now = TabsLast();
}

json PreferencesTabsStatusJson() {
  json r = json::object();
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  // Allows for a request that comes before the current frame's drawing: a window last drawn in
  // frame 100 still counts as drawn in frame 102, but not in 103.
  r["drawn"] = g_last.frame >= 0 && now - g_last.frame < 3;
  r["frame"] = g_last.frame;
  // A window that is not on screen reports only these two fields, so old rectangles are not
  // mistaken for places that can be clicked.
  if (!r["drawn"].get<bool>()) return r;
  r["tab"] = g_last.tab;
  r["window"] = g_last.window;
  r["tabs"] = g_last.tabs;
  r["controls"] = g_last.controls;
  return r;
}
