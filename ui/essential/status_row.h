// The essential transport's status row: three segments that decide the shot
// on screen (Not Approved, Pending, Approved, each with its count), a hint
// naming the keys, and the "Next Shot →" / "Finish Review" button.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/shell/session_ui_rect.h"

struct ImFont;

// Review statuses of the three segments, left to right.
inline constexpr std::array<std::int32_t, 3> kEssentialStatusRowOrder = {2, 0, 1};

struct EssentialStatusRowModel {
  float scale = 1.0f;
  ImFont* heading_font = nullptr;
  ImFont* label_font = nullptr;
  bool has_shot = false;
  std::int32_t shot_status = 0;
  std::int32_t pending_count = 0, approved_count = 0, not_approved_count = 0;
  bool has_next = false;
  std::string hint;
  std::string not_approved_key, pending_key, approved_key;
  float centre_x = 0;
  bool finish = false;
};

struct EssentialStatusRowOutput {
  std::int32_t chosen_status = -1;
  bool next_clicked = false, next_enabled = false, finish_clicked = false, finish_shown = false;
  std::int32_t lit_status = -1;
  bool hint_drawn = false;
  std::array<SessionUiRect, 3> segments{};
  SessionUiRect next_shot, hint, row;
};

// The three key texts in segment order ("Unbound" for an empty one) joined
// by " / ", then " decide and move to the next shot".
std::string EssentialStatusKeysHint(const std::string& not_approved, const std::string& pending,
                                    const std::string& approved);
// "Approved by NAME" and the like, when the shot's recorded decision is its
// status and has an author; else `keys_hint`.
std::string EssentialStatusHint(const std::string& keys_hint, std::int32_t status, std::int32_t decided_status,
                                const std::string& author);
// Rows exist, none is Pending, a shot is on screen and there is no next one.
bool EssentialFinishOffered(std::int32_t rows, std::int32_t pending, bool has_shot, bool has_next);
// Segment tooltip for status `s`.
std::string EssentialSegmentTooltip(const EssentialStatusRowModel& m, std::int32_t s);

EssentialStatusRowOutput DrawEssentialStatusRow(const EssentialStatusRowModel& model);

// The "status_row" object of the status; `outline_role` is the theme role
// drawn around the strip, or the role count for none.
nlohmann::json EssentialStatusRowRecord(const EssentialStatusRowOutput& out, std::int32_t pending,
                                        std::int32_t approved, std::int32_t not_approved, bool finish,
                                        int outline_role);
