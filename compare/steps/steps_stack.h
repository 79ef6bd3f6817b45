// The steps stack: up to six named lists of rows (one per production step),
// aligned line by line. Pure model: adding, moving, removing and naming
// steps, the alignment check with its line texts, filling a stack from the
// steps found by name and sending playlist rows into a step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/steps/shot_steps.h"

namespace StepsStack {

inline constexpr int kMaxSteps = 6;
inline constexpr int kMaxRows = 5000;
inline constexpr std::size_t kMaxNameBytes = 64;

struct Row {
  std::string path;
  std::string name;
  int frames = 0;
  int start = 1;
};

struct Step {
  std::string name;
  std::string source;
  std::vector<Row> rows;
};

struct Stack {
  std::vector<Step> steps;
  int current = 0;
  int clock = -1;
  std::uint64_t generation = 0;
  std::uint64_t content_generation = 0;
};

struct LineMark {
  int line = 0;
  bool token_differs = false;
  bool missing = false;
  std::vector<std::string> tokens;
};

struct Alignment {
  int lines = 0;
  int differing = 0;
  int missing = 0;
  std::vector<LineMark> marks;
  std::uint64_t generation = 0;
};

bool AddStep(Stack& stack, Step step, std::string& error);
bool MoveStep(Stack& stack, int index, int delta);
bool RemoveStep(Stack& stack, int index);
std::string CleanName(const std::string& name);
std::string UniqueName(const Stack& stack, const std::string& name, int skip);
bool RenameStep(Stack& stack, int index, const std::string& name, std::string& reason);
std::string SharedStepWord(const std::vector<Row>& rows, const std::vector<ShotSteps::Synonyms>& synonyms);
std::string DefaultStepName(const std::vector<Row>& rows, const std::string& path,
                            const std::vector<ShotSteps::Synonyms>& synonyms, int number);
std::string FileName(const std::string& path);
// "sh" and the digits of the first shot token of a text; empty when none.
std::string ShotToken(const std::string& text);
Alignment Align(const Stack& stack);
std::string LineMarkText(const Stack& stack, const Alignment& alignment, int line);

struct FoundStep {
  std::string step;
  std::string path;
  std::string name;
  int frames = 0;
  int start = 1;
};

struct FillResult {
  Stack stack;
  bool ok = false;
  std::string error;
  int left_out = 0;
};

FillResult FillFromShotSteps(const std::vector<Row>& playlist_rows, const std::vector<std::string>& row_steps,
                             const std::vector<std::vector<FoundStep>>& found_steps);

struct SentRow {
  int line = 0;
  std::string path;
  std::string name;
  int frames = 0;
  int start = 1;
};

struct SendResult {
  bool ok = false;
  int step = -1;
  int replaced = 0;
  int filled = 0;
  std::string error;
};

struct SendUndo {
  bool valid = false;
  bool new_step = false;
  int step = -1;
  std::string step_name;
  std::uint64_t rows_before = 0;
  std::vector<int> lines;
  std::vector<Row> old_rows;
  std::vector<std::string> sent_paths;
};

SendResult SendRowsToStep(Stack& stack, int step, const std::vector<SentRow>& rows, SendUndo* undo);
SendResult SendRowsToNewStep(Stack& stack, const std::vector<SentRow>& rows, const std::string& name,
                             SendUndo* undo);
bool SendUndoApplies(const Stack& stack, const SendUndo& undo);
// Takes back a send the record still applies to; false, nothing changed, otherwise.
bool UndoSend(Stack& stack, const SendUndo& undo);

}  // namespace StepsStack
