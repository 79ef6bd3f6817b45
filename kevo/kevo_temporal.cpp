/*
 * Builds a prediction of the current frame out of the previous frame's pixels. With depth and a
 * world-to-camera matrix for both frames, each current pixel is lifted to world space, projected
 * into the previous camera and sampled there if the depths agree. Without them the previous pixels
 * are copied unchanged. The mask records which pixels got a prediction, and kevoPredictedFraction
 * turns it into a share from 0 to 1.
 */
#include "kevo/kevo_temporal.h"

#include <cmath>
#include <cstring>

#include "kevo/kevo_half.h"
#include "kevo/kevo_pool.h"

namespace kevo {

namespace {

struct Lens {
    float A, B, F, ox, oy;
};

// Fallbacks run in order: a missing horizontal aperture becomes 1, then a missing vertical
// aperture or focal length takes the horizontal value, so the later divisions have a positive
// divisor.
Lens lensOf(const KevoSceneCamera& c) {
    Lens l;
    l.A = c.aperture[0] > 0 ? c.aperture[0] : 1.f;
    l.B = c.aperture[1] > 0 ? c.aperture[1] : l.A;
    l.F = c.focal > 0 ? c.focal : l.A;
    l.ox = c.filmOffset[0];
    l.oy = c.filmOffset[1];
    return l;
}

float sampleAt(const uint8_t* p, size_t index, bool half) {
    if (half) {
        uint16_t h;
        std::memcpy(&h, p + index * 2, 2);
        return halfToFloat(h);
    }
    float f;
    std::memcpy(&f, p + index * 4, 4);
    return f;
}

}  // namespace

// False means either a plain copy or rejected input; an empty `out` tells the second case. Buffer
// lengths are not passed in, so the caller must supply width * height * channels samples and width
// * height depths.
bool kevoPredictFrame(const KevoTemporalRef& ref, std::vector<uint8_t>& out, std::vector<uint8_t>* mask) {
    out.clear();
    const uint32_t W = ref.width, H = ref.height, c = ref.channels;
    if (!ref.previousPixels || W == 0 || H == 0 || (ref.dataType != Half && ref.dataType != Float) || c < 1 ||
        c > 4) {
        if (mask) mask->clear();
        return false;
    }
    const bool half = ref.dataType == Half;
    const size_t es = half ? 2 : 4;
    const size_t len = size_t(W) * H * c * es;
    if (ref.previousDepth && ref.currentDepth && ref.previousCamera && ref.currentCamera &&
        ref.previousCamera->hasWorldToCamera && ref.currentCamera->hasWorldToCamera) {
        // Zero pixels with a zero mask are the result for every pixel the loop below skips.
        out.assign(len, 0);
        if (mask) mask->assign(size_t(W) * H, 0);
        const float t = ref.tolerance > 0.0001f ? ref.tolerance : 0.0001f;  // NaN falls here too
        const auto& a = ref.currentCamera->worldToCamera;
        const auto& b = ref.previousCamera->worldToCamera;
        const Lens cur = lensOf(*ref.currentCamera), prev = lensOf(*ref.previousCamera);
        uint8_t* o = out.data();
        uint8_t* m = mask ? mask->data() : nullptr;
        // Rows can run in parallel because each one writes its own pixels and mask bytes and reads
        // shared input.
        kevoParallelFor(H, [&](uint64_t yy) {
            const uint32_t y = uint32_t(yy);
            for (uint32_t x = 0; x < W; ++x) {
                const size_t p = size_t(y) * W + x;
                const float d = ref.currentDepth[p];
                if (!(d > 0.f) || !std::isfinite(d)) continue;
                // Pixel centres map to -0.5..0.5 with v pointing up: for W = 4, x = 0 gives 0.5 /
                // 4 - 0.5 = -0.375.
                const float u = (float(x) + 0.5f) / float(W) - 0.5f;
                const float v = 0.5f - (float(y) + 0.5f) / float(H);
                // Undoes the current camera: the translation is subtracted here, then the
                // transposed rotation is applied below. That equals the inverse only if the matrix
                // has no scale or shear. The camera looks along -Z, hence -d.
                const float X = ((u * cur.A) / cur.F - cur.ox / cur.F) * d - a[12];
                const float Y = ((v * cur.B) / cur.F - cur.oy / cur.F) * d - a[13];
                const float Z = -d - a[14];
                const float wx = a[0] * X + a[1] * Y + a[2] * Z;
                const float wy = a[4] * X + a[5] * Y + a[6] * Z;
                const float wz = a[8] * X + a[9] * Y + a[10] * Z;
                const float zc = b[2] * wx + b[6] * wy + b[10] * wz + b[14];
                // Points behind the camera or almost in its plane are dropped before the division
                // by zc; a NaN fails the test too.
                if (!(zc < -0.000001f)) continue;
                const float xc = b[0] * wx + b[4] * wy + b[8] * wz + b[12];
                const float px = ((-xc / zc + prev.ox / prev.F) * prev.F / prev.A + 0.5f) * float(W) - 0.5f;
                if (!(px >= 0.f)) continue;
                const float yc = b[1] * wx + b[5] * wy + b[9] * wz + b[13];
                const float py = (0.5f - (prev.oy / prev.F + (-yc / zc)) * prev.F / prev.B) * float(H) - 0.5f;
                if (!(py >= 0.f)) continue;
                // With both limits checked, the rounded and floored positions below stay inside
                // the image.
                if (!(px <= float(W - 1)) || !(py <= float(H - 1))) continue;
                const float q = ref.previousDepth[size_t(std::round(py)) * W + size_t(std::round(px))];
                if (!(q > 0.f)) continue;
                // Rejects hidden surfaces by relative depth. With t = 0.02 and zc = -10, q = 10.1
                // passes (0.1 against 0.202) and q = 11 fails (1 against 0.22).
                if (std::fabs(zc + q) > t * std::fmax(-zc, q)) continue;
                const uint32_t x0 = uint32_t(std::floor(px)), y0 = uint32_t(std::floor(py));
                // On the last column or row the second tap would fall outside; it is clamped, and
                // its weight is 0 there.
                const uint32_t x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
                const float fx = px - float(x0), fy = py - float(y0);
                const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                for (uint32_t k = 0; k < c; ++k) {
                    float s = sampleAt(ref.previousPixels, (size_t(y0) * W + x0) * c + k, half) * w00;
                    s += sampleAt(ref.previousPixels, (size_t(y0) * W + x1) * c + k, half) * w10;
                    s += sampleAt(ref.previousPixels, (size_t(y1) * W + x0) * c + k, half) * w01;
                    s += sampleAt(ref.previousPixels, (size_t(y1) * W + x1) * c + k, half) * w11;
                    if (!std::isfinite(s)) s = 0.f;
                    if (half) {
                        const uint16_t h = floatToHalf(s);
                        std::memcpy(o + (p * c + k) * 2, &h, 2);
                    } else {
                        std::memcpy(o + (p * c + k) * 4, &s, 4);
                    }
                }
                if (m) m[p] = 1;
            }
        });
        return true;
    }
    out.assign(ref.previousPixels, ref.previousPixels + len);
    if (mask) mask->assign(size_t(W) * H, 1);
    return false;
}

// An empty mask gives 0 instead of dividing by zero.
float kevoPredictedFraction(const std::vector<uint8_t>& mask) {
    if (mask.empty()) return 0.f;
    size_t n = 0;
    for (uint8_t v : mask) n += v != 0;
    return float(n) / float(mask.size());
}

}  // namespace kevo
