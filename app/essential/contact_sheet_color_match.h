// Matching the look of shots to a master shot from their thumbnails'
// colour statistics. Pure: no window, no playlist.
#pragma once

#include "color/cpu_grade.h"
#include "color/grading_params.h"

struct CsColorMatch {
  GradingParams grade;
  bool matched = false;  // false: the master's grade was copied unchanged
};

// The target's new grade. `master_stats` or `target_stats` may be null (no
// thumbnail measured); copy-only gives the master's grade as it is.
CsColorMatch CsMatchGradeToMaster(const GradingParams& master, const ImageColorStats* master_stats,
                                  const ImageColorStats* target_stats, bool copy_only);
