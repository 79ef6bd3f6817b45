// The blocks of the "status" reply that describe what the RAM cache is being
// filled for: the preload window's rows, and the playlist's RAM fit with its
// banner, its summary, track B's place in it and the per-row list.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "media/preload_window.h"
#include "media/ram_fit.h"
#include "media/ram_fit_banner.h"

// The proxy tier (0 to 3 for 1, 1/2, 1/4, 1/8) nearest a scale; a tie goes
// to the lower tier.
int NearestProxyTier(double scale);

// "preload_window".
nlohmann::json PreloadWindowStatusJson(const MemoryBudget::PreloadPlan& plan, bool precache_whole_playlist);
// The same from the published plan, under its mutex.
nlohmann::json PreloadWindowStatus();

// "ram_fit" and the top-level "playlist" of one fit: the banner as it stands
// now (and whether it shows), then the fit's summary, track B and the rows.
void RamFitStatusInto(nlohmann::json& reply, const MemoryBudget::RamFitBannerText& banner, bool banner_shown,
                      const RamFitSnapshot& fit, std::int32_t track_b_resident);
// The same from the published fit, copied under its mutex.
void RamFitStatusInto(nlohmann::json& reply);
