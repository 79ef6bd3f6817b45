/*
 * Extends the colour configuration's status with the view in use, whether the viewer draws through
 * it, and the reason when it is off.
 */
#include "app/status/status_ocio.h"

#include "color/ocio_status.h"
#include "color/ocio_view.h"
#include "render/grading_shader.h"

nlohmann::json OcioStatusWithDisplay() {
  using OcioDisplayLogic::OcioOff;
  nlohmann::json j = OcioConfigLogic::OcioStatusJson(g_ocio);
  const OcioDisplayLogic::OcioViewChoice view = OcioShownView();
  j["display"] = view.display;
  j["view"] = view.view;
  j["look"] = view.look;
  // Needs an active configuration, no off reason and a shader program, so a missing program gives
  // false here while "off" stays empty.
  j["drawing"] = g_ocio.active && g_ocio_off == OcioOff::None && gdata.ocio_program != nullptr;
  // None and values without a case leave the word empty, which empties off_reason too.
  const char* word = "";
  switch (g_ocio_off) {
    case OcioOff::NoDisplayView: word = "no_view"; break;
    case OcioOff::PilotBuiltIn: word = "driver_built_in"; break;
    case OcioOff::PilotOtherConfig: word = "driver_other_config"; break;
    case OcioOff::ViewBuildFailed: word = "failed"; break;
    default: break;
  }
  j["off"] = word;
  j["off_reason"] = *word ? OcioDisplayLogic::OcioOffSentence(g_ocio_off) : "";
  j["view_error"] = g_ocio_off_error;
  j["following_driver"] = g_ocio_following && g_ocio_driver_wire == ColorSpaceNames::WireNames::SameConfig;
  return j;
}
