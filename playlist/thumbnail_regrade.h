// Thumbnails graded again from their kept raw pictures, without decoding:
// the UI thread marks rows whose grade or view changed, dispatches jobs under
// a new generation (at most one dispatch per 0.08 s), walks the whole
// playlist after a colour-configuration change (the card pass), and the
// worker "vp-thumb-regrad" answers the jobs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "color/grading_params.h"
#include "playlist/thumbnail_records.h"

class PlaylistManager;

inline constexpr double kRegradeDebounceSeconds = 0.08;

struct CardRegradePass {
  bool active = false;
  int64_t generation = 0;
  uint64_t playlist_epoch = 0;
  std::atomic<uint64_t> next_row{0};
};

// UI thread.
extern bool g_regrade_dirty;
extern int32_t g_regrade_dirty_idx;
extern double g_regrade_dirty_since;
extern CardRegradePass g_card_pass;
// Track B's strip needs a regrade.
extern bool g_regrade_b_dirty;
// Rows other threads and panels asked to regrade.
extern std::mutex g_pregen_regrade_mut;
extern std::set<int32_t> g_pregen_regrade_requests;

// What the viewer shows the current row with.
struct ThumbnailLiveView {
  GradingParams grade;
  int32_t par_idx = 0;
  float custom_par = 1.0f;
  bool flip_h = false;
  bool flip_v = false;
  int32_t rotation = 0;
};

// Compares the row's kept view with the live one; when they differ the row
// takes the live one and is marked for a regrade. True when marked.
bool MarkRowRegradeFromLiveView(PlaylistManager& store, int32_t row, const ThumbnailLiveView& live, double now);
// Any thread: the row's thumbnails are to be graded again.
void RequestRowRegrade(int32_t row);
// With no row marked, the smallest asked row becomes the marked one.
void TakeRequestedRegrade(double now);
// A new colour configuration: every row's card is graded again.
void StartCardRegradePass(PlaylistManager& store, double now);

// Compares the grade track B's strip was last made or regraded with (the
// first grade seen) with track B's grade now; when they differ the strip is
// marked and the grade noted. True when marked.
bool MarkTrackBRegradeFromGrade(const GradingParams& current);
// A track-B picture made under an older generation arrived: the strip is
// graded again.
void MarkTrackBRegrade();

// Each pass: the marked row's jobs, once 0.08 s passed since the last
// dispatch. Returns the jobs queued.
int DispatchRowRegrade(PlaylistManager& store, double now);
// Each pass: jobs for every kept raw picture of track B's strip that still
// has a texture, once 0.08 s passed since the last track-B dispatch. Returns
// the jobs queued.
int DispatchTrackBRegrade(double now);
// Each pass: the next few rows of the card pass. Returns the jobs queued.
int FeedCardRegradePass(PlaylistManager& store, double now);

// One job: false (and nothing made) when it is stale, empty, refused or the
// colour step fails.
bool RegradeJob(ThumbnailRegradeJob&& job, const RegradeGenerations& now, ThumbnailRegradeResult& out);
// Body of "vp-thumb-regrad"; returns once g_application_running turns false.
void ThumbnailRegradeWorker();

void ResetThumbnailRegradeStateForTests();
