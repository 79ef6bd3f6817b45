// The three text lines of a playlist row: name (with the "PLAYING" badge on
// the row on screen), detail (version, length, file type) and the RAM-fit
// line; the ellipsis shared by the playlist views.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "playlist/playlist_item.h"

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

struct PlaylistRowTextModel {
  float scale = 1.0f;
  std::string name;
  bool is_current = false;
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
                                             uint64_t budget_bytes, bool session_active, float scale);

// "EXR" of "plate.final.exr"; empty without a dot, with nothing after it, or
// with a character that is no letter or digit.
std::string FileTypeWord(const std::string& path);
std::string PlaylistRowDetail(const PlaylistItem& row);
// The notes edit buffer when it holds text, else the notes.
std::string RowNoteText(const PlaylistItem& row);

namespace PlaylistViewDetail {
using TextWidth = std::function<float(const std::string& text)>;
// The text cut at whole UTF-8 characters, with "...", to fit `max_width`.
std::string Ellipsize(const std::string& text, const TextWidth& width, float max_width, bool* cut = nullptr);
}  // namespace PlaylistViewDetail
