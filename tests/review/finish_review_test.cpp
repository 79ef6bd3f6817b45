// The Finish Review flow's stages: where asking to finish leads from each
// stage, what the window's answers do, and the status object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "review/finish_review.h"

using nlohmann::json;

// Walks a review's finish through its stages, all held in one FinishReviewFlow. Each step changes
// that flow in place and returns a FinishReviewDo naming what the caller must carry out, such as
// saving, publishing or ending the session review, so the cases check both the new stage and the
// requested actions. A request to finish enters by FinishReviewBegin, answers from the window by
// FinishReviewOnOutput, and the end of a publishing run by FinishReviewRunEnded. The texts, the
// status object and the finished event are then derived from what the flow holds.
TEST(FinishReviewBegin, StartingFromEachStage) {
  const struct Case {
    const char* what;
    int stage;
    int save_state;
    bool connected;
    int undecided;
    bool confirmed;
    int takers;
    bool name_needed;
    int want_stage;
    bool save, publish, ask_takers, finished;
  } cases[] = {
      {"pending shots ask first", kFinishIdle, 0, false, 3, false, 0, false, kFinishConfirm, false, false, false, false},
      {"confirmed goes on", kFinishConfirm, 0, false, 3, true, 0, false, kFinishExportOffer, true, false, false, true},
      {"offline: save and offer export", kFinishIdle, 0, false, 0, false, 0, false, kFinishExportOffer, true, false,
       false, true},
      {"tracker: save and publish", kFinishIdle, 0, true, 0, false, 0, false, kFinishPublishing, true, true, false,
       true},
      {"note-takers are waited for", kFinishIdle, 0, true, 0, false, 2, true, kFinishWaitingNotes, false, false, true,
       false},
      {"tracker wants a name", kFinishIdle, 0, true, 0, false, 0, true, kFinishAskName, false, false, false, false},
      {"a name is asked only of a tracker", kFinishIdle, 0, false, 0, false, 0, true, kFinishExportOffer, true, false,
       false, true},
      {"publishing is left alone", kFinishPublishing, 0, true, 4, false, 0, false, kFinishPublishing, false, false,
       false, false},
      {"asking the name is left alone", kFinishAskName, 0, true, 0, false, 0, true, kFinishAskName, false, false, false,
       false},
      {"export offer while saving is left alone", kFinishExportOffer, 1, false, 0, false, 0, false, kFinishExportOffer,
       false, false, false, false},
      {"export offer after the save restarts", kFinishExportOffer, 2, false, 2, false, 0, false, kFinishConfirm, false,
       false, false, false},
      {"published restarts", kFinishPublished, 2, true, 0, false, 0, false, kFinishPublishing, true, true, false, true},
  };
  // The flow starts with leftovers of an earlier finish (a message, a note count, a typed name),
  // so that a reset that does not happen shows up as a failure below.
  for (const Case& c : cases) {
    FinishReviewFlow f;
    f.stage = c.stage;
    f.save_state = c.save_state;
    f.message = "old";
    f.notes_published = 5;
    std::strcpy(f.name_buffer, "old name");
    // With two note-takers and a name still needed the flow waits for the note-takers, so that
    // question comes before the name. Both are settled before anything is saved or published.
    const FinishReviewDo d = FinishReviewBegin(f, c.connected, c.undecided, c.confirmed, c.takers, c.name_needed);
    EXPECT_EQ(f.stage, c.want_stage) << c.what;
    EXPECT_EQ(d.save_playlist, c.save) << c.what;
    EXPECT_EQ(d.start_publish, c.publish) << c.what;
    EXPECT_EQ(d.ask_note_takers, c.ask_takers) << c.what;
    EXPECT_EQ(d.end_session_review, c.finished) << c.what;
    // Only a finish that really goes ahead wipes the results of the previous one. The stages that
    // merely ask a question leave them alone.
    if (c.finished) {
      EXPECT_EQ(f.message, "") << c.what;
      EXPECT_EQ(f.notes_published, 0) << c.what;
      // Offline there is no publishing run to wait for, so the report is due at once. With a
      // tracker it stays off here and is set when the run has ended.
      EXPECT_EQ(f.report_pending, !c.connected) << c.what;
    }
    // The name field is emptied on entering the stage. A flow that was already asking is excluded,
    // because the reviewer may be typing.
    if (c.want_stage == kFinishAskName && c.stage != kFinishAskName) {
      EXPECT_STREQ(f.name_buffer, "") << c.what;
    }
  }
}

// Asking to finish again during the wait clears wait_hidden and does nothing else. The note-takers
// are not asked a second time, and the offline argument does not push the flow on to a save.
TEST(FinishReviewBegin, WaitingOnlyShowsTheHiddenWindowAgain) {
  FinishReviewFlow f;
  f.stage = kFinishWaitingNotes;
  f.wait_hidden = true;
  const FinishReviewDo d = FinishReviewBegin(f, false, 0, false, 1, false);
  EXPECT_EQ(f.stage, kFinishWaitingNotes);
  EXPECT_FALSE(f.wait_hidden);
  EXPECT_FALSE(d.ask_note_takers);
  EXPECT_FALSE(d.save_playlist);
}

TEST(FinishReviewOnOutput, AnswersOfTheWindow) {
  // Confirm: "Finish Anyway" goes on to the export offer; "Go Back" ends.
  FinishReviewFlow f;
  f.stage = kFinishConfirm;
  FinishReviewOutput o;
  // Proceeding leads where FinishReviewBegin leads with the undecided shots confirmed: offline,
  // that is a save together with the export offer.
  o.proceed = true;
  FinishReviewDo d = FinishReviewOnOutput(f, o, false, 0, false);
  EXPECT_EQ(f.stage, kFinishExportOffer);
  EXPECT_TRUE(d.save_playlist);
  f.stage = kFinishConfirm;
  // The answers are cleared between steps, or proceed would still be set next to back.
  o = {};
  o.back = true;
  d = FinishReviewOnOutput(f, o, false, 0, false);
  EXPECT_EQ(f.stage, kFinishIdle);
  EXPECT_FALSE(d.save_playlist);

  // Export offer: a format is exported and the flow ends; "Not Now" ends
  // without one; nothing is taken while the save is being chosen.
  const struct {
    // 0 is not saved, 1 is a save location still being chosen and 2 is saved, matching the three
    // offer texts tested further down.
    int save_state;
    // -1 means no format was picked. 0 is a valid format, so code must test for negative values
    // and not for zero.
    int format;
    bool not_now;
    int want_stage, want_format;
  } offers[] = {{2, 2, false, kFinishIdle, 2},
                {0, 0, false, kFinishIdle, 0},
                {2, -1, true, kFinishIdle, -1},
                {1, 1, false, kFinishExportOffer, -1},
                {1, -1, true, kFinishExportOffer, -1}};
  // With save_state 1 and format 1 the answer is dropped: the stage stays at the export offer and
  // the returned format is -1, so the caller exports nothing.
  for (const auto& c : offers) {
    f = {};
    f.stage = kFinishExportOffer;
    f.save_state = c.save_state;
    o = {};
    o.export_format = c.format;
    o.not_now = c.not_now;
    d = FinishReviewOnOutput(f, o, false, 0, false);
    EXPECT_EQ(f.stage, c.want_stage) << c.save_state << " " << c.format;
    EXPECT_EQ(d.export_format, c.want_format) << c.save_state << " " << c.format;
  }

  // Published with unlinked shots: the format is exported, the window stays.
  f = {};
  f.stage = kFinishPublished;
  f.unlinked_shots = 2;
  o = {};
  o.export_format = 1;
  d = FinishReviewOnOutput(f, o, true, 0, false);
  EXPECT_EQ(f.stage, kFinishPublished);
  EXPECT_EQ(d.export_format, 1);
  o = {};
  // Closing the player both asks the caller to close the window and returns the flow to idle,
  // whereas the export just before left the stage as it was.
  o.close_player = true;
  d = FinishReviewOnOutput(f, o, true, 0, false);
  EXPECT_TRUE(d.close_window);
  EXPECT_EQ(f.stage, kFinishIdle);

  // Failed: "Retry" publishes again.
  f = {};
  f.stage = kFinishFailed;
  f.message = "Not published";
  o = {};
  o.retry = true;
  // A retry saves the playlist again as well as publishing, and clears the old failure message so
  // it cannot be shown during the new run.
  d = FinishReviewOnOutput(f, o, true, 0, false);
  EXPECT_EQ(f.stage, kFinishPublishing);
  EXPECT_TRUE(d.start_publish && d.save_playlist);
  EXPECT_EQ(f.message, "");
}

TEST(FinishReviewTexts, ConfirmAndOffer) {
  // The noun follows the count, but the second sentence keeps its plural wording even for one
  // shot.
  EXPECT_EQ(FinishReviewConfirmText(1), "1 shot without a decision. Their notes and statuses are not sent.");
  EXPECT_EQ(FinishReviewConfirmText(3), "3 shots without a decision. Their notes and statuses are not sent.");
  EXPECT_EQ(FinishReviewExportOfferText(0), "Review not saved. Export the review notes?");
  EXPECT_EQ(FinishReviewExportOfferText(1), "Choose where to save the review.");
  EXPECT_EQ(FinishReviewExportOfferText(2), "Review saved. Export the review notes?");
  EXPECT_STREQ(FinishReviewStageName(5), "export_offer");
  // A number that is no known stage falls back to "idle" and does not fail.
  EXPECT_STREQ(FinishReviewStageName(9), "idle");
}

TEST(FinishReviewStatus, WindowAndBannerOnlyWhenFresh) {
  FinishReviewFlow f;
  f.stage = kFinishExportOffer;
  f.save_state = 2;
  FinishReviewOutput last;
  last.shown = true;
  last.text = "Review saved. Export the review notes?";
  last.buttons["HTML"] = {1, 2, 3, 4};
  FinishReviewBannerLast banner;
  banner.frame = 8;
  // The third argument is the frame the window was last drawn in, the banner carries its own, and
  // the last argument is the current frame. Something drawn in the current or the previous frame
  // counts as fresh: the window's 10 against 10 passes, the banner's 8 against 10 does not.
  json s = FinishReviewStatus(f, last, 10, banner, 10);
  EXPECT_EQ(s["stage"], "export_offer");
  EXPECT_TRUE(s["saved"].get<bool>());
  ASSERT_TRUE(s["window"].is_object());
  EXPECT_EQ(s["window"]["buttons"]["HTML"], json::array({1.0, 2.0, 3.0, 4.0}));
  EXPECT_TRUE(s["banner"].is_null()) << "banner drawn two frames ago";
  // Both were drawn in frame 8 and the current one is 9, so one frame of lag is still accepted.
  s = FinishReviewStatus(f, last, 8, banner, 9);
  EXPECT_TRUE(s["window"].is_object());
  EXPECT_TRUE(s["banner"].is_object());
  s = FinishReviewStatus(f, last, 8, banner, 11);
  EXPECT_TRUE(s["window"].is_null());
  // A current frame number is not enough: without shown the window is reported as null.
  last.shown = false;
  EXPECT_TRUE(FinishReviewStatus(f, last, 10, banner, 10)["window"].is_null()) << "not drawn with a step";
}

TEST(FinishReviewRunEnded, PublishedOrFailedTexts) {
  const struct {
    // status_only is a part of published, not an addition to it. Statuses equal published and
    // notes are the difference, so 3 published with 1 status-only gives 2 notes and 3 statuses.
    int32_t published, status_only;
    // One entry for each failed shot. The message gives their count but quotes only the first
    // error, so the "x" of the last case never appears in it.
    std::vector<std::pair<int32_t, std::string>> failed;
    // Put before the first error when it is not empty, as in "sh010: http_500: down".
    std::string prefix;
    int want_stage, notes, statuses;
    std::string message;
  } cases[] = {
      {3, 1, {}, "", kFinishPublished, 2, 3, ""},
      {1, 0, {}, "", kFinishPublished, 1, 1, ""},
      {0, 0, {}, "", kFinishPublished, 0, 0, ""},
      {4, 0, {{2, "timeout"}}, "", kFinishFailed, 0, 0, "Not published: 1 shot failed (timeout). The 4 others went."},
      {0, 0, {{2, "timeout"}}, "", kFinishFailed, 0, 0, "Not published: 1 shot failed (timeout)."},
      {1, 0, {{0, "http_500: down"}, {3, "x"}}, "sh010", kFinishFailed, 0, 0,
       "Not published: 2 shots failed (sh010: http_500: down). The 1 others went."},
  };
  for (const auto& c : cases) {
    FinishReviewFlow f;
    f.stage = kFinishPublishing;
    TrackerPublishTotals t;
    t.published = c.published;
    t.status_only = c.status_only;
    t.failed = c.failed;
    const FinishReviewDo d = FinishReviewRunEnded(f, t, c.prefix);
    // The playlist is saved after a failed run too, so what did get published is not lost from it.
    EXPECT_TRUE(d.save_playlist) << c.message;
    EXPECT_EQ(f.stage, c.want_stage) << c.message;
    // After a failure both counts stay 0 although some shots went. The message alone tells how
    // many, and leaves that sentence out when none did.
    EXPECT_EQ(f.notes_published, c.notes) << c.message;
    EXPECT_EQ(f.statuses_published, c.statuses) << c.message;
    EXPECT_EQ(f.message, c.message);
    // A failed run is not reported as finished.
    EXPECT_EQ(f.report_pending, c.want_stage == kFinishPublished) << c.message;
  }
  // Only a publishing flow ends.
  FinishReviewFlow idle;
  // A run that ends while the flow is idle changes nothing and asks for no save.
  EXPECT_FALSE(FinishReviewRunEnded(idle, TrackerPublishTotals{}, "").save_playlist);
  EXPECT_EQ(idle.stage, kFinishIdle);
}

TEST(FinishReviewTexts, PublishedOutcomeAndStillWriting) {
  EXPECT_EQ(FinishReviewPublishedText(2, 3, 0, "Kitsu"), "Review published: 2 notes, 3 statuses");
  // The two escaped bytes are the UTF-8 form of the middle dot that separates the counts from the
  // unlinked shots. That second part is left out when no shot is unlinked.
  EXPECT_EQ(FinishReviewPublishedText(1, 1, 1, "Kitsu"),
            "Review published: 1 note, 1 status \xC2\xB7 1 shot not linked to Kitsu was not sent");
  EXPECT_EQ(FinishReviewPublishedText(0, 0, 2, "ftrack"),
            "Review published: 0 notes, 0 statuses \xC2\xB7 2 shots not linked to ftrack were not sent");
  // Without a message there is no outcome line, even when the review is saved.
  EXPECT_EQ(FinishReviewOutcomeText("", 2), "");
  EXPECT_EQ(FinishReviewOutcomeText("Not published: 1 shot failed (x).", 2),
            "Not published: 1 shot failed (x). Everything is saved.");
  // A full stop is added only where the message lacks one; the case above already ends in one and
  // does not get a second. The closing sentence depends on the save state.
  EXPECT_EQ(FinishReviewOutcomeText("Nothing was published: refused", 0), "Nothing was published: refused. Review not saved.");
  using P = std::vector<std::pair<std::string, std::string>>;
  // Each pair is a name and the shot being written on. A missing name becomes "A note-taker", and
  // a missing shot drops the brackets.
  EXPECT_EQ(ReviewFinish::StillWritingText(P{}), "");
  EXPECT_EQ(ReviewFinish::StillWritingText(P{{"Ana", "SH010"}, {"", ""}}),
            "Ana is still writing (SH010). A note-taker is still writing.");
  EXPECT_EQ(ReviewFinish::StillWritingText(P{{"Bo", ""}}), "Bo is still writing.");
}

TEST(FinishReviewOnOutput, WaitingAndNameAnswers) {
  // Waiting: "Wait" hides, "Publish Anyway" asks the name or publishes,
  // "Back to Review" resumes the review.
  FinishReviewFlow f;
  f.stage = kFinishWaitingNotes;
  f.asked_takers = true;
  FinishReviewOutput o;
  o.wait = true;
  FinishReviewDo d = FinishReviewOnOutput(f, o, true, 1, false);
  EXPECT_TRUE(f.wait_hidden);
  EXPECT_EQ(f.stage, kFinishWaitingNotes);
  o = {};
  o.anyway = true;
  d = FinishReviewOnOutput(f, o, true, 1, true);
  EXPECT_EQ(f.stage, kFinishAskName);
  // Going on also undoes the earlier hiding, so the name question is not kept out of sight.
  EXPECT_FALSE(f.wait_hidden);
  f.stage = kFinishWaitingNotes;
  // The answer object still has anyway set from the step above; only the stage is put back and the
  // connection dropped.
  d = FinishReviewOnOutput(f, o, false, 1, true);
  EXPECT_EQ(f.stage, kFinishExportOffer) << "offline never asks the name";
  EXPECT_TRUE(d.save_playlist && d.end_session_review && f.report_pending);
  f = {};
  f.stage = kFinishWaitingNotes;
  f.asked_takers = true;
  o = {};
  o.back_to_review = true;
  d = FinishReviewOnOutput(f, o, true, 1, false);
  EXPECT_EQ(f.stage, kFinishIdle);
  // The caller is told to end the wait, and asked_takers is cleared so that a later finish starts
  // afresh.
  EXPECT_TRUE(d.stop_waiting);
  EXPECT_FALSE(f.asked_takers);

  // The name: blanks keep the stage; a name goes on trimmed.
  const struct {
    const char* typed;
    int want_stage;
    const char* want_name;
  } names[] = {{"", kFinishAskName, ""}, {"   \t", kFinishAskName, ""}, {"  Ana  ", kFinishPublishing, "Ana"}};
  for (const auto& c : names) {
    f = {};
    f.stage = kFinishAskName;
    // snprintf keeps the text within the buffer and terminates it.
    std::snprintf(f.name_buffer, sizeof f.name_buffer, "%s", c.typed);
    o = {};
    o.name_continue = true;
    // The last argument still says a name is needed, yet "  Ana  " goes on to publishing. The
    // typed name has to count as the answer, or the flow would come straight back to this stage.
    d = FinishReviewOnOutput(f, o, true, 0, true);
    EXPECT_EQ(f.stage, c.want_stage) << c.typed;
    EXPECT_EQ(d.reviewer_name, c.want_name) << c.typed;
    EXPECT_EQ(d.start_publish, c.want_stage == kFinishPublishing) << c.typed;
  }
  // Cancel resumes the session only when the note-takers were asked.
  for (bool asked : {false, true}) {
    f = {};
    f.stage = kFinishAskName;
    f.asked_takers = asked;
    o = {};
    o.cancel = true;
    d = FinishReviewOnOutput(f, o, true, 0, true);
    EXPECT_EQ(f.stage, kFinishIdle);
    EXPECT_EQ(d.stop_waiting, asked);
  }
}

TEST(FinishReviewTakeFinished, OncePerFinishWithZerosWhenNotPublished) {
  FinishReviewFlow f;
  // A starting value that is no event shows that a call with nothing to report leaves the argument
  // alone.
  json ev = "untouched";
  EXPECT_FALSE(FinishReviewTakeFinished(f, ev));
  EXPECT_EQ(ev, "untouched");
  f.report_pending = true;
  f.published = false;
  f.notes_published = 4;
  ASSERT_TRUE(FinishReviewTakeFinished(f, ev));
  // The flow still holds 4 notes here, but an unpublished finish reports zeros. The stored count
  // is not erased: the later published event shows the same 4.
  EXPECT_EQ(ev, (json{{"event", "review-finished"}, {"published", false}, {"notes", 0}, {"statuses", 0}, {"not_linked", 0}}));
  EXPECT_FALSE(FinishReviewTakeFinished(f, ev)) << "taken once";
  f.report_pending = f.published = true;
  f.statuses_published = 2;
  f.unlinked_shots = 1;
  ASSERT_TRUE(FinishReviewTakeFinished(f, ev));
  EXPECT_EQ(ev["notes"], 4);
  EXPECT_EQ(ev["statuses"], 2);
  EXPECT_EQ(ev["not_linked"], 1);
}

TEST(ReviewFinishWait, DoneMarksOnlyTheOpenRoundsSeats) {
  ReviewFinish::Wait w;
  EXPECT_FALSE(ReviewFinish::MarkDone(w, "a", 0)) << "not waiting";
  w.round = 2;
  w.waiting = true;
  // takers and done run in parallel, one entry for each seat, so an id seated twice needs two
  // marks.
  w.takers = {"a", "a", "b"};
  w.done = {false, false, false};
  // An answer to round 1 arrives while round 2 is open and is refused, so a late reply cannot
  // complete the new wait.
  EXPECT_FALSE(ReviewFinish::MarkDone(w, "a", 1));
  EXPECT_FALSE(ReviewFinish::MarkDone(w, "z", 2));
  EXPECT_TRUE(ReviewFinish::MarkDone(w, "a", 2));
  EXPECT_EQ(w.done, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(ReviewFinish::MarkDone(w, "a", 2)) << "the same id seated twice";
  // Each call marks the first seat of that id still open. With both seats of "a" marked there is
  // none left, and the result is false.
  EXPECT_FALSE(ReviewFinish::MarkDone(w, "a", 2));
  EXPECT_EQ(w.done, (std::vector<bool>{true, true, false}));
}
