/*
 * Turns the metadata strings of a source picture into camera values, trying several spellings of
 * each key. KvfxParseFloats breaks a text into numbers, FirstOf picks the key that supplies it,
 * and KvfxSceneCameraFromMetadata copies the values that pass their checks into the caller's
 * struct. A field whose text is absent or rejected keeps the value it came in with.
 */
#include "kevo/player/kvfx_camera.h"

#include <cstdlib>
#include <initializer_list>
#include <sstream>

// Brackets, commas and semicolons count as spaces, so "(0.5, 1)" gives 0.5 and 1. A piece that is
// not wholly a number, such as "35mm", fails the text and leaves the numbers before it in out.
// Success means at least one value, which is why callers read v[0] without a size check.
bool KvfxParseFloats(const std::string& text, std::vector<float>& out) {
    out.clear();
    std::string t = text;
    for (char& c : t)
        if (c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']') c = ' ';
    std::istringstream in(t);
    std::string piece;
    while (in >> piece) {
        char* end = nullptr;
        const double v = std::strtod(piece.c_str(), &end);
        if (end == piece.c_str() || *end != 0) return false;
        out.push_back(float(v));
    }
    return !out.empty();
}

namespace {
// The first key present with a non-empty value; parsing it is the caller's business.
const std::string* FirstOf(const std::map<std::string, std::string>& m, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        auto it = m.find(k);
        if (it != m.end() && !it->second.empty()) return &it->second;
    }
    return nullptr;
}
}  // namespace

// True means that a matrix, a focal length or an aperture was taken. The other fields may be
// filled as well, but do not count, and neither does the screenWindowWidth fallback.
bool KvfxSceneCameraFromMetadata(const std::map<std::string, std::string>& m, kevo::KevoSceneCamera& cam) {
    std::vector<float> v;
    bool found = false;
    if (auto s = FirstOf(m, {"worldToCamera", "camera.worldToCamera", "cameraTransform", "camera.transform"}))
        if (KvfxParseFloats(*s, v) && v.size() == 16) {
            for (int i = 0; i < 16; ++i) cam.worldToCamera[size_t(i)] = v[size_t(i)];
            cam.hasWorldToCamera = true;
            found = true;
        }
    if (auto s = FirstOf(m, {"focal", "focalLength", "camera.focalLength", "cameraFocalLength", "FocalLength"}))
        if (KvfxParseFloats(*s, v) && v[0] > 0) {
            cam.focal = v[0];
            found = true;
        }
    if (auto s = FirstOf(m, {"aperture", "cameraAperture", "camera.aperture", "horizontalAperture", "filmBackWidth"}))
        if (KvfxParseFloats(*s, v) && v[0] > 0) {
            cam.aperture = {v[0], v.size() > 1 ? v[1] : 0.f};
            found = true;
        }
    if (!(cam.aperture[0] > 0))
        if (auto s = FirstOf(m, {"screenWindowWidth"}))
            if (KvfxParseFloats(*s, v) && v[0] > 0) cam.aperture[0] = v[0];
    if (auto s = FirstOf(m, {"filmOffset", "screenWindowCenter"}))
        if (KvfxParseFloats(*s, v) && v.size() >= 2) cam.filmOffset = {v[0], v[1]};
    // A positive second number is a divisor: "28, 10" gives 2.8.
    if (auto s = FirstOf(m, {"FNumber", "fnumber", "camera.fstop", "aperture.fstop"}))
        if (KvfxParseFloats(*s, v) && v[0] > 0) cam.fNumber = (v.size() > 1 && v[1] > 0) ? v[0] / v[1] : v[0];
    if (auto s = FirstOf(m, {"focus_distance", "focusDistance", "camera.focusDistance"}))
        if (KvfxParseFloats(*s, v)) cam.focusDistance = v[0];
    {
        const std::string* n = FirstOf(m, {"cameraNear", "clipNear", "camera.near", "near"});
        const std::string* f = FirstOf(m, {"cameraFar", "clipFar", "camera.far", "far"});
        std::vector<float> a, b;
        // Near and far are stored as a pair, so one without the other changes nothing.
        if (n && f && KvfxParseFloats(*n, a) && KvfxParseFloats(*f, b)) cam.nearFar = {a[0], b[0]};
    }
    if (auto s = FirstOf(m, {"PixelAspectRatio"}))
        if (KvfxParseFloats(*s, v) && v[0] > 0) cam.pixelAspect = v[0];
    if (auto s = FirstOf(m, {"cameraName", "camera.name", "camera"})) cam.cameraName = *s;
    return found;
}
