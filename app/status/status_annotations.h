// The "annotations" block of the "status" reply: the drawings on the
// playhead's frame for tracks A and B, the rows and clips they belong to.
// UI thread.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "review/annotation.h"

nlohmann::json AnnotationStatusJson(std::int32_t playhead);
// One drawing's summary: track, version, kind, point count, ends, widths.
nlohmann::json StrokeStatusJson(const AnnotationStroke& s);
