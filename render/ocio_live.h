// Once per frame: which OCIO program the viewer draws with. Builds the live
// display request, asks the cache for it and for the neighbouring rows while
// idle, hands a ready program to the viewer and says why OCIO is off.
#pragma once

#include "color/ocio_display.h"

#include <functional>
#include <string>

// What the step needs of the playlist and the main loop this frame.
struct OcioLiveInputs {
  int32_t current_row = -1;
  int32_t row_count = 0;
  uint64_t rows_generation = 0;
  bool playing = false;
  std::string track_a_space;  // ShownSpaceName(0)
  std::string track_b_space;  // ShownSpaceName(1)
  std::string track_b_path;
  std::string lut_path;  // the display LUT when on and loaded
  std::function<std::string(int32_t row)> row_input_space;  // the row's OCIO input
  std::function<OcioDisplayLogic::OcioContextVars(int32_t row, std::string* problem)> row_context;
  std::function<int32_t(const std::string& path)> row_of_path;  // -1 when none
};

extern int32_t g_ocio_prefetch_idx;
extern OcioDisplayLogic::OcioDisplayRequest g_ocio_prefetch_base;

// The bridge of the configuration in use, recomputed when its generation moves.
const OcioDisplayLogic::OcioBridge& OcioShownBridge();
// The request of the screen as it stands, without track data.
OcioDisplayLogic::OcioDisplayRequest OcioBaseRequest();

void OcioRefreshLive(const OcioLiveInputs& in);
// For tests: forget the remembered inputs.
void OcioResetLiveForTests();

// The per-frame colour step of the main loop: OCIO viewer programs, then the
// landing of finished configuration loads.
void PollOcioConfigLoad(const OcioLiveInputs& in);
