/*
 * Turns the key actions pressed since the last pass into changes of the loop state, the grade, the
 * compare view and the playlist. MainLoopKeyActions asks for the actions one after another in a
 * fixed order, so a later block sees what an earlier one changed in the same pass. Some work is
 * done at once, such as seeks and grade resets; full screen and presentation are left as requests
 * in the loop state. The loop state and grade are changed without a lock here, while the
 * playlist's annotations and the video path are read under theirs.
 */
#include "app/keyboard_actions.h"
#include "app/compare/steps_view.h"

#include <algorithm>
#include <vector>

#include "app/core/log.h"
#include "app/essential/contact_sheet_layout_view.h"
#include "app/globals.h"
#include "render/grade_drag.h"
#include "render/grade_state.h"
#include "render/shown_space.h"
#include "app/loop_state.h"
#include "app/keymap/key_actions.h"
#include "app/playback_globals.h"
#include "app/timeline/playback_toolbar.h"
#include "render/viewport_view.h"
#include "color/grading_params.h"
#include "media/clip_scale.h"
#include "media/movie_thread_a.h"
#include <mutex>
#include <string>
#include "playlist/playlist_manager.h"
#include "playlist/playlist_dialogs.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_drawn.h"
#include "playlist/playlist_ram_fit.h"
#include "playlist/row_switch.h"
#include "playlist/row_status.h"
#include "app/essential/essential_panels.h"
#include "media/redraw.h"
#include "render/grading_shader.h"
#include "review/note_range.h"
#include "render/view_lut.h"
#include "ui/shell/console_window.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/key_layer.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/viewer_layout.h"

KeyActionsLast g_key_actions_last;

namespace {

using namespace VrKeys;

// The loop mode to go back to when ping-pong is switched off.
int g_loop_mode_before_ping_pong = 1;

// Edit target 1 is track B; every other value means track A.
GradingParams& EditedGrade() { return g_edit_target == 1 ? gdata.grade_b : gdata.grade_a; }

// Stops playback before moving. Only the lower end is clamped here, so callers must keep the frame
// below the count.
void StopAndStep(const KeyActionsInputs& in, std::int32_t frame) {
  in.st->playing = false;
  LoopStepTo(*in.st, *in.sv, std::max<std::int32_t>(0, frame));
}

// Ctrl with a frame-step key: the next (previous) frame that carries a
// drawing on the shot on screen, or the in or out point.
void StepToTarget(const KeyActionsInputs& in, bool forward) {
  std::vector<std::int64_t> drawn;
  {
    // The lock covers only the reading of the drawings; the seek happens after it is released.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    AppendAnnotatedFrames(GetAnnotations(0), in.frames, drawn);
  }
  const std::vector<std::int64_t> targets = BuildNoteTargetFrames(in.st->in_point, in.st->out_point, in.frames, drawn);
  // With nothing to go to, playback is not even stopped.
  if (targets.empty()) return;
  StopAndStep(in, static_cast<std::int32_t>(NavigateNoteFrame(in.st->playhead, forward, targets)));
}

// One frame-step press with its modifiers; true when it did something.
bool FrameStep(const KeyActionsInputs& in, bool forward, int mods, bool arrow, bool is_action_key) {
  const bool ctrl = mods & kModCtrl, shift = mods & kModShift, alt = mods & kModAlt;
  if (mods & kModSuper) return false;
  if (ctrl && shift) {
    // The far ends: in a 100-frame shot forward goes to frame 99, backward to 0.
    StopAndStep(in, forward ? std::max(0, in.frames - 1) : 0);
    return true;
  }
  if (ctrl) {
    // A raw arrow, comma or period that is not the key bound to the action does nothing with Ctrl.
    if (!is_action_key) return false;
    StepToTarget(in, forward);
    return true;
  }
  // Alt with an arrow is left alone, but Alt with comma or period still steps one frame.
  if (alt && !shift && arrow) return false;
  const int step = shift ? 10 : 1;
  // A still has no frame to step to, so the key moves to a neighbouring still row instead. It
  // counts as handled even without a row loader.
  if (in.frames <= 1) {
    in.st->playing = false;
    if (in.load_row) StepOntoStillRow(forward ? 1 : -1, in.load_row);
    return true;
  }
  StopAndStep(in, SteppedFrame(in.st->playhead, step, forward, in.frames));
  return true;
}

// Walks the single key presses rather than asking whether a key is down, so two quick presses
// within one pass give two steps. The arrows and comma and period work whatever keys the actions
// are bound to.
int FrameSteps(const KeyActionsInputs& in) {
  int done = 0;
  const std::int32_t next_key = g_shortcuts[Act::NextFrame].key;
  const std::int32_t prev_key = g_shortcuts[Act::PrevFrame].key;
  bool raw_forward = false, raw_back = false;
  for (const KeyPress& p : Keys().Presses()) {
    const bool fwd = p.key == RightArrow || p.key == Period;
    const bool back = p.key == LeftArrow || p.key == Comma;
    if (!fwd && !back) continue;
    (fwd ? raw_forward : raw_back) = true;
    const bool action_key = p.key == (fwd ? next_key : prev_key);
    if (FrameStep(in, fwd, p.mods, p.key == RightArrow || p.key == LeftArrow, action_key)) ++done;
  }
  // The actions on chords of their own (or asked by a button) step once.
  if (!raw_forward && IsActionPressed(Act::NextFrame, true) && FrameStep(in, true, 0, false, false)) ++done;
  if (!raw_back && IsActionPressed(Act::PrevFrame, true) && FrameStep(in, false, 0, false, false)) ++done;
  return done;
}

void Play(const KeyActionsInputs& in, bool reverse) {
  using namespace playback_toolbar_detail;
  LoopState& st = *in.st;
  PlayState s{st.playhead, st.playing, st.reverse};
  const std::int64_t before = s.frame;
  s = PressPlay(s, reverse, st.in_point, st.out_point, in.frames);
  st.reverse = s.reverse;
  st.playing = s.playing;
  // Seeks only when the press moved the playhead, so an ordinary start or stop causes no seek.
  if (s.frame != before) LoopSeek(st, *in.sv, static_cast<std::int32_t>(s.frame));
  g_playlist_transitioning.store(false);
  g_hide_viewport_glitch.store(false);
}

// Writes the mode and both looping flags together so they cannot disagree; every mode but 0 loops.
void SetLoopMode(LoopState& st, int mode) {
  g_loop_mode.store(mode);
  g_loop_playback.store(mode != 0);
  st.loop = mode != 0;
}

// Prefers another playlist row that has media. With fewer than two rows, no valid current row, no
// such row or no loader, it jumps within the timeline, using the clip spans and the in or out
// point.
void Skip(const KeyActionsInputs& in, int direction) {
  using namespace playback_toolbar_detail;
  LoopState& st = *in.st;
  const std::int32_t row = g_current_playlist_idx.load();
  const std::int32_t next = (g_playlist.size() >= 2 && row >= 0) ? NextPlaylistRowWithMedia(direction, true) : -1;
  if (next >= 0 && in.load_row) {
    st.playing = false;
    in.load_row(next);
    return;
  }
  std::vector<ClipSpan> clips;
  for (const LoopClipView& c : st.clips_a) clips.push_back({c.first_frame, c.end_frame});
  StopAndStep(in, static_cast<std::int32_t>(direction < 0 ? SkipBackTarget(clips, st.playhead, st.in_point)
                                                          : SkipForwardTarget(clips, st.playhead, st.out_point,
                                                                              in.frames)));
}

// Leaves fit mode and keeps the pan. The loop state is set first because the clip's framing is
// copied from it.
void Zoom(LoopState& st, float z) {
  st.zoom = z;
  st.fit = false;
  st.initial_fit = false;
  // The clip under the playhead keeps the framing it is shown with.
  for (LoopClipView& c : st.clips_a) {
    if (st.playhead >= c.first_frame && st.playhead <= c.end_frame) {
      c.zoom = st.zoom;
      c.pan_x = st.pan_x;
      c.pan_y = st.pan_y;
      c.fit = st.fit;
      break;
    }
  }
}

// Both tracks show the same channel, so a comparison stays like for like.
void Channel(int c) {
  g_channel_idx = c;
  g_channel_idx_b = c;
}

}  // namespace

// Wraps around at both ends. With 100 frames, 98 forward by 10 gives 108 % 100 = 8, and 3 back by
// 10 gives 993 % 100 = 93. Adding ten times the count keeps the backward sum from going negative
// for steps up to 10 even in very short clips: with 4 frames, 1 back by 10 gives 31 % 4 = 3. The
// 64-bit sums cannot overflow.
std::int32_t SteppedFrame(std::int32_t playhead, std::int32_t step, bool forward, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t p = playhead, s = step, n = count;
  return static_cast<std::int32_t>(forward ? (p + s) % n : (p + 10 * n - s) % n);
}

// Returns how many actions were applied; 0 without a loop state or services, or while shortcuts
// are suspended.
int MainLoopKeyActions(const KeyActionsInputs& in) {
  if (!in.st || !in.sv || KeyboardShortcutsSuspended()) return 0;
  LoopState& st = *in.st;
  int applied = 0;
  // Asking also counts and records the action, so a condition written before a call keeps a key
  // from being counted, while one written after it does not. When several fire in one pass, the
  // last one asked is kept.
  auto pressed = [&](ActionID id) {
    if (!IsActionPressed(id)) return false;
    ++applied;
    g_key_actions_last.action = id;
    return true;
  };

  if (pressed(Act::PlayPause)) Play(in, false);
  // Frame steps add to the count but do not set the recorded last action.
  applied += FrameSteps(in);
  if (pressed(Act::SetIn)) st.in_point = st.playhead;
  if (pressed(Act::SetOut)) st.out_point = st.playhead;
  if (pressed(Act::ToggleFullscreen)) {
    // Escape leaves full screen; in a window only another chord enters it.
    if (in.fullscreen && in.fullscreen()) st.pending_fullscreen = 0;
    else if (IsActionPressedBesidesEscape(Act::ToggleFullscreen)) st.pending_fullscreen = 1;
  }
  if (pressed(Act::TogglePresentation)) st.presentation_request = 1;
  if (pressed(Act::TogglePaintTools)) g_show_annotations_toolbar = !g_show_annotations_toolbar;
  if (pressed(Act::ResetPan)) st.pan_x = st.pan_y = 0;
  const ActionID channels[6] = {Act::ChannelRgba, Act::ChannelRed, Act::ChannelGreen,
                                Act::ChannelBlue, Act::ChannelAlpha, Act::ChannelLuma};
  for (int c = 0; c < 6; ++c)
    if (pressed(channels[c])) Channel(c);
  // Actions 16 to 21 choose input spaces 0 to 5: action 18 gives space 2.
  for (int s = 0; s < 6; ++s)
    if (pressed(16 + s)) {
      EditedGrade().input_space = s;
      MarkInputSpaceChosen(g_edit_target == 1 ? 1 : 0);  // kept against the file's own tag
    }
  // Actions 22 to 27 do the same for the display space: action 25 gives space 3.
  for (int s = 0; s < 6; ++s)
    if (pressed(22 + s)) EditedGrade().display_space = s;
  if (pressed(Act::ExposureMode)) ToggleGradeDragMode(GradeDragMode::Exposure);
  if (pressed(Act::GammaMode)) ToggleGradeDragMode(GradeDragMode::Gamma);
  if (pressed(Act::ContrastMode)) ToggleGradeDragMode(GradeDragMode::Contrast);
  if (pressed(Act::BrightnessMode)) ToggleGradeDragMode(GradeDragMode::Brightness);
  // In the Steps view Up and Down step through the steps and the compare
  // key switches its look.
  if (g_steps_active && !g_steps_stack.steps.empty()) {
    if (pressed(76)) StepsShowNext(1);
    if (pressed(75)) StepsShowNext(-1);
    if (pressed(Act::ToggleAb)) g_steps_look = g_steps_look == 0 ? 1 : 0;
  } else if (pressed(Act::ToggleAb)) {
    st.ab_mode = !st.ab_mode;
    // Switching the comparison on with nothing on track B asks for a file to put there.
    if (st.ab_mode && in.track_b_has_media && !in.track_b_has_media() && in.choose_b_file) in.choose_b_file();
  }
  if (pressed(Act::SkipBackward)) Skip(in, -1);
  if (pressed(Act::SkipForward)) Skip(in, 1);
  // A second press while playing in reverse stops; from a stop or forward play it starts reverse.
  if (pressed(Act::PlayReverse)) {
    if (st.playing && st.reverse) st.playing = false;
    else Play(in, true);
  }
  // Any looping mode, ping-pong included, goes to 0; from 0 it goes to 1.
  if (pressed(Act::ToggleLoop)) SetLoopMode(st, g_loop_mode.load() != 0 ? 0 : 1);
  if (pressed(Act::ToggleMute)) LoopToggleMute(st);
  // The single | asks both actions even when the first fired, so both are counted while the view
  // is reset once.
  if (pressed(Act::ZoomFitMenu) | pressed(Act::FitImage)) {
    st.fit = true;
    st.initial_fit = false;
    st.pan_x = st.pan_y = 0;
  }
  // As above, both actions are asked; fired together they still flip only once.
  if (pressed(Act::FlipMenu) | pressed(Act::FlipH)) st.flip_h = !st.flip_h;
  if (pressed(Act::FlipV) && in.view) in.view->flip_v = !in.view->flip_v;
  if (pressed(48)) {
    // The input spaces are the clips' own (or the user's choice), not part
    // of the grade: a reset must not turn a linear EXR into an sRGB one.
    const std::int32_t input_a = gdata.grade_a.input_space, input_b = gdata.grade_b.input_space;
    ResetTrackGrading(gdata.grade_a);
    ResetTrackGrading(gdata.grade_b);
    gdata.grade_a.input_space = input_a;
    gdata.grade_b.input_space = input_b;
    Channel(0);
    gdata.lut3d_on = false;
  }
  {
    // Bound before the edit target can be switched further down, so a reset in the same pass acts
    // on the track that was being edited.
    GradingParams& g = EditedGrade();
    if (pressed(49)) g.exposure = 0.0f;
    if (pressed(50)) g.gamma = 1.0f;
    if (pressed(51)) g.rgb[0] = g.rgb[1] = g.rgb[2] = 1.0f;
    if (pressed(52)) g.brightness = 0.0f;
    if (pressed(53)) g.contrast = 1.0f;
    if (pressed(54)) g.hue = 0.0f;
    if (pressed(55)) g.saturation = 1.0f;
    if (pressed(56)) {
      g.in_black = 0.0f;
      g.in_white = 1.0f;
      g.in_gamma = 1.0f;
      g.out_black = 0.0f;
      g.out_white = 1.0f;
    }
  }
  if (pressed(57)) g_edit_target = g_edit_target == 1 ? 0 : 1;
  if (pressed(58)) g_viewer_compare.show_clipping = !g_viewer_compare.show_clipping;
  if (pressed(59)) gdata.lut3d_on = !gdata.lut3d_on;
  if (pressed(60)) g_trigger_load_lut = true;
  if (pressed(Act::SavePlaylist)) SavePlaylistNowOrChoose({}, false, {});
  // The status keys mark the shot on screen and move on to the next shot.
  {
    const ActionID status_keys[3] = {91, 92, 93};
    const std::int32_t status_of[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
      // Read again on each turn, since loading a row may change it. The row is tested before the
      // key, so without a valid row the key is not counted.
      const std::int32_t cur = g_current_playlist_idx.load();
      if (cur < 0 || static_cast<std::size_t>(cur) >= g_playlist.size() || !pressed(status_keys[k])) continue;
      // Looked up before the status is set, so the new mark cannot influence which shot comes
      // next.
      const std::int32_t next = EssentialNextShot();
      SetEssentialShotStatus(cur, status_of[k]);
      if (next >= 0 && next != cur && static_cast<std::size_t>(next) < g_playlist.size() && in.load_row)
        in.load_row(next);
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Input);
    }
  }
  // The full range again: 100 frames give 0 to 99, an empty shot gives 0 to 0.
  if (pressed(Act::ClearInOut)) {
    st.in_point = 0;
    st.out_point = in.frames > 0 ? in.frames - 1 : 0;
  }
  // These keys act only while comparing. The toggle above has already run, so a comparison
  // switched on in this pass takes them at once.
  if (st.ab_mode) {
    if (pressed(Act::AbAlone)) g_viewer_compare.ab_view = 0, g_viewer_compare.ab_difference = false;
    if (pressed(Act::AbBAlone)) g_viewer_compare.ab_view = 2, g_viewer_compare.ab_difference = false;
    if (pressed(Act::AbWipe)) g_viewer_compare.ab_view = 1, g_viewer_compare.ab_difference = false;
    if (pressed(Act::AbFlip)) {
      // From B alone it goes to A alone; from A or the wipe it goes to B.
      g_viewer_compare.ab_view = g_viewer_compare.ab_view == 2 ? 0 : 2;
      g_viewer_compare.ab_difference = false;
    }
    if (pressed(Act::AbDifference)) {
      g_viewer_compare.ab_view = 1;
      g_viewer_compare.ab_difference = true;
    }
    if (in.step_b_version && pressed(76)) in.step_b_version(true);
    if (in.step_b_version && pressed(75)) in.step_b_version(false);
  }
  if (pressed(Act::Zoom100)) Zoom(st, 1.0f);
  if (pressed(Act::Zoom50)) Zoom(st, 0.5f);
  if (pressed(Act::Zoom25)) Zoom(st, 0.25f);
  if (pressed(Act::ShuttleForward)) {
    st.reverse = false;
    st.playing = true;
  }
  if (pressed(Act::ShuttleStop)) st.playing = false;
  if (pressed(Act::ToggleConsole)) ToggleConsoleWindow();
  // Level 0 goes to 1, and any other level goes back to 0.
  if (pressed(Act::ToggleUiLevel)) SetUiLevel(g_ui_level.load() == 0 ? 1 : 0);
  if (pressed(86)) TogglePrecacheWholePlaylist();
  if (pressed(87)) {
    std::string path;
    {
      // The path is copied under its lock, which is released before the call below, so that call
      // does not run with the lock held.
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      path = g_video_path;
    }
    ToggleFullQualityOnScreen(path);
  }
  if (pressed(Act::ToggleContactSheet))
    SetContactSheetLayoutView(g_viewer_layout != ViewLayout::kContactSheet);
  if (pressed(Act::ViewEdit)) AskViewerLayoutByHand(ViewLayout::kEdit);
  if (pressed(Act::LoopPingPong)) {
    const int mode = g_loop_mode.load();
    if (mode != 3) {
      // Pressed in mode 2, the key gives 3 and then 2 again; from 0 it gives 3 and then 0, which
      // stops looping.
      g_loop_mode_before_ping_pong = mode;
      SetLoopMode(st, 3);
    } else {
      // A remembered mode of 3 or more falls back to 1, so leaving ping-pong cannot lead back into
      // it.
      SetLoopMode(st, g_loop_mode_before_ping_pong >= 3 ? 1 : g_loop_mode_before_ping_pong);
    }
  }
  // Counts passes in which something was applied, not the single actions.
  if (applied) ++g_key_actions_last.applied;
  return applied;
}
