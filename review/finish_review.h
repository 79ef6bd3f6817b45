// Finishing a review: the stages of the flow, the step that starts it, and
// the to-do each step hands to the player. Pure logic; the player applies
// the to-dos (save, export, close) and draws the window.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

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

// The "finish_review" object of the status: the flow, the window's last
// output when it was drawn in the last two frames, and the banner's
// rectangles (null when not fresh).
struct FinishReviewBannerLast {
  int frame = -1;
  FinishReviewOutput::Rect window, button, close;
};
nlohmann::json FinishReviewStatus(const FinishReviewFlow& flow, const FinishReviewOutput& last, int last_frame,
                                  const FinishReviewBannerLast& banner, int frame);
