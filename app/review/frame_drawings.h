// Where each track's drawings live and under which frame they are filed,
// what a new stroke carries (tool settings, author, hold), and whether the
// local seat may draw now. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/review/paint_session.h"
#include "review/annotation.h"

// Where track B's drawings are kept; RefreshTrackBAnnotations keeps it.
struct TrackBAnnotationHome {
  std::string identity;  // B's movie path or the first file of its sequence
  std::string key;       // its media key, empty when B shows nothing
  int row = -1;          // the first row of that key, or -1
  std::string row_path;  // that row's path when the record was refreshed
  std::uint64_t playlist_size = 0;
  std::string version_name;  // B's current version name
};
extern TrackBAnnotationHome g_track_b_annotation_home;

namespace PaintRule {
// The session's paint rule as set by the host or heard from it.
struct State {
  std::string session_id;
  std::string author;  // the sender id of the host that set it
  bool pilot_only = false;
  bool known = false;
};
}  // namespace PaintRule
extern PaintRule::State g_paint_rule;

// The row the last new stroke began on (a guest's stroke goes out as a
// proposal only while that row is current).
extern int g_paint_proposal_stroke_clip;

// The main loop's active tool (-1 Select, 0 Brush, 1 Text, 2 Arrow, 3 Shape,
// 4 Laser, 5 Eraser, 6 Color Picker), through the source it installs.
void InstallActivePaintTool(std::function<int()> tool);
int ActivePaintTool();

// What the B frame key depends on, so the rule can be checked alone.
struct TrackBFrameFacts {
  bool shown = false;  // a B frame is on screen
  int shown_frame = 0;
  std::int64_t count = 0;  // B's frames
  std::int64_t shift = 0;  // 0 with start frames aligned
};
TrackBFrameFacts TrackBFrameFactsNow();
int AnnotationFrameFor(int track, int playhead, const TrackBFrameFacts& b);

// The frame map of a track (0 A, anything else B); never null, a standing
// empty map when the track has nowhere to keep drawings.
FrameAnnotationMap& GetAnnotations(int track);
// The row whose map GetAnnotations gives, -1 when it is not a row's.
int AnnotationRowOfTrack(int track);
int AnnotationFrameOf(int track, int playhead);

// The local author: the display name cleaned, the seat's colour, none when
// the name is the system login's.
PaintAuthor::Author LocalPaintAuthor();
// The login name of the system account, read once.
const std::string& SystemLoginName();
// A default stroke signed by the local author.
AnnotationStroke SignedPaintStroke();
// A stroke of the current tool settings, signed, with the hold and whether
// it is a guest's proposal.
AnnotationStroke NewPaintStroke();
// The hold setting as a stroke takes it: 1 to 999.
int ClampedPaintHold(int hold);

bool PaintAllowedHere();
// Whether a press with the active tool may start a stroke now.
bool PaintStrokeMayStart();
// The same rule on its inputs, for one tool.
bool PaintStrokeMayStartWith(int tool, const SessionFacts& facts, bool driver, const PaintRule::State& rule);
bool PaintAllowedWith(const SessionFacts& facts, bool driver, const PaintRule::State& rule);

// The version text of a track: B's current version name, or the current
// row's version text for A.
std::string TrackVersionTag(int track);
