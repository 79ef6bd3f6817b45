// One playlist row of the media panel, planned without a window: the compact
// rule, the thumbnail's size, where the text and the status pill go, and the
// row's height; and which frame the row's thumbnail shows and asks for.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

struct PlaylistRowLayout {
  bool compact = false;
  float pad = 0;
  float number_w = 0;
  float thumb_w = 0, thumb_h = 0;
  float thumb_x = 0;  // from the row's left
  float text_x = 0;
  float text_w = 0;
  float text_block_h = 0;
  bool pill_beside = true;  // else below the text
  bool use_tag = false;     // the compact tag in place of the full pill
  float pill_w = 0, pill_h = 0;
  float row_h = 0;
  float pitch = 0;
};

// `width` is the list's available width, `line_h` the text line height,
// `pill_w` the widest full pill's width and `tag_w` the compact tag box's.
PlaylistRowLayout PlanPlaylistRowLayout(float width, float scale, float line_h, float pill_w, float tag_w);

struct PlaylistThumbFacts {
  int32_t frames = 0;          // the row's length, 0 or less unknown
  bool is_current = false;
  bool hovered = false;        // the mouse is over the thumbnail
  float mouse_x = 0;           // from the thumbnail's left
  float thumb_w = 0;
  bool has_stored = false;     // a frame was scrubbed on this row before
  int32_t stored = 0;
  int32_t current_frame = 0;   // the playhead of the clip on screen
  int32_t current_frames = 0;  // that clip's length
};
// The frame the thumbnail shows; `scrubbing` tells whether the mouse chose it.
int32_t PlaylistThumbFrame(const PlaylistThumbFacts& f, bool* scrubbing);
// The frame asked of the thumbnail worker: movies snap to a coarse step, so
// hovering across a whole movie asks for at most about a hundred frames.
int32_t PlaylistThumbAskFrame(int32_t frame, int32_t frames, bool is_video);

// The bar along a thumbnail's bottom: while scrubbing, how far into the
// clip the shown frame is; otherwise how much of the clip is in RAM, for a
// row the fit measured and does not stream. `filled` false: the bare bar.
struct PlaylistThumbBar {
  bool filled = false;
  float fraction = 0.0f;  // 0..1 of the width
  bool scrub = false;     // the scrub fill, else the row's RAM-fit state colour
};
PlaylistThumbBar PlaylistThumbBarFor(bool scrubbing, int32_t shown_frame, int32_t frames, bool in_fit, bool streamed,
                                     bool measured, int32_t resident_frames);

// Thumbnails the panel already asked for, by (path, frame, layer); a result
// arriving takes its triple out so a lost picture can be asked again.
bool PlaylistThumbAskOnce(const std::string& path, int32_t frame, int32_t layer);
void PlaylistThumbAnswered(const std::string& path, int32_t frame, int32_t layer);
// Every frame of `path` may be asked for again (its look changed).
void PlaylistThumbForgetPath(const std::string& path);
size_t PlaylistThumbAskedCount();
