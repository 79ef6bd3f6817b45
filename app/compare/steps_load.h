// Steps read from playlist files, and whole stacks built from files, on
// threads "vp-steps-load". A job owns copies of what it reads and shares
// with the UI thread only the hand-over list and the count of jobs under
// way, both held by shared ownership so a job still reading at shutdown
// never touches a destroyed global.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/steps/steps_ipc.h"
#include "compare/steps/steps_stack.h"

struct StepsLoaded {
  std::uint64_t serial = 0;
  bool whole_stack = false;
  StepsStack::Stack stack;
  StepsStack::Step step;
  std::string error;
};

// Reads the file; never throws. OpenTimelineIO, CSV and EDL by extension,
// anything else as the player's own playlist JSON; at most 64 MiB.
bool StepsReadPlaylistFile(const std::string& path, const std::string& name,
                           const std::vector<ShotSteps::Synonyms>& synonyms, StepsStack::Step& step,
                           std::string& error);

// Starters: count the job, then read in the background.
void StepsLoadPlaylistFile(const std::string& path, const std::string& name, std::uint64_t serial);
void StepsBuildFromFiles(std::vector<StepsIpc::StepSpec> specs, StepsStack::Step current_step, int show,
                         std::uint64_t serial);

// The runs of a build job, for the thread and for tests.
StepsLoaded StepsBuildJob(const std::vector<StepsIpc::StepSpec>& specs, const StepsStack::Step& current_step,
                          int show, std::uint64_t serial, const std::vector<ShotSteps::Synonyms>& synonyms);

// UI thread: the records handed over since the last call, in order.
std::vector<StepsLoaded> StepsTakeLoaded();
int StepsLoadingNow();
