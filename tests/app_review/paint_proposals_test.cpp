// Drawing proposals between seats of a live session, played by the fake
// seat: filing, holding, paced refusals, the guest's removal of refused
// strokes, forged senders, keeping or removing, and the paint rule.
#include <gtest/gtest.h>

#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_proposals.h"
#include "app/review/paint_selection.h"
#include "fake_session_seat.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

namespace {

const char* kPath = "/m/shot_v001.mov";

// The tests use y as the stroke's identity: a proposal is delivered with its own y, and the
// strokes left on the frame are recognised by it.
json StrokeJson(float y, int points = 1) {
  json pts = json::array();
  for (int i = 0; i < points; ++i) pts.push_back({{"x", 0.0001 * i}, {"y", y}, {"w", 1.0}});
  return json{{"points", pts}, {"color", {0.0, 1.0, 0.0, 1.0}}, {"size", 4.0}, {"type", 0}};
}

// Parsing the same JSON that a message carries gives a local stroke the same fields as a delivered
// one.
AnnotationStroke StrokeOf(float y, int points = 1) {
  AnnotationStroke s;
  from_json(StrokeJson(y, points), s);
  return s;
}

json ProposalMsg(std::int64_t seq, float y, const std::string& sender = "guest", int frame = 7,
                 const std::string& path = kPath, int points = 1) {
  // The fifth argument is the sender's own claim to be the host. It is separate from the host flag
  // passed to Deliver, which describes the connection, and the forgery test sets the two against
  // each other.
  json m = PaintProposal::TargetJson("paint_proposal", "s1", sender, 1.0, false, 0, frame, path,
                                     path.substr(path.rfind('/') + 1));
  m["strokes"] = json::array({StrokeJson(y, points)});
  m["seq"] = seq;
  return m;
}

struct Proposals : ::testing::Test {
  FakeSessionSeat seat;
  double now = 100.0;
  PaintBusyFacts busy;

  void SetUp() override {
    g_playlist.clear();
    PlaylistItem row;
    row.path = kPath;
    row.is_video = true;
    // Valid frames on this row are 0 to 49, so frame 50 is the first one refused.
    row.duration_frames = 50;
    g_playlist.push_back(row);
    g_current_playlist_idx = 0;
    g_paint_proposals = PaintProposalState();
    g_paint_rule = PaintRule::State();
    // The clock and the busy source read fixture members through this, so a test can move time or
    // start a drag by assigning to now or busy. TearDown removes them before those members go
    // away.
    InstallPaintProposalClock([this] { return now; });
    InstallPaintBusySource([this] { return busy; });
    seat.Host();  // the host drives
  }
  void TearDown() override {
    InstallPaintProposalClock(nullptr);
    InstallPaintBusySource(nullptr);
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_paint_proposals = PaintProposalState();
    g_paint_rule = PaintRule::State();
  }
  // One UI frame of the player: the inbox, then the held work.
  std::vector<SessionInboxMessage> Frame() {
    auto rest = PumpSessionInbox();
    ApplyWaitingPaintProposals();
    return rest;
  }
  // Indexing adds an empty entry when the frame has none. Tests that need to prove a frame was
  // never touched look at annotations directly instead of calling this.
  FrameAnnotation& Drawn(int frame = 7) { return g_playlist[0].annotations[frame]; }
};

}  // namespace

TEST_F(Proposals, TenAtOnceFileEightAndTheGuestTakesBackTheOtherTwo) {
  // All ten arrive at the same clock time, so nothing refills in between: the guest's full
  // allowance of eight is spent and numbers 9 and 10 are refused.
  for (int i = 1; i <= 10; ++i) seat.Deliver(ProposalMsg(i, 0.05f * float(i)), "guest", false);
  Frame();
  ASSERT_EQ(Drawn().strokes.size(), 8u);
  for (const AnnotationStroke& s : Drawn().strokes) {
    EXPECT_TRUE(s.proposed);
    EXPECT_EQ(s.author.name, "Guest") << "signed as the sending seat";
    EXPECT_EQ(s.author.rgb, 0x00ff00);
  }
  EXPECT_EQ(Drawn().undo_stack.size(), 8u) << "one undo step per filed proposal";
  auto refusals = seat.SentOfType("paint_refusal");
  ASSERT_EQ(refusals.size(), 1u) << "the ninth is answered at once";
  EXPECT_EQ(refusals[0]["seqs"], json::array({9}));
  EXPECT_EQ(refusals[0]["reason"], "rate");
  EXPECT_EQ(refusals[0]["target_id"], "guest");
  EXPECT_EQ(refusals[0]["sender_id"], "host");

  // Refusals to one seat go out at least a second apart. Number 9 was answered at 100.0, so number
  // 10 is still held at 100.5 and goes out at 101.0.
  now += 0.5;
  Frame();
  EXPECT_EQ(seat.SentOfType("paint_refusal").size(), 1u) << "a second has not passed";
  now += 0.5;
  Frame();
  refusals = seat.SentOfType("paint_refusal");
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_EQ(refusals[1]["seqs"], json::array({10}));
  const json st = PaintProposalStatusJsonAt(0);
  EXPECT_EQ(st["received"], 10);
  EXPECT_EQ(st["applied"], 8);
  EXPECT_EQ(st["refused"], 2);
  EXPECT_EQ(st["refusals"]["sent"], 2);
  EXPECT_EQ(st["refusals"]["said"], 2);
  EXPECT_EQ(st["seats"], 1);
  EXPECT_EQ(st["budget_seats"], 1);

  // The guest's side: its ten strokes on screen, ten in the sent log.
  g_paint_proposals = PaintProposalState();
  // The id is set by hand because a frame that sees a different session id starts the per-session
  // state afresh. With it already at "s1", the next Frame carries on with the log filled in below.
  g_paint_proposals.session_id = "s1";
  g_playlist[0].annotations.clear();
  seat.Guest();
  for (int i = 1; i <= 10; ++i) {
    AnnotationStroke s = StrokeOf(0.05f * float(i));
    s.proposed = true;
    Drawn().strokes.push_back(s);
    PaintProposal::SentProposal sent;
    // Numbering in a fresh state starts at 1, so the ten log entries line up with the host's
    // numbers and the refusals for 9 and 10 find the right strokes.
    sent.seq = NextPaintProposalSeq();
    sent.target = {"guest", false, 0, 7, kPath, "shot_v001.mov"};
    sent.stroke = s;
    LogSentPaintProposal(sent);
  }
  EXPECT_EQ(g_paint_proposals.sent_log.entries.size(), 10u);
  // The messages the host really sent above are played back as the guest's input, so both ends are
  // tested against the same wire form.
  for (const json& r : refusals) seat.Deliver(r, "host", true);
  Frame();
  ASSERT_EQ(Drawn().strokes.size(), 8u);
  // What remains is 0.05 to 0.40, the first eight in their old order. The strokes at 0.45 and
  // 0.50, numbers 9 and 10, are gone.
  for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(Drawn().strokes[i].points[0].y, 0.05f * float(i + 1));
  EXPECT_TRUE(Drawn().undo_stack.empty()) << "a removal pushes no undo step";
  EXPECT_EQ(CurrentMediaNotice(1e9), "Too many drawings at once, try again");
  const json gs = PaintProposalStatusJsonAt(0);
  EXPECT_EQ(gs["sent"], 10);
  EXPECT_EQ(gs["refusals"]["heard"], 2);
  EXPECT_EQ(gs["refusals"]["named"], 2);
  EXPECT_EQ(gs["refusals"]["removed"], 2);
  EXPECT_EQ(gs["refusals"]["kept"], 8);
  EXPECT_EQ(gs["refusals"]["shown"], "Too many drawings at once, try again");
  EXPECT_EQ(gs["refusals"]["last_heard"], "rate");

  // Heard again: the numbers are no longer logged, nothing more goes.
  seat.Deliver(refusals[0], "host", true);
  Frame();
  EXPECT_EQ(Drawn().strokes.size(), 8u);
  EXPECT_EQ(PaintProposalStatusJsonAt(0)["refusals"]["named"], 2);
}

TEST_F(Proposals, HeldDuringASelectionDragFiledAfterOrDroppedWhenTheBatonMoves) {
  busy.select_drag = true;
  seat.Deliver(ProposalMsg(1, 0.1f), "guest", false);
  json decision = PaintProposal::TargetJson("paint_decision", "s1", "guest", 1.0, false, 0, 7, kPath, "");
  decision["keep"] = true;
  Frame();
  // Read without Drawn(), which would itself create the entry and make this check fail.
  EXPECT_TRUE(g_playlist[0].annotations.empty());
  EXPECT_EQ(PaintProposalStatusJsonAt(0)["waiting"], 1);
  busy.select_drag = false;
  Frame();
  ASSERT_EQ(Drawn().strokes.size(), 1u);
  EXPECT_TRUE(Drawn().strokes[0].proposed);

  // A decision from the host's own connection while the sync lock is off.
  seat.people.push_back({"h2", "Second host", {0, 0, 1, 1}, false});
  decision["sender_id"] = "h2";
  decision["is_host"] = true;
  // With the sync lock off the driver is treated as busy, even though no drag is running: the
  // decision waits and is applied in the first frame after the lock returns.
  seat.facts.sync_lock = false;
  seat.Deliver(decision, "h2", true);
  Frame();
  EXPECT_TRUE(Drawn().strokes[0].proposed) << "held while busy";
  seat.facts.sync_lock = true;
  Frame();
  EXPECT_FALSE(Drawn().strokes[0].proposed) << "kept once free";
  EXPECT_EQ(PaintProposalStatusJsonAt(0)["decisions"]["applied"], 1);

  // The baton goes to the guest before the drag ends.
  busy.select_drag = true;
  seat.Deliver(ProposalMsg(2, 0.2f), "guest", false);
  Frame();
  // The people are the host, the guest and the second host, in that order. Moving the driver flag
  // to the guest and dropping the last entry leaves this seat a host that no longer drives.
  seat.people[0].driver = false;
  seat.people[1].driver = true;
  seat.people.pop_back();
  busy.select_drag = false;
  Frame();
  EXPECT_EQ(Drawn().strokes.size(), 1u);
  const json st = PaintProposalStatusJsonAt(0);
  // The proposal was held while this seat was the driver. Once it is not, filing it here would
  // change a frame that another seat now decides, so it is dropped and leaves the earlier stroke
  // alone.
  EXPECT_EQ(st["last_refusal"], "baton");
  EXPECT_EQ(st["waiting"], 0);
  EXPECT_TRUE(seat.SentOfType("paint_refusal").empty()) << "nothing is answered";
}

TEST_F(Proposals, SixtyFifthWaitingAndTooManyPointsAreAnsweredRate) {
  busy.stroke_drawing = true;
  for (int i = 1; i <= 64; ++i) {
    seat.Deliver(ProposalMsg(i, 0.001f * float(i)), "guest", false);
    Frame();
    now += 0.25;  // within the guest's rate
  }
  EXPECT_EQ(g_paint_proposals.waiting.size(), 64u);
  // The queue already holds 64, so both are refused. Number 65 is answered at once and 66 has to
  // wait out the second between answers. The local reason is "waiting", but the guest is told
  // "rate".
  seat.Deliver(ProposalMsg(65, 0.9f), "guest", false);
  seat.Deliver(ProposalMsg(66, 0.8f), "guest", false);  // waits for the guest's next batch
  Frame();
  auto refusals = seat.SentOfType("paint_refusal");
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0]["seqs"], json::array({65}));
  EXPECT_EQ(refusals[0]["reason"], "rate");
  EXPECT_EQ(g_paint_proposals.last_refusal, "waiting");

  // One of 16,001 points from another guest.
  seat.people.push_back({"g2", "Third", {0, 0, 1, 1}, false});
  // The clock has not moved since the guest's answer, yet this one goes out immediately: the pause
  // between refusals is kept per seat. The answer names g2 and that seat's own number 5.
  seat.Deliver(ProposalMsg(5, 0.5f, "g2", 7, kPath, 16001), "g2", false);
  Frame();
  refusals = seat.SentOfType("paint_refusal");
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_EQ(refusals[1]["target_id"], "g2");
  EXPECT_EQ(refusals[1]["seqs"], json::array({5}));
  EXPECT_EQ(refusals[1]["reason"], "rate");

  // The second frees the held answer for 66, and the end of the stroke lets the queue file. The
  // front stroke has y = 0.001, which is number 1, the oldest.
  now += 1.0;
  busy.stroke_drawing = false;
  Frame();
  EXPECT_EQ(Drawn().strokes.size(), 64u) << "the held ones filed in order";
  EXPECT_FLOAT_EQ(Drawn().strokes.front().points[0].y, 0.001f);
}

TEST_F(Proposals, UnfiledShotsFramesAndBudgetsAreCountedOnlyOrAnswered) {
  seat.Deliver(ProposalMsg(1, 0.1f, "guest", 7, "/m/elsewhere.mov"), "guest", false);
  Frame();
  EXPECT_EQ(g_paint_proposals.last_refusal, "shot");
  seat.Deliver(ProposalMsg(2, 0.1f, "guest", 50), "guest", false);
  Frame();
  EXPECT_EQ(g_paint_proposals.last_refusal, "frame") << "past the row's 50 frames";
  EXPECT_TRUE(g_playlist[0].annotations.empty());
  // Five seconds are far more than the pause between refusals, so an answer that was merely held
  // back would have gone out by now.
  now += 5.0;
  Frame();
  EXPECT_TRUE(seat.SentOfType("paint_refusal").empty()) << "shot and frame are not answered";

  // A seat at its budget is answered "budget".
  g_paint_proposals.budget.seats.push_back({"guest", PaintProposal::kSeatPoints, false, now});
  seat.Deliver(ProposalMsg(3, 0.3f), "guest", false);
  Frame();
  auto refusals = seat.SentOfType("paint_refusal");
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0]["reason"], "budget");
  EXPECT_EQ(PaintProposalStatusJsonAt(0)["refused"], 3);
}

TEST_F(Proposals, ForgedSendersHostFlagsRefusalsAndRulesAreRefused) {
  seat.people.push_back({"g2", "Third", {0, 0, 1, 1}, false});
  // A guest proposing in another seat's name.
  seat.Deliver(ProposalMsg(1, 0.1f, "g2"), "guest", false);
  // A body without a sender is the connection's.
  json bare = ProposalMsg(2, 0.2f);
  // The default sender was "guest". With the field gone, the connection's id g2 is used, and the
  // stroke is signed "Third".
  bare.erase("sender_id");
  seat.Deliver(bare, "g2", false);
  Frame();
  ASSERT_EQ(Drawn().strokes.size(), 1u);
  EXPECT_EQ(Drawn().strokes[0].author.name, "Third");
  // The one bucket is g2's. The forged message is refused before any rate is charged, so neither
  // the forger nor the seat it named loses anything.
  EXPECT_EQ(g_paint_proposals.rates.proposals.buckets.size(), 1u) << "the forger spent nobody's budget";
  EXPECT_EQ(g_paint_proposals.counters.refused, 1u);

  // A guest claiming to be the host on a decision.
  json decision = PaintProposal::TargetJson("paint_decision", "s1", "guest", 1.0, true, 0, 7, kPath, "");
  decision["keep"] = false;
  // The body claims to be the host but the connection is a guest's, so the removal is refused and
  // the proposed stroke stays.
  seat.Deliver(decision, "guest", false);
  Frame();
  EXPECT_EQ(Drawn().strokes.size(), 1u);
  EXPECT_EQ(g_paint_proposals.last_refusal, "sender");
  EXPECT_EQ(PaintProposalStatusJsonAt(0)["decisions"]["refused"], 1);

  // On a guest: a refusal and a rule forged by another guest.
  seat.Guest();
  AnnotationStroke mine = StrokeOf(0.4f);
  mine.proposed = true;
  Drawn(8).strokes.push_back(mine);
  LogSentPaintProposal({NextPaintProposalSeq(), {"guest", false, 0, 8, kPath, ""}, mine});
  const std::int64_t seq = g_paint_proposals.sent_log.entries.back().seq;
  const json refusal = json::parse(PaintProposal::RefusalWire("s1", "host", 1.0, "guest", {seq}, "rate"));
  // Two forgeries of the same refusal: here the body names the host but the connection is g2. In
  // the next one body and connection agree on g2, which does not drive and so may not refuse
  // anything.
  seat.Deliver(refusal, "g2", false);
  json own = refusal;
  own["sender_id"] = "g2";
  seat.Deliver(own, "g2", false);
  // The rule is forged in the same two ways, first in the host's name and then in g2's own. Both
  // are ignored, which is why rules_ignored is 2 and painting stays allowed.
  seat.Deliver(json::parse(PaintRule::RuleWire("s1", "host", 1.0, true)), "g2", false);
  json rule_as_guest = json::parse(PaintRule::RuleWire("s1", "g2", 1.0, true));
  seat.Deliver(rule_as_guest, "g2", false);
  Frame();
  EXPECT_EQ(Drawn(8).strokes.size(), 1u) << "the guest keeps its stroke";
  EXPECT_FALSE(g_paint_rule.known);
  EXPECT_EQ(g_paint_proposals.counters.rules_ignored, 2u);
  EXPECT_TRUE(PaintAllowedHere());
  // The real driver's refusal does remove it, and a selection on that frame ends.
  g_paint_selection.track = 0;
  g_paint_selection.frame = 8;
  g_paint_selection.indices = {0};
  // The same refusal now arrives on the host's connection and works, so the forged copies did not
  // use up the log entry. The selection holds stroke indices, which would point at the wrong
  // strokes after a removal, so it is ended.
  seat.Deliver(refusal, "host", true);
  Frame();
  EXPECT_TRUE(Drawn(8).strokes.empty());
  EXPECT_TRUE(g_paint_selection.indices.empty());
  EXPECT_EQ(g_paint_last_let_go.value("why", ""), "proposal refused");
}

TEST_F(Proposals, TheHostKeepsOrRemovesAFramesProposalsAsOneUndoStepEach) {
  FrameAnnotation& f = Drawn();
  f.strokes.push_back(StrokeOf(0.1f));
  for (float y : {0.2f, 0.3f}) {
    AnnotationStroke s = StrokeOf(y);
    s.proposed = true;
    f.strokes.push_back(s);
  }
  // Deciding on copies leaves f with its two proposed strokes, so the remove and the later call on
  // the real row start from the same three strokes.
  FrameAnnotation copy = f;
  EXPECT_EQ(DecidePaintFrame(copy, true), 2);
  EXPECT_EQ(copy.undo_stack.size(), 1u);
  EXPECT_EQ(copy.strokes.size(), 3u);
  EXPECT_EQ(DecidePaintFrame(copy, true), 0) << "nothing left to keep";
  EXPECT_EQ(copy.undo_stack.size(), 1u);

  // A remove ends the selection wherever it is.
  g_paint_selection.track = 1;
  g_paint_selection.frame = 3;
  g_paint_selection.indices = {0};
  FrameAnnotation other = f;
  // The function is given a frame's annotations without their track or frame number, so it cannot
  // tell whether the selection points into them. A remove therefore ends even this selection on
  // track 1, frame 3.
  EXPECT_EQ(DecidePaintFrame(other, false), 2);
  EXPECT_TRUE(g_paint_selection.indices.empty());
  EXPECT_EQ(g_paint_last_let_go.value("why", ""), "proposed removed");

  // A host that does not drive removes: at once here, and one decision out.
  seat.people[0].driver = false;
  seat.people[1].driver = true;
  PaintDecideHere(0, 7, false);
  // Of the three strokes the two proposed ones go and the host's own stays. One undo step covers
  // both removals.
  ASSERT_EQ(Drawn().strokes.size(), 1u);
  EXPECT_EQ(Drawn().undo_stack.size(), 1u);
  auto decisions = seat.SentOfType("paint_decision");
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0]["keep"], false);
  EXPECT_EQ(decisions[0]["is_host"], true);
  EXPECT_EQ(decisions[0]["frame"], 7);
  EXPECT_EQ(decisions[0]["name"], "shot_v001.mov");
  PaintDecideHere(0, 7, true);
  EXPECT_EQ(seat.SentOfType("paint_decision").size(), 1u) << "keep on a frame without proposals sends nothing";
  PaintDecideHere(4, 7, true);

  // The guest drives and receives it from the host's connection.
  seat.GuestDriving();
  // f refers into this map, so it must not be used from here on.
  g_playlist[0].annotations.clear();
  for (float y : {0.2f, 0.3f}) {
    AnnotationStroke s = StrokeOf(y);
    s.proposed = true;
    Drawn().strokes.push_back(s);
  }
  // The decision that the host seat really sent is replayed to the driving guest. It removes both
  // proposals in one undo step, as it did on the host.
  seat.Deliver(decisions[0], "host", true);
  Frame();
  EXPECT_TRUE(Drawn().strokes.empty());
  EXPECT_EQ(Drawn().undo_stack.size(), 1u);
  EXPECT_EQ(g_paint_proposals.counters.decisions_applied, 1u);
  EXPECT_FALSE(seat.sent.empty()) << "the driver offers the decided frame";
}

TEST_F(Proposals, UnderAPilotOnlyRuleProposalsGetDriverOnlyAndGuestsStartNothing) {
  g_paint_rule = {"s1", "host", true, true};  // the host's own rule
  EXPECT_EQ(PaintRulePeopleValue(), 1);
  seat.Deliver(ProposalMsg(1, 0.1f), "guest", false);
  Frame();
  auto refusals = seat.SentOfType("paint_refusal");
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0]["reason"], "driver_only");
  EXPECT_TRUE(g_paint_rule.known) << "a host keeps its own rule";

  // The guest hears it once.
  seat.Guest();
  g_paint_rule = PaintRule::State();
  EXPECT_EQ(PaintRulePeopleValue(), -1);
  const json rule = json::parse(PaintRule::RuleWire("s1", "host", 1.0, true));
  seat.Deliver(rule, "host", true);
  Frame();
  EXPECT_TRUE(g_paint_rule.pilot_only);
  EXPECT_EQ(g_paint_proposals.last_shown, "Only the pilot draws (host's choice)");
  // Cleared so that the check below can tell a repeated notice from the old text. The second
  // delivery still counts as heard, which makes rules_heard 2.
  g_paint_proposals.last_shown.clear();
  seat.Deliver(rule, "host", true);
  Frame();
  EXPECT_EQ(g_paint_proposals.last_shown, "") << "an identical rule shows nothing";
  EXPECT_EQ(g_paint_proposals.counters.rules_heard, 2u);
  EXPECT_EQ(PaintRulePeopleValue(), -1) << "a guest has no people-list value";
  // Numbers 0, 2 and 3 are the drawing tools that the rule takes away. The others, -1, 1 and 5,
  // start no stroke under any rule, as the last loop shows once everyone may draw.
  for (int tool : {-1, 0, 1, 2, 3, 5}) EXPECT_FALSE(PaintStrokeMayStartWith(tool, seat.facts, false, g_paint_rule)) << tool;
  EXPECT_TRUE(PaintStrokeMayStartWith(4, seat.facts, false, g_paint_rule)) << "the laser still points";
  const json st = PaintProposalStatusJsonAt(0);
  EXPECT_FALSE(st["may_paint"]);
  EXPECT_TRUE(st["rule"]["known"]);
  EXPECT_TRUE(st["rule"]["driver_only"]);
  // Everyone may draw again; text, eraser and select still start nothing.
  seat.Deliver(json::parse(PaintRule::RuleWire("s1", "host", 2.0, false)), "host", true);
  Frame();
  EXPECT_TRUE(PaintAllowedHere());
  for (int tool : {-1, 1, 5}) EXPECT_FALSE(PaintStrokeMayStartWith(tool, seat.facts, false, g_paint_rule)) << tool;
}

TEST_F(Proposals, AnotherSessionStartsEveryBucketFullAndForgetsTheGuestsRule) {
  for (int i = 1; i <= 9; ++i) seat.Deliver(ProposalMsg(i, 0.01f * float(i)), "guest", false);
  Frame();
  EXPECT_EQ(g_paint_proposals.last_refusal, "rate");
  // Eight proposals took the bucket from 8 to 0 and the ninth found nothing left. The clock never
  // moves in this test, so tokens after the session change can come only from a new bucket.
  EXPECT_EQ(g_paint_proposals.rates.proposals.buckets.at(0).tokens, 0.0);

  seat.facts.session_id = "s2";
  Frame();
  EXPECT_TRUE(g_paint_proposals.rates.proposals.buckets.empty());
  EXPECT_TRUE(g_paint_proposals.budget.seats.empty());
  EXPECT_TRUE(g_paint_proposals.pacer.seats.empty());
  for (int i = 1; i <= 8; ++i) seat.Deliver(ProposalMsg(i, 0.5f + 0.01f * float(i), "guest", 9), "guest", false);
  Frame();
  EXPECT_EQ(Drawn(9).strokes.size(), 8u) << "a full bucket in the new session";
  // Nine from the first session and eight from the second make 17.
  EXPECT_EQ(g_paint_proposals.counters.received, 17u) << "counters run on across sessions";

  // A seat that leaves is forgotten: its bucket goes, its budget is marked gone.
  seat.people.pop_back();
  Frame();
  EXPECT_TRUE(g_paint_proposals.rates.proposals.buckets.empty());
  ASSERT_EQ(g_paint_proposals.budget.seats.size(), 1u);
  // The bucket is deleted but the budget entry stays, marked gone, so what the seat has used up is
  // still on record after it leaves.
  EXPECT_TRUE(g_paint_proposals.budget.seats[0].gone);

  // A guest's heard rule lasts only for its session.
  seat.Guest();
  g_paint_rule = {"s1", "host", true, true};
  // The state has to know "s1" first, so that the next frame sees a change to "s3" and drops the
  // rule that was heard in the old session.
  g_paint_proposals.session_id = "s1";
  seat.facts.session_id = "s3";
  Frame();
  EXPECT_FALSE(g_paint_rule.known);
}

TEST_F(Proposals, MalformedMessagesStayInsideTheHandler) {
  seat.inbox.push_back({"{not json", "guest", false});
  seat.inbox.push_back({R"({"type":"chat","text":"hi"})", "guest", false});
  seat.inbox.push_back({R"({"type":"playlist_thumb"})", "host", true});
  json bad = ProposalMsg(1, 0.1f);
  // A proposal must be a brush stroke, type 0. This one and the one with a text as its frame
  // number are the two refusals counted below.
  bad["strokes"][0]["type"] = 1;
  seat.Deliver(bad, "guest", false);
  json worse = ProposalMsg(2, 0.1f);
  worse["frame"] = "seven";
  seat.Deliver(worse, "guest", false);
  const auto rest = Frame();
  // In order of arrival the two returned are the unreadable text and the chat, which is why the
  // second comes from the guest. The host's playlist_thumb is taken by the pump.
  ASSERT_EQ(rest.size(), 2u) << "not paint messages: left for the other handlers";
  EXPECT_EQ(rest[1].sender_id, "guest");
  EXPECT_TRUE(g_playlist[0].annotations.empty());
  EXPECT_EQ(g_paint_proposals.last_refusal, "frame");
  EXPECT_EQ(g_paint_proposals.counters.refused, 2u);
  // Two seconds would be enough to release an answer that was only being paced.
  now += 2.0;
  Frame();
  EXPECT_TRUE(seat.SentOfType("paint_refusal").empty()) << "malformed proposals are not answered";
}

TEST(PaintProposalStatus, OutsideASessionMayPaintWithEmptyTexts) {
  // This test has no fixture, so it resets the globals itself and clears the noted thumbs at the
  // end.
  g_paint_proposals = PaintProposalState();
  g_paint_rule = PaintRule::State();
  const json st = PaintProposalStatusJsonAt(0);
  EXPECT_TRUE(st["may_paint"]);
  EXPECT_EQ(st["rule"], (json{{"driver_only", false}, {"known", false}, {"sent", 0}, {"heard", 0}, {"ignored", 0}}));
  EXPECT_EQ(st["last_refusal"], "");
  EXPECT_EQ(st["refusals"]["shown"], "");
  EXPECT_EQ(st["thumbs"], json::array());
  EXPECT_EQ(PaintRulePeopleValue(), -1);

  PaintProposedThumb t;
  t.row = 2;
  t.frame = 5;
  // A thumb is listed while it is less than three UI frames old: noted at 10, it still shows at 12
  // (age 2) and is gone at 13 (age 3).
  t.ui_frame = 10;
  t.words = "Ann, Bo +1";
  // Only the keep rectangle is given a value. The remove one keeps its defaults and is reported as
  // null.
  t.keep[2] = 20.0f;
  NotePaintProposedThumb(t);
  EXPECT_EQ(PaintProposalStatusJsonAt(12)["thumbs"].size(), 1u);
  EXPECT_EQ(PaintProposalStatusJsonAt(12)["thumbs"][0]["remove"], nullptr);
  EXPECT_EQ(PaintProposalStatusJsonAt(13)["thumbs"].size(), 0u) << "three frames ago";
  g_paint_proposed_thumbs.clear();
}
