// One track of the timeline: the picture row (header, thumbnails, cache
// line) and, when shown, its audio row. The panel fills a TimelineRowFrame
// once per frame and hands it to each row it draws.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/sequence_store.h"

struct ImDrawList;
struct PlayerContext;

// Values the panel shares with its rows for one frame; rows read them and
// advance `row_top`.
struct TimelineRowFrame {
  PlayerContext* ctx = nullptr;
  ImDrawList* draw_list = nullptr;
  float picture_height_left = 0;  // for the picture rows, all rows together
  int rows = 1;
  float audio_row_height = 0;
  bool tracks_hovered = false;
  float x0 = 0, w = 0;        // the ruler's span
  float row_top = 0;          // advanced by each row
  bool b_has_content = false;
  bool b_drop_hint = false;
  float x_in = 0, x_out = 0;  // the brackets
  float panel_left = 0;
  float content_width = 0;
  float label_w = 0;  // the header column
  bool b_is_movie = false;
  float tracks_top = 0, tracks_h = 0;
  bool in_main_viewport = true;
  SequenceLogic::SharedFrames images_a, images_b;
};

// Draws one row and advances frame.row_top by its height + 1. `audio_row`:
// the panel decided this row shows its audio row.
void DrawTimelineTrackRow(const char* letter, const std::string& name, bool is_a, bool& show_video,
                          bool& audio_row_allowed, bool& heard, int track, std::map<int32_t, uint32_t>& thumbs,
                          std::mutex& thumbs_mut, bool audio_row, TimelineRowFrame& frame);

// Puts a file on a track: 0 track A (through the playlist), else track B.
void LoadPathOntoTrack(PlayerContext& ctx, int track, const std::string& path);

// The versions of a shot as the header lists them.
struct TrackVersionList {
  std::vector<std::string> names;  // sorted by version number, unnumbered last
  std::vector<std::string> paths;  // the same order
  int index = -1;                  // the current path's position, -1 none
  std::string label = "v01";       // shown when there is no list
};
// `shots`: shot -> version paths. `path` the track's current media.
TrackVersionList TrackVersionsFor(const std::map<std::string, std::vector<std::string>>& shots,
                                  const std::string& path);
// Makes the picked version current on its track.
void PickTrackVersion(PlayerContext& ctx, const TrackVersionList& list, int track, int index);

// A bracket gesture started from a row (Alt+press); the panel moves the
// bracket on the following frames.
void StartBracketDragFromRow(int bracket, bool held, float mouse_x, float scale);

// A row's RAM-cache line during the compare: from the row's top, 2 pixels
// high, over the ruler's span, `clip_frames` the limit.
void DrawRowCacheLine(PlayerContext& ctx, int track, ImDrawList* dl, float x0, float w, float top, int clip_frames,
                      int timeline_frames);
