#include "review/finish_review.h"

#include <cstring>

using nlohmann::json;

const char* FinishReviewStageName(int stage) {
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
  flow.notes_published = flow.statuses_published = flow.unlinked_shots = 0;
  if (connected) {
    flow.stage = kFinishPublishing;
    d.start_publish = true;
  } else {
    flow.stage = kFinishExportOffer;
    flow.report_pending = true;
    flow.published = false;
  }
  return d;
}

}  // namespace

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

FinishReviewDo FinishReviewOnOutput(FinishReviewFlow& flow, const FinishReviewOutput& out, bool connected,
                                    std::int32_t takers, bool name_needed) {
  FinishReviewDo d;
  if (out.proceed && flow.stage == kFinishConfirm) {
    // Past the confirm step the flow restarts from idle with the shots confirmed.
    flow.stage = kFinishIdle;
    d = FinishReviewBegin(flow, connected, 0, true, takers, name_needed);
  }
  if (out.back && flow.stage == kFinishConfirm) flow.stage = kFinishIdle;
  if (out.close_player && flow.stage == kFinishPublished) {
    flow.stage = kFinishIdle;
    d.close_window = true;
  }
  if (out.keep_working && (flow.stage == kFinishPublished || flow.stage == kFinishFailed)) flow.stage = kFinishIdle;
  if (out.retry && flow.stage == kFinishFailed) {
    flow.stage = kFinishPublishing;
    flow.message.clear();
    d.save_playlist = d.start_publish = true;
  }
  if (out.export_format >= 0 || out.not_now) {
    if (flow.stage == kFinishPublished && flow.unlinked_shots > 0) {
      d.export_format = out.export_format;
    } else if (flow.stage == kFinishExportOffer && flow.save_state != 1) {
      flow.stage = kFinishIdle;
      d.export_format = out.not_now ? -1 : out.export_format;
    }
  }
  return d;
}

json FinishReviewStatus(const FinishReviewFlow& flow, const FinishReviewOutput& last, int last_frame,
                        const FinishReviewBannerLast& banner, int frame) {
  const auto rect = [](const FinishReviewOutput::Rect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); };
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
