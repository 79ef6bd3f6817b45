// The OCIO display, view and look shown: the seat's own choice, the pilot's
// while following, their resolution against the loaded configuration, the
// reason OCIO is off, and the "set-ocio-view" command's replies.
#pragma once

#include "color/ocio_config.h"
#include "color/ocio_display.h"
#include "color/space_names.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace OcioDisplayLogic {

enum class OcioOff : int { None = 0, NoDisplayView, PilotBuiltIn, PilotOtherConfig, ViewBuildFailed };
const char* OcioOffSentence(OcioOff off);

std::string OcioViewLabel(const OcioViewChoice& c);
// Resolution of a source choice against a summary (step 3 of the shown view).
OcioViewChoice ResolveOcioView(const OcioConfigLogic::OcioConfigSummary& summary, const OcioViewChoice& source);
std::string SetOcioViewReply(const OcioConfigLogic::OcioConfigSummary* summary, const OcioViewChoice& current,
                             const nlohmann::json& request, OcioViewChoice& out);
std::string SetOcioViewErrorReply(const std::string& reason);

}  // namespace OcioDisplayLogic

extern OcioDisplayLogic::OcioViewChoice g_ocio_view_wanted;
extern OcioDisplayLogic::OcioViewChoice g_ocio_driver_view;
extern bool g_ocio_following;
extern ColorSpaceNames::WireNames g_ocio_driver_wire;
extern uint64_t g_ocio_view_generation;
extern uint64_t g_ocio_display_generation;
extern OcioDisplayLogic::OcioOff g_ocio_off;
extern std::string g_ocio_off_error;

// Hooks to the rest of the player; each may be left empty.
struct OcioViewEnv {
  std::function<void()> save_session_config;
  std::function<void(const std::string&)> media_notice;
  std::function<void()> request_redraw;
};
extern OcioViewEnv g_ocio_view_env;

const OcioDisplayLogic::OcioViewChoice& OcioShownView();
void PickOcioView(const OcioDisplayLogic::OcioViewChoice& choice, bool save);
void OcioNoteOff(OcioDisplayLogic::OcioOff off, const std::string& error);

// The "ocio_view" member of the session configuration: null while the wanted
// display is empty; read back through the name checks.
nlohmann::json OcioViewPreferenceToJson(const OcioDisplayLogic::OcioViewChoice& wanted);
void ReadOcioViewPreference(const nlohmann::json& session_config);

// The one-line OCIO state of the colour panel and the menu, rebuilt when the
// config, display or view generation moves.
const std::string& OcioPanelLineCached();
const std::string& OcioViewLineCached();
