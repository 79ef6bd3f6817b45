// app/status holds the "status" reply and its block builders. It may use
// app/shell, the panel folders and everything below them.
//
// The frame of the automation "status" reply: its envelope, its top-level
// members in the order the loop fills them and the rectangle forms. Every
// block comes through StatusBlockBuilders, registered by the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// The 69 top-level keys in the order the loop builds them.
const std::vector<std::string_view>& StatusReplyKeys();

// Frames drawn within the last second: walking back from the newest entry
// of the ring of drawing times, times in (now - 1, now] are counted; the walk
// stops at the first time one second old or older.
int RedrawFramesInLastSecond(const double* ring, int ring_size, int write_index, int filled, double now);

// The "playlist_playback" block's counters. The old-tier and per-shot A/B
// members are written only where the loop has those records.
struct PlaylistPlaybackCounters {
  bool has_old_tier = false;
  std::uint64_t old_tier_kept_frames = 0;
  std::uint64_t old_tier_dropped_frames = 0;
  bool dont_wait_incomplete_shots = false;
  std::int64_t missed_this_pass = 0;
  std::int64_t missed_last_pass = -1;
  std::int64_t passes = 0;
  std::int64_t stalled_passes = 0;
  std::string last_end = "none";
  std::int64_t loops_waiting = 0;
  std::int64_t advances_incomplete = 0;
  bool has_ab_per_shot = false;
  std::uint64_t ab_shots = 0;
  std::string ab_last_restore = "none";
};
nlohmann::json PlaylistPlaybackStatusJson(const PlaylistPlaybackCounters& c);

// Block builders by key. A builder returns its block; an "into" builder adds
// members to the reply itself (the view layout's "view", "edit", "steps",
// the playback metrics). A key without a builder is left out of the reply,
// so a subsystem this build lacks never shows up with invented values.
// A builder that throws makes the whole request fail: no partial reply.
struct StatusBlockBuilders {
  using Builder = std::function<nlohmann::json()>;
  using IntoBuilder = std::function<void(nlohmann::json& reply)>;

  // False (and nothing kept) for a key that is not a block of the reply or
  // that the frame writes itself.
  bool Set(std::string_view key, Builder builder);
  // Runs at the place of `key` in the order ("view" for the layout trio,
  // "playback" to extend the playback block after it is built).
  bool SetInto(std::string_view key, IntoBuilder builder);

  std::unordered_map<std::string, Builder> blocks;
  std::unordered_map<std::string, std::vector<IntoBuilder>> into;
};

// True for the envelope keys the frame itself writes ("status", "cmd" and
// the two versions).
bool StatusKeyWrittenByFrame(std::string_view key);

// Builds the whole reply on the UI thread, builders in key order.
nlohmann::json BuildStatusReply(const StatusBlockBuilders& builders);
