#include "app/shell/clear_playlist.h"

#include "compare/compare_selection.h"
#include "media/audio_ring.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <mutex>

#include "app/globals.h"
#include "app/compare/version_discovery_tick.h"
#include "compare/versions/version_matrix_state.h"
#include "media/audio_device.h"
#include "media/decode_workers.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/presentation.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "playlist/strip_textures.h"
#include "render/vram_ring.h"
#include "review/review_notes.h"

namespace {

ClearPlaylistHooks& Hooks() {
  static ClearPlaylistHooks h;
  return h;
}

}  // namespace

void LetGoOfTypedText() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  if (g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID) ImGui::ClearActiveID();
  // A field deactivated this frame still reports its edit once; forget it.
  g->InputTextState.ID = 0;
  g->InputTextState.CurLenW = g->InputTextState.CurLenA = 0;
  g->InputTextState.ClearFreeMemory();
}

void InstallClearPlaylistHooks(ClearPlaylistHooks hooks) { Hooks() = std::move(hooks); }

void ClearPlaylist() {
  const ClearPlaylistHooks& h = Hooks();
  // Text typed into a note before the clear must not land on whatever comes next.
  if (h.let_go_of_typed_note) h.let_go_of_typed_note();
  EndCompareSelectionOn(kPlaylistReplaced);
  ClearVRamRing();
  {
    // Decode workers and the version filing see either the old playlist or
    // the empty one, never half of each.
    std::lock_guard<std::mutex> req(g_req_mut);
    std::lock_guard<std::mutex> matrix(g_matrix_mut);
    {
      std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
      g_thumbnails_a.clear();
    }
    if (h.delete_track_pictures) h.delete_track_pictures();
    g_playlist.clear();  // keeps every row's work first
    g_resume_layers.armed.clear();
    g_resume_layers.left_on.clear();
    if (h.cache) h.cache->clear();
    g_matrix.clear();
    g_matrix_generation.fetch_add(1);
    if (!g_version_requests.pending.empty()) {
      g_version_requests.pending.clear();
      ++g_version_requests.generation;
    }
    ForgetVersionDiscovery();

    g_current_playlist_idx.store(-1);
    g_req_load_playlist_idx.store(-1);
    g_sequence_store_a.Clear();
    g_current_playlist_path.clear();
    // Kept notes still holding work keep the review marked as changed.
    if (!SessionHasReviewData()) g_review_dirty.MarkSaved();
    {
      std::lock_guard<std::mutex> lk(g_video_path_mut);
      g_video_path.clear();
      g_video_path_b.clear();
    }
    g_is_video.store(false);
    g_is_video_b.store(false);
    g_video_total_frames.store(0);
    g_video_total_frames_b.store(0);
    g_audio_media_fps_a.exchange(0.0);
    g_video_native_width.store(0);
    g_video_native_height.store(0);
    g_video_native_width_b.store(0);
    g_video_native_height_b.store(0);
    g_source_native_width.exchange(0);
    g_source_native_height.exchange(0);
    g_loop_iterations_missed.exchange(0);
    ResetPlaybackCounters();
    {
      std::lock_guard<std::mutex> lk(g_audio_mut);
      ClearAudioRing(g_audio_ring_buffer);
    }
    g_decoded_audio_samples.exchange(0);
    g_audio_sample_index.exchange(0);
    if (g_current_playhead_ptr) *g_current_playhead_ptr = 0;
    if (g_is_playing_ptr) *g_is_playing_ptr = false;
    g_current_playhead_atomic.store(0);
    g_is_playing_state.store(false);
  }
  // The loop's own record takes no decode lock of its own.
  if (h.reset_loop_tracks) h.reset_loop_tracks();
}
