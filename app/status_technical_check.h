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

struct StatusBlockBuilders;

// One problem line of a check result.
struct TcProblem {
  std::int32_t kind = 0;  // 0 missing, 1 black or empty, 2 NaN or infinite, 3 broken, 4 clipped whites, 5 crushed blacks
  std::int32_t frame = 0;         // position in the checked shot
  std::int32_t end_frame = 0;     // position of the run's last frame (not reported)
  std::int32_t first_number = 0;
  std::int32_t last_number = 0;
  std::string text;
};

// What the block reads: the checker's counts (taken under its lock by the
// source) and the viewer's copy of the result.
struct TechnicalCheckFacts {
  std::int64_t frames = 0;
  std::int64_t analysed = 0;
  bool idle = true;
  bool dismissed = false;
  std::vector<TcProblem> lines;
};

nlohmann::json TechnicalCheckStatusJson(const TechnicalCheckFacts& facts);

// The checker's side, called on the UI thread when the status is built.
void SetTechnicalCheckSource(std::function<TechnicalCheckFacts()> source);
void RegisterTechnicalCheckStatus(StatusBlockBuilders& builders);
