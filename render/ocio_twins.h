// CPU colour twins of the screen's OCIO view for pictures made off the
// viewer (thumbnails, exports): the base published once per change on the UI
// thread, and a cache of finished twins per input space and context.
#pragma once

#include "color/color_twin.h"
#include "color/ocio_config.h"
#include "color/ocio_display.h"

#include <functional>
#include <memory>
#include <string>

struct OcioTwinBase {
  OcioConfigLogic::OcioConfigPtr handle;
  OcioConfigLogic::OcioConfigSummary summary;
  OcioDisplayLogic::OcioDisplayRequest request;
};

// Called after a publication changed the base: every picture is to be
// graded again (the main program installs the thumbnails' regrade).
extern std::function<void()> g_ocio_twins_changed;

// UI thread, once per frame: publishes a new base when twins turn on or off,
// or the configuration, the view choice or the display LUT changed.
void OcioPublishTwins();

// Any thread.
bool OcioTwinsOn();
std::shared_ptr<const OcioTwinBase> OcioCurrentTwinBase();
// The twin of an input space and context under `base`; null keeps the
// built-in colours. Cached (a null twin too) while `base` is the published one.
std::shared_ptr<const ColorTwin> OcioTwinOf(const std::shared_ptr<const OcioTwinBase>& base,
                                            const std::string& input_space,
                                            const OcioDisplayLogic::OcioContextVars& context);

// For tests: twins off, nothing remembered.
void OcioResetTwinsForTests();
