#include "app/shell/finish_review_wiring.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/essential/essential_panels.h"
#include "app/globals.h"
#include "app/shell/finish_close_question.h"
#include "app/core/log.h"
#include "app/core/session_config_file.h"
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
std::function<void()> g_finish_closer;

void CloseThePlayer() {
  if (g_finish_closer)
    g_finish_closer();
  else if (g_finish_window)
    glfwSetWindowShouldClose(g_finish_window, GLFW_TRUE);
}

// The tracker side is the one installed (none in this build: the flow takes
// its offline branch); no live session is part of this build, so no
// note-taker is ever in the room.
bool TrackerConnected() { return FinishTracker().Connected(); }
bool ReviewerNameNeeded() { return FinishTracker().Connected() && FinishTracker().ReviewerNameNeeded(); }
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
  if (todo.start_publish) FinishTracker().StartRun();
  if (todo.export_format >= 0) StartNotesFileExport(g_edit_target, todo.export_format, std::string());
  if (todo.close_window) {
    if (g_finish_review.save_state == 2) g_review_dirty = false;
    g_finish_close_answered_for = TrackerConnected() ? FinishTracker().PublishPendingAtClose() : 0;
    CloseThePlayer();
  }
  RedrawNow();
}

void FinishReviewAsk(std::int32_t pending) {
  const bool connected = TrackerConnected();
  const FinishReviewDo todo =
      FinishReviewBegin(g_finish_review, connected, pending, false, NoteTakersInRoom(), ReviewerNameNeeded());
  FinishReviewApply(todo, !connected);
}

namespace {

// The answer to the close question.
void ApplyCloseChoice(FinishCloseChoice choice) {
  const std::int32_t n = g_finish_close_asking;
  const std::int64_t d = g_finish_close_drafts;
  auto clear = [] {
    g_finish_close_asking = 0;
    g_finish_close_drafts = 0;
    g_finish_close_open = false;
  };
  switch (choice) {
    case kCloseWithout:
      clear();
      g_finish_close_drafts_answered = d;
      g_finish_close_answered_for = n;
      if (n > 0) {
        // The next start reminds of what this close left unpublished.
        g_unpublished_review = {n, g_current_playlist_path};
        SaveSessionConfigAuto();
      }
      LogMsg("[Review] closing without publishing");
      CloseThePlayer();
      break;
    case kClosePublish: {
      clear();
      g_finish_close_drafts_answered = d;
      g_finish_close_after_run = true;
      FinishReviewFlow& flow = g_finish_review;
      FinishReviewDo todo;
      if (NoteTakersInRoom() > 0) {
        flow.stage = kFinishWaitingNotes;
        flow.wait_hidden = false;
        flow.asked_takers = true;
        todo.ask_note_takers = true;
      } else if (ReviewerNameNeeded()) {
        flow.stage = kFinishAskName;
        flow.name_buffer[0] = '\0';
      } else {
        todo.save_playlist = todo.end_session_review = todo.start_publish = true;
        flow.asked_takers = false;
        flow.message.clear();
        flow.notes_published = flow.statuses_published = flow.unlinked_shots = 0;
        flow.stage = kFinishPublishing;
      }
      FinishReviewApply(todo, false);
      break;
    }
    case kCloseCancel:
      clear();
      break;
    default:
      break;
  }
}

}  // namespace

void DrawFinishReview(GLFWwindow* window) {
  g_finish_window = window;
  FinishReviewRemindOnce(!g_review_dir.empty());
  if (g_finish_close_asking > 0 || g_finish_close_drafts != 0) {
    g_finish_close_open = true;
    ApplyCloseChoice(DrawFinishCloseQuestion(g_finish_close_asking, g_finish_close_drafts, g_finish_close_buttons));
    RedrawNow();
  }
  const bool connected = TrackerConnected();
  FinishReviewFlow& flow = g_finish_review;
  // Close after a publish run: an abandoned flow forgets it; a run that sent
  // every shot closes, one with unlinked shots stays for the export offer.
  if (g_finish_close_after_run) {
    if (flow.stage == kFinishIdle) {
      g_finish_close_after_run = false;
    } else if (flow.stage == kFinishPublished) {
      g_finish_close_after_run = false;
      if (flow.unlinked_shots == 0) {
        flow.stage = kFinishIdle;
        FinishReviewDo todo;
        todo.close_window = true;
        FinishReviewApply(todo, !connected);
      }
    }
  }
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
  nlohmann::json j =
      FinishReviewStatus(g_finish_review, g_finish_review_last, g_finish_review_last_frame, g_finish_review_banner_last,
                         ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
  if (j.is_object()) j["close_question"] = FinishCloseStatusJson();
  return j;
}

void SetFinishReviewCloser(std::function<void()> closer) { g_finish_closer = std::move(closer); }

void SetFinishReviewEventSink(std::function<void(const std::string&)> sink) { g_finish_review_events = std::move(sink); }
