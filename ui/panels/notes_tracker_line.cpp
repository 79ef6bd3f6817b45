/*
 * Draws the row of tracker controls and the publish dialog, both from the same tracker model.
 * Requests such as connecting, publishing or cancelling leave through the output, while
 * NotesViewState remembers which page the dialog is on and whether statuses go along. The row asks
 * for the dialog by setting open_publish, and the dialog function consumes that flag, so the row
 * has to be drawn first for the dialog to open in the same frame. The dialog has a summary page
 * and a progress page, and publish_sent selects between them.
 */
#include "ui/panels/notes_tracker_line.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

namespace {

// ImGui shows the part before "##" and builds the ID from the whole string, so opening, testing
// and beginning the popup must all use this one constant.
const char* const kPublishModal = "Publish to Tracker##notes";

// The next element goes on the same line when it fits what is left of it.
void WrapFor(float width) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
  // Measures from the item submitted last. If that ends at 300 with a spacing of 8, an element 90
  // wide needs 398: it stays on the line when the edge is at 400 and drops to the next one at 390.
  if (x + width <= right) ImGui::SameLine();
}

float ButtonWidth(const char* label) {
  // The `true` leaves out what follows "##", so "Publish (3)##notes_publish_n" is measured as the
  // "Publish (3)" that is seen.
  return ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// Works on disabled buttons too, where the tip explains why they are greyed. It belongs to the
// last item and so must follow it directly.
void TipAlways(const std::string& text) {
  if (!text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) SetTooltipInHost("%s", text.c_str());
}

// Draws a wrapped line and also records it in publish_texts, so the output lists the dialog's
// lines in the order they appear.
void Line(NotesViewOutput& out, const std::string& text, ThemeRole role) {
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(role));
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
  out.publish_texts.push_back(text);
}

bool ModalButton(NotesViewOutput& out, const char* label, bool enabled, bool same_line) {
  if (same_line) ImGui::SameLine();
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label);
  ImGui::EndDisabled();
  // The label doubles as the key in publish_buttons, so two buttons with the same label in one
  // frame would share an entry.
  SessionUiLastItemRect(out.publish_buttons[label]);
  return clicked && enabled;
}

}  // namespace

std::string NotesTrackerStateText(const NotesTrackerModel& t) {
  // A live connection wins over one still being made, so the text names the connected site even
  // when connecting_id is set.
  if (t.connected) return "Connected to " + t.site_id;
  if (!t.connecting_id.empty()) return "Connecting to " + t.connecting_id + "...";
  return "Not connected";
}

void DrawNotesTrackerLine(const NotesViewModel& model, NotesViewState& state, const NotesViewHooks& hooks,
                          NotesViewOutput& out, bool skinned) {
  const NotesTrackerModel& t = model.tracker;
  const float s = model.scale > 0 ? model.scale : 1.0f;
  const float fs = ImGui::GetFontSize();
  ImGui::PushID("NotesTracker");

  ImGui::AlignTextToFramePadding();
  if (skinned) ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::text_muted));
  ImGui::TextUnformatted("Tracker");
  if (skinned) ImGui::PopStyleColor();

  // Site chooser.
  std::string preview = t.connected ? t.site_id : !t.connecting_id.empty() ? t.connecting_id : "Choose a tracker";
  // Swaps the site's ID for its readable label. A site missing from the list keeps its ID as the
  // preview, and the "Choose a tracker" text normally matches no entry and stays.
  for (const NotesTrackerEntry& e : t.sites)
    if (e.id == preview) {
      preview = e.label;
      break;
    }
  const float cw = std::round(11 * fs);
  WrapFor(cw);
  {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    out.tracker_list_rect = {a.x, a.y, a.x + cw, a.y + ImGui::GetFrameHeight(), true};
  }
  ImGui::SetNextItemWidth(cw);
  if (BeginComboInHost("##tracker_site", preview.c_str())) {
    for (size_t i = 0; i < t.sites.size(); ++i) {
      const NotesTrackerEntry& e = t.sites[i];
      // Entries are told apart by position, so two sites with equal labels do not share an ID.
      ImGui::PushID(static_cast<int>(i));
      const bool selected = t.connected && e.id == t.site_id;
      if (ImGui::Selectable(e.label.c_str(), selected, e.enabled ? 0 : ImGuiSelectableFlags_Disabled) && e.enabled)
        out.connect_site = e.id;
      if (!e.enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        SetTooltipInHost(
            "Vestrel Engine: coming soon. Today: export the notes (File > Export Notes & Paint-over...) or use a "
            "supported tracker.");
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }

  // Connection state.
  out.tracker_state_text = NotesTrackerStateText(t);
  // Points into the string held by `out`, which must not be changed before the text has been
  // drawn.
  const char* state_text = out.tracker_state_text.c_str();
  const ImVec2 ts = ImGui::CalcTextSize(state_text);
  // Eight scaled pixels on each side: a text 100 wide takes 116 at scale 1.
  const float sw = std::round(ts.x + 16 * s);
  WrapFor(sw);
  if (skinned) {
    const float h = ImGui::GetFrameHeight();
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // The Dummy reserves the pill's place in the layout, since shapes put straight on the draw
    // list take up none. Either branch ends with one item, so the rectangle recorded after them is
    // that of the state text.
    ImGui::Dummy(ImVec2(sw, h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + sw, a.y + h), ThemeU32(t.connected ? ThemeRole::ok_bg : ThemeRole::wait_bg),
                      h / 2);
    dl->AddText(ImVec2(std::round(a.x + 8 * s), std::round(a.y + (h - ts.y) / 2)),
                ThemeU32(t.connected ? ThemeRole::ok_fg : ThemeRole::text_secondary), state_text);
  } else {
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(t.connected ? ThemeRole::success_text : ThemeRole::text_muted));
    ImGui::TextUnformatted(state_text);
    ImGui::PopStyleColor();
  }
  SessionUiLastItemRect(out.tracker_state_rect);

  // Connect... with the connection form.
  if (!t.connected) {
    WrapFor(ButtonWidth("Connect..."));
    // Opened and begun within the same "NotesTracker" ID scope; a popup opened in another scope
    // would have a different ID and not show.
    if (ImGui::Button("Connect...")) ImGui::OpenPopup("##notes_connect");
    SessionUiLastItemRect(out.connect_rect);
    TipAlways("Connect to a tracker: the same connection as File > Tracker...");
    if (BeginPopupInHost("##notes_connect")) {
      // An empty item 24 font sizes wide, which sets a least width for the popup.
      ImGui::Dummy(ImVec2(std::round(24 * fs), 0));
      if (hooks.tracker_connection) hooks.tracker_connection();
      ImGui::EndPopup();
    }
  }

  // Publish..., which reopens a running publish on its progress.
  WrapFor(ButtonWidth("Publish..."));
  ImGui::BeginDisabled(!(t.can_publish || t.publishing));
  const bool publish = ImGui::Button("Publish...");
  ImGui::EndDisabled();
  SessionUiLastItemRect(out.publish_rect);
  if (!t.can_publish) TipAlways(t.why_not);
  // Sets a flag instead of opening the dialog here, because the pushed ID would give the popup
  // another identity than the one DrawNotesPublishModal begins. During a running publish
  // publish_sent is set, which brings up the progress page and not a new summary.
  if (publish && (t.can_publish || t.publishing)) {
    state.open_publish = true;
    state.publish_sent = t.publishing;
    // Takes back a tick that the count button made. If the user had statuses off, that button
    // turned them on and set status_preset; this click turns them off again. A tick the user made
    // leaves status_preset clear and survives.
    if (state.status_preset) state.publish_status = false;
    state.status_preset = false;
  }

  // The count button opens the summary with the statuses ticked.
  if (t.connected) {
    // A negative count is shown as 0, and the button is then disabled by the test below.
    const int32_t n = std::max(0, t.to_publish);
    const std::string label = "Publish (" + std::to_string(n) + ")##notes_publish_n";
    WrapFor(ButtonWidth(label.c_str()));
    const bool enabled = t.to_publish >= 1 && t.can_publish;
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    SessionUiLastItemRect(out.publish_n_rect);
    TipAlways(t.to_publish > 0 && t.can_publish ? std::string("Send the notes, drawings and statuses not sent yet")
              : !t.why_not.empty()             ? t.why_not
                                               : std::string("Nothing to publish"));
    if (clicked && enabled) {
      state.open_publish = true;
      state.publish_sent = false;
      // Remembered just when the tick was off before, so the "Publish..." button knows whether it
      // has something to undo.
      if (!state.publish_status) state.status_preset = true;
      state.publish_status = true;
    }
  }

  if (t.show_finish) {
    WrapFor(ButtonWidth("Finish Review"));
    // Stays disabled until each shot has a decision; the tip then counts what is left, as in "1
    // shot without a decision" or "3 shots without a decision".
    ImGui::BeginDisabled(t.undecided > 0);
    const bool clicked = ImGui::Button("Finish Review");
    ImGui::EndDisabled();
    SessionUiLastItemRect(out.finish_review_rect);
    TipAlways(t.undecided < 1 ? std::string("Save and publish the review, then close or keep working")
                              : std::to_string(t.undecided) +
                                    (t.undecided == 1 ? " shot without a decision" : " shots without a decision"));
    if (clicked && t.undecided < 1) out.finish_review = true;
  }

  WrapFor(ImGui::CalcTextSize("Tracker settings...").x + 2 * ImGui::GetStyle().FramePadding.x);
  if (ImGui::SmallButton("Tracker settings...")) out.open_tracker_window = true;
  SessionUiLastItemRect(out.settings_rect);
  TipAlways("File > Tracker...: the sites, the status map, the path map, the proxy");

  // Once a publish has been sent the dialog reports its outcome, so the error is not repeated in
  // the row.
  if (!t.error.empty() && !state.publish_sent) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::error_text));
    ImGui::TextWrapped("%s", t.error.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopID();
}

void DrawNotesPublishModal(const NotesViewModel& model, NotesViewState& state, NotesViewOutput& out) {
  const NotesTrackerModel& t = model.tracker;
  // The flag is cleared as it is used, so one request opens the dialog once and closing it is not
  // undone on the next frame.
  if (state.open_publish) {
    ImGui::OpenPopup(kPublishModal);
    state.open_publish = false;
  }
  if (!ImGui::IsPopupOpen(kPublishModal)) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (!BeginModalPopup(kPublishModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  out.publish_open = true;
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  const float fs = ImGui::GetFontSize();
  // The window sizes itself to its content and so offers no width to wrap at. Thirty font sizes,
  // 390 pixels for a 13-pixel font, supply one.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::round(30 * fs));
  if (!state.publish_sent) {
    // Counted anew each frame with the current tick, so the summary follows the checkbox below it.
    const NotesPublishCounts counts = NotesPublishCountsOf(t.facts, state.publish_status);
    Line(out, NotesPublishSummaryText(counts, t.site_id), ThemeRole::text);
    if (counts.unlinked_with_notes > 0)
      Line(out, std::to_string(counts.unlinked_with_notes) + " not linked: kept in the player, not sent",
           ThemeRole::warning_text);
    if (!t.reviewer_line.empty()) Line(out, t.reviewer_line, ThemeRole::text_muted);
    ImGui::Checkbox("Publish status", &state.publish_status);
    SessionUiLastItemRect(out.publish_buttons["Publish status"]);
    if (ImGui::IsItemHovered()) SetTooltipInHost("Also set each shot's status on the tracker, through the site's status map");
    if (!t.error.empty()) Line(out, t.error, ThemeRole::error_text);
    const bool go = ModalButton(out, "Publish", t.can_publish, false);
    const bool dry = ModalButton(out, "Dry Run", t.can_publish, true);
    TipAlways("Show the requests; only reads are sent");
    // The tick is copied into the request, and publish_sent moves the dialog to its progress page
    // on the next frame. The dry-run choice is also kept in `state`, because the progress text
    // needs it long after this output is gone.
    if (go || dry) {
      out.publish = true;
      out.publish_dry_run = dry;
      out.publish_with_status = state.publish_status;
      state.publish_sent = true;
      state.publish_dry_run = dry;
    }
    if (ModalButton(out, "Cancel", true, true) || escape) ImGui::CloseCurrentPopup();
  } else {
    Line(out, NotesPublishProgressText(t.done, t.total, state.publish_dry_run, t.publishing), ThemeRole::text);
    // An empty job shows an empty bar and avoids dividing by zero; 3 of 4 gives 0.75.
    const float frac = t.total < 1 ? 0.0f : std::clamp(static_cast<float>(t.done) / static_cast<float>(t.total), 0.0f, 1.0f);
    // The empty string suppresses the percentage ImGui would otherwise print over the bar.
    ImGui::ProgressBar(frac, ImVec2(std::round(22 * fs), 0), "");
    for (const NotesPublishLine& l : t.lines)
      Line(out, l.label + ": " + l.text,
           l.failed ? ThemeRole::error_text : l.ok ? ThemeRole::success_text : ThemeRole::text_secondary);
    if (!t.error.empty() && !t.publishing && t.lines.empty()) Line(out, t.error, ThemeRole::error_text);
    // While the job runs, "Cancel" just asks for it to stop and the dialog stays open; Escape does
    // nothing. "Close" and Escape work once the model says publishing has ended.
    if (t.publishing) {
      if (ModalButton(out, "Cancel", true, false)) out.cancel_publish = true;
    } else if (ModalButton(out, "Close", true, false) || escape) {
      // Without this reset the dialog would come back on the old progress page instead of a new
      // summary.
      state.publish_sent = false;
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::PopTextWrapPos();
  ImGui::EndPopup();
}
