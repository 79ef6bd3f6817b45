// Guest drawing proposals: the field rules of the four messages, the token
// buckets, the seat and session budgets and the frame ceiling.
#include <gtest/gtest.h>

#include <string>

#include "review/paint_proposal.h"

using nlohmann::json;
using namespace PaintProposal;

namespace {

// The x values cycle from 0 to 0.996, so even 20,001 points stay within the coordinate range and
// only their number can be refused.
json Stroke(int points = 1) {
  json pts = json::array();
  for (int i = 0; i < points; ++i) pts.push_back({{"x", 0.001 * (i % 997)}, {"y", 0.5}, {"w", 1.0}});
  return json{{"points", pts}, {"color", {1.0, 0.0, 0.0, 1.0}}, {"size", 5.0}, {"type", 0}};
}

// This message is valid as it stands. Each case changes a fresh copy, so a refusal can be put down
// to that one edit.
json Proposal1() {
  json m = TargetJson("paint_proposal", "s1", "guest", 1.0, false, 0, 12, "/m/shot_v001.mov", "shot_v001.mov");
  m["strokes"] = json::array({Stroke()});
  m["seq"] = 1;
  return m;
}

// The result is the name of the field that was refused, or an empty string when the message was
// read.
std::string BadOf(const json& m) {
  Proposal p;
  std::string bad;
  return ParseProposal(m, p, &bad) ? std::string() : bad;
}

// Strokes built with the same count and the same y are equal, which is how the budget tests make
// duplicates. A different y makes a stroke new.
AnnotationStroke StrokeOf(int points, float y) {
  AnnotationStroke s;
  for (int i = 0; i < points; ++i) s.points.push_back({0.0001f * float(i), y, 1.0f});
  return s;
}

PaintProposal::Proposal ProposalOf(const std::string& sender, bool host, std::vector<AnnotationStroke> strokes,
                                   int frame = 3) {
  PaintProposal::Proposal p;
  p.target.sender_id = sender;
  p.target.is_host = host;
  p.target.frame = frame;
  p.target.path = "/m/a.mov";
  p.strokes = std::move(strokes);
  return p;
}

}  // namespace

TEST(PaintProposalWire, FieldRulesOfAProposal) {
  // Each string is one byte over its field's limit: 256 bytes for a sender and 64 for a stroke's
  // version.
  const std::string long257(257, 'g'), v65(65, 'v');
  const struct {
    const char* what;
    std::function<void(json&)> edit;
    const char* bad;  // "" read
  } cases[] = {
      {"as sent", [](json&) {}, ""},
      {"not an object", [](json& m) { m = json::array(); }, "json"},
      {"frame at the top", [](json& m) { m["frame"] = 10000000; }, ""},
      {"frame past the top", [](json& m) { m["frame"] = 10000001; }, "frame"},
      {"negative frame", [](json& m) { m["frame"] = -1; }, "frame"},
      {"float frame", [](json& m) { m["frame"] = 12.0; }, "frame"},
      {"no frame", [](json& m) { m.erase("frame"); }, "frame"},
      {"track 2", [](json& m) { m["track_idx"] = 2; }, "track_idx"},
      {"path and name empty", [](json& m) { m["path"] = ""; m["name"] = ""; }, "name"},
      {"only a name", [](json& m) { m.erase("path"); }, ""},
      {"path over 4096", [](json& m) { m["path"] = std::string(4097, 'p'); }, "path"},
      {"sender of 257 bytes", [&](json& m) { m["sender_id"] = long257; }, "sender_id"},
      {"empty sender", [](json& m) { m["sender_id"] = ""; }, "sender_id"},
      {"host as text", [](json& m) { m["is_host"] = "true"; }, "is_host"},
      {"nine strokes", [](json& m) { m["strokes"] = json::array(); for (int i = 0; i < 9; ++i) m["strokes"].push_back(Stroke()); }, "strokes"},
      {"eight strokes", [](json& m) { m["strokes"] = json::array(); for (int i = 0; i < 8; ++i) m["strokes"].push_back(Stroke()); }, ""},
      {"no strokes", [](json& m) { m["strokes"] = json::array(); }, "strokes"},
      {"strokes an object", [](json& m) { m["strokes"] = json::object(); }, "strokes"},
      {"20,000 points", [](json& m) { m["strokes"][0] = Stroke(20000); }, ""},
      {"20,001 points", [](json& m) { m["strokes"][0] = Stroke(20001); }, "stroke"},
      {"x of 16.5", [](json& m) { m["strokes"][0]["points"][0]["x"] = 16.5; }, "stroke"},
      {"x of -16", [](json& m) { m["strokes"][0]["points"][0]["x"] = -16; }, ""},
      {"no y", [](json& m) { m["strokes"][0]["points"][0].erase("y"); }, "stroke"},
      {"colour 1.2", [](json& m) { m["strokes"][0]["color"][1] = 1.2; }, "stroke"},
      {"three colours", [](json& m) { m["strokes"][0]["color"] = {1, 1, 1}; }, "stroke"},
      {"size 1001", [](json& m) { m["strokes"][0]["size"] = 1001; }, "stroke"},
      {"a text stroke", [](json& m) { m["strokes"][0]["type"] = 1; }, "stroke"},
      {"an arrow", [](json& m) { m["strokes"][0]["type"] = 2; }, ""},
      {"version of 65 bytes", [&](json& m) { m["strokes"][0]["version"] = v65; }, "stroke"},
      {"justified", [](json& m) { m["strokes"][0]["alignment"] = 3; }, ""},
      {"alignment 4", [](json& m) { m["strokes"][0]["alignment"] = 4; }, "stroke"},
      {"bold as number", [](json& m) { m["strokes"][0]["is_bold"] = 1; }, "stroke"},
      {"seq 0", [](json& m) { m["seq"] = 0; }, "seq"},
      {"no seq", [](json& m) { m.erase("seq"); }, ""},
      {"seq at 2^53 - 1", [](json& m) { m["seq"] = kMaxSeq; }, ""},
      {"seq at 2^53", [](json& m) { m["seq"] = kMaxSeq + 1; }, "seq"},
      {"seq huge unsigned", [](json& m) { m["seq"] = std::uint64_t(-1); }, "seq"},
  };
  for (const auto& c : cases) {
    json m = Proposal1();
    c.edit(m);
    EXPECT_EQ(BadOf(m), c.bad) << c.what;
  }
}

TEST(PaintProposalWire, ReadValuesTheStrokeTrackAndSeq) {
  json m = Proposal1();
  // The message asks for track 0 while its stroke says B. The target has to win, or a proposal
  // could place strokes on a track it did not name.
  m["track_idx"] = 0;
  m["strokes"][0]["track"] = "B";
  m.erase("seq");
  PaintProposal::Proposal p;
  ASSERT_TRUE(ParseProposal(m, p));
  EXPECT_EQ(p.strokes.at(0).track, 0) << "the stroke goes on the target's track";
  // A missing seq is allowed and reads as 0, a value that a message may not send itself.
  EXPECT_EQ(p.seq, 0);
  EXPECT_EQ(p.target.frame, 12);
  EXPECT_EQ(p.target.name, "shot_v001.mov");
  EXPECT_EQ(SenderOf(m), "guest");
  // SenderOf applies the same length limit as the full parse and answers with an empty string when
  // the id breaks it.
  m["sender_id"] = std::string(257, 'g');
  EXPECT_EQ(SenderOf(m), "");
}

TEST(PaintProposalWire, DecisionsAndRefusalsAsRead) {
  json d = TargetJson("paint_decision", "s1", "host", 1.0, true, 0, 5, "/m/a.mov", "a.mov");
  Decision dec;
  std::string bad;
  // A decision without keep is refused rather than read as a default, since either default would
  // decide about someone's strokes.
  EXPECT_FALSE(ReadDecision(d, dec, &bad));
  EXPECT_EQ(bad, "keep");
  d["keep"] = "yes";
  EXPECT_FALSE(ReadDecision(d, dec, &bad));
  d["keep"] = false;
  ASSERT_TRUE(ReadDecision(d, dec, &bad));
  EXPECT_FALSE(dec.keep);
  EXPECT_TRUE(dec.target.is_host);

  // The refusal is built by the writer and read back by the reader, so the two must agree on the
  // field names. The cases below then spoil one field each.
  const json good = json::parse(RefusalWire("s1", "host", 2.0, "guest", {4, 5}, "rate"));
  HeardRefusal r;
  ASSERT_TRUE(ReadRefusal(good, r, &bad));
  EXPECT_EQ(r.sender_id, "host");
  EXPECT_EQ(r.refusal.seqs, (std::vector<std::int64_t>{4, 5}));
  const struct {
    const char* what;
    std::function<void(json&)> edit;
    const char* bad;
  } cases[] = {
      {"17 numbers", [](json& m) { m["seqs"] = json::array(); for (int i = 1; i <= 17; ++i) m["seqs"].push_back(i); }, "seqs"},
      {"no numbers", [](json& m) { m["seqs"] = json::array(); }, "seqs"},
      {"number 0", [](json& m) { m["seqs"][0] = 0; }, "seqs"},
      {"float number", [](json& m) { m["seqs"][0] = 4.5; }, "seqs"},
      {"reason waiting", [](json& m) { m["reason"] = "waiting"; }, "reason"},
      {"reason of 17 bytes", [](json& m) { m["reason"] = std::string(17, 'r'); }, "reason"},
      {"no target", [](json& m) { m.erase("target_id"); }, "target_id"},
      {"no sender", [](json& m) { m["sender_id"] = ""; }, "sender_id"},
  };
  for (const auto& c : cases) {
    json m = good;
    c.edit(m);
    // The text is cleared first so that a name left by the previous case can't pass for this one's
    // answer.
    bad.clear();
    EXPECT_FALSE(ReadRefusal(m, r, &bad)) << c.what;
    EXPECT_EQ(bad, c.bad) << c.what;
  }
}

TEST(PaintProposalWire, RefusalWireKeepsTheNewestUnder512Bytes) {
  // Twenty numbers are cut to the 16 at the end of the list, so 1 to 4 go and 5 to 20 stay in
  // order.
  std::vector<std::int64_t> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(i);
  const json m = json::parse(RefusalWire("s1", "host", 3.5, "guest", twenty, "budget"));
  EXPECT_EQ(m["seqs"].size(), 16u);
  EXPECT_EQ(m["seqs"].front(), 5);
  EXPECT_EQ(m["seqs"].back(), 20);
  EXPECT_EQ(m["type"], "paint_refusal");
  EXPECT_EQ(m["target_id"], "guest");
  EXPECT_EQ(m["reason"], "budget");

  // Huge numbers with long ids: the oldest go until the text fits.
  std::vector<std::int64_t> big(16, kMaxSeq);
  // Each number has 16 digits, so all sixteen with their commas take 271 bytes. With the 200-byte
  // session id that is 471, too close to 512 for the field names to fit, and some numbers must go.
  const std::string text = RefusalWire(std::string(200, 's'), "host", 3.5, "guest", big, "rate");
  ASSERT_FALSE(text.empty());
  EXPECT_LT(text.size(), 512u);
  EXPECT_LT(json::parse(text)["seqs"].size(), 16u);
  // These reasons are not sent, and neither is a refusal with no target or no numbers. The writer
  // shows this by returning an empty string, which callers must check before sending.
  EXPECT_EQ(RefusalWire("s1", "host", 1, "guest", {1}, "sender"), "");
  EXPECT_EQ(RefusalWire("s1", "host", 1, "guest", {1}, "waiting"), "");
  EXPECT_EQ(RefusalWire("s1", "host", 1, "", {1}, "rate"), "");
  EXPECT_EQ(RefusalWire("s1", "host", 1, "guest", {}, "rate"), "");
  // Dropping numbers can't help when the session id alone is over 512 bytes, so nothing is
  // written.
  EXPECT_EQ(RefusalWire(std::string(600, 's'), "host", 1, "guest", {1}, "rate"), "") << "never fits";

  const json rule = json::parse(PaintRule::RuleWire("s1", "host", 1.0, true));
  EXPECT_EQ(rule, (json{{"type", "paint_rule"}, {"session_id", "s1"}, {"sender_id", "host"}, {"timestamp", 1.0},
                        {"is_host", true}, {"rule_version", 1}, {"driver_only", true}}));
  EXPECT_EQ(PaintRule::RuleWire(std::string(600, 's'), "host", 1.0, false), "");
  // A reason without words for the guest gives an empty string, as "full" does here.
  EXPECT_EQ(RefusalWords("rate"), "Too many drawings at once, try again");
  EXPECT_EQ(RefusalWords("full"), "");
}

TEST(PaintProposalRates, GuestBucketBurstsEightAndRefillsFourASecond) {
  Rates rates;
  // A new sender starts with the full burst of eight tokens, and all eight can be spent at the
  // same instant.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Screen(rates.proposals, "g", true, 10.0), "") << i;
  EXPECT_EQ(Screen(rates.proposals, "g", true, 10.0), "rate");
  EXPECT_EQ(rates.proposals.buckets.at(0).tokens, 0.0) << "a refusal takes no token";
  // An eighth of a second at four tokens a second brings back 0.5, which is less than the one
  // token needed. The fraction is kept, so the next eighth makes a whole token.
  EXPECT_EQ(Screen(rates.proposals, "g", true, 10.125), "rate") << "half a token";
  EXPECT_DOUBLE_EQ(rates.proposals.buckets.at(0).tokens, 0.5) << "regained tokens stay";
  EXPECT_EQ(Screen(rates.proposals, "g", true, 10.25), "");
  EXPECT_EQ(Screen(rates.proposals, "g", true, 10.25), "rate");
  // Nearly 90 seconds would bring back about 359 tokens, but the bucket holds eight. This call
  // takes one and leaves seven.
  EXPECT_EQ(Screen(rates.proposals, "g", true, 100.0), "");
  EXPECT_DOUBLE_EQ(rates.proposals.buckets.at(0).tokens, 7.0) << "capped at the burst";
  // An empty or unknown sender is refused without getting a bucket, so such messages can't fill
  // the table. The size check below confirms that only g has one.
  EXPECT_EQ(Screen(rates.proposals, "", true, 100.0), "sender_id");
  EXPECT_EQ(Screen(rates.proposals, "x", false, 100.0), "unknown");
  EXPECT_EQ(rates.proposals.buckets.size(), 1u);

  // Hosts: 40 at once, then 20 a second.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Screen(rates.host_decisions, "h", true, 0.0), "") << i;
  EXPECT_EQ(Screen(rates.host_decisions, "h", true, 0.0), "rate");
  // At 20 tokens a second, 0.05 seconds gives back exactly one.
  EXPECT_EQ(Screen(rates.host_decisions, "h", true, 0.05), "");
}

TEST(PaintProposalRates, SixtyFourSendersAndIdleEviction) {
  // The two numbers are the refill per second and the burst. The senders arrive half a second
  // apart, s0 at 0 and s63 at 31.5, so they become idle one after another.
  SenderRate rate{{}, 4.0, 8.0};
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Screen(rate, "s" + std::to_string(i), true, 0.5 * i), "");
  // s0 has been quiet for 59.9 seconds, just short of the minute, so the full table turns the
  // newcomer away without evicting anyone.
  EXPECT_EQ(Screen(rate, "new", true, 59.9), "rate") << "all active in the last minute";
  EXPECT_EQ(rate.buckets.size(), 64u);
  // s0 has been quiet for 60 s.
  EXPECT_EQ(Screen(rate, "new", true, 60.0), "");
  EXPECT_EQ(rate.buckets.size(), 64u);
  EXPECT_EQ(rate.buckets.front().sender_id, "s1") << "the others keep their order";
  EXPECT_EQ(rate.buckets.back().sender_id, "new");
  EXPECT_DOUBLE_EQ(rate.buckets.back().tokens, 7.0) << "a newcomer starts full";
  // The longest idle sender is now s1, last seen at 0.5 and so quiet for 59.5 seconds. No place is
  // free for s0 to return to.
  EXPECT_EQ(Screen(rate, "s0", true, 60.0), "rate") << "s0 lost its place to an active table";
}

TEST(PaintProposalBudget, SeatSessionAndFrameLimits) {
  // A seat at 200,000 points: refused for new points, accepted for strokes already there.
  {
    // The seat's fields are its sender, points used, whether it has gone and when it was last
    // active. The total is set to match, as it counts the points of the seats together.
    SeatBudget b;
    b.seats.push_back({"g", 200000, false, 0.0});
    b.total_points = 200000;
    FrameAnnotationMap frames;
    frames[3].strokes.push_back(StrokeOf(5, 0.1f));
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(1, 0.2f)}), 1.0).refusal, "budget");
    // The same five points are already on the frame, so the stroke is a duplicate and costs
    // nothing. Cost is worked out from what would be added, not from what was sent.
    const Placement same = AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(5, 0.1f)}), 1.0);
    EXPECT_EQ(same.refusal, "");
    EXPECT_EQ(same.added, 0);
    EXPECT_TRUE(frames[3].undo_stack.empty()) << "nothing added, history alone";
    EXPECT_EQ(b.seats[0].last, 1.0);
  }
  // The session stops at 12,800,000; the host is never charged.
  {
    SeatBudget b;
    // Three points are left for the session. Four are refused whole rather than cut down, and
    // three fit because the limit itself may be reached.
    b.total_points = kSessionPoints - 3;
    FrameAnnotationMap frames;
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(4, 0.1f)}), 1.0).refusal, "budget");
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(3, 0.1f)}), 1.0).refusal, "");
    // The session is now full, yet the host's 100 points go in. They change neither the total nor
    // the number of seats.
    const Placement host = AddToFrame(b, frames, ProposalOf("h", true, {StrokeOf(100, 0.3f)}), 1.0);
    EXPECT_EQ(host.refusal, "");
    EXPECT_EQ(b.total_points, kSessionPoints);
    EXPECT_EQ(b.seats.size(), 1u);
    EXPECT_FALSE(frames[3].strokes.back().proposed) << "the host's own strokes are not proposals";
    EXPECT_TRUE(frames[3].strokes.front().proposed);
  }
  // A new seat's first proposal over 200,000 points.
  {
    SeatBudget b;
    FrameAnnotationMap frames;
    // This stroke is also far over the 16,000 points a frame may hold. The answer is still
    // "budget", so the seat's limit is reported ahead of the frame's.
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(200001, 0.1f)}), 1.0).refusal, "budget");
  }
  // The frame ceiling holds for everybody.
  {
    SeatBudget b;
    FrameAnnotationMap frames;
    // The y values differ so that all 200 strokes are distinct. One more is refused even for the
    // host, who is exempt from the budgets but not from the frame ceiling.
    for (int i = 0; i < 200; ++i) frames[3].strokes.push_back(StrokeOf(1, 0.001f * float(i)));
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("h", true, {StrokeOf(1, 0.9f)}), 1.0).refusal, "full");
    // The second half of the ceiling counts points: 15,990 and 11 make 16,001 and are refused,
    // while 15,990 and 10 make exactly 16,000 and fit.
    frames[4].strokes.push_back(StrokeOf(15990, 0.1f));
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(11, 0.2f)}, 4), 1.0).refusal, "full");
    EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(10, 0.2f)}, 4), 1.0).refusal, "");
    // Only the accepted ten points are charged. A refusal for a full frame must leave the budget
    // alone, or guests would pay for strokes that were never placed.
    EXPECT_EQ(b.seats.at(0).points, 10);
  }
}

TEST(PaintProposalBudget, OneUndoStepAndDuplicatesOnce) {
  SeatBudget b;
  FrameAnnotationMap frames;
  frames[3].strokes.push_back(StrokeOf(2, 0.9f));
  // An entry in the redo stack shows that adding strokes discards it. Redoing an older state would
  // otherwise lose the new stroke.
  frames[3].redo_stack.push_back({});
  // Both strokes are equal, so duplicates are also found within one proposal, not just against the
  // frame. One is added and its seven points are charged once.
  const Placement p = AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(7, 0.1f), StrokeOf(7, 0.1f)}), 2.0);
  EXPECT_EQ(p.added, 1);
  EXPECT_EQ(p.points, 7u);
  EXPECT_EQ(b.total_points, 7u);
  // One undo entry covers the whole proposal. It holds the single stroke that was there before, so
  // one undo removes what was added.
  ASSERT_EQ(frames[3].undo_stack.size(), 1u);
  EXPECT_EQ(frames[3].undo_stack[0].size(), 1u) << "the frame as it was";
  EXPECT_TRUE(frames[3].redo_stack.empty());
  EXPECT_EQ(frames[3].strokes.size(), 2u);
  EXPECT_FALSE(frames.count(9)) << "a refused frame is not made";
  b.total_points = kSessionPoints;
  // Frame 9 has no entry yet. Looking it up with operator[] before the budget check would create
  // an empty one, so the checks here use count, which doesn't insert.
  EXPECT_EQ(AddToFrame(b, frames, ProposalOf("g", false, {StrokeOf(1, 0.5f)}, 9), 2.0).refusal, "budget");
  EXPECT_FALSE(frames.count(9));
}

TEST(PaintProposalBudget, SixtyFourSeatRecordsAndTakeOver) {
  SeatBudget b;
  FrameAnnotationMap frames;
  // Each sender draws on a frame of its own, so the frame ceiling plays no part and only the 64
  // seat records can run out.
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(AddToFrame(b, frames, ProposalOf("s" + std::to_string(i), false, {StrokeOf(1, 0.01f * float(i))}, i), 10.0)
                  .refusal,
              "");
  // Place returns the index of a record that can be taken over, or -1 when there is none. All 64
  // were active 20 seconds ago, so none is free.
  EXPECT_EQ(b.Place(30.0), -1);
  EXPECT_EQ(AddToFrame(b, frames, ProposalOf("new", false, {StrokeOf(1, 0.7f)}, 100), 30.0).refusal, "budget");
  // A seat marked as gone can be taken over at once, without waiting for the idle minute.
  b.seats[5].gone = true;
  EXPECT_EQ(b.Place(30.0), 5);
  EXPECT_EQ(AddToFrame(b, frames, ProposalOf("new", false, {StrokeOf(1, 0.7f)}, 100), 30.0).refusal, "");
  EXPECT_EQ(b.seats.size(), 64u);
  EXPECT_EQ(b.seats[5].sender_id, "new");
  // The newcomer starts from zero and is charged for its own point only. Adding to the old seat's
  // count would have given 2.
  EXPECT_EQ(b.seats[5].points, 1);
  // The seats were last active at 10, so at 70 they have been idle for exactly 60 seconds and the
  // first one is offered. At 69.9 none is.
  EXPECT_EQ(b.Place(70.0), 0) << "a minute idle";
  EXPECT_EQ(b.Place(69.9), -1);
}

TEST(PaintProposalLog, KeepsTheSixteenNewest) {
  SentLog log;
  // The seventeenth entry pushes out the oldest, so a refusal that names number 1 no longer finds
  // its strokes.
  for (int i = 1; i <= 17; ++i) log.Add({i, {}, StrokeOf(1, 0.1f)});
  EXPECT_EQ(log.entries.size(), 16u);
  EXPECT_EQ(log.entries.front().seq, 2);
  SentProposal out;
  EXPECT_FALSE(log.Take(1, out));
  // Take hands the entry over and removes it from the log, wherever it stands, so 15 remain.
  EXPECT_TRUE(log.Take(9, out));
  EXPECT_EQ(out.seq, 9);
  EXPECT_EQ(log.entries.size(), 15u);
}
