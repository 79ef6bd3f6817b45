// Finishing a review: the stages of the flow, the step that starts it, and
// the to-do each step hands to the player. Pure logic; the player applies
// the to-dos (save, export, close) and draws the window.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "trackers/notes_tracker_side.h"

enum FinishReviewStage : int {
  kFinishIdle = 0,
  kFinishConfirm = 1,
  kFinishPublishing = 2,
  kFinishPublished = 3,
  kFinishFailed = 4,
  kFinishExportOffer = 5,
  kFinishWaitingNotes = 6,
  kFinishAskName = 7,
};

struct FinishReviewFlow {
  int stage = kFinishIdle;
  int notes_published = 0, statuses_published = 0;
  std::string message;
  int save_state = 0;  // 0 not saved, 1 saving, 2 saved
  bool wait_hidden = false;
  int unlinked_shots = 0;
  std::string tracker_name;
  char name_buffer[128] = {};
  bool asked_takers = false;
  bool report_pending = false;
  bool published = false;
};

struct FinishReviewDo {
  bool save_playlist = false;
  bool start_publish = false;
  int export_format = -1;  // 0 PDF, 1 CSV, 2 HTML
  bool close_window = false;
  bool ask_note_takers = false;
  bool end_session_review = false;
  bool stop_waiting = false;
  std::string reviewer_name;
};

// "idle", "confirm", "publishing", "published", "failed", "export_offer",
// "waiting_notes", "ask_name"; "idle" for anything else.
const char* FinishReviewStageName(int stage);

// Starts (or leaves alone) the flow when the reviewer asks to finish.
// `undecided` the Pending rows, `confirmed` the reviewer already chose to go
// on past them, `takers` the note-takers present, `name_needed` the tracker
// wants a reviewer name.
FinishReviewDo FinishReviewBegin(FinishReviewFlow& flow, bool connected, std::int32_t undecided, bool confirmed,
                                 std::int32_t takers, bool name_needed);

// What the Finish Review window asked in one frame.
struct FinishReviewOutput {
  bool proceed = false, back = false, close_player = false, keep_working = false, retry = false;
  int export_format = -1;
  bool not_now = false, wait = false, anyway = false, back_to_review = false, name_continue = false, cancel = false;
  bool shown = false;
  std::string text;
  struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::map<std::string, Rect> buttons;
};

// The confirm step's text: "N shot(s) without a decision. Their notes and
// statuses are not sent."
std::string FinishReviewConfirmText(std::int32_t undecided);
// The export offer's text for a save state.
std::string FinishReviewExportOfferText(int save_state);

// Moves the flow on the window's output (offline: no tracker). Returns the
// to-do to apply.
FinishReviewDo FinishReviewOnOutput(FinishReviewFlow& flow, const FinishReviewOutput& out, bool connected,
                                    std::int32_t takers, bool name_needed);

// The wait for note-takers is over (all done, gone, or "Publish Anyway"):
// the name stage when the tracker wants one, else the review finishes now.
FinishReviewDo FinishReviewPastWaiting(FinishReviewFlow& flow, bool connected, bool name_needed);

// The publish run of a finish ended: published, or failed with "Not
// published: ..."; `prefix` names the first failed shot. Saves either way.
FinishReviewDo FinishReviewRunEnded(FinishReviewFlow& flow, const TrackerPublishTotals& totals,
                                    const std::string& prefix);

// The "review-finished" event once per finish: true and `event` filled when
// one is owed, which clears it.
bool FinishReviewTakeFinished(FinishReviewFlow& flow, nlohmann::json& event);

// What the Finish Review window shows.
struct FinishReviewModel {
  int stage = kFinishIdle;
  bool connected = false;  // "Publish Anyway", else "Finish Anyway"
  std::int32_t undecided = 0;
  std::string progress_text;
  std::string outcome_text;
  int save_state = 0;
  int notes_published = 0, statuses_published = 0;
  std::string waiting_text;
  bool wait_hidden = false;
  int unlinked_shots = 0;
  std::string tracker_name;
  char* name_buffer = nullptr;  // 128 bytes, edited in place
};

// "Review published: 2 notes, 3 statuses", with " · 1 shot not linked to
// Kitsu was not sent" when shots were left out.
std::string FinishReviewPublishedText(int notes, int statuses, int unlinked, const std::string& tracker_name);
// The flow's message with "." and whether the review was saved; empty
// without a message.
std::string FinishReviewOutcomeText(const std::string& message, int save_state);

namespace ReviewFinish {

// The host's wait for the note-takers of a live session.
struct Wait {
  std::int32_t round = 0;
  bool waiting = false;
  std::vector<std::string> takers;
  std::vector<bool> done;
};

// "Ana is still writing (SH010). A note-taker is still writing."
std::string StillWritingText(const std::vector<std::pair<std::string, std::string>>& writing);

// A note-taker's Done for `round`: sets the first matching seat not done yet
// while the round is open; false when it changed nothing.
bool MarkDone(Wait& wait, const std::string& sender, std::int32_t round);

}  // namespace ReviewFinish

// The live session as Finish Review sees it; a session installs its own,
// until then nobody else is in the room.
struct ReviewSessionSide {
  virtual ~ReviewSessionSide() = default;
  // Note-takers present other than this seat.
  virtual std::vector<std::string> NoteTakersInRoom() const { return {}; }
  // A participant has this id and it is not this seat's.
  virtual bool IsOtherSeat(const std::string& id) const {
    (void)id;
    return false;
  }
  virtual std::string SeatName(const std::string& id) const {
    (void)id;
    return {};
  }
  // The item that note-taker last wrote on.
  virtual std::string LastItemOf(const std::string& id) const {
    (void)id;
    return {};
  }
  virtual bool ReviewDecisionsActive() { return false; }
  // "ending", "resumed" or "finished".
  virtual void SendReviewFinish(const std::string& phase, std::int32_t round) {
    (void)phase;
    (void)round;
  }
};
ReviewSessionSide& ReviewSession();
void InstallReviewSession(ReviewSessionSide* side);

// The "finish_review" object of the status: the flow, the window's last
// output when it was drawn in the last two frames, and the banner's
// rectangles (null when not fresh).
struct FinishReviewBannerLast {
  int frame = -1;
  FinishReviewOutput::Rect window, button, close;
};
nlohmann::json FinishReviewStatus(const FinishReviewFlow& flow, const FinishReviewOutput& last, int last_frame,
                                  const FinishReviewBannerLast& banner, int frame);
