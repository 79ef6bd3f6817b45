// The Finish Review flow in the running player: the question the reviewer
// starts from the essential status row or its banner, the window drawn each
// frame, and the "finish_review" status object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "review/finish_review.h"

struct GLFWwindow;

extern FinishReviewFlow g_finish_review;
// The wait for the live session's note-takers; their Done messages mark it
// (ReviewFinish::MarkDone).
extern ReviewFinish::Wait g_review_finish;

// Starts the finish with the number of Pending rows.
void FinishReviewAsk(std::int32_t pending);
void FinishReviewApply(const FinishReviewDo& todo, bool offline);
// The tracker publish of the finish: nothing to send ends it at once, a
// refused start fails it.
void FinishReviewStartRun();
// Once per frame while the interface is drawn.
void DrawFinishReview(GLFWwindow* window);

nlohmann::json FinishReviewStatusJson();

// How the flow closes the player (tests replace it; by default the window
// drawn in is asked to close).
void SetFinishReviewCloser(std::function<void()> closer);

// Where the "review-finished" event goes: the automation clients.
void SetFinishReviewEventSink(std::function<void(const std::string&)> sink);
