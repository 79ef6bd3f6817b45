// Process-wide run state shared by every worker loop.
#pragma once

#include <atomic>

// True while the application runs; main clears it when the close begins.
extern std::atomic<bool> g_application_running;
