/*
 * Draws one modal popup whose message and buttons follow the stage in the model, and hands back
 * the presses, the text and the button rectangles. It takes no decision about the flow: the caller
 * turns the output into the next stage. The caller also has to call it once more after the flow
 * goes idle, because an open popup is closed from in here.
 */
#include "app/shell/finish_review_window.h"

#include <cstring>

#include <imgui.h>

#include "ui/shell/theme_palette.h"

namespace {

// The part after ## is not displayed but belongs to the identifier. The wiring tests for the open
// popup with the same string, so the two must change together.
const char* const kWindow = "Finish Review##finish_review";

void KeepRect(FinishReviewOutput& out, const char* label) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  out.buttons[label] = {a.x, a.y, b.x, b.y};
}

// A disabled button is still drawn and its rectangle kept, but it cannot report a click.
bool Button(FinishReviewOutput& out, const char* label, bool primary, bool same_line, bool enabled = true) {
  if (same_line) ImGui::SameLine();
  if (primary) {
    ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::primary_bg));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::primary_fg));
  }
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label);
  ImGui::EndDisabled();
  if (primary) ImGui::PopStyleColor(2);
  KeepRect(out, label);
  return clicked && enabled;
}

void Message(FinishReviewOutput& out, const std::string& text, ThemeRole role) {
  // An auto-resizing window has no fixed width to wrap at, so the text wraps 30 font sizes from
  // the cursor: 480 pixels at a font size of 16.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetFontSize() * 30.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(role));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  out.text = text;
}

// Key repeat is off, so a key held down in one stage does not go on to press a button of the next.
bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

}  // namespace

FinishReviewOutput DrawFinishReviewWindow(const FinishReviewModel& m) {
  FinishReviewOutput out;
  // A waiting stage with wait_hidden set keeps the flow going without the window.
  const bool should_open = m.stage != kFinishIdle && !(m.stage == kFinishWaitingNotes && m.wait_hidden);
  if (should_open && !ImGui::IsPopupOpen(kWindow)) {
    ImGui::OpenPopup(kWindow);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(kWindow, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_NoMove))
    return out;
  // CloseCurrentPopup acts on the popup being drawn, so an unwanted window is begun once more,
  // closed and ended.
  if (!should_open) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return out;
  }
  const bool escape = Pressed(ImGuiKey_Escape);
  const bool enter = Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter);
  const char* anyway = m.connected ? "Publish Anyway" : "Finish Anyway";
  switch (m.stage) {
    case kFinishConfirm:
      Message(out, FinishReviewConfirmText(m.undecided), ThemeRole::text);
      out.proceed = Button(out, anyway, true, false);
      // The button call stands before the key in each such test; the other way round, Escape would
      // skip drawing the button for that frame.
      out.back = Button(out, "Go Back", false, true) || escape;
      break;
    // No button and no key is read here: the window stays until the flow changes stage.
    case kFinishPublishing:
      Message(out, m.progress_text.empty() ? std::string("Publishing the review...") : m.progress_text,
              ThemeRole::text);
      break;
    case kFinishPublished: {
      Message(out, FinishReviewPublishedText(m.notes_published, m.statuses_published, m.unlinked_shots, m.tracker_name),
              ThemeRole::text);
      // Gives the focus to the next item, "Close Player", and only on the frame the window
      // appears, so it is not pulled back later.
      if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
      out.close_player = Button(out, "Close Player", true, false) || enter;
      out.keep_working = Button(out, "Keep Working", false, true) || escape;
      if (m.unlinked_shots >= 1) {
        if (Button(out, "Export as PDF", false, true)) out.export_format = 0;
        if (Button(out, "Export as CSV", false, true)) out.export_format = 1;
        if (Button(out, "Export as HTML", false, true)) out.export_format = 2;
      }
      break;
    }
    case kFinishFailed:
      Message(out, m.outcome_text, ThemeRole::error_text);
      out.retry = Button(out, "Retry", true, false);
      out.keep_working = Button(out, "Keep Working", false, true) || escape;
      break;
    case kFinishExportOffer:
      Message(out, FinishReviewExportOfferText(m.save_state), ThemeRole::text);
      // State 1 means the save has not reported yet; the formats and "Not Now" come once it has.
      if (m.save_state != 1) {
        if (Button(out, "PDF", false, false)) out.export_format = 0;
        if (Button(out, "CSV", false, false)) out.export_format = 1;
        if (Button(out, "HTML", true, false)) out.export_format = 2;
        out.not_now = Button(out, "Not Now", false, true) || escape;
      }
      break;
    case kFinishWaitingNotes:
      Message(out, m.waiting_text.empty() ? std::string("Waiting for the note-takers...") : m.waiting_text,
              ThemeRole::text);
      out.wait = Button(out, "Wait", false, false) || escape;
      out.anyway = Button(out, anyway, true, true);
      out.back_to_review = Button(out, "Back to Review", false, true);
      break;
    case kFinishAskName: {
      Message(out, "Your name for these notes:", ThemeRole::text);
      bool entered = false;
      if (m.name_buffer) {
        // Asked only while no item is active, so that the focus request does not disturb typing or
        // a button being pressed.
        if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 18.0f);
        entered = ImGui::InputText("##finish_review_name", m.name_buffer, 128, ImGuiInputTextFlags_EnterReturnsTrue);
      }
      // The limit of 128 matches the size given to InputText, and the array behind the pointer
      // must be at least that long.
      const bool usable = m.name_buffer && !TrackerTrimmedName(std::string(m.name_buffer, strnlen(m.name_buffer, 128))).empty();
      // Enter in the field has to pass the same test as the button, so an empty name cannot
      // continue.
      out.name_continue = (Button(out, "Continue", true, false, usable) || entered) && usable;
      out.cancel = Button(out, "Cancel", false, true) || escape;
      break;
    }
    default:
      break;
  }
  out.shown = true;
  ImGui::EndPopup();
  return out;
}
