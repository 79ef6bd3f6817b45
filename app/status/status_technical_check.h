// The "technical_check" block of the automation status reply: how far the
// background check of the shot on screen got, and the problem lines the
// viewer's corner notice took from its last result. The loop installs the
// checker's facts through SetTechnicalCheckSource; until then the block is null.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/viewer/technical_check_banner.h"
#include "media/technical_check.h"

struct StatusBlockBuilders;

nlohmann::json TechnicalCheckStatusJson(const TechnicalCheckFacts& facts);

// The checker's side, called on the UI thread when the status is built.
void SetTechnicalCheckSource(std::function<TechnicalCheckFacts()> source);
void RegisterTechnicalCheckStatus(StatusBlockBuilders& builders);
