/*
 * Gives drawing code one way to ask about the live session and limits how often a stroke in
 * progress is sent. PaintSessionSeat falls back to a static seat that reports no session and drops
 * what it is given, so callers need no null check. BroadcastAnnotations passes a frame's strokes
 * to the seat or parks the frame in g_annotation_pacer, from which FlushHeldAnnotations later
 * feeds it back.
 */
#include "app/review/paint_session.h"

#include <chrono>

#include "app/core/profile_identity.h"
#include "app/review/frame_drawings.h"
#include "playlist/playlist_manager.h"

namespace {

// No live session: nobody else to tell; the name is the profile's.
class NoSessionSeat final : public LiveSessionSeat {
 public:
  SessionFacts Facts() const override { return SessionFacts(); }
  std::vector<SessionParticipant> Participants() const override { return {}; }
  std::string LocalName() const override { return g_profile_identity.name; }
  std::optional<std::array<float, 3>> LocalColour() const override { return std::nullopt; }
  void SendFrameDrawings(int, int, const std::vector<AnnotationStroke>&, bool) override {}
  std::vector<SessionInboxMessage> DrainInbox() override { return {}; }
  void Send(const std::string&) override {}
};

NoSessionSeat g_no_session;
LiveSessionSeat* g_seat = nullptr;
std::function<double()> g_paint_clock;

double PaintClockNow() {
  if (g_paint_clock) return g_paint_clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double kAnnotationPace = 0.05;

}  // namespace

LiveSessionSeat& PaintSessionSeat() { return g_seat ? *g_seat : g_no_session; }

void InstallLiveSessionSeat(LiveSessionSeat* seat) { g_seat = seat; }

bool SeatHostsSession(const SessionFacts& facts) { return facts.hosting_lan || !facts.host_token.empty(); }

bool SenderIsDriverIn(const std::vector<SessionParticipant>& people, const std::string& sender_id) {
  for (const SessionParticipant& p : people)
    if (p.sender_id == sender_id) return p.driver;
  return false;
}

bool AmIDriver() {
  const LiveSessionSeat& seat = PaintSessionSeat();
  const std::string me = seat.Facts().sender_id;
  // An empty own id is refused before the search, or a participant without an id would match it.
  return !me.empty() && SenderIsDriverIn(seat.Participants(), me);
}

bool SessionCanSend() { return PaintSessionSeat().Facts().connected; }

void BroadcastAnnotations(int track, int frame, bool final) {
  const int row = AnnotationRowOfTrack(track);
  // The row is marked before the session checks, so changes made offline count too; a negative row
  // marks nothing.
  if (row >= 0) {
    g_review_dirty.dirty = true;
    g_review_dirty.MarkRow(static_cast<uint64_t>(row));
  }
  LiveSessionSeat& seat = PaintSessionSeat();
  const SessionFacts facts = seat.Facts();
  if (!facts.active || !facts.connected) return;
  // A stroke in progress must not flood the connection.
  AnnotationPacer& pacer = g_annotation_pacer;
  const double now = PaintClockNow();
  const bool driver = AmIDriver();
  // With the driver's last send at 10.00 s, a change at 10.03 waits and one at 10.06 goes out. A
  // clock that went back does not hold it.
  if (driver && !final && pacer.sent && now - pacer.last < kAnnotationPace && now >= pacer.last) {
    // The strokes are not kept, so the later send carries the frame as it is by then.
    pacer.held = true;
    pacer.track = track;
    pacer.frame = frame;
    pacer.row = g_current_playlist_idx.load();
    return;
  }
  if (driver) {
    pacer.last = now;
    pacer.sent = true;
  }
  // Copied under the playlist lock and sent outside this block; a frame without an entry is
  // offered as an empty list.
  std::vector<AnnotationStroke> strokes;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const FrameAnnotationMap& map = GetAnnotations(track);
    auto it = map.find(frame);
    if (it != map.end()) strokes = it->second.strokes;
  }
  seat.SendFrameDrawings(track, frame, strokes, final);
}

AnnotationPacer g_annotation_pacer;

void InstallPaintSessionClock(std::function<double()> clock) { g_paint_clock = std::move(clock); }

void FlushHeldAnnotations() {
  AnnotationPacer& pacer = g_annotation_pacer;
  if (!pacer.held) return;
  const double now = PaintClockNow();
  if (!(now - pacer.last >= kAnnotationPace || now < pacer.last)) return;
  // Cleared before the checks, so a hold that no longer qualifies is dropped, not retried.
  pacer.held = false;
  const SessionFacts facts = PaintSessionSeat().Facts();
  if (pacer.row == g_current_playlist_idx.load() && SessionCanSend() && (facts.sync_lock || !AmIDriver()))
    BroadcastAnnotations(pacer.track, pacer.frame, false);
}
