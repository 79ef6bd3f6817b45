/*
 * Drives the finish of a review frame by frame: it follows the publish run and the wait for
 * note-takers, draws the window and turns the outcome into a to-do. FinishReviewApply carries out
 * such a to-do in a fixed order: session messages, playlist save, reviewer name, publish run,
 * export, close. A finish begins in FinishReviewAsk or with the publish answer to the close
 * question, and both work on the same flow and the same wait record. The flow holds the stage, so
 * it must be updated before the to-do that belongs to it is applied.
 */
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
#include "app/shell/finish_review_window.h"
#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "render/grade_drag.h"
#include "export/notes_export.h"
#include "media/redraw.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/playlist_manager.h"
#include "review/review_notes.h"
#include "trackers/notes_publish_gate.h"
#include "trackers/notes_tracker_side.h"

FinishReviewFlow g_finish_review;
ReviewFinish::Wait g_review_finish;

namespace {

std::function<void(const std::string&)> g_finish_review_events;

FinishReviewOutput g_finish_review_last;
// Frame number of the last drawn output, -1 before the first; the status gets it together with the
// current frame number.
int g_finish_review_last_frame = -1;
GLFWwindow* g_finish_window = nullptr;
std::function<void()> g_finish_closer;

// An installed closer replaces the GLFW flag. With no closer and no frame drawn yet, there is no
// window to flag and the call does nothing.
void CloseThePlayer() {
  if (g_finish_closer)
    g_finish_closer();
  else if (g_finish_window)
    glfwSetWindowShouldClose(g_finish_window, GLFW_TRUE);
}

// The tracker and the session are the ones installed: with none, the flow
// takes its offline branch and nobody else is in the room.
bool TrackerConnected() { return NotesTracker().Connected(); }
bool ReviewerNameNeeded() { return NotesTracker().Connected() && NotesTracker().ReviewerNameNeeded(); }
std::int32_t NoteTakersInRoom() { return static_cast<std::int32_t>(ReviewSession().NoteTakersInRoom().size()); }

// The reference to the rows is used only while the lock is held. A row with status 0 counts as
// undecided in the confirm stage.
std::int32_t PendingRows() {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  return static_cast<std::int32_t>(std::count_if(rows.begin(), rows.end(), [](const PlaylistItem& r) {
    return r.status == 0;
  }));
}

void RedrawNow() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }

}  // namespace

namespace {

// Leaves the round number alone, so the next wait gets a higher one than the wait just ended.
void ClearWait(ReviewFinish::Wait& w) {
  w.waiting = false;
  w.takers.clear();
  w.done.clear();
}

// The shot a failed row shows: its display name, else its tracker shot.
std::string ShotNameOfRow(std::int32_t row) {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  // The row number comes from the run's failure list, so it is checked against the rows as they
  // are now; outside them the name is empty.
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return std::string();
  const PlaylistItem& r = rows[static_cast<size_t>(row)];
  return !r.display_name.empty() ? r.display_name : r.x_tracking.shot_name;
}

}  // namespace

void FinishReviewStartRun() {
  FinishReviewFlow& flow = g_finish_review;
  const TrackerRunStart r = NotesTracker().StartFinishRun(g_finish_close_after_run);
  // Copied before the outcome is looked at, because the published view and the close after a run
  // both read the unlinked count.
  flow.unlinked_shots = r.unlinked;
  flow.tracker_name = r.tracker_name;
  if (r.rows <= 0) {
    // Nothing to send: the run ends at once. The playlist was saved by the
    // same to-do that started the run.
    FinishReviewRunEnded(flow, TrackerPublishTotals{}, std::string());
    return;
  }
  // The stage test keeps a refused start from overwriting a stage the flow has already moved on
  // to.
  if (!r.started && flow.stage == kFinishPublishing) {
    flow.stage = kFinishFailed;
    flow.message = "Nothing was published: " + (r.error.empty() ? std::string("the tracker refused") : r.error);
    LogMsg("[Review] " + flow.message);
  }
}

// Carries out what the flow asked for. The order matters: the name is set and the save begun
// before the run starts, and closing comes last. `offline` lets the save go ahead without a
// playlist path.
void FinishReviewApply(const FinishReviewDo& todo, bool offline) {
  ReviewSessionSide& session = ReviewSession();
  ReviewFinish::Wait& wait = g_review_finish;
  if (todo.ask_note_takers) {
    const std::vector<std::string> takers = session.NoteTakersInRoom();
    if (!takers.empty()) {
      ++wait.round;
      wait.waiting = true;
      wait.takers = takers;
      // Entries match `takers` by index, so the two are set together: two note-takers give two
      // false entries.
      wait.done.assign(takers.size(), false);
      session.SendReviewFinish("ending", wait.round);
    }
  }
  if (todo.stop_waiting && wait.waiting) {
    session.SendReviewFinish("resumed", wait.round);
    ClearWait(wait);
  }
  if (todo.end_session_review && session.ReviewDecisionsActive()) {
    // A finish that had no wait before it may still have round 0; it is sent as 1.
    session.SendReviewFinish("finished", std::max(wait.round, 1));
    ClearWait(wait);
  }
  if (todo.save_playlist) {
    if (!g_current_playlist_path.empty() || offline) {
      // Set before the call, because the callback replaces it with 2 or 0; set afterwards, it
      // would wipe out a result that had already come.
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
  const std::string name = TrackerTrimmedName(todo.reviewer_name);
  if (!name.empty() && NotesTracker().HasReviewerNameSetter()) NotesTracker().SetReviewerName(name);
  if (todo.start_publish) FinishReviewStartRun();
  if (todo.export_format >= 0) StartNotesFileExport(g_edit_target, todo.export_format, std::string());
  if (todo.close_window) {
    // Only a save that succeeded clears the unsaved mark; with state 0 or 1 it stays as it is.
    if (g_finish_review.save_state == 2) g_review_dirty = false;
    // What is still pending is noted as answered before the close, so that count alone does not
    // bring the question up again.
    g_finish_close_answered_for = TrackerConnected() ? NotesTracker().PublishPendingAtClose() : 0;
    CloseThePlayer();
  }
  RedrawNow();
}

void FinishReviewAsk(std::int32_t pending) {
  // Read once, so that beginning the flow and applying its to-do take the same branch.
  const bool connected = TrackerConnected();
  const FinishReviewDo todo =
      FinishReviewBegin(g_finish_review, connected, pending, false, NoteTakersInRoom(), ReviewerNameNeeded());
  FinishReviewApply(todo, !connected);
}

namespace {

// The answer to the close question.
void ApplyCloseChoice(FinishCloseChoice choice) {
  // Copied first, because clear() zeroes the globals and the answered counts are set from these
  // values.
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
      // Recorded before closing: with 3 notes and 1 draft the answered counts become 3 and 1, and
      // a close request that finds 3 and 1 again goes through without asking.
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
      // Must be set before FinishReviewApply, since the start of the run passes it to the tracker.
      g_finish_close_after_run = true;
      FinishReviewFlow& flow = g_finish_review;
      FinishReviewDo todo;
      // The flow is entered here without FinishReviewBegin, so each branch sets the fields its
      // stage needs: note-takers are asked first, then a missing name, and only with neither does
      // the run start at once.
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
        // Clears the figures of an earlier run, which the published view would otherwise show
        // again.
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
  // The stored counts are themselves the request: the question is drawn on each frame until an
  // answer zeroes them.
  if (g_finish_close_asking > 0 || g_finish_close_drafts != 0) {
    // Raised before the choice is applied, because an answer lowers it again in that same call.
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
      // Lowered before acting, so that the published stage is judged only once and later frames
      // leave the player open.
      g_finish_close_after_run = false;
      if (flow.unlinked_shots == 0) {
        flow.stage = kFinishIdle;
        FinishReviewDo todo;
        todo.close_window = true;
        FinishReviewApply(todo, !connected);
      }
    }
  }
  nlohmann::json event;
  // The replace handler swaps invalid UTF-8 for a substitute character; by default dump would
  // throw on it.
  if (FinishReviewTakeFinished(flow, event) && g_finish_review_events)
    g_finish_review_events(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // The publish run: looked at again soon while it goes, ended once it is done.
  std::string progress;
  if (flow.stage == kFinishPublishing) {
    const NotesTrackerModel tm = NotesTracker().Model();
    if (tm.publishing) {
      progress = NotesPublishProgressText(tm.done, tm.total, false, true);
      // Asks for a frame a tenth of a second ahead; with no input to cause one, the progress text
      // and the end of the run could go unnoticed.
      RedrawLogic::WakeAt(glfwGetTime() + 0.1);
    } else {
      const TrackerPublishTotals totals = NotesTracker().RunTotals();
      // Only the first failed row is named, even when several failed.
      const std::string prefix = totals.failed.empty() ? std::string() : ShotNameOfRow(totals.failed.front().first);
      FinishReviewApply(FinishReviewRunEnded(flow, totals, prefix), false);
    }
  }
  // Waiting for the note-takers: who is still writing, and on with the
  // finish once nobody is.
  std::string waiting_text;
  if (flow.stage == kFinishWaitingNotes) {
    ReviewSessionSide& session = ReviewSession();
    const ReviewFinish::Wait& w = g_review_finish;
    std::vector<std::pair<std::string, std::string>> writing;
    if (w.waiting)
      for (size_t i = 0; i < w.takers.size(); ++i)
        if (!(i < w.done.size() && w.done[i]) && session.IsOtherSeat(w.takers[i]))
          writing.emplace_back(session.SeatName(w.takers[i]), session.LastItemOf(w.takers[i]));
    // With takers A and B and done true and false, only B is listed. The list is also empty when
    // no wait is active or B is no longer another seat, so someone who left does not hold up the
    // finish.
    if (writing.empty()) {
      LogMsg("[Review] every note-taker is done: the finish goes on");
      FinishReviewApply(FinishReviewPastWaiting(flow, connected, ReviewerNameNeeded()), !connected);
    } else {
      waiting_text = ReviewFinish::StillWritingText(writing);
    }
  }
  // An idle flow with the popup still open goes on to the draw call, which is where the popup gets
  // closed.
  if (flow.stage == kFinishIdle && !ImGui::IsPopupOpen("Finish Review##finish_review")) return;
  FinishReviewModel model;
  model.stage = flow.stage;
  model.connected = connected;
  // Counting takes the playlist lock, so it is done only in the stage that shows the number.
  model.undecided = flow.stage == kFinishConfirm ? PendingRows() : 0;
  model.progress_text = progress;
  model.outcome_text = FinishReviewOutcomeText(flow.message, flow.save_state);
  model.save_state = flow.save_state;
  model.notes_published = flow.notes_published;
  model.statuses_published = flow.statuses_published;
  model.waiting_text = waiting_text;
  model.wait_hidden = flow.wait_hidden;
  model.unlinked_shots = flow.unlinked_shots;
  model.tracker_name = flow.tracker_name;
  // Points at the flow's own buffer, so the typed text is kept there from frame to frame.
  model.name_buffer = flow.name_buffer;
  const FinishReviewOutput out = DrawFinishReviewWindow(model);
  g_finish_review_last = out;
  g_finish_review_last_frame = ImGui::GetFrameCount();
  // Runs on each frame that draws, pressed or not; applying even an empty to-do asks for a redraw,
  // which keeps frames coming while the window is up.
  const FinishReviewDo todo = FinishReviewOnOutput(flow, out, connected, NoteTakersInRoom(), ReviewerNameNeeded());
  FinishReviewApply(todo, !connected);
}

nlohmann::json FinishReviewStatusJson() {
  // GetFrameCount needs an interface context, so without one the current frame is given as 0.
  nlohmann::json j =
      FinishReviewStatus(g_finish_review, g_finish_review_last, g_finish_review_last_frame, g_finish_review_banner_last,
                         ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
  if (j.is_object()) j["close_question"] = FinishCloseStatusJson();
  return j;
}

// Replaces any closer set before; an empty function brings back closing through the GLFW flag.
void SetFinishReviewCloser(std::function<void()> closer) { g_finish_closer = std::move(closer); }

void SetFinishReviewEventSink(std::function<void(const std::string&)> sink) { g_finish_review_events = std::move(sink); }
