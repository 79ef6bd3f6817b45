// The UI thread's side of the strip thumbnails: turns the pictures of the
// strip jobs and of the timeline thumbnail worker into the rows' (track A)
// and track B's strip textures, starts the jobs of an opened row, installs the
// texture and layer-switch hooks the libraries declare, and runs the two
// long-lived strip threads.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

// Once, after the GL context is current and before the first pass.
// `load_alpha`: whether the strip jobs keep alpha channels (the preference).
void InstallStripThumbnailHooks(std::function<bool()> load_alpha);

struct GradingParams;
// UI thread, each pass before the track-B regrade is judged: the grade the
// strip jobs and regrades colour track B's pictures with.
void NoteTrackBGradeForStrips(const GradingParams& grade);

// Each pass, after the decoded-frame drain: at most 8 strip pictures per
// track and 32 timeline results become textures.
void DrainStripThumbnails();

// After a row was opened on track A (its movie or sequence installed).
void StartStripJobsForOpenedRow(int32_t row);

// Track B was given a clip (its movie path set, or its sequence store
// filled): the old strip goes and the new clip's strip job starts.
void StartTrackBStripJobs();

struct StripWorkers {
  std::thread watcher;   // "vp-pregen"
  std::thread timeline;  // "vp-thumb-timeln"
};
StripWorkers StartStripWorkers();
// After g_application_running turned false.
void StopStripWorkers(StripWorkers& workers);
