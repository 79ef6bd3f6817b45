// The live session's drawing proposals on this seat: the paint messages of
// the inbox and who they are attributed to, holding them while the driver is
// busy, filing guests' strokes within their budgets, paced refusals, the
// guest's removal of refused strokes, keeping or removing proposed drawings,
// and the host's paint rule as a guest hears it. UI thread only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/review/paint_session.h"
#include "review/paint_proposal.h"

struct PaintProposalCounters {
  std::uint64_t rules_sent = 0, rules_heard = 0, rules_ignored = 0;
  std::uint64_t received = 0, refused = 0, applied = 0;
  std::uint64_t decisions_sent = 0, decisions_refused = 0, decisions_applied = 0;
  std::uint64_t refusals_sent = 0, refusals_said = 0;
  std::uint64_t refusals_heard = 0, refusals_named = 0, refusals_removed = 0;
  std::uint64_t proposals_sent = 0;
};

struct PaintProposalState {
  std::string session_id;  // the session the tables below belong to
  PaintProposal::Rates rates;
  PaintProposal::SeatBudget budget;
  std::vector<PaintProposal::Proposal> waiting;
  std::vector<PaintProposal::Decision> waiting_decisions;
  PaintProposal::RefusalPacer pacer;
  PaintProposal::SentLog sent_log;
  std::int64_t seq = 0;  // the guest's last proposal number; never reset
  std::vector<std::string> seats_seen;
  PaintProposalCounters counters;  // kept across sessions
  std::string last_refusal, last_heard, last_shown;
};
extern PaintProposalState g_paint_proposals;

// What keeps the driver busy besides the sync lock; the main loop installs
// its source.
struct PaintBusyFacts {
  bool select_drag = false;
  bool void_press = false;
  bool text_typing = false;  // the Text tool with a field taking the keys
  bool stroke_drawing = false;
};
void InstallPaintBusySource(std::function<PaintBusyFacts()> source);
// The clock of pacing and budgets in seconds (the interface clock unless a
// test installs another).
void InstallPaintProposalClock(std::function<double()> clock);
double PaintProposalNow();

// Drains the session inbox once: every message goes to
// HandlePaintProposalMessage first; the ones it does not take are returned.
std::vector<SessionInboxMessage> PumpSessionInbox();
// One message attributed to the sender id and host flag the transport bound
// to its connection; true when it was a paint message (consumed).
bool HandlePaintProposalMessage(const nlohmann::json& msg, const std::string& sender_id, bool is_host);
void ApplyWaitingPaintProposals();
std::string ApplyPaintProposal(const PaintProposal::Proposal& proposal);
void RefusePaintProposalOf(const std::string& sender_id, std::int64_t seq, const std::string& reason);
void FlushPaintRefusals();
bool PaintProposalMustWait();
void PaintProposalShotOf(int track, std::string& path, std::string& name);
int PaintProposalRowOf(const PaintProposal::Target& target);
void ForgetPaintSeat(const std::string& sender_id);
void ForgetPaintProposals();

// Keep (clear the mark) or remove the proposed strokes of a frame in one
// undo step; the number of strokes changed.
int DecidePaintFrame(FrameAnnotation& frame, bool keep);
void PaintDecideHere(int row, int frame, bool keep);
void ApplyPaintDecision(const PaintProposal::Decision& decision);
// -1 outside a session and on a guest; on the host 1 pilot-only, else 0.
int PaintRulePeopleValue();

// The guest's side that the session's drawing sync writes: the next
// proposal number (0 once past 2^53 - 1: sent without one) and the log of
// what was sent.
std::int64_t NextPaintProposalSeq();
void LogSentPaintProposal(PaintProposal::SentProposal sent);

// A notes card's row changed: marked for the review and, when this seat
// drives with sync on (or has no session), its frame offered to the others.
void NotesCardRowChanged(int row, int frame);

// A note thumbnail that showed proposed drawings, as the notes panel drew it.
struct PaintProposedThumb {
  int row = -1;
  int frame = 0;
  int ui_frame = 0;
  std::string words;
  float keep[4] = {0, 0, 0, 0};
  float remove[4] = {0, 0, 0, 0};
};
// At most 64; restarted by the first record of a new interface frame.
extern std::vector<PaintProposedThumb> g_paint_proposed_thumbs;
void NotePaintProposedThumb(const PaintProposedThumb& thumb);

// The "proposals" object of "paint_over" in "status".
nlohmann::json PaintProposalStatusJson();
nlohmann::json PaintProposalStatusJsonAt(int ui_frame);
