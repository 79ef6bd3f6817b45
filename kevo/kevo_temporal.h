// Prediction of a frame from the previous one: a copy, or a depth and camera reprojection.
#pragma once

#include <cstdint>
#include <vector>

#include "kevo/kevo_metadata.h"

namespace kevo {

enum KevoTemporalMode : int32_t {
    TemporalCopy = 0,
    TemporalReprojected = 1,
};

struct KevoTemporalRef {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t channels = 0;
    uint16_t dataType = 0;
    const uint8_t* previousPixels = nullptr;
    const float* previousDepth = nullptr;
    const float* currentDepth = nullptr;
    const KevoSceneCamera* previousCamera = nullptr;
    const KevoSceneCamera* currentCamera = nullptr;
    float tolerance = 0.02f;
};

// Fills `out` (and `mask` when given); true when the frame was reprojected.
bool kevoPredictFrame(const KevoTemporalRef& ref, std::vector<uint8_t>& out, std::vector<uint8_t>* mask);
float kevoPredictedFraction(const std::vector<uint8_t>& mask);

}  // namespace kevo
