// The automation commands that change the live grade of track A or B:
// "set-exposure", "set-gamma", "set-channel", "set-white-balance",
// "set-offset", "set-stage", "set-curve" and "set-hue-range". Each rule is a
// pure function over the two grades; RegisterGradeCommands binds them to
// gdata and the channel globals.
#pragma once

#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"
#include "color/grading_params.h"

// What the commands change: track A's grade and track B's, the channel each
// track shows, and the flag raised for a change of track A.
struct GradeTargets {
  GradingParams* grade[2] = {nullptr, nullptr};
  int* channel[2] = {nullptr, nullptr};
  std::atomic<bool>* set_externally = nullptr;
};

// "set-exposure" and "set-gamma" (by `command`): empty when the request has
// no "value" (nothing changed, the missing-field reply answers); a value of
// the wrong type throws before anything changes.
std::string ExposureGammaIpcReply(const std::string& command, const nlohmann::json& request, GradeTargets& t);

struct IpcWbOffsetRequest {
  int track = 0;
  bool has_temp = false;
  bool has_tint = false;
  bool has_offset = false;
  float temp = 0.0f;
  float tint = 0.0f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
};

// "set-white-balance" or "set-offset": false with the reason when refused.
bool ParseWbOffsetRequest(const std::string& command, const nlohmann::json& request, IpcWbOffsetRequest& out,
                          std::string& error);
std::string IpcWbOffsetReply(const std::string& command, int track, const GradingParams& grade);
// Parses, applies and answers either command.
std::string WbOffsetIpcReply(const std::string& command, const nlohmann::json& request, GradeTargets& t);

// "set-stage" with copies of the request's "track", "stage" and "on" (null
// when absent).
nlohmann::json SetStageIpcReply(const nlohmann::json& track, const nlohmann::json& stage, const nlohmann::json& on,
                                GradeTargets& t);

struct SetCurveRequest {
  bool ok = false;
  std::string error;
  int track = 0;
  int channel = 0;  // 0 master, 1 r, 2 g, 3 b
  bool reset = false;
  ToneCurve curve;
};
SetCurveRequest ParseSetCurveRequest(const nlohmann::json& request);
nlohmann::json SetCurveIpcReply(const nlohmann::json& request, GradeTargets& t);

struct SetHueRangeRequest {
  bool ok = false;
  std::string error;
  int track = 0;
  int range = 0;  // 0..5 the named ranges, -1 global, -2 all
  bool reset = false;
  bool has_hue = false;
  bool has_saturation = false;
  bool has_lightness = false;
  float hue = 0.0f;
  float saturation = 1.0f;
  float lightness = 0.0f;
};
SetHueRangeRequest ParseSetHueRangeRequest(const nlohmann::json& request);
nlohmann::json SetHueRangeIpcReply(const nlohmann::json& request, GradeTargets& t);

// One object per range name with "hue", "saturation" and "lightness", and
// "lightness" for the global lightness.
nlohmann::json HueRangesStatusJson(const HueRanges& ranges);

// "set-channel": the channel number of a name, -1 for none.
int ChannelFromName(const std::string& name);
// Null when the request has no "value" (missing-field reply); throws for a
// value that is not a string. The reply object is built before anything
// changes, so a reply that cannot be written changes nothing either.
nlohmann::json SetChannelIpcReply(const nlohmann::json& request, GradeTargets& t);

// The targets of the running player: gdata's two grades and the channel
// globals.
GradeTargets PlayerGradeTargets();

// Registers the eight commands above over `targets` (which must outlive the
// handlers).
void RegisterGradeCommands(IpcCommandHandlers& handlers, GradeTargets targets);
