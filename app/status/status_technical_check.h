// The "technical_check" block of the automation status reply: how far the
// background check of the shot on screen got, and the problem lines the
// viewer's corner notice took from its last result. The checker itself is
// installed through SetTechnicalCheckSource; until one is, the block is null.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/technical_check.h"

struct StatusBlockBuilders;

// What the block reads: the checker's counts (taken under its lock by the
// source) and the viewer's copy of the result.
struct TechnicalCheckFacts {
  std::int64_t frames = 0;
  std::int64_t analysed = 0;
  bool idle = true;
  bool dismissed = false;
  std::vector<TcProblem> lines;
  nlohmann::json banner;  // what the viewer's banner drew last; null when none is drawn
};

nlohmann::json TechnicalCheckStatusJson(const TechnicalCheckFacts& facts);

// The checker's side, called on the UI thread when the status is built.
void SetTechnicalCheckSource(std::function<TechnicalCheckFacts()> source);
void RegisterTechnicalCheckStatus(StatusBlockBuilders& builders);
