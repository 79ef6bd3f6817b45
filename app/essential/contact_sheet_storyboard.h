// The storyboard's pure parts: which frames a clip's slices show, their
// captions, and where the strips and slices lie on the canvas. No window.
#pragma once

#include <string>
#include <vector>

#include "app/essential/contact_sheet_model.h"

// Slices per clip the storyboard offers; any other count reads as 3.
const std::vector<int>& CsSliceCounts();
int CsValidSlices(int slices);

// Frame of slice k of n: floor(k / (n - 1) x (count - 1)), n at least 2;
// every slice shows frame 0 when the count is unknown.
std::vector<int> CsSliceFrames(int count, int slices);

// "In (Head)" for the first slice, "Out (Tail)" for the last, "Mid" between.
const char* CsSliceWord(int k, int n);
// "In (Head)  F:0" (all clips unfolded).
std::string CsStripSliceCaption(int k, int n, int frame);
// "F: 36 (01:12)": the frame, the seconds at the rounded rate and the rest.
std::string CsActiveSliceCaption(int frame, double rate);

// All clips unfolded: strip `row` holds a header box and its slices, in
// screen pixels (origin, pan and zoom of the grid applied).
struct CsStoryboardStrip {
  CsRect header;
  std::vector<CsRect> slices;  // the slice pictures
  float pitch = 0;             // strip height in canvas units
};
CsStoryboardStrip LayoutStoryboardStrip(const CsGridInput& grid, int row, int slices);

// The active clip's slices lie in the grid slots 0 .. n - 1.
std::vector<CsCellLayout> LayoutActiveClipSlices(const CsGridInput& grid, int columns, int slices);
