// Noise floor of kvfx frames: the estimator, the sigma-to-knee rule and the fade text.
#pragma once

#include <string>

float KvfxEstimateNoise(const float* rgba, int width, int height);
float KvfxKneeForSigma(float sigma);
bool ParseNoiseFloorFade(const std::string& text, float& low, float& high);
std::string NoiseFloorFadeName(float low, float high);
