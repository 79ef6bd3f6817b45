// Compare Selection: several picked playlist rows stepped through on track B
// while track A stays on the row on screen. The stack is rebuilt from the
// picked paths each time it is needed, so rows moved or removed meanwhile
// are taken into account at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A clip's identity: its cache key and, for a sequence, its first frame
// (both normalised). Two identities show the same clip when any non-empty
// member of one equals any non-empty member of the other.
struct ClipIdentity {
  std::string key, first_frame;
};
bool SameClip(const ClipIdentity& a, const ClipIdentity& b);

struct CompareSelectionRow {
  std::string path;  // the row's media path
  ClipIdentity id;
};

struct CompareSelectionInputs {
  std::vector<CompareSelectionRow> rows;
  std::int32_t row_on_screen = -1;
  ClipIdentity track_a;
};

// The rows whose path is one of `paths`, ascending, without the row on
// screen, track A's clip, rows without a key or repeats of a kept clip.
std::vector<std::int32_t> CompareSelectionStackOf(const std::vector<std::string>& paths,
                                                  const CompareSelectionInputs& in);
// The position of B's clip in `stack`, -1 when absent.
std::int32_t CompareSelectionPositionIn(const std::vector<std::int32_t>& stack, const CompareSelectionInputs& in,
                                        const ClipIdentity& track_b);
// The row B steps to: "next" the one before B's position, "previous" the
// one after, wrapping; -1 without a stack of two or more holding B.
std::int32_t CompareSelectionStepTarget(const std::vector<std::int32_t>& stack, std::int32_t position, bool next);

// The running selection: its rows' paths (empty: none) and how B was last
// put on from it ("selection", "selection_next", "selection_prev").
extern std::vector<std::string> g_compare_selection_paths;
extern std::string g_compare_selection_last;

enum CompareSelectionEvent : int {
  kSelectionFirst = 0,
  kSelectionStep = 1,
  kOtherRowOnB = 2,
  kFileOnB = 3,
  kTrackBEmptied = 4,
  kPlaylistReplaced = 5,
};
// Ends a running selection for events 2 to 5; true when it ended.
bool EndCompareSelectionOn(int event);
