// How many frames of each clip the RAM cache holds, for the residency figures
// of the playlist rows: PrefetchBudget::RowsResidentFrames, kept with the
// prefetch rows.
#pragma once

#include "media/prefetch_budget.h"
