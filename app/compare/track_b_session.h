// Track B kept from one run to the next: the "track_b" object of the
// session configuration's "last_session" block, read leniently at start-up
// into a pending state that the frame loop applies once the last session's
// rows are back. While a restore waits, saves write the pending state, so an
// early save never loses it.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "color/grading_params.h"

struct TrackBSessionState {
  std::string path;
  bool is_video = false;
  bool ab_mode = false;
  int edit_target = 0;  // 1 is B
  float wipe_position = 0.5f, wipe_angle = 0.0f;
  int view = 1;  // 0 A, 1 wipe, 2 B
  bool pinned = false;
  GradingParams grade;
};

// The wipe as it is kept: position within 0 to 1 (0.5 when not finite),
// angle modulo 360 and not negative (0 when not finite).
float KeptWipePosition(double v);
float KeptWipeAngle(double v);

nlohmann::json TrackBSessionToJson(const TrackBSessionState& s);
// Every key falls back to its default when missing or of another type.
TrackBSessionState TrackBSessionFromJson(const nlohmann::json& track_b);

// "Track B not restored: <name> is no longer there"
std::string TrackBMissingNotice(const std::string& name);

// "none", "pending", "restored" or "missing".
extern std::string g_track_b_restore_outcome;

// Reads "last_session"."track_b" of `config` and arms the restore.
void ArmTrackBRestore(const nlohmann::json& config);
// The pending state while armed, else the live one (what a save writes).
nlohmann::json TrackBSessionJsonToSave();

struct TrackBRestoreHooks {
  std::function<void(const std::string& path)> put_on_b;
  std::function<void(const TrackBSessionState& s)> apply;  // compare mode, view, edit target, grade, pin
  std::function<TrackBSessionState()> live;                // the state now, for saves
};
void InstallTrackBRestoreHooks(TrackBRestoreHooks hooks);
// Once the rows are back and no drop is handled: puts the kept path on B
// (or shows the missing notice) and restores the wipe in every case.
void ApplyTrackBRestoreIfArmed(bool rows_restoring, bool drop_pending);
