/*
 * Checks that the global running flag is true until something clears it.
 */
#include "app/core/app_state.h"

#include <gtest/gtest.h>

TEST(AppState, RunsUntilCleared) { EXPECT_TRUE(g_application_running.load()); }
