// Finish Review's tracker and live-session stages in headless frames, over a
// scripted tracker controller and a scripted session seat: publishing to
// published with its counts and Close Player, a failed run and Retry, the
// refused and empty runs, the wait for note-takers with its still-writing
// text and its end when they are done or gone, and the name stage.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/shell/finish_review_wiring.h"
#include "trackers/notes_tracker_side.h"
#include "ui_shell/headless_ui.h"

namespace {

using nlohmann::json;

// These are slots in ImGui's KeysDown array, not real key codes. Flow's constructor maps
// ImGuiKey_Enter and ImGuiKey_Escape to them, and Flow::Frame sets them for one frame at a time.
constexpr int kEnter = 300, kEscape = 301;

// Scripted tracker that installs itself for its own lifetime, so only one may exist at a time. A
// run never ends by itself: the test clears `going` and fills `totals`, and the next drawn frame
// has to notice.
struct Tracker final : NotesTrackerSide {
  bool name_needed = false, going = false;
  std::string reviewer;
  int runs = 0;
  bool last_all = true;
  // In order: rows to send, whether the run started, shots not linked, the tracker's name and the
  // reason for a refusal. By default two rows go out and one shot stays behind.
  TrackerRunStart start{2, true, 1, "Kitsu", ""};
  TrackerPublishTotals totals;
  int32_t done = 0, total = 0;
  bool Connected() const override { return true; }
  NotesTrackerModel Model() const override {
    NotesTrackerModel m;
    m.connected = true;
    m.publishing = going;
    m.done = done;
    m.total = total;
    return m;
  }
  // Stops being true once SetReviewerName has stored a non-empty name, which is what lets the flow
  // go on from the name stage to a run.
  bool ReviewerNameNeeded() const override { return name_needed && reviewer.empty(); }
  bool HasReviewerNameSetter() const override { return true; }
  void SetReviewerName(const std::string& name) override { reviewer = name; }
  // Refused and empty starts are counted too, so `runs` tells how often the flow asked. Only a
  // started run with rows makes Model() report publishing.
  TrackerRunStart StartFinishRun(bool all) override {
    ++runs;
    last_all = all;
    going = start.started && start.rows > 0;
    return start;
  }
  TrackerPublishTotals RunTotals() const override { return totals; }
  Tracker() { InstallNotesTracker(this); }
  ~Tracker() override { InstallNotesTracker(nullptr); }
};

// Scripted session seat. Erasing an id from `present` is how a test makes someone leave: both
// NoteTakersInRoom and IsOtherSeat read that set, so the two answers cannot disagree.
struct Seat final : ReviewSessionSide {
  std::vector<std::string> takers;
  std::set<std::string> present;
  std::map<std::string, std::string> names, items;
  std::vector<std::pair<std::string, int32_t>> sent;
  // Keeps the order of `takers`, which the tests rely on when they compare the list of people
  // being waited for.
  std::vector<std::string> NoteTakersInRoom() const override {
    std::vector<std::string> in;
    for (const std::string& t : takers)
      if (present.count(t)) in.push_back(t);
    return in;
  }
  bool IsOtherSeat(const std::string& id) const override { return present.count(id) > 0; }
  std::string SeatName(const std::string& id) const override { return names.count(id) ? names.at(id) : ""; }
  std::string LastItemOf(const std::string& id) const override { return items.count(id) ? items.at(id) : ""; }
  bool ReviewDecisionsActive() override { return true; }
  void SendReviewFinish(const std::string& phase, int32_t round) override { sent.emplace_back(phase, round); }
  Seat() { InstallReviewSession(this); }
  ~Seat() override { InstallReviewSession(nullptr); }
};

// Owns everything one test needs. The destructor body runs before any member is destroyed, so the
// closer and the event sink, which capture `this`, are removed while `closes` and `events` still
// exist; seat and tracker then uninstall themselves, and the ImGui side goes last because it is
// declared first.
struct Flow {
  uitest::HeadlessUi ui{ImVec2(1200, 800)};
  Tracker tracker;
  Seat seat;
  int closes = 0;
  std::vector<json> events;
  Flow() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    SetFinishReviewCloser([this] { ++closes; });
    SetFinishReviewEventSink([this](const std::string& line) { events.push_back(json::parse(line)); });
    // The flow and the wait are globals shared by all tests here; without this reset a stage or
    // round number would leak from one test into the next, and the checks for round 1 would fail.
    g_finish_review = FinishReviewFlow{};
    g_review_finish = ReviewFinish::Wait{};
  }
  ~Flow() {
    SetFinishReviewCloser(nullptr);
    SetFinishReviewEventSink(nullptr);
    g_finish_review = FinishReviewFlow{};
    g_review_finish = ReviewFinish::Wait{};
  }
  // Draws one frame with exactly the given input. Mouse and keys are rewritten each time, so a
  // plain Frame() afterwards is also the release of whatever was held. The default pointer
  // position lies off the screen and hovers nothing.
  json Frame(ImVec2 mouse = ImVec2(-100, -100), bool down = false, int key = -1) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.KeysDown[kEnter] = key == kEnter;
    io.KeysDown[kEscape] = key == kEscape;
    ImGui::NewFrame();
    DrawFinishReview(nullptr);
    ImGui::Render();
    return FinishReviewStatusJson();
  }
  // Several frames, because an ImGui window may need more than one to appear and reach its final
  // size; button rectangles read earlier could still move.
  json Settle() {
    json st;
    for (int i = 0; i < 3; ++i) st = Frame();
    return st;
  }
  std::string Stage() const { return FinishReviewStageName(g_finish_review.stage); }
  // Presses a button of the window by its label, as the pointer would.
  json Press(const std::string& label) {
    const json st = Settle();
    const json r = st["window"].is_object() ? st["window"]["buttons"].value(label, json()) : json();
    // EXPECT with an early return instead of ASSERT, since gtest's ASSERT macros return void and
    // cannot be used in a function that returns json.
    EXPECT_TRUE(r.is_array()) << label << " in " << st.dump();
    if (!r.is_array()) return st;
    // Centre of the button's rectangle: {100, 50, 180, 70} would give (140, 60). The three frames
    // that follow hover, press and release there, as an ImGui button normally fires on release.
    const ImVec2 at((r[0].get<float>() + r[2].get<float>()) / 2, (r[1].get<float>() + r[3].get<float>()) / 2);
    Frame(at);
    Frame(at, true);
    return Frame(at);
  }
  // The characters are only queued here; the frame drawn afterwards hands them to the text field
  // that has the focus. A test must therefore have drawn the window before it types.
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
    Frame();
  }
};

TEST(FinishReviewPublishing, ProgressThenPublishedCountsEventAndClosePlayer) {
  Flow f;
  FinishReviewAsk(0);
  EXPECT_EQ(f.Stage(), "publishing");
  EXPECT_EQ(f.tracker.runs, 1);
  EXPECT_FALSE(f.tracker.last_all) << "a finish publishes what has something to send";
  ASSERT_EQ(f.seat.sent.size(), 1u);
  EXPECT_EQ(f.seat.sent[0], std::make_pair(std::string("finished"), 1)) << "round 1 without a wait";
  // Progress comes from Model(), which is read again while drawing, so changing these fields is
  // enough to change the text.
  f.tracker.done = 1;
  f.tracker.total = 3;
  json st = f.Settle();
  EXPECT_EQ(st["window"]["text"], "Publishing: 1 of 3 shots");
  EXPECT_TRUE(f.events.empty()) << "nothing is reported while the run goes";
  FinishReviewAsk(0);
  EXPECT_EQ(f.tracker.runs, 1) << "asking again while publishing changes nothing";
  // The run ends: 3 published, one of them a status alone.
  f.tracker.going = false;
  // Notes are the published shots less those that sent a status alone, 3 - 1 = 2, while all 3
  // count as statuses. The one unlinked shot comes from `start`, not from the totals.
  f.tracker.totals.published = 3;
  f.tracker.totals.status_only = 1;
  st = f.Settle();
  EXPECT_EQ(f.Stage(), "published");
  EXPECT_EQ(st["window"]["text"], "Review published: 2 notes, 3 statuses \xC2\xB7 1 shot not linked to Kitsu was not sent");
  for (const char* b : {"Close Player", "Keep Working", "Export as PDF", "Export as CSV", "Export as HTML"})
    EXPECT_TRUE(st["window"]["buttons"].contains(b)) << b;
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0], (json{{"event", "review-finished"}, {"published", true}, {"notes", 2}, {"statuses", 3},
                               {"not_linked", 1}}));
  f.Press("Close Player");
  EXPECT_EQ(f.closes, 1);
  EXPECT_EQ(f.Stage(), "idle");
  EXPECT_EQ(f.events.size(), 1u) << "reported once";
}

TEST(FinishReviewPublishing, EveryShotLinkedShowsNoExportButtonsAndEnterCloses) {
  Flow f;
  // With no shot left out, the "not linked" part of the text and the export buttons both
  // disappear.
  f.tracker.start.unlinked = 0;
  FinishReviewAsk(0);
  f.tracker.going = false;
  f.tracker.totals.published = 1;
  const json st = f.Settle();
  EXPECT_EQ(st["window"]["text"], "Review published: 1 note, 1 status");
  EXPECT_FALSE(st["window"]["buttons"].contains("Export as PDF"));
  f.Frame(ImVec2(-100, -100), false, kEnter);
  EXPECT_EQ(f.closes, 1);
}

TEST(FinishReviewPublishing, AFailedRunRetriesAndARefusedOrEmptyRunEndsAtOnce) {
  Flow f;
  FinishReviewAsk(0);
  f.tracker.going = false;
  f.tracker.totals.published = 4;
  // One entry per failed shot, with its reason. The message takes the number and the reason from
  // here and "The 4 others" from `published`.
  f.tracker.totals.failed = {{0, "timeout"}};
  json st = f.Settle();
  EXPECT_EQ(f.Stage(), "failed");
  EXPECT_EQ(g_finish_review.message, "Not published: 1 shot failed (timeout). The 4 others went.");
  EXPECT_EQ(st["window"]["text"], "Not published: 1 shot failed (timeout). The 4 others went. Review not saved.");
  EXPECT_TRUE(f.events.empty()) << "a failed run reports nothing yet";
  f.Press("Retry");
  EXPECT_EQ(f.Stage(), "publishing");
  EXPECT_EQ(f.tracker.runs, 2);
  EXPECT_TRUE(g_finish_review.message.empty());
  f.tracker.going = false;
  // The totals must be cleared by hand: the old failure would otherwise still be there when the
  // second run ends and would send the flow back to the failed stage.
  f.tracker.totals = TrackerPublishTotals{};
  f.tracker.totals.published = 5;
  f.Settle();
  EXPECT_EQ(f.Stage(), "published");
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0]["statuses"], 5);
  f.Press("Keep Working");
  EXPECT_EQ(f.Stage(), "idle");
  EXPECT_EQ(f.closes, 0);

  // A start the tracker refuses, with and without its reason.
  for (const char* reason : {"", "no task for SH010"}) {
    // Rows to send but no start means a refusal. The empty run further down also has `started`
    // false, and only its zero rows make it count as published.
    f.tracker.start = {2, false, 0, "Kitsu", reason};
    FinishReviewAsk(0);
    EXPECT_EQ(f.Stage(), "failed") << reason;
    EXPECT_EQ(g_finish_review.message, std::string("Nothing was published: ") +
                                           (*reason ? reason : "the tracker refused"));
    // Returns to idle, so that the next request starts a fresh finish instead of meeting the
    // failed stage.
    f.Press("Keep Working");
  }
  // Nothing to send: published at once with zero counts.
  f.tracker.start = {0, false, 3, "Kitsu", ""};
  FinishReviewAsk(0);
  EXPECT_EQ(f.Stage(), "published");
  EXPECT_EQ(g_finish_review.unlinked_shots, 3);
  f.Settle();
  // The scripted totals still say 5 published from the retried run, so a zero here shows that an
  // empty run does not take its counts from RunTotals.
  EXPECT_EQ(f.events.back()["notes"], 0);
}

TEST(FinishReviewWaiting, StillWritingUntilEveryNoteTakerIsDoneOrGone) {
  Flow f;
  // Three cases in one list: "a" has a name and an item, "b" is present without either and so
  // reads "A note-taker", and "c" is not in the room.
  f.seat.takers = {"a", "b", "c"};
  f.seat.present = {"a", "b"};
  f.seat.names = {{"a", "Ana"}};
  f.seat.items = {{"a", "SH010"}};
  FinishReviewAsk(0);
  EXPECT_EQ(f.Stage(), "waiting_notes");
  EXPECT_EQ(g_review_finish.round, 1);
  EXPECT_EQ(g_review_finish.takers, (std::vector<std::string>{"a", "b"})) << "only those present are asked";
  ASSERT_EQ(f.seat.sent.size(), 1u);
  EXPECT_EQ(f.seat.sent[0], std::make_pair(std::string("ending"), 1));
  json st = f.Settle();
  EXPECT_EQ(st["window"]["text"], "Ana is still writing (SH010). A note-taker is still writing.");
  for (const char* b : {"Wait", "Publish Anyway", "Back to Review"}) EXPECT_TRUE(st["window"]["buttons"].contains(b)) << b;
  // The round must match the current wait, so a late answer to an earlier request cannot end this
  // one. MarkDone returns true only when it changes something.
  EXPECT_FALSE(ReviewFinish::MarkDone(g_review_finish, "a", 2)) << "a Done of another round";
  EXPECT_TRUE(ReviewFinish::MarkDone(g_review_finish, "a", 1));
  EXPECT_FALSE(ReviewFinish::MarkDone(g_review_finish, "a", 1)) << "a repeated Done";
  st = f.Settle();
  EXPECT_EQ(st["window"]["text"], "A note-taker is still writing.");
  // Wait hides the window; asking to finish again shows it.
  f.Press("Wait");
  st = f.Settle();
  EXPECT_TRUE(st["window"].is_null());
  EXPECT_EQ(f.Stage(), "waiting_notes");
  FinishReviewAsk(0);
  st = f.Settle();
  EXPECT_TRUE(st["window"].is_object());
  // The last one leaves the session: the finish goes on by itself.
  f.seat.present.erase("b");
  f.Settle();
  EXPECT_EQ(f.Stage(), "publishing");
  EXPECT_EQ(f.tracker.runs, 1);
  EXPECT_FALSE(g_review_finish.waiting);
  EXPECT_EQ(f.seat.sent.back(), std::make_pair(std::string("finished"), 1));
}

TEST(FinishReviewWaiting, BackToReviewResumesAndPublishAnywayGoesOn) {
  Flow f;
  f.seat.takers = {"a"};
  f.seat.present = {"a"};
  FinishReviewAsk(0);
  f.Press("Back to Review");
  EXPECT_EQ(f.Stage(), "idle");
  EXPECT_EQ(f.seat.sent.back(), std::make_pair(std::string("resumed"), 1));
  EXPECT_FALSE(g_review_finish.waiting);
  FinishReviewAsk(0);
  // Each wait takes a new round, even after one that was called off, and the later "finished"
  // message carries the same number as its "ending".
  EXPECT_EQ(g_review_finish.round, 2);
  EXPECT_EQ(f.seat.sent.back(), std::make_pair(std::string("ending"), 2));
  f.Press("Publish Anyway");
  EXPECT_EQ(f.Stage(), "publishing");
  EXPECT_EQ(f.seat.sent.back(), std::make_pair(std::string("finished"), 2));
}

TEST(FinishReviewName, ContinueNeedsANameAndHandsItToTheTracker) {
  Flow f;
  f.tracker.name_needed = true;
  f.seat.takers = {"a"};
  f.seat.present = {"a"};
  FinishReviewAsk(0);
  EXPECT_EQ(f.Stage(), "waiting_notes");
  f.Press("Publish Anyway");
  EXPECT_EQ(f.Stage(), "ask_name") << "past the wait the tracker wants a name";
  json st = f.Settle();
  EXPECT_EQ(st["window"]["text"], "Your name for these notes:");
  // Blanks only: Continue stays disabled and Enter does nothing.
  f.Type("   ");
  // Press finds the button's rectangle, so a disabled Continue is still listed in the status; the
  // click simply has no effect.
  f.Press("Continue");
  f.Frame(ImVec2(-100, -100), false, kEnter);
  // Releases Enter, so that the next time it is pressed counts as a new key press.
  f.Frame();
  EXPECT_EQ(f.Stage(), "ask_name");
  EXPECT_EQ(f.tracker.runs, 0);
  // Cancel leaves, and tells the session the review resumes.
  f.Press("Cancel");
  EXPECT_EQ(f.Stage(), "idle");
  EXPECT_EQ(f.seat.sent.back().first, "resumed");
  // Again, without note-takers, with a name typed and Enter.
  f.seat.present.clear();
  FinishReviewAsk(0);
  EXPECT_EQ(f.Stage(), "ask_name");
  f.Settle();
  // The blanks around the name are trimmed before it reaches the tracker, while the one inside
  // stays.
  f.Type("  Ana Lima ");
  f.Frame(ImVec2(-100, -100), false, kEnter);
  f.Frame();
  EXPECT_EQ(f.tracker.reviewer, "Ana Lima");
  EXPECT_EQ(f.Stage(), "publishing");
  EXPECT_EQ(f.tracker.runs, 1);
}

}  // namespace
