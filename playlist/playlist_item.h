// One row of the playlist: a movie, image sequence or still with everything
// the reviewer said and set about it, and what the player learned at run time.
// Fields the playlist file writes carry the JSON key as their name.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "color/grading_params.h"
#include "color/row_cdl.h"
#include "color/space_names.h"
#include "review/annotation.h"
#include "review/review_notes.h"
#include "trackers/tracking_metadata.h"

inline constexpr size_t kNotesBufferSize = 16384;
using StripTextureMap = std::map<int32_t, std::map<int32_t, uint32_t>>;  // layer -> frame -> GL name

struct PlaylistItem {
  std::string path;
  std::string source_swf;
  int32_t in_frame = -1;
  int32_t out_frame = -1;
  std::string first_frame_digits;
  int32_t start_frame = -1;
  std::string notes;
  std::array<char, kNotesBufferSize> notes_edit_buffer{};
  NoteRange note_range;
  bool is_video = false;
  bool single_frame = false;
  int32_t status = 0;  // 0 Pending, 1 Approved, 2 Not Approved
  std::string decided_by_id;
  std::string decided_by_name;
  double decided_at = 0.0;
  int32_t decided_status = -1;
  std::vector<GuestNote> guest_notes;
  std::vector<NoteAttachment> attachments;
  std::string display_name;
  std::string version_tag;
  int32_t duration_frames = 0;
  uint32_t thumbnail_texture = 0;
  std::vector<float> thumbnail_pixels;
  int32_t thumbnail_width = 0;
  int32_t thumbnail_height = 0;
  FrameAnnotationMap annotations;
  // Frames of the file whose drawings could not be read: their JSON as it
  // was, by frame key, written back unchanged so nothing drawn is lost.
  std::map<std::string, nlohmann::json> unread_drawings;
  StripTextureMap timeline_thumbnails;
  std::map<int32_t, std::map<int32_t, std::vector<float>>> raw_thumbnails;
  std::map<int32_t, std::map<int32_t, std::pair<int32_t, int32_t>>> raw_thumbnail_sizes;
  uint64_t raw_thumbnail_bytes = 0;
  std::map<int32_t, bool> pregenerated_layers;
  std::vector<float> waveform;
  bool has_waveform = false;
  bool has_saved_settings = false;
  bool color_space_user_set = false;
  bool thumbnail_space_resolved = false;
  GradingParams grading;
  ColorSpaceNames::ColorSpaceNameTag input_space_name;
  CdlLogic::RowCdl cdl;
  int32_t par_idx = 0;
  float custom_par = 1.0f;
  float zoom = 1.0f;
  float pan_x = 0.0f;
  float pan_y = 0.0f;
  bool fit_mode = true;
  bool flip_h = false;
  bool flip_v = false;
  int32_t rotation = 0;
  int32_t target_fps_idx = 1;
  float custom_fps = 24.0f;
  // Run time: the rate came from a playlist file, and a probe landing later
  // leaves it as it is.
  bool rate_from_file = false;
  int32_t effective_proxy_idx = 4;
  bool proxy_upload_started = false;
  bool proxy_upload_ready = false;
  std::string proxy_upload_url;
  TrackingMetadata x_tracking;
  int64_t tracker_preview_bytes = -1;
};

// The edit buffer's text up to its first zero byte.
std::string NotesBufferText(const PlaylistItem& row);
// `notes` = text, the buffer its first 16383 bytes, the rest zero.
void SetRowNotes(PlaylistItem& row, const std::string& text);
// The note the file writes: the buffer, unless it is empty or it is a full
// buffer that `notes` extends unedited.
std::string RowNoteTextForFile(const PlaylistItem& row);
// The note as the reviewer sees it now: the same rule as the file, so a note
// longer than the buffer is never cut.
std::string RowCurrentNoteText(const PlaylistItem& row);
