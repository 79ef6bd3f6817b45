/*
 * Paints the current note's range as a band on a timeline strip and turns a click on it into
 * looped playback. DrawNoteBand stamps its slot with a frame number and rectangle, which
 * NoteBandsStatusJson later reads back. A click goes to PlayNoteRange, which writes the passage
 * into the playlist row, makes that row current if needed, then sets the loop state and asks both
 * streams to seek. Playlist rows are read and written under g_playlist.lock, which is released
 * before select_row is called.
 */
#include "app/review/note_band.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "app/core/log.h"
#include "app/loop_state.h"
#include "app/playback_globals.h"
#include "app/player_context.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

SessionUiRect g_note_band_rects[3];
int g_note_band_frames[3] = {-1, -1, -1};

// The row index is loaded before the lock is taken, so it is checked against the list's size as it
// stands under the lock.
NoteRange CurrentNoteRange() {
  const int32_t row = g_current_playlist_idx.load();
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return NoteRange{};
  return g_playlist[static_cast<size_t>(row)].note_range;
}

void DrawNoteBand(PlayerContext& ctx, ImDrawList* dl, const NoteRange::Band& band, float top, float bottom, int slot,
                  bool click_off) {
  if (slot < 0 || slot > 2) return;
  // The stamp is set even when the band is invalid, so the status then shows a default rectangle
  // for the slot instead of null.
  g_note_band_frames[slot] = ImGui::GetFrameCount();
  g_note_band_rects[slot] = band.valid ? SessionUiRect{band.left, top, band.right, bottom, true} : SessionUiRect{};
  if (!band.valid || !dl) return;
  const ImVec4 c = ThemeVec4(ThemeRole::timeline_note_marker);
  ImVec4 fill = c;
  fill.w *= 0.45f;
  dl->AddRectFilled(ImVec2(band.left, top), ImVec2(band.right, bottom), ImGui::ColorConvertFloat4ToU32(fill));
  const ImU32 edge = ImGui::ColorConvertFloat4ToU32(c);
  // The one-pixel edges are clamped to the band, so a very narrow one never spills out: from 10 to
  // 10.4 both edges cover just that span.
  dl->AddRectFilled(ImVec2(band.left, top), ImVec2(std::min(band.left + 1.0f, band.right), bottom), edge);
  dl->AddRectFilled(ImVec2(std::max(band.right - 1.0f, band.left), top), ImVec2(band.right, bottom), edge);
  if (click_off) return;
  const ImGuiIO& io = ImGui::GetIO();
  auto inside = [&](ImVec2 p) { return p.x >= band.left && p.x <= band.right && p.y >= top && p.y <= bottom; };
  if (!inside(io.MousePos) || !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
  SetTooltipInHost("Click to play this note's passage in a loop");
  // A press that began outside, or a drag, is the ruler's scrub, not a click.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && inside(io.MouseClickedPos[ImGuiMouseButton_Left]) &&
      io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] <= io.MouseDragThreshold * io.MouseDragThreshold &&
      ctx.current_frame)
    PlayNoteRange(g_current_playlist_idx.load(), *ctx.current_frame, ctx.load_row);
}

void PlayNoteRange(int32_t row, int32_t& current_frame, const std::function<void(int32_t)>& select_row) {
  NoteRange range;
  int32_t known = 0;
  int32_t kept_in = -1, kept_out = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    const PlaylistItem& r = g_playlist[static_cast<size_t>(row)];
    range = r.note_range;
    known = r.duration_frames;
    kept_in = r.in_frame;
    kept_out = r.out_frame;
  }
  const TimelinePanelInputs& tl = TimelinePanelInputsNow();
  // The on-screen frame count counts only for the current row; otherwise the row's stored duration
  // is used, and if that is unknown too, just enough frames to hold the note. A note 30-60 on 40
  // frames plays 30-39, and one starting at 40 is refused.
  int64_t frames = row == g_current_playlist_idx.load() ? tl.frames_a : known;
  if (frames < 1) frames = known;
  if (frames < 1) frames = int64_t(range.note_out) + 1;
  if (!range.Usable() || range.note_in >= frames) return;
  const int32_t first = range.note_in;
  const int32_t last = static_cast<int32_t>(std::min<int64_t>(range.note_out, frames - 1));
  // Takes the lock and checks the row again on each call, because the list may have changed since
  // the first look.
  auto set_row_points = [row](int32_t in, int32_t out) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    g_playlist[static_cast<size_t>(row)].in_frame = in;
    g_playlist[static_cast<size_t>(row)].out_frame = out;
  };
  set_row_points(first, last);
  if (row != g_current_playlist_idx.load()) {
    if (select_row) select_row(row);
    // The selection did not take effect, so the row gets back the in and out points it had before
    // and playback is left alone.
    if (row != g_current_playlist_idx.load()) {
      set_row_points(kept_in, kept_out);
      return;
    }
  }
  // Fetched again because select_row may have changed the panel's inputs since `tl` was read.
  LoopState* st = TimelinePanelInputsNow().loop;
  if (st) {
    st->in_point = first;
    st->out_point = last;
    st->loop = true;
    st->reverse = false;
    st->playing = true;
    st->playhead = first;
  }
  const int32_t mode = g_loop_mode.load();
  if (mode != 1 && mode != 3) g_loop_mode.store(1);
  current_frame = first;
  // Targets are stored before the request flags, so a reader that sees a flag finds the new frame
  // already in place.
  g_streaming_target_frame.exchange(first);
  g_streaming_target_frame_b.exchange(first);
  g_streaming_seek_requested.exchange(true);
  g_streaming_seek_requested_b.exchange(true);
  LogMsg("[Notes] row " + std::to_string(row) + ": its note's passage plays in a loop (" + std::to_string(first) +
         "-" + std::to_string(last) + ")");
}

nlohmann::json NoteBandsStatusJson() {
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  static const char* const kNames[] = {"ruler", "one_line", "essential"};
  nlohmann::json out = nlohmann::json::object();
  for (int i = 0; i < 3; ++i) {
    const SessionUiRect& r = g_note_band_rects[i];
    // Lately means within three frames: at frame 100 a slot drawn at 97 is reported and one drawn
    // at 96 is null.
    const bool recent = g_note_band_frames[i] >= 0 && now - g_note_band_frames[i] <= 3;
    out[kNames[i]] = recent ? nlohmann::json{{"drawn", r.drawn}, {"rect", {r.x0, r.y0, r.x1, r.y1}}} : nlohmann::json();
  }
  return out;
}
