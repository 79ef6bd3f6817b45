// The media switch of the frame loop: what the row loader, drops and
// automation hand over (a movie or a frame list) is put on track A at the top
// of a pass, on the UI thread, because it touches the cache, the decode
// queues, the textures and the view state that only the loop owns. The
// resume card and the session restore load their rows through it too.
#pragma once

#include <cstdint>

#include "app/viewer/switch_hold.h"

struct GLFWwindow;
struct LoopState;
struct PictureUploader;
struct PictureView;
class MemoryPool;
class RAMCache;
class TrackAMedia;

// The pixel aspect choice for an aspect a clip probe found: 0 automatic (none,
// or exactly 1), 1 to 4 for values within 0.01 of 1, 1.33, 1.5 and 2, else 5
// with `custom` set to the value.
int ParChoiceForProbedAspect(float p, float* custom);

class MediaSwitch {
 public:
  MediaSwitch(GLFWwindow* window, RAMCache* cache, MemoryPool* pool, LoopState& st, PictureView& view,
              PictureUploader& uploader, TrackAMedia& track_a)
      : window_(window), cache_(cache), pool_(pool), st_(st), view_(view), uploader_(uploader), track_a_(track_a) {}

  // Takes the window's drops and gives the row switch what it reads of the loop.
  void Connect();
  // The row loader: the row's media is put on track A by the next Step.
  void LoadRow(std::int32_t row);
  // Carries out a switch the loader or a drop asked for.
  void Step();
  void DropsStep();
  void MediaDetectedPrompt();
  void ResumeCardStep();
  // One row of an immediate session restore a pass; its card.
  void SessionRestoreStep();
  // The held picture or the switch background while a switch has no frame.
  void HoldPresent(float x, float y, float w, float h, bool has_texture);
  // A frame of the new clip is on screen: the cover's time limit is off.
  void Uncovered() { cover_since_ = 0.0; }

 private:
  void ClearPlaylistAndTrackA();

  GLFWwindow* window_;
  RAMCache* cache_;
  MemoryPool* pool_;
  LoopState& st_;
  PictureView& view_;
  PictureUploader& uploader_;
  TrackAMedia& track_a_;
  double cover_since_ = 0.0;
  // The swap under way was first seen, and track B's generation then: a B
  // put on while the swap waits is the user's newest choice and stays.
  bool swap_seen_ = false;
  std::uint64_t b_generation_at_swap_ = 0;
  // Track B's generation when the row was asked for: a B put on between the
  // ask and the swap (served in the same turn, before Step) counts as put on
  // while the swap waited.
  bool row_asked_ = false;
  std::uint64_t b_generation_at_ask_ = 0;
  SwitchHoldScreen hold_screen_;
};
