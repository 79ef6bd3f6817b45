// Interim placement until the timeline panel lands; the lead removes this
// file at the merge and the panel calls DrawTimelineTrackRow.
#include "app/timeline_rows_interim.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "app/compare_invitation.h"
#include "app/ipc_loop_commands.h"
#include "app/playback_globals.h"
#include "app/player_context.h"
#include "app/timeline_track_row.h"
#include "app/timeline_track_switches.h"
#include "app/track_b_media.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/strip_textures.h"
#include "playlist/track_b_strip.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

namespace {

PlayerContext g_ctx;
// The loop last published. The callbacks read it when they run, and drawing is refused while it is
// null.
IpcLoopState* g_loop = nullptr;

// A track's sound: 0 none, 1 not probed yet, 2 has sound.
int AudioState(const std::string& movie) {
  if (movie.empty()) return 0;
  // An empty optional means that the probe has no answer yet, which differs from an answer of no
  // sound.
  const std::optional<bool> has = g_audio_probe_store.Lookup(movie);
  if (!has) return 1;
  return *has ? 2 : 0;
}

std::string NameOf(const SequenceLogic::SharedFrames& images, const std::string& movie, const char* none) {
  // A loaded image list names the track even when a movie path is also given.
  std::string p = images && !images->empty() ? images->front() : movie;
  if (p.empty()) return none;
  return FileNameOfPath(p);
}

// The last settled answer per track. It stands in while a movie is still unprobed, so the audio
// row does not vanish and come back when one clip with sound follows another.
bool g_had_sound[2] = {false, false};

}  // namespace

PlayerContext& TimelineRowsContext() { return g_ctx; }

void PublishTimelineRowsContext(IpcLoopState& st, RAMCache* cache, std::int32_t texture_w, std::int32_t texture_h,
                                const std::function<void(std::int32_t)>& load_row) {
  g_loop = &st;
  PlayerContextFacts f;
  f.ab_compare = st.ab_mode;
  {
    // Both paths are copied under one lock, so they belong to the same moment.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    f.movie_path_a = g_video_path;
    f.movie_path_b = g_video_path_b;
  }
  f.movie_a = g_is_video.load() && !f.movie_path_a.empty();
  f.movie_b = g_is_video_b.load() && !f.movie_path_b.empty();
  f.frames_a = f.movie_a ? g_video_total_frames.load() : std::int64_t(g_sequence_store_a.Size());
  f.frames_b = f.movie_b ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
  f.layer = g_active_layer_idx.load();
  f.texture_width = texture_w;
  f.texture_height = texture_h;
  // The context keeps pointers into st, so the draw sees the loop's current playhead, and st must
  // outlive their use.
  g_ctx.current_frame = &st.playhead;
  g_ctx.playing = &st.playing;
  g_ctx.ram_cache = cache;
  RefreshPlayerContext(g_ctx, f);
  // Installed once. The callbacks read g_loop and the cache in g_ctx when they run, so later
  // publishes reach them without rebuilding.
  if (!g_ctx.load_row) {
    g_ctx.load_row = load_row;
    auto ab = [](bool on) {
      if (g_loop) g_loop->ab_mode = on;
    };
    g_ctx.choose_b_file = [ab] {
      ChooseVersionBFile([ab](const std::string& path) {
        if (g_ctx.ram_cache) PutPathOnTrackB(path, *g_ctx.ram_cache, ab);
      });
    };
    g_ctx.clear_b = [ab] {
      if (g_ctx.ram_cache) EmptyTrackB(*g_ctx.ram_cache, ab);
    };
    g_ctx.compare_row_as_b = [ab](std::int32_t row, const std::string& source) {
      if (g_ctx.ram_cache) CompareRowAsB(row, source, *g_ctx.ram_cache, ab);
    };
  }
  g_timeline_sound.audio_enabled = &st.audio_enabled;
  g_timeline_sound.heard_a = &st.show_audio_a;
  g_timeline_sound.heard_b = &st.show_audio_b;
  g_timeline_sound.lock_in_out = &st.lock_in_out;
  g_timeline_sound.ab_mode = &st.ab_mode;
}

void DrawTimelineRowsInterim(PlayerContext& ctx) {
  const int n = int(std::min<std::int64_t>(ctx.timeline_frames, INT32_MAX));
  // Leaves before any child window or style is pushed, so there is nothing to undo. Past this
  // point n is at least 1, which the clamps to n - 1 below need.
  if (n <= 0 || !ctx.current_frame || !g_loop) {
    ImGui::TextUnformatted("No sequence loaded.");
    return;
  }
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  auto r = [s](float v) { return std::round(v * s); };
  const ImVec2 P = ImGui::GetCursorScreenPos();
  const float A = ImGui::GetContentRegionAvail().x, Ah = ImGui::GetContentRegionAvail().y;
  // The label column takes 30 % of the width, held between 200 and 280 scaled pixels but never
  // above half. At scale 1, a width of 1000 gives 280 and a width of 300 gives 150.
  const float L = std::round(std::max(0.0f, std::min(0.5f * A, std::max(200 * s, std::min(0.3f * A, 280 * s)))));
  const float x0 = P.x + L, w = A - L - (ImGui::GetStyle().ScrollbarSize + r(6));
  const float y0 = P.y + r(18), y1 = y0 + r(28);
  ImDrawList* wdl = ImGui::GetWindowDrawList();
  wdl->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + w, y1), ThemeU32(static_cast<ThemeRole>(221)), r(4));

  // Track area, fitted as the panel will.
  const bool ab = g_loop->ab_mode;
  std::string movie_a, movie_b;
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (g_is_video.load()) movie_a = g_video_path;
    if (g_is_video_b.load()) movie_b = g_video_path_b;
  }
  const int st_a = AudioState(movie_a), st_b = AudioState(movie_b);
  for (int t = 0; t < 2; ++t) {
    const int st = t == 0 ? st_a : st_b;
    // State 1 changes nothing here, so the earlier answer lasts until the probe settles.
    if (st == 2) g_had_sound[t] = true;
    if (st == 0) g_had_sound[t] = false;
  }
  const bool want_a = g_track_a_expanded && g_show_audio_row_a && (st_a == 2 || (st_a == 1 && g_had_sound[0]));
  const bool want_b = g_track_b_expanded && g_show_audio_row_b && ab && (st_b == 2 || (st_b == 1 && g_had_sound[1]));
  // The smallest heights at scale 1 are 28 for an audio row and 25 for a picture row with its
  // extra pixel; room is what remains below the ruler.
  const float tracks_top = y1 + r(4), a = 28 * s, u = 24 * s + 1, room = (P.y + Ah) - tracks_top;
  bool show_b = false, audio_a = false, audio_b = false, fits = false;
  int rows = 1;
  if (ab) {
    const float need = 2 * u + (want_a ? a : 0) + (want_b ? a : 0);
    // Track B appears only if both tracks fit with all the wanted audio rows. With both wanted at
    // scale 1 that needs 106 pixels; in a room of 60, A is drawn alone and keeps its audio row,
    // needing 53.
    if (need <= room) {
      show_b = true, audio_a = want_a, audio_b = want_b, fits = true, rows = 2;
    } else {
      audio_a = want_a && u + a <= room;
      fits = u + (audio_a ? a : 0) <= room;
    }
  } else {
    audio_a = want_a && u + a <= room;
    fits = u + (audio_a ? a : 0) <= room;
  }
  const int audio_rows = int(audio_a) + int(audio_b);
  const float H = fits ? std::max(8 * s, room) : std::max(s, room);
  // An audio row gets up to 40 % of a track's share, at most 64 scaled pixels and at least 28. At
  // scale 1 with H = 300 and two tracks that is 59, so two audio rows leave 180 for the pictures.
  const float audio_h = std::min(std::max(64 * s, a), std::max(a, std::floor(0.4f * (H - rows) / rows)));
  const float picture_left = H - rows - audio_rows * audio_h;

  const SequenceLogic::SharedFrames images_a = g_sequence_store_a.Get(), images_b = g_sequence_store_b.Get();
  const bool b_content = !movie_b.empty() || (images_b && !images_b->empty());
  const int in = std::clamp(g_in_point.load(), 0, n - 1);
  const int out_raw = g_out_point.load();
  // A negative out point means the last frame; any other is held at or after the in point.
  const int out = out_raw < 0 ? n - 1 : std::clamp(out_raw, in, n - 1);
  // At least 1, so a single-frame timeline does not divide by zero.
  const float div = float(std::max(n - 1, 1));

  ImGui::SetCursorScreenPos(ImVec2(P.x, tracks_top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##TimelineTracks", ImVec2(A, std::max(1.0f, H)), false, ImGuiWindowFlags_NoScrollbar);
  TimelineRowFrame f;
  f.ctx = &ctx;
  // Taken after BeginChild so that the rows draw into the child window and are clipped to it.
  f.draw_list = ImGui::GetWindowDrawList();
  f.picture_height_left = picture_left;
  f.rows = rows;
  f.audio_row_height = audio_h;
  f.tracks_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  f.x0 = x0;
  f.w = w;
  f.row_top = tracks_top;
  f.b_has_content = b_content;
  f.b_drop_hint = ab && !b_content;
  f.x_in = x0 + float(in) / div * w;
  f.x_out = x0 + float(out) / div * w;
  // This matters for a single frame, where the formula above would put the out bracket at x0 and
  // leave no width between the brackets.
  if (out >= n - 1) f.x_out = x0 + w;
  f.panel_left = P.x;
  f.content_width = ImGui::GetContentRegionAvail().x;
  f.label_w = L;
  f.b_is_movie = !movie_b.empty();
  f.tracks_top = tracks_top;
  f.tracks_h = H;
  f.in_main_viewport = true;  // one viewport in this toolkit build
  f.images_a = images_a;
  f.images_b = images_b;
  // When not even A's picture row fits, no row is drawn, but the child window is still opened and
  // closed.
  if (fits)
    DrawTimelineTrackRow("A", NameOf(images_a, movie_a, "No Sequence Loaded"), true, g_show_video_track_a,
                         g_show_audio_row_a, g_loop->show_audio_a, 0, g_thumbnails_a, g_thumbnails_mut_a, audio_a, f);
  if (ab && show_b)
    DrawTimelineTrackRow("B", NameOf(images_b, movie_b, "No Sequence B"), false, g_show_video_track_b,
                         g_show_audio_row_b, g_loop->show_audio_b, 1, g_thumbnails_b, g_thumbnails_mut_b, audio_b, f);
  // Uses the same frame-to-pixel mapping as the brackets, so the playhead meets them exactly on
  // their frames.
  const float xp = float(*ctx.current_frame) / div * w + x0;
  // Drawn after the rows so that it lies over them. It ends at f.row_top, so it has no length when
  // no row was drawn.
  f.draw_list->AddLine(ImVec2(xp, tracks_top), ImVec2(xp, f.row_top), ThemeU32(static_cast<ThemeRole>(229)), 2.0f);
  // Reserves the rows' height as the child's content, with a minimum of one pixel.
  ImGui::Dummy(ImVec2(1, std::max(1.0f, f.row_top - tracks_top)));
  ImGui::EndChild();
  ImGui::PopStyleVar();
}
