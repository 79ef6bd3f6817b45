// The tracker line and the "Publish to Tracker" dialog in headless frames
// over scripted tracker models: the no-site line, the count button that
// opens the summary with the statuses ticked, Publish and Dry Run, the
// progress of a running publish that Escape does not close, the results
// of a finished one, and the line wrapping in a narrow window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/ui_shell/headless_ui.h"
#include "ui/panels/notes_tracker_line.h"

namespace {

// A rectangle flagged as drawn but without any area does not count.
bool Drawn(const SessionUiRect& r) { return r.drawn && r.x1 > r.x0 && r.y1 > r.y0; }
ImVec2 Mid(const SessionUiRect& r) { return ImVec2((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2); }

// The slot in ImGui's key array that stands for Escape in these tests. The constructor of LineRun
// maps it and Frame presses it, so both must use the same number.
constexpr int kEscape = 301;

// One tracker line and its dialog, driven frame by frame. A test changes the model between frames
// as the tracker would, while the view state carries over. The ui member comes first so that it is
// built before the constructor's body touches ImGui's key map.
struct LineRun {
  uitest::HeadlessUi ui;
  NotesViewModel model;
  NotesViewState state;
  NotesViewHooks hooks;
  float width;
  explicit LineRun(float w = 900) : ui(ImVec2(1200, 800)), width(w) {
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = kEscape;
  }
  // By default the pointer is outside the window and nothing is pressed, so a plain Frame() also
  // lets go of the mouse button and Escape.
  NotesViewOutput Frame(ImVec2 mouse = ImVec2(-100, -100), bool down = false, bool escape = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.KeysDown[kEscape] = escape;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 400));
    ImGui::Begin("notes", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
    // The output starts fresh in each frame, so a request such as publish has to be read from the
    // frame that returned it.
    NotesViewOutput out;
    // The line and the dialog share the state, through which a button on the line asks the dialog
    // to open.
    DrawNotesTrackerLine(model, state, hooks, out, true);
    DrawNotesPublishModal(model, state, out);
    ImGui::End();
    ImGui::Render();
    return out;
  }
  NotesViewOutput Settle() {
    NotesViewOutput out;
    // ImGui needs a few frames before sizes and positions stop changing, so only the rectangles of
    // the last one are used for clicks.
    for (int i = 0; i < 3; ++i) out = Frame();
    return out;
  }
  // Hovers, presses and releases over a rectangle; the frame of the release.
  NotesViewOutput Click(const SessionUiRect& r) {
    const ImVec2 at = Mid(r);
    // The pointer rests on the button for a frame before the press, and the button answers in the
    // frame of the release. What the click opens is checked one frame later.
    Frame(at);
    Frame(at, true);
    return Frame(at);
  }
};

// A model connected to the second of two sites, the first being disabled. The count is taken as
// given and not worked out from the facts, so a test can pass 0 with the same five facts.
NotesTrackerModel Connected(int32_t to_publish) {
  NotesTrackerModel t;
  t.sites = {{"Vestrel Engine (coming soon)", "", false}, {"studio (Kitsu)", "studio", true}};
  t.connected = true;
  t.site_id = "studio";
  t.can_publish = true;
  // Two changed notes, one status alone, one unchanged, one unlinked with notes.
  t.facts = {{true, 2, true, false, true, false},
             {true, 3, false, false, false, false},
             {true, 0, false, true, true, true},
             {true, 0, false, true, false, false},
             {false, 0, false, false, false, false}};
  t.reviewer_line = "Each note begins with \"Reviewer: Ana\".";
  t.to_publish = to_publish;
  return t;
}

TEST(NotesTrackerLine, NoSiteShowsChooserStateConnectAndADisabledPublish) {
  LineRun run;
  run.model.tracker = NotesTrackerNoSiteModel();
  run.model.tracker.show_finish = true;
  int forms = 0;
  // The hook stands in for the connection form; counting its calls shows that the popup drew it.
  run.hooks.tracker_connection = [&forms] { ++forms; };
  NotesViewOutput out = run.Settle();
  EXPECT_EQ(out.tracker_state_text, "Not connected");
  for (const SessionUiRect* r : {&out.tracker_list_rect, &out.tracker_state_rect, &out.connect_rect, &out.publish_rect,
                                 &out.finish_review_rect, &out.settings_rect})
    EXPECT_TRUE(Drawn(*r));
  EXPECT_FALSE(out.publish_n_rect.drawn) << "no count button without a site";
  EXPECT_EQ(run.model.tracker.why_not, "Connect to a tracker first.");
  ASSERT_EQ(run.model.tracker.sites.size(), 1u);
  EXPECT_FALSE(run.model.tracker.sites[0].enabled);
  // "Publish..." is disabled: a click opens nothing.
  out = run.Click(out.publish_rect);
  EXPECT_FALSE(run.state.open_publish);
  EXPECT_FALSE(run.Frame().publish_open);
  // "Connect..." opens the popup with the connection form.
  run.Click(out.connect_rect);
  run.Frame();
  // How many frames draw the form does not matter, only that it was drawn.
  EXPECT_GT(forms, 0);
  // Finish Review and the settings ask for themselves.
  run.Frame(ImVec2(5, 390), true);  // a click outside closes the popup
  // The button is let go and the popup has time to close, so the next click reaches the line and
  // not the popup.
  run.Settle();
  EXPECT_TRUE(run.Click(out.finish_review_rect).finish_review);
  EXPECT_TRUE(run.Click(out.settings_rect).open_tracker_window);
}

TEST(NotesTrackerLine, FinishReviewWaitsForEveryDecision) {
  LineRun run;
  run.model.tracker = NotesTrackerNoSiteModel();
  run.model.tracker.show_finish = true;
  // Undecided shots leave the button drawn but disabled, while show_finish = false removes it.
  run.model.tracker.undecided = 2;
  NotesViewOutput out = run.Settle();
  EXPECT_FALSE(run.Click(out.finish_review_rect).finish_review) << "disabled with shots undecided";
  run.model.tracker.show_finish = false;
  EXPECT_FALSE(run.Settle().finish_review_rect.drawn);
}

TEST(NotesPublishModal, CountButtonTicksStatusesAndPublishDotDotDotUnticksThem) {
  LineRun run;
  // The count agrees with the summary's "3 to send", which holds only with the statuses included.
  run.model.tracker = Connected(3);
  NotesViewOutput out = run.Settle();
  EXPECT_EQ(out.tracker_state_text, "Connected to studio");
  EXPECT_FALSE(out.connect_rect.drawn) << "no Connect... once connected";
  ASSERT_TRUE(Drawn(out.publish_n_rect));
  out = run.Click(out.publish_n_rect);
  // The dialog is read in the frame after the click that opens it.
  out = run.Frame();
  ASSERT_TRUE(out.publish_open);
  EXPECT_TRUE(run.state.publish_status);
  ASSERT_GE(out.publish_texts.size(), 3u);
  // With statuses: two notes, a status alone, one unchanged, one unlinked.
  EXPECT_EQ(out.publish_texts[0], "3 to send, 1 already published to studio: 2 notes, 2 annotated frames, 3 statuses");
  EXPECT_EQ(out.publish_texts[1], "1 not linked: kept in the player, not sent");
  EXPECT_EQ(out.publish_texts[2], run.model.tracker.reviewer_line);
  // Cancel closes; "Publish..." reopens on the summary without the statuses.
  out = run.Click(out.publish_buttons.at("Cancel"));
  out = run.Frame();
  EXPECT_FALSE(out.publish_open);
  run.Click(out.publish_rect);
  out = run.Frame();
  ASSERT_TRUE(out.publish_open);
  EXPECT_FALSE(run.state.publish_status);
  // Without statuses the shot that has only a status moves to the other side: 3 to send and 1
  // published become 2 and 2. The unlinked one is in neither count.
  EXPECT_EQ(out.publish_texts[0], "2 to send, 2 already published to studio: 2 notes, 2 annotated frames");
  // Escape closes the summary.
  run.Frame(ImVec2(-100, -100), false, true);
  // Escape was down for one frame; by the next the dialog must be gone.
  EXPECT_FALSE(run.Frame().publish_open);
}

TEST(NotesPublishModal, PublishAndDryRunAskAndShowTheirProgress) {
  // Both buttons go through the same steps and differ only in the dry run flag and the wording.
  const struct {
    const char* button;
    bool dry;
    const char* running;
    const char* done;
  } cases[] = {{"Publish", false, "Publishing: 1 of 3 shots", "Done: 3 of 3 shots"},
               {"Dry Run", true, "Dry run: 1 of 3 shots", "Dry run done: 3 of 3 shots"}};
  for (const auto& c : cases) {
    LineRun run;
    run.model.tracker = Connected(3);
    NotesViewOutput out = run.Settle();
    run.Click(out.publish_n_rect);
    out = run.Frame();
    ASSERT_TRUE(out.publish_open) << c.button;
    out = run.Click(out.publish_buttons.at(c.button));
    EXPECT_TRUE(out.publish) << c.button;
    EXPECT_EQ(out.publish_dry_run, c.dry) << c.button;
    EXPECT_TRUE(out.publish_with_status) << c.button;
    // The flag stays set for the whole run, so the dialog still shows results once publishing is
    // false. Close clears it at the end.
    EXPECT_TRUE(run.state.publish_sent);
    // The tracker runs: progress, a Cancel that stays open, Escape ignored.
    run.model.tracker.publishing = true;
    // From here the test plays the tracker and sets by hand what a running publish would report.
    run.model.tracker.can_publish = false;
    run.model.tracker.done = 1;
    run.model.tracker.total = 3;
    run.model.tracker.lines = {{"sh010", "published", true, false}};
    out = run.Frame();
    ASSERT_TRUE(out.publish_open);
    EXPECT_EQ(out.publish_texts[0], c.running);
    // Text 0 is the progress and the shots follow in order, so "sh010" is at 1 and later "sh020"
    // at 2.
    EXPECT_EQ(out.publish_texts.at(1), "sh010: published");
    EXPECT_EQ(out.publish_buttons.count("Close"), 0u);
    run.Frame(ImVec2(-100, -100), false, true);
    out = run.Frame();
    EXPECT_TRUE(out.publish_open) << "Escape does not close a running publish";
    out = run.Click(out.publish_buttons.at("Cancel"));
    // Cancel is only a request in the output. The model still says publishing, so the dialog has
    // to stay.
    EXPECT_TRUE(out.cancel_publish);
    EXPECT_TRUE(run.Frame().publish_open) << "Cancel asks the tracker; the dialog stays";
    // The run ends with a failure among its lines.
    run.model.tracker.publishing = false;
    run.model.tracker.done = 3;
    run.model.tracker.lines = {{"sh010", "published", true, false},
                               {"sh020", "failed: http_500: server error", false, true},
                               {"sh030", "already published", false, false}};
    out = run.Frame();
    // The count covers shots dealt with, not successes: one published, one failed and one already
    // published make 3 of 3.
    EXPECT_EQ(out.publish_texts[0], c.done);
    EXPECT_EQ(out.publish_texts.at(2), "sh020: failed: http_500: server error");
    out = run.Click(out.publish_buttons.at("Close"));
    EXPECT_FALSE(run.state.publish_sent);
    EXPECT_FALSE(run.Frame().publish_open);
  }
}

TEST(NotesPublishModal, ARunningPublishReopensOnItsProgress) {
  LineRun run;
  // Nothing is left to publish and can_publish is false, so the running publish alone keeps
  // "Publish..." enabled as the way back to the progress.
  run.model.tracker = Connected(0);
  run.model.tracker.publishing = true;
  run.model.tracker.can_publish = false;
  run.model.tracker.done = 0;
  run.model.tracker.total = 1;
  NotesViewOutput out = run.Settle();
  run.Click(out.publish_n_rect);
  EXPECT_FALSE(run.Frame().publish_open) << "the count button is disabled with nothing to publish";
  out = run.Click(out.publish_rect);
  out = run.Frame();
  ASSERT_TRUE(out.publish_open) << "Publish... stays enabled while publishing";
  // A total of 1 gives the singular "shot".
  EXPECT_EQ(out.publish_texts[0], "Publishing: 0 of 1 shot");
  EXPECT_EQ(out.publish_buttons.count("Cancel"), 1u);
}

TEST(NotesPublishModal, TheGateDisablesPublishAndDryRunAndShowsTheError) {
  LineRun run;
  run.model.tracker = Connected(0);
  run.model.tracker.to_publish = 2;
  NotesViewOutput out = run.Settle();
  run.Click(out.publish_n_rect);
  // The gate closes after the click that opens the dialog, because the buttons inside are what is
  // tested here.
  run.model.tracker.can_publish = false;
  run.model.tracker.error = "the tracker refused the login";
  out = run.Frame();
  ASSERT_TRUE(out.publish_open);
  EXPECT_EQ(out.publish_texts.back(), "the tracker refused the login");
  // A click on a disabled button asks for nothing and leaves the dialog open, so the same output
  // still serves for the second button.
  EXPECT_FALSE(run.Click(out.publish_buttons.at("Publish")).publish);
  EXPECT_FALSE(run.Click(out.publish_buttons.at("Dry Run")).publish);
}

TEST(NotesTrackerLine, ANarrowWindowStartsANewLineForWhatDoesNotFit) {
  LineRun wide(1100), narrow(260);
  for (LineRun* r : {&wide, &narrow}) {
    r->model.tracker = Connected(3);
    r->model.tracker.show_finish = true;
  }
  const NotesViewOutput w = wide.Settle(), n = narrow.Settle();
  // Wide: one line.
  EXPECT_LE(std::abs(w.settings_rect.y0 - w.tracker_list_rect.y0), 6.0f);
  // Items on one line may start a few pixels apart, hence the tolerance; a new line would be much
  // further down.
  EXPECT_LE(std::abs(w.publish_rect.y0 - w.tracker_list_rect.y0), 4.0f);
  EXPECT_LE(std::abs(w.finish_review_rect.y0 - w.tracker_list_rect.y0), 4.0f);
  // Narrow: the chooser, the state pill and the buttons take lines of their own.
  EXPECT_GT(n.tracker_state_rect.y0, n.tracker_list_rect.y1 - 1);
  // Finish Review comes after the publish buttons, so it is pushed to a lower line when the width
  // runs out.
  EXPECT_GT(n.finish_review_rect.y0, n.publish_rect.y0);
  // 260 is the width of the narrow window, and wrapping must keep every item's right edge within
  // it.
  for (const SessionUiRect* r : {&n.tracker_list_rect, &n.tracker_state_rect, &n.publish_rect, &n.publish_n_rect,
                                 &n.finish_review_rect, &n.settings_rect})
    EXPECT_LE(r->x1, 260.0f) << "nothing runs past the window";
}

}  // namespace
