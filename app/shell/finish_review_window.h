// The modal "Finish Review" window: one view per stage of the flow, drawn
// from its model; it returns what the reviewer pressed and where each of
// its buttons was. UI thread, inside the frame.
#pragma once

#include "review/finish_review.h"

FinishReviewOutput DrawFinishReviewWindow(const FinishReviewModel& model);
