/*
 * Starts both tracks on channel 0 with an empty grade clipboard.
 */
#include "render/grade_state.h"

int g_channel_idx = 0;
int g_channel_idx_b = 0;
std::atomic<bool> g_grading_set_externally{false};
GradingParams g_cs_copied_grading;
bool g_cs_has_copied_grading = false;
