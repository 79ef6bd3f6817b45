#include "app/shell/finish_review_wiring.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/essential/essential_panels.h"
#include "render/grade_drag.h"
#include "export/notes_export.h"
#include "media/redraw.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/playlist_manager.h"
#include "review/review_notes.h"
#include "ui/shell/theme_palette.h"

FinishReviewFlow g_finish_review;

namespace {

std::function<void(const std::string&)> g_finish_review_events;

FinishReviewOutput g_finish_review_last;
int g_finish_review_last_frame = -1;
GLFWwindow* g_finish_window = nullptr;

// No production tracker or live session is part of this build: the flow
// takes its offline branch and no note-taker is ever in the room.
bool TrackerConnected() { return false; }
bool ReviewerNameNeeded() { return false; }
std::int32_t NoteTakersInRoom() { return 0; }

std::int32_t PendingRows() {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  return static_cast<std::int32_t>(std::count_if(rows.begin(), rows.end(), [](const PlaylistItem& r) {
    return r.status == 0;
  }));
}

void RedrawNow() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }

void KeepRect(FinishReviewOutput& out, const char* label) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  out.buttons[label] = {a.x, a.y, b.x, b.y};
}

bool Button(FinishReviewOutput& out, const char* label, bool primary, bool same_line) {
  if (same_line) ImGui::SameLine();
  if (primary) {
    ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::primary_bg));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::primary_fg));
  }
  const bool clicked = ImGui::Button(label);
  if (primary) ImGui::PopStyleColor(2);
  KeepRect(out, label);
  return clicked;
}

void Message(FinishReviewOutput& out, const std::string& text, ThemeRole role) {
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(role));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  out.text = text;
}

FinishReviewOutput DrawFinishReviewWindow(FinishReviewFlow& flow, bool connected, std::int32_t undecided) {
  FinishReviewOutput out;
  const char* id = "Finish Review##finish_review";
  const bool should_open = flow.stage != kFinishIdle && !(flow.stage == kFinishWaitingNotes && flow.wait_hidden);
  const bool open = ImGui::IsPopupOpen(id);
  if (should_open && !open) {
    ImGui::OpenPopup(id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(id, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_NoMove))
    return out;
  if (!should_open) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return out;
  }
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  const char* anyway = connected ? "Publish Anyway" : "Finish Anyway";
  switch (flow.stage) {
    case kFinishConfirm:
      Message(out, FinishReviewConfirmText(undecided), ThemeRole::text);
      out.proceed = Button(out, anyway, true, false);
      out.back = Button(out, "Go Back", false, true) || escape;
      break;
    case kFinishExportOffer:
      Message(out, FinishReviewExportOfferText(flow.save_state), ThemeRole::text);
      if (flow.save_state != 1) {
        if (Button(out, "PDF", false, false)) out.export_format = 0;
        if (Button(out, "CSV", false, false)) out.export_format = 1;
        if (Button(out, "HTML", true, false)) out.export_format = 2;
        out.not_now = Button(out, "Not Now", false, true) || escape;
      }
      break;
    case kFinishPublishing:
      Message(out, "Publishing the review...", ThemeRole::text);
      break;
    default:
      // Stages reached only with a tracker or a live session.
      Message(out, FinishReviewStageName(flow.stage), ThemeRole::text);
      out.keep_working = Button(out, "Keep Working", false, false) || escape;
      break;
  }
  out.shown = true;
  ImGui::EndPopup();
  return out;
}

}  // namespace

void FinishReviewApply(const FinishReviewDo& todo, bool offline) {
  // ask_note_takers, stop_waiting and end_session_review speak to a live
  // session, which this build does not have.
  if (todo.save_playlist) {
    if (!g_current_playlist_path.empty() || offline) {
      g_finish_review.save_state = 1;
      SavePlaylistNowOrChoose(nullptr, false, [](bool saved) {
        g_finish_review.save_state = saved ? 2 : 0;
        if (saved) g_review_dirty.MarkSaved();
        RedrawNow();
      });
    } else {
      g_finish_review.save_state = 0;
    }
  }
  if (todo.export_format >= 0) StartNotesFileExport(g_edit_target, todo.export_format, std::string());
  if (todo.close_window) {
    if (g_finish_review.save_state == 2) g_review_dirty = false;
    if (g_finish_window) glfwSetWindowShouldClose(g_finish_window, GLFW_TRUE);
  }
  RedrawNow();
}

void FinishReviewAsk(std::int32_t pending) {
  const bool connected = TrackerConnected();
  const FinishReviewDo todo =
      FinishReviewBegin(g_finish_review, connected, pending, false, NoteTakersInRoom(), ReviewerNameNeeded());
  FinishReviewApply(todo, !connected);
}

void DrawFinishReview(GLFWwindow* window) {
  g_finish_window = window;
  const bool connected = TrackerConnected();
  FinishReviewFlow& flow = g_finish_review;
  if (flow.report_pending) {
    flow.report_pending = false;
    const nlohmann::json ev = {{"event", "review-finished"},
                               {"published", flow.published},
                               {"notes", flow.notes_published},
                               {"statuses", flow.statuses_published},
                               {"not_linked", flow.unlinked_shots}};
    if (g_finish_review_events) g_finish_review_events(ev.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  if (flow.stage == kFinishIdle && !ImGui::IsPopupOpen("Finish Review##finish_review")) return;
  const std::int32_t undecided = flow.stage == kFinishConfirm ? PendingRows() : 0;
  const FinishReviewOutput out = DrawFinishReviewWindow(flow, connected, undecided);
  g_finish_review_last = out;
  g_finish_review_last_frame = ImGui::GetFrameCount();
  const FinishReviewDo todo = FinishReviewOnOutput(flow, out, connected, NoteTakersInRoom(), ReviewerNameNeeded());
  FinishReviewApply(todo, !connected);
}

nlohmann::json FinishReviewStatusJson() {
  return FinishReviewStatus(g_finish_review, g_finish_review_last, g_finish_review_last_frame,
                            g_finish_review_banner_last, ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
}

void SetFinishReviewEventSink(std::function<void(const std::string&)> sink) { g_finish_review_events = std::move(sink); }
