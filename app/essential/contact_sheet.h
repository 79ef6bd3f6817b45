// The contact sheet: every playlist row as a playing card on a zoomable
// canvas. Its view settings, the "vp-csheet-N" card workers and their shared
// producer state, the cards' texture rings on the UI thread, the canvas, and
// the automation command and status block.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <concurrentqueue.h>
#include <nlohmann/json.hpp>

#include "app/essential/contact_sheet_layout_view.h"
#include "app/essential/contact_sheet_model.h"
#include "playlist/playlist_item.h"
#include "playlist/thumbnail_pixels.h"

// View settings (UI thread).
extern bool g_show_contact_sheet;
extern float g_cs_card_base_w;
extern bool g_cs_show_labels;
extern bool g_cs_show_status_tags;
extern bool g_cs_reflow_grid;
extern bool g_cs_layout_clean;
extern float g_cs_zoom;
extern float g_cs_pan[2];
extern std::map<std::string, std::pair<float, float>> g_cs_positions;
extern int g_cs_selected_idx;
extern std::set<int> g_cs_selected_indices;
extern float g_cs_ipc_zoom;
extern float g_cs_ipc_window_size[2];
extern int g_cs_ipc_place_frames;
extern double g_cs_counters_t0;
extern int g_cs_counters_ui0;
extern int g_cs_color_popup_item_idx;
// The storyboard: clips unfolded into slices; variant 0 all clips, 1 only
// the active clip; slices per clip 3, 5, 8, 12 or 16.
extern bool g_cs_temporal_mode;
extern int g_cs_storyboard_mode;
extern int g_cs_temporal_slices;
// Colour matching: the master row and whether only its grade is copied.
extern int g_cs_automatch_ref_idx;
extern bool g_cs_automatch_copy_only;

struct ContactSheetCellJob {
  std::string key;
  std::string path;
  bool is_movie = false;
  int frame_count = 0;
  float tier = 1;
  int target_w = 0, target_h = 0;
  std::uint64_t generation = 0;
  std::shared_ptr<const PlaylistItem> grade;
  ThumbnailSource source;
  std::vector<int> wanted;
  bool facts_only = false;
};

struct ContactSheetCellResult {
  std::string key;
  std::uint64_t generation = 0;
  int frame = -1;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  bool failed = false;
  bool no_picture = false;
  bool from_ram = false;
  int file_frame = -1;
  int missing_before = 0;
  bool has_facts = false;
  int source_w = 0, source_h = 0;
};

struct ContactSheetProducerState {
  std::mutex mut;
  std::condition_variable cv;
  std::vector<ContactSheetCellJob> jobs;
  std::set<std::tuple<std::string, std::uint64_t, int>> claimed;
  moodycamel::ConcurrentQueue<ContactSheetCellResult> results{32 * 32};
  std::atomic<std::uint64_t> from_ram{0}, decoded{0}, failed{0};
  int workers = 0;
  int active_workers = 0;
  std::atomic<int> rank_counter{0};
  int demand = 0;
};
extern ContactSheetProducerState g_csp;

struct ContactSheetTraceEvent {
  double time = 0;
  int card = 0, ui_frame = 0, shown = -1, wanted = 0, playhead = 0, state = 0;
  // The picture read back at the trace points: R, G, B per point.
  bool sampled = false;
  int tex_w = 0, tex_h = 0;
  std::vector<std::uint8_t> samples;
};
struct ContactSheetTrace {
  bool active = false;
  std::vector<std::pair<float, float>> points;
  std::vector<ContactSheetTraceEvent> events;
  std::int64_t max_events = 200000;
  std::int64_t dropped = 0;
  std::int64_t epoch = 0;
};
extern ContactSheetTrace g_cs_trace;

struct ContactSheetSlot {
  std::uint32_t texture = 0;
  int frame = -1;
  int tex_w = 0, tex_h = 0;
  int file_frame = -1;
  int missing_before = 0;
  std::uint64_t ordinal = 0;
};

struct ContactSheetRing {
  bool prepared = false;
  std::string path, label;
  bool is_movie = false;
  int frame_count = 0;
  int card_index = -1;
  int source_w = 0, source_h = 0;
  bool facts_known = false;
  float tier = 0;
  int target_w = 0, target_h = 0;
  std::uint64_t digest = 0, generation = 0;
  std::shared_ptr<const PlaylistItem> grade;
  ThumbnailSource source;
  ContactSheetSlot slots[12];
  std::uint64_t next_ordinal = 1;
  std::map<int, std::pair<int, double>> failed_frames;  // frame -> (file frame, time)
  std::vector<int> wanted;
  int centre = 0;
  bool scrub = false;
  double last_used = 0;
  // Counters.
  std::uint64_t draws = 0, exact = 0, late = 0, missing = 0, unreadable = 0, waiting = 0, new_frames = 0;
  std::uint64_t uploads_ram = 0, uploads_decoded = 0, failed_results = 0;
  int max_late = 0;
  double late_since = -1;
  bool stuck = false;
  int ui_frame_counted = -1;
  std::uint32_t last_texture = 0;
  std::uint64_t last_ordinal = 0;
  int last_frame = -1;
  std::deque<double> recent;
  // What the card showed last (for the reply).
  int last_wanted = -1, last_state = kCsWaiting, last_lag = 0;
  // What the trace last read back of this ring's picture.
  std::int64_t trace_epoch_sampled = -1;
  std::uint32_t trace_texture_sampled = 0;
  std::uint64_t trace_ordinal_sampled = 0;
};
extern std::map<std::string, ContactSheetRing> g_cs_rings;

// Start-up: w workers "vp-csheet-N"; shutdown: stops and joins them before
// what they read (the playlist, the colour layer) goes.
void StartContactSheetWorkers(int count);
// The affinity mask's count, else the hardware concurrency.
int ContactSheetProcessorsForThisProcess();
void StopContactSheetWorkers();

// Readies the ring of a card and the frames it asks for.
struct CsPrepareArgs {
  const PlaylistItem* row = nullptr;
  int card_index = 0;
  float card_w = 0, card_h = 0;
  int cards = 1;
  int wanted = 0;
  bool playing = false, scrub = false, reverse = false;
  int playhead = 0, in = 0, out = -1;
  double playhead_rate = 24;
};
ContactSheetRing& ContactSheetPrepareCell(const CsPrepareArgs& a);
// Once a frame before the interface: results into slots, idle rings out,
// the next job list posted.
void ServiceContactSheetRings();
void ContactSheetCountDraw(ContactSheetRing& ring, int card_index, int wanted, int shown, int state, int lag,
                           std::uint32_t texture, std::uint64_t ordinal, int ui_frame, int playhead);
std::uint64_t ContactSheetRingBytesHeld();
std::uint64_t ContactSheetBudgetBytes();
// Counters of every ring and the elapsed time start again.
void ResetContactSheetCounters();
std::string NormalizedClipKey(const std::string& path);

// The canvas host: the panel window or the viewer.
struct ContactSheetHost {
  bool in_viewer = false;
  float x = 0, y = 0, w = 0, h = 0;
  std::int32_t* playhead = nullptr;
  bool* playing = nullptr;
  bool reverse = false;
  int in_point = -1, out_point = -1;
  std::function<void(std::int32_t)> load_row;
};
// Draws the "Contact Sheet 2D" window when it is shown.
void DrawContactSheetWindow(const ContactSheetHost& host);
// Draws the bar and the canvas into the current window (a panel's tab):
// the same sheet as the window's.
void DrawContactSheetInPanel(const ContactSheetHost& host, const char* host_name);
// Draws the canvas into the viewer in the layout view; true when it did.
bool DrawContactSheetInViewer(const ContactSheetHost& host);

nlohmann::json ContactSheetUiStatusBlock();
// The kept view settings, read once at start.
void ReadContactSheetKeptView(const nlohmann::json& config);
