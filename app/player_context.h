// The one record through which panel controllers read the main loop's state
// and ask it for actions, the two small caches for costly values, and the
// pure routines main hands to its views and workers.
#pragma once

#include "app/core/once_per_frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RAMCache;
class MemoryPool;
struct FrameData;
struct ImDrawList;
struct ColorEdit;
struct LoopState;

struct PlayerVec2 {
  float x = 0.0f;
  float y = 0.0f;
};

// Built once by main before the first frame; the value fields are refreshed
// every frame before the panels draw. Controllers use it on the UI thread
// only and write only through the four pointers.
struct PlayerContext {
  std::int32_t* current_frame = nullptr;
  bool* playing = nullptr;
  std::int32_t* last_uploaded_a = nullptr;  // -1 forces the next upload of track A
  std::int32_t* last_uploaded_b = nullptr;
  RAMCache* ram_cache = nullptr;
  MemoryPool* memory_pool = nullptr;
  std::int64_t timeline_frames = 0;
  std::int64_t frames_a = 0;
  std::int64_t frames_b = 0;
  std::string clip_key_a;
  std::string clip_key_b;
  std::int32_t layer = 0;
  std::shared_ptr<FrameData> frame_a;
  std::shared_ptr<FrameData> frame_b;
  std::int32_t texture_width = 1;
  std::int32_t texture_height = 1;

  // Each may be empty; callers test before calling.
  std::function<void(std::int32_t row)> load_row;
  std::function<void(float spacing, PlayerVec2 button_size)> draw_paint_tools;
  std::function<void()> choose_b_file;
  std::function<void()> choose_b_folder;
  std::function<void()> clear_b;
  std::function<void(std::int32_t row, const std::string& source)> compare_row_as_b;
  std::function<void()> compare_selection;
  std::function<void()> draw_version_board;
  std::function<void()> draw_contact_sheet;
  // The "Export" tab of recipes; the tab is offered while it is installed.
  std::function<void()> draw_export_tab;
  // Track B from the timeline's track rows: a file put on it, and a playlist
  // row dropped on B's row this frame (-1 none; highlighted while dragged over).
  std::function<void(const std::string& path)> put_path_on_b;
  std::function<std::int32_t(float x0, float y0, float x1, float y1)> row_dropped_on_track_b;
  // The essential interface level's own content of a docked view (0 "Media
  // & Session", 1 "Inspector & Tools", 2 "Timeline & Version Board"); true
  // when it drew the view itself.
  std::function<bool(int dock_view, PlayerContext& ctx)> draw_essential_panel;
  // The grading tools' colour panel, inside the inspector's "Color & Image" tab.
  std::function<void()> draw_color_panel;
  // Track A's picture thumbnails in a rectangle, over a span of x (the
  // essential strip's thumbnail band), and whether that band is shown.
  std::function<void(PlayerContext& ctx, ImDrawList* dl, float x0, float y0, float x1, float y1, float span_left,
                     float span_right)>
      draw_track_a_thumbs;
  std::function<bool()> track_thumbs_shown;
  // The A/B difference band along the timeline ruler's bottom edge.
  std::function<void(PlayerContext& ctx, ImDrawList* dl, float x0, float w, float y1)>
      draw_ab_difference_band;
  // Grade edits for the track or tracks the grading tools edit.
  std::function<void(const std::vector<ColorEdit>& edits)> apply_color_edits;
  // The timeline's playback toolbar at the cursor (also under the Version
  // Board); `total_frames` is track A's current clip's frame count.
  std::function<void(PlayerContext& ctx, float total_frames)> draw_playback_toolbar;
};

// What the loop hands the panels each frame before they draw.
struct TimelinePanelInputs {
  LoopState* loop = nullptr;
  RAMCache* cache = nullptr;
  std::string clip_a, clip_b;  // the RAM cache's keys of the clips on screen
  std::int64_t frames_a = 0;   // the movie's frames, or the sequence's images
  std::int64_t frames_b = 0;
  float fps = 0;               // 0 or less: timecodes count 24 a second
  std::int64_t start_number = 0;  // the number shown for frame 0
  // Renumbers the shot on screen (the start-number field).
  std::function<void(std::int32_t)> set_start_number;
};
// Keeps the inputs and refreshes the panels' context from them and the
// active layer; its other fields and its callbacks stay as they are. The
// timeline panel publishes them first each frame (PublishTimelinePanelFrame).
void PublishPanelInputs(const TimelinePanelInputs& in, std::int32_t layer);
// The context the last publication built (for the panel windows' bodies).
PlayerContext& TimelinePanelContext();
// The inputs of that publication.
const TimelinePanelInputs& TimelinePanelInputsNow();

// The timeline's length: in A/B compare the longer track, otherwise track A.
std::int64_t TimelineFrames(bool ab_compare, std::int64_t frames_a, std::int64_t frames_b);

// A track's RAM-cache clip key: the movie path with "\" turned into "/", or
// "seq" ("seq_b" on track B) for a sequence or still.
std::string ClipKeyFor(bool is_movie, std::string_view movie_path, bool track_b);

// What the loop knows each frame before the panels draw.
struct PlayerContextFacts {
  bool ab_compare = false;
  bool movie_a = false;
  bool movie_b = false;
  std::string movie_path_a;
  std::string movie_path_b;
  std::int64_t frames_a = 0;  // the movie's frames, or the sequence's
  std::int64_t frames_b = 0;
  std::int32_t layer = 0;
  std::shared_ptr<FrameData> frame_a;
  std::shared_ptr<FrameData> frame_b;
  std::int32_t texture_width = 1;
  std::int32_t texture_height = 1;
};
// Refreshes the value fields; the pointers and callbacks stay as they are.
void RefreshPlayerContext(PlayerContext& ctx, const PlayerContextFacts& facts);

// The completion callback of a playlist save: sets *flag.
std::function<void()> PlaylistSavedCallback(bool* flag);

// A picture point (0..1) on screen: origin + size * point, mirrored first on
// the axes the picture is flipped on.
PlayerVec2 PictureToScreen(PlayerVec2 origin, PlayerVec2 size, PlayerVec2 point, bool flip_h, bool flip_v);

struct PlayerRect {
  float x = 0, y = 0, w = 0, h = 0;
};
// True when `r` lies wholly inside `captured` (edges may touch).
bool RectInside(const PlayerRect& r, const PlayerRect& captured);

// The part of a path after its last "/" or "\", or the whole text.
std::string FileNameOfPath(std::string_view path);

// Where centred and right-aligned texts start.
inline float CenteredTextX(float middle, float width) { return middle - width / 2.0f; }
inline float RightTextX(float right_edge, float margin, float width) { return right_edge - margin - width; }

// Channel menu: channel shown by each track after choosing `channel`; with
// Alt held only the menu's side changes (B when side is 1, else A).
void ChooseChannel(int channel, bool alt_held, int side, int* channel_a, int* channel_b);

// The laser dot: five halo circles then the core, (radius, alpha) each.
struct LaserCircle {
  float radius = 0;
  float alpha = 0;
};
std::vector<LaserCircle> LaserDotCircles(float radius, float zoom, float colour_alpha);

// The eraser: the pen factor for a pressure (1 without a pressure sample),
// its reach in picture units, and the hit of a stroke that is not text.
float EraserPenFactor(bool has_pressure, float pressure);
float EraserReach(float picture_w, float picture_h, float pen_factor, float paint_size);
// Points normalised to the picture; the eraser point likewise.
bool EraserHitsPoints(const std::vector<PlayerVec2>& points, PlayerVec2 eraser, float reach);

// A drawing as the eraser sees it (coordinates normalised to the picture).
struct EraserStroke {
  std::vector<PlayerVec2> points;
  bool is_text = false;
  std::string text;
  float size = 1.0f;
  int align = 0;  // 0 left, 1 centred, 2 right
};
// Measures a text at a font size in pixels (width, height).
using EraserTextMeasure = std::function<PlayerVec2(const std::string& text, float font_px)>;
// Whether the eraser at `eraser` touches the stroke on a picture of
// picture_w x picture_h pixels. A text stroke is hit inside its box grown by
// the reach, else like a line through its points.
bool EraserHitsStroke(const EraserStroke& stroke, PlayerVec2 eraser, float picture_w, float picture_h,
                      float pen_factor, float paint_size, const EraserTextMeasure& measure);

// "export: frame 3/10\r", with a line break once done equals total.
std::string ExportProgressText(int done, int total);
// Prints that to standard output and flushes it (headless export).
void PrintExportProgress(int done, int total);

// Passes each line to LogMsg.
std::function<void(const std::string&)> LogForwarder();
