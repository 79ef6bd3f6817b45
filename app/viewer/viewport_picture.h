// app/viewer holds the viewport: picture upload, overlays, notices, headline,
// guides, badge, the technical check banner. It may use app/prefs, app/routes,
// app/keymap, the loop's state, app/core and the libraries below app; no other
// panel folder.
//
// The picture of each track on its way to the screen: the shown frame is
// put into the track's texture (only when the frame on screen changed, the
// storage reused while size and format stay, pixels streamed through the
// track's persistent pixel buffer, or straight from memory on Intel GPUs),
// and track A's texture is drawn in the Viewport as one interface image
// wrapped in the grading draw callback. UI thread only: it owns the context.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/playback_globals.h"
#include "render/viewport_view.h"
#include "render/upload_path.h"

struct FrameData;

// Whether a frame at `index` must go to the texture, given what it holds.
// A real frame replaces a placeholder of the same index; nothing else repeats.
bool PictureNeedsUpload(std::int32_t index, bool placeholder, std::int32_t last_index, bool last_placeholder);

struct TrackPicture {
  // The texture and the record of its storage (0 before the first upload).
  unsigned texture = 0;
  int alloc_width = 0;
  int alloc_height = 0;
  std::uint32_t alloc_type = 0;
  unsigned alloc_format = 0;
  float alloc_scale = 1.0f;
  std::int32_t last_index = -1;
  bool last_placeholder = false;
  std::string last_clip;
  // What is on screen.
  int tex_width = 1;
  int tex_height = 1;
  float tex_scale = 1.0f;
  std::uint64_t uploads = 0;
};

// The uploads publish the shown frames (g_shown_frame_a ... in
// app/playback_globals.h) and DrawPictureItem the picture's place
// (g_picture_rect).

struct PictureUploader {
  TrackPicture a;
  TrackPicture b;
  bool intel_safe_mode = false;
  PictureUploader();
  ~PictureUploader();
  PictureUploader(const PictureUploader&) = delete;
  PictureUploader& operator=(const PictureUploader&) = delete;

  // Publishes and, when needed, uploads the frame of a track. `frame` may be
  // null (nothing shown this pass). Returns true when it uploaded.
  bool UploadA(const std::shared_ptr<FrameData>& frame, std::int32_t index);
  bool UploadB(const std::shared_ptr<FrameData>& frame, std::int32_t index);
  // Forces the next upload of both tracks (a media switch).
  void ForgetUploads();
  // Told of the clip each time track B's texture takes one of its frames (a
  // version step on B ends there); set by the loop.
  std::function<void(const std::string& clip)> b_frame_shown;
  // The road each track's frames take (pixel buffer or client memory).
  const UploadRoadChooser& Road(int track) const { return roads_[track]; }

 private:
  struct Pbos;
  std::unique_ptr<Pbos> pbos_;
  UploadRoadChooser roads_[2];
  bool roads_configured_ = false;
  std::uint64_t roads_logged_[2] = {0, 0};
  bool Upload(TrackPicture& t, int pbo_index, const FrameData& f, std::int32_t index);
};

// The black drawn while track A has no picture yet: an RGB texture with the
// filtering of the picture textures, so that a driver that builds its
// program per kind of texture (Mesa's llvmpipe) has the one for a movie's
// first frame made while that frame is still being decoded.
unsigned NoPictureTexture();

// Draws track A's picture at the cursor of the current window with the
// shown size, wrapped in the grading callback. `texture` 0 draws black
// (NoPictureTexture).
void DrawPictureItem(unsigned texture, ViewVec shown, bool flip_h, bool flip_v);
