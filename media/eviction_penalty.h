// How much the RAM cache wants to keep a frame: the eviction penalty (higher
// goes first) and the play-order distance it is built from.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "media/frame_data.h"

struct PlayOrder {
  bool playing = false;
  std::int32_t end_mode = 0;  // 0 stop at out, 1 wrap to in, 2 ping-pong
  bool reverse = false;
  std::int32_t in_frame = -1;
  std::int32_t out_frame = -1;
  std::int32_t keep_behind = 0;
  std::int32_t b_shift = 0;
  bool operator==(const PlayOrder&) const = default;
};

struct ClipRing {
  std::int32_t frame = 0;
  std::int32_t count = 0;
  bool operator==(const ClipRing&) const = default;
};

using ClipRingMap = std::map<std::string, ClipRing>;

// 0..19999: how far frame f lies from centre q in play order.
std::int32_t PlayOrderPenalty(std::int32_t f, std::int32_t q, std::int32_t m, const PlayOrder& order);

struct PenaltyContext {
  std::string current_clip;
  const std::set<std::string>* screen_clips = nullptr;
  std::int32_t playhead = 0;
  std::int32_t frame_count = 0;
  std::int32_t current_layer = 0;
  bool reverse = false;
  const ClipRingMap* clip_rings = nullptr;
  bool loop_wrap = false;
  PlayOrder play_order;
  std::string order_clip;
  std::string b_clip;
  std::int32_t b_layer = 0;
};

// The eviction penalty of a key: higher goes first.
std::int32_t EvictionPenalty(const FrameID& key, const PenaltyContext& ctx);

// The penalty of every frame of one clip and layer under one context, as a
// function of the frame number alone: the context is read once, so the
// eviction order can score many frames without touching key texts.
struct PenaltyPlan {
  enum class Kind : std::uint8_t { kConstant, kLinear, kCircular, kPlayOrder };
  Kind kind = Kind::kConstant;
  bool backwards = false;
  bool wrap = false;
  std::int32_t base = 20000;  // kConstant
  std::int64_t centre = 0;    // kLinear: q; kCircular: q mod m; kPlayOrder: u
  std::int64_t period = 0;    // kCircular: m
  // kPlayOrder: the range and the kept window behind.
  std::int32_t end_mode = 0;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::int64_t kb = 0;
  std::int32_t add = 0;  // the fixed steps for clip, screen and layer
};

PenaltyPlan PlayOrderPlan(std::int32_t q, std::int32_t m, const PlayOrder& order);
PenaltyPlan PenaltyPlanFor(const std::string& path, std::int32_t layer, const PenaltyContext& ctx);
std::int32_t PlanPenalty(const PenaltyPlan& plan, std::int64_t f);
