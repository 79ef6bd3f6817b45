// The loading spinner of the viewer: shown while there is media to show but
// no picture of it can be drawn yet, so an empty-looking viewer never reads
// as "nothing loaded".
#pragma once

struct LoadingSpinnerFacts {
  // A row is on screen. Rows with none current load nothing: a spinner then
  // would wait for ever.
  bool has_current_row = false;
  bool has_frames = false;        // the clip on screen has frames
  // The media on screen cannot come (its file is missing or did not open):
  // the notice says why, the spinner would only promise a picture.
  bool media_unavailable = false;
  bool has_texture = false;       // a texture of at least 2 x 2 pixels
  bool transitioning = false;     // the playlist is switching rows
  bool glitch_hidden = false;     // the viewport is hidden to avoid a glitch
  bool hold_active = false;       // a picture hold is under way
  double hold_started_at = 0.0;   // when it began, seconds since start
  bool ring_supplies = false;     // the VRAM ring draws the picture instead
  double now = 0.0;               // seconds since start
};

// Whether the spinner shows this frame.
bool LoadingSpinnerShows(const LoadingSpinnerFacts& f);

struct ViewerHintsFacts {
  LoadingSpinnerFacts spinner;
  bool texture_exists = false;  // any texture, even one too small to show
  float picture_x = 0, picture_y = 0, picture_w = 0, picture_h = 0;
  float window_x = 0, window_y = 0, window_w = 0, window_h = 0;
  double time = 0.0;  // interface time, seconds
};

// Draws the spinner into the current window when it shows, and asks for the
// next frame so that it turns.
void DrawViewerHints(const ViewerHintsFacts& f);
