// The interface scale: the value every interface size is multiplied by, its
// saved form in the session configuration, the first-launch guess from the
// desktop, and the steps the automation and the Preferences offer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/system_info.h"

// g_dpi_scale (1 until start-up sets it) lives with the interface level.
#include "ui/shell/interface_level.h"

// 100, 125, 150, 200 and their text "100, 125, 150 or 200".
const std::vector<int>& UiScaleSteps();
std::string UiScaleStepsText();

// The first "dpi_scale" (with its quotes) in the session configuration's
// text, read as a number after the next ':'; 0 when missing or outside
// 0.5 to 4. The text is not parsed as JSON.
float SavedUiScaleFromText(std::string_view session_config_text);
// The same read from "session_config.json" of the profile folder.
float LoadSavedUiScale();

// What the first-launch guess looks at.
struct FirstLaunchScaleInputs {
  float gdk_scale = 0;       // GDK_SCALE
  int monitor_w = 0;         // primary monitor's video mode
  int monitor_h = 0;
  float gnome_scale = 0;     // from Mutter's display configuration, 0 when none
  float content_scale = 1;   // larger of the window's two content scales
  float text_scaling = 0;    // GNOME's text-scaling-factor
  float xft_dpi = 0;         // Xft.dpi of the X resources
};
float DecideFirstLaunchUiScale(const FirstLaunchScaleInputs& in);

// G from the Mutter answer (linux_display::ParseMutterPrimary) and X's monitor size (0 when it does not apply);
// `log` gets the "[Display] GNOME's scale ..." line when it does.
float GnomeScaleFrom(const linux_display::MutterPrimary& m, int x_w, int x_h, std::string* log);

// The "Xft.dpi" value of `xrdb -query` output, 0 when none.
float XftDpiFromXrdb(const std::string& output);
// The first line of a command's output as a number, 0 when none.
float LeadingNumber(const std::string& output);

// Reads the desktop inputs other than the window's (GDK_SCALE, GNOME,
// text scaling, Xft.dpi) by running the desktop tools with fixed argument
// vectors. Blocks; the player calls it from a worker at start-up.
void ReadDesktopScaleInputs(FirstLaunchScaleInputs& in, std::string* log);
