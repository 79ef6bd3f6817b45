// The cache inspector's texts, meters and decode rows: pure functions of the
// model, shared by the view, its layout planner and the status reply.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/inspector/cache_inspector_model.h"

enum CiHealth : std::int32_t { kCiKeepsUp = 0, kCiFromRam = 1, kCiFramesSkipped = 2, kCiIdle = 3 };

// The recorded elements of the window, in drawing order.
enum CiElement : std::int32_t {
  kCiClipTitle = 0,
  kCiHealthPill,
  kCiDecodeA,
  kCiDecodeB,
  kCiNotices,
  kCiCadence,
  kCiResolution,
  kCiTier,
  kCiInEffect,
  kCiMemoryTitle,
  kCiMeterRam,
  kCiMeterVram,
  kCiMeterDisk,
  kCiMemoryFree,
  kCiMemoryComputer,
  kCiMemoryHeld,
  kCiMemoryLimit,
  kCiMemoryLimitAuto,
  kCiMemoryLimitMinus,
  kCiMemoryLimitPlus,
  kCiMemoryFooter,
  kCiGlobalSettings,
  kCiGlobalSummary,
  kCiElementCount
};

enum CiCard : std::int32_t { kCiCardClip = 0, kCiCardMemory, kCiCardGlobal, kCiCardSettings, kCiCardDetails, kCiCardCount };

enum CiDetail : std::int32_t {
  kCiUiFps = 0,
  kCiDisplayTexture,
  kCiRecycledBuffers,
  kCiTrackMemory,
  kCiClipInRam,
  kCiRamFit,
  kCiDecodeThreads,
  kCiDetailCount
};

const char* CiElementKey(std::int32_t element);
const char* CiCardKey(std::int32_t card);
const char* CiDetailLabel(std::int32_t detail);
const char* CiDetailKey(std::int32_t detail);
// The widest value a detail row may show, measured by the planner.
const char* CiDetailSample(std::int32_t detail);

const char* CiHealthKey(std::int32_t health);
const char* CiHealthWords(std::int32_t health);
std::int32_t CiHealthOf(const CiDecodeSnapshot& d);

struct CiDecodeRow {
  std::string label;
  std::string value;
  std::string tooltip;
  float fraction = 0.0f;
  std::int32_t tone = 3;  // 0 within budget, 1 at 80 % or more, 2 over, 3 no budget
  bool has_budget = false;
  bool active = false;
};

struct CiMeter {
  const char* label = "";
  std::string value;
  std::string caption;
  float fraction_a = 0.0f;
  float fraction_b = 0.0f;
};

struct CiNotice {
  std::string text;
  std::int32_t tone = 3;
  std::int32_t slot = 0;  // 0 the tier line, 1 the last-event line
};

struct CiNotices {
  std::vector<CiNotice> list;
  bool reserve_tier = false;   // slot 0 keeps its height even when empty
  bool reserve_event = false;  // slot 1 likewise
};

// Milliseconds for decode texts: "100", "41.7", "40"; bad values read 0.
std::string CiMs(double ms);
CiDecodeRow DecodeRowFor(bool track_b, const DecodeReading& r, double fps);
std::string CiGb(std::uint64_t bytes);
std::string CiThousands(std::int64_t v);
std::string GlobalSettingsSummary(const GlobalSettingsDigest& d);
CiMeter CiRamMeter(const CiMemoryState& m);
CiMeter CiVramMeter(const CiMemoryState& m);
CiMeter CiDiskMeter(const CiMemoryState& m);
std::string CiMemComputerLine(const CiMemoryCardState& c);
std::string CiDetailValue(std::int32_t detail, const CiMemoryState& m, const CiDetailsState& d);
CiNotices CiNoticesFor(const CiDecodeSnapshot& d);

std::string CiCadenceText(const CiDecodeSnapshot& d);
std::string CiResolutionText(std::int32_t tier_chosen, float proxy_scale);
// "1/1" ... "Smart RAM-Fit" for tiers 0 to 4 (larger reads Smart RAM-Fit).
const char* CiTierShortLabel(std::int32_t tier);
std::string CiInEffectText(const CacheInspectorModel& m);
std::string CiMemoryFooterText(const CiMemoryState& m);
std::string CiFreeNowText(const CiMemoryCardState& c);
std::string CiGpuLine(const CacheInspectorModel& m);
// Empty unless the memory is known and the cache is held low.
std::string CiHeldText(const CacheInspectorModel& m);
// Empty unless the RAM limit asks more than the computer can give.
std::string CiSwapText(const CacheInspectorModel& m);

// What the three RAM limit buttons ask for.
struct CiRamButtons {
  std::int32_t shown_gb = 1;
  bool auto_selected = false;
  bool plus_enabled = false;
  std::int32_t auto_asks = 1, minus_asks = 1, plus_asks = 1;
};
CiRamButtons CiRamButtonsFor(std::int32_t ram_limit_gb, std::int32_t ram_limit_max_gb);
