// app holds the main loop and its wiring; it may use every folder of app.
//
// The one loop of the UI thread: one pass per frame waits for the frame to be
// due, answers the automation client, drains decoded frames into the RAM
// cache, advances playback, uploads and draws the picture inside the panel
// arrangement, renders and presents. Runs until the quit flag is set; the
// close then follows in main.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/cache_planning.h"
#include "app/frame_requests.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/row_upkeep.h"
#include "app/ipc/ipc_loop_commands.h"
#include "app/loop_state.h"
#include "app/media_switch.h"
#include "app/track_a_media.h"
#include "app/playback_step.h"
#include "app/viewer/present_skip.h"
#include "render/partial_redraw.h"
#include "app/viewer/viewport_picture.h"
#include "render/viewport_view.h"
#include "app/ipc/ipc_commands.h"
#include "app/status/status_reply.h"
#include "media/frame_data.h"

struct GLFWwindow;
class RAMCache;
class MemoryPool;
class IPCServer;

// What one drain of upload_queue did.
struct DrainResult {
  int taken = 0;     // frames taken (empty entries included)
  int cached = 0;    // frames put into the RAM cache
  int stale_b = 0;   // track-B frames of a clip no longer shown
  bool active_clip_frame = false;  // a frame of track A's clip arrived
};

// Takes at most `limit` frames from upload_queue into the cache. A track-B
// frame whose clip is neither track A's nor track B's is dropped. Each
// cached frame of track A's clip is then handed to `on_active` (may be empty).
DrainResult DrainDecodedFrames(RAMCache& cache, const std::string& clip_a, const std::string& clip_b, int limit,
                               const std::function<void(const SharedFrame&)>& on_active = {});

// Whether a decoded frame of the clip on screen is offered to the GPU frame
// ring in this pass: its ring size is known, the pixel bytes offered so far
// in the pass stay under 48 MiB paused or 12,000,000 playing (the frame that
// crosses the bound still goes), the budget holds the frame, and its distance
// from the playhead (around the loop when the range is known) is at most
// half the frames the budget holds.
bool RingOfferAllowed(std::uint64_t offered_before, std::uint64_t ring_bytes, bool playing, std::uint64_t budget,
                      std::int32_t frame, std::int32_t playhead, std::int32_t range_length);

class FrameLoop {
 public:
  FrameLoop(GLFWwindow* window, RAMCache* cache, MemoryPool* pool, IPCServer* ipc, int ipc_port);
  ~FrameLoop();

  // Puts a movie on track A (empty clears it).
  void ShowMovie(const std::string& path) { track_a_.ShowMovie(path); }
  // Opens a movie as a playlist row (added once) and shows it.
  void OpenMovie(const std::string& path);
  // The row loader: the row's media is put on track A by the media switch.
  void LoadRow(std::int32_t row) { switch_.LoadRow(row); }
  // Passes until the quit flag is set.
  void Run();

  LoopState& state() { return st_; }
  std::int32_t playhead() const { return st_.playhead; }
  std::uint64_t passes() const { return passes_; }

 private:
  void Pass();
  const std::string& ShownClipA() const { return track_a_.ShownClip(); }
  void CloseRequest();
  void LaunchesFromNewPlayers();
  void Automation();
  void Events();
  void PeriodicUpkeep();
  void ProxyScaleStep();
  std::string TrackClip(int track) const;
  void PublishPlayback();
  void PlanCache();
  void PicturePass(double now);
  void RequestFrames();
  void RowUpkeep();
  void SeekTracePass();
  bool RequestTrackFrame(std::int32_t frame, int track, const std::string& path, int priority);
  void ClipUnderPlayhead();
  // Uploads track B's frame for the playhead while compare is on.
  void ShowTrackBFrame();
  // Gives the A/B difference band this pass's pair of clips.
  void FeedAbDifferenceBand();
  void WriteBackClipAndRow();
  void Interface();
  struct TimelinePanelInputs TimelineInputs();
  struct ContactSheetHost ContactSheetHostNow(bool in_viewer);
  void ViewportWindow(float x, float y, float w, float h);
  // The selection overlay and the select gesture on the picture; true when
  // the press or drag was the selection's.
  bool SelectionStep(bool on_picture);
  // The drawings of the frame on screen over the picture just drawn.
  void DrawPictureAnnotations();
  void RenderAndPresent(double pass_start);
  std::int32_t FrameCount() const { return track_a_.FrameCount(); }

  GLFWwindow* window_;
  RAMCache* cache_;
  MemoryPool* pool_;
  IPCServer* ipc_;
  int ipc_port_;
  bool quit_ = false;
  std::uint64_t passes_ = 0;
  LoopState st_;
  LoopServices services_;
  IpcCommandHandlers handlers_;
  StatusBlockBuilders status_blocks_;
  IpcFrameEvents events_;
  std::uint64_t last_client_ = 0;
  PlaybackStepState play_;
  PlaybackStepOut last_step_;
  PictureUploader uploader_;
  PictureView view_;
  TrackAMedia track_a_{st_, uploader_};
  MediaSwitch switch_{window_, cache_, pool_, st_, view_, uploader_, track_a_};
  std::int32_t shown_a_ = -1;
  bool presented_real_ = false;
  int uploads_this_pass_ = 0;
  bool full_batch_ = false;
  bool ring_drawn_ = false;
  // The current row's media cannot come (missing, or did not open).
  bool media_unavailable_ = false;
  std::uint64_t open_failure_seen_ = 0;
  // A turn that would draw what is on screen already keeps it.
  PresentSkip present_skip_;
  bool drained_shown_ = false;
  int drained_this_pass_ = 0;
  std::vector<std::uint8_t> viewer_bytes_, draw_bytes_;
  // The interface is drawn into its own framebuffer, redrawn only where it
  // changed.
  InterfaceRedraw interface_redraw_;
  // Press state of the picture.
  bool press_started_ = false;
  bool ignore_next_release_ = false;
  double last_double_click_fullscreen_ = -1.0;
  ViewVec press_at_;
  float scrub_start_ = -1.0f;
  float scrub_start_x_ = 0.0f;
  double last_pass_time_ = 0.0;
  // Cache planning, frame requests and the per-row upkeep of the pass.
  CachePlanState plan_;
  FrameRequestState requests_;
  RowUpkeepState upkeep_;
  double inout_save_at_ = -1.0;  // when changed in and out points are saved (-1: nothing due)
  std::string clip_a_;  // normalised clip path of the pass ("seq" without a clip)
  std::string clip_b_;
  std::string b_picture_clip_;  // the clip whose frame track B's texture holds
  bool seek_asked_a_ = false;
  std::int32_t trace_seen_playhead_ = -1;
  bool trace_drawn_pending_ = false;
  double last_vram_refresh_ = -1.0e9;
  bool ledger_due_ = false;
  std::int32_t clip_index_ = -1;  // track A's edit clip under the playhead this pass
  // The proxy scale of the pass: what was applied and seen before.
  bool proxy_first_pass_ = true;
  std::int64_t proxy_idx_applied_ = -1;
  std::int32_t proxy_idx_published_ = -1;  // what the last pass stored in g_proxy_idx
  bool slow_tier_seen_ = false;
  bool was_automatic_ = false;
  std::string seen_seq_a_, seen_seq_b_, seen_movie_a_, seen_movie_b_;
  std::int64_t seen_count_a_ = -1, seen_count_b_ = -1;
  float retier_scale_ = 1.0f;
};
