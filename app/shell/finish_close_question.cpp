/*
 * Decides whether a close request must first ask about unpublished review work, draws that
 * question, and gives a reminder at a later start when a close left work behind. FinishCloseAsks
 * takes the counts and stores them in globals; the main loop's side draws the modal from them,
 * applies the choice and records the counts as answered, so a repeated request with the same
 * counts passes. The record of an unpublished close is kept in the session configuration and has
 * to be installed before the reminder reads it.
 */
#include "app/shell/finish_close_question.h"

#include <imgui.h>

#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "playlist/playlist_manager.h"
#include "review/dictation/dictated_drafts.h"
#include "trackers/notes_tracker_side.h"
#include "ui/shell/notifications.h"
#include "ui/shell/theme_palette.h"

std::int32_t g_finish_close_asking = 0;
std::int64_t g_finish_close_drafts = 0;
bool g_finish_close_open = false;
std::int32_t g_finish_close_answered_for = 0;
std::int64_t g_finish_close_drafts_answered = 0;
bool g_finish_close_after_run = false;
std::string g_finish_close_reminder;
bool g_finish_close_reminder_notified = false;
std::map<std::string, FinishCloseRect> g_finish_close_buttons;
FinishCloseUnpublished g_unpublished_review;

namespace {

// Serves as both title and popup identifier, so the open test, OpenPopup and BeginPopupModal must
// all use this one string.
const char* const kCloseQuestion = "Publish your review before closing?";

// Reads the rectangle of the item submitted last, in screen coordinates, so it has to follow its
// button before another item is drawn.
void Keep(std::map<std::string, FinishCloseRect>& buttons, const char* label) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  buttons[label] = {a.x, a.y, b.x, b.y};
}

}  // namespace

std::string FinishCloseQuestionText(std::int32_t count) {
  return "This review has " + std::to_string(count) +
         (count == 1 ? " unpublished note or status" : " unpublished notes or statuses") + ".";
}

std::string FinishCloseDraftsText(std::int64_t drafts) {
  return std::to_string(drafts) + (drafts == 1 ? " dictated draft not validated." : " dictated drafts not validated.");
}

// With a count of 3 and "/cuts/reel.v2.otio" the name becomes "reel.v2.otio", then "reel.v2", and
// the text ends "of reel.v2 were not sent."; an empty playlist leaves the "of" part out.
std::string FinishCloseReminderText(const FinishCloseUnpublished& record) {
  std::string name = record.playlist;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place is kept, otherwise a name such as ".cut" would end up empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  const std::int32_t n = record.count;
  std::string text = "Unpublished review: " + std::to_string(n) + (n == 1 ? " note or status" : " notes or statuses");
  if (!name.empty()) text += " of " + name;
  return text + (n == 1 ? " was not sent." : " were not sent.");
}

bool FinishCloseMustAsk(std::int32_t unpublished, std::int64_t drafts, std::int32_t answered_for,
                        std::int64_t drafts_answered) {
  if (unpublished <= 0 && drafts <= 0) return false;
  // Both counts have to match: after an answer for 3 notes and 1 draft, a change to 4 notes, or
  // down to 2, asks again.
  return !(unpublished == answered_for && drafts == drafts_answered);
}

FinishCloseChoice DrawFinishCloseQuestion(std::int32_t unpublished, std::int64_t drafts,
                                          std::map<std::string, FinishCloseRect>& buttons) {
  // Emptied on each call, so a button that is not offered this time leaves no old rectangle
  // behind.
  buttons.clear();
  if (!ImGui::IsPopupOpen(kCloseQuestion)) {
    ImGui::OpenPopup(kCloseQuestion);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the window's own middle on the viewport's middle, whatever size the
    // auto-resize arrives at.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
  }
  // EndPopup may only follow a BeginPopupModal that returned true, hence the return before any
  // drawing.
  if (!ImGui::BeginPopupModal(kCloseQuestion, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoSavedSettings))
    return kCloseNoChoice;
  if (unpublished > 0) ImGui::TextUnformatted(FinishCloseQuestionText(unpublished).c_str());
  if (drafts != 0) ImGui::TextUnformatted(FinishCloseDraftsText(drafts).c_str());
  ImGui::Spacing();
  FinishCloseChoice choice = kCloseNoChoice;
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  // With drafts alone there is nothing to publish: the button is left out and the Enter key read
  // above sets no choice.
  if (unpublished > 0) {
    ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::primary_bg));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::primary_fg));
    if (ImGui::Button("Publish and Close") || enter) choice = kClosePublish;
    ImGui::PopStyleColor(2);
    Keep(buttons, "Publish and Close");
    ImGui::SameLine();
  }
  if (ImGui::Button("Close Without Publishing")) choice = kCloseWithout;
  Keep(buttons, "Close Without Publishing");
  ImGui::SameLine();
  // Tested last, so Cancel wins over another choice made in the same frame and the player stays
  // open.
  if (ImGui::Button("Cancel") || escape) choice = kCloseCancel;
  Keep(buttons, "Cancel");
  if (choice != kCloseNoChoice) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return choice;
}

// Without a tracker connection the unpublished count is 0, so only drafts can raise the question.
// The globals change only when the answer is true.
bool FinishCloseAsks() {
  const std::int32_t n = NotesTracker().Connected() ? NotesTracker().PublishPendingAtClose() : 0;
  const std::int64_t d = DictationDraftsWaitingCount();
  if (!FinishCloseMustAsk(n, d, g_finish_close_answered_for, g_finish_close_drafts_answered)) return false;
  g_finish_close_asking = n;
  g_finish_close_drafts = d;
  LogMsg("[Review] the close waits for the answer to \"" + std::string(kCloseQuestion) + "\"");
  return true;
}

void InstallFinishCloseRecord() {
  const nlohmann::json& doc = SessionConfigAtStart();
  const auto it = doc.find("unpublished_review");
  // Each field is checked for presence and type on its own; a missing or mistyped one keeps its
  // default of 0 or empty text.
  if (it != doc.end() && it->is_object()) {
    const auto c = it->find("count");
    const auto p = it->find("playlist");
    if (c != it->end() && c->is_number_integer()) g_unpublished_review.count = c->get<std::int32_t>();
    if (p != it->end() && p->is_string()) g_unpublished_review.playlist = p->get<std::string>();
  }
  // The writer reads the global when a save runs, so a change to the record must come before the
  // save that should keep it.
  RegisterSessionConfigWriter("unpublished_review", [](nlohmann::json& d, std::int32_t) {
    d["unpublished_review"] = {{"count", g_unpublished_review.count}, {"playlist", g_unpublished_review.playlist}};
  });
}

void FinishReviewRemindOnce(bool review_dir_given) {
  static bool done = false;
  if (done) return;
  // Set before the tests below, so a first call that has nothing to say also uses up the single
  // chance.
  done = true;
  if (review_dir_given || g_unpublished_review.count <= 0) return;
  g_finish_close_reminder = FinishCloseReminderText(g_unpublished_review);
  // Reset only after the text is built from it, then saved at once so that the next start does not
  // repeat the reminder.
  g_unpublished_review = FinishCloseUnpublished{};
  SaveSessionConfigAuto();
  LogMsg("[Review] the last close left the review unpublished: reminded");
  if (g_enable_chat_notifications.load()) {
    AddLocalNotificationFor(g_finish_close_reminder, NotificationRoleColour("notify_info"), 12.0f);
    g_finish_close_reminder_notified = true;
  }
}

nlohmann::json FinishCloseStatusJson() {
  nlohmann::json buttons = nlohmann::json::object();
  for (const auto& [label, r] : g_finish_close_buttons) buttons[label] = {r.x0, r.y0, r.x1, r.y1};
  // The map keeps its last rectangles after the modal closes, so they are reported only while the
  // question is open.
  return {{"open", g_finish_close_open},
          {"asking", g_finish_close_asking},
          {"drafts", g_finish_close_drafts},
          {"answered_for", g_finish_close_answered_for},
          {"drafts_answered", g_finish_close_drafts_answered},
          {"after_run", g_finish_close_after_run},
          {"buttons", g_finish_close_open ? buttons : nlohmann::json::object()},
          {"reminder", g_finish_close_reminder},
          {"reminder_notified", g_finish_close_reminder_notified}};
}
