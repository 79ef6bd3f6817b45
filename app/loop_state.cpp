/*
 * Carries out the loop's shared moves by changing its state record and passing the change on
 * through whichever services are set; a service left null or empty is skipped.
 */
#include "app/loop_state.h"

#include "ui/timeline/timeline_sizes.h"

int g_active_tool = -1;

float ProxyScaleForIndex(std::int64_t index) {
  static const float kScales[] = {1.0f, 0.5f, 0.25f, 0.125f};
  return (index >= 0 && index <= 3) ? kScales[index] : -1.0f;
}

void LoopSeek(LoopState& st, const LoopServices& sv, std::int32_t frame) {
  st.playhead = frame;
  // Stored before the request flag, so a thread that sees the request reads this frame or a later
  // one.
  if (sv.streaming_target_frame) sv.streaming_target_frame->store(frame);
  if (sv.streaming_seek_requested) sv.streaming_seek_requested->store(true);
}

void LoopStepTo(LoopState& st, const LoopServices& sv, std::int32_t frame) {
  st.playhead = frame;
  if (sv.streaming_seek_requested) sv.streaming_seek_requested->store(true);
}

bool LoopToggleMute(LoopState& st) {
  SharedMute m{st.audio_enabled, st.show_audio_a, st.show_audio_b};
  m = ToggleSharedMute(m, st.ab_mode);
  st.audio_enabled = m.sound_on;
  st.show_audio_a = m.track_a;
  st.show_audio_b = m.track_b;
  return !st.audio_enabled;
}

void LoopChooseProxyTier(LoopState& st, const LoopServices& sv, std::int64_t idx) {
  st.proxy_idx = idx;
  const bool essential = sv.essential_decides_decoding && sv.essential_decides_decoding();
  const float scale = ProxyScaleForIndex(idx);
  // Index 2 sets 0.25; index 4 has no fixed scale (-1), so the old scale stays while the index is
  // still recorded.
  if (!essential && scale > 0.0f) st.proxy_scale = scale;
  const std::int32_t row = sv.current_row ? sv.current_row() : -1;
  const std::int32_t rows = sv.row_count ? sv.row_count() : 0;
  if (row >= 0 && row < rows && sv.set_clip_proxy_idx) sv.set_clip_proxy_idx(row, idx);
}
