// The "scopes" block of the automation status reply and the pieces of it that
// the "scopes" command reuses: the settings and the capture, what the scopes
// view drew last, and the scope readouts. UI thread; changes nothing.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/prefs/scopes_prefs.h"
#include "render/scope_capture.h"
#include "render/scopes_view.h"

struct StatusBlockBuilders;

nlohmann::json ScopesStatusJson(const ScopesPrefs& prefs, const ScopeCaptureStatus& capture,
                                std::uint64_t results_taken);
// Adds "probe" and "probe_host" (and with `detailed` "readout") to `out`;
// `frame` is the interface frame counter.
void ScopeReadoutToJson(nlohmann::json& out, bool detailed, std::int32_t frame);
// The whole block, at interface frame `frame`.
nlohmann::json ScopesStatusBlock(std::int32_t frame);

void RegisterScopesStatusBlock(StatusBlockBuilders& builders);
