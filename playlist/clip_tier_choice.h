// The interface's choice of a proxy tier for the clip on screen: the default
// tier, the current row's own tier, and a fresh request of the frames shown.
#pragma once

#include <cstdint>
#include <functional>

struct ClipTierTargets {
  // The main loop's last uploaded frames of tracks A and B (-1 makes it
  // request and upload them again); either may be absent.
  std::int32_t* last_uploaded_a = nullptr;
  std::int32_t* last_uploaded_b = nullptr;
  // Writes the session configuration (may be empty).
  std::function<void()> save_session;
};

void ApplyClipProxyTier(const ClipTierTargets& targets, std::int32_t index);
