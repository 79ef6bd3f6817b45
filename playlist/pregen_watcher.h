// The thread "vp-pregen": every two seconds, while nothing plays, starts the
// strip job of the first playlist row whose strip is not complete.
#pragma once

#include <condition_variable>
#include <mutex>

extern std::mutex g_pregen_wait_mut;
extern std::condition_variable g_pregen_wait_cv;

// The thread body; returns once g_application_running is false.
void PlaylistPreGenerationWatcher();

// After g_application_running turned false: lets the watcher leave at once.
void WakePreGenerationWatcherForShutdown();
