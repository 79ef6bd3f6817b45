// The least reading of a shot's folders the steps need until the naming
// rules and the discovery of versions on disk give the real answer: a media
// file filed as <sequence>/<shot>/<department>/<version>/<file>, and the
// departments and versions found under one shot folder.
#pragma once

#include <string>

#include "compare/steps/shot_steps.h"

struct StepsPathFacts {
  std::string sequence;
  std::string shot;
  std::string department;
  std::string version;
  std::string shot_folder;  // empty when the path is not filed that way
};

// Pure: the facts of a path by its folders; all empty when its parent folder
// is not a version name.
StepsPathFacts StepsFactsOfPathByFolders(const std::string& path);

// Lists `shot_folder`: every sub-folder a department, every version-named
// folder in it a version (ascending by number) whose media is its first
// file by name; the last version is the board's. Reads the disk: never on
// the UI thread.
ShotSteps::MatrixShot StepsShotFromFolders(const std::string& shot_folder);
