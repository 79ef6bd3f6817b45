// Burn-in text model shared by exports and the viewport's info bar: six slot
// templates with {token} placeholders, the facts of one frame they name, and
// the expansion of one into the other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Slot index order everywhere: top left, top centre, top right, bottom left,
// bottom centre, bottom right.
inline constexpr int kBurnInSlotCount = 6;

struct BurnInSpec {
  std::array<std::string, kBurnInSlotCount> slots;
  float scale = 1.0f;
  bool background = true;
};

struct BurnInInfo {
  std::string clip;
  std::string version;
  int frame = 0;
  int source_frame = 0;
  int file_number = 0;
  double fps = 24.0;
  bool drop_frame = false;
  int width = 0;
  int height = 0;
  std::string status;
  std::string notes;
  std::string date;
  std::string time;
  std::string user;
  std::string input_space;
  std::string display_space;
  std::string layer;
  int range_in = 0;
  int range_out = -1;
  int duration = 0;
  std::string path;
  std::string codec;
};

// "top_left", "tl", "topleft" ... in any case; -1 for anything else (no
// trimming: " tl" is unknown).
int BurnInSlotFromKey(std::string key);

// Tokens replaced by facts, unknown ones kept as written, then runs of more
// than two spaces cut to two and the ends trimmed.
std::string ExpandBurnInTokens(const std::string& text, const BurnInInfo& info);

// The six slot texts expanded, in slot order.
std::vector<std::string> ExpandBurnInSpec(const BurnInSpec& spec, const BurnInInfo& info);

// One expanded slot and where the review status word sits in it.
struct BurnInSlotLine {
  std::string text;
  std::int64_t status_pos = -1;  // byte index of the status word; -1 without one
  int status_kind = 0;           // 1 "Approved", 2 "Not Approved", 0 anything else
};

// The six slots expanded, each with the place of its status word (only where
// the template holds {status} and the status survives the space rule).
std::vector<BurnInSlotLine> ExpandBurnInSlots(const BurnInSpec& spec, const BurnInInfo& info);

// One command-line slot, "key=template" (the key as BurnInSlotFromKey reads
// it); false with `error` saying what is wrong, `spec` unchanged.
bool ParseBurnInArg(const std::string& arg, BurnInSpec& spec, std::string& error);

// The six slot keys (long form, always written), "scale" and "background".
nlohmann::json BurnInSpecToJson(const BurnInSpec& spec);

// Changes only what the object names; returns the keys it did not know, or
// "(not an object)" for any other value (spec unchanged).
std::vector<std::string> BurnInSpecFromJson(const nlohmann::json& value, BurnInSpec& spec);

// The dailies layout that new exports and the info bar start from.
BurnInSpec DefaultBurnInSpec();

// The viewport info bar's layout (starts as the default).
extern BurnInSpec g_info_bar_spec;

// Local date "%Y-%m-%d" and time "%H:%M" of now.
void FillBurnInClock(BurnInInfo& info);
