/*
 * Changes the grade and the shown channel of track A or B on request and answers with a JSON
 * reply. Members are read and checked into locals or a request struct first, and the grade is
 * written through GradeTargets after that, so a refused request leaves it as it was. Track 0 is A,
 * 1 is B and a negative number is an unknown track, which must be refused before it is used as an
 * index. The functions work on the pointers they are given; PlayerGradeTargets supplies those to
 * the player's own globals.
 */
#include "app/ipc/ipc_grade_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/grade_state.h"
#include "app/ipc/ipc_request.h"
#include "color/grading_json.h"
#include "render/grading_shader.h"

using nlohmann::json;

namespace {

constexpr const char* kUnknownTrack = "unknown track (A or B)";

// Whatever is not 1 reads as "A", so callers rule out a negative track beforehand.
const char* TrackName(int track) { return track == 1 ? "B" : "A"; }

// A track member read as the request's "track", with null counting as absent.
int TrackOfMember(const json& track) {
  // A missing or null track means A.
  if (track.is_null()) return 0;
  // Wraps the bare value in a small request so that it is read by the same rules as a complete
  // one.
  return IpcTrackFromJson(json{{"track", track}});
}

const json& MemberOrNull(const json& request, const char* key) {
  // One shared null serves every missing key, which lets the function return a reference without a
  // copy. A found member is a reference into the request and lives no longer than the request
  // does.
  static const json kNull;
  if (!request.is_object()) return kNull;
  const auto it = request.find(key);
  return it == request.end() ? kNull : *it;
}

void Changed(GradeTargets& t, int track) {
  // Changes to B do not raise the flag. The pointer may be null, in which case a change to A is
  // not signalled either.
  if (track == 0 && t.set_externally) t.set_externally->exchange(true);
}

json Refusal(const char* command, const std::string& reason) {
  return json{{"cmd", command}, {"reason", reason}, {"status", "error"}};
}

json CurvePoints(const ToneCurve& c) {
  json arr = json::array();
  // The count is bounded before it is used as an index: a count of 20 would write 16 points, a
  // negative one an empty array.
  const int n = std::clamp<int>(c.count, 0, 16);
  for (int i = 0; i < n; ++i) arr.push_back(json::array({c.points[i].x, c.points[i].y}));
  return arr;
}

// Minus zero compares equal to zero, so it is replaced by plain 0 and does not show up as "-0.0"
// in a reply.
float NoNegativeZero(float v) { return v == 0.0f ? 0.0f : v; }

}  // namespace

std::string ExposureGammaIpcReply(const std::string& command, const json& request, GradeTargets& t) {
  // An empty text means no reply from here. The registered handler then returns without answering,
  // and the request gets the missing-field reply.
  if (!request.is_object() || !request.contains("value")) return "";
  const bool gamma = command == "set-gamma";
  const char* name = gamma ? "set-gamma" : "set-exposure";
  const int track = IpcTrackFromJson(request);
  // The line is put together by hand, which works without escaping because name is one of two
  // literals and never text from the request.
  if (track < 0) return std::string("{\"status\":\"error\",\"cmd\":\"") + name + "\",\"reason\":\"" + kUnknownTrack + "\"}";
  // Booleans count as 1 and 0; a type that is not a number throws here.
  const json& v = request.at("value");
  // A text or null throws during the conversion, before the grade is touched, so the old value
  // stays.
  const float value = v.is_boolean() ? (v.get<bool>() ? 1.0f : 0.0f) : static_cast<float>(v.get<double>());
  GradingParams& g = *t.grade[track];
  (gamma ? g.gamma : g.exposure) = value;
  Changed(t, track);
  return std::string("{\"status\":\"ok\",\"cmd\":\"") + name + "\"}";
}

bool ParseWbOffsetRequest(const std::string& command, const json& request, IpcWbOffsetRequest& out,
                          std::string& error) {
  // Filled locally and copied to out at the very end, so a failed parse leaves the caller's struct
  // unchanged.
  IpcWbOffsetRequest r;
  r.track = IpcTrackFromJson(request);
  if (r.track < 0) {
    error = kUnknownTrack;
    return false;
  }
  auto finite_number = [](const json& v, float& into) {
    // Booleans are not numbers here, unlike in the exposure and gamma command.
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Clamping alone would let NaN through, since its comparisons are false.
    if (!std::isfinite(d)) return false;
    // Values outside the range are pulled in, not refused: 1.7 is stored as 1 and -3 as -1.
    into = static_cast<float>(std::clamp(d, -1.0, 1.0));
    return true;
  };
  if (command == "set-offset") {
    const json& v = MemberOrNull(request, "value");
    bool good = v.is_array() && v.size() == 3;
    // Stops at the first bad element. Offsets read before it sit in the local struct, which is
    // then dropped.
    for (int i = 0; good && i < 3; ++i) good = finite_number(v[size_t(i)], r.offset[i]);
    if (!good) {
      error = "value must be [r, g, b], three numbers";
      return false;
    }
    r.has_offset = true;
  } else {
    for (const char* key : {"temp", "tint"}) {
      // An absent key is skipped, but one present with null goes on and is refused as not a
      // number.
      if (!request.is_object() || !request.contains(key)) continue;
      // The second letter tells the two keys apart: "temp" has an e, "tint" an i.
      const bool temp = key[1] == 'e';
      if (!finite_number(request.at(key), temp ? r.temp : r.tint)) {
        error = std::string(key) + " must be a number";
        return false;
      }
      (temp ? r.has_temp : r.has_tint) = true;
    }
    if (!r.has_temp && !r.has_tint) {
      error = "give temp, tint or both (numbers, -1 to 1)";
      return false;
    }
  }
  out = r;
  return true;
}

std::string IpcWbOffsetReply(const std::string& command, int track, const GradingParams& g) {
  // Reports the complete offset, temp and tint, including those the request did not touch. They
  // are floats widened to double, so a stored 0.1 is written as 0.10000000149011612.
  json reply = {{"cmd", command},
                {"offset", json::array({g.offset[0], g.offset[1], g.offset[2]})},
                {"status", "ok"},
                {"temp", g.white_balance_temp},
                {"tint", g.white_balance_tint},
                {"track", TrackName(track)}};
  return reply.dump();
}

std::string WbOffsetIpcReply(const std::string& command, const json& request, GradeTargets& t) {
  IpcWbOffsetRequest r;
  std::string error;
  if (!ParseWbOffsetRequest(command, request, r, error)) return IpcErrorReply(command, error);
  GradingParams& g = *t.grade[r.track];
  // The has flags keep unsent values alone: a request with temp only leaves tint and the offset as
  // they were.
  if (r.has_temp) g.white_balance_temp = r.temp;
  if (r.has_tint) g.white_balance_tint = r.tint;
  if (r.has_offset) std::copy(r.offset, r.offset + 3, g.offset);
  Changed(t, r.track);
  return IpcWbOffsetReply(command, r.track, g);
}

json SetStageIpcReply(const json& track_value, const json& stage, const json& on, GradeTargets& t) {
  const int track = TrackOfMember(track_value);
  if (track < 0) return Refusal("set-stage", kUnknownTrack);
  // Stays at -1 until a stage key matches, so a missing, non-text or unknown stage ends in the
  // same refusal.
  int bit = -1;
  if (stage.is_string()) {
    const std::string name = stage.get<std::string>();
    for (int i = 0; i < kColorStageCount; ++i)
      if (name == GradeStageKey(i)) bit = i;
  }
  if (bit < 0) {
    std::string list;
    for (int i = 0; i < kColorStageCount; ++i) list += std::string(i ? ", " : "") + GradeStageKey(i);
    return Refusal("set-stage", "'stage' must be one of " + list);
  }
  if (!on.is_boolean()) return Refusal("set-stage", "'on' must be true or false");
  GradingParams& g = *t.grade[track];
  // A set bit means the stage is off. For stage 2, false ors in 4 and true clears that bit; the
  // other stages keep theirs, and repeating a request changes nothing.
  if (on.get<bool>())
    g.stages_off &= ~(1u << bit);
  else
    g.stages_off |= 1u << bit;
  Changed(t, track);
  return json{{"cmd", "set-stage"}, {"stages_off", GradeStagesOffToJson(g.stages_off)}, {"status", "ok"},
              {"track", TrackName(track)}};
}

SetCurveRequest ParseSetCurveRequest(const json& request) {
  SetCurveRequest r;
  r.curve = IdentityToneCurve();
  // Returns a copy of the request with ok false, so the fields read so far travel along with the
  // error; callers have to test ok first.
  auto fail = [&r](const char* text) {
    r.ok = false;
    r.error = text;
    return r;
  };
  r.track = TrackOfMember(MemberOrNull(request, "track"));
  if (r.track < 0) return fail(kUnknownTrack);
  const json& channel = MemberOrNull(request, "channel");
  const std::string name = channel.is_string() ? channel.get<std::string>() : std::string();
  // Index 0 is the curve named master or rgb, and 1 to 3 are red, green and blue. Mixed spellings
  // such as "Rgb" are refused.
  if (name == "master" || name == "rgb" || name == "RGB")
    r.channel = 0;
  else if (name == "r" || name == "R")
    r.channel = 1;
  else if (name == "g" || name == "G")
    r.channel = 2;
  else if (name == "b" || name == "B")
    r.channel = 3;
  else
    return fail("'channel' must be master, r, g or b");
  const json& reset = MemberOrNull(request, "reset");
  if (!reset.is_null() && !reset.is_boolean()) return fail("'reset' must be true or false");
  // A "reset" of false is the same as none, so points are still required then.
  r.reset = reset.is_boolean() && reset.get<bool>();
  const json& points = MemberOrNull(request, "points");
  if (r.reset) {
    // A null "points" counts as absent and may stand beside a reset.
    if (!points.is_null()) return fail("give 'points' or 'reset', not both");
  } else {
    if (points.is_null()) return fail("'points' ([[x, y], ...], ACEScct 0..1) or 'reset': true is needed");
    if (!ToneCurveFromJson(points, r.curve))
      return fail("'points' must be 2 to 16 [x, y] pairs in 0..1, from x = 0 to x = 1");
  }
  r.ok = true;
  return r;
}

json SetCurveIpcReply(const json& request, GradeTargets& t) {
  const SetCurveRequest r = ParseSetCurveRequest(request);
  if (!r.ok) return Refusal("set-curve", r.error);
  GradingParams& g = *t.grade[r.track];
  // The channel's curve is replaced as a whole, not merged point by point; the other three stay.
  g.curves.curves[r.channel] = r.reset ? IdentityToneCurve() : r.curve;
  Changed(t, r.track);
  json curves = json::object();
  // The reply carries all four curves, so a client can refresh its view without a second request.
  for (int c = 0; c < 4; ++c) curves[CurveChannelKey(c)] = CurvePoints(g.curves.curves[c]);
  return json{{"channel", CurveChannelKey(r.channel)}, {"cmd", "set-curve"}, {"curves", curves},
              {"status", "ok"},  {"track", TrackName(r.track)}};
}

SetHueRangeRequest ParseSetHueRangeRequest(const json& request) {
  SetHueRangeRequest r;
  auto fail = [&r](const std::string& text) {
    r.ok = false;
    r.error = text;
    return r;
  };
  r.track = TrackOfMember(MemberOrNull(request, "track"));
  if (r.track < 0) return fail(kUnknownTrack);
  const json& range = MemberOrNull(request, "range");
  const std::string name = range.is_string() ? range.get<std::string>() : std::string();
  // The codes are 0 to 5 for the colour ranges, -1 for global and -2 for all; -3 marks a name that
  // matched none of them.
  r.range = -3;
  for (int i = 0; i < 6; ++i)
    if (name == HueRangeKeyName(i)) r.range = i;
  if (name == "global") r.range = -1;
  if (name == "all") r.range = -2;
  if (r.range == -3) return fail("'range' must be reds, yellows, greens, cyans, blues, magentas, global or all");
  const json& reset = MemberOrNull(request, "reset");
  if (!reset.is_null() && !reset.is_boolean()) return fail("'reset' must be true or false");
  r.reset = reset.is_boolean() && reset.get<bool>();
  // The has and value pointers lead into the local request struct, so one loop can check and fill
  // the three members.
  struct Bound {
    const char* key;
    double min, max;
    bool* has;
    float* value;
  };
  const Bound bounds[3] = {{"hue", -180, 180, &r.has_hue, &r.hue},
                           {"saturation", 0, 2, &r.has_saturation, &r.saturation},
                           {"lightness", -1, 1, &r.has_lightness, &r.lightness}};
  for (const Bound& b : bounds) {
    const json& v = MemberOrNull(request, b.key);
    if (v.is_null()) continue;
    // A value that is not a number becomes NaN, and every comparison with NaN is false. The
    // negated test below therefore refuses it, whereas "d < min || d > max" would accept it.
    const double d = v.is_number() ? v.get<double>() : NAN;
    if (!(d >= b.min && d <= b.max)) {
      char text[96];
      // Out-of-range values are refused, not clamped: a hue of 200 gives "'hue' must be a number
      // from -180 to 180".
      std::snprintf(text, sizeof text, "'%s' must be a number from %g to %g", b.key, b.min, b.max);
      return fail(text);
    }
    *b.has = true;
    *b.value = static_cast<float>(d);
  }
  // The order of these checks decides which reason is given when several apply: hue 10 with reset
  // on "all" reports the mix of reset and values, not the wrong range.
  const bool hue_or_sat = r.has_hue || r.has_saturation;
  if (hue_or_sat && r.reset) return fail("give 'reset' or values, not both");
  if (hue_or_sat && r.range == -2) return fail("'all' goes with 'reset' only");
  if (hue_or_sat && r.range == -1)
    return fail("'global' has the lightness only: the global hue and saturation are the grade's own");
  if (r.has_lightness && r.reset) return fail("give 'reset' or values, not both");
  if (!hue_or_sat && !r.has_lightness && !r.reset) return fail("give 'hue', 'saturation' or 'lightness', or 'reset': true");
  if (r.has_lightness && r.range == -2) return fail("'all' goes with 'reset' only");
  r.ok = true;
  return r;
}

json HueRangesStatusJson(const HueRanges& h) {
  json o = json::object();
  for (int i = 0; i < 6; ++i)
    o[HueRangeKeyName(i)] = {{"hue", h.ranges[i].hue},
                             {"lightness", h.ranges[i].lightness},
                             {"saturation", h.ranges[i].saturation}};
  // The global lightness sits beside the six range objects, under a key of its own.
  o["lightness"] = h.lightness;
  return o;
}

json SetHueRangeIpcReply(const json& request, GradeTargets& t) {
  const SetHueRangeRequest r = ParseSetHueRangeRequest(request);
  if (!r.ok) return Refusal("set-hue-range", r.error);
  HueRanges& h = t.grade[r.track]->hue_ranges;
  // Values are limited to their field's range once more and freed of minus zero before they are
  // stored.
  auto store = [](HueRangeField field, float v) {
    return NoNegativeZero(HueRangeDetail::ClampHueRangeValue(field, v));
  };
  // A reset of one range leaves the rest alone, "global" clears the shared lightness, and "all"
  // clears the six ranges and that lightness.
  if (r.reset) {
    if (r.range >= 0) h.ranges[r.range] = HueRange{};
    if (r.range == -2)
      for (HueRange& each : h.ranges) each = HueRange{};
    if (r.range < 0) h.lightness = 0.0f;
  } else if (r.range == -1) {
    h.lightness = store(kHueRangeLightness, r.lightness);
  } else {
    // The index is 0 to 5 here: the parser refuses "all" without a reset, and global was handled
    // above.
    HueRange& one = h.ranges[r.range];
    if (r.has_hue) one.hue = store(kHueRangeHue, r.hue);
    if (r.has_saturation) one.saturation = store(kHueRangeSaturation, r.saturation);
    if (r.has_lightness) one.lightness = store(kHueRangeLightness, r.lightness);
  }
  Changed(t, r.track);
  const char* range_name = r.range >= 0 ? HueRangeKeyName(r.range) : (r.range == -1 ? "global" : "all");
  return json{{"cmd", "set-hue-range"}, {"hue_ranges", HueRangesStatusJson(h)}, {"range", range_name},
              {"status", "ok"},         {"track", TrackName(r.track)}};
}

int ChannelFromName(const std::string& name) {
  // Names are matched with their case, so "red" or "r" gives -1. The short and long forms lead to
  // the same index.
  if (name == "RGBA") return 0;
  if (name == "Red" || name == "R") return 1;
  if (name == "Green" || name == "G") return 2;
  if (name == "Blue" || name == "B") return 3;
  if (name == "Alpha" || name == "A") return 4;
  if (name == "Luminance" || name == "Luma" || name == "L") return 5;
  return -1;
}

json SetChannelIpcReply(const json& request, GradeTargets& t) {
  // A null result tells the handler to send nothing.
  if (!request.is_object() || !request.contains("value")) return json();
  // A value that is not a text throws here, before anything has changed.
  const std::string value = request.at("value").get<std::string>();
  // Without a track the channel goes to both A and B; with one, the other track keeps its own.
  const bool named = request.contains("track");
  const int track = IpcTrackFromJson(request);
  if (named && track < 0)
    return json{{"cmd", "set-channel"}, {"reason", "track must be \"A\" or \"B\""}, {"status", "error"}, {"value", value}};
  // The new state is worked out on copies, because "linked" in the reply describes it before it is
  // stored. With both on Red, a request for G on B gives 1 and 2, so linked is false.
  int a = *t.channel[0], b = *t.channel[1];
  const int channel = ChannelFromName(value);
  if (channel >= 0) {
    if (!named || track == 0) a = channel;
    if (!named || track == 1) b = channel;
  }
  json reply = {{"cmd", "set-channel"}, {"linked", a == b}, {"status", "ok"}, {"value", value}};
  if (named) reply["track"] = TrackName(track);
  (void)reply.dump();  // text that cannot be written throws here, before the change
  *t.channel[0] = a;
  *t.channel[1] = b;
  // The grade's mask repeats the channel index, so the two have to be written together for both
  // tracks.
  t.grade[0]->mask = a;
  t.grade[1]->mask = b;
  return reply;
}

GradeTargets PlayerGradeTargets() {
  // Holds addresses of globals and owns nothing; index 0 is track A throughout, in grade and
  // channel alike.
  GradeTargets t;
  t.grade[0] = &gdata.grade_a;
  t.grade[1] = &gdata.grade_b;
  t.channel[0] = &g_channel_idx;
  t.channel[1] = &g_channel_idx_b;
  t.set_externally = &g_grading_set_externally;
  return t;
}

// Every handler captures its own copy of targets. Those copies share the same pointers, so changes
// made by one command are seen by the others, but the state pointed to must outlive the handlers.
void RegisterGradeCommands(IpcCommandHandlers& handlers, GradeTargets targets) {
  auto text = [](IpcCall& call, const std::string& line) {
    // An empty line is held back so that the request still counts as unanswered.
    if (!line.empty()) call.Reply(line);
  };
  // Replies of these four are written with bad UTF-8 replaced, never refused.
  auto lenient = [](IpcCall& call, const json& reply) {
    call.Reply(reply.dump(-1, ' ', false, json::error_handler_t::replace));
  };
  for (const char* name : {"set-exposure", "set-gamma"})
    handlers.Set(name, [targets, text](IpcCall& call) mutable {
      text(call, ExposureGammaIpcReply(call.command(), call.request(), targets));
    });
  for (const char* name : {"set-white-balance", "set-offset"})
    handlers.Set(name, [targets, text](IpcCall& call) mutable {
      text(call, WbOffsetIpcReply(call.command(), call.request(), targets));
    });
  handlers.Set("set-stage", [targets, lenient](IpcCall& call) mutable {
    const json& r = call.request();
    // Missing members are passed on as null: no track then means A, while a missing stage or "on"
    // is refused.
    lenient(call, SetStageIpcReply(MemberOrNull(r, "track"), MemberOrNull(r, "stage"), MemberOrNull(r, "on"), targets));
  });
  handlers.Set("set-curve", [targets, lenient](IpcCall& call) mutable {
    lenient(call, SetCurveIpcReply(IpcKeysOf(call.request(), {"track", "channel", "points", "reset"}), targets));
  });
  handlers.Set("set-hue-range", [targets, lenient](IpcCall& call) mutable {
    lenient(call, SetHueRangeIpcReply(
                      IpcKeysOf(call.request(), {"track", "range", "hue", "saturation", "lightness", "reset"}),
                      targets));
  });
  handlers.Set("set-channel", [targets](IpcCall& call) mutable {
    const json reply = SetChannelIpcReply(call.request(), targets);
    // This reply is written strictly. SetChannelIpcReply has already tried the same dump before
    // changing the channels, so text that cannot be written fails there and not here.
    if (!reply.is_null()) call.Reply(reply);
  });
}
