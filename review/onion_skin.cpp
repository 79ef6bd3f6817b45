/*
 * Converts onion-skin settings to and from JSON and turns them into the list of neighbouring
 * frames to draw as ghosts, each with an offset, an opacity and its side. Reading replaces or
 * clamps bad values, and OnionGhosts clamps again, so settings changed without passing through
 * JSON stay in range.
 */
#include "review/onion_skin.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

OnionSkinSettings g_onion_skin;
bool g_onion_skinning = false;

namespace {

// A missing, non-numeric or NaN count gives 2; otherwise 3.9 gives 3, -5 gives 0 and 40 gives 10.
// Clamping comes before the cast, which would be undefined for a huge double.
std::int32_t CountFrom(const json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 2;
  const double v = it->get<double>();
  if (std::isnan(v)) return 2;
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), 0.0, 10.0));
}

float OpacityOf(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

json OnionSkinToJson(const OnionSkinSettings& s) {
  return {{"before", s.before}, {"after", s.after}, {"opacity", static_cast<double>(s.opacity)}, {"tint", s.tint}};
}

OnionSkinSettings OnionSkinFromJson(const json& value) {
  OnionSkinSettings s;
  if (!value.is_object()) return s;
  s.before = CountFrom(value, "before");
  s.after = CountFrom(value, "after");
  const auto op = value.find("opacity");
  if (op != value.end() && op->is_number()) {
    const double v = op->get<double>();
    s.opacity = v > 0.0 ? static_cast<float>(std::min(v, 1.0)) : 0.0f;  // NaN fails v > 0 too
  }
  const auto tint = value.find("tint");
  if (tint != value.end() && tint->is_boolean()) s.tint = tint->get<bool>();
  return s;
}

std::vector<OnionGhost> OnionGhosts(const OnionSkinSettings& s) {
  const std::int32_t b = std::clamp<std::int32_t>(s.before, 0, 10);
  const std::int32_t a = std::clamp<std::int32_t>(s.after, 0, 10);
  const float p = OpacityOf(s.opacity);
  const std::int32_t n = std::max(b, a);
  std::vector<OnionGhost> out;
  if (n == 0) return out;
  // Each step away from the current frame loses p / (that side's count).
  const auto fade = [p](std::int32_t count, std::int32_t d) {
    // With opacity 0.6 and a count of 3, distances 1, 2 and 3 get 0.6, 0.4 and 0.2.
    return p * static_cast<float>(count - d + 1) / static_cast<float>(count);
  };
  if (s.after > 0) {
    // Farthest first, so nearer ghosts come later in the list.
    for (std::int32_t d = n; d >= 1; --d) {
      if (b >= d) out.push_back({-d, fade(b, d), true});
      if (a >= d) out.push_back({d, fade(a, d), false});
    }
  } else if (s.before > 0) {
    for (std::int32_t d = b; d >= 1; --d) out.push_back({-d, fade(b, d), true});
  }
  return out;
}
