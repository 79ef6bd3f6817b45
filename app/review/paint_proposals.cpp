/*
 * Carries drawing proposals, decisions and refusals between the seats of a live session and files
 * accepted strokes into a playlist row's or track B's annotations. PumpSessionInbox feeds
 * HandlePaintProposalMessage, which binds a message to its sender and picks the receiver; the
 * driving seat applies it at once or queues it while PaintProposalMustWait holds.
 * ApplyWaitingPaintProposals then follows session and seat changes, sends due refusals and empties
 * the queues. Refused numbers gather per seat in the pacer, and the guest uses them to find
 * strokes in its sent log. Annotations are changed under g_playlist.lock, released before sending.
 */
#include "app/review/paint_proposals.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/laser_session.h"
#include "app/review/paint_selection.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/redraw.h"
#include "media/sequence_store.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

using nlohmann::json;
using PaintProposal::Decision;
using PaintProposal::Proposal;

PaintProposalState g_paint_proposals;
std::vector<PaintProposedThumb> g_paint_proposed_thumbs;

namespace {

// Applies to each waiting queue on its own: 64 proposals and, besides them, 64 decisions.
constexpr size_t kMaxWaiting = 64;
constexpr size_t kMaxPacerSeats = 64;
// The most stroke points one proposal may hold and still wait; kWaitingSenderPoints caps the sum
// over one sender's waiting proposals.
constexpr size_t kWaitingPoints = 16000;
constexpr size_t kWaitingSenderPoints = 40000;

// Both functions may be empty: without a busy source only the sync lock makes messages wait, and
// without a clock PaintProposalNow reads glfwGetTime.
std::function<PaintBusyFacts()> g_busy_source;
std::function<double()> g_clock;

PaintProposalState& S() { return g_paint_proposals; }

// An empty id matches nobody, even if a participant is listed with an empty sender id.
bool IsParticipant(const std::vector<SessionParticipant>& people, const std::string& id) {
  return !id.empty() && std::any_of(people.begin(), people.end(),
                                    [&](const SessionParticipant& p) { return p.sender_id == id; });
}

// The pointer reaches into `people`, so the caller must keep that vector alive and unchanged while
// using it.
const SessionParticipant* ParticipantOf(const std::vector<SessionParticipant>& people, const std::string& id) {
  for (const SessionParticipant& p : people)
    if (p.sender_id == id) return &p;
  return nullptr;
}

// A rule counts only while its stored session id equals the current one, so a rule left from
// another session has no effect even before it is cleared.
bool RuleOfThisSession(const SessionFacts& facts) {
  return g_paint_rule.known && !facts.session_id.empty() && g_paint_rule.session_id == facts.session_id;
}

// Logs a refused paint message, at most once a second for each message type,
// so that a flooding seat cannot flood the log too.
void LogRefused(const std::string& type, const std::string& sender, const std::string& reason) {
  static std::map<std::string, double> last;
  const double now = PaintProposalNow();
  auto it = last.find(type);
  // The last test lets a clock that went backwards log again: with the last entry at 10.0, a
  // refusal at 10.4 is dropped, while ones at 11.0 or at 3.0 are written.
  if (it != last.end() && now - it->second < 1.0 && now >= it->second) return;
  last[type] = now;
  // The id is the peer's text: escaped so it cannot forge log lines.
  LogMsg("[Paint] " + type + " from \"" + JsonEscape(sender) + "\" refused: " + reason);
}

// Queue limits are counted in points because a single stroke can hold any number of them.
size_t PointsOf(const std::vector<AnnotationStroke>& strokes) {
  size_t n = 0;
  for (const AnnotationStroke& s : strokes) n += s.points.size();
  return n;
}

// Cuts at the last slash of either kind, since a peer's path may come from another platform:
// "a\b/shot.mov" gives "shot.mov". A path without a separator is returned whole.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Track B still shows the target's clip.
bool TrackBShows(const PaintProposal::Target& t) {
  // Matches against a list holding just track B's path, so index 0 is the one possible hit. An
  // empty track B never matches.
  std::string path, name;
  PaintProposalShotOf(1, path, name);
  return !path.empty() && MatchClipIndex({path}, t.path, t.name) == 0;
}

// Gives the video's frame total or the number of images in the sequence. The caller treats zero or
// less as an unknown length.
std::int64_t TrackBFrames() {
  return g_is_video_b.load() ? g_video_total_frames_b.load() : static_cast<std::int64_t>(g_sequence_store_b.Size());
}

// A proposal number as the message gave it, when valid; 0 otherwise.
std::int64_t SeqOf(const json& msg) {
  if (!msg.is_object() || !msg.contains("seq")) return 0;
  return PaintProposal::detail::BadInt(msg, "seq", 1, PaintProposal::kMaxSeq) ? 0 : msg["seq"].get<std::int64_t>();
}

// Removes the newest proposed stroke equal to `logged`; true when one went.
bool RemoveProposedStroke(FrameAnnotationMap& map, int frame, const AnnotationStroke& logged) {
  auto it = map.find(frame);
  if (it == map.end()) return false;
  std::vector<AnnotationStroke>& strokes = it->second.strokes;
  // Counting down with `i-- > 0` visits 2, 1, 0 for three strokes and does nothing for none; the
  // unsigned index never wraps inside the body. Strokes whose proposed mark was cleared are passed
  // over, so a late refusal cannot remove a drawing that was kept.
  for (size_t i = strokes.size(); i-- > 0;)
    if (strokes[i].proposed && SameStroke(strokes[i], logged)) {
      strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

// The session id changed: the tables belong to another session.
void FollowSession(const SessionFacts& facts) {
  // Runs before paint messages are stored and at each waiting pass, so queues, budgets and sent
  // numbers of one session do not leak into the next.
  if (facts.session_id == S().session_id) return;
  ForgetPaintProposals();
  S().session_id = facts.session_id;
}

void ReceiveProposal(const json& msg, const std::string& sender) {
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  // With an active session only the driver files proposals; other seats drop them before any
  // count. Without an active session this seat handles them itself.
  if (facts.active && !AmIDriver()) return;
  ++S().counters.received;
  const std::vector<SessionParticipant> people = seat.Participants();
  // Neither this seat nor the driver may propose. The refusal is recorded with number 0, which
  // keeps it local: RefusePaintProposalOf queues no answer for it.
  if ((!facts.sender_id.empty() && sender == facts.sender_id) || SenderIsDriverIn(people, sender)) {
    RefusePaintProposalOf(sender, 0, "sender");
    LogRefused("paint_proposal", sender, "sender");
    return;
  }
  // Screening comes before parsing, so a seat over its rate is turned away before its strokes are
  // read.
  const std::string screened =
      PaintProposal::Screen(S().rates.proposals, sender, IsParticipant(people, sender), PaintProposalNow());
  if (!screened.empty()) {
    // Nothing is parsed yet, so the number is taken from the raw message by SeqOf, which yields 0
    // for a missing or invalid one. The guest can then still be told which proposal was refused.
    RefusePaintProposalOf(sender, SeqOf(msg), screened);
    FlushPaintRefusals();
    return;
  }
  Proposal p;
  std::string bad;
  if (!PaintProposal::ParseProposal(msg, p, &bad)) {
    RefusePaintProposalOf(sender, 0, bad);
    LogRefused("paint_proposal", sender, bad);
    return;
  }
  if (PaintProposalMustWait()) {
    // The limits are checked before the proposal is stored. A sender with 30000 points waiting who
    // offers 12000 more would reach 42000, above 40000, and is refused, although 12000 alone is
    // within the 16000 for one proposal.
    const size_t points = PointsOf(p.strokes);
    size_t same_sender = 0;
    for (const Proposal& w : S().waiting)
      if (w.target.sender_id == sender) same_sender += PointsOf(w.strokes);
    if (S().waiting.size() >= kMaxWaiting || points > kWaitingPoints || same_sender + points > kWaitingSenderPoints) {
      RefusePaintProposalOf(sender, p.seq, "waiting");
      FlushPaintRefusals();
    } else {
      S().waiting.push_back(std::move(p));
    }
    return;
  }
  // The reason is empty when nothing was refused, and RefusePaintProposalOf returns at once on
  // that, so success and failure share this path.
  const std::string reason = ApplyPaintProposal(p);
  RefusePaintProposalOf(sender, p.seq, reason);
  FlushPaintRefusals();
}

// Decisions get no answer on the wire: a refusal is counted, kept for the status and logged.
void RefuseDecision(const std::string& sender, const std::string& reason) {
  ++S().counters.decisions_refused;
  S().last_refusal = reason;
  LogRefused("paint_decision", sender, reason);
}

void ReceiveDecision(const json& msg, const std::string& sender, bool is_host) {
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  if (facts.active && !AmIDriver()) return;
  const std::vector<SessionParticipant> people = seat.Participants();
  // Host decisions have their own rate table, so the host's proposals do not use up the allowance
  // for its decisions. Decisions from other seats are charged to the proposal table before they
  // are turned down as "not_host".
  PaintProposal::SenderRate& table = is_host ? S().rates.host_decisions : S().rates.proposals;
  const std::string screened = PaintProposal::Screen(table, sender, IsParticipant(people, sender), PaintProposalNow());
  if (!screened.empty()) return RefuseDecision(sender, screened);
  Decision d;
  std::string bad;
  if (!PaintProposal::ReadDecision(msg, d, &bad)) return RefuseDecision(sender, bad);
  // This flag was stamped from the transport's binding in HandlePaintProposalMessage, so it does
  // not depend on what the body claimed.
  if (!d.target.is_host) return RefuseDecision(sender, "not_host");
  if (!facts.sender_id.empty() && sender == facts.sender_id) return RefuseDecision(sender, "sender");
  if (PaintProposalMustWait()) {
    if (S().waiting_decisions.size() >= kMaxWaiting) return RefuseDecision(sender, "waiting");
    S().waiting_decisions.push_back(std::move(d));
    return;
  }
  ApplyPaintDecision(d);
}

void ReceiveRefusal(const json& msg, const std::string& sender) {
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  PaintProposal::HeardRefusal heard;
  std::string bad;
  if (!PaintProposal::ReadRefusal(msg, heard, &bad)) return LogRefused("paint_refusal", sender, bad);
  // Only a guest that is not driving takes refusals, only from the current driver, and only when
  // they are addressed to its own id.
  if (!facts.active || AmIDriver()) return;
  if (!SenderIsDriverIn(seat.Participants(), sender)) return LogRefused("paint_refusal", sender, "not the driver");
  if (facts.sender_id.empty() || heard.refusal.target_id != facts.sender_id || sender == facts.sender_id) return;
  ++S().counters.refusals_heard;
  S().last_heard = heard.refusal.reason;
  size_t named = 0;
  for (std::int64_t seq : heard.refusal.seqs) {
    PaintProposal::SentProposal sent;
    // Numbers the sent log does not yield are skipped and not counted in `named`; if none is
    // known, no notice is shown.
    if (!S().sent_log.Take(seq, sent)) continue;
    ++named;
    bool removed = false;
    // Track B's drawings live outside the playlist rows, so the clip must still be the one the
    // stroke was drawn on. Otherwise the stroke is left alone, yet its number still counts as
    // named.
    if (sent.target.track_idx == 1) {
      if (TrackBShows(sent.target)) {
        std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
        removed = RemoveProposedStroke(GetAnnotations(1), sent.target.frame, sent.stroke);
        const int row = AnnotationRowOfTrack(1);
        if (removed && row >= 0) g_review_dirty.MarkRow(row);
      }
    } else {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      // The row is looked up again by path and name, because the playlist may have changed since
      // the proposal was sent.
      const int row = PaintProposalRowOf(sent.target);
      if (row >= 0) {
        removed = RemoveProposedStroke(g_playlist[static_cast<size_t>(row)].annotations, sent.target.frame, sent.stroke);
        if (removed) g_review_dirty.MarkRow(row);
      }
    }
    if (removed) {
      ++S().counters.refusals_removed;
      // The selection's indices would point past the stroke that went.
      if (g_paint_selection.track == sent.target.track_idx && g_paint_selection.frame == sent.target.frame)
        LetPaintSelectionGo("proposal refused");
    }
  }
  if (named == 0) return;
  S().counters.refusals_named += named;
  const std::string words = PaintProposal::RefusalWords(heard.refusal.reason);
  ShowMediaNotice(words);
  S().last_shown = words;
}

void ReceiveRule(const json& msg, const std::string& sender, bool is_host) {
  const SessionFacts facts = PaintSessionSeat().Facts();
  auto ignore = [&](const char* why) {
    ++S().counters.rules_ignored;
    LogRefused("paint_rule", sender, why);
  };
  // Rules matter to guests only; the seat that hosts the session does not take one from a peer.
  if (!facts.active || SeatHostsSession(facts)) return ignore("this seat hosts or has no session");
  if (!is_host) return ignore("not_host");
  if (sender.empty() || sender.size() > 256) return ignore("sender_id");
  // The first host to state a rule in this session stays its author; later messages may change the
  // rule only if they come from that same sender.
  if (RuleOfThisSession(facts) && g_paint_rule.author != sender) return ignore("another host's rule is kept");
  const auto d = msg.find("driver_only");
  // A missing or non-boolean field reads as false, which means that everyone may paint.
  const bool driver_only = d != msg.end() && d->is_boolean() && d->get<bool>();
  // Permission is compared before and after the rule is stored, so the notice appears when
  // painting is lost and not each time the same rule is repeated.
  const bool allowed_before = PaintAllowedHere();
  g_paint_rule = {facts.session_id, sender, driver_only, true};
  ++S().counters.rules_heard;
  if (allowed_before && !PaintAllowedHere()) {
    const std::string words = PaintProposal::RefusalWords("driver_only");
    ShowMediaNotice(words);
    S().last_shown = words;
  }
}

// Seats that left since the last frame are forgotten one by one.
void FollowSeats(const std::vector<SessionParticipant>& people) {
  std::vector<std::string> now;
  for (const SessionParticipant& p : people) now.push_back(p.sender_id);
  for (const std::string& was : S().seats_seen)
    if (std::find(now.begin(), now.end(), was) == now.end()) ForgetPaintSeat(was);
  S().seats_seen = std::move(now);
}

}  // namespace

void InstallPaintBusySource(std::function<PaintBusyFacts()> source) { g_busy_source = std::move(source); }

void InstallPaintProposalClock(std::function<double()> clock) { g_clock = std::move(clock); }

double PaintProposalNow() { return g_clock ? g_clock() : glfwGetTime(); }

std::vector<SessionInboxMessage> PumpSessionInbox() {
  std::vector<SessionInboxMessage> rest;
  for (SessionInboxMessage& m : PaintSessionSeat().DrainInbox()) {
    // Parsing is told not to throw; text that is not JSON comes back discarded and is passed on in
    // `rest` for the caller. Messages that remain keep their inbox order.
    const json body = json::parse(m.text, nullptr, false);
    if (!body.is_discarded() && HandlePaintProposalMessage(body, m.sender_id, m.is_host)) continue;
    if (!body.is_discarded() && HandleLaserMessage(body, m.sender_id, PaintProposalNow())) continue;
    rest.push_back(std::move(m));
  }
  return rest;
}

bool HandlePaintProposalMessage(const json& msg, const std::string& sender_id, bool is_host) {
  if (!msg.is_object()) return false;
  auto type_it = msg.find("type");
  if (type_it == msg.end() || !type_it->is_string()) return false;
  const std::string type = type_it->get<std::string>();
  const bool paint = type == "paint_proposal" || type == "paint_decision" || type == "paint_refusal";
  if (type == "playlist_thumb") return true;
  if (!paint && type != "paint_rule") return false;

  // The transport's binding decides who sent it: a body that names another
  // seat or claims another host flag is a forgery and nothing more is done.
  const auto body_sender = msg.find("sender_id");
  const auto body_host = msg.find("is_host");
  // A sender_id that is present but not a string counts as forged. An is_host that is not a
  // boolean does not, since the stamp below replaces it for the message types that get one.
  const bool forged = (body_sender != msg.end() && !(body_sender->is_string() && *body_sender == sender_id)) ||
                      (body_host != msg.end() && body_host->is_boolean() && body_host->get<bool>() != is_host);
  if (type == "paint_rule") {
    if (forged) {
      ++S().counters.rules_ignored;
      LogRefused(type, sender_id, "sender");
    } else {
      ReceiveRule(msg, sender_id, is_host);
    }
    return true;
  }
  // Must precede the receivers: done later, it would wipe what they had just queued for the new
  // session.
  FollowSession(PaintSessionSeat().Facts());
  // What the readers see is the bound identity, whatever the body left out.
  json stamped = msg;
  stamped["sender_id"] = sender_id;
  stamped["is_host"] = is_host;
  if (forged) {
    if (type == "paint_proposal") {
      ++S().counters.received;
      RefusePaintProposalOf(sender_id, 0, "sender");
    } else if (type == "paint_decision") {
      ++S().counters.decisions_refused;
      S().last_refusal = "sender";
    }
    LogRefused(type, sender_id, "sender");
    return true;
  }
  if (type == "paint_proposal")
    ReceiveProposal(stamped, sender_id);
  else if (type == "paint_decision")
    ReceiveDecision(stamped, sender_id, is_host);
  else
    ReceiveRefusal(stamped, sender_id);
  return true;
}

void ApplyWaitingPaintProposals() {
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  // Session and seat changes are followed even while the driver is busy, so a departed seat's
  // waiting work is dropped before it can be applied. Due refusals go out as well, since sending
  // them does not disturb a drag or a stroke.
  FollowSession(facts);
  FollowSeats(seat.Participants());
  FlushPaintRefusals();
  if (PaintProposalMustWait()) return;
  const bool mine = !facts.active || AmIDriver();
  std::vector<Decision> decisions;
  // Swapping empties the queue before the loop, so nothing done while applying can alter the list
  // being walked.
  decisions.swap(S().waiting_decisions);
  // Decisions run before proposals, so a waiting keep or remove acts on strokes already on the
  // frame and not on those of proposals still in the queue.
  for (const Decision& d : decisions) {
    if (mine) {
      ApplyPaintDecision(d);
    } else {
      // The seat stopped driving while these waited. They are dropped and counted, with no answer
      // sent, because only the driver may refuse.
      ++S().counters.decisions_refused;
      S().last_refusal = "baton";
    }
  }
  std::vector<Proposal> proposals;
  proposals.swap(S().waiting);
  for (const Proposal& p : proposals) {
    if (mine) {
      RefusePaintProposalOf(p.target.sender_id, p.seq, ApplyPaintProposal(p));
    } else {
      ++S().counters.refused;
      S().last_refusal = "baton";
    }
  }
}

std::string ApplyPaintProposal(const Proposal& proposal) {
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  // Checked when the proposal is applied rather than when it arrives, so one that waited meets the
  // rule in force now. The returned text is the refusal reason, empty if there is none.
  if (facts.active && RuleOfThisSession(facts) && g_paint_rule.pilot_only) return "driver_only";
  Proposal p = proposal;
  PaintAuthor::Author author;
  const std::vector<SessionParticipant> people = seat.Participants();
  // Name and colour come from the participant list, not from the message, so a guest cannot sign
  // strokes as somebody else. A sender no longer listed leaves the default author.
  if (const SessionParticipant* who = ParticipantOf(people, p.target.sender_id))
    author = PaintAuthor::Local(who->display_name,
                                PaintAuthor::PackColour(who->color[0], who->color[1], who->color[2]), "");
  for (AnnotationStroke& s : p.strokes) {
    s.author = author;
    s.track = p.target.track_idx;
  }
  const PaintProposal::Target& t = p.target;
  const double now = PaintProposalNow();
  if (t.track_idx == 1) {
    if (!TrackBShows(t)) return "shot";
    const std::int64_t count = TrackBFrames();
    // Frames count from zero: with 240 frames, 239 is accepted and 240 refused. When the length is
    // unknown, frames up to 99999 pass.
    if (t.frame >= (count > 0 ? count : 100000)) return "frame";
    PaintProposal::Placement placed;
    {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      placed = PaintProposal::AddToFrame(S().budget, GetAnnotations(1), p, now);
    }
    // `added` and `refusal` are read separately, so strokes that were placed are sent on even when
    // the placement also returns a reason.
    if (placed.added > 0) {
      BroadcastAnnotations(1, t.frame, true);
      ++S().counters.applied;
    }
    return placed.refusal;
  }
  int row = -1;
  PaintProposal::Placement placed;
  {
    // Finding the row and adding to it happen under one lock, so the index cannot go stale in
    // between.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    row = PaintProposalRowOf(t);
    if (row < 0) return "shot";
    PlaylistItem& item = g_playlist[static_cast<size_t>(row)];
    if (t.frame >= (item.duration_frames > 0 ? item.duration_frames : 100000)) return "frame";
    placed = PaintProposal::AddToFrame(S().budget, item.annotations, p, now);
  }
  if (placed.added > 0) {
    NotesCardRowChanged(row, t.frame);
    ++S().counters.applied;
  }
  return placed.refusal;
}

// Every non-empty reason is counted here, but only three codes reach the guest: budget,
// driver_only and rate, with "waiting" sent as rate. Others, and refusals without a sender or a
// valid number, stay local. Nothing is sent from here; the numbers wait for FlushPaintRefusals.
void RefusePaintProposalOf(const std::string& sender_id, std::int64_t seq, const std::string& reason) {
  if (reason.empty()) return;
  ++S().counters.refused;
  S().last_refusal = reason;
  std::string code;
  if (reason == "budget" || reason == "driver_only" || reason == "rate") code = reason;
  if (reason == "waiting") code = "rate";
  if (code.empty() || sender_id.empty() || seq <= 0) return;
  std::vector<PaintProposal::RefusalPacer::SeatRefusals>& seats = S().pacer.seats;
  auto it = std::find_if(seats.begin(), seats.end(), [&](const auto& e) { return e.sender_id == sender_id; });
  const double now = PaintProposalNow();
  if (it == seats.end()) {
    double last_sent = now - 2.0;  // the first batch to a seat goes out at once
    if (seats.size() >= kMaxPacerSeats) {
      // The table is full: the entry with no numbers pending and the oldest last send makes room.
      // If all have numbers pending, this refusal goes unanswered.
      auto idle = seats.end();
      for (auto e = seats.begin(); e != seats.end(); ++e)
        if (e->seqs.empty() && (idle == seats.end() || e->last_sent < idle->last_sent)) idle = e;
      if (idle == seats.end()) return;
      seats.erase(idle);
      // A seat that takes an evicted place starts as if just answered. At time 10 its first batch
      // is due at 11, whereas in a table with room it would be due at once, so changing ids does
      // not get round the pacing.
      last_sent = now;
    }
    seats.push_back({sender_id, last_sent, {}, false, false});
    it = seats.end() - 1;
  }
  // The flags are set before the duplicate check, so a repeated number can still raise the reason
  // given for the batch.
  if (code == "budget") it->budget = true;
  if (code == "driver_only") it->driver_only = true;
  if (std::find(it->seqs.begin(), it->seqs.end(), seq) != it->seqs.end()) return;
  // The oldest number gives way once the batch is as long as the guest's own log of sent
  // proposals.
  if (it->seqs.size() >= PaintProposal::SentLog::kKept) it->seqs.erase(it->seqs.begin());
  it->seqs.push_back(seq);
}

void FlushPaintRefusals() {
  std::vector<PaintProposal::RefusalPacer::SeatRefusals>& seats = S().pacer.seats;
  if (std::none_of(seats.begin(), seats.end(), [](const auto& e) { return !e.seqs.empty(); })) return;
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  // A seat that cannot send or no longer drives has no say over proposals, so its pending refusals
  // are dropped rather than kept for later.
  if (!SessionCanSend() || (facts.active && !AmIDriver())) {
    seats.clear();
    return;
  }
  const double now = PaintProposalNow();
  double next_due = -1.0;
  for (auto& e : seats) {
    if (e.seqs.empty()) continue;
    // At most one batch a second per seat. With the last send at 10.0 and now 10.3, the entry
    // waits until 11.0, and the earliest such time is kept for the wake-up below.
    if (now - e.last_sent < 1.0) {
      const double due = e.last_sent + 1.0;
      if (next_due < 0.0 || due < next_due) next_due = due;
      continue;
    }
    // A batch carries one reason for all its numbers; the strongest wins: driver_only, then
    // budget, then rate.
    const char* reason = e.driver_only ? "driver_only" : e.budget ? "budget" : "rate";
    const std::string text = PaintProposal::RefusalWire(facts.session_id, facts.sender_id, now, e.sender_id, e.seqs, reason);
    if (!text.empty()) {
      seat.Send(text);
      ++S().counters.refusals_sent;
      S().counters.refusals_said += std::min(e.seqs.size(), PaintProposal::SentLog::kKept);
    }
    // Cleared even if no text could be built, so a batch that yields none is not tried again at
    // each flush.
    e.seqs.clear();
    e.budget = e.driver_only = false;
    e.last_sent = now;
  }
  // Without this wake-up an idle interface might draw no further frame, and the held numbers would
  // stay unsent.
  if (next_due >= 0.0) RedrawLogic::WakeAt(next_due);
}

// True while sync is off or the driver is in the middle of an action, so that strokes do not
// change under a drag, typing or a drawing in progress.
bool PaintProposalMustWait() {
  const SessionFacts facts = PaintSessionSeat().Facts();
  if (!facts.sync_lock) return true;
  if (!g_busy_source) return false;
  const PaintBusyFacts b = g_busy_source();
  return b.select_drag || b.void_press || b.text_typing || b.stroke_drawing;
}

// Track 1 gives the loaded video or else the first image of the sequence; any other track gives
// the current playlist row. Both outputs are empty when nothing is loaded.
void PaintProposalShotOf(int track, std::string& path, std::string& name) {
  path.clear();
  if (track == 1) {
    {
      std::lock_guard<std::mutex> lk(g_video_path_mut);
      if (g_is_video_b.load()) path = g_video_path_b;
    }
    if (path.empty()) path = g_sequence_store_b.FirstOr("");
  } else {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const int row = g_current_playlist_idx.load();
    if (row >= 0 && static_cast<size_t>(row) < g_playlist.size()) path = g_playlist[static_cast<size_t>(row)].path;
  }
  name = path.empty() ? std::string() : FileNameOf(path);
}

int PaintProposalRowOf(const PaintProposal::Target& target) {
  return MatchClipIndex(PlaylistRowPaths(), target.path, target.name);
}

// Drops the seat's rates, waiting work and pending refusals. Its budget entry stays and is merely
// marked gone.
void ForgetPaintSeat(const std::string& sender_id) {
  for (PaintProposal::SenderRate* table : {&S().rates.proposals, &S().rates.host_decisions})
    std::erase_if(table->buckets, [&](const auto& b) { return b.sender_id == sender_id; });
  for (auto& c : S().budget.seats)
    if (c.sender_id == sender_id) c.gone = true;
  std::erase_if(S().waiting, [&](const Proposal& p) { return p.target.sender_id == sender_id; });
  std::erase_if(S().waiting_decisions, [&](const Decision& d) { return d.target.sender_id == sender_id; });
  std::erase_if(S().pacer.seats, [&](const auto& e) { return e.sender_id == sender_id; });
}

// The proposal number and the counters are left alone. Since numbers go on rising, a late refusal
// from an earlier session cannot name a stroke sent in this one.
void ForgetPaintProposals() {
  PaintProposalState& s = S();
  s.rates = PaintProposal::Rates();
  s.budget = PaintProposal::SeatBudget();
  s.waiting.clear();
  s.waiting_decisions.clear();
  s.pacer = PaintProposal::RefusalPacer();
  s.sent_log = PaintProposal::SentLog();
  s.seats_seen.clear();
  if (!SeatHostsSession(PaintSessionSeat().Facts())) g_paint_rule = PaintRule::State();
}

// The caller must hold the playlist lock. Of five strokes with two proposed, keep clears two marks
// and leaves five, while remove leaves three; both return 2.
int DecidePaintFrame(FrameAnnotation& frame, bool keep) {
  std::vector<AnnotationStroke> before = frame.strokes;
  int changed = 0;
  if (keep) {
    for (AnnotationStroke& s : frame.strokes)
      if (s.proposed) {
        s.proposed = false;
        ++changed;
      }
  } else {
    changed = static_cast<int>(std::erase_if(frame.strokes, [](const AnnotationStroke& s) { return s.proposed; }));
  }
  // An undo step is stored only on a real change, so deciding a frame without proposed strokes
  // leaves undo and redo as they were.
  if (changed > 0) {
    frame.undo_stack.push_back(std::move(before));
    frame.redo_stack.clear();
    // Removal shifts the indices of the strokes behind, which a selection may still hold; keeping
    // moves nothing, so the selection can stay.
    if (!keep) LetPaintSelectionGo("proposed removed");
  }
  return changed;
}

void PaintDecideHere(int row, int frame, bool keep) {
  std::string path;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    PlaylistItem& item = g_playlist[static_cast<size_t>(row)];
    auto it = item.annotations.find(frame);
    if (it == item.annotations.end() || DecidePaintFrame(it->second, keep) == 0) return;
    path = item.path;
  }
  // Sends the frame itself if this seat drives. Otherwise the decision is sent below, and the
  // driver applies it to its own copy.
  NotesCardRowChanged(row, frame);
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  if (!SessionCanSend() || !facts.active || AmIDriver()) return;
  // The clip is named by path and file name instead of by row, because the driver looks up the row
  // in its own playlist.
  json msg = PaintProposal::TargetJson("paint_decision", facts.session_id, facts.sender_id, PaintProposalNow(),
                                       SeatHostsSession(facts), 0, frame, path, FileNameOf(path));
  msg["keep"] = keep;
  // Invalid UTF-8 in a path is replaced instead of making dump throw.
  seat.Send(msg.dump(-1, ' ', false, json::error_handler_t::replace));
  ++S().counters.decisions_sent;
}

// A clip or frame that is not found, or one with nothing left to decide, ends quietly: no
// broadcast and no count. A repeated decision is therefore harmless.
void ApplyPaintDecision(const Decision& decision) {
  const PaintProposal::Target& t = decision.target;
  if (t.track_idx == 1) {
    if (!TrackBShows(t)) return;
    int changed = 0;
    {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      FrameAnnotationMap& map = GetAnnotations(1);
      auto it = map.find(t.frame);
      if (it != map.end()) changed = DecidePaintFrame(it->second, decision.keep);
    }
    if (changed > 0) {
      BroadcastAnnotations(1, t.frame, true);
      ++S().counters.decisions_applied;
    }
    return;
  }
  int row = -1, changed = 0;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    row = PaintProposalRowOf(t);
    if (row < 0) return;
    FrameAnnotationMap& map = g_playlist[static_cast<size_t>(row)].annotations;
    auto it = map.find(t.frame);
    if (it != map.end()) changed = DecidePaintFrame(it->second, decision.keep);
  }
  if (changed > 0) {
    NotesCardRowChanged(row, t.frame);
    ++S().counters.decisions_applied;
  }
}

int PaintRulePeopleValue() {
  const SessionFacts facts = PaintSessionSeat().Facts();
  if (!facts.active || !SeatHostsSession(facts)) return -1;
  return RuleOfThisSession(facts) && g_paint_rule.pilot_only ? 1 : 0;
}

std::int64_t NextPaintProposalSeq() {
  // 0 stands for "no number"; such a proposal can be refused, but the refusal is not sent back to
  // the guest.
  if (S().seq >= PaintProposal::kMaxSeq) return 0;
  return ++S().seq;
}

void LogSentPaintProposal(PaintProposal::SentProposal sent) {
  ++S().counters.proposals_sent;
  S().sent_log.Add(std::move(sent));
}

void NotesCardRowChanged(int row, int frame) {
  if (row < 0) return;
  g_review_dirty.dirty = true;
  g_review_dirty.MarkRow(row);
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  // The row is already marked for the review at this point; these checks only decide whether the
  // frame is sent.
  if (!SessionCanSend() || !facts.sync_lock || (facts.active && !AmIDriver())) return;
  // The session's frame messages speak of the current row.
  if (AnnotationRowOfTrack(0) != row) return;
  // The strokes are copied under the lock and sent after it is released. A frame without an entry
  // sends an empty list.
  std::vector<AnnotationStroke> strokes;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const FrameAnnotationMap& map = g_playlist[static_cast<size_t>(row)].annotations;
    auto it = map.find(frame);
    if (it != map.end()) strokes = it->second.strokes;
  }
  seat.SendFrameDrawings(0, frame, strokes, true);
}

void NotePaintProposedThumb(const PaintProposedThumb& thumb) {
  // Clearing comes before the size check, so the limit of 64 applies to one interface frame and a
  // full list does not block the next.
  if (!g_paint_proposed_thumbs.empty() && g_paint_proposed_thumbs.back().ui_frame != thumb.ui_frame)
    g_paint_proposed_thumbs.clear();
  if (g_paint_proposed_thumbs.size() >= 64) return;
  g_paint_proposed_thumbs.push_back(thumb);
}

namespace {
json RectOrNull(const float r[4]) {
  // Written as a negated comparison so that a NaN width gives null too, as does a width of zero
  // such as {10, 5, 10, 25}.
  if (!(r[2] - r[0] > 0.0f)) return nullptr;
  return json::array({r[0], r[1], r[2], r[3]});
}
}  // namespace

json PaintProposalStatusJsonAt(int ui_frame) {
  const PaintProposalState& s = S();
  const PaintProposalCounters& c = s.counters;
  const SessionFacts facts = PaintSessionSeat().Facts();
  const bool known = RuleOfThisSession(facts);
  json thumbs = json::array();
  for (const PaintProposedThumb& t : g_paint_proposed_thumbs) {
    // The list is cleared only by a newer record, so old entries linger once no thumbnail is
    // drawn. At frame 100, records from 98 on are reported and one from 97 is left out.
    if (ui_frame - t.ui_frame > 2) continue;
    thumbs.push_back({{"row", t.row}, {"frame", t.frame}, {"words", t.words},
                      {"keep", RectOrNull(t.keep)}, {"remove", RectOrNull(t.remove)}});
  }
  return json{{"may_paint", PaintAllowedHere()},
              {"sent", c.proposals_sent},
              {"rule",
               {{"driver_only", facts.active && known && g_paint_rule.pilot_only},
                {"known", known},
                {"sent", c.rules_sent},
                {"heard", c.rules_heard},
                {"ignored", c.rules_ignored}}},
              {"received", c.received},
              {"applied", c.applied},
              {"refused", c.refused},
              {"last_refusal", s.last_refusal},
              {"waiting", s.waiting.size()},
              {"seats", s.rates.proposals.buckets.size()},
              {"budget_seats", s.budget.seats.size()},
              {"refusals",
               {{"sent", c.refusals_sent},
                {"said", c.refusals_said},
                {"heard", c.refusals_heard},
                {"named", c.refusals_named},
                {"removed", c.refusals_removed},
                {"last_heard", s.last_heard},
                {"shown", s.last_shown},
                {"kept", s.sent_log.entries.size()}}},
              {"decisions",
               {{"sent", c.decisions_sent}, {"applied", c.decisions_applied}, {"refused", c.decisions_refused}}},
              {"thumbs", thumbs}};
}

json PaintProposalStatusJson() {
  // ImGui's frame count needs a context; without one the status is built for frame 0.
  return PaintProposalStatusJsonAt(ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
}
