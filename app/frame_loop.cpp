#include "app/frame_loop.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>

#include "app/core/instance_channel.h"
#include "app/core/launch_args.h"
#include "app/core/launch_handoff.h"
#include "app/core/log.h"
#include "app/dock_layout.h"
#include "app/globals.h"
#include "app/ipc_server.h"
#include "media/audio_device.h"
#include "media/decode_workers.h"
#include "media/frame_queues.h"
#include "media/movie_thread_a.h"
#include "media/play_clock.h"
#include "media/presentation.h"
#include "media/ram_cache.h"
#include "media/redraw.h"
#include "media/redraw_glfw.h"
#include "render/gl_ext.h"
#include "render/grading_callback.h"
#include "render/vram_ring.h"


DrainResult DrainDecodedFrames(RAMCache& cache, const std::string& clip_a, const std::string& clip_b, int limit,
                               const std::function<void(const SharedFrame&)>& on_active) {
  DrainResult r;
  SharedFrame f;
  while (r.taken < limit && upload_queue.try_pop(f)) {
    ++r.taken;
    if (!f) continue;
    const std::string& clip = f->id.path;
    if (f->from_track_b && clip != clip_a && clip != clip_b) {
      ++r.stale_b;
      continue;
    }
    cache.put(f->id, f);
    ++r.cached;
    if (!clip_a.empty() && clip == clip_a) {
      r.active_clip_frame = true;
      if (on_active) on_active(f);
    }
  }
  return r;
}

bool RingOfferAllowed(std::uint64_t offered_before, std::uint64_t ring_bytes, bool playing, std::uint64_t budget,
                      std::int32_t frame, std::int32_t playhead, std::int32_t range_length) {
  if (ring_bytes == 0) return false;
  const std::uint64_t bound = playing ? 12000000ull : 50331648ull;
  if (offered_before >= bound) return false;
  if (budget < ring_bytes) return false;
  std::int64_t d = std::int64_t(frame) - std::int64_t(playhead);
  if (d < 0) d = -d;
  if (range_length >= 1) d = std::min<std::int64_t>(d, std::int64_t(range_length) - d);
  return d <= std::int64_t((budget / ring_bytes) / 2);
}

namespace {

bool InputQueued() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.WantCaptureMouse && (ImGui::IsAnyMouseDown() || io.MouseWheel != 0.0f);
}

int MainRefreshHz() {
  return DisplayRefreshHz(glfwGetCurrentContext());
}

}  // namespace

FrameLoop::FrameLoop(GLFWwindow* window, RAMCache* cache, MemoryPool* pool, IPCServer* ipc, int ipc_port)
    : window_(window), cache_(cache), pool_(pool), ipc_(ipc), ipc_port_(ipc_port) {
  services_.frame_count = [this] { return std::int64_t(FrameCount()); };
  services_.shot_first_number = [] { return std::int64_t(0); };
  services_.current_row = [this] { return movie_a_.empty() ? -1 : 0; };
  services_.row_count = [this] { return movie_a_.empty() ? 0 : 1; };
  services_.row_frame_count = [this](std::int32_t) { return std::int64_t(FrameCount()); };
  services_.streaming_target_frame = &g_streaming_target_frame;
  services_.streaming_seek_requested = &g_streaming_seek_requested;
  RegisterLoopCommands(handlers_, st_, services_);
  WatchWindowExposure(window_);

  // The playback block's first members that this build knows.
  status_blocks_.Set("playback", [this] {
    nlohmann::json p = nlohmann::json::object();
    p["state"] = st_.playing ? "playing" : "paused";
    p["currentFrame"] = st_.playhead;
    p["reverse"] = st_.reverse;
    p["displayFrame"] = st_.playhead;
    p["firstFrameNumber"] = 0;
    p["fps"] = PlaybackRateFor(st_.fps_idx, st_.custom_fps);
    p["frameCount"] = FrameCount();
    p["shownFrame"] = g_shown_frame_a.load();
    p["in_point"] = st_.in_point;
    p["out_point"] = st_.out_point;
    p["in_out_locked"] = st_.lock_in_out;
    p["ab_mode"] = st_.ab_mode;
    // The presentation judge's counters of track A.
    const PresentationMetrics& m = g_presentation_metrics;
    p["frames_due"] = m.frames_due;
    p["frames_on_time"] = m.frames_on_time;
    p["late_frames"] = m.late_frames;
    p["lost_frames"] = m.lost_frames;
    p["longest_iteration_ms"] = m.longest_iteration_ms();
    p["presented_fps"] = m.presented_fps();
    p["late_tolerance_ms"] = m.late_tolerance * 1000.0;
    p["display_hz"] = m.display_hz;
    p["loop_iterations_missed"] = g_loop_iterations_missed.load();
    p["dropped_frames"] = g_loop_iterations_missed.load();
    return p;
  });
  handlers_.Set("status", MakeStatusHandler(
                              [] {
                                StatusFrameValues v;
                                v.redraw_frames = g_redraw.frames;
                                v.redraw_fps = RedrawFramesInLastSecond(
                                    g_redraw.present_times.data(), 512, g_redraw.present_index,
                                    g_redraw.present_count, glfwGetTime());
                                return v;
                              },
                              &status_blocks_));
}

void FrameLoop::ShowMovie(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = path;
  }
  g_is_video.store(!path.empty());
  movie_a_ = path.empty() ? std::string() : FrameID(path, 0).path;
  known_count_ = -1;
  st_.playhead = 0;
  uploader_.ForgetUploads();
  LogMsg(path.empty() ? std::string("[MainLoop] no movie on track A")
                      : "[MainLoop] track A shows \"" + path + "\"");
}

std::int32_t FrameLoop::FrameCount() const {
  if (movie_a_.empty()) return 0;
  const std::int64_t n = g_video_total_frames.load();
  return n > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(n, 0x7fffffff)) : 0;
}

void FrameLoop::Run() {
  InstallWakePoster();
  while (!quit_) Pass();
}

void FrameLoop::Pass() {
  ++passes_;
  if (passes_ % 100 == 0) LogTrace("[MainLoop] Loop tick count: " + std::to_string(passes_));
  AudioDeviceKeeper(glfwGetTime());
  static const RedrawLogic::EventPump pump = GlfwEventPump(&InputQueued);
  const std::size_t safety = std::size_t(RedrawLogic::WakeReason::Safety);
  const std::uint64_t safety_wakes = g_redraw.wake_counts[safety];
  RedrawLogic::WaitForNextFrame(g_redraw, pump);
  safety_wake_ = g_redraw.wake_counts[safety] != safety_wakes;
  const double pass_start = glfwGetTime();

  CloseRequest();
  if (quit_) return;
  LaunchesFromNewPlayers();
  Automation();
  if (quit_) return;
  Events();
  g_current_playhead_atomic.store(st_.playhead);
  PicturePass(pass_start);
  Interface();
  RenderAndPresent(pass_start);
  if (st_.quit_requested) quit_ = true;
}

void FrameLoop::CloseRequest() {
  if (!glfwWindowShouldClose(window_)) return;
  // Without notes or drawings to keep there is no question to ask: the
  // close goes ahead.
  LogMsg("[MainLoop] the window was asked to close");
  quit_ = true;
}

namespace {

bool IsMovieName(const std::string& path) {
  const std::string ext = LaunchFileExtension(path);
  for (const char* m : {"mov", "mp4", "m4v", "mkv", "avi", "mxf", "webm", "mpg", "mpeg", "ts", "mts", "wmv", "flv"})
    if (ext == m) return true;
  return false;
}

bool IsLinkName(const std::string& s) {
  static const std::string scheme = "vestrelreview:";
  if (s.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))) != scheme[i]) return false;
  return true;
}

}  // namespace

void FrameLoop::LaunchesFromNewPlayers() {
  std::vector<std::string> batch;
  while (g_instance_server.PopBatch(batch)) {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwFocusWindow(window_);
    if (!glfwGetWindowAttrib(window_, GLFW_FOCUSED)) glfwRequestWindowAttention(window_);
    if (batch.size() == 1 && IsLinkName(batch.front())) {
      g_launch_links.push_back(batch.front());
      LogMsg("[Instance] link from a new launch kept for the tracker: " + batch.front());
      continue;
    }
    g_instance_waiting.push_back(std::move(batch));
    batch.clear();
  }
  // This build shows one movie at a time on track A, as a launch does; the
  // rest of a batch is named so nothing vanishes silently.
  for (const std::vector<std::string>& waiting : g_instance_waiting) {
    bool shown = false;
    for (const std::string& path : waiting) {
      if (!shown && IsMovieName(path)) {
        LogMsg("[Instance] opening \"" + path + "\" from a new launch");
        ShowMovie(path);
        shown = true;
      } else {
        LogMsg("[Instance] \"" + path + "\" from a new launch is not opened: this build opens one movie at a time");
      }
    }
  }
  g_instance_waiting.clear();
}

void FrameLoop::Automation() {
  ServeIpcRequests(*ipc_, handlers_);
  if (st_.quit_requested) quit_ = true;
}

void FrameLoop::Events() {
  for (const std::string& line : events_.Next(st_.playhead, 0, st_.playing)) ipc_->BroadcastEvent(line);
  TickIpcPortRetry(*ipc_, g_ipc_port_retry, ipc_port_, glfwGetTime());
  const double wake = IpcPortRetryWakeAt(g_ipc_port_retry);
  if (wake >= 0.0) RedrawLogic::WakeAt(wake);
  IpcClientChanged(last_client_, ipc_->ConnectionId());
}

void FrameLoop::PicturePass(double now) {
  const std::int32_t count = FrameCount();
  // The range is known before the drain: the GPU frame ring judges each
  // offered frame by the loop it belongs to.
  if (count != known_count_ && count > 0) {
    known_count_ = count;
    st_.in_point = 0;
    st_.out_point = count - 1;
  }
  std::uint64_t offered = 0;
  auto offer = [&](const SharedFrame& f) {
    const RingFrame rf = RingFrameOf(*f);
    const std::uint64_t k = VRamRingBytesOf(rf);
    const bool allowed = RingOfferAllowed(offered, k, st_.playing, g_vram_ring_budget_bytes.load(), f->id.frame,
                                          st_.playhead, count);
    offered += f->byte_count;
    if (!allowed) return;
    RingClipFacts facts;
    facts.is_movie = true;
    facts.movie_total_frames = count;
    facts.in_point = static_cast<std::int32_t>(st_.in_point);
    facts.out_point = static_cast<std::int32_t>(st_.out_point);
    facts.playing = st_.playing;
    MaybeUploadToVRamRing(rf, movie_a_, st_.playhead, count, facts);
  };
  const DrainResult d = DrainDecodedFrames(*cache_, movie_a_, std::string(), 64, offer);
  full_batch_ = d.taken >= 64;
  drained_this_pass_ = d.taken;

  PlaybackStepInputs in;
  in.now = now;
  in.playing = st_.playing;
  in.reverse = st_.reverse;
  in.playhead = st_.playhead;
  in.frame_count = count;
  in.shown_frame = shown_a_;
  in.fps_idx = st_.fps_idx;
  in.custom_fps = st_.custom_fps;
  in.in_point = static_cast<std::int32_t>(st_.in_point);
  in.out_point = static_cast<std::int32_t>(st_.out_point);
  in.loop_playback = st_.loop;
  in.latch_a = movie_a_.empty() || g_metadata_loaded.load();
  in.movie_a = !movie_a_.empty();
  in.preload_all_to_ram = g_preload_all_to_ram.load();
  const PlayRange range{in.in_point, in.out_point, in.reverse};
  const float fps = PlaybackRateFor(in.fps_idx, in.custom_fps);
  in.start_of_play_clock = [&](double acc, double dt) {
    return StartOfPlayClock(acc, dt, now, fps, st_.playhead, shown_a_, count, st_.playhead < count,
                            std::int32_t(passes_), range);
  };
  last_step_ = RunPlaybackStep(play_, in);
  for (const std::string& line : last_step_.log_lines) LogMsg(line);
  g_shot_last_end = play_.last_end;
  st_.playhead = last_step_.playhead;
  st_.playing = last_step_.playing;
  st_.reverse = last_step_.reverse;
  g_is_playing_reverse.store(st_.reverse);
  g_current_playback_fps.store(last_step_.fps);
  g_play_fps_atomic.store(last_step_.fps);
  g_play_accumulator_atomic.store(play_.accumulator);
  g_audio_settings.volume.store(st_.volume);
  g_audio_settings.enabled.store(st_.audio_enabled);
  g_audio_settings.track_a.store(st_.show_audio_a);
  g_audio_settings.reverse.store(st_.reverse);
  if (last_step_.seek_a) {
    g_streaming_target_frame.store(st_.playhead);
    g_streaming_seek_requested.store(true);
  }

  // The frame each track shows.
  SharedFrame frame;
  std::int32_t index = -1;
  if (!movie_a_.empty() && count > 0) {
    const std::int32_t due = FrameShownForPlayhead(st_.playhead, count);
    frame = cache_->get(FrameID(movie_a_, due, 0));
    const bool usable = frame && frame->complete() && !frame->placeholder;
    if (st_.playing)
      CountMissedFrame(play_.shot, due, usable, last_step_.gate == GateVerdict::Holding, false);
    index = due;
    if (frame && frame->placeholder && st_.playing && uploader_.a.alloc_width > 1 && uploader_.a.last_index >= 0 &&
        !uploader_.a.last_placeholder)
      frame.reset();
    if (!frame || !frame->complete()) {
      if (st_.playing && last_step_.gate != GateVerdict::Holding) g_loop_iterations_missed.fetch_add(1);
      auto look = [this](std::int32_t f) {
        SharedFrame c = cache_->get(FrameID(movie_a_, f, 0));
        if (!c) return CachedLook::Absent;
        return (c->complete() && !c->placeholder) ? CachedLook::Usable : CachedLook::Unusable;
      };
      const std::vector<std::int32_t> cached =
          st_.playing ? std::vector<std::int32_t>() : cache_->get_cached_frames(movie_a_, 0);
      const std::int32_t stand_in = StandInFrame(due, uploader_.a.last_index, st_.playing, st_.reverse,
                                                 in.in_point, in.out_point, look, cached);
      frame.reset();
      index = -1;
      if (stand_in >= 0) {
        SharedFrame c = cache_->get(FrameID(movie_a_, stand_in, 0));
        if (c && c->complete()) {
          frame = c;
          index = stand_in;
        }
      }
    }
    cache_->set_track_a(movie_a_, 0, due, count);
  }
  cache_->set_playing(st_.playing);
  uploads_this_pass_ = uploader_.UploadA(frame, index) ? 1 : 0;
  shown_a_ = g_shown_frame_a.load();
  presented_real_ = frame && frame->complete() && !frame->placeholder;
}

void FrameLoop::Interface() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  FactoryDockInputs di;
  di.work_w = vp->WorkSize.x;
  di.work_h = vp->WorkSize.y;
  di.scale = 1.0f;
  di.frame_height = ImGui::GetFrameHeight();
  di.window_padding_y = ImGui::GetStyle().WindowPadding.y;
  // Without dock nodes the arrangement is laid out again every frame; a
  // rebuild request is therefore met by this frame's layout.
  const FactoryDockPlan plan = PlanFactoryDock(di);
  g_trigger_dock_rebuild = false;
  const DockRect r = ArrangedPanelRect(plan, "Viewport", vp->WorkPos.x, vp->WorkPos.y, PresentPanels{});
  ViewportWindow(r.x, r.y, r.w, r.h);
}

void FrameLoop::ViewportWindow(float x, float y, float w, float h) {
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.08f, 0.08f, 0.09f, 1.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Viewport", nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  view_.zoom = st_.zoom;
  view_.fit = st_.fit;
  view_.initial_fit = st_.initial_fit;
  view_.pan = {st_.pan_x, st_.pan_y};
  view_.flip_h = st_.flip_h;

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const TrackPicture& a = uploader_.a;
  const bool has_picture = a.texture != 0;
  const float scale = DisplayScaleFor(has_picture ? a.tex_scale : 0.0f, false, a.alloc_scale, st_.proxy_scale);
  const int tw = has_picture ? a.tex_width : 16;
  const int th = has_picture ? a.tex_height : 9;
  const float par = PixelAspectFor(view_.par_idx, view_.custom_par, -1.0f, tw, th, scale);
  const ViewVec display = DisplaySize(tw, th, scale, par, view_.rotation);
  const ViewVec area{avail.x, avail.y};
  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::IsWindowHovered();
  if (hovered && io.MouseWheel != 0.0f) {
    WheelZoom(view_, io.MouseWheel, {io.MousePos.x, io.MousePos.y},
              {cursor.x + 0.5f * area.x, cursor.y + 0.5f * area.y});
  }
  if (hovered && ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
    view_.pan.x += io.MouseDelta.x;
    view_.pan.y += io.MouseDelta.y;
    view_.fit = false;
  }
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) {
    view_.fit = true;
    view_.initial_fit = false;
    view_.pan = {0, 0};
  }
  const ViewVec shown = ApplyFit(view_, display, area);
  const ViewVec top_left = PictureTopLeft({cursor.x, cursor.y}, area, shown, view_.pan);
  ImGui::SetCursorScreenPos(ImVec2(top_left.x, top_left.y));

  ViewerViewState vs;
  vs.flip_h = view_.flip_h;
  vs.flip_v = view_.flip_v;
  vs.rotation = view_.rotation;
  SyncViewportGradeState(vs);
  // The GPU frame ring's texture of the playhead's frame, when it holds it,
  // else track A's texture.
  unsigned texture = has_picture ? a.texture : 0;
  ring_drawn_ = false;
  if (!movie_a_.empty() && FrameCount() > 0) {
    SwitchVRamRingToClip(movie_a_);
    const unsigned ring = VRamRingTextureFor(movie_a_, FrameShownForPlayhead(st_.playhead, FrameCount()));
    if (ring) {
      texture = ring;
      ring_drawn_ = true;
    }
  }
  DrawPictureItem(texture, shown, view_.flip_h, view_.flip_v);

  // A click on the picture plays or pauses; a drag scrubs.
  const bool on_picture = g_picture_rect.hovered;
  if (on_picture && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
    press_started_ = true;
    press_at_ = {io.MousePos.x, io.MousePos.y};
    scrub_start_ = -1.0f;
  }
  if (press_started_ && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    if (scrub_start_ < 0.0f) {
      scrub_start_ = float(st_.playhead);
      scrub_start_x_ = press_at_.x;
    }
    int ww = 0, wh = 0;
    glfwGetWindowSize(window_, &ww, &wh);
    if (ww > 1 && FrameCount() > 0) {
      st_.playhead = ScrubPlayhead(scrub_start_, scrub_start_x_, io.MousePos.x, float(ww), FrameCount(),
                                   static_cast<std::int32_t>(st_.out_point));
      st_.playing = false;
      g_streaming_target_frame.store(st_.playhead);
      g_streaming_seek_requested.store(true);
    }
  }
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    if (press_started_ && scrub_start_ < 0.0f && IsClick(press_at_, {io.MousePos.x, io.MousePos.y}))
      st_.playing = !st_.playing;
    press_started_ = false;
    scrub_start_ = -1.0f;
  }

  st_.zoom = view_.zoom;
  st_.fit = view_.fit;
  st_.initial_fit = view_.initial_fit;
  st_.pan_x = view_.pan.x;
  st_.pan_y = view_.pan.y;
  ImGui::End();
}

void FrameLoop::RenderAndPresent(double pass_start) {
  ImGui::Render();
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  ViewerStateBytes(viewer_bytes_);
  DrawBytes(ImGui::GetDrawData(), viewer_bytes_, draw_bytes_);
  TurnFacts turn;
  turn.safety_wake = safety_wake_;
  turn.playing = st_.playing;
  turn.textures_written = uploads_this_pass_ > 0 || drained_this_pass_ > 0;
  turn.exposed = TakeWindowExposed();
  turn.framebuffer_w = fw;
  turn.framebuffer_h = fh;
  const bool keep = present_skip_.KeepOnScreen(turn, draw_bytes_);
  if (!keep) {
    glViewport_ptr(0, 0, fw, fh);
    glClearColor_ptr(0.08f, 0.08f, 0.09f, 1.0f);
    glClear_ptr(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  const double now = glfwGetTime();
  const ImGuiIO& io = ImGui::GetIO();
  RedrawLogic::FrameFacts& f = g_redraw.facts;
  f.input_active = ImGui::IsAnyItemActive() || io.WantTextInput || ImGui::IsAnyMouseDown() || full_batch_;
  if (f.input_active) f.last_input = now;
  f.playing = st_.playing;
  f.refresh_hz = DisplayRefreshHz(window_);
  f.playback_fps = last_step_.fps;
  f.next_due = last_step_.next_due;

  PresentedA presented;
  presented.visible = !movie_a_.empty();
  presented.frame = ring_drawn_ ? FrameShownForPlayhead(st_.playhead, FrameCount()) : uploader_.a.last_index;
  presented.drawn = ring_drawn_ || presented_real_;
  JudgeInputs judge;
  judge.now = now;
  judge.judging = st_.playing && shown_a_ >= 0 && st_.playhead < FrameCount();
  judge.advanced = last_step_.steps;
  judge.current = FrameShownForPlayhead(st_.playhead, FrameCount());
  judge.accumulator = play_.accumulator;
  judge.rate = last_step_.fps;
  judge.waited_seconds = g_redraw.waited_seconds;
  judge.in_frame = static_cast<std::int32_t>(st_.in_point);
  judge.reverse = st_.reverse;
  judge.refresh_hz = &MainRefreshHz;
  JudgeTrackAPresent(presented, judge);
  g_is_playing_state.store(st_.playing);
  if (!keep) glfwSwapBuffers(window_);
  RedrawLogic::EndTurn(g_redraw, now);
  last_pass_time_ = now - pass_start;
}
