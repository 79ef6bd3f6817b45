// What drawing needs of the live session: its facts, its people, the local
// seat's name and colour, and sending a frame's drawings. The live-session
// code installs its seat; until then no session runs and the local name is
// the profile's. UI thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "review/annotation.h"

struct SessionParticipant {
  std::string sender_id;
  std::string display_name;
  float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool driver = false;
};

struct SessionFacts {
  bool active = false;
  std::string session_id;
  std::string sender_id;  // this seat's
  bool hosting_lan = false;
  std::string host_token;  // not empty while this seat hosts a relay session
  bool sync_lock = false;
  bool connected = false;  // the session client exists and is connected
};

// One received session message with who sent it as the transport bound it
// to the connection it came on (never what the message itself claims).
struct SessionInboxMessage {
  std::string text;
  std::string sender_id;
  bool is_host = false;
};

class LiveSessionSeat {
 public:
  virtual ~LiveSessionSeat() = default;
  virtual SessionFacts Facts() const = 0;
  virtual std::vector<SessionParticipant> Participants() const = 0;
  virtual std::string LocalName() const = 0;
  // Red, green and blue 0..1; none outside a session.
  virtual std::optional<std::array<float, 3>> LocalColour() const = 0;
  // Offers a frame's drawings to the others (the driver sends the list, a
  // guest its newest stroke as a proposal when `final`).
  virtual void SendFrameDrawings(int track, int frame, const std::vector<AnnotationStroke>& strokes, bool final) = 0;
  // The messages received since the last drain, in arrival order; drained
  // once per UI frame.
  virtual std::vector<SessionInboxMessage> DrainInbox() = 0;
  // Sends one message text through this seat's connection; dropped when
  // there is none, and never reports a failure.
  virtual void Send(const std::string& text) = 0;
};

// The seat installed, else the one of no session. Installing nullptr puts
// the latter back; the seat must outlive its installation.
LiveSessionSeat& PaintSessionSeat();
void InstallLiveSessionSeat(LiveSessionSeat* seat);

// Whether this seat hosts: a LAN session or a relay host token.
bool SeatHostsSession(const SessionFacts& facts);
bool SenderIsDriverIn(const std::vector<SessionParticipant>& people, const std::string& sender_id);
// The local seat holds the driver baton.
bool AmIDriver();
bool SessionCanSend();
// Marks the track's row changed for the review and, in a session that can
// send, offers the frame to the others. A driver's change that is not final
// within 50 ms of the last send is held back (the pacer) instead.
void BroadcastAnnotations(int track, int frame, bool final);

// The pacing of drawing sends: the last send and the one held back.
struct AnnotationPacer {
  double last = 0.0;  // seconds of the paint clock
  bool sent = false;
  bool held = false;
  int track = -1, frame = -1, row = -1;
};
extern AnnotationPacer g_annotation_pacer;
// The clock the pacer reads (seconds); tests install their own, nullptr
// puts the steady clock back.
void InstallPaintSessionClock(std::function<double()> clock);
// Once per frame while connected: the held send goes out once 50 ms passed
// since the last (or the clock went back), when its row is still current,
// the seat can send and it follows or does not drive; the hold is dropped.
void FlushHeldAnnotations();
