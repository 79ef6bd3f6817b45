// The question asked when the window is closed while notes or statuses are
// not yet on the tracker or dictated drafts wait to be validated, and the
// reminder given at the next start when a close left the review unpublished.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

// Counted at the close request: unpublished notes or statuses, drafts.
extern std::int32_t g_finish_close_asking;
extern std::int64_t g_finish_close_drafts;
extern bool g_finish_close_open;
// The counts already answered: a close with the same counts does not ask.
extern std::int32_t g_finish_close_answered_for;
extern std::int64_t g_finish_close_drafts_answered;
// Close the player once the publish run has succeeded.
extern bool g_finish_close_after_run;
extern std::string g_finish_close_reminder;
extern bool g_finish_close_reminder_notified;

struct FinishCloseRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
extern std::map<std::string, FinishCloseRect> g_finish_close_buttons;

// What a close left unpublished; kept in "session_config.json" as
// "unpublished_review".
struct FinishCloseUnpublished {
  std::int32_t count = 0;
  std::string playlist;
};
extern FinishCloseUnpublished g_unpublished_review;
// Reads the record from the kept settings and registers its writer.
void InstallFinishCloseRecord();

// "This review has 1 unpublished note or status." / "... 3 unpublished notes or statuses."
std::string FinishCloseQuestionText(std::int32_t count);
// "1 dictated draft not validated." / "2 dictated drafts not validated."
std::string FinishCloseDraftsText(std::int64_t drafts);
// "Unpublished review: 3 notes or statuses of cut were not sent.": the
// playlist's name without its folders and its last extension.
std::string FinishCloseReminderText(const FinishCloseUnpublished& record);
// Whether a close must ask: something is unpublished or a draft waits, and
// the reviewer did not already answer for these very counts.
bool FinishCloseMustAsk(std::int32_t unpublished, std::int64_t drafts, std::int32_t answered_for,
                        std::int64_t drafts_answered);

// 0 nothing, 1 "Publish and Close", 2 "Close Without Publishing", 3 "Cancel".
enum FinishCloseChoice { kCloseNoChoice = 0, kClosePublish = 1, kCloseWithout = 2, kCloseCancel = 3 };

// The modal "Publish your review before closing?" with its lines and
// buttons (Enter is "Publish and Close" when offered, Escape "Cancel"); the
// buttons' rectangles go to `buttons`.
FinishCloseChoice DrawFinishCloseQuestion(std::int32_t unpublished, std::int64_t drafts,
                                          std::map<std::string, FinishCloseRect>& buttons);

// At a close request: true when the question must be asked (the close waits).
bool FinishCloseAsks();
// Once, at the first frame: the reminder of an unpublished last close.
void FinishReviewRemindOnce(bool review_dir_given);
// "close_question" of "finish_review" in "status".
nlohmann::json FinishCloseStatusJson();
