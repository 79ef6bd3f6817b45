// Landing of CDL file loads: the results of the "vp-cdl" worker are put on
// the rows they were meant for (found again by media path), skipping rows a
// newer change claimed, and reported to the automation client or the user.
// UI thread only.
#pragma once

#include "color/cdl_loader.h"

// Lands one result through g_cdl_rows.
void LandCdlResult(const CdlLoadResult& result);

// Takes every posted result of g_cdl_loader and lands each in order; once
// per frame.
void PollCdlLoads();
