/*
 * Holds the run flag, already true before dynamic initialisers run.
 */
#include "app/core/app_state.h"

std::atomic<bool> g_application_running{true};
