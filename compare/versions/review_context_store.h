// Review contexts given from outside ("set-review-context"): kept per media
// path for the whole run, laid over what a row's names and facts say. The
// request parse, the store and the reply/status object. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "compare/versions/essential_facts.h"


struct ReviewContextRequest {
  bool ok = false;
  std::string refusal;
  std::int32_t row = -1;
  EssentialReviewContext texts;
  std::array<bool, 6> given{};
};

// `row_on_screen` is used without "index" (-1 or beyond the playlist: none).
ReviewContextRequest ParseSetReviewContext(const nlohmann::json& request, std::int32_t row_on_screen,
                                           std::int32_t row_count);

// The kept context of a normalised media path (six empty texts when none).
EssentialReviewContext StoredReviewContextOf(const std::string& norm);
// Copies the flagged fields (empty ones too) into the row's kept context; a
// row outside the playlist does nothing.
void SetReviewContextOf(std::int32_t row, const EssentialReviewContext& texts, const std::array<bool, 6>& given);

// Field `i` of a context, in kReviewContextKeys order.
std::string& ReviewContextField(EssentialReviewContext& c, std::size_t i);
const std::string& ReviewContextField(const EssentialReviewContext& c, std::size_t i);

// The row's effective context with "index" and "given"; null outside the
// playlist.
nlohmann::json ReviewContextJson(std::int32_t row);

// "set-review-context" and the "review_context" status block.
