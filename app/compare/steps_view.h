// The Steps view in the running player: the live steps stack, the view's
// per-frame work inside the viewer's window (the clock step kept equal to
// the playlist, probes, the grid of panes), the shot steps of a row, and the
// automation command "steps", "steps-of" and the status block "steps".
// UI thread only, apart from what the worker hands back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/screen_rect.h"
#include "compare/steps/shot_steps.h"
#include "compare/steps/steps_stack.h"
#include "compare/steps/steps_view_layout.h"


extern StepsStack::Stack g_steps_stack;
extern bool g_steps_active;
extern int g_steps_display;  // 0 one step at a time, 1 the grid
extern StepsView::Look g_steps_look;
extern std::uint64_t g_steps_serial;
extern std::string g_steps_last_refusal;
extern int g_steps_grid_frame;

struct StepsPaneDrawn {
  int step = -1;
  int row = -1;
  int wanted = -1;
  int drawn = -1;
  const char* state = "none";
  std::array<float, 4> box{};
};
extern std::vector<StepsPaneDrawn> g_steps_panes_drawn;

// What the Steps bar did in its last drawing.
struct StepsBarOut {
  int clicked = -1;
  int plus_choice = -1;
  int menu_step = -1;
  int menu_action = -1;
  std::string new_name;
  bool hovered = false;
  bool menu_open = false;
  std::array<std::array<float, 4>, 6> step_boxes{};
  std::array<float, 4> plus_box{};
  std::array<float, 4> grid_box{};
  bool grid_clicked = false;
  std::array<float, 4> popup_box{};
  int drawn = 0;
};
extern StepsBarOut g_steps_bar_out;
extern int g_steps_bar_frame;
// Inside the window that draws the Steps view: nothing in presentation mode,
// and placed clear of the viewer's headline.
void StepsDrawBar(const StepsStack::Alignment& alignment, int line, bool presentation, const ScreenRect& headline);
// Room for one more step, counting the reads under way.
bool StepsHasRoom(std::string& reason);
// "Open playlist...": the file chooser, then the read in the background.
void StepsOpenPlaylistAsStep();

class RAMCache;

// What the viewer's window gives the view each frame.
struct StepsFrameInput {
  std::int32_t frame = 0;  // track A's frame index
  bool playing = false;
  float x = 0, y = 0, w = 0, h = 0;  // the viewer's content area
  bool layout_on = false;            // the viewer's layout is Steps
  RAMCache* cache = nullptr;
  // The loop's compare switch and the sound of each track.
  bool* ab_mode = nullptr;
  bool* audio_a = nullptr;
  bool* audio_b = nullptr;
  // The window's presentation mode and where the viewer's headline went.
  bool presentation = false;
  ScreenRect headline;
};

// Track B's clip: its movie path or the first file of its sequence.
std::string StepsTrackBMedia();
bool StepsTrackBHolds(const std::string& path);
void StepsViewFrame(const StepsFrameInput& in);

// The playhead gate: true holds playback this tick, while the grid is shown
// and a pane's next frame has not arrived (3 s at most per pane).
bool StepsGateHolds(bool playing, std::int32_t playhead, std::int32_t in_point, std::int32_t out_point,
                    bool reverse);

// The playlist on screen as a step (source "current").
StepsStack::Step StepsCurrentPlaylistStep();
std::vector<StepsStack::Row> StepsPlaylistRows();
void StepsReplace(StepsStack::Stack stack);
void StepsShow(int step);
// The next (+1) or previous (-1) step, round the stack; step 0 when none is shown.
void StepsShowNext(int delta);
const StepsStack::Alignment& StepsAlignmentNow();

// The shot of a playlist row and its steps.
struct StepsShotRef {
  std::string sequence;
  std::string shot;
  bool in_matrix = false;  // the shot's departments came from the version matrix
};
const std::vector<ShotSteps::Row>& ShotStepsRowsNow();
ShotSteps::Result ShotStepsOfRow(const std::vector<ShotSteps::Row>& rows, int line, StepsShotRef& ref);
bool StepsFindByName(std::string& reason);

nlohmann::json StepsStatusBlock();
nlohmann::json StepsIpcReply(const nlohmann::json& request);
nlohmann::json StepsOfIpcReply(const nlohmann::json& request);

