// The records of the export window: the form it edits, the model it is
// drawn from, the callbacks it calls and what one frame drew. The "status"
// reply reads the last drawn record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "export/export_job.h"
#include "export/export_presets.h"
#include "export/export_ui_rect.h"

// The facts of one clip for export.
struct ExportClipFacts {
  bool known = false;
  std::string path;
  std::string name;
  std::string stem;
  std::string version;
  std::int32_t width = 0;
  std::int32_t height = 0;
  double fps = 0.0;
  std::int32_t frames = 0;
  std::int32_t in_point = -1;
  std::int32_t out_point = -1;
  std::int32_t current_frame = 0;
  std::int32_t first_frame = 0;
};

struct ExportDrawnGroup {
  std::string title;
  std::vector<std::pair<std::string, ExportUiRect>> presets;
};

// One piece of the file name as drawn; a token is filled in per clip.
struct ExportNamePart {
  std::string text;
  bool token = false;
};

using ExportUiToggleRects = std::vector<std::pair<std::string, ExportUiRect>>;

// The job with the window's editing state; kept by its controller.
struct ExportForm : ExportJob {
  std::int32_t preset_index = -1;
  bool whole_playlist = false;
  char output_text[1024] = {};
  char preset_name[128] = {};
  char cc_text[512] = {};
  bool custom_size = false;
  bool format_options_open = false;
  bool editing_output = false;
  bool focus_output = false;
  bool kevo_advanced_open = false;
  std::string message;
  bool message_is_error = false;
  bool placed = false;
};

struct ExportModel {
  float scale = 1.0f;
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  std::vector<ExportPresetEntry> presets;
  ExportClipFacts clip;
  bool has_clip_on_screen = false;
  std::int32_t playlist_clips = 0;
  ImVec2 work_pos{0.0f, 0.0f};
  ImVec2 work_size{0.0f, 0.0f};
  std::vector<std::string> h264_encoders;
  std::vector<std::string> h265_encoders;
  std::string last_h264_encoder;
  std::string last_h265_encoder;
  std::int32_t queue_count = 0;
  std::string queue_tooltip;
  bool output_mode = false;
  std::string output_name;
};

// Each may be empty: its control then does nothing.
struct ExportHooks {
  std::function<bool(ExportForm& form, std::string& error)> start;
  std::function<bool(const std::string& name, const ExportJob& job)> save_preset;
  std::function<void()> show_queue;
  // A non-empty result replaces the output text at once.
  std::function<std::string(ExportForm& form)> browse_output;
  std::function<void(ExportForm& form)> edit_watermark;
};

struct ExportOutput {
  bool visible = false;
  ImVec2 window_pos{0.0f, 0.0f};
  ImVec2 window_size{0.0f, 0.0f};
  float header_height = 0.0f;
  float body_height = 0.0f;
  float footer_height = 0.0f;
  ExportUiRect window, header, body, footer, presets_column, settings_column;
  ExportUiRect clip_tab, playlist_tab, close;
  ExportUiRect export_button, cancel_button, save_preset_button, queue_button;
  std::vector<ExportDrawnGroup> groups;
  bool whole_playlist = false;
  float settings_scroll_max = 0.0f;
  float presets_scroll_max = 0.0f;
  std::string source_line;
  std::string summary;
  std::string blocker;
  std::string export_label;
  std::string preset_label;
  std::string preset;
  // The form's footer message as drawn at the end of the frame.
  std::string message;
  bool message_is_error = false;
  std::int32_t clicked_preset = -1;
  bool started = false;

  // The settings column.
  ExportUiRect format_rect, codec_rect, audio_rect;
  std::string format_text, codec_text, audio_text, codec_label;
  std::string encoder_note;
  bool encoder_note_warning = false;
  ExportUiRect encoder_note_rect;
  ExportUiRect format_options_rect;
  std::string format_options_summary;
  bool has_format_options = false;
  bool format_options_open = false;
  std::vector<ExportUiRect> colour_segments;
  ExportUiRect all_modes_rect, in_space_rect, out_space_rect;
  std::vector<ExportUiRect> size_segments;
  std::int32_t size_choice = 0;
  ExportUiRect size_w_rect, size_h_rect;
  std::string size_line;
  std::string range_line;
  std::int32_t range_mode = 0;
  ExportUiRect track_rect, in_handle_rect, out_handle_rect, playhead_rect, use_in_out_rect, whole_clip_rect,
      step_rect;
  ExportUiToggleRects toggles;
  ExportUiRect output_field_rect, browse_rect;
  std::vector<ExportNamePart> name_parts;
  std::string final_name;

  ExportJob job;

  bool watermark_shown = false;
  bool watermark_allowed = false;
  ExportUiRect watermark_toggle_rect, watermark_edit_rect;
  std::string watermark_line;
  bool kevo_shown = false;
  ExportUiRect kevo_heading_rect, kevo_quality_rect, kevo_warning_rect, kevo_advanced_rect, kevo_gop_rect;
  std::vector<ExportUiRect> kevo_profile_segments;
  std::string kevo_quality;
  std::string kevo_advanced_summary;
  bool protect_blacks_enabled = false;
  bool protect_blacks_warning = false;
  ExportUiToggleRects kevo_toggles;
};

// The export window is wanted open, and its last drawn frame.
extern bool g_show_export_dialog;
extern ExportOutput g_export_ui_last;
extern int g_export_ui_last_frame;
// The output-settings window: the export window editing one output of the
// export tab's recipe. Its form, the output it edits, a preset name to
// select when it next builds its model (consumed), and its last drawn frame.
extern bool g_show_export_output;
extern int g_export_output_index;
extern ExportForm g_export_output_form;
extern std::string g_export_output_preset;
extern ExportOutput g_export_output_last;
extern int g_export_output_last_frame;
// The main menu's export entry as last drawn.
extern ExportUiRect g_export_menu_item_rect;
extern int g_export_menu_item_frame;

// The kvfx profile of a job's compression text: 1 "htj2k", 2 "lossless",
// 3 "raw" (any letter case), else 0 (wavelet).
int KevoProfileOf(const ExportJob& job);
// Shown with the protect-blacks option of kvfx exports.
extern const char* const kKevoProtectBlacksWarning;
