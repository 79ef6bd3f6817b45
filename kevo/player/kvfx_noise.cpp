/*
 * Measures the noise of an RGBA picture, maps it to a knee and converts the fade range to and from
 * text. The estimate is a median, so edges and detail in a minority of pixels barely move it.
 */
#include "kevo/player/kvfx_noise.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

float KvfxEstimateNoise(const float* rgba, int width, int height) {
    if (!rgba || width < 8 || height < 8) return 0.f;
    auto Y = [&](int x, int y) {
        const float* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return 0.25f * p[0] + 0.5f * p[1] + 0.25f * p[2];
    };
    std::vector<float> s;
    for (int y = 1; y < height - 1; y += 2)
        for (int x = 1; x < width - 1; x += 2) {
            const float c = Y(x, y);
            if (!std::isfinite(c)) continue;
            const float P = (Y(x - 1, y) + Y(x + 1, y) + Y(x, y - 1) + Y(x, y + 1)) / 4.f;
            if (!std::isfinite(P)) continue;
            s.push_back(std::fabs(c - P));
        }
    if (s.size() < 64) return 0.f;
    const size_t k = s.size() / 2;
    // Partial sorting is enough to place the middle element.
    std::nth_element(s.begin(), s.begin() + long(k), s.end());
    // 1.4826 turns a median absolute deviation into a Gaussian sigma; 1.118 is sqrt(1 + 1/4), the
    // spread of a pixel minus the mean of four neighbours.
    return s[k] * 1.4826f / 1.118f;
}

// A sigma of 0.001 gives 0.042; zero, negative and NaN give the lower limit.
float KvfxKneeForSigma(float sigma) { return sigma > 0.f ? std::min(0.5f, std::max(0.002f, 42.f * sigma)) : 0.002f; }

namespace {
bool ReadNumber(const std::string& t, float& out) {
    if (t.empty()) return false;
    std::istringstream in(t);
    in.imbue(std::locale::classic());
    double v;
    in >> std::noskipws >> v;
    // Requiring the end of the text refuses trailing characters, as in "0.5x".
    if (in.fail() || !in.eof() || !std::isfinite(v)) return false;
    out = float(v);
    return std::isfinite(out);
}
}  // namespace

bool ParseNoiseFloorFade(const std::string& text, float& low, float& high) {
    std::string t;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch))) t += char(std::tolower(static_cast<unsigned char>(ch)));
    if (t == "off" || t == "none") {
        low = high = 0.f;
        return true;
    }
    if (t == "default" || t == "on") {
        low = 0.f;
        high = 0.5f;
        return true;
    }
    const size_t comma = t.find(',');
    if (comma == std::string::npos || t.find(',', comma + 1) != std::string::npos) return false;
    float a, b;
    // Both numbers are parsed before either output is written, so a failure leaves low and high
    // untouched.
    if (!ReadNumber(t.substr(0, comma), a) || !ReadNumber(t.substr(comma + 1), b)) return false;
    low = a;
    high = b;
    return true;
}

std::string NoiseFloorFadeName(float low, float high) {
    // The negated test also names a NaN range "off".
    if (!(low < high)) return "off";
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << low << "," << high;
    return o.str();
}
