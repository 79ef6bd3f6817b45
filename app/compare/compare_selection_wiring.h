// Compare Selection in the running player: starting it from the picked
// playlist rows, stepping B through its rows with the version keys, and
// its part of the status reply. UI thread.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "compare/compare_selection.h"

class RAMCache;

CompareSelectionInputs CompareSelectionInputsNow();
ClipIdentity TrackBClipIdentityNow();
// The stack built from the picked rows (what a start would compare).
std::vector<std::int32_t> PickedCompareStack();

// Puts the stack's first row on B; false (logged) with fewer than two
// picked rows or an empty stack.
bool StartCompareSelection(RAMCache& cache, const std::function<void(bool)>& ab_mode);
// B to the neighbouring row of a running selection; false when B's clip is
// not in a stack of two or more (the keys then step versions).
bool StepCompareSelection(bool next, RAMCache& cache, const std::function<void(bool)>& ab_mode);

// "track_b"."compare_selection".
nlohmann::json TrackBCompareSelectionJson(bool ab_mode);
