// The three text lines of a playlist row: name (with the "PLAYING" badge on
// the row on screen), detail (version, length, file type) and the RAM-fit
// line; the ellipsis shared by the playlist views.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "playlist/playlist_item.h"
#include "ui/shell/theme_palette.h"

struct RamFitSnapshot;

// What the RAM fit knows of one row.
struct PlaylistRowFit {
  bool found = false;
  bool auto_tier = false;
  bool streamed = false;
  bool measured = false;
  int32_t tier_index = 0;  // 0..3: 1/1, 1/2, 1/4, 1/8
  uint64_t bytes = 0;
  int32_t resident_frames = 0;
};
// The row of `path` in the fit (the first with that path); resident frames
// are the caller's to fill.
PlaylistRowFit RamFitRowFor(const RamFitSnapshot& fit, const std::string& path);

// Row states of the fit line: the dot's colour and words.
enum class RowFitState : int32_t { InRam = 0, Partial = 1, Streamed = 2, TooHeavy = 3, Unmeasured = 4 };
// The colour of a state: the row's dot and its thumbnail's RAM bar.
ThemeRole RowFitStateRole(RowFitState state);
// The state of a row the fit knows (streamed, not measured, too heavy for a
// known budget, whole in RAM, else partly).
RowFitState RowFitStateOf(const PlaylistRowFit& fit, int32_t frames, uint64_t budget_bytes);

// Words of a row the plain theme colours one by one.
enum class PlaylistTextRole : int32_t {
  Soft = 0, TierAuto = 1, TierFixed = 2, InRamFull = 4, InRamPartial = 5, Streamed = 6, Unmeasured = 7,
  UploadReady = 8, Uploading = 9, UploadPending = 10
};
ThemeRole PlaylistSecondaryTextRole(bool on_current_row, PlaylistTextRole role);
uint32_t PlaylistSecondaryTextColor(bool on_current_row, PlaylistTextRole role);

struct PlaylistRowTextModel {
  float scale = 1.0f;
  std::string name;
  bool is_current = false;
  bool legacy_colours = false;  // the plain theme's word colours
  bool auto_tier = false;
  bool compact = false;  // a narrow row: no badge, the play mark beside the thumbnail says it
  std::string badge = "PLAYING";
  std::string detail;
  bool has_fit = false;
  RowFitState state = RowFitState::Unmeasured;
  std::string tier;
  std::string weight;
  std::string in_ram;
  bool show_in_ram = false;
  std::string dot_tip;
  std::string tier_tip;
  std::string weight_tip;
  bool session_active = false;
  std::string upload_text;
  std::string upload_tip;
};

PlaylistRowTextModel PlaylistRowTextModelFor(const PlaylistItem& row, bool is_current, const PlaylistRowFit& fit,
                                             uint64_t budget_bytes, bool session_active, float scale,
                                             bool compact = false);

// "EXR" of "plate.final.exr"; empty without a dot, with nothing after it, or
// with a character that is no letter or digit.
std::string FileTypeWord(const std::string& path);
// A row whose file is missing says so in place of its length.
std::string PlaylistRowDetail(const PlaylistItem& row, bool missing = false);
// The notes edit buffer when it holds text, else the notes.
std::string RowNoteText(const PlaylistItem& row);

namespace PlaylistViewDetail {
using TextWidth = std::function<float(const std::string& text)>;
// The text cut at whole UTF-8 characters, with "...", to fit `max_width`.
std::string Ellipsize(const std::string& text, const TextWidth& width, float max_width, bool* cut = nullptr);
}  // namespace PlaylistViewDetail
