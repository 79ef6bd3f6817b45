/*
 * Moves a review's finish from stage to stage and returns, for each step, the to-dos the caller
 * must carry out. FinishReviewBegin passes three gates in order (undecided shots, note-takers,
 * reviewer name) before FinishNow starts a publish run or offers an export. FinishReviewOnOutput
 * applies the window's buttons to the same FinishReviewFlow, and FinishReviewRunEnded closes the
 * run. A finish that published or went offline owes one event, collected by
 * FinishReviewTakeFinished. The code only reads save_state and only resets unlinked_shots, so the
 * caller must keep both up to date.
 */
#include "review/finish_review.h"

#include <cstring>

using nlohmann::json;

const char* FinishReviewStageName(int stage) {
  // Indexed by the FinishReviewStage values, so the order here must follow the enum.
  static const char* const kNames[8] = {"idle",   "confirm",      "publishing",    "published",
                                        "failed", "export_offer", "waiting_notes", "ask_name"};
  return stage >= 0 && stage < 8 ? kNames[stage] : "idle";
}

namespace {

// The review finishes now: save, tell the session, publish or offer export.
FinishReviewDo FinishNow(FinishReviewFlow& flow, bool connected) {
  FinishReviewDo d;
  d.save_playlist = true;
  d.end_session_review = true;
  flow.asked_takers = false;
  flow.message.clear();
  // Counts of an earlier finish must not show up in this one.
  flow.notes_published = flow.statuses_published = flow.unlinked_shots = 0;
  if (connected) {
    flow.stage = kFinishPublishing;
    d.start_publish = true;
  } else {
    flow.stage = kFinishExportOffer;
    // Offline there is no run to wait for, so the event is owed at once. Online it is owed when
    // the run ends without a failure.
    flow.report_pending = true;
    flow.published = false;
  }
  return d;
}

}  // namespace

// Asking again is harmless while publishing, asking for a name, or saving under the export offer:
// an empty to-do comes back and no second run starts. While waiting for note-takers it just shows
// the window again. From the other stages the gates are tried from the top; with 2 undecided,
// unconfirmed shots and 1 note-taker, the confirm step comes first and the wait after it.
FinishReviewDo FinishReviewBegin(FinishReviewFlow& flow, bool connected, std::int32_t undecided, bool confirmed,
                                 std::int32_t takers, bool name_needed) {
  FinishReviewDo d;
  switch (flow.stage) {
    case kFinishPublishing:
    case kFinishAskName:
      return d;
    case kFinishExportOffer:
      if (flow.save_state == 1) return d;
      break;
    case kFinishWaitingNotes:
      flow.wait_hidden = false;
      return d;
    default:
      break;
  }
  if (undecided > 0 && !confirmed) {
    flow.stage = kFinishConfirm;
    return d;
  }
  if (takers > 0) {
    flow.stage = kFinishWaitingNotes;
    flow.wait_hidden = false;
    // Remembered through the name stage, so that Cancel there knows the note-takers must be
    // released.
    flow.asked_takers = true;
    d.ask_note_takers = true;
    return d;
  }
  if (connected && name_needed) {
    flow.stage = kFinishAskName;
    std::memset(flow.name_buffer, 0, sizeof flow.name_buffer);
    return d;
  }
  return FinishNow(flow, connected);
}

std::string FinishReviewConfirmText(std::int32_t undecided) {
  return std::to_string(undecided) + (undecided == 1 ? " shot without a decision" : " shots without a decision") +
         ". Their notes and statuses are not sent.";
}

std::string FinishReviewExportOfferText(int save_state) {
  if (save_state == 1) return "Choose where to save the review.";
  if (save_state == 2) return "Review saved. Export the review notes?";
  return "Review not saved. Export the review notes?";
}

// Does not check the stage itself, so callers must make sure the flow is in the waiting stage.
FinishReviewDo FinishReviewPastWaiting(FinishReviewFlow& flow, bool connected, bool name_needed) {
  flow.wait_hidden = false;
  if (connected && name_needed) {
    flow.stage = kFinishAskName;
    std::memset(flow.name_buffer, 0, sizeof flow.name_buffer);
    return FinishReviewDo{};
  }
  return FinishNow(flow, connected);
}

// Each button is tied to a stage, so a press that no longer fits changes nothing. The checks run
// in order and later ones see the stage set by earlier ones.
FinishReviewDo FinishReviewOnOutput(FinishReviewFlow& flow, const FinishReviewOutput& out, bool connected,
                                    std::int32_t takers, bool name_needed) {
  FinishReviewDo d;
  if (out.proceed && flow.stage == kFinishConfirm) {
    // Past the confirm step the flow restarts from idle with the shots confirmed.
    flow.stage = kFinishIdle;
    // The note-taker and name gates still apply; just the undecided check is passed.
    d = FinishReviewBegin(flow, connected, 0, true, takers, name_needed);
  }
  if (out.wait && flow.stage == kFinishWaitingNotes) flow.wait_hidden = true;
  if (out.anyway && flow.stage == kFinishWaitingNotes) d = FinishReviewPastWaiting(flow, connected, name_needed);
  if (out.back_to_review && flow.stage == kFinishWaitingNotes) {
    flow.wait_hidden = false;
    flow.asked_takers = false;
    flow.stage = kFinishIdle;
    d.stop_waiting = true;
  }
  if (out.back && flow.stage == kFinishConfirm) flow.stage = kFinishIdle;
  if (out.name_continue && flow.stage == kFinishAskName) {
    // Guarantees a terminator before the buffer is read as a string, even when all 128 bytes were
    // filled.
    flow.name_buffer[sizeof flow.name_buffer - 1] = '\0';
    const std::string name = TrackerTrimmedName(flow.name_buffer);
    if (!name.empty()) {
      // The name is known now: the finish goes on as if asked again.
      flow.stage = kFinishIdle;
      // Zero takers and no name needed lead straight to FinishNow, since both gates are behind. A
      // name that trims to nothing never gets here and leaves the question open. The name is set
      // after the call because the call replaces the whole to-do.
      d = FinishReviewBegin(flow, connected, 0, true, 0, false);
      d.reviewer_name = name;
    }
  }
  if (out.cancel && flow.stage == kFinishAskName) {
    flow.stage = kFinishIdle;
    // Read before the reset below; without note-takers asked there is no wait to stop.
    d.stop_waiting = flow.asked_takers;
    flow.asked_takers = false;
  }
  if (out.close_player && flow.stage == kFinishPublished) {
    flow.stage = kFinishIdle;
    d.close_window = true;
  }
  if (out.keep_working && (flow.stage == kFinishPublished || flow.stage == kFinishFailed)) flow.stage = kFinishIdle;
  // A retry skips FinishNow: the session's review was already ended by the first attempt, so only
  // the save and the run are repeated.
  if (out.retry && flow.stage == kFinishFailed) {
    flow.stage = kFinishPublishing;
    flow.message.clear();
    d.save_playlist = d.start_publish = true;
  }
  if (out.export_format >= 0 || out.not_now) {
    // After publishing, an export is accepted only for shots that were left out, and the stage
    // stays as it is. Under the export offer either answer returns to idle, "not now" wins over a
    // format, and both are ignored while the save is running.
    if (flow.stage == kFinishPublished && flow.unlinked_shots > 0) {
      d.export_format = out.export_format;
    } else if (flow.stage == kFinishExportOffer && flow.save_state != 1) {
      flow.stage = kFinishIdle;
      d.export_format = out.not_now ? -1 : out.export_format;
    }
  }
  return d;
}

FinishReviewDo FinishReviewRunEnded(FinishReviewFlow& flow, const TrackerPublishTotals& totals,
                                    const std::string& prefix) {
  FinishReviewDo d;
  // An end reported at another stage is ignored, so it cannot overwrite the flow.
  if (flow.stage != kFinishPublishing) return d;
  d.save_playlist = true;
  if (totals.failed.empty()) {
    flow.stage = kFinishPublished;
    flow.statuses_published = totals.published;
    // Shots that sent a status alone carry no note: 5 published with 2 status-only gives 5
    // statuses and 3 notes.
    flow.notes_published = totals.published - totals.status_only;
    flow.report_pending = true;
    flow.published = true;
    return d;
  }
  const size_t n = totals.failed.size();
  std::string m = "Not published: " + std::to_string(n) + (n == 1 ? " shot failed" : " shots failed") + " (";
  if (!prefix.empty()) m += prefix + ": ";
  // Only the first failure's reason is quoted; the count covers the rest, as in "2 shots failed
  // (SH010: reason)." No event is owed on this path until a retry succeeds.
  m += totals.failed.front().second + ").";
  if (totals.published > 0) m += " The " + std::to_string(totals.published) + " others went.";
  flow.stage = kFinishFailed;
  flow.message = m;
  return d;
}

bool FinishReviewTakeFinished(FinishReviewFlow& flow, json& event) {
  if (!flow.report_pending) return false;
  // Lowered before the event is built, so a second call returns false until another finish owes
  // one.
  flow.report_pending = false;
  const bool p = flow.published;
  event = {{"event", "review-finished"},
           {"published", p},
           {"notes", p ? flow.notes_published : 0},
           {"statuses", p ? flow.statuses_published : 0},
           {"not_linked", p ? flow.unlinked_shots : 0}};
  return true;
}

std::string FinishReviewPublishedText(int notes, int statuses, int unlinked, const std::string& tracker_name) {
  std::string t = "Review published: " + std::to_string(notes) + (notes == 1 ? " note, " : " notes, ") +
                  std::to_string(statuses) + (statuses == 1 ? " status" : " statuses");
  // The escaped bytes are the UTF-8 middle dot that sets the left-out shots apart.
  if (unlinked >= 1)
    t += " \xC2\xB7 " + std::to_string(unlinked) + (unlinked == 1 ? " shot" : " shots") + " not linked to " +
         tracker_name + (unlinked == 1 ? " was not sent" : " were not sent");
  return t;
}

std::string FinishReviewOutcomeText(const std::string& message, int save_state) {
  if (message.empty()) return std::string();
  std::string t = message;
  // Avoids a doubled full stop, as failure messages from FinishReviewRunEnded already end in one.
  if (t.back() != '.') t += '.';
  return t + (save_state == 2 ? " Everything is saved." : " Review not saved.");
}

namespace ReviewFinish {

std::string StillWritingText(const std::vector<std::pair<std::string, std::string>>& writing) {
  std::string t;
  for (const auto& [name, item] : writing) {
    if (!t.empty()) t += ' ';
    t += (name.empty() ? std::string("A note-taker") : name) + " is still writing";
    if (!item.empty()) t += " (" + item + ")";
    t += '.';
  }
  return t;
}

// A Done from an earlier round is refused by number. An id seated twice needs two calls: the first
// marks one seat, the second the other, and a third returns false.
bool MarkDone(Wait& wait, const std::string& sender, std::int32_t round) {
  if (!wait.waiting || round != wait.round) return false;
  // Brings the flags to one per taker, new ones false, so the index below stays in range.
  wait.done.resize(wait.takers.size(), false);
  for (size_t i = 0; i < wait.takers.size(); ++i)
    if (wait.takers[i] == sender && !wait.done[i]) {
      wait.done[i] = true;
      return true;
    }
  return false;
}

}  // namespace ReviewFinish

namespace {
ReviewSessionSide g_no_session;
// Never null: the default object answers that nobody else is present, so callers need no check.
ReviewSessionSide* g_session = &g_no_session;
}  // namespace

ReviewSessionSide& ReviewSession() { return *g_session; }
// Keeps only the pointer. The installed object must outlive its use here, and passing null brings
// the default back.
void InstallReviewSession(ReviewSessionSide* side) { g_session = side ? side : &g_no_session; }

json FinishReviewStatus(const FinishReviewFlow& flow, const FinishReviewOutput& last, int last_frame,
                        const FinishReviewBannerLast& banner, int frame) {
  const auto rect = [](const FinishReviewOutput::Rect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); };
  // Fresh means drawn in this frame or the one before: at frame 100, 99 counts and 98 does not.
  // The test against 0 keeps the "never drawn" value -1 from passing at frame 0.
  const bool window_fresh = last_frame >= 0 && last_frame >= frame - 1;
  json window = nullptr;
  if (window_fresh && last.shown) {
    json buttons = json::object();
    for (const auto& [label, r] : last.buttons) buttons[label] = rect(r);
    window = {{"open", true}, {"text", last.text}, {"buttons", buttons}};
  }
  json b = nullptr;
  if (banner.frame >= 0 && banner.frame >= frame - 1)
    b = {{"window", rect(banner.window)}, {"button", rect(banner.button)}, {"close", rect(banner.close)}};
  return {{"stage", FinishReviewStageName(flow.stage)},
          {"notes_published", flow.notes_published},
          {"statuses_published", flow.statuses_published},
          {"message", flow.message},
          {"saved", flow.save_state == 2},
          {"save_state", flow.save_state},
          {"unlinked_shots", flow.unlinked_shots},
          {"window", window},
          {"banner", b}};
}
