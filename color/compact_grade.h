// The one-line "key=value,..." grade of export jobs, recipes and the command
// line. Read only.
#pragma once

#include "color/grading_params.h"

#include <string>
#include <vector>

// Applies the entries on top of `grade`; returns the entries not applied:
// entries without "=", unknown keys, and keys whose value was refused (a
// scalar that is not a number, a bad stage list or curve).
std::vector<std::string> ApplyCcString(const std::string& text, GradingParams& grade);

bool ToneCurveFromCompact(const std::string& text, ToneCurve& out);
