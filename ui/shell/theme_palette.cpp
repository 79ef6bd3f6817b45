/*
 * Turns a theme mode and a role number into a colour, and mode names into modes. Two tables of
 * four palettes by role, one packed and one in floats, are worked out at compile time from a small
 * set of base tones plus a list of overrides. At run time one global holds the current mode; each
 * colour lookup maps it to a palette row and reads the role's entry, so a mode change shows in the
 * next lookup. Names come in by two routes: saved settings, which fall back to Dark, and requests,
 * which report an error.
 */
#include "ui/shell/theme_palette.h"

#include <array>

#include <nlohmann/json.hpp>

namespace {

// Both views point at string literals, so they stay valid for the whole run and can be handed out
// without copying.
struct ThemeModeNames {
  // Matched exactly, case included, against the "appearance" setting and against requests.
  // Renaming a key makes settings saved with the old word load as Dark.
  std::string_view key;
  // Used in the lists shown to the user; requests also accept it in any ASCII case, while the
  // saved setting does not.
  std::string_view display;
};

// Indexed by the mode's number.
constexpr ThemeModeNames kNames[] = {
    {"classique", "Classic"}, {"sombre", "Dark"}, {"clair", "Light"}, {"systeme", "System"}, {"neon", "Neon"},
};

// A number outside 1 to 4, negative ones included, gets the Classic entry, so NamesOf(9) and
// NamesOf(0) give the same names and a caller cannot detect a bad number from the result. The
// upper bound has to grow with kNames, or a new last mode would carry the Classic names.
const ThemeModeNames& NamesOf(int mode) { return (mode >= 1 && mode <= 4) ? kNames[mode] : kNames[0]; }

// Gives "" for no items and the bare item for one. The offered names become "Dark, Light, Neon or
// System", with no comma before the "or".
std::string JoinWithOr(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before an item, so the first gets none and the last gets " or ". With two
    // items the second is also the last, which gives "a or b" without a comma.
    if (i > 0) out += (i + 1 == items.size()) ? " or " : ", ";
    out += items[i];
  }
  return out;
}

// Works on a copy and changes only A to Z, without consulting the locale. Bytes of multi-byte
// UTF-8 characters lie outside that range and pass through unchanged, so a name with accents is
// not damaged but is not folded either.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The wider of the two tests: the offered modes and Classic. ThemeModeFromConfig uses it, so a
// setting saved as Classic still loads.
bool IsSelectable(ThemeMode mode) {
  for (ThemeMode m : ThemeModesSelectable()) {
    if (m == mode) return true;
  }
  return false;
}

// The narrower test, which Classic fails. ThemeModeFromRequest uses it, so a request cannot switch
// to a mode that the lists do not show.
bool IsOffered(ThemeMode mode) {
  for (ThemeMode m : ThemeModesOffered()) {
    if (m == mode) return true;
  }
  return false;
}

// ---- palettes -------------------------------------------------------------
// Each role takes one of a palette's few base tones, sometimes with its own
// alpha; the roles whose colours are fixed across palettes or differ from
// their tone are listed after.

enum Tone : int {
  // The order here is the column order of kTones, which is filled by position. Moving or inserting
  // a tone means moving or inserting its value in all four rows; otherwise the later roles
  // silently take a neighbour's colour.
  AppBg, PanelBg, RaisedBg, FieldBg, FieldBorder, Separator, Border,
  Text, TextSecondary, TextMuted, TextDisabled, Icon,
  Accent, OnAccent, Accent2,
  // The signal tones may share a value with others: in the neon row Success equals Accent and
  // Warning equals Accent2, so two roles built on different tones can look the same there.
  Success, SuccessBg, Warning, WarningBg, Danger, Annotation,
  Pending, Approved, NotApproved,
  // Black, White and Clear have the same value in each row. Viewport is black except in the light
  // row, where it is the grey 0x767676.
  Black, White, Clear, Viewport,
  // Must stay last, since it is the column count of kTones. A row with too few values still
  // compiles, and its missing last columns become 0, which is transparent black.
  kToneCount
};

// RGB as 0xRRGGBB and an alpha -> the packed form (red in the lowest byte).
constexpr std::uint32_t Pack(std::uint32_t rgb, std::uint32_t a = 255) {
  // The rgb argument is written red first while the result holds red in the lowest byte, so the
  // red and blue bytes trade places. Pack(0x4296FA) takes red 0x42, green 0x96, blue 0xFA and
  // alpha 0xFF to 0xFFFA9642. Only the low byte of the alpha is kept, so 256 would become 0.
  return ((rgb >> 16) & 0xFF) | (((rgb >> 8) & 0xFF) << 8) | ((rgb & 0xFF) << 16) | ((a & 0xFF) << 24);
}

// Rows: classic, dark, light, neon.
constexpr std::uint32_t kTones[4][kToneCount] = {
    {Pack(0x242424), Pack(0x1F1F1F, 245), Pack(0x1F1F1F, 250), Pack(0x292929), Pack(0x3D3D3D), Pack(0x3D3D3D, 128),
     Pack(0x3D3D3D, 128), Pack(0xE6E6E6), Pack(0xBFBFBF), Pack(0x8C8C8C), Pack(0x808080), Pack(0xB3B3B3),
     Pack(0x4296FA), Pack(0xE6E6E6), Pack(0x34A0A4), Pack(0x28C850), Pack(0x1E5A32), Pack(0xFFB000),
     Pack(0x5A4214), Pack(0xFF0000), Pack(0xFFFFFF), Pack(0xF5F5F5), Pack(0x82B450), Pack(0xC85A5A),
     Pack(0x000000), Pack(0xFFFFFF), Pack(0x000000, 0), Pack(0x000000)},
    {Pack(0x0A0B0D), Pack(0x0E1013), Pack(0x16191D), Pack(0x121519), Pack(0x1C2025), Pack(0x1C2025),
     Pack(0x2C3137), Pack(0xECEEF0), Pack(0xC9CED4), Pack(0x8B939C), Pack(0x5A626B), Pack(0xA8AFB7),
     Pack(0x8FB0FF), Pack(0x0A0B0D), Pack(0x8FB0FF), Pack(0x7FD6A6), Pack(0x1E3A2E), Pack(0xF2B37A),
     Pack(0x3A2A18), Pack(0xFF4D4D), Pack(0xF2994A), Pack(0xFACC15), Pack(0x22C55E), Pack(0xDC2626),
     Pack(0x000000), Pack(0xFFFFFF), Pack(0x000000, 0), Pack(0x000000)},
    {Pack(0x9DA2A8), Pack(0xB4B8BD), Pack(0xC6C9CD), Pack(0x9EA3A9), Pack(0xA3A8AE), Pack(0xA3A8AE),
     Pack(0x868C93), Pack(0x111316), Pack(0x23272C), Pack(0x3A4047), Pack(0x5E646B), Pack(0x23272C),
     Pack(0x1F43A8), Pack(0xFFFFFF), Pack(0x1F43A8), Pack(0x14532F), Pack(0xA9C9B4), Pack(0x6B330A),
     Pack(0xD9B796), Pack(0xB42323), Pack(0xB5530F), Pack(0xEAB308), Pack(0x16A34A), Pack(0xDC2626),
     Pack(0x000000), Pack(0xFFFFFF), Pack(0x000000, 0), Pack(0x767676)},
    {Pack(0x06070B), Pack(0x0A0C12), Pack(0x11141D), Pack(0x1A1F2B), Pack(0x161A24), Pack(0x161A24),
     Pack(0x252B3A), Pack(0xEAF0F7), Pack(0xC3CBD8), Pack(0x8790A3), Pack(0x8790A3, 140), Pack(0xC3CBD8),
     Pack(0x2DE2E6), Pack(0x06070B), Pack(0xFF3EA5), Pack(0x2DE2E6), Pack(0x11141D), Pack(0xFF3EA5),
     Pack(0x11141D), Pack(0xFF4D4D), Pack(0xFFB020), Pack(0xFACC15), Pack(0x22C55E), Pack(0xDC2626),
     Pack(0x000000), Pack(0xFFFFFF), Pack(0x000000, 0), Pack(0x000000)},
};

// The recipe for one role, turned into four colours by BuildPacked. A role listed in kFixedRoles
// has its recipe's result replaced.
struct RoleSpec {
  // Used directly as the column of kTones, so kToneCount is not a valid value here.
  Tone tone;
  // A value from 0 to 255 replaces the tone's alpha rather than multiplying it. 0 is a real alpha,
  // fully transparent, which is why "keep" needs a negative number.
  int alpha;          // -1 keeps the tone's own
  // Meant for roles drawn on top of images, where the light palette's dark text would sit on a
  // dark badge. The flag acts on the light row alone; neon gets its dark colours through
  // OverPicturePalette at lookup time instead.
  bool over_picture;  // the light palette keeps the dark colour
};

// Filled by position: entry n belongs to the ThemeRole numbered n and to name n in
// kThemeRoleNames, so a role added in the middle must be added at the same place in all three. A
// list that is too short still compiles; its missing last entries become AppBg with alpha 0,
// because 0 counts as an explicit alpha, and those roles would be invisible.
constexpr RoleSpec kRoleSpecs[kThemeRoleCount] = {
    {AppBg, -1, false},  // 0 app_bg
    {PanelBg, -1, false},  // 1 panel_bg
    {RaisedBg, -1, false},  // 2 raised_bg
    {FieldBg, -1, false},  // 3 field_bg
    {FieldBorder, -1, false},  // 4 field_border
    {Separator, -1, false},  // 5 separator
    {Border, -1, false},  // 6 border
    {Text, -1, false},  // 7 text
    {TextSecondary, -1, false},  // 8 text_secondary
    {TextMuted, -1, false},  // 9 text_muted
    {TextDisabled, -1, false},  // 10 text_disabled
    {Accent, -1, false},  // 11 accent
    {Accent, -1, false},  // 12 primary_bg
    {OnAccent, -1, false},  // 13 primary_fg
    {Accent, 33, false},  // 14 playing_row_bg
    {Accent2, 36, false},  // 15 tool_active_bg
    {Accent, 40, false},  // 16 inout_band
    {Icon, -1, false},  // 17 icon_idle
    {Annotation, -1, false},  // 18 annotation
    {Success, -1, false},  // 19 ok_fg
    {SuccessBg, -1, false},  // 20 ok_bg
    {Danger, -1, false},  // 21 redo_fg
    {Danger, 40, false},  // 22 redo_bg
    {Warning, -1, false},  // 23 wait_fg
    {WarningBg, -1, false},  // 24 wait_bg
    {Danger, -1, false},  // 25 live
    {Viewport, -1, false},  // 26 viewport_bg
    {AppBg, -1, false},  // 27 child_bg
    {Clear, -1, false},  // 28 style_border_shadow
    {FieldBorder, -1, false},  // 29 field_bg_hovered
    {Border, -1, false},  // 30 field_bg_active
    {PanelBg, -1, false},  // 31 title_bg
    {PanelBg, -1, false},  // 32 title_bg_active
    {PanelBg, -1, false},  // 33 title_bg_collapsed
    {PanelBg, -1, false},  // 34 scrollbar_bg
    {Border, -1, false},  // 35 scrollbar_grab
    {TextDisabled, -1, false},  // 36 scrollbar_grab_hovered
    {TextMuted, -1, false},  // 37 scrollbar_grab_active
    {TextMuted, -1, false},  // 38 slider_grab
    {Accent, 64, false},  // 39 docking_preview
    {AppBg, -1, false},  // 40 docking_empty_bg
    {Clear, -1, false},  // 41 transparent
    {Danger, -1, false},  // 42 error_text
    {Danger, -1, false},  // 43 sso_error_text
    {Success, -1, false},  // 44 success_text
    {Warning, -1, false},  // 45 warning_text
    {Warning, -1, false},  // 46 replace_warning_text
    {Warning, -1, false},  // 47 session_warning
    {Text, -1, false},  // 48 sso_note_text
    {Text, -1, false},  // 49 sso_mfa_text
    {Accent, -1, false},  // 50 link_text
    {Success, -1, false},  // 51 feedback_ok_text
    {Warning, -1, false},  // 52 dialog_helper_warning
    {Success, -1, false},  // 53 status_connected
    {TextSecondary, -1, false},  // 54 status_offline
    {TextDisabled, -1, false},  // 55 placeholder_text
    {Accent, -1, false},  // 56 notify_info
    {Success, -1, false},  // 57 notify_success
    {Danger, -1, false},  // 58 notify_error
    {Warning, -1, false},  // 59 notify_warning
    {Warning, -1, false},  // 60 notify_hand
    {TextSecondary, -1, false},  // 61 notify_chat
    {Annotation, -1, false},  // 62 notify_reaction
    {PanelBg, -1, false},  // 63 session_bar_bg
    {Text, -1, false},  // 64 session_locked_text
    {Accent, -1, false},  // 65 contact_selected_text
    {RaisedBg, -1, false},  // 66 sync_locked_bg
    {Separator, -1, false},  // 67 sync_locked_bg_hovered
    {Text, -1, false},  // 68 sync_locked_text
    {RaisedBg, -1, false},  // 69 sync_unlocked_bg
    {Separator, -1, false},  // 70 sync_unlocked_bg_hovered
    {Text, -1, false},  // 71 sync_unlocked_text
    {Border, -1, false},  // 72 avatar_ring
    {TextSecondary, -1, false},  // 73 avatar_ring_overflow
    {Text, -1, false},  // 74 avatar_text
    {TextSecondary, -1, false},  // 75 avatar_plus
    {RaisedBg, -1, false},  // 76 avatar_overflow_bg
    {RaisedBg, -1, false},  // 77 avatar_invite_bg
    {RaisedBg, -1, false},  // 78 hand_button_bg
    {RaisedBg, -1, false},  // 79 hand_button_raised_bg
    {Text, -1, false},  // 80 hand_raised_text
    {TextSecondary, -1, false},  // 81 validation_wip
    {Success, -1, false},  // 82 validation_done
    {Warning, -1, false},  // 83 validation_wait
    {TextSecondary, -1, false},  // 84 participant_driver
    {TextSecondary, -1, false},  // 85 participant_viewer
    {TextDisabled, -1, false},  // 86 session_missing_text
    {TextSecondary, -1, false},  // 87 chat_sender_unknown
    {TextMuted, -1, false},  // 88 icon_muted_tint
    {TextMuted, -1, false},  // 89 icon_muted_slash
    {RaisedBg, -1, false},  // 90 tool_bg
    {Separator, -1, false},  // 91 tool_bg_hover
    {RaisedBg, -1, false},  // 92 tool_w_bg
    {Accent, -1, false},  // 93 tool_w_bg_on
    {Icon, -1, false},  // 94 tool_glyph
    {Icon, -1, false},  // 95 tool_glyph_hover
    {Accent, -1, false},  // 96 tool_glyph_on
    {Danger, -1, false},  // 97 tool_glyph_red
    {Icon, -1, false},  // 98 tool_w_glyph
    {Accent, -1, false},  // 99 tool_w_glyph_on
    {Icon, -1, false},  // 100 icon_png_ground
    {Icon, -1, false},  // 101 icon_png_glyph
    {Icon, -1, false},  // 102 icon_png_ground_over
    {Icon, -1, false},  // 103 icon_png_glyph_over
    {Icon, -1, false},  // 104 tool_menu_arrow
    {Icon, -1, false},  // 105 tool_menu_arrow_hover
    {Accent, -1, false},  // 106 tool_menu_arrow_on
    {Icon, -1, false},  // 107 tool_clear
    {Icon, -1, false},  // 108 tool_clear_hover
    {Separator, -1, false},  // 109 titlebar_btn_hover
    {Icon, -1, false},  // 110 titlebar_icon_idle
    {Accent, -1, false},  // 111 titlebar_icon_active
    {TextSecondary, -1, false},  // 112 winbtn_hover
    {Accent, -1, false},  // 113 winbtn_active
    {Icon, -1, false},  // 114 winbtn_icon_hover
    {Danger, -1, false},  // 115 winbtn_close_hover
    {Danger, 200, false},  // 116 winbtn_close_active
    {RaisedBg, -1, true},  // 117 edge_handle_bg
    {Separator, -1, true},  // 118 edge_handle_bg_hover
    {Text, -1, true},  // 119 edge_handle_text
    {Text, -1, true},  // 120 edge_handle_text_hover
    {Border, -1, true},  // 121 edge_handle_ring
    {TextSecondary, -1, true},  // 122 edge_pulse
    {RaisedBg, -1, true},  // 123 edge_pulse_bg
    {TextSecondary, -1, true},  // 124 row_badge
    {Accent, -1, true},  // 125 row_badge_active
    {Text, -1, true},  // 126 row_badge_text
    {Accent, -1, true},  // 127 row_badge_text_active
    {Text, -1, false},  // 128 playlist_badge_text
    {Border, -1, true},  // 129 row_badge_divider
    {Icon, -1, false},  // 130 row_status_arrow
    {Accent, -1, false},  // 131 row_status_arrow_active
    {Accent, -1, false},  // 132 row_title_active
    {TextSecondary, -1, true},  // 133 thumb_placeholder
    {TextSecondary, -1, true},  // 134 thumb_scrub_track
    {Accent, -1, true},  // 135 thumb_scrub_fill
    {RaisedBg, -1, true},  // 136 thumb_badge_bg
    {Text, -1, true},  // 137 thumb_badge_text
    {RaisedBg, -1, true},  // 138 thumb_frame_badge_bg
    {Text, -1, true},  // 139 thumb_frame_badge_text
    {RaisedBg, -1, true},  // 140 thumb_delete_bg
    {Icon, -1, true},  // 141 thumb_delete_glyph
    {Danger, -1, true},  // 142 thumb_delete_hover
    {Text, -1, false},  // 143 notes_empty_text
    {RaisedBg, -1, false},  // 144 publish_button_bg
    {Border, -1, false},  // 145 drop_insert_line
    {Warning, -1, false},  // 146 playlist_status_pending
    {Success, -1, false},  // 147 playlist_status_ok
    {Danger, -1, false},  // 148 playlist_status_redo
    {TextSecondary, -1, false},  // 149 ramfit_over
    {Success, -1, false},  // 150 ramfit_ok
    {TextSecondary, -1, false},  // 151 ramfit_unmeasured
    {RaisedBg, -1, false},  // 152 ramfit_banner_bg
    {Border, -1, false},  // 153 ramfit_banner_border
    {Text, -1, false},  // 154 ramfit_banner_text
    {RaisedBg, -1, true},  // 155 import_thumb_bg
    {Text, -1, true},  // 156 import_thumb_text
    {TextSecondary, -1, false},  // 157 media_kind_video
    {TextSecondary, -1, false},  // 158 media_kind_sequence
    {Text, -1, false},  // 159 chat_quote_text
    {TextSecondary, -1, false},  // 160 chat_quote_bar
    {TextSecondary, -1, false},  // 161 chat_quote_frame
    {Separator, -1, false},  // 162 chat_image_btn_hover
    {Border, -1, false},  // 163 chat_image_btn_active
    {TextSecondary, -1, false},  // 164 chat_bubble_own
    {TextSecondary, -1, false},  // 165 chat_bubble_other
    {Border, -1, false},  // 166 chat_bubble_own_border
    {Border, -1, false},  // 167 chat_bubble_other_border
    {TextMuted, -1, false},  // 168 chat_meta_text
    {Separator, -1, false},  // 169 chat_emoji_btn_hover
    {Border, -1, false},  // 170 chat_emoji_btn_active
    {TextSecondary, -1, false},  // 171 chat_reaction
    {Accent, -1, false},  // 172 chat_reaction_on
    {TextSecondary, -1, false},  // 173 chat_reaction_count
    {Text, -1, false},  // 174 chat_reply_text
    {Warning, -1, false},  // 175 chat_pending_btn_hover
    {Warning, -1, false},  // 176 chat_pending_btn_active
    {Separator, -1, false},  // 177 chat_input_btn_hover
    {Border, -1, false},  // 178 chat_input_btn_active
    {RaisedBg, -1, false},  // 179 chat_btn_bg
    {Separator, -1, false},  // 180 chat_btn_bg_hover
    {Border, -1, false},  // 181 chat_btn_bg_active
    {RaisedBg, -1, false},  // 182 chat_send_bg
    {Separator, -1, false},  // 183 chat_send_bg_hover
    {Border, -1, false},  // 184 chat_send_bg_active
    {RaisedBg, -1, false},  // 185 keymap_recording_bg
    {RaisedBg, -1, false},  // 186 vk_key
    {RaisedBg, -1, false},  // 187 vk_key_hover
    {Accent, -1, false},  // 188 vk_key_active
    {RaisedBg, -1, false},  // 189 vk_key_assigned
    {RaisedBg, -1, false},  // 190 vk_key_assigned_hover
    {Accent, -1, false},  // 191 vk_key_assigned_active
    {Separator, -1, false},  // 192 reset_btn_hover
    {Border, -1, false},  // 193 reset_btn_active
    {Danger, -1, false},  // 194 channel_r
    {Success, -1, false},  // 195 channel_g
    {Accent, -1, false},  // 196 channel_b
    {TextSecondary, -1, false},  // 197 proxy_smart_reduced
    {Success, -1, false},  // 198 proxy_smart_full
    {Text, -1, false},  // 199 meter_label
    {Danger, -1, false},  // 200 meter_alert
    {RaisedBg, -1, false},  // 201 meter_track_bg
    {Border, -1, false},  // 202 meter_outline
    {RaisedBg, -1, false},  // 203 meter_spark_bg
    {Border, -1, false},  // 204 meter_spark_grid
    {TextSecondary, -1, false},  // 205 meter_ram
    {TextSecondary, -1, false},  // 206 meter_vram
    {TextSecondary, -1, false},  // 207 meter_disk
    {Warning, -1, false},  // 208 meter_warn
    {Danger, -1, false},  // 209 meter_danger
    {Accent, -1, false},  // 210 timecode_selection
    {RaisedBg, -1, false},  // 211 tc_field_bg
    {Separator, -1, false},  // 212 tc_field_bg_hover
    {Border, -1, false},  // 213 tc_field_bg_edit
    {Border, -1, false},  // 214 tc_field_border
    {Border, -1, false},  // 215 tc_field_border_hover
    {TextSecondary, -1, false},  // 216 tc_field_border_edit
    {Text, -1, false},  // 217 tc_field_text
    {Accent, -1, false},  // 218 tc_field_text_active
    {OnAccent, -1, false},  // 219 chip_dark_text
    {AppBg, -1, false},  // 220 timeline_bg
    {RaisedBg, -1, false},  // 221 timeline_scrub_bg
    {TextMuted, -1, false},  // 222 timeline_frame_text
    {TextMuted, -1, false},  // 223 timeline_end_text
    {TextSecondary, -1, false},  // 224 timeline_note_marker
    {Text, -1, false},  // 225 timeline_empty_text
    {Accent, -1, false},  // 226 inout_bracket
    {TextSecondary, -1, false},  // 227 inout_tab
    {Accent, -1, false},  // 228 cache_fill
    {Accent, -1, false},  // 229 playhead
    {OnAccent, -1, false},  // 230 playhead_text: read on the playhead colour
    {RaisedBg, -1, true},  // 231 compact_label_bg
    {Text, -1, true},  // 232 compact_label_fg
    {RaisedBg, -1, false},  // 233 track_a_bg
    {RaisedBg, -1, false},  // 234 track_b_bg
    {RaisedBg, -1, false},  // 235 track_overlay_bg
    {Icon, -1, false},  // 236 track_toggle_arrow
    {TextSecondary, -1, false},  // 237 track_empty_slot
    {TextSecondary, -1, false},  // 238 track_empty_hatch
    {RaisedBg, -1, true},  // 239 track_thumb_bg
    {TextDisabled, -1, true},  // 240 track_thumb_missing
    {Separator, -1, false},  // 241 timeline_audio_bg_hover
    {TextSecondary, -1, false},  // 242 audio_peak_trail
    {TextSecondary, -1, false},  // 243 audio_wave_l
    {TextSecondary, -1, false},  // 244 audio_wave_l_faded
    {TextSecondary, -1, false},  // 245 audio_wave_r
    {TextSecondary, -1, false},  // 246 audio_wave_r_faded
    {TextSecondary, -1, false},  // 247 track_a
    {TextSecondary, -1, false},  // 248 track_b
    {RaisedBg, -1, false},  // 249 matrix_cell_bg
    {RaisedBg, -1, false},  // 250 matrix_cell_bg_playing
    {Border, -1, false},  // 251 matrix_cell_border
    {TextSecondary, -1, false},  // 252 matrix_cell_border_playing
    {RaisedBg, -1, true},  // 253 matrix_thumb_bg
    {Text, -1, false},  // 254 matrix_load_text
    {Warning, -1, false},  // 255 matrix_status_pending
    {Success, -1, false},  // 256 matrix_status_ok
    {Danger, -1, false},  // 257 matrix_status_redo
    {Accent, -1, false},  // 258 matrix_label_current
    {RaisedBg, -1, false},  // 259 sheet_canvas_bg
    {Border, -1, false},  // 260 sheet_grid
    {RaisedBg, -1, false},  // 261 sheet_toolbar_bg
    {Border, -1, false},  // 262 sheet_toolbar_line
    {TextSecondary, -1, false},  // 263 sheet_toolbar_btn
    {Separator, -1, false},  // 264 sheet_toolbar_btn_hover
    {Border, -1, false},  // 265 sheet_toolbar_btn_active
    {Accent, -1, false},  // 266 sheet_toolbar_btn_on
    {Border, -1, false},  // 267 sheet_sticky_outline
    {Text, -1, false},  // 268 sheet_sticky_text
    {RaisedBg, -1, false},  // 269 sheet_row_bg
    {Accent, -1, false},  // 270 sheet_row_bg_current
    {Border, -1, false},  // 271 sheet_row_border
    {Border, -1, false},  // 272 sheet_current_outline
    {Border, -1, false},  // 273 sheet_selected_outline
    {Border, -1, false},  // 274 sheet_cell_border
    {Text, -1, false},  // 275 sheet_title_text
    {TextMuted, -1, false},  // 276 sheet_meta_text
    {TextMuted, -1, false},  // 277 sheet_time_text
    {Text, -1, false},  // 278 sheet_label_text
    {Warning, -1, false},  // 279 sheet_status_pending
    {RaisedBg, -1, false},  // 280 sheet_card_bg
    {Accent, -1, false},  // 281 sheet_card_bg_selected
    {Accent, -1, false},  // 282 sheet_card_bg_current
    {RaisedBg, -1, false},  // 283 sheet_thumb_bg
    {TextSecondary, -1, true},  // 284 sheet_cell_veil
    {Text, -1, false},  // 285 sheet_badge_text
    {Border, -1, false},  // 286 sheet_badge_outline
    {Warning, -1, false},  // 287 sheet_badge_warn
    {Danger, -1, false},  // 288 sheet_badge_error
    {TextDisabled, -1, true},  // 289 sheet_missing_hatch
    {Border, -1, true},  // 290 sheet_scrub_line
    {Accent, -1, false},  // 291 sheet_grade_on
    {TextSecondary, -1, false},  // 292 sheet_grade_on_hover
    {Accent, -1, false},  // 293 sheet_grade_on_active
    {TextSecondary, -1, false},  // 294 sheet_grade_off
    {TextSecondary, -1, false},  // 295 sheet_grade_off_hover
    {Accent, -1, false},  // 296 sheet_grade_off_active
    {Border, -1, false},  // 297 sheet_grade_border
    {Text, -1, false},  // 298 sheet_grade_text
    {Accent, -1, false},  // 299 sheet_preview_fill
    {Border, -1, false},  // 300 sheet_preview_outline
    {RaisedBg, -1, true},  // 301 quickgrade_bg
    {Border, -1, true},  // 302 quickgrade_border
    {White, -1, true},  // 303 viewer_overlay_text
    {Danger, -1, true},  // 304 viewer_overlay_text_alert
    {RaisedBg, -1, true},  // 305 info_bar_bg
    {Text, -1, true},  // 306 info_bar_text
    {RaisedBg, -1, true},  // 307 ab_label_bg
    {Text, -1, true},  // 308 ab_label_text
    {Border, -1, true},  // 309 ab_wipe_line
    {Accent, -1, true},  // 310 spinner
    {Border, -1, true},  // 311 spinner_track
    {Text, -1, true},  // 312 loading_text
    {Text, -1, true},  // 313 loading_b_text
    {RaisedBg, -1, true},  // 314 viewer_badge_bg
    {Text, -1, true},  // 315 text_edit_box
    {White, -1, true},  // 316 text_edit_caret
    {Accent, -1, true},  // 317 text_edit_selection
    {TextSecondary, -1, true},  // 318 brush_cursor
    {Border, -1, true},  // 319 brush_cursor_outline
    {Text, -1, true},  // 320 probe_text_on_light
    {Text, -1, true},  // 321 probe_text_on_dark
    {TextSecondary, -1, true},  // 322 probe_bg_light
    {TextSecondary, -1, true},  // 323 probe_bg_dark
    {RaisedBg, -1, false},  // 324 viewer_toolbar_bg
    {Border, -1, false},  // 325 viewer_toolbar_border
    {RaisedBg, -1, false},  // 326 viewer_slider_bg
    {Separator, -1, false},  // 327 viewer_slider_bg_hover
    {Text, -1, false},  // 328 viewer_slider_label
    {Text, -1, false},  // 329 viewer_slider_value
    {Warning, -1, false},  // 330 warning_window_bg
    {Warning, -1, false},  // 331 warning_window_border
    {Warning, -1, false},  // 332 warning_window_text
    {RaisedBg, -1, false},  // 333 notice_window_bg
    {Border, -1, false},  // 334 notice_window_border
    {Text, -1, false},  // 335 notice_media_text
    {Text, -1, false},  // 336 notice_info_text
    {Annotation, -1, false},  // 337 annotation_sheet
    {Accent, -1, false},  // 338 about_link
    {Separator, -1, false},  // 339 about_link_btn_hover
    {Border, -1, false},  // 340 about_link_btn_active
    {Text, -1, false},  // 341 about_link_btn_text
    {TextSecondary, -1, false},  // 342 about_author
    {TextMuted, -1, false},  // 343 about_credit
    {Accent, -1, false},  // 344 brand_mark
    {TextSecondary, -1, false},  // 345 brand_light
    {Accent, -1, false},  // 346 playlist_text_selected
    {TextMuted, -1, false},  // 347 playlist_text_meta
    {TextMuted, -1, false},  // 348 playlist_text_dim
    {Text, -1, false},  // 349 playlist_text_tier_fixed
    {Warning, -1, false},  // 350 playlist_text_session_pending
    {Success, -1, false},  // 351 memory_dot_full
    {Warning, -1, false},  // 352 memory_dot_partial
    {Accent, -1, false},  // 353 memory_dot_streamed
    {Danger, -1, false},  // 354 memory_dot_overflow
    {TextDisabled, -1, false},  // 355 memory_dot_unmeasured
    {Danger, -1, false},  // 356 muted_slash
    {RaisedBg, -1, true},  // 357 scope_bg
    {Border, -1, true},  // 358 scope_grid
    {TextSecondary, -1, true},  // 359 scope_grid_major
    {TextSecondary, -1, true},  // 360 scope_trace
    {TextSecondary, -1, true},  // 361 scope_vector_trace
    {TextSecondary, -1, true},  // 362 scope_luma
    {Border, -1, true},  // 363 scope_skin_line
    {Danger, -1, true},  // 364 scope_clip_warn
    {Text, -1, true},  // 365 scope_label
    {TextSecondary, -1, true},  // 366 scope_channel_r
    {TextSecondary, -1, true},  // 367 scope_channel_g
    {TextSecondary, -1, true},  // 368 scope_channel_b
    {TextSecondary, -1, true},  // 369 scope_target_magenta
    {TextSecondary, -1, true},  // 370 scope_target_cyan
    {TextSecondary, -1, true},  // 371 scope_target_yellow
    {Accent, -1, false},  // 372 badge_new_bg
    {OnAccent, -1, false},  // 373 badge_new_text
    {OnAccent, -1, false},  // 374 segment_on_text
    {FieldBg, -1, false},  // 375 levels_track
    {AppBg, -1, false},  // 376 curve_canvas_bg
    {NotApproved, -1, false},  // 377 review_not_approved_bg
    {White, -1, false},  // 378 review_not_approved_text
    {Pending, -1, false},  // 379 review_pending_bg
    {Black, -1, false},  // 380 review_pending_text
    {Approved, -1, false},  // 381 review_approved_bg
    {White, -1, false},  // 382 review_approved_text
};

// Roles whose colour in each palette is given outright (classic, dark,
// light, neon).
struct FixedRole {
  // Turned into a column number in BuildPacked, so entries here are found by role and not by
  // position; their order does not follow the enum.
  ThemeRole role;
  // Indexed by palette row, not by the mode's number: c[3] is neon, although Neon is mode 4.
  std::uint32_t c[4];
};

// These values win over kRoleSpecs, including its alpha and its over_picture choice. To recolour a
// role listed here, change it here; editing its tone or its recipe has no effect on it. An entry
// fixes all four palettes at once, so a role that differs in one palette still needs the other
// three written out. Other roles on the same tone are not affected: changing app_bg here leaves
// child_bg and timeline_bg at the AppBg tone.
constexpr FixedRole kFixedRoles[] = {
    // Equal in every palette.
    {ThemeRole::style_border_shadow, {Pack(0, 0), Pack(0, 0), Pack(0, 0), Pack(0, 0)}},
    {ThemeRole::transparent, {Pack(0, 0), Pack(0, 0), Pack(0, 0), Pack(0, 0)}},
    {ThemeRole::icon_png_ground, {Pack(0x3B3B3B), Pack(0x3B3B3B), Pack(0x3B3B3B), Pack(0x3B3B3B)}},
    {ThemeRole::icon_png_glyph, {Pack(0x9D9D9D), Pack(0x9D9D9D), Pack(0x9D9D9D), Pack(0x9D9D9D)}},
    {ThemeRole::icon_png_ground_over, {Pack(0x429A9B), Pack(0x429A9B), Pack(0x429A9B), Pack(0x429A9B)}},
    {ThemeRole::icon_png_glyph_over, {Pack(0x1E3B39), Pack(0x1E3B39), Pack(0x1E3B39), Pack(0x1E3B39)}},
    {ThemeRole::track_thumb_bg, {Pack(0x000000), Pack(0x000000), Pack(0x000000), Pack(0x000000)}},
    {ThemeRole::track_a, {Pack(0xF0AA3C), Pack(0xF0AA3C), Pack(0xF0AA3C), Pack(0xF0AA3C)}},
    {ThemeRole::track_b, {Pack(0x50AAFF), Pack(0x50AAFF), Pack(0x50AAFF), Pack(0x50AAFF)}},
    {ThemeRole::brush_cursor_outline, {Pack(0, 150), Pack(0, 150), Pack(0, 150), Pack(0, 150)}},
    {ThemeRole::probe_text_on_light, {Pack(0x000000), Pack(0x000000), Pack(0x000000), Pack(0x000000)}},
    // The rows that tell the palettes apart.
    {ThemeRole::app_bg, {Pack(0x242424), Pack(0x0A0B0D), Pack(0x9DA2A8), Pack(0x06070B)}},
    {ThemeRole::panel_bg, {Pack(0x1F1F1F, 245), Pack(0x0E1013), Pack(0xB4B8BD), Pack(0x0A0C12)}},
    {ThemeRole::raised_bg, {Pack(0x1F1F1F, 250), Pack(0x16191D), Pack(0xC6C9CD), Pack(0x11141D)}},
    {ThemeRole::field_bg, {Pack(0x292929), Pack(0x121519), Pack(0x9EA3A9), Pack(0x1A1F2B)}},
    {ThemeRole::border, {Pack(0x3D3D3D, 128), Pack(0x2C3137), Pack(0x868C93), Pack(0x252B3A)}},
    {ThemeRole::text, {Pack(0xE6E6E6), Pack(0xECEEF0), Pack(0x111316), Pack(0xEAF0F7)}},
    {ThemeRole::text_muted, {Pack(0x8C8C8C), Pack(0x8B939C), Pack(0x3A4047), Pack(0x8790A3)}},
    {ThemeRole::accent, {Pack(0x4296FA), Pack(0x8FB0FF), Pack(0x1F43A8), Pack(0x2DE2E6)}},
    {ThemeRole::primary_fg, {Pack(0xE6E6E6), Pack(0x0A0B0D), Pack(0xFFFFFF), Pack(0x06070B)}},
    {ThemeRole::playing_row_bg, {Pack(0x4296FA), Pack(0x8FB0FF, 33), Pack(0x1F43A8, 41), Pack(0x2DE2E6, 28)}},
    {ThemeRole::tool_active_bg, {Pack(0x34A0A4), Pack(0x8FB0FF, 36), Pack(0x1F43A8, 41), Pack(0xFF3EA5, 36)}},
    {ThemeRole::annotation, {Pack(0xFFFFFF), Pack(0xF2994A), Pack(0xB5530F), Pack(0xFFB020)}},
    {ThemeRole::live, {Pack(0xFF0000), Pack(0xFF4D4D), Pack(0xB42323), Pack(0xFF4D4D)}},
    {ThemeRole::viewport_bg, {Pack(0x000000), Pack(0x000000), Pack(0x767676), Pack(0x000000)}},
    {ThemeRole::playhead, {Pack(0xF38820), Pack(0x8FB0FF), Pack(0x111316), Pack(0xFF3EA5)}},
    {ThemeRole::inout_bracket, {Pack(0x00E480), Pack(0x8FB0FF), Pack(0x1F43A8), Pack(0x2DE2E6)}},
    {ThemeRole::cache_fill, {Pack(0x28C850), Pack(0x7FD6A6), Pack(0x14532F), Pack(0x2DE2E6)}},
    {ThemeRole::audio_wave_l, {Pack(0x00FFFF, 200), Pack(0xA6C4FF), Pack(0x12307F), Pack(0xA6C4FF)}},
    {ThemeRole::audio_wave_r, {Pack(0xFF00FF, 200), Pack(0xFFA65C), Pack(0x5E2C00), Pack(0xFFA65C)}},
    {ThemeRole::scope_bg, {Pack(0x000000), Pack(0x08090B), Pack(0x08090B), Pack(0x08090B)}},
    {ThemeRole::review_pending_bg, {Pack(0xF5F5F5), Pack(0xFACC15), Pack(0xEAB308), Pack(0xFACC15)}},
    {ThemeRole::review_approved_bg, {Pack(0x82B450), Pack(0x22C55E), Pack(0x16A34A), Pack(0x22C55E)}},
    {ThemeRole::review_not_approved_bg, {Pack(0xC85A5A), Pack(0xDC2626), Pack(0xDC2626), Pack(0xDC2626)}},
};

// Keeps the three colour bytes and replaces the top one. The dark accent 0xFFFFB08F with alpha 40
// (0x28) becomes 0x28FFB08F, the inout_band of the dark palette. The alpha is cut to its low byte
// and not clamped, so 256 gives 0 and -1 gives 255.
constexpr std::uint32_t WithAlpha(std::uint32_t packed, int alpha) {
  return (packed & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha & 0xFF) << 24);
}

// Works in two passes: first each role from its tone, then the fixed roles on top. It has to stay
// usable in a constant expression, since both colour tables are initialised from it at compile
// time.
constexpr ThemePackedRows BuildPacked() {
  ThemePackedRows rows{};
  // The row numbers 0 to 3 are classic, dark, light and neon, the order shared by kTones,
  // FixedRole::c and kThemeModes.
  for (int p = 0; p < 4; ++p) {
    for (int r = 0; r < kThemeRoleCount; ++r) {
      const RoleSpec& s = kRoleSpecs[r];
      // For a role drawn over pictures, the light row (2) reads its tone from the dark row (1). So
      // thumb_badge_text is 0xECEEF0 in the light palette, not the light Text tone 0x111316.
      const int from = (p == 2 && s.over_picture) ? 1 : p;
      std::uint32_t c = kTones[from][s.tone];
      // With -1 the tone's own alpha survives: title_bg in the classic palette stays at 245, taken
      // from PanelBg. winbtn_close_active asks for 200 and so gets the Danger colour at alpha 200
      // in every palette.
      if (s.alpha >= 0) c = WithAlpha(c, s.alpha);
      rows[p][r] = c;
    }
  }
  // Must run after the loop above, which writes all roles and would otherwise undo these values.
  // The playhead, for instance, first gets the Accent tone in each row, and then 0xF38820 in
  // classic and 0x111316 in light. If a role were listed twice, the later entry would win.
  for (const FixedRole& f : kFixedRoles) {
    // The role number is used as a column without a range check, so each listed role must be below
    // kThemeRoleCount.
    for (int p = 0; p < 4; ++p) rows[p][static_cast<int>(f.role)] = f.c[p];
  }
  return rows;
}

// Undoes Pack byte by byte into the range 0 to 1, red first. There is no gamma step, so the floats
// are the same encoded colour as the packed form: the dark accent's red, 0x8F or 143, becomes
// about 0.561.
constexpr ThemeColorF ToFloats(std::uint32_t c) {
  return ThemeColorF{static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                     static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f};
}

// The single piece of changing state here. It keeps the mode as chosen, not the palette it leads
// to, so System can be told from Dark although both draw the same. There is no lock around it, so
// a write must not overlap a lookup on another thread.
ThemeMode g_theme_mode = ThemeMode::Dark;

}  // namespace

// Indexed by the role's number, so the order has to match ThemeRole and kRoleSpecs exactly; a
// swapped pair would compile and give each role the other's name. A list that is too short leaves
// null pointers at its end, and one that is too long does not compile.
const char* const kThemeRoleNames[kThemeRoleCount] = {
    "app_bg", "panel_bg", "raised_bg", "field_bg",
    "field_border", "separator", "border", "text",
    "text_secondary", "text_muted", "text_disabled", "accent",
    "primary_bg", "primary_fg", "playing_row_bg", "tool_active_bg",
    "inout_band", "icon_idle", "annotation", "ok_fg",
    "ok_bg", "redo_fg", "redo_bg", "wait_fg",
    "wait_bg", "live", "viewport_bg", "child_bg",
    "style_border_shadow", "field_bg_hovered", "field_bg_active", "title_bg",
    "title_bg_active", "title_bg_collapsed", "scrollbar_bg", "scrollbar_grab",
    "scrollbar_grab_hovered", "scrollbar_grab_active", "slider_grab", "docking_preview",
    "docking_empty_bg", "transparent", "error_text", "sso_error_text",
    "success_text", "warning_text", "replace_warning_text", "session_warning",
    "sso_note_text", "sso_mfa_text", "link_text", "feedback_ok_text",
    "dialog_helper_warning", "status_connected", "status_offline", "placeholder_text",
    "notify_info", "notify_success", "notify_error", "notify_warning",
    "notify_hand", "notify_chat", "notify_reaction", "session_bar_bg",
    "session_locked_text", "contact_selected_text", "sync_locked_bg", "sync_locked_bg_hovered",
    "sync_locked_text", "sync_unlocked_bg", "sync_unlocked_bg_hovered", "sync_unlocked_text",
    "avatar_ring", "avatar_ring_overflow", "avatar_text", "avatar_plus",
    "avatar_overflow_bg", "avatar_invite_bg", "hand_button_bg", "hand_button_raised_bg",
    "hand_raised_text", "validation_wip", "validation_done", "validation_wait",
    "participant_driver", "participant_viewer", "session_missing_text", "chat_sender_unknown",
    "icon_muted_tint", "icon_muted_slash", "tool_bg", "tool_bg_hover",
    "tool_w_bg", "tool_w_bg_on", "tool_glyph", "tool_glyph_hover",
    "tool_glyph_on", "tool_glyph_red", "tool_w_glyph", "tool_w_glyph_on",
    "icon_png_ground", "icon_png_glyph", "icon_png_ground_over", "icon_png_glyph_over",
    "tool_menu_arrow", "tool_menu_arrow_hover", "tool_menu_arrow_on", "tool_clear",
    "tool_clear_hover", "titlebar_btn_hover", "titlebar_icon_idle", "titlebar_icon_active",
    "winbtn_hover", "winbtn_active", "winbtn_icon_hover", "winbtn_close_hover",
    "winbtn_close_active", "edge_handle_bg", "edge_handle_bg_hover", "edge_handle_text",
    "edge_handle_text_hover", "edge_handle_ring", "edge_pulse", "edge_pulse_bg",
    "row_badge", "row_badge_active", "row_badge_text", "row_badge_text_active",
    "playlist_badge_text", "row_badge_divider", "row_status_arrow", "row_status_arrow_active",
    "row_title_active", "thumb_placeholder", "thumb_scrub_track", "thumb_scrub_fill",
    "thumb_badge_bg", "thumb_badge_text", "thumb_frame_badge_bg", "thumb_frame_badge_text",
    "thumb_delete_bg", "thumb_delete_glyph", "thumb_delete_hover", "notes_empty_text",
    "publish_button_bg", "drop_insert_line", "playlist_status_pending", "playlist_status_ok",
    "playlist_status_redo", "ramfit_over", "ramfit_ok", "ramfit_unmeasured",
    "ramfit_banner_bg", "ramfit_banner_border", "ramfit_banner_text", "import_thumb_bg",
    "import_thumb_text", "media_kind_video", "media_kind_sequence", "chat_quote_text",
    "chat_quote_bar", "chat_quote_frame", "chat_image_btn_hover", "chat_image_btn_active",
    "chat_bubble_own", "chat_bubble_other", "chat_bubble_own_border", "chat_bubble_other_border",
    "chat_meta_text", "chat_emoji_btn_hover", "chat_emoji_btn_active", "chat_reaction",
    "chat_reaction_on", "chat_reaction_count", "chat_reply_text", "chat_pending_btn_hover",
    "chat_pending_btn_active", "chat_input_btn_hover", "chat_input_btn_active", "chat_btn_bg",
    "chat_btn_bg_hover", "chat_btn_bg_active", "chat_send_bg", "chat_send_bg_hover",
    "chat_send_bg_active", "keymap_recording_bg", "vk_key", "vk_key_hover",
    "vk_key_active", "vk_key_assigned", "vk_key_assigned_hover", "vk_key_assigned_active",
    "reset_btn_hover", "reset_btn_active", "channel_r", "channel_g",
    "channel_b", "proxy_smart_reduced", "proxy_smart_full", "meter_label",
    "meter_alert", "meter_track_bg", "meter_outline", "meter_spark_bg",
    "meter_spark_grid", "meter_ram", "meter_vram", "meter_disk",
    "meter_warn", "meter_danger", "timecode_selection", "tc_field_bg",
    "tc_field_bg_hover", "tc_field_bg_edit", "tc_field_border", "tc_field_border_hover",
    "tc_field_border_edit", "tc_field_text", "tc_field_text_active", "chip_dark_text",
    "timeline_bg", "timeline_scrub_bg", "timeline_frame_text", "timeline_end_text",
    "timeline_note_marker", "timeline_empty_text", "inout_bracket", "inout_tab",
    "cache_fill", "playhead", "playhead_text", "compact_label_bg",
    "compact_label_fg", "track_a_bg", "track_b_bg", "track_overlay_bg",
    "track_toggle_arrow", "track_empty_slot", "track_empty_hatch", "track_thumb_bg",
    "track_thumb_missing", "timeline_audio_bg_hover", "audio_peak_trail", "audio_wave_l",
    "audio_wave_l_faded", "audio_wave_r", "audio_wave_r_faded", "track_a",
    "track_b", "matrix_cell_bg", "matrix_cell_bg_playing", "matrix_cell_border",
    "matrix_cell_border_playing", "matrix_thumb_bg", "matrix_load_text", "matrix_status_pending",
    "matrix_status_ok", "matrix_status_redo", "matrix_label_current", "sheet_canvas_bg",
    "sheet_grid", "sheet_toolbar_bg", "sheet_toolbar_line", "sheet_toolbar_btn",
    "sheet_toolbar_btn_hover", "sheet_toolbar_btn_active", "sheet_toolbar_btn_on", "sheet_sticky_outline",
    "sheet_sticky_text", "sheet_row_bg", "sheet_row_bg_current", "sheet_row_border",
    "sheet_current_outline", "sheet_selected_outline", "sheet_cell_border", "sheet_title_text",
    "sheet_meta_text", "sheet_time_text", "sheet_label_text", "sheet_status_pending",
    "sheet_card_bg", "sheet_card_bg_selected", "sheet_card_bg_current", "sheet_thumb_bg",
    "sheet_cell_veil", "sheet_badge_text", "sheet_badge_outline", "sheet_badge_warn",
    "sheet_badge_error", "sheet_missing_hatch", "sheet_scrub_line", "sheet_grade_on",
    "sheet_grade_on_hover", "sheet_grade_on_active", "sheet_grade_off", "sheet_grade_off_hover",
    "sheet_grade_off_active", "sheet_grade_border", "sheet_grade_text", "sheet_preview_fill",
    "sheet_preview_outline", "quickgrade_bg", "quickgrade_border", "viewer_overlay_text",
    "viewer_overlay_text_alert", "info_bar_bg", "info_bar_text", "ab_label_bg",
    "ab_label_text", "ab_wipe_line", "spinner", "spinner_track",
    "loading_text", "loading_b_text", "viewer_badge_bg", "text_edit_box",
    "text_edit_caret", "text_edit_selection", "brush_cursor", "brush_cursor_outline",
    "probe_text_on_light", "probe_text_on_dark", "probe_bg_light", "probe_bg_dark",
    "viewer_toolbar_bg", "viewer_toolbar_border", "viewer_slider_bg", "viewer_slider_bg_hover",
    "viewer_slider_label", "viewer_slider_value", "warning_window_bg", "warning_window_border",
    "warning_window_text", "notice_window_bg", "notice_window_border", "notice_media_text",
    "notice_info_text", "annotation_sheet", "about_link", "about_link_btn_hover",
    "about_link_btn_active", "about_link_btn_text", "about_author", "about_credit",
    "brand_mark", "brand_light", "playlist_text_selected", "playlist_text_meta",
    "playlist_text_dim", "playlist_text_tier_fixed", "playlist_text_session_pending", "memory_dot_full",
    "memory_dot_partial", "memory_dot_streamed", "memory_dot_overflow", "memory_dot_unmeasured",
    "muted_slash", "scope_bg", "scope_grid", "scope_grid_major",
    "scope_trace", "scope_vector_trace", "scope_luma", "scope_skin_line",
    "scope_clip_warn", "scope_label", "scope_channel_r", "scope_channel_g",
    "scope_channel_b", "scope_target_magenta", "scope_target_cyan", "scope_target_yellow",
    "badge_new_bg", "badge_new_text", "segment_on_text", "levels_track",
    "curve_canvas_bg", "review_not_approved_bg", "review_not_approved_text", "review_pending_bg",
    "review_pending_text", "review_approved_bg", "review_approved_text",
};

// The constinit makes the compiler refuse any change that would push this work to start-up. The
// table is therefore ready before any constructor of a global runs, and code in other files may
// read colours during static initialisation.
constinit const ThemePackedRows kThemeTokens = BuildPacked();

namespace {

// From the packed rows built afresh: a constinit variable is no constant
// expression to read here.
constexpr ThemeFloatRows BuildFloats() {
  // Starting from the same builder as kThemeTokens keeps the two tables in step: an edit to a
  // tone, a recipe or a fixed role reaches both, and no float colour is written by hand.
  const ThemePackedRows packed = BuildPacked();
  ThemeFloatRows rows{};
  for (int p = 0; p < 4; ++p) {
    // Row and column keep their meaning, so one role number serves both tables.
    for (int r = 0; r < kThemeRoleCount; ++r) rows[p][r] = ToFloats(packed[p][r]);
  }
  return rows;
}

}  // namespace

// Ready before dynamic initialisation, like kThemeTokens. Holding the floats ready spares
// ThemeVec4 three shifts and four divisions per lookup.
constinit const ThemeFloatRows kThemeTokensF = BuildFloats();

namespace {

// Each entry pairs the packed and the float row of one palette. The pointers own nothing and refer
// to the two static tables, so a ThemePalette obtained from ThemeFor stays valid for the whole
// run. The entries must keep the row order classic, dark, light, neon that PaletteIndex returns.
const ThemePalette kThemeModes[4] = {
    {kThemeTokens[0].data(), kThemeTokensF[0].data()},
    {kThemeTokens[1].data(), kThemeTokensF[1].data()},
    {kThemeTokens[2].data(), kThemeTokensF[2].data()},
    {kThemeTokens[3].data(), kThemeTokensF[3].data()},
};

// Needed because a mode's number is not its palette row: System is mode 3 but has no palette, and
// Neon is mode 4 but sits in row 3. Using the mode directly as an index would draw System as neon
// and read past the end for Neon. The result is in 0 to 3 for any input.
int PaletteIndex(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::Dark:
    // System shares the dark row here; the desktop's own light or dark preference is not
    // consulted.
    case ThemeMode::System:
      return 1;
    case ThemeMode::Light:
      return 2;
    case ThemeMode::Neon:
      return 3;
    // Takes Classic and also any number cast to ThemeMode that has no case above, so an unknown
    // mode still gets a complete palette.
    default:
      return 0;
  }
}

// The range check guards the raw pointer, which carries no length. An out-of-range role gives 0,
// transparent black, so what is drawn with it disappears instead of reading foreign memory.
std::uint32_t PackedOf(const ThemePalette& p, ThemeRole role) {
  const int r = static_cast<int>(role);
  return (r >= 0 && r < kThemeRoleCount) ? p.packed[r] : 0u;
}

// Picks the palette for things drawn on top of images, whatever role is asked for, including roles
// without the over_picture flag.
const ThemePalette& OverPicturePalette() {
  const ThemeMode m = CurrentThemeMode();
  // Light and Neon are swapped for dark. Dark and System already lead to the dark row through
  // Theme, and Classic keeps its own colours. In light mode, therefore, the role text gives
  // 0xECEEF0 through this palette but 0x111316 through Theme.
  return (m == ThemeMode::Light || m == ThemeMode::Neon) ? ThemeFor(ThemeMode::Dark) : Theme();
}

}  // namespace

// Returns a view of a string literal, so it may be kept. A number without a mode gives
// "classique", as NamesOf falls back to that entry.
std::string_view ThemeModeKey(int mode) { return NamesOf(mode).key; }

// Follows the same fallback as ThemeModeKey, so a number without a mode shows as "Classic".
std::string_view ThemeModeDisplayName(int mode) { return NamesOf(mode).display; }

// The one list behind stepping, request checks and the texts of choices. Its order is the order in
// which ThemeModeStep moves and in which the names are listed, and it does not follow the modes'
// numbers: Neon (4) comes before System (3).
const std::vector<ThemeMode>& ThemeModesOffered() {
  // Built on the first call and then shared, and the language makes that first call safe from
  // several threads. As a function-local static it also exists in time for callers that run during
  // static initialisation.
  static const std::vector<ThemeMode> kOffered = {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Neon,
                                                  ThemeMode::System};
  return kOffered;
}

const std::vector<ThemeMode>& ThemeModesSelectable() {
  static const std::vector<ThemeMode> kSelectable = [] {
    // Starts from a copy of the offered list, so a mode added there becomes loadable from settings
    // without a change here.
    std::vector<ThemeMode> modes = ThemeModesOffered();
    // Classic is the one mode that can be loaded from settings but is neither listed nor accepted
    // from a request.
    modes.push_back(ThemeMode::Classic);
    return modes;
  }();
  return kSelectable;
}

// Display names with their capitals, as in "Dark, Light, Neon or System".
std::string ThemeModesOfferedText() {
  std::vector<std::string> names;
  for (ThemeMode m : ThemeModesOffered()) names.emplace_back(ThemeModeDisplayName(m));
  return JoinWithOr(names);
}

// The spellings that ThemeModeFromRequest accepts in its second pass, as in "dark, light, neon or
// system". They are derived from the display names, so the error messages cannot drift from what
// is accepted.
std::string ThemeModeAliasesOfferedText() {
  std::vector<std::string> names;
  for (ThemeMode m : ThemeModesOffered()) names.push_back(AsciiLower(ThemeModeDisplayName(m)));
  return JoinWithOr(names);
}

// Moves through the offered list and stops at its ends instead of wrapping. Light with delta 1
// gives Neon, Neon with 5 gives System, and Dark with -1 stays Dark. It only computes the result;
// the caller has to pass it to SetCurrentThemeMode.
ThemeMode ThemeModeStep(ThemeMode mode, int delta) {
  const auto& offered = ThemeModesOffered();
  // With an empty list the upper clamp below would produce index -1, so the mode is handed back
  // unchanged first.
  if (offered.empty()) return mode;
  // A mode that is not offered counts as the first entry. From Classic, delta 1 therefore gives
  // Light, and delta 0 or less gives Dark.
  int at = 0;
  for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
    if (offered[i] == mode) at = i;
  }
  // Added as long, so that where long is wider than int a very large delta is clamped and does not
  // overflow.
  long next = static_cast<long>(at) + delta;
  // Both clamps come before the cast to size_t below, which would turn a negative index into a
  // huge one.
  if (next < 0) next = 0;
  if (next >= static_cast<long>(offered.size())) next = static_cast<long>(offered.size()) - 1;
  return offered[static_cast<std::size_t>(next)];
}

// Returns the mode as set, so System comes back as System and not as the palette it resolves to.
ThemeMode CurrentThemeMode() { return g_theme_mode; }

// Stores the value without checking it and does nothing else: colours that callers have already
// copied, into a style for example, keep their old values until they are looked up again. A number
// without a mode is accepted and draws with the classic palette.
void SetCurrentThemeMode(ThemeMode mode) { g_theme_mode = mode; }

// Gives the palette of any mode without touching the current one. The row is always valid, because
// PaletteIndex maps unknown modes to 0.
const ThemePalette& ThemeFor(ThemeMode mode) { return kThemeModes[PaletteIndex(mode)]; }

// Resolved anew on each call, so a reference kept across a mode change goes on showing the old
// palette.
const ThemePalette& Theme() { return ThemeFor(g_theme_mode); }

// Packed with red in the lowest byte, the layout Dear ImGui's draw lists take by default. In dark
// mode the role accent gives 0xFFFFB08F.
std::uint32_t ThemeU32(ThemeRole role) { return PackedOf(Theme(), role); }

// The float counterpart of ThemeU32, for calls that take an ImVec4. It reads the prepared float
// table instead of unpacking the integer.
ImVec4 ThemeVec4(ThemeRole role) {
  const int r = static_cast<int>(role);
  // Repeats the range rule of PackedOf, which this path does not go through, so both forms of a
  // bad role are transparent black.
  if (r < 0 || r >= kThemeRoleCount) return ImVec4(0, 0, 0, 0);
  const ThemeColorF& c = Theme().floats[r];
  return ImVec4(c.r, c.g, c.b, c.a);
}

// The alpha replaces the role's own, so a role that is already translucent does not get fainter
// still: classic panel_bg, stored at 245, comes out at exactly 128 when 128 is asked for. Values
// outside 0 to 255 wrap as in WithAlpha. For an out-of-range role the colour part is black, and
// the alpha asked for still applies.
std::uint32_t ThemeU32A(ThemeRole role, int alpha) { return WithAlpha(ThemeU32(role), alpha); }

// To be used in place of ThemeU32 for marks on video or thumbnails, where light or neon interface
// colours are not wanted.
std::uint32_t OverPictureU32(ThemeRole role) { return PackedOf(OverPicturePalette(), role); }

// Takes the colour from the over-picture palette first and then replaces its alpha, under the same
// rules as ThemeU32A.
std::uint32_t OverPictureU32A(ThemeRole role, int alpha) { return WithAlpha(OverPictureU32(role), alpha); }

// Any setting that cannot be used ends as Dark without a report, so a damaged or missing entry
// does not stop start-up. The function does not change the current mode; the caller has to apply
// the result.
ThemeMode ThemeModeFromConfig(const nlohmann::json& config) {
  // A configuration that is null, an array or a plain value has no keys, so it gets the default
  // before any lookup.
  if (!config.is_object()) return ThemeMode::Dark;
  const auto it = config.find("appearance");
  // The type must be checked before get_ref below, which throws when the value is not a string. A
  // number or null under "appearance" therefore gives Dark.
  if (it == config.end() || !it->is_string()) return ThemeMode::Dark;
  // A reference into the configuration, not a copy; it is valid because config outlives this call
  // and is not changed here.
  const std::string& name = it->get_ref<const std::string&>();
  // Covers each index of kNames. A new mode needs this bound, the one in ThemeModeFromRequest and
  // the range in NamesOf raised together.
  for (int m = 0; m <= 4; ++m) {
    // Only the exact key counts. "clair" loads Light and "classique" loads Classic, while the
    // display name "light" or the capitalised "Clair" matches nothing and ends as Dark.
    if (name == ThemeModeKey(m) && IsSelectable(static_cast<ThemeMode>(m))) return static_cast<ThemeMode>(m);
  }
  return ThemeMode::Dark;
}

// Tries the exact key first, then the display name in any case, and otherwise explains the
// refusal. On success ok and mode are set; on failure only error is filled and the other members
// keep their initial values. It does not switch the mode itself, so the caller must look at ok
// before using mode.
ThemeModeRequest ThemeModeFromRequest(std::string_view name) {
  ThemeModeRequest out;
  for (int m = 0; m <= 4; ++m) {
    // IsOffered is what keeps Classic out: its key is in kNames and matches by name, but the
    // search goes on and ends in the error branch.
    if (name == ThemeModeKey(m) && IsOffered(static_cast<ThemeMode>(m))) {
      out.ok = true;
      out.mode = static_cast<ThemeMode>(m);
      return out;
    }
  }
  // Lowered once before the loop, as each display name is compared with it. Keys are not tried
  // again in this form, so "NEON" is accepted, by display name, while "SOMBRE" is refused.
  const std::string lowered = AsciiLower(name);
  for (ThemeMode m : ThemeModesOffered()) {
    // Both sides go through AsciiLower, so the comparison stays right if a display name is changed
    // to contain more capitals.
    if (lowered == AsciiLower(ThemeModeDisplayName(m))) {
      out.ok = true;
      out.mode = m;
      return out;
    }
  }
  // Reached only when both passes failed. The key of Classic gets its own message, because a user
  // may still have the word from a saved setting.
  if (name == ThemeModeKey(ThemeMode::Classic)) {
    out.error = "the Classic display mode no longer exists (removed on 2026-10-06): " + ThemeModeAliasesOfferedText();
  } else {
    // The name is quoted as it was typed, not lowered, so the user recognises it: "blue" gives
    // unknown display mode "blue": dark, light, neon or system. The view is turned into a string
    // first because + does not join a string and a string_view.
    out.error = "unknown display mode \"" + std::string(name) + "\": " + ThemeModeAliasesOfferedText();
  }
  return out;
}
