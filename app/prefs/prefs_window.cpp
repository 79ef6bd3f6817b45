/*
 * Draws the Preferences window in immediate mode and carries out what was asked for in it.
 * DrawPreferencesWindow reads the settings into a copy, lets the sidebar form or the classic tabs
 * edit that copy, then hands the edited copy and an untouched one to the code that applies and
 * saves them. Pages are made of cards holding rows; a row edits the copy, while wider requests
 * such as opening a dialog travel as flags in PrefsOutput and are served after drawing. Mark must
 * directly follow the item it describes, because it reads ImGui's last item. Its records gather in
 * g_ui_now and move to g_ui_last once the window is complete, and PreferencesStatusJson reads only
 * the latter.
 */
#include "app/prefs/prefs_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "app/core/session_config_file.h"
#include "app/core/text.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/keymap_window.h"
#include "app/prefs/prefs_search.h"
#include "app/prefs/prefs_values.h"
#include "app/prefs/prefs_settings.h"
#include "app/prefs/prefs_tabs.h"
#include "app/prefs/prefs_watermark.h"
#include "app/prefs/session_config_keys.h"
#include "color/builtin_spaces.h"
#include "app/prefs/panel_settings.h"
#include "media/disk_cache.h"
#include "media/ram_fit.h"
#include "playlist/clip_tier_choice.h"
#include "app/player_context.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

// DrawPreferencesWindow passes the address of this flag on as the model's window_open, so the
// drawing code can clear it as well as the Close button, which goes through out.close.
bool g_show_preferences = false;
// What must outlive a frame: the chosen page, the search text, the edit buffers and the scroll
// towards a match. The sidebar, the classic tabs and the watermark window are all handed this one
// object.
PrefsViewState g_prefs_view;
bool g_show_session_review = false;
// Goes up with each press, so a second request still shows in the status reply when
// g_show_session_review is already true.
int g_session_review_requests = 0;

namespace {
// Reported as tracker_window_requests in the status reply, the only trace there of a press on Open
// Tracker besides the log line.
int g_tracker_window_requests = 0;
}  // namespace

// Where the Tracker window would be opened, brought to the front and put in
// the state its menu item gives it: that window is not in this build.
void OpenTrackerWindowFromPreferences() {
  ++g_tracker_window_requests;
  LogMsg("[UI] Preferences: the Tracker window was asked for; it is not in this build");
}

namespace {

// Zero, a negative number and NaN all fail the comparison and become 1, so a missing scale cannot
// collapse the layout to nothing.
float S(float scale) { return scale > 0.0f ? scale : 1.0f; }
float R(float k, float s) { return std::round(k * S(s)); }

// Two corners in ImGui's screen coordinates, top left first. The default is an empty rectangle at
// the origin.
struct UiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The order in the reply is left, top, right, bottom.
json RectJson(const UiRect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); }
// Valid only until the next item is submitted. Called right after EndGroup it gives the rectangle
// of the whole group.
UiRect LastItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

// What the window drew on its last frame, for the status reply only.
struct PrefsUiLast {
  // -1 stands for no usable drawing: a fresh record, or a frame drawn by the classic tabs. The
  // status reply then leaves the rectangles out.
  int frame = -1;
  UiRect window;
  UiRect search;
  std::vector<std::pair<std::string, UiRect>> nav;  // page id
  struct Row {
    // The label as the user sees it, which is also the text the search is matched against.
    std::string label;
    UiRect rect;
    bool matched = false;
    bool visible = false;
    int on = -1;  // a toggle's state, -1 for other rows
  };
  std::vector<Row> rows;
  // A name recorded twice in one frame keeps its last rectangle, since the status reply turns this
  // list into an object keyed by name.
  std::vector<std::pair<std::string, UiRect>> buttons;
  std::vector<std::string> listed;
  bool no_match_line = false;
  std::string performance_line;
};
// The finished record. Keeping it apart from g_ui_now means a status request never sees a
// half-drawn frame.
PrefsUiLast g_ui_last;
PrefsUiLast g_ui_now;

// The path the exporter dialog returned, applied on the next frame.
std::string g_chosen_ruffle;

// Cuts text that is too long and always terminates it: an 8-byte buffer takes 7 bytes of text. The
// size must be at least 1, because size - 1 would wrap round for 0.
void CopyInto(char* buffer, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

namespace PrefsViewDetail {

// Call it straight after the input field. The frame number stored with the rectangle lets a reader
// tell whether the rectangle is still current.
void NoteIdentityField(float rect[4], int& frame) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  rect[0] = a.x;
  rect[1] = a.y;
  rect[2] = b.x;
  rect[3] = b.y;
  frame = ImGui::GetFrameCount();
}

// The gap seen on screen is larger than 8 units, because ImGui also adds its item spacing around
// the empty item.
void RowGap(float scale) { ImGui::Dummy(ImVec2(0.0f, R(8.0f, scale))); }

// Declared ahead of its body because WrappedText needs it, while the body needs g_card, defined
// further down.
float Avail();

// Text wrapped at the card's width, in one of the theme's text colours.
void WrappedText(const char* text, ThemeRole role, float font_scale = 0.86f) {
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(role));
  // The wrap position is an x in window coordinates and not a width, hence the cursor's own x
  // added to the width left.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + Avail());
  ImGui::SetWindowFontScale(font_scale);
  ImGui::TextUnformatted(text);
  // The font scale belongs to the window and is not a stack: without this line everything drawn
  // later would stay small. It goes back to 1, not to an earlier scale, so a caller that had set
  // another one must set it again.
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void Hint(const char* text) {
  // Null and empty text take no room at all, so callers can pass an optional help text unchecked.
  if (!text || !*text) return;
  WrappedText(text, ThemeRole::text_muted);
}

// The card being drawn: its rows go to the front channel, its surface is
// filled behind them once their height is known (this ImGui's child windows
// cannot fit their height to their contents).
struct OpenCard {
  ImVec2 top_left;
  float width = 0.0f;
  float scale = 1.0f;
  // There is one card state for the whole program, so cards cannot be nested. While this is true
  // Avail measures against the card; EndCard does nothing when it is false.
  bool open = false;
} g_card;

// The width left on the line, inside a card's right padding.
float Avail() {
  // Outside a card the window's own content region is the limit.
  if (!g_card.open) return ImGui::GetContentRegionAvail().x;
  // The content region reaches the window's edge and knows nothing of the card's right padding. At
  // scale 1, a card at x 100 that is 600 wide ends its rows at 678; from the indented cursor at
  // 122 that leaves 556, the same as the item width BeginCard pushes.
  const float right = g_card.top_left.x + g_card.width - R(22, g_card.scale);
  // ImGui reads a zero or negative item width as a request for another kind of sizing, so a
  // crowded line still gets 1 pixel.
  return std::max(1.0f, right - ImGui::GetCursorScreenPos().x);
}

// Leaves an ID, an indent, an item width, a group and a split draw list open, all of which EndCard
// closes in reverse order. Each call therefore needs its EndCard in the same ImGui window, with no
// return in between.
void BeginCard(Page& p, const char* id, const char* title) {
  const float s = S(p.scale);
  // Where the search scrolls first when a matching row of this card is not wholly in view; see
  // Mark.
  p.view->card_top_y = ImGui::GetCursorScreenPos().y;
  g_card.top_left = ImGui::GetCursorScreenPos();
  g_card.width = ImGui::GetContentRegionAvail().x;
  g_card.scale = s;
  g_card.open = true;
  // Channel 1 takes the rows and channel 0 is kept for the surface, which EndCard draws last but
  // which must end up behind. ImGui's draw lists do not allow nested splits, so a row must not
  // split this list again.
  ImGui::GetWindowDrawList()->ChannelsSplit(2);
  ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
  ImGui::PushID(id);
  // The top padding. Its counterpart in EndCard has the same height.
  ImGui::Dummy(ImVec2(0.0f, R(20, s)));
  ImGui::Indent(R(22, s));
  ImGui::PushItemWidth(g_card.width - 2 * R(22, s));
  ImGui::BeginGroup();
  // Leaves only after everything has been opened, so EndCard balances a card without a title as
  // well.
  if (!title || !*title) return;
  SkinSectionLabel(title);
  ImGui::Dummy(ImVec2(0.0f, R(6, s)));
}

void EndCard() {
  // With no card open nothing was pushed, and popping here would unbalance the caller's stacks.
  if (!g_card.open) return;
  const float s = g_card.scale;
  ImGui::EndGroup();
  ImGui::PopItemWidth();
  ImGui::Unindent(R(22, s));
  ImGui::Dummy(ImVec2(0.0f, R(20, s)));
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSetCurrent(0);
  const ImVec2 a = g_card.top_left;
  // The cursor already stands one item spacing below the bottom padding. Taking that spacing off
  // makes the surface end exactly where the padding does.
  const ImVec2 b(a.x + g_card.width, ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y);
  dl->AddRectFilled(a, b, ThemeU32(ThemeRole::raised_bg), R(12, s));
  dl->AddRect(a, b, ThemeU32(ThemeRole::separator), R(12, s), 0, 1.0f);
  // Puts the two channels back into one list, surface first and rows after it. Until this call the
  // draw list stays split.
  dl->ChannelsMerge();
  g_card.open = false;
}

// Take this number before drawing a block of rows and give it to TakeMarkedRows afterwards: it
// separates the rows of that block from those drawn earlier.
std::size_t MarkedRowCount() { return g_ui_now.rows.size(); }

// Moves the rows marked since `from` out of this window's record and returns them, so a form that
// keeps its own record does not have them listed here too.
std::vector<std::pair<std::string, SessionUiRect>> TakeMarkedRows(std::size_t from) {
  std::vector<std::pair<std::string, SessionUiRect>> out;
  for (std::size_t i = from; i < g_ui_now.rows.size(); ++i) {
    const PrefsUiLast::Row& r = g_ui_now.rows[i];
    out.push_back({r.label, SessionUiRect{r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1, r.visible}});
  }
  // The test matters when `from` lies past the end: resize would then add blank rows instead of
  // dropping some.
  if (from < g_ui_now.rows.size()) g_ui_now.rows.resize(from);
  return out;
}

// Records the last item as a row for the status reply and, when the search matches its label,
// outlines it and offers it as the scroll target. It submits no item itself, so a caller can still
// ask about hovering the same item afterwards.
void Mark(PrefsViewState& view, const char* label, float scale) {
  const std::string visible = PrefsVisibleLabel(label);
  // While SkipItems is set, ImGui items return without being placed and the last item's rectangle
  // is an old one, so such a row never counts as visible.
  const bool laid_out = !ImGui::GetCurrentContext()->CurrentWindow->SkipItems;
  PrefsUiLast::Row row;
  row.label = visible;
  row.rect = LastItemRect();
  // Whole inside the scrolled body, so a click on its middle lands on it.
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  row.visible = laid_out && clip.Contains(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // The classic tabs get no highlight, even if text is still held in the search buffer from the
  // sidebar.
  const bool matched = CurrentThemeMode() != ThemeMode::Classic && SearchTextMatches(visible, view.search);
  row.matched = matched;
  // Recorded before the early return, so the status reply lists the rows that do not match too.
  g_ui_now.rows.push_back(row);
  if (!matched) return;
  // Only the first match of a frame steers the scroll. The sidebar clears match_found before it
  // draws the page.
  if (view.scroll_to_match && !view.match_found) {
    if (row.visible) {
      view.match_y = ImGui::GetItemRectMin().y;
      view.match_exact = true;
    } else {
      // A row outside the view gives no exact target, so the card's top is used for now. Once that
      // scroll has brought the row wholly into view, a later frame takes the exact branch.
      view.match_y = view.card_top_y;
      view.match_exact = false;
    }
    view.match_found = true;
  }
  // A row cut by the edge of the body gets no outline.
  if (!row.visible) return;
  const float pad = R(4, scale), radius = R(6, scale);
  const ImVec2 a(ImGui::GetItemRectMin().x - pad, ImGui::GetItemRectMin().y - pad);
  const ImVec2 b(ImGui::GetItemRectMax().x + pad, ImGui::GetItemRectMax().y + pad);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 accent = ThemeVec4(ThemeRole::accent);
  // This is drawn over the row and not behind it, so only 12 percent of the accent's opacity is
  // used and the text stays readable.
  dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(accent.x, accent.y, accent.z, accent.w * 0.12f)), radius);
  dl->AddRect(a, b, ThemeU32(ThemeRole::accent), radius, 0, std::max(1.0f, 1.5f * S(scale)));
}

// A button in the accent colour that opens another window, marked for the
// status like a row.
bool AccentButton(Page& p, const char* label, float scale) {
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeU32(ThemeRole::accent));
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::primary_fg));
  const bool pressed = ImGui::Button(label);
  ImGui::PopStyleColor(2);
  Mark(*p.view, label, scale);
  return pressed;
}

// Draws the texts first to learn the row's height, then goes back and lays one invisible button
// over the whole row, so a click on the label or the help text flips the switch as well. The
// switch itself is painted by hand. Returns true only on the frame the value flips; a null value
// is drawn as off and never changes.
bool ToggleRow(Page& p, const char* label, bool* value, const char* help, bool enabled, const char* tooltip) {
  const float s = S(p.scale);
  const float W = R(40, s), H = R(22, s), G = R(16, s);
  const float A = Avail();
  const ImVec2 P = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  // The text stops short of the switch and the gap before it: with 556 pixels at scale 1 it wraps
  // at 556 - 40 - 16 = 500. Below 80 it would break into slivers, so that is the floor.
  // CacheLoadAlphaRow repeats this sum and must stay in step with it.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(A - W - G, R(80, s)));
  if (!enabled) ImGui::BeginDisabled();
  ImGui::TextUnformatted(PrefsVisibleLabel(label).c_str());
  if (help && *help) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::text_muted));
    ImGui::SetWindowFontScale(0.86f);
    ImGui::TextUnformatted(help);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopStyleColor();
  }
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // A row with a single short line is still as high as the switch.
  const float row_h = std::max(H, ImGui::GetItemRectSize().y);
  // Back to the row's start, so the button covers the text just drawn instead of following it.
  ImGui::SetCursorScreenPos(P);
  if (!enabled) ImGui::BeginDisabled();
  // The whole label is the button's ID, so two rows with the same label under one ID scope would
  // clash.
  const bool clicked = ImGui::InvisibleButton(label, ImVec2(std::max(1.0f, A), row_h));
  if (!enabled) ImGui::EndDisabled();
  // Hover colours are for rows that can be used. The tooltip below also asks about disabled items,
  // so a greyed row can still explain itself.
  const bool hovered = enabled && ImGui::IsItemHovered();
  // The text goes in as an argument and not as the format, so a percent sign in a tooltip is
  // printed as it stands.
  if (tooltip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tooltip);
  // Must come while the invisible button is still the last item. The line after it relies on the
  // row just pushed being at the back of the list.
  Mark(*p.view, label, s);
  // Taken before the click is applied below, so the record agrees with the switch as painted on
  // this frame.
  if (value) g_ui_now.rows.back().on = *value ? 1 : 0;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The switch sits at the right edge, centred in height: in a row 40 high a switch of 22 starts 9
  // below the top.
  const ImVec2 a(std::round(P.x + A - W), std::round(P.y + (row_h - H) / 2));
  const ImVec2 b(a.x + W, a.y + H);
  // At scale 1 the radius is 11 - 3 = 8, which leaves a rim of 3 around the knob. Its centre is
  // then 11 from the end of the switch on whichever side it rests.
  const float knob = H / 2 - R(3, s);
  // A disabled switch is drawn at 45 percent of its opacity, since ImGui's own dimming does not
  // reach shapes added straight to the draw list with these colours.
  const float F = enabled ? 1.0f : 0.45f;
  auto with_alpha = [](ThemeRole role, float f) {
    ImVec4 c = ThemeVec4(role);
    c.w *= f;
    return ImGui::GetColorU32(c);
  };
  const bool on = value && *value;
  if (on) {
    dl->AddRectFilled(a, b, with_alpha(ThemeRole::accent, hovered ? 0.88f : F), H / 2);
    dl->AddCircleFilled(ImVec2(b.x - R(3, s) - knob, a.y + H / 2), knob, with_alpha(ThemeRole::primary_fg, F));
  } else {
    dl->AddRectFilled(a, b, with_alpha(hovered ? ThemeRole::field_bg_hovered : ThemeRole::field_bg, F), H / 2);
    dl->AddRect(a, b, with_alpha(ThemeRole::border, F), H / 2, 0, std::max(1.0f, s));
    dl->AddCircleFilled(ImVec2(a.x + R(3, s) + knob, a.y + H / 2), knob, with_alpha(ThemeRole::text_muted, F));
  }
  // The new state is painted on the next frame, as the switch has already been drawn.
  if (value && enabled && clicked) {
    *value = !*value;
    return true;
  }
  return false;
}

// Label, list and help text form one group, so Mark and a caller's hover test see the row as a
// single item. Returns true only when a different entry is picked; picking the current one again
// changes nothing.
bool ComboRow(Page& p, const char* label, const char* combo_id, int* current, const char* const* items, int count,
              const char* help, bool enabled, const char* tooltip) {
  ImGui::BeginGroup();
  if (!enabled) ImGui::BeginDisabled();
  ImGui::TextUnformatted(PrefsVisibleLabel(label).c_str());
  ImGui::SetNextItemWidth(Avail());
  // Each item's rectangle is recorded while the list is open ("<id>/<item>"
  // under the window's buttons), so a driver can pick one.
  bool changed = false;
  // An index outside the list shows an empty preview instead of reading past the array.
  const char* preview = (*current >= 0 && *current < count) ? items[*current] : "";
  if (ImGui::BeginCombo(combo_id, preview)) {
    // Keeps what follows the last '#': "##updates_choice" gives "updates_choice". Without a '#',
    // rfind returns npos, adding 1 wraps to 0 and the whole text is kept.
    const std::string id = std::string(combo_id).substr(std::string(combo_id).rfind('#') + 1);
    for (int i = 0; i < count; ++i) {
      // The position serves as ID, so two entries with the same text stay separate.
      ImGui::PushID(i);
      if (ImGui::Selectable(items[i], *current == i) && *current != i) {
        *current = i;
        changed = true;
      }
      // For example "updates_choice/Never". The rectangle must be read before the next entry is
      // submitted.
      g_ui_now.buttons.push_back({id + "/" + items[i], LastItemRect()});
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // Asked before the help text, which would otherwise become the last item.
  if (tooltip && enabled && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  if (help && *help) Hint(help);
  if (!enabled) ImGui::EndDisabled();
  ImGui::EndGroup();
  Mark(*p.view, label, p.scale);
  return changed;
}

// UpdatesRow depends on this order: position 0 means that the check is on.
const char* const kPrefsUpdatesChoices[] = {"Ask", "Never"};
// The position in this list is the value stored in dictated_notes_language, so reordering the
// entries would change what a saved setting means.
const char* const kPrefsDictationLanguages[] = {"Auto", "English", "French", "Spanish", "German"};

const char* UpdatesTooltip() {
  return "Ask: at start the player reads, in the background, which version is the latest on the Vestrel Review\n"
         "download site and offers a newer one in a banner. Nothing is downloaded or installed without\n"
         "a click, never during a review. Never: no check. Takes effect at the next start.";
}

// When the model holds a note saying the check is forced off, the row is greyed and the note
// appears below it as a warning. The stored choice is still shown and is left untouched.
void UpdatesRow(Page& p) {
  PrefsValues& v = *p.values;
  const std::string& forced = p.model->update_forced_off_note;
  int choice = v.check_for_updates ? 0 : 1;
  if (ComboRow(p, "Updates", "##updates_choice", &choice, kPrefsUpdatesChoices, 2, nullptr, forced.empty(), nullptr)) {
    v.check_for_updates = choice == 0;
    p.out->changed = true;
  }
  // Shown from here and not through ComboRow, which gives no tooltip to a disabled row. ComboRow
  // ends with its group as the last item, so the whole row answers.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", UpdatesTooltip());
  if (!forced.empty()) {
    WrappedText(forced.c_str(), ThemeRole::warning_text);
  }
}

// The text fields here edit buffers kept in the view. Beside each buffer a "shown" copy holds the
// setting as the buffer last saw it, and the buffer is refilled only when the setting differs from
// that copy.
void PageGeneral(Page& p) {
  PrefsValues& v = *p.values;
  PrefsOutput& out = *p.out;
  PrefsViewState& view = *p.view;
  const float s = S(p.scale);

  BeginCard(p, "##card_startup", "Startup Behavior");
  {
    static const char* const kStartup[] = {"Offer to reopen (default)", "Start empty"};
    // The list has two entries for a wider number: 2 is shown as "Start empty", anything else as
    // the first entry. Picking one stores 2 or 0, and another stored value stays as it is until
    // then.
    int shown = v.startup_behavior == 2 ? 1 : 0;
    ImGui::SetNextItemWidth(Avail());
    if (ImGui::Combo("##startup", &shown, kStartup, 2)) {
      v.startup_behavior = shown == 1 ? 2 : 0;
      out.changed = true;
    }
    Mark(view, "Startup Behavior", s);
    Hint("The player always starts empty, fast. Offer to reopen shows a Resume card over the empty viewer.");
    if (ImGui::Checkbox("Open files in the running player", &v.open_in_running_player)) out.changed = true;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "A file opened from the Explorer (double-click, Open with) while the player is open goes to\n"
          "this player instead of opening a second one. Off: each file opens its own player.");
    Mark(view, "Open files in the running player", s);
    UpdatesRow(p);
  }
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_flash", "Flash (SWF)");
  {
    Hint("Video SWFs play through FFmpeg; vector SWFs need Ruffle's exporter.");
    ImGui::TextUnformatted("Ruffle exporter");
    // True when the path came from elsewhere, such as the file dialog. Refilling the buffer on
    // every frame would fight with the user's typing.
    if (v.ruffle_exporter_path != view.ruffle_path_shown) {
      CopyInto(view.ruffle_path_edit, sizeof(view.ruffle_path_edit), v.ruffle_exporter_path);
      view.ruffle_path_shown = v.ruffle_exporter_path;
    }
    // The button's width is settled first, because the field before it takes whatever is left of
    // the line.
    const float button_w = R(32, s) + ImGui::CalcTextSize("Browse...").x;
    ImGui::SetNextItemWidth(
        std::max(1.0f, Avail() - button_w - ImGui::GetStyle().ItemSpacing.x));
    if (ImGui::InputText("##ruffle_exporter", view.ruffle_path_edit, sizeof(view.ruffle_path_edit))) {
      v.ruffle_exporter_path = view.ruffle_path_edit;
      // Marks the edit as already seen, so the comparison above does not refill the buffer on the
      // next frame.
      view.ruffle_path_shown = v.ruffle_exporter_path;
      out.changed = true;
    }
    Mark(view, "Ruffle exporter", s);
    ImGui::SameLine();
    // Only raises a flag. DrawPreferencesWindow opens the dialog once all drawing is done.
    if (ImGui::Button("Browse...##ruffle_page", ImVec2(button_w, 0.0f))) out.browse_ruffle = true;
    Mark(view, "Browse...", s);
    if (!p.model->ruffle_exporter_found.empty()) {
      Hint(("Using " + p.model->ruffle_exporter_found).c_str());
    } else {
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::warning_text));
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(
          "Not found: vector Flash files cannot be rendered. Video SWFs still play. Get the exporter at "
          "https://ruffle.rs");
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
  }
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_identity", "Identity");
  {
    if (v.user_name != view.user_name_shown) {
      CopyInto(view.user_name_edit, sizeof(view.user_name_edit), v.user_name);
      view.user_name_shown = v.user_name;
    }
    if (v.user_email != view.user_email_shown) {
      CopyInto(view.user_email_edit, sizeof(view.user_email_edit), v.user_email);
      view.user_email_shown = v.user_email;
    }
    // Two equal columns with 12 between them: 556 pixels at scale 1 give 272 each.
    const float half = (Avail() - R(12, s)) / 2;
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Name");
    ImGui::SetNextItemWidth(std::max(1.0f, half));
    // The grey "User" appears only while the model knows no name for this person.
    if (ImGui::InputTextWithHint("##identity_name", p.model->identity_name.empty() ? "User" : "",
                                 view.user_name_edit, sizeof(view.user_name_edit))) {
      v.user_name = view.user_name_edit;
      // The kept name is trimmed: compare with that, so a trailing blank
      // being typed never counts as a change from elsewhere.
      view.user_name_shown = IdentityFieldText(Utf8Sanitize(v.user_name));
      out.changed = true;
    }
    g_ui_now.buttons.push_back({"identity_name", LastItemRect()});
    NoteIdentityField(view.identity_name_rect, view.identity_frame);
    Mark(view, "Name", s);
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, R(12, s));
    ImGui::BeginGroup();
    ImGui::TextUnformatted("E-mail");
    ImGui::SetNextItemWidth(std::max(1.0f, half));
    if (ImGui::InputText("##identity_email", view.user_email_edit, sizeof(view.user_email_edit))) {
      v.user_email = view.user_email_edit;
      // Stored in its trimmed form for the same reason as the name above.
      view.user_email_shown = IdentityFieldText(Utf8Sanitize(v.user_email));
      out.changed = true;
    }
    g_ui_now.buttons.push_back({"identity_email", LastItemRect()});
    NoteIdentityField(view.identity_email_rect, view.identity_frame);
    Mark(view, "E-mail", s);
    ImGui::EndGroup();
  }
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_dictation", "Dictation (BETA)");
  if (ToggleRow(p, "Dictated notes (local AI)", &v.dictated_notes_enabled,
                "BETA, off by default. Speak a note while you review (the Dictate button of the notes, or hold D): it "
                "becomes a draft marked AI on the frame that was on screen when you began, which you validate, edit "
                "or discard before it becomes a note. 100% local: the speech model runs on this computer, the audio "
                "is never saved and nothing is sent anywhere. The first time, the notes panel asks before it "
                "downloads the speech models (their size is shown).",
                true, nullptr))
    out.changed = true;
  RowGap(s);
  {
    // A stored number outside the list shows the nearest entry. The setting itself is rewritten
    // only when the user picks one.
    int language = std::clamp<int>(v.dictated_notes_language, 0, 4);
    if (ComboRow(p, "Dictation language", "##dictation_language", &language, kPrefsDictationLanguages, 5, nullptr,
                 v.dictated_notes_enabled, nullptr)) {
      v.dictated_notes_language = language;
      out.changed = true;
    }
  }
  EndCard();
}

void PagePlayback(Page& p) {
  PrefsValues& v = *p.values;
  PrefsOutput& out = *p.out;
  const float s = S(p.scale);

  BeginCard(p, "##card_playback", "Playback Options");
  if (ToggleRow(p, "Resume playback from previous position", &v.resume_playback_by_default,
                "A clip opens at the frame it was left at.", true, nullptr))
    out.changed = true;
  RowGap(s);
  if (ToggleRow(p, "Start playback when a file is opened", &v.start_playback_on_open,
                "Off: a file you open shows paused.", true,
                "A file opened from the Explorer (a double-click, Open with) plays at once. Untick it to have it\n"
                "open paused on its first frame."))
    out.changed = true;
  RowGap(s);
  if (ToggleRow(p, "Real-Time Playback (Drop Frames)", &v.realtime_playback,
                "Keeps to the clip's rate: a frame that is not ready is skipped.", true, nullptr))
    out.changed = true;
  RowGap(s);
  if (ToggleRow(p, "VSync (no tearing on fast camera moves)", &v.vsync_enabled,
                "Waits for the monitor's refresh before showing a frame.",
                true,
                "Waits for the monitor's refresh before showing a frame. Off, fast pans show a sweep\n"
                "across the picture (tearing). Leave it on unless you are measuring raw decode speed."))
    out.changed = true;
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_defaults", "Defaults");
  // Draws a label on the left and a field of fixed width on the right. The widget comes in as a
  // callable, so an integer and a decimal row share the layout and each does its own clamping.
  auto number_row = [&](const char* label, auto&& field, const char* hint) {
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    const float w = R(140, s);
    // Cursor plus remaining width is the card's inner right edge in window coordinates, which is
    // what SetCursorPosX expects.
    const float right = ImGui::GetCursorPosX() + Avail();
    ImGui::SameLine();
    // The field starts 140 units before the right edge, or straight after the label when the label
    // reaches further than that.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - w));
    ImGui::SetNextItemWidth(w);
    field();
    Hint(hint);
    ImGui::EndGroup();
    Mark(*p.view, label, s);
  };
  number_row(
      "Default Start Frame",
      [&] {
        int n = v.default_start_number;
        if (ImGui::InputInt("##default_start_frame_page", &n, 1, 100)) {
          // The step buttons and typed text can both leave the range: stepping down from 0 gives
          // -1, which is stored as 0.
          v.default_start_number = std::clamp(n, 0, 10000000);
          out.changed = true;
        }
        // The step buttons are the last two squares of the field.
        const UiRect r = LastItemRect();
        // The step buttons are as wide as the field is high, so one field height back from the
        // right edge is where the plus button begins.
        const float h = r.y1 - r.y0;
        g_ui_now.buttons.push_back({"default_start_frame_plus", {r.x1 - h, r.y0, r.x1, r.y1}});
      },
      "The first frame number of a movie, or of a sequence whose files carry no number (1001 by default). A "
      "sequence's own numbers, and a start typed on a shot's ruler, come first.");
  RowGap(s);
  number_row(
      "Frame rate for image sequences without one",
      [&] {
        float fps = v.sequence_default_fps;
        if (ImGui::InputFloat("##sequence_default_fps_page", &fps, 0.0f, 0.0f, "%.3f")) {
          // Clamped on edit only; a stored rate is shown as it is.
          v.sequence_default_fps = PrefsDetail::SequenceFpsClamped(fps);
          out.changed = true;
        }
      },
      "The frame rate a JPEG, PNG, TIFF, EXR or DPX sequence takes when it is added. A movie keeps its own. Shots\n"
      "already in the playlist keep theirs; edit a shot's rate in the transport bar.");
  RowGap(s);
  if (ToggleRow(p, "Auto-Detect Sequence", &v.auto_detect_sequence,
                "A numbered image added brings in its whole sequence as one shot.", true,
                "Ticked: a numbered image you add (dropped, opened, or given to the player) brings in its whole\n"
                "sequence as one shot.\nUnticked: every image you add is a shot of its own, one frame long.\n"
                "The shots already in the playlist keep what they were added as."))
    out.changed = true;
  RowGap(s);
  {
    // The list has 11 entries, for 0 to 10, and its position is the stored number.
    int still = std::clamp<int>(v.still_seconds, 0, 10);
    if (ComboRow(p, "Still duration when playing a playlist", "##still_seconds_page", &still,
                 StillsLogic::kStillSecondsChoices, 11, nullptr, true,
                 "How long Play shows a still (a picture of one frame) before the next shot, with Play All on. Off: "
                 "Play stays on the still; with Play All, Off goes on to the next shot at once, as before.")) {
      v.still_seconds = still;
      out.changed = true;
    }
  }
  RowGap(s);
  if (ToggleRow(p, "Drop-frame timecode at 29.97 and 59.94", &v.timecode_drop_frame,
                "The timecode counts every frame. At 29.97 and 59.94 it drops frame numbers when the file says it is "
                "drop frame; this switch drops them too when the file does not say.",
                true, nullptr))
    out.changed = true;
  RowGap(s);
  {
    char tip[512];
    // Built anew on each frame so that the two keys named are the ones mapped now. A text longer
    // than the buffer is cut, not overrun.
    std::snprintf(tip, sizeof tip,
                  "While paused in an A/B comparison, the frame under the playhead of the\nprevious and the next "
                  "version of B's shot is read ahead, so the version\nkeys (%s / %s) show the new version at once. It "
                  "takes at most a tenth\nof the RAM budget, shared with the other layers of an EXR.",
                  GetShortcutString(75).c_str(), GetShortcutString(76).c_str());
    if (ToggleRow(p, "Pre-load B's previous and next versions", &v.preload_b_versions,
                  "Paused in A/B: B's version keys show the next version at once.", true, tip))
      out.changed = true;
  }
  EndCard();
}

void PageAppearance(Page& p) {
  PrefsValues& v = *p.values;
  PrefsOutput& out = *p.out;
  const float s = S(p.scale);

  BeginCard(p, "##card_appearance", "Appearance");
  {
    // The entries come from the modes that can be selected, and the position in this list is what
    // v.appearance holds, not the mode's own number. The order given by ThemeModesSelectable
    // therefore decides what a stored value means.
    std::vector<const char*> names;
    for (ThemeMode m : ThemeModesSelectable()) {
      switch (static_cast<int>(m)) {
        case 1: names.push_back("Dark"); break;
        case 2: names.push_back("Light"); break;
        case 3: names.push_back("System"); break;
        case 4: names.push_back("Neon"); break;
        default: names.push_back("Classic"); break;
      }
    }
    // The test for an empty list comes first because std::clamp needs its upper bound to be no
    // lower than its lower one, and the size minus 1 would be -1.
    int shown = names.empty() ? 0 : std::clamp<int>(v.appearance, 0, static_cast<int>(names.size()) - 1);
    if (ComboRow(p, "Display mode", "##display_mode", &shown, names.data(), static_cast<int>(names.size()),
                 "Dark is the default; System follows the system's light or dark.", true, nullptr)) {
      v.appearance = shown;
      out.changed = true;
    }
    RowGap(s);
    static const char* const kLevels[] = {"Essential", "Complete"};
    int level = v.ui_level_essential ? 0 : 1;
    // The level's own setter keeps it in the configuration.
    if (ComboRow(p, "Interface", "##interface_level", &level, kLevels, 2,
                 "Essential shows what a review needs; Complete, every tool. Nothing else changes.", true, nullptr))
      v.ui_level_essential = level == 0;
  }
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_panels", "Panels");
  if (ToggleRow(p, "Show panel edge hover indicators", &v.show_hover_indicators,
                "The handles on the viewer's edges, in fullscreen.", true, nullptr))
    out.changed = true;
  RowGap(s);
  // Kept in a named string so that the pointer passed to ToggleRow stays valid for the whole call.
  const std::string auto_hide = AutoHidePanelsHint(*p.model);
  if (ToggleRow(p, "Auto-Hide Panels (Fullscreen)", &v.auto_hide_panels, auto_hide.c_str(), true, nullptr))
    out.changed = true;
  RowGap(s);
  const std::string double_click = DoubleClickFullscreenHelp(p.model->fullscreen_keys);
  if (ToggleRow(p, "Double-click on the picture: fullscreen", &v.double_click_fullscreen,
                "Off: a double-click is two clicks.", true, double_click.c_str()))
    out.changed = true;
  RowGap(s);
  if (ToggleRow(p, "Bilinear Image Filtering (Smooth)", &v.bilinear_filtering,
                "Off: the pixels as they are when zoomed in.", true, nullptr))
    out.changed = true;
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_scaling", "Scaling");
  {
    const float button_w = R(32, s) + ImGui::CalcTextSize("Reset").x;
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Global UI Scale");
    ImGui::SetNextItemWidth(
        std::max(1.0f, Avail() - button_w - ImGui::GetStyle().ItemSpacing.x));
    if (ImGui::SliderFloat("##ui_scale_page", &v.dpi_scale, 1.0f, 4.0f, "%.2fx")) out.changed = true;
    ImGui::EndGroup();
    Mark(*p.view, "Global UI Scale", s);
    ImGui::SameLine();
    // SameLine puts the cursor level with the top of the group, which is the label. One text line
    // down brings the button beside the slider.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetTextLineHeightWithSpacing());
    if (ImGui::Button("Reset##ui_scale_page", ImVec2(button_w, 0.0f))) {
      // Back to a scale of 1 and not to a factory value from the model.
      v.dpi_scale = 1.0f;
      out.changed = true;
    }
    Mark(*p.view, "Reset", s);
    Hint("(Requires restart to apply correctly to all fonts)");
  }
  EndCard();
}

void PageInfoBar(Page& p) {
  PrefsValues& v = *p.values;
  PrefsOutput& out = *p.out;
  PrefsViewState& view = *p.view;
  const float s = S(p.scale);

  BeginCard(p, "##card_info_bar", "Info Bar Under the Image");
  if (ToggleRow(p, "Show the info bar under the image", &v.info_bar_enabled,
                "The same layout is burned into exports when \"Burn-in\" is checked in the Export window.", true,
                nullptr))
    out.changed = true;
  RowGap(s);
  {
    static const char* const kSlots[6] = {"Top Left",    "Top Center",    "Top Right",
                                          "Bottom Left", "Bottom Center", "Bottom Right"};
    // The same refill rule as for the fields of the General page, here for each of the six slots.
    // It is also what brings the restored texts into the fields on the frame after a reset.
    for (int i = 0; i < 6; ++i)
      if (v.info_bar.slots[i] != view.info_slot_shown[i]) {
        CopyInto(view.info_slot_edit[i].data(), view.info_slot_edit[i].size(), v.info_bar.slots[i]);
        view.info_slot_shown[i] = v.info_bar.slots[i];
      }
    const float g = R(12, s);
    // Three columns with two gaps, rounded down so that the last never passes the edge: 556 pixels
    // at scale 1 give (556 - 24) / 3, so 177.
    const float w = std::floor((Avail() - 2 * g) / 3);
    const float left = ImGui::GetCursorPosX();
    float row_top = ImGui::GetCursorPosY(), row_bottom = row_top;
    for (int i = 0; i < 6; ++i) {
      // The second line of slots starts below the tallest slot of the first, which is why
      // row_bottom is gathered as a maximum.
      if (i == 3) row_top = row_bottom + R(4, s);
      // Slots 0 to 2 fill the first line and 3 to 5 the second. With columns of 177 and gaps of
      // 12, slot 4 is in column 1 and starts 189 from the left.
      ImGui::SetCursorPos(ImVec2(left + static_cast<float>(i % 3) * (w + g), row_top));
      ImGui::BeginGroup();
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::text_secondary));
      ImGui::SetWindowFontScale(0.86f);
      ImGui::TextUnformatted(kSlots[i]);
      ImGui::SetWindowFontScale(1.0f);
      ImGui::PopStyleColor();
      ImGui::SetNextItemWidth(std::max(1.0f, w));
      const std::string id = "##slot_" + std::to_string(i);
      if (ImGui::InputText(id.c_str(), view.info_slot_edit[i].data(), view.info_slot_edit[i].size())) {
        v.info_bar.slots[i] = view.info_slot_edit[i].data();
        view.info_slot_shown[i] = v.info_bar.slots[i];
        out.changed = true;
      }
      g_ui_now.buttons.push_back({"slot_" + std::to_string(i), LastItemRect()});
      ImGui::EndGroup();
      Mark(view, kSlots[i], s);
      // Item rectangles are in screen coordinates while SetCursorPos takes window coordinates that
      // include the scroll, so the window's position comes off and the scroll is added back.
      row_bottom = std::max(row_bottom, ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY());
    }
    // Placing the slots by hand leaves the cursor after the last one. This puts it at the left,
    // below the whole grid, for the rows that follow.
    ImGui::SetCursorPos(ImVec2(left, row_bottom + ImGui::GetStyle().ItemSpacing.y));
  }
  RowGap(s);
  ImGui::BeginGroup();
  ImGui::TextUnformatted("Text size");
  ImGui::SetNextItemWidth(Avail());
  if (ImGui::SliderFloat("##info_text_size", &v.info_bar.scale, 0.5f, 2.5f, "%.2fx")) out.changed = true;
  ImGui::EndGroup();
  Mark(view, "Text size", s);
  RowGap(s);
  if (ToggleRow(p, "Dark band behind the text", &v.info_bar.background, nullptr, true, nullptr)) out.changed = true;
  RowGap(s);
  // Both radio buttons work on the one bool: this one is lit when it is false, the other when it
  // is true, so exactly one is lit.
  if (ImGui::RadioButton("Under the image", !v.info_bar_on_top)) {
    v.info_bar_on_top = false;
    out.changed = true;
  }
  Mark(view, "Under the image", s);
  ImGui::SameLine(0.0f, R(24, s));
  if (ImGui::RadioButton("Above the image", v.info_bar_on_top)) {
    v.info_bar_on_top = true;
    out.changed = true;
  }
  Mark(view, "Above the image", s);
  Hint("In A/B the bar describes the editing track (Track A / Track B in the Inspector).");
  RowGap(s);
  if (ImGui::Button("Reset to the Dailies Layout")) {
    // Only the texts, their size and the band go back. Whether the bar is shown and on which side
    // of the image it sits are left alone.
    v.info_bar.slots = p.model->factory.info_bar.slots;
    v.info_bar.scale = p.model->factory.info_bar.scale;
    v.info_bar.background = p.model->factory.info_bar.background;
    out.changed = true;
  }
  Mark(view, "Reset to the Dailies Layout", s);
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_tokens", "Tokens");
  {
    std::string tokens;
    // The token names come from the model, so a new token appears here without any change to the
    // page.
    for (const std::string& name : p.model->burn_in_token_names) tokens += "{" + name + "}  ";
    WrappedText(tokens.c_str(), ThemeRole::text_secondary);
    Hint("{frame} follows the timeline's numbering (start-frame offset); {source_frame} is the 0-based index; "
         "{file_number} is the number written in a sequence file name; {timecode} is HH:MM:SS:FF at the clip's "
         "rate; {notes} is the first line of the review notes.");
  }
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_ab_labels", "A/B Labels");
  {
    // These are stand-by names, replaced one by one by the model's own as far as it has them. The
    // pointers refer to strings in the model, which outlives the call.
    const char* modes[3] = {"Always", "On interaction", "Never"};
    for (std::size_t i = 0; i < 3 && i < p.model->ab_label_mode_names.size(); ++i)
      modes[i] = p.model->ab_label_mode_names[i].c_str();
    int mode = std::clamp<int>(v.ab_label_mode, 0, 2);
    if (ComboRow(p, "A/B labels", "##ab_labels", &mode, modes, 3,
                 "The \"A\" and \"B\" letters over the picture in an A/B comparison.", true,
                 "The \"A\" and \"B\" letters over the picture in an A/B comparison.\nOn interaction: while you "
                 "drag, turn or hover the wipe, and when the\nview or a version changes, then they fade out after "
                 "1.5 s.\nAlways: on the picture for as long as A/B is on. Never: not drawn.")) {
      v.ab_label_mode = mode;
      out.changed = true;
    }
    RowGap(s);
    if (ToggleRow(p, "Show the clip name beside the A/B labels", &v.ab_label_show_clip_name,
                  "The labels are the player's own: never in the stream to remote guests.", true,
                  "In an A/B comparison the viewport marks each side with its letter,\n\"A\" or \"B\". With this "
                  "on, the clip's name follows the letter.\nThe labels are the player's own: never in the stream to "
                  "remote guests."))
      out.changed = true;
  }
  EndCard();
}

void PageColor(Page& p) {
  PrefsValues& v = *p.values;
  const float s = S(p.scale);
  BeginCard(p, "##card_color", "Default Input Color Space");
  WrappedText(
      "Used when a clip carries no color space of its own. A clip that states one -- camera RAW, or an EXR with an "
      "OCIO name -- always wins, and a space you pick by hand is remembered per clip.", ThemeRole::text_secondary);
  RowGap(s);
  const std::vector<const char*>& labels = InputSpaceLabels();
  // Both lists on this page share these labels, and the stored numbers are positions in them.
  const int count = static_cast<int>(labels.size());
  // The inner max keeps the bounds valid for an empty list: the result is then 0 and ComboRow,
  // finding 0 not below a count of 0, shows an empty preview.
  int scene = std::clamp<int>(v.default_space_scene_linear, 0, std::max(0, count - 1));
  if (ComboRow(p, "Scene-linear sources", "##scene_linear_sources", &scene, labels.data(), count,
               "EXR and HDR. Set this to Linear ACEScg if your pipeline is ACES; leave it on Linear sRGB / Rec.709 "
               "otherwise.",
               true, nullptr)) {
    v.default_space_scene_linear = scene;
    p.out->changed = true;
  }
  RowGap(s);
  int display = std::clamp<int>(v.default_space_display, 0, std::max(0, count - 1));
  if (ComboRow(p, "Everything else", "##everything_else", &display, labels.data(), count,
               "JPEG, PNG, TIFF, DPX and ordinary video. These are display-referred, not scene-linear -- treating "
               "them as linear crushes the picture.",
               true, nullptr)) {
    v.default_space_display = display;
    p.out->changed = true;
  }
  RowGap(s);
  Hint("Takes effect the next time a clip is loaded.");
  EndCard();
}

// Divides the cache's total between the two tracks so that the parts always add up to it. In A/B
// with a total of 10 and 12 reported for B, B gets 10 and A 0; outside A/B everything goes to A,
// whatever B reports.
RamMeterSplit RamMeterSplitOf(std::int64_t total, std::int64_t track_b, bool ab_mode) {
  RamMeterSplit r;
  // A negative total counts as 0, which also keeps the bounds of the clamp below in order.
  const std::int64_t t = std::max<std::int64_t>(total, 0);
  r.b_bytes = ab_mode ? std::clamp<std::int64_t>(track_b, 0, t) : 0;
  r.a_bytes = t - r.b_bytes;
  return r;
}

// Turns two raw fractions into lengths that fit on one bar, the first taking precedence: 0.7 and
// 0.5 become 0.7 and 0.3. The sum never passes 1.
MeterParts MeterPartsOf(float used, float extra) {
  MeterParts m;
  // Written as a negated comparison because NaN fails every comparison; a plain test for 1 or more
  // would let it through.
  if (!(used < 1.0f)) return {1.0f, 0.0f};  // 1 or more, or not a number
  // With nothing in the first part the second may fill the whole bar. An extra that is infinite or
  // not a number counts as 0 here and below.
  if (used <= 0.0f) return {0.0f, std::clamp(std::isfinite(extra) ? extra : 0.0f, 0.0f, 1.0f)};
  m.used = used;
  m.extra = std::clamp(std::isfinite(extra) ? extra : 0.0f, 0.0f, 1.0f - used);
  return m;
}

// Draws a label, its value, a bar in one or two colours and an optional hint as one group. The
// value and the bar are painted straight on the draw list, so the Dummy items are what reserves
// their room in the layout.
void Meter(Page& p, const char* label, const std::string& value, float used, ThemeRole used_role, float extra,
           ThemeRole extra_role, const std::string& hint, const char* tooltip) {
  const float s = S(p.scale);
  ImGui::BeginGroup();
  ImGui::TextUnformatted(label);
  const float value_size = ImGui::GetFontSize() * 0.9f;
  const float value_w = ImGui::GetFont()->CalcTextSizeA(value_size, FLT_MAX, 0.0f, value.c_str()).x;
  const float label_w = ImGui::CalcTextSize(label).x;
  const float avail = Avail();
  const ImVec2 line_top(ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The value shares the label's line when at least 12 units remain between them. With 300
  // available and a label of 200, a value of 80 fits at 292, while one of 95 would need 307 and
  // gets a line of its own.
  if (avail >= label_w + value_w + R(12, s)) {
    dl->AddText(nullptr, value_size, ImVec2(line_top.x + avail - value_w, line_top.y),
                ThemeU32(ThemeRole::text_secondary), value.c_str());
  } else {
    ImGui::Dummy(ImVec2(avail, value_size));
    dl->AddText(nullptr, value_size, ImVec2(ImGui::GetItemRectMin().x + std::max(0.0f, avail - value_w),
                                            ImGui::GetItemRectMin().y),
                ThemeU32(ThemeRole::text_secondary), value.c_str());
  }
  const float h = R(8, s);
  ImGui::Dummy(ImVec2(avail, h));
  const ImVec2 a = ImGui::GetItemRectMin(), b(a.x + avail, a.y + h);
  dl->AddRectFilled(a, b, ThemeU32(ThemeRole::separator), h / 2);
  const MeterParts parts = MeterPartsOf(used, extra);
  // Keeps both parts of the bar inside its track, whatever the rounding of their ends does.
  dl->PushClipRect(a, b, true);
  const float x1 = std::round(a.x + parts.used * avail);
  // Only the left corners are rounded, so the second part meets a straight edge. A part that
  // rounds to no width is skipped.
  if (x1 > a.x) dl->AddRectFilled(a, ImVec2(x1, b.y), ThemeU32(used_role), h / 2, ImDrawFlags_RoundCornersLeft);
  // Measured from the rounded end of the first part, so there is neither a gap nor an overlap
  // between the two.
  const float x2 = std::round(avail * parts.extra + x1);
  if (x2 > x1) dl->AddRectFilled(ImVec2(x1, a.y), ImVec2(x2, b.y), ThemeU32(extra_role));
  dl->PopClipRect();
  if (!hint.empty()) Hint(hint.c_str());
  ImGui::EndGroup();
  // The group is the last item here, so the tooltip answers over the label, the bar and the hint
  // alike.
  if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  Mark(*p.view, label, s);
}

namespace {

// A gigabyte is 2^30 bytes here, as in the limits it is shown beside: 1610612736 bytes give "1.5".
std::string Gb(double bytes) {
  char t[32];
  std::snprintf(t, sizeof(t), "%.*f", 1, bytes / double(1ull << 30));
  return t;
}

// A label with a side fact right-aligned on its line.
void LabelWithSide(const char* label, const char* side) {
  ImGui::TextUnformatted(label);
  const float size = ImGui::GetFontSize() * 0.86f;
  const float w = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, side).x;
  const ImVec2 a = ImGui::GetItemRectMin();
  // The smaller text is moved down by the difference in size, so that the two texts end at about
  // the same height. It is painted and not submitted, so the label stays the last item.
  ImGui::GetWindowDrawList()->AddText(nullptr, size, ImVec2(a.x + Avail() - w, a.y + (ImGui::GetFontSize() - size)),
                                      ThemeU32(ThemeRole::text_secondary), side);
}

}  // namespace

void CacheRamLimitRow(Page& p) {
  PrefsValues& v = *p.values;
  // The slider needs an upper end no lower than its start of 1, even when the model reports no
  // memory.
  const int max_gb = std::max(1, p.model->available_ram_gb);
  char side[64];
  std::snprintf(side, sizeof(side), "of %d GB on this machine", p.model->available_ram_gb);
  ImGui::BeginGroup();
  LabelWithSide("RAM Limit (GB)", side);
  ImGui::SetNextItemWidth(Avail());
  int gb = v.ram_limit_gb;
  // AlwaysClamp applies the range to a number typed into the slider too, which ImGui otherwise
  // accepts as it is.
  if (ImGui::SliderInt("##RAM Limit (GB)", &gb, 1, max_gb, "%d GB", ImGuiSliderFlags_AlwaysClamp)) {
    v.ram_limit_gb = gb;
    p.out->changed = true;
  }
  ImGui::EndGroup();
  Mark(*p.view, "RAM Limit (GB)", p.scale);
  // A limit above the machine's RAM drops to it, as the apply step does.
  if (v.ram_limit_gb > p.model->available_ram_gb) v.ram_limit_gb = max_gb;
}

void CacheVramRingLimitRow(Page& p) {
  PrefsValues& v = *p.values;
  const std::uint64_t budget = p.model->vram_process_budget_bytes;
  // Rounds up to whole gigabytes, so a budget of 5.5 GB lets the slider reach 6. A budget of 0
  // means none is known, and the slider then goes to 16.
  const int max_gb = budget == 0 ? 16 : static_cast<int>((budget + (1ull << 30) - 1) >> 30);
  const std::string side = "Auto would allow " + Gb(double(p.model->vram_ring_auto_bytes)) + " GB now";
  ImGui::BeginGroup();
  LabelWithSide("VRAM Ring Limit", side.c_str());
  ImGui::SetNextItemWidth(Avail());
  int gb = v.vram_ring_manual_gb;
  // 0 is the automatic setting. The format is swapped for plain text at that value, so the slider
  // reads "Auto" instead of "0 GB".
  if (ImGui::SliderInt("##VRAM Ring Limit", &gb, 0, max_gb, gb == 0 ? "Auto" : "%d GB")) {
    v.vram_ring_manual_gb = gb;
    p.out->changed = true;
  }
  // The tooltip below is itself a printf-style format, hence the doubled percent sign in it.
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "How much video memory the instant-scrub ring may use.\nAuto (default): 85%% of what is available to the "
        "player, re-evaluated every 5 s.\nA value caps it lower; it never allows more than Auto would.");
  ImGui::EndGroup();
  Mark(*p.view, "VRAM Ring Limit", p.scale);
}

// Gathers the edits of its rows in one flag and reports them once at the end. The rows below the
// first are greyed while the disk cache is off.
void DiskCacheRows(Page& p) {
  PrefsValues& v = *p.values;
  PrefsViewState& view = *p.view;
  const float s = S(p.scale);
  bool changed = ToggleRow(p, "Enable L2 NVMe Disk Cache", &v.disk_cache_enabled,
                           "Fast playlist and frame reloading.", true, nullptr);
  // Read after the switch was drawn, so the other rows follow a click on the same frame.
  const bool on = v.disk_cache_enabled;
  RowGap(s);
  ImGui::BeginGroup();
  if (!on) ImGui::BeginDisabled();
  ImGui::TextUnformatted("Disk Quota (GB)");
  ImGui::SetNextItemWidth(Avail());
  // `|=` always evaluates its right side. With a short-circuiting `||` the slider would vanish on
  // a frame where the switch above had just changed.
  changed |= ImGui::SliderInt("##Disk Quota (GB)", &v.disk_cache_max_gb, 5, 250, "%d GB");
  if (!on) ImGui::EndDisabled();
  ImGui::EndGroup();
  Mark(view, "Disk Quota (GB)", s);
  RowGap(s);
  if (!on) ImGui::BeginDisabled();
  WrappedText(("Location: " + p.model->disk_cache_dir).c_str(), ThemeRole::text_secondary);
  RowGap(s);
  if (ImGui::Button("Clear Disk Cache Now")) {
    // The cache is cleared by DrawPreferencesWindow after drawing. This request is not an edit, so
    // it does not set `changed`.
    p.out->clear_disk_cache = true;
    view.disk_cleared_message = "Disk cache cleared! (0 MB)";
    view.disk_cleared_at = ImGui::GetTime();
  }
  if (!on) ImGui::EndDisabled();
  Mark(view, "Clear Disk Cache Now", s);
  // The message stays beside the button for 3 seconds, measured on ImGui's clock.
  if (!view.disk_cleared_message.empty() && ImGui::GetTime() - view.disk_cleared_at < 3.0) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::feedback_ok_text));
    ImGui::TextUnformatted(view.disk_cleared_message.c_str());
    ImGui::PopStyleColor();
  }
  RowGap(s);
  changed |= ToggleRow(p, "Clear disk cache on exit", &v.disk_cache_clear_on_exit,
                       "Keeps the SSD clean; off, cached frames stay for the next session.", on,
                       "When enabled (default), temporary cached frames are wiped on quitting.\nWhen disabled "
                       "(persistent mode), cached frames are preserved across sessions.");
  char counts[160];
  std::snprintf(counts, sizeof(counts), "Written %llu frames, skipped %llu cheaper to re-decode.",
                static_cast<unsigned long long>(p.model->disk_cache_frames_written),
                static_cast<unsigned long long>(p.model->disk_cache_frames_skipped));
  Hint(counts);
  if (changed) p.out->changed = true;
}

// A list over two settings that must agree, cache_bit_depth and force_32bit. It can be changed
// only while the clip on screen has a high bit depth; the help text says why when it cannot.
void CachePrecisionRow(Page& p) {
  PrefsValues& v = *p.values;
  const PrefsModel& m = *p.model;
  static const char* const kItems[] = {"Auto (half float for EXR/DPX, 8-bit otherwise)",
                                       "16-bit Half-Float (everything)", "32-bit Float (Precision)"};
  const char* const kDeep = "32-bit doubles the memory: for measuring, not for review.";
  const char* const kFlat = "The clip on screen is not high bit depth: its frames are 8-bit.";
  const char* help = m.media_high_bit_depth ? kDeep : kFlat;
  // The row keeps the height of its taller help text, so the rows below stay put.
  const float wrap = std::max(1.0f, Avail());
  // Measured at the size Hint draws with; at full size the heights would not match the drawn text.
  ImGui::SetWindowFontScale(0.86f);
  const float deep_h = ImGui::CalcTextSize(kDeep, nullptr, false, wrap).y;
  const float flat_h = ImGui::CalcTextSize(kFlat, nullptr, false, wrap).y;
  ImGui::SetWindowFontScale(1.0f);
  // What the shorter text lacks: with heights of 30 and 15 and the shorter one showing, 15 is
  // added. With the taller one showing it is 0.
  const float extra = std::max(deep_h, flat_h) - (m.media_high_bit_depth ? deep_h : flat_h);
  // A depth of 32 or 16 has its own entry, and any other value reads as Auto, which is stored as
  // 8.
  int shown = v.cache_bit_depth == 32 ? 2 : v.cache_bit_depth == 16 ? 1 : 0;
  if (ComboRow(p, "Cache Precision", "##cache_precision", &shown, kItems, 3, help, m.media_high_bit_depth, nullptr)) {
    v.cache_bit_depth = shown == 2 ? 32 : shown == 1 ? 16 : 8;
    // Set together with the depth, so the "Force 32-bit Decode" switch further down shows the same
    // choice. That switch updates the depth in the same way.
    v.force_32bit = shown == 2;
    p.out->changed = true;
  }
  if (extra > 0.5f) {
    // Takes back the spacing ImGui put after the row. The Dummy adds it again behind itself, so
    // the row grows by exactly `extra`.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    ImGui::Dummy(ImVec2(0.0f, extra));
  }
}

void CacheLoadAlphaRow(Page& p) {
  PrefsValues& v = *p.values;
  const PrefsModel& m = *p.model;
  const float s = S(p.scale);
  const char* const kLabel = "Load Alpha Channel";
  const char* const kHas = "The clip on screen has alpha: loading it costs a quarter more RAM.";
  const char* const kNone = "The clip on screen has no alpha.";
  // The row keeps the height of its taller help text, so the rows below
  // stay put as the clip on screen changes.
  const float text_w = std::max(Avail() - R(40, s) - R(16, s), R(80, s));
  const float label_h = ImGui::CalcTextSize(kLabel, nullptr, false, text_w).y + ImGui::GetStyle().ItemSpacing.y;
  ImGui::SetWindowFontScale(0.86f);
  const float has_h = ImGui::CalcTextSize(kHas, nullptr, false, text_w).y;
  const float none_h = ImGui::CalcTextSize(kNone, nullptr, false, text_w).y;
  ImGui::SetWindowFontScale(1.0f);
  // The tallest the row can get: the switch itself, or the label with either help text.
  const float reserved = std::max({R(22, s), label_h + has_h, label_h + none_h});
  const float top = ImGui::GetCursorScreenPos().y;
  if (ToggleRow(p, kLabel, &v.load_alpha, m.media_has_alpha ? kHas : kNone, m.media_has_alpha, nullptr))
    p.out->changed = true;
  // The cursor is one item spacing below the row, so the row's real end is that much higher.
  const float bottom = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y;
  if (bottom + 0.5f < top + reserved) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    // Fills up to the reserved height: 50 reserved and 35 drawn add 15. As in CachePrecisionRow,
    // the spacing is taken off first so that it is not counted twice.
    ImGui::Dummy(ImVec2(0.0f, top + reserved - bottom));
  }
}

// Meters and limits first, then the memory cache, the disk cache and decoding. The figures come
// from the model, while limits are read from the edited copy, so a meter's scale follows its
// slider.
void PageCache(Page& p) {
  PrefsValues& v = *p.values;
  const PrefsModel& m = *p.model;
  const float s = S(p.scale);

  BeginCard(p, "##card_memory", "Memory");
  Hint("Playback plays what is in memory: the more there is, the less it waits for the disk.");
  {
    // Never below one gigabyte, so the fractions below cannot divide by zero. With a limit of 32,
    // 8 GB for A and 4 GB for B fill 0.25 and 0.125 of the bar.
    const double limit = v.ram_limit_gb > 1 ? double(v.ram_limit_gb) * double(1ull << 30) : double(1ull << 30);
    const RamMeterSplit split = RamMeterSplitOf(m.ram_cache_bytes, m.track_b_ram_bytes, m.ab_mode);
    const double a = double(split.a_bytes), b = double(split.b_bytes);
    Meter(p, "Player RAM", Gb(double(m.ram_cache_bytes)) + " / " + std::to_string(v.ram_limit_gb) + " GB",
          float(a / limit), ThemeRole::track_a, float(b / limit), ThemeRole::track_b,
          m.ab_mode ? "A " + Gb(a) + " GB \xC2\xB7 B " + Gb(b) + " GB" : "A " + Gb(a) + " GB",
          "The RAM cache: what track A's playlist holds, and track B's clip in an A/B comparison.");
    RowGap(s);
    const double budget = double(m.vram_ring_budget_bytes);
    char tip[512];
    std::snprintf(tip, sizeof(tip),
                  "GPU-resident textures held near the playhead for instant\nscrubbing, on top of the RAM cache.\n\n"
                  "Budget: %.0f MB (%s). Auto = 85%% of the video memory this process can still use\n(%s), "
                  "re-evaluated every 5 s.",
                  budget / double(1 << 20), v.vram_ring_manual_gb < 1 ? "automatic" : "manual cap",
                  m.vram_ring_budget_source.c_str());
    // A ring without a budget shows an empty bar instead of dividing by zero.
    Meter(p, "VRAM Ring (Instant Scrub Cache)",
          Gb(double(m.vram_ring_bytes_used)) + " / " + Gb(budget) + " GB",
          budget > 0 ? float(double(m.vram_ring_bytes_used) / budget) : 0.0f, ThemeRole::meter_vram, 0.0f,
          ThemeRole::meter_vram,
          v.vram_ring_manual_gb < 1 ? "Auto" : "Capped at " + std::to_string(v.vram_ring_manual_gb) + " GB", tip);
    RowGap(s);
    const double disk_scale =
        v.disk_cache_max_gb > 1 ? double(v.disk_cache_max_gb) * double(1ull << 30) : double(1ull << 30);
    if (v.disk_cache_enabled)
      Meter(p, "NVMe Scratch Disk", Gb(double(m.disk_cache_bytes)) + " / " + std::to_string(v.disk_cache_max_gb) + " GB",
            float(double(m.disk_cache_bytes) / disk_scale), ThemeRole::meter_disk, 0.0f, ThemeRole::meter_disk,
            std::to_string(m.disk_cache_frames_written) + " frames written", nullptr);
    else
      Meter(p, "NVMe Scratch Disk", "Off", 0.0f, ThemeRole::meter_disk, 0.0f, ThemeRole::meter_disk,
            "The L2 disk cache is off", nullptr);
    RowGap(s);
    CacheVramRingLimitRow(p);
    RowGap(s);
    char line[256];
    std::snprintf(line, sizeof(line),
                  "Performance: %.1f FPS (UI)   \xC2\xB7   Active Display Texture: %.1f MB   \xC2\xB7   Recycled Buffer "
                  "Pool: %.2f GB / %.2f GB",
                  double(m.ui_frame_rate), double(m.texture_bytes) / double(1 << 20),
                  double(m.pool_idle_bytes) / double(1ull << 30), double(m.pool_idle_cap_bytes) / double(1ull << 30));
    Hint(line);
    // Kept word for word for the status reply, so it can be read without looking at the picture.
    g_ui_now.performance_line = line;
  }
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_l1", "RAM Cache (L1)");
  CacheRamLimitRow(p);
  RowGap(s);
  if (ToggleRow(p, "Preload Media to RAM (Ultra-smooth Reverse & Scrub)", &v.preload_all_to_ram,
                "Reverse playback and scrubbing without waiting.", true,
                "Continuously loads the entire video or image sequence into RAM.\nEnables smooth reverse playback, "
                "real-time FPS scrubbing and zero latency."))
    p.out->changed = true;
  RowGap(s);
  ImGui::BeginGroup();
  ImGui::TextUnformatted("Look-ahead (frames, paused)");
  ImGui::SetNextItemWidth(Avail());
  if (ImGui::SliderInt("##Look-ahead (frames, paused)", &v.video_lookahead_frames, 0, 600, "%d frames"))
    p.out->changed = true;
  ImGui::EndGroup();
  Mark(*p.view, "Look-ahead (frames, paused)", s);
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_l2", "NVMe Scratch Disk Cache (L2)");
  DiskCacheRows(p);
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_decoding", "Decoding");
  {
    static const char* const kTiers[] = {"1/1", "1/2", "1/4", "1/8", "Smart RAM-Fit"};
    // Positions 0 to 3 are fixed fractions. Every other number, negative ones included, reads as
    // Smart RAM-Fit.
    auto tier_name = [](std::int32_t i) { return i >= 0 && i < 4 ? kTiers[i] : kTiers[4]; };
    ImGui::BeginGroup();
    if (!m.has_current_row) ImGui::BeginDisabled();
    ImGui::TextUnformatted("Proxy Resolution");
    ImGui::SameLine();
    ImGui::TextDisabled("the clip on screen");
    std::vector<SkinRect> segments;
    // -1 leaves every segment unselected when there is no clip on screen to describe.
    const int clicked = SkinSegmented(kTiers, 5, m.has_current_row ? m.proxy_tier : -1,
                                      ImVec2(Avail(), R(30, s)), s, nullptr, &segments);
    for (std::size_t i = 0; i < segments.size(); ++i)
      g_ui_now.buttons.push_back({std::string("proxy_tier_") + std::to_string(i),
                                  {segments[i].min.x, segments[i].min.y, segments[i].max.x, segments[i].max.y}});
    // The tier belongs to the clip and not to the settings, so it leaves through its own output
    // field and does not set `changed`. The test for a current clip keeps a click from counting
    // without one.
    if (clicked >= 0 && m.has_current_row) p.out->proxy_tier = clicked;
    Hint("Per clip, saved with the playlist. Smart RAM-Fit picks each clip's size so the whole playlist fits RAM.");
    // Compares the names and not the numbers: tiers 4 and -1 both read as Smart RAM-Fit, and a
    // note saying so would tell the user nothing.
    if (m.has_current_row && m.essential_decides_decoding &&
        std::strcmp(tier_name(m.effective_proxy_tier), tier_name(m.proxy_tier)) != 0) {
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::warning_text));
      ImGui::TextUnformatted(
          (std::string("In effect: ") + tier_name(m.effective_proxy_tier) + " (Essential decides how clips decode)")
              .c_str());
      ImGui::PopStyleColor();
    }
    if (!m.has_current_row) ImGui::EndDisabled();
    ImGui::EndGroup();
    Mark(*p.view, "Proxy Resolution", s);
  }
  RowGap(s);
  if (ToggleRow(p, "Enable Hardware Decode (Beta)", &v.hardware_decode_enabled,
                "Video through the GPU's decoder; RED RAW debayered through OpenCL.", true,
                "Uses the GPU's native video decoder instead of software decoding. Can speed up playback of long-GOP "
                "codecs (H.264/H.265) on capable hardware. Falls back to software decode automatically if "
                "unsupported."))
    p.out->changed = true;
  RowGap(s);
  CacheLoadAlphaRow(p);
  RowGap(s);
  // Without support from the graphics card the row is greyed and its help text turns into the
  // reason.
  if (ToggleRow(p, "KEVO: BC6H companion in VRAM (1 byte/px)", &v.kvfx_bc6h_vram,
                m.bptc_supported ? "For .kvfx frames written with a BC6H companion: decoded by the GPU."
                                 : "This GPU's OpenGL has no BPTC texture compression.",
                m.bptc_supported,
                "For .kvfx frames written with a BC6H companion (Export > KEVO > BC6H companion): the GPU\n"
                "blocks are uploaded as they are and decoded by the GPU when it samples them -- 1 byte per\n"
                "pixel in RAM and VRAM instead of 8 for half RGBA, no CPU decode. RGB only (no alpha), and\n"
                "BC6H precision (about 1/1000 of the value): fine for review, not for pixel probing."))
    p.out->changed = true;
  RowGap(s);
  if (ToggleRow(p, "GPU decode for KEVO (beta)", &v.kevo_gpu_decode, m.kevo_gpu_line.c_str(), true,
                "Beta, off by default. .kvfx review copies are decoded by the graphics card (OpenGL 4.3),\n"
                "bit for bit the processor's picture, with a fraction of a core. Any failure decodes the\n"
                "frame on the processor instead; repeated failures turn it off until the next start."))
    p.out->changed = true;
  RowGap(s);
  if (ToggleRow(p, "GPU YUV upload for movies (beta)", &v.gpu_yuv_upload, m.gpu_yuv_line.c_str(), true,
                "Beta, off by default. Movie frames stay in RAM as the decoder's YUV (8 to 16 bits, half the\n"
                "bytes for 4:2:0) and the graphics card converts them to RGB (OpenGL 4.3) by the processor's color\n"
                "rule, within a few codes; deep sources keep 10 bits. Reduced tiers, alpha and other formats keep the\n"
                "processor's conversion. Any failure shows the processor's picture; repeated failures turn it off."))
    p.out->changed = true;
  RowGap(s);
  CachePrecisionRow(p);
  RowGap(s);
  {
    bool forced = v.force_32bit;
    // Turning it on sets the cache depth to 32. Turning it off takes a depth of 32 back to 8,
    // which the precision list shows as Auto, and leaves any other depth alone.
    if (ToggleRow(p, "Force 32-bit Decode", &forced, nullptr, m.media_high_bit_depth, nullptr)) {
      v.force_32bit = forced;
      if (forced) v.cache_bit_depth = 32;
      else if (v.cache_bit_depth == 32) v.cache_bit_depth = 8;
      p.out->changed = true;
    }
  }
  RowGap(s);
  // Usable only where it has an effect: the clip has a high bit depth, the precision is Auto,
  // stored as 8, and 32-bit is not forced.
  if (ToggleRow(p, "Cache 8-bit to save RAM when not grading", &v.cache_8bit_save_ram,
                "Under Auto: EXR, DPX and KEVO at 8 bits, half the RAM, for a review that will not grade.",
                m.media_high_bit_depth && v.cache_bit_depth == 8 && !v.force_32bit, nullptr))
    p.out->changed = true;
  RowGap(s);
  {
    static const char* const kSlow[] = {"Auto (lower the proxy tier, and say so)", "Off (warn only)"};
    // The list shows the bool the other way round from its number: position 0 is on.
    int shown = v.slow_decode_tier_auto ? 0 : 1;
    if (ComboRow(p, "When Decoding Is Too Slow", "##slow_decode_page", &shown, kSlow, 2, nullptr, true,
                 "When a clip decodes slower than its frame rate (more than 1/fps per frame),\nAuto takes a Smart "
                 "RAM-Fit clip one proxy tier lower (down to 1/8), says so in a\nnotification and in the Cache & "
                 "Performance tab, and goes back up when decoding\nis fast enough again.")) {
      v.slow_decode_tier_auto = shown == 0;
      p.out->changed = true;
    }
  }
  RowGap(s);
  if (ToggleRow(p, "GPU video decode (beta)", &v.gpu_video_decode, m.gpu_decode_line.c_str(), true,
                "Beta, off by default. The graphics card's video decoder decodes H.264, HEVC and 4:2:0 MJPEG movies\n"
                "(NVDEC on NVIDIA, D3D11VA on Windows for AMD and Intel, VAAPI on Linux) and the picture goes once "
                "into\nRAM as YUV, converted by the card. Films the card cannot decode exactly as the processor (4:2:2 "
                "and\n4:4:4 MJPEG, H.264 4:4:4, reduced tiers) stay on the processor; any failure goes back to it."))
    p.out->changed = true;
  RowGap(s);
  if (ToggleRow(p, "GPU ProRes decode (beta)", &v.gpu_prores_decode, m.gpu_prores_line.c_str(), true,
                "Beta, off by default. ProRes frames stay in RAM compressed (5 to 10 times smaller) and the graphics\n"
                "card decodes them (FFmpeg's Vulkan decoder, any Vulkan 1.3 card), handed to the viewer without a\n"
                "copy; 10 or 12 bits and alpha kept. Reduced tiers and interlaced films keep the processor's decode.\n"
                "Any failure shows the processor's picture; repeated failures turn it off until the next start."))
    p.out->changed = true;
  EndCard();
}

void PageKeyboard(Page& p) {
  const float s = S(p.scale);
  BeginCard(p, "##card_keyboard", "Keyboard Mapping");
  WrappedText(
      "Every shortcut is listed, recorded, imported, exported and reset in the Keyboard Mapping window (Edit > "
      "Keyboard Mapping...), with the keyboard drawn.", ThemeRole::text_secondary, 1.0f);
  RowGap(s);
  // The window is opened after drawing, through the flag. The page holds no setting of its own, so
  // `changed` is never set here.
  if (AccentButton(p, "Open Keyboard Mapping...", s)) p.out->open_keymap = true;
  EndCard();
}

void PageTrackers(Page& p) {
  PrefsValues& v = *p.values;
  const PrefsModel& m = *p.model;
  const float s = S(p.scale);
  BeginCard(p, "##card_tracker", "Tracker");
  if (!m.tracker_name.empty()) Hint(("Signed in to " + m.tracker_name).c_str());
  WrappedText(
      "Kitsu, ftrack and Flow: the site, the sign-in, the project and its playlists are in the Tracker window (File > "
      "Tracker...).", ThemeRole::text_secondary);
  RowGap(s);
  if (AccentButton(p, "Open Tracker...", s)) p.out->open_tracker = true;
  EndCard();
  RowGap(s);

  BeginCard(p, "##card_tracker_previews", "Tracker Previews");
  {
    const char* label = "Keep downloaded previews (days)";
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    const float w = R(140, s);
    const float right = ImGui::GetCursorPosX() + Avail();
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - w));
    ImGui::SetNextItemWidth(w);
    int days = v.tracker_cache_days;
    if (ImGui::InputInt("##tracker_days_page", &days, 1, 100)) {
      // The field works on a local copy, so a number out of range never reaches the settings.
      v.tracker_cache_days = PrefsDetail::TrackerCacheDaysClamped(days);
      p.out->changed = true;
    }
    {
      // Read straight after the field, while it is still the last item.
      const UiRect r = LastItemRect();
      const float h = r.y1 - r.y0;
      g_ui_now.buttons.push_back({"tracker_days", r});
      // The two step buttons are squares at the right end. For a field ending at 200 and 20 high,
      // minus spans 160 to 180 and plus 180 to 200.
      g_ui_now.buttons.push_back({"tracker_days_minus", {r.x1 - 2 * h, r.y0, r.x1 - h, r.y1}});
      g_ui_now.buttons.push_back({"tracker_days_plus", {r.x1 - h, r.y0, r.x1, r.y1}});
    }
    // Must stay ahead of the hint below, which would become the item asked about.
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("A preview older than this is removed from the cache\n(%s/tracker-media) before the next download.",
                        m.profile_dir.c_str());
    Hint("A preview older than this is removed before the next download.");
    ImGui::EndGroup();
    Mark(*p.view, label, s);
  }
  EndCard();
}

void PageSessions(Page& p) {
  const float s = S(p.scale);
  BeginCard(p, "##card_sessions", "Review Sessions");
  if (p.model->sso_signed_in) Hint("Signed in (SSO)");
  WrappedText(
      "A review session is set up as it starts, in New review session (Sessions > Create New Session...): its name, "
      "who can join and what is reviewed. Settings kept from one session to the next will come here.", ThemeRole::text_secondary, 1.0f);
  RowGap(s);
  if (AccentButton(p, "Open Session Review", s)) p.out->open_session_review = true;
  EndCard();
}

void PageNotifications(Page& p) {
  PrefsValues& v = *p.values;
  const float s = S(p.scale);
  BeginCard(p, "##card_notifications", "Review Session Notifications");
  if (ToggleRow(p, "Notifications", &v.enable_chat_notifications,
                "Off: no notice, banner or toast. Errors and questions stay.", true,
                "On: the toasts, the notices over the viewer, the Finish review banner and the RAM fit suggestion\n"
                "show. Off: none of them. Errors that block, questions, the notes' Undo and the update banner stay.\n"
                "A notice you dismiss stays dismissed; \"Reset dismissed notices\" shows them again."))
    p.out->changed = true;
  RowGap(s);
  // Dismissed notices are not part of the edited values, so DrawPreferencesWindow resets them on
  // this flag.
  if (ImGui::Button("Reset Dismissed Notices")) p.out->reset_dismissed_notices = true;
  Mark(*p.view, "Reset Dismissed Notices", s);
  RowGap(s);
  Hint("Select Events to Notify:");
  // Read after the main switch, so the events grey out on the very frame it is turned off. Their
  // own values are kept for when it is turned on again.
  const bool on = v.enable_chat_notifications;
  struct Event {
    const char* label;
    // Points into the edited copy, so one loop can draw and change all the event switches.
    bool* value;
  } const events[] = {{"Chat Messages", &v.notify_chat_messages},
                      {"Hand Raises", &v.notify_hand_raises},
                      {"User Connections & Presence", &v.notify_presence},
                      {"Pilot Changes", &v.notify_driver_changes},
                      {"Emoji Reactions", &v.notify_reactions}};
  for (const Event& e : events) {
    RowGap(s);
    if (ToggleRow(p, e.label, e.value, nullptr, on, nullptr)) p.out->changed = true;
  }
  EndCard();
}

}  // namespace PrefsViewDetail

// The gate for the navigation list: ListedPages drops a page that is not named here. A new page
// needs an entry both here and in DrawPage, which draws nothing for a page it does not know.
bool PrefsPageDrawn(PrefsPage page) {
  return page == PrefsPage::General || page == PrefsPage::Playback || page == PrefsPage::Appearance ||
         page == PrefsPage::InfoBar || page == PrefsPage::Color || page == PrefsPage::Watermark ||
         page == PrefsPage::Cache ||
         page == PrefsPage::Keyboard || page == PrefsPage::Sessions || page == PrefsPage::Trackers ||
         page == PrefsPage::Notifications;
}

namespace {

// Keeps the order of the search result, on which the sidebar relies when it jumps to the first
// page found.
std::vector<PrefsPage> ListedPages(const char* search) {
  std::vector<PrefsPage> pages;
  for (PrefsPage page : PrefsPagesMatching(search, "linux"))
    if (PrefsPageDrawn(page)) pages.push_back(page);
  return pages;
}

void DrawPage(PrefsViewDetail::Page& page, PrefsPage which) {
  switch (which) {
    case PrefsPage::General: PrefsViewDetail::PageGeneral(page); break;
    case PrefsPage::Playback: PrefsViewDetail::PagePlayback(page); break;
    case PrefsPage::Appearance: PrefsViewDetail::PageAppearance(page); break;
    case PrefsPage::InfoBar: PrefsViewDetail::PageInfoBar(page); break;
    case PrefsPage::Color: PrefsViewDetail::PageColor(page); break;
    case PrefsPage::Watermark: PrefsViewDetail::PageWatermark(page); break;
    case PrefsPage::Cache: PrefsViewDetail::PageCache(page); break;
    case PrefsPage::Keyboard: PrefsViewDetail::PageKeyboard(page); break;
    case PrefsPage::Sessions: PrefsViewDetail::PageSessions(page); break;
    case PrefsPage::Trackers: PrefsViewDetail::PageTrackers(page); break;
    case PrefsPage::Notifications: PrefsViewDetail::PageNotifications(page); break;
    default: break;
  }
}

}  // namespace

// Draws one frame of the sidebar form: the navigation column with the search field on the left,
// and the header, the scrolled page and the footer on the right. Navigation is drawn first, so a
// click there already decides what the right side shows on the same frame.
void DrawPreferencesSidebar(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, PrefsOutput& out) {
  const float s = S(model.dpi_scale);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImVec2 size(R(1120, s), R(764, s));
  if (vp->WorkSize.x > 0 && vp->WorkSize.y > 0) {
    // At most 92 percent of the work area, after which the minimum below has the last word: a work
    // area 1000 wide gives 920, one 600 wide gives 552 and so 640.
    size.x = std::min(size.x, std::trunc(0.92f * vp->WorkSize.x));
    size.y = std::min(size.y, std::trunc(0.92f * vp->WorkSize.y));
  }
  size.x = std::max(size.x, R(640, s));
  size.y = std::max(size.y, R(440, s));
  // Size and position are first-use values only, so a window the user has moved or resized keeps
  // its place.
  ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(R(640, s), R(440, s)), ImVec2(FLT_MAX, FLT_MAX));
  if (view.focus_request) {
    ImGui::SetNextWindowFocus();
    // The request is good for one frame. Left set, it would pull the focus back to this window
    // continually.
    view.focus_request = false;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, R(12, s));
  // Everything after "###" is the window's identity for ImGui, so the visible title could change
  // without losing the saved size and position.
  const bool shown = ImGui::Begin("Preferences###prefs_sidebar", model.window_open,
                                  ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse);
  // Begin has already taken both values for this window; popping them now keeps them from reaching
  // the children.
  ImGui::PopStyleVar(2);
  if (!shown) {
    // ImGui wants an End for each Begin, even one that returned false.
    ImGui::End();
    return;
  }
  {
    const ImVec2 a = ImGui::GetWindowPos(), b(a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight());
    g_ui_now.window = {a.x, a.y, b.x, b.y};
  }

  // The search chooses the pages listed and moves off a page it hides.
  std::vector<PrefsPage> listed = ListedPages(view.search);
  // The field is drawn further down, so typed text is acted on here one frame later.
  if (view.last_search != view.search) {
    view.last_search = view.search;
    // Emptying the search, or typing only blanks, leaves the page where it is scrolled.
    view.scroll_to_match = !PrefsTrim(view.search).empty();
    view.scroll_tries = 0;
    // When nothing matches there is no page to move to, and the current one stays open.
    if (!listed.empty() && std::find(listed.begin(), listed.end(), view.page) == listed.end()) {
      view.page = listed.front();
      // A reset question still on screen was about the page just left. Kept, its answer would
      // apply to the new one.
      view.confirm_reset = false;
    }
  }

  // Navigation column.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeU32(ThemeRole::app_bg));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(R(14, s), R(20, s)));
  ImGui::BeginChild("##prefs_nav", ImVec2(R(272, s), 0.0f), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + R(8, s));
    ImGui::SetWindowFontScale(1.25f);
    ImGui::TextUnformatted("Preferences");
    ImGui::SetWindowFontScale(1.0f);
    ImGui::Dummy(ImVec2(0, R(8, s)));
    // The wide side padding leaves room for the magnifier drawn on the left and the clear button
    // on the right.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(R(34, s), R(9, s)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, R(8, s));
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##prefs_search", "Search settings", view.search, sizeof(view.search));
    ImGui::PopStyleVar(2);
    const UiRect field = LastItemRect();
    g_ui_now.search = field;
    {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const float m = R(16, s), mid = (field.y0 + field.y1) / 2, left = field.x0 + R(18, s);
      const ImVec2 c(left - 0.06f * m, mid - 0.06f * m);
      const float radius = 0.28f * m, thick = std::max(1.0f, 1.5f * s);
      dl->AddCircle(c, radius, ThemeU32(ThemeRole::text_muted), 0, thick);
      dl->AddLine(ImVec2(c.x + 0.72f * radius, c.y + 0.72f * radius), ImVec2(left + 0.38f * m, mid + 0.38f * m),
                  ThemeU32(ThemeRole::text_muted), thick);
    }
    SkinSearchClear("##prefs_search_clear", view.search, s, ImVec2(field.x0, field.y0), ImVec2(field.x1, field.y1));
    // Worked out again because typing or the clear button may have changed the text since the
    // first time, and the list below should fit what the field shows.
    listed = ListedPages(view.search);
    for (PrefsPage page : listed) g_ui_now.listed.push_back(PrefsPageInfoOf(static_cast<int>(page)).id);
    if (listed.empty()) {
      ImGui::Dummy(ImVec2(0, R(10, s)));
      const std::string line = "No setting holds \"" + PrefsTrim(view.search) + "\".";
      PrefsViewDetail::Hint(line.c_str());
      g_ui_now.no_match_line = true;
    }
    for (const char* group : PrefsGroups()) {
      bool any = false;
      for (PrefsPage page : listed) any = any || std::strcmp(PrefsPageInfoOf(static_cast<int>(page)).group, group) == 0;
      // A group heading is left out when the search hides all of its pages.
      if (!any) continue;
      ImGui::Dummy(ImVec2(0, R(10, s)));
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + R(12, s));
      SkinSectionLabel(group);
      for (PrefsPage page : listed) {
        const PrefsPageInfo& info = PrefsPageInfoOf(static_cast<int>(page));
        if (std::strcmp(info.group, group) != 0) continue;
        const std::string id = std::string(info.title) + "##nav";
        const ImVec2 a = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x, h = R(36, s);
        // The entry is an invisible button the width of the column; its background, dot and text
        // are painted over it by hand.
        if (ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(1.0f, w), h)) && page != view.page) {
          view.page = page;
          view.confirm_reset = false;
        }
        // Asked after the click was handled, so the highlight moves on the same frame.
        const bool current = page == view.page, hovered = ImGui::IsItemHovered();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 b(a.x + w, a.y + h);
        if (current) {
          ImVec4 c = ThemeVec4(ThemeRole::accent);
          c.w *= 0.14f;
          dl->AddRectFilled(a, b, ImGui::GetColorU32(c), R(8, s));
        } else if (hovered) {
          dl->AddRectFilled(a, b, ThemeU32(ThemeRole::raised_bg), R(8, s));
        }
        dl->AddCircleFilled(ImVec2(a.x + R(15, s), a.y + h / 2), R(3, s),
                            ThemeU32(current ? ThemeRole::accent : ThemeRole::border));
        const float text_h = ImGui::GetFontSize() * 0.875f;
        dl->AddText(nullptr, text_h, ImVec2(a.x + R(28, s), a.y + (h - text_h) / 2),
                    ThemeU32(current || hovered ? ThemeRole::text : ThemeRole::text_secondary), info.title);
        g_ui_now.nav.push_back({info.id, {a.x, a.y, b.x, b.y}});
      }
    }
  }
  ImGui::EndChild();
  {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(b.x, a.y), ImVec2(b.x, b.y), ThemeU32(ThemeRole::separator), 1.0f);
  }
  ImGui::SameLine(0.0f, 1.0f);

  // Main area: header, page body, footer.
  ImGui::BeginChild("##prefs_main", ImVec2(0.0f, 0.0f), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // Looked up after the navigation column, which may just have changed the page.
  const PrefsPageInfo& info = PrefsPageInfoOf(static_cast<int>(view.page));
  {
    const float area_w = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPos(ImVec2(R(36, s), R(28, s)));
    ImGui::SetWindowFontScale(1.625f);
    ImGui::TextUnformatted(info.title);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::SetCursorPosX(R(36, s));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::text_muted));
    // Keeps the summary clear of the note painted at the right of the header, yet at least 200
    // units wide in a narrow window.
    ImGui::PushTextWrapPos(std::max(area_w - R(36, s) - R(240, s), R(36, s) + R(200, s)));
    ImGui::TextUnformatted(info.summary);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    const float block_bottom = ImGui::GetItemRectMax().y;
    const char* note = "Saved, applied immediately";
    const float note_size = ImGui::GetFontSize() * 0.8125f;
    const ImVec2 note_dim = ImGui::GetFont()->CalcTextSizeA(note_size, FLT_MAX, 0.0f, note);
    const float win_x = ImGui::GetWindowPos().x;
    // The note is painted and takes no room in the layout; it hangs from the bottom of the
    // summary, so it moves down when the summary wraps.
    const ImVec2 note_pos(win_x + area_w - R(36, s) - note_dim.x, block_bottom - R(2, s) - note_dim.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(nullptr, note_size, note_pos, ThemeU32(ThemeRole::ok_fg), note);
    const float m = R(14, s);
    const ImVec2 C(note_pos.x - R(8, s) - m / 2, note_pos.y + note_dim.y / 2);
    const ImVec2 pts[3] = {ImVec2(C.x - 0.32f * m, C.y + 0.02f * m), ImVec2(C.x - 0.08f * m, C.y + 0.26f * m),
                           ImVec2(C.x + 0.34f * m, C.y - 0.24f * m)};
    dl->AddPolyline(pts, 3, ThemeU32(ThemeRole::ok_fg), 0, std::max(1.0f, 1.6f * s));
    ImGui::Dummy(ImVec2(0, R(20, s)));
    const ImVec2 l = ImGui::GetCursorScreenPos();
    dl->AddLine(ImVec2(win_x, l.y), ImVec2(win_x + area_w, l.y), ThemeU32(ThemeRole::separator), 1.0f);
  }
  const float footer_h = R(62, s);
  {
    // The body takes what the footer leaves, but at least 80 units, so a very low window pushes
    // the footer down instead of giving the body a zero or negative height.
    const float body_h = std::max(ImGui::GetContentRegionAvail().y - footer_h, R(80, s));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(R(36, s), R(24, s)));
    // The page's id is part of the child's name, so ImGui keeps a separate scroll position for
    // each page.
    const std::string body_id = std::string("##prefs_page_") + info.id;
    ImGui::BeginChild(body_id.c_str(), ImVec2(0.0f, body_h), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    // Cleared before each drawing, so that Mark can offer the first match of this frame.
    view.match_found = false;
    PrefsViewDetail::Page page{&view, &values, &model, &out, s};
    DrawPage(page, view.page);
    if (view.scroll_to_match && view.match_found) {
      const float top = ImGui::GetWindowPos().y + R(24, s);
      // How far the match is from its goal, 24 units below the body's top. With the goal at 124
      // and the match at 424, the scroll grows by 300 and the next frame finds a distance of 0.
      const float d = view.match_y - top;
      const float win_top = ImGui::GetWindowPos().y, win_bottom = win_top + ImGui::GetWindowHeight();
      // Asks for 48 units of room below the match's top, so a label at the very bottom edge does
      // not count as shown.
      const bool visible = view.match_y >= win_top && view.match_y + R(48, s) <= win_bottom;
      const float scroll = ImGui::GetScrollY(), max_scroll = ImGui::GetScrollMaxY();
      bool done = false;
      if (view.match_exact && visible) {
        // Near either end of the page the match may never reach its goal. After more than 5 tries,
        // a scroll that is already at the end it would have to pass counts as arrived.
        done = std::fabs(d) < 2.0f || (view.scroll_tries > 5 && ((d > 0 && max_scroll - scroll <= 0.5f) ||
                                                                  (d < 0 && scroll <= 0.5f)));
      }
      if (!done) {
        // The new scroll shows only on the next frame, which is why this runs over several frames.
        ImGui::SetScrollY(std::max(0.0f, scroll + d));
        // Gives up at the 32nd attempt, so a target that keeps moving cannot hold the scroll for
        // good. Changing the search starts the count again.
        done = ++view.scroll_tries > 31;
      }
      if (done) view.scroll_to_match = false;
    }
    ImGui::EndChild();
  }
  {
    // Footer.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float win_x = ImGui::GetWindowPos().x, w = ImGui::GetWindowWidth();
    const float top = ImGui::GetCursorScreenPos().y;
    dl->AddLine(ImVec2(win_x, top), ImVec2(win_x + w, top), ThemeU32(ThemeRole::separator), 1.0f);
    // Also sets the size at which the button texts below are measured, so measuring and drawing
    // agree. It goes back to 1 after the last button.
    ImGui::SetWindowFontScale(0.8125f);
    const float bh = R(34, s);
    const float y = (footer_h - bh) / 2;
    const float cursor_y = ImGui::GetCursorPosY();
    ImGui::SetCursorPos(ImVec2(R(36, s), cursor_y + (footer_h - ImGui::GetTextLineHeight()) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::text_muted));
    // The question stands in place of the footer's usual line while the buttons beside it offer
    // the answer.
    ImGui::TextUnformatted(view.confirm_reset ? "Put this page's settings back as they were at the first start?"
                                              : "Settings of this workstation, kept for every session.");
    ImGui::PopStyleColor();
    std::vector<std::pair<const char*, float>> buttons;
    auto bw = [&](const char* label, float extra) {
      // Only the visible part of the label is measured; the part after "##" is there for the
      // button's ID.
      return ImGui::CalcTextSize(PrefsVisibleLabel(label).c_str()).x + R(extra, s);
    };
    if (view.confirm_reset) {
      buttons = {{"Cancel##reset_page", bw("Cancel##reset_page", 28)}, {"Yes, Reset", bw("Yes, Reset", 28)}};
    } else {
      buttons = {{"Reset This Page", bw("Reset This Page", 28)}};
    }
    buttons.push_back({"Close", bw("Close", 32)});
    float total = 0;
    for (const auto& b : buttons) total += b.second;
    total += R(10, s) * static_cast<float>(buttons.size() - 1);
    // The buttons end 36 units before the right edge. In an area 848 wide at scale 1, widths of
    // 120 and 70 with one gap of 10 make 200, so the first starts at 612.
    float x = w - R(36, s) - total;
    for (const auto& [label, width] : buttons) {
      ImGui::SetCursorPos(ImVec2(x, cursor_y + y));
      const bool reset = std::strcmp(label, "Reset This Page") == 0;
      const bool close = std::strcmp(label, "Close") == 0;
      if (close) {
        ImGui::PushStyleColor(ImGuiCol_Button, ThemeU32(ThemeRole::accent));
        ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(ThemeRole::primary_fg));
      }
      // A page without settings has nothing to put back, so its reset button is greyed and
      // explains itself on hover.
      const bool disabled = reset && !info.has_settings;
      if (disabled) ImGui::BeginDisabled();
      const bool clicked = ImGui::Button(label, ImVec2(width, bh));
      if (disabled) ImGui::EndDisabled();
      if (close) ImGui::PopStyleColor(2);
      if (disabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", "This page holds no setting of its own.");
      g_ui_now.buttons.push_back({PrefsVisibleLabel(label), LastItemRect()});
      if (clicked) {
        if (reset) {
          // The first press only asks. Nothing is reset until "Yes, Reset" is pressed on a later
          // frame.
          view.confirm_reset = true;
        } else if (close) {
          out.close = true;
        } else if (std::strcmp(label, "Yes, Reset") == 0) {
          // Works on the edited copy only. Setting `changed` sends it through the same path as any
          // other edit.
          PrefsResetPage(view.page, values, model.factory);
          out.changed = true;
          view.confirm_reset = false;
        } else {
          // The one label left is Cancel, which drops the question.
          view.confirm_reset = false;
        }
      }
      x += width + R(10, s);
    }
    ImGui::SetWindowFontScale(1.0f);
  }
  ImGui::EndChild();
  ImGui::End();
}

// Runs one frame of the window from reading the settings to saving them. The order is fixed: draw
// on the copy, add the choices that came from dialogs, apply the difference, and only then save.
void DrawPreferencesWindow(PlayerContext& ctx) {
  g_ui_now = PrefsUiLast();
  // A closed window forgets its last drawing, so the status reply does not offer rectangles that
  // are no longer on screen.
  if (!g_show_preferences) g_ui_last = PrefsUiLast();
  // The watermark window can be open on its own, so the function goes on for either flag.
  if (!g_show_preferences && !g_show_watermark_settings_window) return;
  PrefsValues values = ReadPrefsValues();
  // Stays untouched from here on: both the apply step and the save step are given it to compare
  // with the edited copy.
  const PrefsValues before = values;
  PrefsModel model = BuildPrefsModel(ctx);
  model.window_open = &g_show_preferences;
  PrefsOutput out;
  // A separate output for the watermark window, merged below for its image dialog and its changes.
  PrefsOutput watermark_out;
  if (g_show_preferences) {
    const bool classic = CurrentThemeMode() == ThemeMode::Classic;
    if (classic)
      DrawPreferencesTabs(g_prefs_view, values, model, out);
    else
      DrawPreferencesSidebar(g_prefs_view, values, model, out);
    if (out.close) g_show_preferences = false;
    // The sidebar's records describe the sidebar only.
    g_ui_now.frame = classic ? -1 : ImGui::GetFrameCount();
    // From here the record is complete and can be read. g_ui_now starts afresh, so rows marked by
    // the watermark window below do not end up in the sidebar's record.
    g_ui_last = std::move(g_ui_now);
    g_ui_now = PrefsUiLast();
  }
  DrawWatermarkSettingsWindow(g_prefs_view, values, model, watermark_out);
  if (out.browse_watermark_image || watermark_out.browse_watermark_image) StartWatermarkImageDialog();

  if (out.browse_ruffle) {
    NativeDialogRequest request;
    request.name = "Ruffle exporter";
    request.kind = NativeDialogKind::Open;
    request.filters = {{"Executable", "*.exe *.cmd *"}, {"All Files", "*"}};
    // The callback only leaves the path in g_chosen_ruffle, because it may run after this frame's
    // `values` are gone. An empty list leaves the setting as it was.
    StartNativeDialog(request, [](std::vector<std::string> paths) {
      if (!paths.empty()) g_chosen_ruffle = paths.front();
    });
  }
  bool save = out.changed || watermark_out.changed;
  // Must come before WritePrefsValues, so that the chosen image counts as an edit of this frame.
  if (TakeChosenWatermarkImage(values)) save = true;
  // The pointer is loaded once and tested, as there may be no disk cache at this moment.
  if (out.clear_disk_cache)
    if (DiskCache* disk = g_disk_cache.load()) disk->clear();
  if (!g_chosen_ruffle.empty()) {
    values.ruffle_exporter_path = g_chosen_ruffle;
    // Emptied once used. Otherwise the path would be put back on every frame and no other could be
    // typed.
    g_chosen_ruffle.clear();
    save = true;
  }
  if (out.open_keymap) g_show_keymap_window = true;
  if (out.open_tracker) OpenTrackerWindowFromPreferences();
  if (out.open_session_review) {
    g_show_session_review = true;
    ++g_session_review_requests;
    LogMsg("[UI] Preferences: Session Review asked for; that window is not in this build");
  }
  // A negative tier means that no segment was pressed.
  if (out.proxy_tier >= 0) {
    ClipTierTargets targets;
    targets.last_uploaded_a = ctx.last_uploaded_a;
    targets.last_uploaded_b = ctx.last_uploaded_b;
    // Handed over as a callable, so the code that applies the tier decides when the session is
    // saved.
    targets.save_session = [] { SaveSessionConfigAuto(); };
    ApplyClipProxyTier(targets, out.proxy_tier);
  }
  // Called on every frame, changed or not, with both copies, so it can tell what differs.
  WritePrefsValues(before, values, ctx);
  if (out.reset_dismissed_notices) {
    g_ram_fit_banner_dismissed.store(false);
    g_dismissed_viewer_notices.clear();
    LogMsg("[UI] Preferences: dismissed notices reset");
    // The dismissed notices are not among the edited values, so the save has to be asked for here.
    save = true;
  }
  if (save) SaveSessionConfigMembers(PrefsOwnerMembers(before, values));
}

// Answers what the window last showed, for a caller outside it. The state and the counters are
// always present; rectangles, rows and buttons are added only while the sidebar's last drawing is
// recent.
json PreferencesStatusJson() {
  json r = json::object();
  r["open"] = g_show_preferences;
  r["page"] = PrefsPageInfoOf(static_cast<int>(g_prefs_view.page)).id;
  r["search"] = std::string(g_prefs_view.search);
  r["confirm_reset"] = g_prefs_view.confirm_reset;
  // Without an ImGui context there is no frame count to ask for.
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  // Rectangles count only while the window's last drawing is recent.
  const bool recent = g_ui_last.frame >= 0 && now - g_ui_last.frame < 3;
  r["drawn"] = recent;
  r["frame"] = g_ui_last.frame;
  r["watermark_window"] = WatermarkControlsStatusJson(false);
  r["watermark_page"] = WatermarkControlsStatusJson(true);
  r["classic"] = PreferencesTabsStatusJson();
  r["tracker_window_requests"] = g_tracker_window_requests;
  r["session_review_requests"] = g_session_review_requests;
  if (!recent) return r;
  r["window"] = RectJson(g_ui_last.window);
  r["search_field"] = RectJson(g_ui_last.search);
  r["listed"] = g_ui_last.listed;
  r["no_match_line"] = g_ui_last.no_match_line;
  json nav = json::object();
  for (const auto& [id, rect] : g_ui_last.nav) nav[id] = RectJson(rect);
  r["nav"] = nav;
  json rows = json::array();
  for (const PrefsUiLast::Row& row : g_ui_last.rows) {
    json j = {{"label", row.label}, {"rect", RectJson(row.rect)}, {"matched", row.matched}, {"visible", row.visible}};
    // Rows that are not switches have no "on" at all, so a missing key is not to be read as off.
    if (row.on >= 0) j["on"] = row.on == 1;
    rows.push_back(j);
  }
  r["rows"] = rows;
  json buttons = json::object();
  // An object keyed by name: footer buttons go by their visible label, fields and list entries by
  // the short names recorded as they were drawn.
  for (const auto& [label, rect] : g_ui_last.buttons) buttons[label] = RectJson(rect);
  r["buttons"] = buttons;
  if (!g_ui_last.performance_line.empty()) r["performance_line"] = g_ui_last.performance_line;
  return r;
}
