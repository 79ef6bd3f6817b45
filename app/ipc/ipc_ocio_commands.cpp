/*
 * Answers the two colour commands by checking the request, changing the shared colour state and
 * returning the reply text. A view request is resolved against the active OCIO configuration and
 * then picked; a colour space name is tried as "Auto", as a legacy built-in name, as a space of
 * the configuration and last as a built-in input name. Refusals return before the grade or the
 * view is touched.
 */
#include "app/ipc/ipc_ocio_commands.h"

#include <utility>

#include "color/builtin_spaces.h"
#include "color/ocio_config.h"
#include "color/ocio_view.h"
#include "color/space_names.h"
#include "render/grading_shader.h"
#include "render/input_space_screen.h"
#include "render/shown_space.h"

namespace {

// The replace handler puts a substitute character in place of invalid UTF-8, where the default one
// would make dump throw.
std::string ColorSpaceRefusal(const std::string& reason) {
  nlohmann::ordered_json j;
  j["status"] = "error";
  j["cmd"] = "set-colorspace";
  j["reason"] = reason;
  j["error"] = "unknown color space";
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Names must match exactly, including case. Several names may share an index: "Linear" and
// "ACEScg" both give 0.
int IpcLegacyInputSpaceIndex(const std::string& name) {
  static const std::pair<const char*, int> kNames[] = {
      {"Linear", 0},   {"ACEScg", 0},   {"sRGB", 1},       {"ACES2065-1", 2}, {"AP0", 2},   {"AdobeRGB", 3},
      {"ProPhoto", 4}, {"Rec709", 5},   {"LinearsRGB", 5}, {"LogC3", 6},      {"LogC4", 7},
  };
  for (const auto& [n, index] : kNames)
    if (name == n) return index;
  return -1;
}

std::string SetOcioViewIpcReply(const nlohmann::json& request) {
  using namespace OcioDisplayLogic;
  // A null summary stands for no active configuration, and the current choice is then empty.
  const OcioConfigLogic::OcioConfigSummary* summary = g_ocio.active ? &g_ocio.summary : nullptr;
  // The command starts from the seat's own wanted view as the configuration
  // resolves it, never from a pilot's.
  const OcioViewChoice current = summary ? ResolveOcioView(*summary, g_ocio_view_wanted) : OcioViewChoice{};
  OcioViewChoice out;
  std::string reply = SetOcioViewReply(summary, current, request, out);
  // An empty display in the result marks a request that picked nothing, so its reply goes out with
  // the view unchanged.
  if (out.display.empty()) return reply;
  PickOcioView(out, false);
  if (g_ocio_following && g_ocio_driver_wire == ColorSpaceNames::WireNames::SameConfig) {
    // Parsing without exceptions gives a discarded value on bad text, which is no object, so the
    // reply then stays as it was.
    nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    if (j.is_object()) {
      j["note"] = "the session's pilot decides the view while this seat follows";
      reply = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  return reply;
}

std::string SetColorSpaceIpcReply(const nlohmann::json& request) {
  if (!request.is_object() || !request.contains("value")) return std::string();
  const nlohmann::json& v = request["value"];
  if (!v.is_string()) return ColorSpaceRefusal("value must be a color space name (a string)");
  const std::string name = v.get<std::string>();
  const std::string problem = ColorSpaceNames::SpaceNameProblem(name);
  if (!problem.empty()) return ColorSpaceRefusal("value " + problem);
  if (name == "Auto") {
    ReturnInputSpaceToTheFile();
    return ColorSpaceNames::SetColorSpaceOkReply("", 0);
  }
  // Legacy names win over the configuration: "ACEScg" selects built-in 0 even if the configuration
  // has a space of that name.
  int builtin = IpcLegacyInputSpaceIndex(name);
  if (builtin < 0 && g_ocio.active) {
    const int space = ColorSpaceNames::OcioSpaceIndex(g_ocio.summary, name);
    if (space >= 0) {
      PickConfigSpaceForTrack(0, space, false);
      return ColorSpaceNames::SetColorSpaceOkReply(g_ocio.summary.colorSpaces[size_t(space)], gdata.grade_a.input_space);
    }
    builtin = ColorSpaceIndexFromName(name, InputSpaceNames());
  }
  if (builtin < 0)
    return ColorSpaceRefusal(g_ocio.active
                                 ? "unknown color space: neither a built-in input space nor a color space of the OCIO "
                                   "config in use"
                                 : "unknown color space");
  // The index is set before track 0 is marked as chosen by hand; the reply carries an empty
  // configuration space and 0 for a built-in.
  gdata.grade_a.input_space = builtin;
  MarkInputSpaceChosen(0);
  return ColorSpaceNames::SetColorSpaceOkReply("", 0);
}

void RegisterOcioCommands(IpcCommandHandlers& h) {
  h.Set("set-ocio-view", [](IpcCall& c) { c.Reply(SetOcioViewIpcReply(c.request())); });
  h.Set("set-colorspace", [](IpcCall& c) {
    // A request without "value" gives an empty text, and then no reply is sent.
    const std::string reply = SetColorSpaceIpcReply(c.request());
    if (!reply.empty()) c.Reply(reply);
  });
}
