// Onion skin: the ghosts of the neighbouring frames' drawings over the
// current frame. The settings are kept in the session configuration under
// "onion_skin"; the on/off switch is not kept between runs.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

struct OnionSkinSettings {
  std::int32_t before = 2;  // frames ghosted before the current one, 0 to 10
  std::int32_t after = 2;   // frames ghosted after it, 0 to 10
  float opacity = 0.5f;     // the nearest ghost's; farther ones fade from it
  bool tint = true;         // red before, green after; false keeps the strokes' colours
};

struct OnionGhost {
  std::int32_t offset = 0;  // from the current annotation frame, negative before
  float opacity = 0.0f;
  bool isBefore = false;
};

// {"before", "after", "opacity", "tint"}, all four always.
nlohmann::json OnionSkinToJson(const OnionSkinSettings& settings);
// Lenient: a value that is not an object gives the defaults, and each member
// of the wrong type its own default; counts are cut to whole numbers and
// held to 0 to 10, the opacity to 0 to 1.
OnionSkinSettings OnionSkinFromJson(const nlohmann::json& value);
// The ghosts in drawing order: farthest first, the earlier ghost ahead of
// the later one at equal distance, so the nearest frames end on top.
std::vector<OnionGhost> OnionGhosts(const OnionSkinSettings& settings);

// The player's settings and its switch (off at start).
extern OnionSkinSettings g_onion_skin;
extern bool g_onion_skinning;
