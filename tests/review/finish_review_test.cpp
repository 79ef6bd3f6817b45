// The Finish Review flow's stages: where asking to finish leads from each
// stage, what the window's answers do, and the status object.
#include <gtest/gtest.h>

#include <cstring>

#include "review/finish_review.h"

using nlohmann::json;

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
  for (const Case& c : cases) {
    FinishReviewFlow f;
    f.stage = c.stage;
    f.save_state = c.save_state;
    f.message = "old";
    f.notes_published = 5;
    std::strcpy(f.name_buffer, "old name");
    const FinishReviewDo d = FinishReviewBegin(f, c.connected, c.undecided, c.confirmed, c.takers, c.name_needed);
    EXPECT_EQ(f.stage, c.want_stage) << c.what;
    EXPECT_EQ(d.save_playlist, c.save) << c.what;
    EXPECT_EQ(d.start_publish, c.publish) << c.what;
    EXPECT_EQ(d.ask_note_takers, c.ask_takers) << c.what;
    EXPECT_EQ(d.end_session_review, c.finished) << c.what;
    if (c.finished) {
      EXPECT_EQ(f.message, "") << c.what;
      EXPECT_EQ(f.notes_published, 0) << c.what;
      EXPECT_EQ(f.report_pending, !c.connected) << c.what;
    }
    if (c.want_stage == kFinishAskName && c.stage != kFinishAskName) {
      EXPECT_STREQ(f.name_buffer, "") << c.what;
    }
  }
}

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
  o.proceed = true;
  FinishReviewDo d = FinishReviewOnOutput(f, o, false, 0, false);
  EXPECT_EQ(f.stage, kFinishExportOffer);
  EXPECT_TRUE(d.save_playlist);
  f.stage = kFinishConfirm;
  o = {};
  o.back = true;
  d = FinishReviewOnOutput(f, o, false, 0, false);
  EXPECT_EQ(f.stage, kFinishIdle);
  EXPECT_FALSE(d.save_playlist);

  // Export offer: a format is exported and the flow ends; "Not Now" ends
  // without one; nothing is taken while the save is being chosen.
  const struct {
    int save_state;
    int format;
    bool not_now;
    int want_stage, want_format;
  } offers[] = {{2, 2, false, kFinishIdle, 2},
                {0, 0, false, kFinishIdle, 0},
                {2, -1, true, kFinishIdle, -1},
                {1, 1, false, kFinishExportOffer, -1},
                {1, -1, true, kFinishExportOffer, -1}};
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
  d = FinishReviewOnOutput(f, o, true, 0, false);
  EXPECT_EQ(f.stage, kFinishPublishing);
  EXPECT_TRUE(d.start_publish && d.save_playlist);
  EXPECT_EQ(f.message, "");
}

TEST(FinishReviewTexts, ConfirmAndOffer) {
  EXPECT_EQ(FinishReviewConfirmText(1), "1 shot without a decision. Their notes and statuses are not sent.");
  EXPECT_EQ(FinishReviewConfirmText(3), "3 shots without a decision. Their notes and statuses are not sent.");
  EXPECT_EQ(FinishReviewExportOfferText(0), "Review not saved. Export the review notes?");
  EXPECT_EQ(FinishReviewExportOfferText(1), "Choose where to save the review.");
  EXPECT_EQ(FinishReviewExportOfferText(2), "Review saved. Export the review notes?");
  EXPECT_STREQ(FinishReviewStageName(5), "export_offer");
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
  json s = FinishReviewStatus(f, last, 10, banner, 10);
  EXPECT_EQ(s["stage"], "export_offer");
  EXPECT_TRUE(s["saved"].get<bool>());
  ASSERT_TRUE(s["window"].is_object());
  EXPECT_EQ(s["window"]["buttons"]["HTML"], json::array({1.0, 2.0, 3.0, 4.0}));
  EXPECT_TRUE(s["banner"].is_null()) << "banner drawn two frames ago";
  s = FinishReviewStatus(f, last, 8, banner, 9);
  EXPECT_TRUE(s["window"].is_object());
  EXPECT_TRUE(s["banner"].is_object());
  s = FinishReviewStatus(f, last, 8, banner, 11);
  EXPECT_TRUE(s["window"].is_null());
  last.shown = false;
  EXPECT_TRUE(FinishReviewStatus(f, last, 10, banner, 10)["window"].is_null()) << "not drawn with a step";
}
