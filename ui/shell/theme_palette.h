// The skin's colours: every colour is drawn through a role, and the current
// theme mode picks the palette that gives each role its colour. Also the
// theme modes' names and the parsers of a mode from the session
// configuration and from an automation request.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <nlohmann/json_fwd.hpp>

enum class ThemeMode : int {
  Classic = 0,  // retired: never offered, never current
  Dark = 1,
  Light = 2,
  System = 3,  // follows the desktop; never the applied mode
  Neon = 4,
};

// The key of a mode ("classique", "sombre", "clair", "systeme", "neon"), as
// kept in "appearance", sent over automation and logged. Any value outside 1
// to 4 is "classique".
std::string_view ThemeModeKey(int mode);
inline std::string_view ThemeModeKey(ThemeMode mode) { return ThemeModeKey(static_cast<int>(mode)); }

// The display name ("Classic", "Dark", "Light", "System", "Neon"); any value
// outside 1 to 4 is "Classic".
std::string_view ThemeModeDisplayName(int mode);
inline std::string_view ThemeModeDisplayName(ThemeMode mode) {
  return ThemeModeDisplayName(static_cast<int>(mode));
}

// The modes the menus offer, in menu order: Dark, Light, Neon, System.
const std::vector<ThemeMode>& ThemeModesOffered();
// The offered modes and, last, Classic: the older look the Preferences'
// Display mode still lets a user choose (tabbed Preferences, no skinned
// cards). The menus and automation offer only the list above.
const std::vector<ThemeMode>& ThemeModesSelectable();
// "Dark, Light, Neon or System".
std::string ThemeModesOfferedText();
// "dark, light, neon or system".
std::string ThemeModeAliasesOfferedText();
// The offered mode `delta` positions from `mode`, clamped to the list's ends.
ThemeMode ThemeModeStep(ThemeMode mode, int delta);

// The colour roles, in the order of kThemeRoleNames. `none` (the count)
// stands for no role where a record keeps an optional one.
enum class ThemeRole : int {
  app_bg,  // 0
  panel_bg,
  raised_bg,
  field_bg,
  field_border,
  separator,
  border,
  text,
  text_secondary,
  text_muted,
  text_disabled,
  accent,
  primary_bg,
  primary_fg,
  playing_row_bg,
  tool_active_bg,
  inout_band,
  icon_idle,
  annotation,
  ok_fg,
  ok_bg,
  redo_fg,
  redo_bg,
  wait_fg,
  wait_bg,
  live,
  viewport_bg,
  child_bg,
  style_border_shadow,
  field_bg_hovered,
  field_bg_active,
  title_bg,
  title_bg_active,
  title_bg_collapsed,
  scrollbar_bg,
  scrollbar_grab,
  scrollbar_grab_hovered,
  scrollbar_grab_active,
  slider_grab,
  docking_preview,
  docking_empty_bg,
  transparent,
  error_text,
  sso_error_text,
  success_text,
  warning_text,
  replace_warning_text,
  session_warning,
  sso_note_text,
  sso_mfa_text,
  link_text,  // 50
  feedback_ok_text,
  dialog_helper_warning,
  status_connected,
  status_offline,
  placeholder_text,
  notify_info,
  notify_success,
  notify_error,
  notify_warning,
  notify_hand,
  notify_chat,
  notify_reaction,
  session_bar_bg,
  session_locked_text,
  contact_selected_text,
  sync_locked_bg,
  sync_locked_bg_hovered,
  sync_locked_text,
  sync_unlocked_bg,
  sync_unlocked_bg_hovered,
  sync_unlocked_text,
  avatar_ring,
  avatar_ring_overflow,
  avatar_text,
  avatar_plus,
  avatar_overflow_bg,
  avatar_invite_bg,
  hand_button_bg,
  hand_button_raised_bg,
  hand_raised_text,
  validation_wip,
  validation_done,
  validation_wait,
  participant_driver,
  participant_viewer,
  session_missing_text,
  chat_sender_unknown,
  icon_muted_tint,
  icon_muted_slash,
  tool_bg,
  tool_bg_hover,
  tool_w_bg,
  tool_w_bg_on,
  tool_glyph,
  tool_glyph_hover,
  tool_glyph_on,
  tool_glyph_red,
  tool_w_glyph,
  tool_w_glyph_on,
  icon_png_ground,  // 100
  icon_png_glyph,
  icon_png_ground_over,
  icon_png_glyph_over,
  tool_menu_arrow,
  tool_menu_arrow_hover,
  tool_menu_arrow_on,
  tool_clear,
  tool_clear_hover,
  titlebar_btn_hover,
  titlebar_icon_idle,
  titlebar_icon_active,
  winbtn_hover,
  winbtn_active,
  winbtn_icon_hover,
  winbtn_close_hover,
  winbtn_close_active,
  edge_handle_bg,
  edge_handle_bg_hover,
  edge_handle_text,
  edge_handle_text_hover,
  edge_handle_ring,
  edge_pulse,
  edge_pulse_bg,
  row_badge,
  row_badge_active,
  row_badge_text,
  row_badge_text_active,
  playlist_badge_text,
  row_badge_divider,
  row_status_arrow,
  row_status_arrow_active,
  row_title_active,
  thumb_placeholder,
  thumb_scrub_track,
  thumb_scrub_fill,
  thumb_badge_bg,
  thumb_badge_text,
  thumb_frame_badge_bg,
  thumb_frame_badge_text,
  thumb_delete_bg,
  thumb_delete_glyph,
  thumb_delete_hover,
  notes_empty_text,
  publish_button_bg,
  drop_insert_line,
  playlist_status_pending,
  playlist_status_ok,
  playlist_status_redo,
  ramfit_over,
  ramfit_ok,  // 150
  ramfit_unmeasured,
  ramfit_banner_bg,
  ramfit_banner_border,
  ramfit_banner_text,
  import_thumb_bg,
  import_thumb_text,
  media_kind_video,
  media_kind_sequence,
  chat_quote_text,
  chat_quote_bar,
  chat_quote_frame,
  chat_image_btn_hover,
  chat_image_btn_active,
  chat_bubble_own,
  chat_bubble_other,
  chat_bubble_own_border,
  chat_bubble_other_border,
  chat_meta_text,
  chat_emoji_btn_hover,
  chat_emoji_btn_active,
  chat_reaction,
  chat_reaction_on,
  chat_reaction_count,
  chat_reply_text,
  chat_pending_btn_hover,
  chat_pending_btn_active,
  chat_input_btn_hover,
  chat_input_btn_active,
  chat_btn_bg,
  chat_btn_bg_hover,
  chat_btn_bg_active,
  chat_send_bg,
  chat_send_bg_hover,
  chat_send_bg_active,
  keymap_recording_bg,
  vk_key,
  vk_key_hover,
  vk_key_active,
  vk_key_assigned,
  vk_key_assigned_hover,
  vk_key_assigned_active,
  reset_btn_hover,
  reset_btn_active,
  channel_r,
  channel_g,
  channel_b,
  proxy_smart_reduced,
  proxy_smart_full,
  meter_label,
  meter_alert,  // 200
  meter_track_bg,
  meter_outline,
  meter_spark_bg,
  meter_spark_grid,
  meter_ram,
  meter_vram,
  meter_disk,
  meter_warn,
  meter_danger,
  timecode_selection,
  tc_field_bg,
  tc_field_bg_hover,
  tc_field_bg_edit,
  tc_field_border,
  tc_field_border_hover,
  tc_field_border_edit,
  tc_field_text,
  tc_field_text_active,
  chip_dark_text,
  timeline_bg,
  timeline_scrub_bg,
  timeline_frame_text,
  timeline_end_text,
  timeline_note_marker,
  timeline_empty_text,
  inout_bracket,
  inout_tab,
  cache_fill,
  playhead,
  playhead_text,
  compact_label_bg,
  compact_label_fg,
  track_a_bg,
  track_b_bg,
  track_overlay_bg,
  track_toggle_arrow,
  track_empty_slot,
  track_empty_hatch,
  track_thumb_bg,
  track_thumb_missing,
  timeline_audio_bg_hover,
  audio_peak_trail,
  audio_wave_l,
  audio_wave_l_faded,
  audio_wave_r,
  audio_wave_r_faded,
  track_a,
  track_b,
  matrix_cell_bg,
  matrix_cell_bg_playing,  // 250
  matrix_cell_border,
  matrix_cell_border_playing,
  matrix_thumb_bg,
  matrix_load_text,
  matrix_status_pending,
  matrix_status_ok,
  matrix_status_redo,
  matrix_label_current,
  sheet_canvas_bg,
  sheet_grid,
  sheet_toolbar_bg,
  sheet_toolbar_line,
  sheet_toolbar_btn,
  sheet_toolbar_btn_hover,
  sheet_toolbar_btn_active,
  sheet_toolbar_btn_on,
  sheet_sticky_outline,
  sheet_sticky_text,
  sheet_row_bg,
  sheet_row_bg_current,
  sheet_row_border,
  sheet_current_outline,
  sheet_selected_outline,
  sheet_cell_border,
  sheet_title_text,
  sheet_meta_text,
  sheet_time_text,
  sheet_label_text,
  sheet_status_pending,
  sheet_card_bg,
  sheet_card_bg_selected,
  sheet_card_bg_current,
  sheet_thumb_bg,
  sheet_cell_veil,
  sheet_badge_text,
  sheet_badge_outline,
  sheet_badge_warn,
  sheet_badge_error,
  sheet_missing_hatch,
  sheet_scrub_line,
  sheet_grade_on,
  sheet_grade_on_hover,
  sheet_grade_on_active,
  sheet_grade_off,
  sheet_grade_off_hover,
  sheet_grade_off_active,
  sheet_grade_border,
  sheet_grade_text,
  sheet_preview_fill,
  sheet_preview_outline,  // 300
  quickgrade_bg,
  quickgrade_border,
  viewer_overlay_text,
  viewer_overlay_text_alert,
  info_bar_bg,
  info_bar_text,
  ab_label_bg,
  ab_label_text,
  ab_wipe_line,
  spinner,
  spinner_track,
  loading_text,
  loading_b_text,
  viewer_badge_bg,
  text_edit_box,
  text_edit_caret,
  text_edit_selection,
  brush_cursor,
  brush_cursor_outline,
  probe_text_on_light,
  probe_text_on_dark,
  probe_bg_light,
  probe_bg_dark,
  viewer_toolbar_bg,
  viewer_toolbar_border,
  viewer_slider_bg,
  viewer_slider_bg_hover,
  viewer_slider_label,
  viewer_slider_value,
  warning_window_bg,
  warning_window_border,
  warning_window_text,
  notice_window_bg,
  notice_window_border,
  notice_media_text,
  notice_info_text,
  annotation_sheet,
  about_link,
  about_link_btn_hover,
  about_link_btn_active,
  about_link_btn_text,
  about_author,
  about_credit,
  brand_mark,
  brand_light,
  playlist_text_selected,
  playlist_text_meta,
  playlist_text_dim,
  playlist_text_tier_fixed,
  playlist_text_session_pending,  // 350
  memory_dot_full,
  memory_dot_partial,
  memory_dot_streamed,
  memory_dot_overflow,
  memory_dot_unmeasured,
  muted_slash,
  scope_bg,
  scope_grid,
  scope_grid_major,
  scope_trace,
  scope_vector_trace,
  scope_luma,
  scope_skin_line,
  scope_clip_warn,
  scope_label,
  scope_channel_r,
  scope_channel_g,
  scope_channel_b,
  scope_target_magenta,
  scope_target_cyan,
  scope_target_yellow,
  badge_new_bg,
  badge_new_text,
  segment_on_text,
  levels_track,
  curve_canvas_bg,
  review_not_approved_bg,
  review_not_approved_text,
  review_pending_bg,
  review_pending_text,
  review_approved_bg,
  review_approved_text,
  none,  // 383
};
inline constexpr int kThemeRoleCount = 383;
static_assert(static_cast<int>(ThemeRole::none) == kThemeRoleCount);

// The lower-case role names in enumeration order (the status reply's names).
extern const char* const kThemeRoleNames[kThemeRoleCount];

struct ThemeColorF {
  float r, g, b, a;
};

// One mode's colours: packed (red in the lowest byte, alpha in the highest)
// and as floats, both indexed by role.
struct ThemePalette {
  const std::uint32_t* packed;
  const ThemeColorF* floats;
};

// The four palettes in order classic, dark, light, neon; every float is the
// packed byte / 255.
using ThemePackedRows = std::array<std::array<std::uint32_t, kThemeRoleCount>, 4>;
using ThemeFloatRows = std::array<std::array<ThemeColorF, kThemeRoleCount>, 4>;
extern const ThemePackedRows kThemeTokens;
extern const ThemeFloatRows kThemeTokensF;

// The applied mode: Dark, Light or Neon (Dark at start).
ThemeMode CurrentThemeMode();
void SetCurrentThemeMode(ThemeMode mode);

// 1 and 3 give the dark palette, 2 light, 4 neon, anything else classic.
const ThemePalette& ThemeFor(ThemeMode mode);
const ThemePalette& Theme();

std::uint32_t ThemeU32(ThemeRole role);
ImVec4 ThemeVec4(ThemeRole role);
// The role's colour with its alpha byte replaced by the low 8 bits of `alpha`.
std::uint32_t ThemeU32A(ThemeRole role, int alpha);
// Colours drawn over the picture keep the dark palette in Light and Neon.
std::uint32_t OverPictureU32(ThemeRole role);
std::uint32_t OverPictureU32A(ThemeRole role, int alpha);

// The wanted mode kept under "appearance"; Dark for anything unusable.
ThemeMode ThemeModeFromConfig(const nlohmann::json& config);

struct ThemeModeRequest {
  bool ok = false;
  ThemeMode mode = ThemeMode::Dark;
  std::string error;
};
// A mode by key ("clair") or by display name in any case ("LIGHT").
ThemeModeRequest ThemeModeFromRequest(std::string_view name);
