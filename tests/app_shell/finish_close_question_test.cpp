// The question asked at a close with unpublished notes or dictated drafts,
// its answers with the mouse, Enter and Escape, the close after a publish
// run over a scripted tracker side, and the reminder texts of a next start.
#include <gtest/gtest.h>

#include "app/shell/finish_close_question.h"
#include "app/shell/finish_review_wiring.h"
#include "trackers/notes_tracker_side.h"
#include "ui_shell/headless_ui.h"

namespace {

TEST(FinishCloseTexts, CountsNamesAndWhetherToAsk) {
  EXPECT_EQ(FinishCloseQuestionText(3), "This review has 3 unpublished notes or statuses.");
  EXPECT_EQ(FinishCloseQuestionText(1), "This review has 1 unpublished note or status.");
  EXPECT_EQ(FinishCloseQuestionText(0), "This review has 0 unpublished notes or statuses.");
  EXPECT_EQ(FinishCloseDraftsText(1), "1 dictated draft not validated.");
  EXPECT_EQ(FinishCloseDraftsText(2), "2 dictated drafts not validated.");
  // The name is the last path part after a slash or backslash, without its last extension: a.b.vpl
  // gives a.b. A leading dot does not start an extension, so .hidden stays whole, and an empty
  // path leaves the name out of the sentence.
  const struct {
    FinishCloseUnpublished record;
    const char* text;
  } reminders[] = {
      {{3, "/r/cut.vpl"}, "Unpublished review: 3 notes or statuses of cut were not sent."},
      {{1, "C:\\work\\dailies.vpl"}, "Unpublished review: 1 note or status of dailies was not sent."},
      {{2, "/r/.hidden"}, "Unpublished review: 2 notes or statuses of .hidden were not sent."},
      {{2, "/r/a.b.vpl"}, "Unpublished review: 2 notes or statuses of a.b were not sent."},
      {{4, ""}, "Unpublished review: 4 notes or statuses were not sent."},
  };
  for (const auto& r : reminders) EXPECT_EQ(FinishCloseReminderText(r.record), r.text) << r.record.playlist;
  // The columns are unpublished notes, drafts, and the two counts already answered for. Equal
  // pairs stay quiet, as with 3 and 1 answered by 3 and 1. A difference in either count asks
  // again, as with one draft against none answered.
  const struct {
    std::int32_t n;
    std::int64_t d;
    std::int32_t answered;
    std::int64_t answered_d;
    bool ask;
  } asks[] = {
      {0, 0, 0, 0, false}, {3, 0, 0, 0, true},  {3, 1, 3, 1, false}, {3, 1, 3, 0, true},
      {4, 1, 3, 1, true},  {0, 2, 0, 0, true},  {0, 2, 0, 2, false},
  };
  for (const auto& a : asks)
    EXPECT_EQ(FinishCloseMustAsk(a.n, a.d, a.answered, a.answered_d), a.ask) << a.n << " " << a.d << " " << a.answered;
}

// Runs frames of the question; `input` sets each frame's keys and mouse.
struct Question {
  uitest::HeadlessUi ui{ImVec2(1000, 700)};
  // Filled by the draw call with the rectangle of each button by its label, which lets a test
  // click without knowing the layout.
  std::map<std::string, FinishCloseRect> buttons;
  Question() {
    ImGuiIO& io = ImGui::GetIO();
    // KeyMap ties an ImGui key to a slot of KeysDown, so setting slot 300, 301 or 302 acts as
    // Enter, Escape or keypad Enter.
    io.KeyMap[ImGuiKey_Enter] = 300;
    io.KeyMap[ImGuiKey_Escape] = 301;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 302;
  }
  FinishCloseChoice Frame(std::int32_t n, std::int64_t d, const std::function<void(ImGuiIO&)>& input) {
    ImGuiIO& io = ImGui::GetIO();
    // Keys and button are let go before input runs, so a press lasts just for the frames in which
    // input sets it again. The mouse position is left as it was.
    io.KeysDown[300] = io.KeysDown[301] = io.KeysDown[302] = false;
    io.MouseDown[0] = false;
    input(io);
    ImGui::NewFrame();
    const FinishCloseChoice c = DrawFinishCloseQuestion(n, d, buttons);
    ImGui::Render();
    return c;
  }
  FinishCloseChoice Run(std::int32_t n, std::int64_t d, const std::function<void(int, ImGuiIO&)>& input) {
    FinishCloseChoice got = kCloseNoChoice;
    // Stops at the first choice and gives up after eight frames, returning kCloseNoChoice, so a
    // question that ignores its input cannot hang the test.
    for (int f = 0; f < 8 && got == kCloseNoChoice; ++f) got = Frame(n, d, [&](ImGuiIO& io) { input(f, io); });
    return got;
  }
};

TEST(FinishCloseQuestionView, ThreeButtonsEnterAndEscape) {
  // The key is down in frame 3 alone. The frames before it give the question time to open, and the
  // frame after it counts as the release.
  const auto key = [](int k) { return [k](int f, ImGuiIO& io) { io.KeysDown[k] = f == 3; }; };
  EXPECT_EQ(Question().Run(3, 1, key(300)), kClosePublish) << "Enter publishes";
  EXPECT_EQ(Question().Run(3, 0, key(302)), kClosePublish) << "so does the keypad's";
  EXPECT_EQ(Question().Run(3, 1, key(301)), kCloseCancel) << "Escape cancels";
  {
    Question q;
    // A first question is drawn just to learn where the buttons are. The clicks go to a fresh
    // question of the same window size, so the rectangles still fit.
    for (int f = 0; f < 3; ++f) q.Frame(3, 1, [](ImGuiIO&) {});
    ASSERT_EQ(q.buttons.size(), 3u);
    for (const char* label : {"Publish and Close", "Close Without Publishing", "Cancel"}) {
      ASSERT_TRUE(q.buttons.count(label)) << label;
      const FinishCloseRect r = q.buttons[label];
      const ImVec2 at((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
      Question c;
      const FinishCloseChoice got = c.Run(3, 1, [at](int f, ImGuiIO& io) {
        io.MousePos = at;
        // The mouse rests on the button from frame 0, goes down in frame 4 and up in frame 5,
        // since an ImGui button normally reacts on the release. This fits within the eight frames
        // of Run.
        io.MouseDown[0] = f == 4;
      });
      const FinishCloseChoice want = std::string(label) == "Cancel"                     ? kCloseCancel
                                     : std::string(label) == "Close Without Publishing" ? kCloseWithout
                                                                                        : kClosePublish;
      EXPECT_EQ(got, want) << label;
    }
  }
  // Only drafts: no publishing offered, and Enter does nothing.
  Question only;
  // No choice after eight frames shows that Enter was ignored, not merely late.
  EXPECT_EQ(only.Run(0, 2, key(300)), kCloseNoChoice);
  EXPECT_EQ(only.buttons.count("Publish and Close"), 0u);
  EXPECT_EQ(only.buttons.count("Close Without Publishing"), 1u);
}

// A tracker side the test drives: connected, with pending publications and
// a run that goes on until the test ends it.
struct ScriptedTracker final : NotesTrackerSide {
  // The count a close would ask about. Tests change it to play notes being published or added.
  std::int32_t pending = 3;
  int runs = 0;
  bool Connected() const override { return true; }
  NotesTrackerModel Model() const override {
    NotesTrackerModel m;
    m.connected = true;
    // Stays true from the first started run on, so the model never reports an end; the tests end a
    // run by setting the stage of g_finish_review themselves.
    m.publishing = runs > 0;
    return m;
  }
  std::int32_t PublishPendingAtClose() const override { return pending; }
  TrackerRunStart StartFinishRun(bool) override {
    ++runs;
    return {1, true, 0, "Kitsu", ""};
  }
  // The object installs itself by raw pointer and takes itself out again when destroyed. Both
  // tests declare it before FlowRun, so it outlives the frames that use it.
  ScriptedTracker() { InstallNotesTracker(this); }
  ~ScriptedTracker() override { InstallNotesTracker(nullptr); }
};

struct FlowRun {
  uitest::HeadlessUi ui{ImVec2(1000, 700)};
  int closes = 0;
  // The close state is global, so it is reset here; counts answered for in an earlier test would
  // otherwise keep FinishCloseAsks quiet. The closer just counts, which lets a test see a close
  // without ending the program.
  FlowRun() {
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 300;
    SetFinishReviewCloser([this] { ++closes; });
    g_finish_review = FinishReviewFlow{};
    g_finish_close_asking = 0;
    g_finish_close_drafts = 0;
    g_finish_close_answered_for = 0;
    g_finish_close_drafts_answered = 0;
    g_finish_close_after_run = false;
  }
  ~FlowRun() {
    // The closer captures this object, so it must be removed before the object is gone.
    SetFinishReviewCloser(nullptr);
    g_finish_review = FinishReviewFlow{};
    g_finish_close_asking = 0;
    g_finish_close_drafts = 0;
  }
  // One frame of the real finish window with Enter up or down. A key press needs a frame with true
  // followed by one with false.
  void Frame(bool enter) {
    ImGui::GetIO().KeysDown[300] = enter;
    ImGui::NewFrame();
    DrawFinishReview(nullptr);
    ImGui::Render();
  }
};

// Walks one close through its stages: question, running publish, failed run, successful run. The
// stage is set by hand where a real run would report its end, and the close counter must stay at 0
// until the last step.
TEST(FinishCloseFlow, PublishAndCloseClosesOnlyAfterASuccessfulRun) {
  ScriptedTracker tracker;
  FlowRun run;
  ASSERT_TRUE(FinishCloseAsks()) << "three unpublished notes ask";
  EXPECT_EQ(g_finish_close_asking, 3);
  for (int f = 0; f < 3; ++f) run.Frame(false);
  EXPECT_TRUE(g_finish_close_open);
  run.Frame(true);
  run.Frame(false);
  EXPECT_FALSE(g_finish_close_open);
  EXPECT_EQ(tracker.runs, 1) << "the publish run started";
  EXPECT_EQ(g_finish_review.stage, kFinishPublishing);
  EXPECT_TRUE(g_finish_close_after_run);
  EXPECT_EQ(run.closes, 0) << "not before the run ends";
  // A failed run stays open for Retry.
  g_finish_review.stage = kFinishFailed;
  // Several frames are drawn, so a close that came late after the failure would be caught too.
  for (int f = 0; f < 3; ++f) run.Frame(false);
  EXPECT_EQ(run.closes, 0);
  // Published with every shot linked: the player closes, and the next close
  // with nothing new pending does not ask again.
  g_finish_review.stage = kFinishPublished;
  g_finish_review.unlinked_shots = 0;
  // Nothing is pending after the publish, which is why the final FinishCloseAsks is expected to be
  // false.
  tracker.pending = 0;
  run.Frame(false);
  EXPECT_EQ(run.closes, 1);
  EXPECT_EQ(g_finish_review.stage, kFinishIdle);
  EXPECT_FALSE(FinishCloseAsks());
}

TEST(FinishCloseFlow, UnlinkedShotsKeepTheWindowAndCloseWithoutPublishingRemembers) {
  ScriptedTracker tracker;
  {
    // The inner block ends the first run before the second starts, so the globals are reset in
    // between while the same tracker stays installed.
    FlowRun run;
    ASSERT_TRUE(FinishCloseAsks());
    for (int f = 0; f < 2; ++f) run.Frame(false);
    run.Frame(true);
    g_finish_review.stage = kFinishPublished;
    g_finish_review.unlinked_shots = 2;
    run.Frame(false);
    EXPECT_EQ(run.closes, 0) << "the export offer for the unlinked shots stays";
    // Dropping the flag matters as much as not closing now: a flag left set could close the player
    // in a later frame, while the offer is still on screen.
    EXPECT_FALSE(g_finish_close_after_run);
  }
  FlowRun run;
  tracker.pending = 3;
  ASSERT_TRUE(FinishCloseAsks());
  for (int f = 0; f < 3; ++f) run.Frame(false);
  // The rectangle comes from the frames drawn just above. The check after it guards against a
  // missing label, for which the map would hand back a new entry and the click would land nowhere
  // useful.
  const FinishCloseRect r = g_finish_close_buttons["Close Without Publishing"];
  ASSERT_GT(r.x1, r.x0);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  // Three frames make one click: the mouse hovers, then presses, then releases.
  run.Frame(false);
  io.MouseDown[0] = true;
  run.Frame(false);
  io.MouseDown[0] = false;
  run.Frame(false);
  EXPECT_EQ(run.closes, 1);
  EXPECT_EQ(g_unpublished_review.count, 3) << "the next start reminds of it";
  // Closing without publishing stores the count it was answered for. With 3 pending the question
  // stays away; at 4 the counts differ and it returns.
  EXPECT_EQ(g_finish_close_answered_for, 3);
  EXPECT_FALSE(FinishCloseAsks()) << "the same counts do not ask twice";
  tracker.pending = 4;
  EXPECT_TRUE(FinishCloseAsks()) << "a new unpublished note asks again";
  // FlowRun does not reset this record, so it is emptied here and no reminder carries over into
  // other tests.
  g_unpublished_review = FinishCloseUnpublished{};
}

}  // namespace
