/*
 * Assembles the status reply from builders registered by key. Set and SetInto check each key
 * against the fixed list and store the builder; BuildStatusReply later walks that list, writes the
 * envelope values itself and calls whatever is registered for the rest. For one key the block
 * builder runs first and the "into" builders after it, so these can extend a block that is already
 * in place. Two further helpers work out the redraw count and the playlist playback block.
 */
#include "app/status/status_reply.h"

#include "app/core/version.h"

using nlohmann::json;

// A block must be listed here before it can be registered. The order decides when builders run,
// not how the reply prints, since nlohmann::json keeps object keys sorted.
const std::vector<std::string_view>& StatusReplyKeys() {
  static const std::vector<std::string_view> kKeys = {
      "status",           "cmd",              "version",           "public_version",
      "playback",         "redraw",           "theme",             "theme_requested",
      "theme_system",     "theme_rebuilds",   "theme_font_builds", "ui_level",
      "ui_level_ui",      "review_context",   "technical_check",   "scopes",
      "memory",           "r3d_gpu",          "preload_window",    "gpu_decode",
      "gpu_yuv",          "gpu_video_decode", "gpu_prores",        "playlist_playback",
      "color_panel",      "ocio",             "timeline_ui",       "density_ui",
      "contact_sheet_ui", "view",             "edit",              "steps",
      "version_board_ui", "playlist_ui",      "playlist_row_menu", "inspector_cache_ui",
      "viewer_notices",   "console_ui",       "update",            "release_notes",
      "send_log",         "online_review",    "theme_button_rect", "view_control",
      "classique_mode_button", "window",      "session_bar_node",  "wipe",
      "identity",         "watermark",        "session_ui",        "export_ui",
      "export_tab",       "tracker",          "color",             "audio",
      "timeline",         "track_b",          "viewport",          "metadata",
      "annotations",      "media_notes",      "review_notes_ui",   "note_attachments",
      "paint_over",       "paint_bar",        "native_dialog",     "ram_fit",
      "playlist",         "main_menu",        "top_bar",           "dialogs",
      "session_config",   "keyboard",         "preferences",       "keymap_window",
      "compression_cache", "wipe_menu",        "unsaved_review",   "dictation",
      "notes_file_export",
  };
  return kKeys;
}

namespace {

bool IsReplyKey(std::string_view key) {
  for (std::string_view k : StatusReplyKeys()) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace

bool StatusKeyWrittenByFrame(std::string_view key) {
  return key == "status" || key == "cmd" || key == "version" || key == "public_version";
}

// write_index is the slot to be written next, so the newest time lies just before it. With a ring
// of 4, write_index 1 and 4 filled, the walk visits 0, 3, 2, 1.
int RedrawFramesInLastSecond(const double* ring, int ring_size, int write_index, int filled, double now) {
  if (!ring || ring_size <= 0) return 0;
  int count = 0;
  int at = write_index;
  for (int i = 0; i < filled && i < ring_size; ++i) {
    // Adding ring_size before the remainder keeps the index from going negative when the walk
    // passes slot 0.
    at = (at - 1 + ring_size) % ring_size;
    const double t = ring[at];
    // Stopping here relies on times growing older along the walk. A time later than now is skipped
    // without ending it: at now = 10, 10.2 is passed over, 9.5 counts and 9.0 stops.
    if (t <= now - 1.0) break;
    if (t <= now) ++count;
  }
  return count;
}

json PlaylistPlaybackStatusJson(const PlaylistPlaybackCounters& c) {
  json out = {
      {"shot_wait",
       {{"dont_wait_incomplete_shots", c.dont_wait_incomplete_shots},
        {"missed_this_pass", c.missed_this_pass},
        {"missed_last_pass", c.missed_last_pass},
        {"passes", c.passes},
        {"stalled_passes", c.stalled_passes},
        {"last_end", c.last_end},
        {"loops_waiting", c.loops_waiting},
        {"advances_incomplete", c.advances_incomplete}}},
  };
  if (c.has_old_tier)
    out["old_tier"] = {{"kept_frames", c.old_tier_kept_frames}, {"dropped_frames", c.old_tier_dropped_frames}};
  if (c.has_ab_per_shot) out["ab_per_shot"] = {{"shots", c.ab_shots}, {"last_restore", c.ab_last_restore}};
  return out;
}

// A second builder for the same key replaces the first. The result must be checked, because a
// refused key is dropped without any other sign.
bool StatusBlockBuilders::Set(std::string_view key, Builder builder) {
  if (!IsReplyKey(key) || StatusKeyWrittenByFrame(key)) return false;
  blocks[std::string(key)] = std::move(builder);
  return true;
}

// Builders for one key add up and run in the order they were registered. Unlike Set, this also
// accepts the envelope keys.
bool StatusBlockBuilders::SetInto(std::string_view key, IntoBuilder builder) {
  if (!IsReplyKey(key)) return false;
  into[std::string(key)].push_back(std::move(builder));
  return true;
}

json BuildStatusReply(const StatusBlockBuilders& builders) {
  json reply = json::object();
  for (std::string_view key : StatusReplyKeys()) {
    const std::string k(key);
    if (k == "status") {
      reply[k] = "ok";
    } else if (k == "cmd") {
      reply[k] = "status";
    } else if (k == "version") {
      reply[k] = VestrelVersion::kBuild;
    } else if (k == "public_version") {
      reply[k] = VestrelVersion::kPublic;
    } else {
      const auto it = builders.blocks.find(k);
      // An empty std::function is skipped, as calling one would throw.
      if (it != builders.blocks.end() && it->second) reply[k] = it->second();
    }
    // These run even when the key has no block of its own, and they see the blocks of earlier keys
    // but not those of later ones.
    const auto extra = builders.into.find(k);
    if (extra != builders.into.end()) {
      for (const auto& add : extra->second) {
        if (add) add(reply);
      }
    }
  }
  return reply;
}
