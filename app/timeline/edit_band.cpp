/*
 * Shows the playlist as one continuous edit and lets the user scrub through it. EditCutNow turns
 * the rows into a cut, DrawEditBandAt derives pixel runs and text from it, draws the strip and
 * turns a drag into a seek or a row switch, and EditStatusBlock reports the same cut with the last
 * drawn band. The caches form a chain: a new lengths generation rebuilds the cut, and its raised
 * build count makes the runs and words stale.
 */
#include "app/timeline/edit_band.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/core/timecode.h"
#include "app/globals.h"
#include "app/player_context.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "app/timeline/track_a_first_number.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/viewer_layout.h"
#include "ui/timeline/edit_strip_view.h"

#include <GLFW/glfw3.h>

EditBandNote g_edit_band_note;

namespace {

// The row lengths behind the current cut. pending lists the rows whose length was still 0 at the
// last rebuild, and generation rises with each rebuild so that the cut can tell it is out of date.
struct LengthsWatch {
  std::vector<Edit::RowLength> rows;
  std::vector<int> pending;
  std::int64_t playlist_version = -1;
  std::int64_t generation = 0;
} g_lengths;

struct CutCache {
  Edit::Cut cut;
  std::int64_t playlist_version = -1;
  std::int64_t generation = -1;
} g_cut;

Edit::SegmentsCache g_segments;

// Text kept between frames with the values it was made from. The -2 starting values differ even
// from a row or playhead of -1, so the first draw builds the words.
struct EditWordsCache {
  std::string prefix, line, duration;
  int row = -2;
  std::int64_t builds = -1;
  std::int64_t version = -1;
  double rate = -1;
  std::int64_t line_frame = -1;
  std::int64_t line_edit_frame = -2;
} g_words;

// Limits how often a drag may switch rows. Times are in seconds on the glfwGetTime clock, and a
// negative last_switch means no switch has happened yet.
struct ScrubCeiling {
  double min_gap = 0.15;
  double last_switch = -1.0;
  double wake_at = -1.0;
} g_edit_scrub_ceiling;

Edit::RowLength LengthOf(const PlaylistItem& row) {
  Edit::RowLength r;
  // A row without a path gets -1 and is never waited for; a row with a path but no duration gets
  // 0, which puts it on the pending list.
  r.frames = row.path.empty() ? -1 : std::max(0, row.duration_frames);
  r.in_frame = row.in_frame;
  r.out_frame = row.out_frame;
  r.fps = Edit::RowFps(row.target_fps_idx, row.custom_fps);
  return r;
}

bool SameLength(const Edit::RowLength& a, const Edit::RowLength& b) {
  return a.frames == b.frames && a.in_frame == b.in_frame && a.out_frame == b.out_frame && !Edit::RatesDiffer(a.fps, b.fps);
}

double PlaybackRate() {
  const float f = g_play_fps_atomic.load();
  return f > 0 ? f : 24.0;
}

}  // namespace

// Returns the shared cut, rebuilding it under the playlist lock only when something changed. The
// reference points into the cache, so a later call may replace what it shows.
const Edit::Cut& EditCutNow() {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  const std::int64_t version = static_cast<std::int64_t>(g_playlist.rows_revision.load());
  bool rebuild = version != g_lengths.playlist_version || rows.size() != g_lengths.rows.size();
  const int cur = g_current_playlist_idx.load();
  // The current row is compared on each call, which catches a change to its trim, length or rate
  // that did not raise the playlist revision.
  if (!rebuild && cur >= 0 && static_cast<size_t>(cur) < rows.size())
    rebuild = !SameLength(LengthOf(rows[static_cast<size_t>(cur)]), g_lengths.rows[static_cast<size_t>(cur)]);
  // A pending row forces a rebuild only once its duration is known, so rows still waiting cost no
  // rebuild per frame.
  for (int p : g_lengths.pending) {
    if (rebuild) break;
    if (p >= 0 && static_cast<size_t>(p) < rows.size() && !rows[static_cast<size_t>(p)].path.empty() &&
        rows[static_cast<size_t>(p)].duration_frames > 0)
      rebuild = true;
  }
  if (rebuild) {
    g_lengths.playlist_version = version;
    ++g_lengths.generation;
    g_lengths.rows.clear();
    g_lengths.pending.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
      g_lengths.rows.push_back(LengthOf(rows[i]));
      if (g_lengths.rows.back().frames == 0) g_lengths.pending.push_back(static_cast<int>(i));
    }
  }
  if (!g_cut.cut.valid || g_cut.playlist_version != version || g_cut.generation != g_lengths.generation) {
    // BuildCut returns a new object, so the count is carried over by hand. If it restarted, runs
    // and words made for an older cut could pass as current.
    const std::int64_t builds = g_cut.cut.builds + 1;
    g_cut.cut = Edit::BuildCut(g_lengths.rows);
    g_cut.cut.builds = builds;
    g_cut.playlist_version = version;
    g_cut.generation = g_lengths.generation;
  }
  return g_cut.cut;
}

const Edit::SegmentsCache& EditSegmentsNow() { return g_segments; }

// Extra height for the band, zero outside the edit layout or the complete level. With a 17 px
// line, scale 1.5 and spacing 4, the parts are 17 + 6 + 21 + 9 = 53, and the result is 57.
float EditBandExtraPxFor(bool edit_layout, bool complete_level, float line_h, float scale, float item_spacing_y) {
  if (!edit_layout || !complete_level) return 0.0f;
  const auto r = [scale](float n) { return scale > 0 ? std::round(n * scale) : n; };
  return std::max(0.0f, std::round(line_h + r(4) + r(14) + r(6)) + item_spacing_y);
}

float EditBandExtraPx() {
  return EditBandExtraPxFor(g_viewer_layout == ViewLayout::kEdit, g_ui_level.load() != 0, ImGui::GetTextLineHeight(),
                            g_dpi_scale.load(), ImGui::GetStyle().ItemSpacing.y);
}

void DrawEditBandAt(PlayerContext& ctx, const ScreenRect& rect, bool compact) {
  const Edit::Cut& cut = EditCutNow();
  const int width = static_cast<int>(std::lround(rect.x1 - rect.x0));
  // The width is compared in whole pixels, so a shift of a fraction of a pixel does not rebuild
  // the runs.
  if (!g_segments.valid || g_segments.cut_builds != cut.builds || g_segments.width != width) {
    g_segments.runs = Edit::BuildPixelRuns(cut, static_cast<float>(width));
    g_segments.cut_builds = cut.builds;
    g_segments.width = width;
    g_segments.valid = true;
    ++g_segments.segment_builds;
  }
  const int row = g_current_playlist_idx.load();
  const int frame = ctx.current_frame ? *ctx.current_frame : 0;
  int current_segment = -1;
  const std::int64_t playhead = Edit::PlayheadEditFrame(cut, row, frame, &current_segment);
  const double rate = cut.fps > 0 ? cut.fps : PlaybackRate();
  const std::int64_t version = static_cast<std::int64_t>(g_playlist.rows_revision.load());
  if (g_words.row != row || g_words.builds != cut.builds || g_words.version != version || g_words.rate != rate) {
    PlaylistItem item;
    std::string shot;
    if (row >= 0 && g_playlist.GetItemCopyForViews(static_cast<size_t>(row), item)) shot = RowShotLabel(item);
    // The rows keep no sequence or department names yet.
    g_words.prefix = Edit::EditPrefix(std::string(), std::string(), shot);
    g_words.duration = SmpteTimecode(cut.total_frames, rate, false);
    g_words.row = row;
    g_words.builds = cut.builds;
    g_words.version = version;
    g_words.rate = rate;
    // The line contains the prefix, so a new prefix resets its keys and forces the line to be made
    // again below.
    g_words.line_frame = -1;
    g_words.line_edit_frame = -2;
  }
  if (g_words.line_frame != frame || g_words.line_edit_frame != playhead || g_words.line.empty()) {
    const std::int64_t number = static_cast<std::int64_t>(TrackAFirstNumber()) + frame;
    g_words.line = Edit::EditLine(g_words.prefix, number, playhead, rate);
    g_words.line_frame = frame;
    g_words.line_edit_frame = playhead;
  }

  EditStripView::Model m;
  m.rect = {rect.x0, rect.y0, rect.x1, rect.y1};
  m.scale = g_dpi_scale.load();
  m.compact = compact;
  m.cut = &cut;
  m.runs = &g_segments;
  m.playhead = playhead;
  m.current_segment = current_segment;
  m.line = &g_words.line;
  m.duration = &g_words.duration;
  const EditStripView::Out out = EditStripView::Draw(m);
  g_edit_band_note.frame = ImGui::GetFrameCount();
  g_edit_band_note.rect = {out.strip.x0, out.strip.y0, out.strip.x1, out.strip.y1};
  g_edit_band_note.segments = static_cast<int>(g_segments.runs.size());
  g_edit_band_note.rate_marks = out.rate_marks;
  g_edit_band_note.compact = compact;
  g_edit_band_note.line = g_words.line;

  // Goes on only during a drag or on its release, with a target inside the cut; an empty cut has
  // no valid target.
  if (!(out.active || out.released) || out.target < 0 || out.target >= cut.total_frames) return;
  const Edit::Destination d = Edit::DestinationForTarget(cut, out.target);
  if (d.row < 0 || !ctx.current_frame) return;
  const auto seek = [] {
    g_streaming_seek_requested.store(true);
    if (g_is_video_b.load()) g_streaming_seek_requested_b.store(true);
  };
  // Holding still on the shown frame asks for nothing; letting go there still requests one seek.
  if (d.row == row && d.frame == frame) {
    if (out.released) seek();
    return;
  }
  if (d.row != row) {
    const double now = glfwGetTime();
    const double since = now - g_edit_scrub_ceiling.last_switch;
    // While dragging, row switches stay at least 0.15 s apart: after one at 10.00, a target in
    // another row at 10.05 waits until 10.15. The wake-up brings a new draw then, and it is
    // requested again only if the noted one has passed or lies later.
    if (out.active && g_edit_scrub_ceiling.last_switch >= 0 && since < g_edit_scrub_ceiling.min_gap) {
      const double at = g_edit_scrub_ceiling.last_switch + g_edit_scrub_ceiling.min_gap;
      if (g_edit_scrub_ceiling.wake_at < now || g_edit_scrub_ceiling.wake_at > at) {
        g_edit_scrub_ceiling.wake_at = at;
        RedrawLogic::WakeAt(at);
      }
      return;
    }
    g_edit_scrub_ceiling.last_switch = now;
    if (!ctx.load_row) return;
    ctx.load_row(d.row);
    // d.frame counts within row d.row, so it must not be written if the load did not make that row
    // current.
    if (g_current_playlist_idx.load() != d.row) return;
  }
  *ctx.current_frame = d.frame;
  // Requested after the new frame is stored, so that the seek finds the new position.
  seek();
  RedrawLogic::AskAnimationFrame("panel");
}

nlohmann::json EditStatusBlock() {
  using nlohmann::json;
  const Edit::Cut& cut = EditCutNow();
  const double rate = cut.fps > 0 ? cut.fps : PlaybackRate();
  std::int64_t frame = -1;
  int shot = -1;
  const int row = g_current_playlist_idx.load();
  if (row >= 0 && static_cast<size_t>(row) < cut.row_segment.size()) shot = cut.row_segment[static_cast<size_t>(row)];
  if (g_current_playhead_ptr) frame = Edit::PlayheadEditFrame(cut, row, *g_current_playhead_ptr, nullptr);
  json band = nullptr;
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
  // One frame of slack lets a request that arrives before this frame's band is drawn still report
  // it: a band drawn in frame 100 is given in 101 and is null in 102.
  if (g_viewer_layout == ViewLayout::kEdit && g_edit_band_note.frame >= 0 && now - g_edit_band_note.frame <= 1) {
    const ScreenRect& r = g_edit_band_note.rect;
    band = json{{"rect", json::array({r.x0, r.y0, r.x1, r.y1})},
                {"segments", g_edit_band_note.segments},
                {"rate_marks", g_edit_band_note.rate_marks},
                {"compact", g_edit_band_note.compact},
                {"line", g_edit_band_note.line}};
  }
  return json{{"shots", cut.segments.size()},
              {"total", cut.total_frames},
              {"fps", rate},
              {"other_rate_shots", cut.other_rate_shots},
              {"total_timecode", SmpteTimecode(cut.total_frames, rate, false)},
              {"frame", frame},
              {"timecode", frame >= 0 ? json(SmpteTimecode(frame, rate, false)) : json(nullptr)},
              {"shot", shot},
              {"builds", cut.builds},
              {"segment_builds", g_segments.segment_builds},
              {"band", band}};
}
