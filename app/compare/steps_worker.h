// The Steps view's background work, on one long-lived thread "vp-steps-probe"
// that the shutdown joins: the frame counts of step rows and the pictures of
// the grid's panes. It reads only the files and its own queue, and hands every result back through a mutex-guarded
// list with an atomic count; the UI thread takes them in its next frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "compare/steps/shot_steps.h"

struct StepsRowLength {
  std::uint64_t serial = 0;
  int step = -1;
  int row = -1;
  std::string path;
  int frames = 0;
  int start = 1;
};

struct StepsPicture {
  int step = -1;
  std::string path;
  int frame = -1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // empty when the frame could not be read
};

extern std::mutex g_steps_lengths_mut;
extern std::vector<StepsRowLength> g_steps_lengths;
extern std::atomic<int> g_steps_lengths_count;

// Started on first use.
void StepsAskLength(const StepsRowLength& ask);
// Replaces the step's earlier ask that has not started: only the latest
// frame of each pane is decoded.
void StepsAskPicture(int step, const std::string& path, int frame, int max_width);

std::vector<StepsPicture> StepsTakePictures();

// Frame count and first frame number of a movie or a sequence; false when
// neither opens. Reads the disk.
bool StepsProbeMedia(const std::string& path, int& frames, int& start);

// Before the globals the worker reads are destroyed.
void StopStepsWorker();
