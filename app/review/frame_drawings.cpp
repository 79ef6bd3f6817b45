/*
 * Finds the annotation map and frame number a track's drawings belong to, fills new strokes from
 * the tool settings, and decides whether the local seat may paint. Track A follows the current
 * playlist row, while track B goes through g_track_b_annotation_home, whose row is rechecked at
 * every lookup. Playlist rows are read under g_playlist.lock. The paint rules are plain functions
 * of the facts passed in, with thin wrappers that feed them the live session state.
 */
#include "app/review/frame_drawings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/playback_globals.h"
#include "app/review/paint_state.h"
#include "compare/track_b_frames.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"

TrackBAnnotationHome g_track_b_annotation_home;
PaintRule::State g_paint_rule;
int g_paint_proposal_stroke_clip = -1;

float g_paint_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
bool g_paint_color_user_set = false;
float g_paint_size = 10.0f / 3.0f;
float g_paint_opacity = 1.0f;
float g_paint_feather = 0.0f;
int g_shape_type = 0;
int g_paint_font_idx = 1;
bool g_paint_is_bold = false;
bool g_paint_is_italic = false;
int g_paint_alignment = 0;
int g_paint_hold = 1;

namespace {

std::function<int()> g_active_tool_source;

// Drawn into when a track has nowhere to keep drawings; never saved.
FrameAnnotationMap& StandingMap(int track) {
  // Static, so a returned reference stays valid for the whole run, and strokes put here are still
  // present at the next call.
  static FrameAnnotationMap a, b;
  return track == 0 ? a : b;
}

// Takes no lock itself, so callers hold g_playlist.lock across this check and the indexing that
// follows it.
bool RowIsValid(int row) { return row >= 0 && static_cast<size_t>(row) < g_playlist.size(); }

// B's owning row while it still holds the path it was found with.
bool HomeRowHolds(const TrackBAnnotationHome& home) {
  // The index alone is not enough: after rows are inserted, removed or reordered it can still be
  // in range but name another clip. The path comparison catches that.
  return RowIsValid(home.row) && g_playlist[static_cast<size_t>(home.row)].path == home.row_path;
}

}  // namespace

void InstallActivePaintTool(std::function<int()> tool) { g_active_tool_source = std::move(tool); }

int ActivePaintTool() { return g_active_tool_source ? g_active_tool_source() : -1; }

TrackBFrameFacts TrackBFrameFactsNow() {
  TrackBFrameFacts f;
  // The viewer's record of the B frame it put on screen (-1 for none).
  f.shown_frame = g_shown_frame_b.load();
  f.shown = f.shown_frame >= 0;
  f.count = g_is_video_b.load() ? g_video_total_frames_b.load() : static_cast<std::int64_t>(g_sequence_store_b.Size());
  // With start frames aligned the offset is dropped, so B's key is the playhead itself, clamped to
  // B's length.
  f.shift = g_align_start_frames.load() ? 0 : TrackBFrameShift();
  return f;
}

// The frame on screen wins over arithmetic, so a stroke is filed under the picture it was drawn
// on. Otherwise the key is playhead plus shift, clamped to B's range: playhead 120, shift -24 and
// 80 frames give 96, clamped to 79.
int AnnotationFrameFor(int track, int playhead, const TrackBFrameFacts& b) {
  if (track == 0) return playhead;
  if (b.shown) return std::max(0, b.shown_frame);
  if (b.count <= 0) return 0;
  const std::int64_t f = static_cast<std::int64_t>(playhead) + b.shift;
  // The sum is 64-bit so it cannot overflow int, and the upper bound keeps the cast in range. The
  // early return for an empty B keeps that bound from falling below 0.
  return static_cast<int>(std::clamp<std::int64_t>(f, 0, std::min<std::int64_t>(b.count, INT32_MAX) - 1));
}

int AnnotationFrameOf(int track, int playhead) { return AnnotationFrameFor(track, playhead, TrackBFrameFactsNow()); }

// The lock covers the lookup, not later use of the returned reference, so fetch the map again
// after the playlist changes instead of keeping it.
FrameAnnotationMap& GetAnnotations(int track) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  if (track == 0) {
    const int row = g_current_playlist_idx.load();
    return RowIsValid(row) ? g_playlist[static_cast<size_t>(row)].annotations : StandingMap(0);
  }
  const TrackBAnnotationHome& home = g_track_b_annotation_home;
  if (HomeRowHolds(home)) return g_playlist[static_cast<size_t>(home.row)].annotations;
  // B is showing media but its recorded row no longer matches or never existed, so the playlist is
  // asked for the drawings by media key.
  if (!home.key.empty()) return g_playlist.ClipAnnotationsFor(home.key, home.identity);
  return StandingMap(1);
}

int AnnotationRowOfTrack(int track) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  if (track == 0) {
    const int row = g_current_playlist_idx.load();
    return RowIsValid(row) ? row : -1;
  }
  return HomeRowHolds(g_track_b_annotation_home) ? g_track_b_annotation_home.row : -1;
}

const std::string& SystemLoginName() {
  static const std::string name = [] {
    // The name is copied into a string because getpwuid returns storage that a later call may
    // overwrite. USER is the fallback, then an empty name.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return std::string(pw->pw_name);
    const char* user = std::getenv("USER");
    return user ? std::string(user) : std::string();
  }();
  return name;
}

PaintAuthor::Author LocalPaintAuthor() {
  const LiveSessionSeat& seat = PaintSessionSeat();
  const auto colour = seat.LocalColour();
  const int32_t rgb = colour ? PaintAuthor::PackColour((*colour)[0], (*colour)[1], (*colour)[2]) : -1;
  return PaintAuthor::Local(seat.LocalName(), rgb, SystemLoginName());
}

AnnotationStroke SignedPaintStroke() {
  AnnotationStroke s;
  s.author = LocalPaintAuthor();
  return s;
}

int ClampedPaintHold(int hold) { return std::clamp(hold, 1, 999); }

AnnotationStroke NewPaintStroke() {
  AnnotationStroke s;
  s.color[0] = g_paint_color[0];
  s.color[1] = g_paint_color[1];
  s.color[2] = g_paint_color[2];
  // Alpha comes from the opacity setting; g_paint_color[3] is not read here.
  s.color[3] = g_paint_opacity;
  s.size = g_paint_size;
  s.feather = g_paint_feather;
  s.type = ActivePaintTool();
  s.shape_type = g_shape_type;
  s.font_idx = g_paint_font_idx;
  s.is_bold = g_paint_is_bold;
  s.is_italic = g_paint_is_italic;
  s.alignment = g_paint_alignment;
  s.author = LocalPaintAuthor();
  s.hold = ClampedPaintHold(g_paint_hold);
  const SessionFacts facts = PaintSessionSeat().Facts();
  s.proposed = facts.active && !SeatHostsSession(facts);
  // Recorded for every new stroke, in a session or not, so calling this has an effect beyond the
  // returned value.
  g_paint_proposal_stroke_clip = g_current_playlist_idx.load();
  return s;
}

namespace {
// The rule heard for the session this seat is in.
bool RuleOfThisSession(const SessionFacts& facts, const PaintRule::State& rule) {
  // The id match keeps a rule left over from an earlier session from applying to this one.
  return rule.known && !facts.session_id.empty() && facts.session_id == rule.session_id;
}
}  // namespace

bool PaintAllowedWith(const SessionFacts& facts, bool driver, const PaintRule::State& rule) {
  if (!facts.active || driver) return true;
  return !(RuleOfThisSession(facts, rule) && rule.pilot_only);
}

// Outside a session, or for the driver, even tool -1 passes. Other seats lose Text (1) and Eraser
// (5), and under a pilot-only rule they keep just Laser (4) and Color Picker (6).
bool PaintStrokeMayStartWith(int tool, const SessionFacts& facts, bool driver, const PaintRule::State& rule) {
  if (!facts.active || driver) return true;
  if (RuleOfThisSession(facts, rule) && rule.pilot_only) return tool == 4 || tool == 6;
  return tool == 0 || tool == 2 || tool == 3 || tool == 4 || tool == 6;
}

bool PaintAllowedHere() { return PaintAllowedWith(PaintSessionSeat().Facts(), AmIDriver(), g_paint_rule); }

bool PaintStrokeMayStart() {
  return PaintStrokeMayStartWith(ActivePaintTool(), PaintSessionSeat().Facts(), AmIDriver(), g_paint_rule);
}

std::string TrackVersionTag(int track) {
  if (track != 0) return g_track_b_annotation_home.version_name;
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const int row = g_current_playlist_idx.load();
  return RowIsValid(row) ? g_playlist[static_cast<size_t>(row)].version_tag : std::string();
}
