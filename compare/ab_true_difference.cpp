/*
 * Pure rules over a view state and a gain: the menu's check mark decides which way a pick toggles.
 */
#include "compare/ab_true_difference.h"

#include <algorithm>

bool TrueDifferenceChecked(const AbCompareView& v) {
  return v.ab_mode && v.view == 1 && v.difference && v.true_difference;
}

AbCompareView PickTrueDifference(const AbCompareView& v) {
  if (!v.ab_mode) return v;
  AbCompareView out = v;
  // From A alone or B alone this is false, so the pick turns both on.
  const bool all_on = TrueDifferenceChecked(v);
  out.view = 1;
  out.difference = !all_on;
  out.true_difference = !all_on;
  return out;
}

int ShownDifferenceGain(int gain) { return std::clamp(gain, 1, 16); }

std::string TrueDifferenceTip(int gain) {
  return "Each channel: |A - B| of the displayed values, times the gain (x" + std::to_string(ShownDifferenceGain(gain)) +
         ")";
}
